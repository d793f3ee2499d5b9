// The journal of an edit: the bytes of a wave file an edit may change, kept
// beside the file until the edit is complete, so that a failed edit, or one
// cut short when the program ended, never leaves the file half edited.
//
// Journal file: 8 bytes "MWEDJRN1"; the file's length L, the offset O of
// the first byte the edit may change, the header's length H (the offset of
// the first sample byte) and the number R of bytes kept from O on (L - O
// for an edit that may change the file's end), each a little-endian 64-bit
// value, then the file's device and inode numbers (the file the journal
// belongs to: one replaced since by another file of the name is not written
// over); then the H header bytes and the R bytes from O on. Written beside
// and renamed into place, so a journal is there whole or not at all.
//
// The order on disk holds across a power loss too: the journal's bytes are
// synced before it gets its name and its name (the folder) before the file
// is changed; the file is synced before its journal is removed, and the
// removal is synced before the edit returns, so that a journal found at an
// open always belongs to the file's present bytes.

#include "core/Globale_Definitionen.h"
#include "platform/os/SaveFileCommit.h"
#include "wave/WaveDatei_Internal.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QtEndian>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace marlith {

namespace {

std::atomic<TWaveEditStageProc> WaveEditStageHook{nullptr};

} // namespace

void SetWaveEditStageProc(TWaveEditStageProc Proc) {
    WaveEditStageHook.store(Proc);
}

void WaveDateiStage(TWaveEditStage Stage, const QString& Name) {
    if (TWaveEditStageProc proc = WaveEditStageHook.load())
        proc(Stage, Name);
}

bool WaveDateiSyncData(QFileDevice& File, TWaveEditStage Stage, const QString& Name) {
    const bool ok = File.flush() && File.handle() >= 0 && ::fdatasync(File.handle()) == 0;
    WaveDateiStage(Stage, Name);
    return ok;
}

void WaveDateiSyncFolder(const QString& FileName, TWaveEditStage Stage) {
    const QByteArray folder = QFile::encodeName(QFileInfo(FileName).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd); // a file system that cannot sync a folder keeps its own order
        ::close(fd);
    }
    WaveDateiStage(Stage, FileName);
}

namespace {

constexpr char JournalMagic[8] = {'M', 'W', 'E', 'D', 'J', 'R', 'N', '2'};
constexpr int64_t JournalHead = 8 + 6 * 8;

// The device and inode numbers of a file (false when it cannot be asked).
bool FileIdentity(const QString& Name, uint64_t& Device, uint64_t& Inode) {
    struct stat st {};
    if (::stat(QFile::encodeName(Name).constData(), &st) != 0)
        return false;
    Device = uint64_t(st.st_dev);
    Inode = uint64_t(st.st_ino);
    return true;
}
constexpr int64_t JournalPiece = 1 << 20;

// The journals of the edits running in this process: their files are not
// left behind, so an open of the file must not write them back.
std::mutex ActiveJournalsMutex;
QSet<QString> ActiveJournals;

void SetJournalActive(const QString& Journal, bool Active) {
    std::lock_guard lock(ActiveJournalsMutex);
    if (Active)
        ActiveJournals.insert(Journal);
    else
        ActiveJournals.remove(Journal);
}

bool JournalActive(const QString& Journal) {
    std::lock_guard lock(ActiveJournalsMutex);
    return ActiveJournals.contains(Journal);
}

// Copies Count bytes from From at FromPos to To at ToPos.
bool CopyBytes(QFile& From, int64_t FromPos, QFile& To, int64_t ToPos, int64_t Count) {
    std::vector<char> piece(size_t(std::min(JournalPiece, std::max<int64_t>(1, Count))));
    for (int64_t done = 0; done < Count;) {
        const int64_t n = std::min<int64_t>(int64_t(piece.size()), Count - done);
        if (WaveDateiReadAt(From, FromPos + done, piece.data(), n) != n ||
            !WaveDateiWriteAt(To, ToPos + done, piece.data(), n))
            return false;
        done += n;
    }
    return true;
}

// Puts the bytes of a journal back into its wave file. Replaced is set when
// the file of the name is no longer the one the journal was taken of.
bool ApplyEditJournal(const QString& Journal, const QString& Wave, QString& Error, bool* Replaced = nullptr) {
    QFile j(Journal);
    if (!j.open(QIODevice::ReadOnly)) {
        Error = j.errorString();
        return false;
    }
    uchar head[JournalHead];
    if (WaveDateiReadAt(j, 0, head, JournalHead) != JournalHead ||
        std::memcmp(head, JournalMagic, sizeof(JournalMagic)) != 0) {
        Error = QStringLiteral("not a journal");
        return false;
    }
    const int64_t length = qFromLittleEndian<qint64>(head + 8);
    const int64_t offset = qFromLittleEndian<qint64>(head + 16);
    const int64_t header = qFromLittleEndian<qint64>(head + 24);
    const int64_t kept = qFromLittleEndian<qint64>(head + 32);
    if (header < 0 || offset < header || length < offset || length > WaveRiffMaxFileBytes || kept < 0 ||
        kept > length - offset || j.size() != JournalHead + header + kept) {
        Error = QStringLiteral("the journal is damaged");
        return false;
    }
    uint64_t device = 0, inode = 0;
    if (!FileIdentity(Wave, device, inode)) {
        Error = QStringLiteral("the file cannot be found");
        return false;
    }
    if (device != qFromLittleEndian<quint64>(head + 40) || inode != qFromLittleEndian<quint64>(head + 48)) {
        Error = QStringLiteral("the file was replaced by another one since the edit");
        if (Replaced)
            *Replaced = true;
        return false;
    }
    QFile w(Wave);
    if (!w.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered)) {
        Error = w.errorString();
        return false;
    }
    if (!CopyBytes(j, JournalHead, w, 0, header) || !CopyBytes(j, JournalHead + header, w, offset, kept) ||
        !w.resize(length) || !w.flush()) {
        Error = w.errorString();
        return false;
    }
    // The bytes put back last on disk before the journal that holds them goes.
    if (!WaveDateiSyncData(w, TWaveEditStage::FileSynced, Wave)) {
        Error = QStringLiteral("the file could not be synced to disk");
        return false;
    }
    return true;
}

// Removes a journal whose bytes are no longer needed, for good.
void RemoveJournal(const QString& Journal) {
    QFile::remove(Journal);
    WaveDateiStage(TWaveEditStage::JournalRemoved, Journal);
    WaveDateiSyncFolder(Journal, TWaveEditStage::JournalFolderSynced);
}

} // namespace

QString TWaveDatei::EditJournalName(const QString& WaveName) {
    return WaveName + QStringLiteral(".edit-journal");
}

bool TWaveDatei::BeginEdit(int64_t FirstFrame, int64_t EndFrame) {
    if (FEditDepth > 0) {
        ++FEditDepth;
        return true;
    }
    FEditRestored = false;
    FEditFailed = false;
    // Made writable first: opening it for writing puts what follows the
    // samples right behind them, which the journal must already see.
    if (!IsOpen() || !OpenForWriting() || !IsOpen()) {
        FEditRestored = true; // nothing was changed
        return false;
    }
    const QString name = WaveDateiName();
    const QString journal = EditJournalName(name);
    QString error;
    SetJournalActive(journal, true);
    {
        std::lock_guard wave(CS_WaveFileAccess);
        QFile* handle = WaveInfos.WaveDateiHandle.get();
        if (!handle) {
            SetJournalActive(journal, false);
            return false;
        }
        const int64_t align = std::max<int64_t>(1, WaveInfos.Format.nBlockAlign);
        const int64_t header = WaveInfos.WaveDataOffset;
        const int64_t length = handle->size();
        const int64_t first = std::clamp<int64_t>(FirstFrame, 0, WaveDateiSamples());
        const int64_t offset = std::clamp<int64_t>(header + first * align, header, std::max(header, length));
        // A range inside the sample data changes neither the file's length
        // nor what follows the samples; any other edit may change the rest.
        const int64_t samples = WaveDateiSamples();
        const int64_t kept = EndFrame >= first && EndFrame <= samples
                                 ? std::min(length - offset, (EndFrame - first) * align)
                                 : std::max<int64_t>(0, length - offset);
        QSaveFile out(journal);
        uchar head[JournalHead];
        std::memcpy(head, JournalMagic, sizeof(JournalMagic));
        qToLittleEndian<qint64>(std::max(length, offset), head + 8);
        qToLittleEndian<qint64>(offset, head + 16);
        qToLittleEndian<qint64>(header, head + 24);
        qToLittleEndian<qint64>(kept, head + 32);
        uint64_t device = 0, inode = 0;
        bool ok = FileIdentity(name, device, inode);
        qToLittleEndian<quint64>(device, head + 40);
        qToLittleEndian<quint64>(inode, head + 48);
        ok = ok && out.open(QIODevice::WriteOnly) &&
                  out.write(reinterpret_cast<const char*>(head), JournalHead) == JournalHead;
        std::vector<char> piece(static_cast<size_t>(JournalPiece));
        auto keep = [&](int64_t From, int64_t Count) {
            for (int64_t done = 0; ok && done < Count;) {
                const int64_t n = std::min(JournalPiece, Count - done);
                ok = WaveDateiReadAt(*handle, From + done, piece.data(), n) == n &&
                     out.write(piece.data(), n) == n;
                done += n;
            }
        };
        keep(0, header);
        keep(offset, kept);
        // The kept bytes last on disk before the journal gets its name, and
        // its name before the file is changed.
        bool synced = true;
        if (ok)
            ok = synced = WaveDateiSyncData(out, TWaveEditStage::JournalSynced, journal);
        if (ok)
            ok = os::CommitSaveFile(out);
        else
            out.cancelWriting();
        if (!ok)
            error = synced ? out.errorString() : QStringLiteral("it could not be synced to disk");
        if (ok) {
            WaveDateiSyncFolder(journal, TWaveEditStage::JournalFolderSynced);
            FEditJournal = journal;
            FEditFirstFrame = first;
            FEditDepth = 1;
            return true;
        }
    }
    SetJournalActive(journal, false);
    FEditRestored = true; // nothing was changed
    WaveDateiLog(QStringLiteral("TWaveDatei.BeginEdit(") + name + QStringLiteral(") error: the journal [") +
                 journal + QStringLiteral("] could not be written (") + error +
                 QStringLiteral("); the file is not edited"));
    return false;
}

void TWaveDatei::EndEdit(bool Ok) {
    if (FEditDepth <= 0)
        return;
    FEditFailed = FEditFailed || !Ok;
    if (--FEditDepth > 0)
        return;
    const QString journal = std::exchange(FEditJournal, QString());
    const QString name = journal.chopped(EditJournalName(QString()).size());
    if (!FEditFailed) {
        // The edit lasts on disk before its journal goes: a power loss
        // could otherwise leave it half written with no journal beside it.
        if (!SyncWaveFile())
            WaveDateiLog(QStringLiteral("TWaveDatei.EndEdit(") + name +
                         QStringLiteral(") error: the edited file could not be synced to disk"));
        RemoveJournal(journal);
        SetJournalActive(journal, false);
        return;
    }
    // The wave file is closed while its bytes go back (its header sizes are
    // written at the close and then replaced by the kept ones).
    CloseFiles();
    QString error;
    FEditRestored = ApplyEditJournal(journal, name, error);
    if (FEditRestored) {
        RemoveJournal(journal);
        WaveDateiLog(QStringLiteral("TWaveDatei.EndEdit(") + name +
                     QStringLiteral("): the edit failed, the file is back as it was before"));
    } else {
        // Not written back by a later open: the file may be written again
        // meanwhile (a recording). The old bytes stay beside it.
        const QString kept = journal + QStringLiteral("-kept");
        QFile::remove(kept);
        const bool moved = QFile::rename(journal, kept);
        WaveDateiSyncFolder(journal, TWaveEditStage::JournalFolderSynced);
        WaveDateiLog(QStringLiteral("TWaveDatei.EndEdit(") + name +
                     QStringLiteral(") error: the edit failed and the file could not be put back (") + error +
                     (moved ? QStringLiteral("); its old bytes are kept in [") + kept + QStringLiteral("]")
                            : QStringLiteral(")")));
    }
    SetJournalActive(journal, false);
    openFiles(name);
    // The peak records the failed edit wrote follow the bytes put back.
    if (IsOpen())
        Berechne_Grafikdaten(FEditFirstFrame, WaveDateiSamples(), false);
}

void TWaveDatei::RecoverUnfinishedEdit(const QString& N) {
    const QString journal = EditJournalName(N);
    if (!QFileInfo::exists(journal) || JournalActive(journal))
        return;
    QString error;
    bool replaced = false;
    if (!ApplyEditJournal(journal, N, error, &replaced)) {
        // A file put in the place of the edited one is not the journal's: its
        // bytes are kept aside, never written over the new file.
        QString kept;
        if (replaced) {
            kept = journal + QStringLiteral("-kept");
            QFile::remove(kept);
            if (!QFile::rename(journal, kept))
                kept.clear();
        }
        WaveDateiLog(QStringLiteral("TWaveDatei.openFiles(") + N + QStringLiteral(") error: the journal [") +
                     journal + QStringLiteral("] of an unfinished edit could not be written back (") + error +
                     (kept.isEmpty() ? QStringLiteral(")")
                                     : QStringLiteral("); its old bytes are kept in [") + kept + QStringLiteral("]")));
        return;
    }
    RemoveJournal(journal);
    // The peak file no longer belongs to the bytes put back.
    QFile::remove(WaveDateiChangeExt(N, QStringLiteral(".WIF")));
    WaveDateiLog(
        QStringLiteral("TWaveDatei.openFiles(") + N +
        QStringLiteral("): an edit of the file did not finish, the file is back as it was before it"));
    WaveDateiTellOperator(
        QStringLiteral("Wave file restored"),
        QStringLiteral("An edit of the file [%1] did not finish; the file is back as it was "
                       "before that edit.")
            .arg(N));
}

} // namespace marlith
