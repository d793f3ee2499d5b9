/*
 * Records the edits of a project as pairs of step files in a ring of numbered slots and restores
 * them for undo, redo, taking back one owner's edits, and a replay steered by a server. Merken
 * writes a before-step to a staging file and, with the after-step, moves it into the ring.
 * FEndungsIndex names the next slot to write or redo, while FUndoCount and FRedoCount tell how
 * many files behind and ahead of it count. The project data itself passes through callbacks such
 * as OnSaveIt and OnRestoreIt. A base name has to be set before anything is recorded, and
 * FUndoRedo_Rekursion keeps these callbacks from recording or undoing in the middle of a step.
 */
#include "model/project/Undo_Manager.h"

#include "core/Datei_Stream.h"
#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "core/Versions_Manager.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/clock/GlobalMedia_Manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>

namespace marlith {

namespace {

// Null means that nobody is told. Merken loads the pointer once into a local, so the test and the
// call see the same value even if another thread changes it in between.
std::atomic<TUndoFileWrittenProc> UndoFileWrittenHook{nullptr};

// Undo, redo, network replay and menus of every project.
constexpr auto UndoLockWait = std::chrono::seconds(10);
// Recursive, so that a callback which runs inside Undo or Redo can ask for the menu items on the
// same thread without blocking itself. The static inside the function is built on first use.
std::recursive_timed_mutex& UndoManagerCS() {
    static std::recursive_timed_mutex cs;
    return cs;
}

// Holds the lock for the life of the object, but the wait can run out. Callers must test Locked()
// and give up when it is false; the destructor unlocks only what was granted.
class TUndoLock {
public:
    TUndoLock() : fLocked(UndoManagerCS().try_lock_for(UndoLockWait)) {
        if (!fLocked)
            UndoManager_Log(QStringLiteral("Undo manager: lock not granted within 10 s"));
    }
    ~TUndoLock() {
        if (fLocked)
            UndoManagerCS().unlock();
    }
    TUndoLock(const TUndoLock&) = delete;
    TUndoLock& operator=(const TUndoLock&) = delete;
    bool Locked() const { return fLocked; }

private:
    bool fLocked;
};

// The bases of the living undo managers: two projects never share step files.
std::mutex UndoBasesLock;
// Read and changed only while UndoBasesLock is held; the callers take that lock, this function
// does not.
std::set<QString>& UndoBasesInUse() {
    static std::set<QString> bases;
    return bases;
}

// To be used under UndoNetworkHooksLock. Readers copy what they need and call the copy after the
// lock is released.
TUndoNetworkHooks& UndoNetworkHooks() {
    static TUndoNetworkHooks hooks;
    return hooks;
}
std::mutex UndoNetworkHooksLock;

const QString UndoStagingSuffix = QStringLiteral(".uCurrent");

// Slot 7 gives ".U07" and slot 123 gives ".U123": two digits are the least, not the limit.
QString UndoSlotSuffix(int32_t Slot) {
    return QStringLiteral(".U") + QString::number(Slot).rightJustified(2, QLatin1Char('0'));
}

// The last "." of the file-name part becomes "_" (a dot in a folder name is
// left alone).
QString UndoBaseOf(const QString& Value) {
    // "/a.b/show.prj" becomes "/a.b/show_prj". "/a.b/show" stays as it is, because its last dot
    // lies before the last slash. With neither dot nor slash both positions are -1 and the value
    // is also returned unchanged.
    const qsizetype slash = Value.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = Value.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash)
        return Value;
    QString base = Value;
    base[dot] = QLatin1Char('_');
    return base;
}

// Whether Name (a bare file name) is a step file of the bare base Base: the
// base followed by ".U" and digits, or by the staging suffix.
bool UndoIsStepFileOf(const QString& Name, const QString& Base, QString* Suffix = nullptr) {
    // The base alone is not enough, a suffix has to follow. For the base "show_prj" the name
    // "show_prj_2.U01" leaves "_2.U01", which is refused, so the steps of a numbered variant are
    // not mistaken for those of the plain base.
    if (!Name.startsWith(Base) || Name.size() <= Base.size())
        return false;
    const QString rest = Name.mid(Base.size());
    bool ok = rest == UndoStagingSuffix;
    // More than two characters are required, since ".U" without digits names no slot.
    if (!ok && rest.size() > 2 && rest.startsWith(QStringLiteral(".U"))) {
        ok = true;
        for (qsizetype i = 2; i < rest.size(); ++i)
            ok = ok && rest[i].isDigit();
    }
    if (ok && Suffix)
        *Suffix = rest;
    return ok;
}

// The step files of a base, as bare names.
QStringList UndoStepFilesOf(const QString& BaseName) {
    // The list is complete before it is returned, so callers may rename or delete the files while
    // they go through it.
    QStringList result;
    const QFileInfo base(BaseName);
    const QDir dir = base.absoluteDir();
    if (!dir.exists())
        return result;
    const QString bare = base.fileName();
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (UndoIsStepFileOf(name, bare))
            result.append(name);
    return result;
}

} // namespace

void UndoManager_Log(const QString& Text) {
    CallLogHook(Text, true, QString::fromLatin1(UndoManagerLogSource), false);
}

namespace {
// NewStepFiles holds the before-step and after-step file of a recorded edit, and is empty after
// undo and redo. The hook is copied under the lock and called outside it, so it may itself set new
// hooks without a deadlock.
void NotifyUndoStateChanged(TUndo_Manager& Manager, const QStringList& NewStepFiles) {
    std::function<void(TUndo_Manager&, const QStringList&)> proc;
    {
        std::lock_guard hooksLock(UndoNetworkHooksLock);
        proc = UndoNetworkHooks().StateChanged;
    }
    if (proc)
        proc(Manager, NewStepFiles);
}
} // namespace

void SetUndoNetworkHooks(const TUndoNetworkHooks& Hooks) {
    std::lock_guard lock(UndoNetworkHooksLock);
    UndoNetworkHooks() = Hooks;
}

void SetUndoFileWrittenHook(TUndoFileWrittenProc Proc) {
    UndoFileWrittenHook.store(Proc);
}

// ---------------------------------------------------------------------------
// Life cycle and settings

TUndo_Manager::TUndo_Manager() {
    LoadValues();
}

TUndo_Manager::~TUndo_Manager() {
    SaveValues();
    // Reset needs the base name to find the files. The base is given free only afterwards, so no
    // other manager can take it while its step files are still being deleted.
    Reset();
    ReleaseBase();
}

void TUndo_Manager::LoadValues() {
    if (TGlobalMediaManager* media = GlobalMediaManager())
        SetMaxUndo(media->GlobalSettings.MaxUndo);
}

void TUndo_Manager::SaveValues() {
    if (TGlobalMediaManager* media = GlobalMediaManager())
        media->GlobalSettings.MaxUndo = FMaxUndo;
}

void TUndo_Manager::SetMaxUndo(int32_t Value) {
    Value = std::clamp(Value, 0, MaxUndoLimit);
    // Setting the same limit again returns here and keeps the recorded steps; a changed limit
    // discards them.
    if (Value == FMaxUndo)
        return;
    // The slots of the old ring size mean other steps in the new one.
    if (FUndoCount > 0 || FRedoCount > 0)
        Reset();
    FMaxUndo = Value;
    FEndungsIndex = 0;
}

// Works for a negative B too, which is how RingIndexSub uses it. In a ring of 10, 0 and -1 give
// the remainder -1, which is lifted to 9. The sum is built in 64 bits so that it cannot overflow;
// an empty ring gives 0.
int32_t TUndo_Manager::RingIndexAdd(int32_t A, int32_t B) const {
    const int64_t size = RingSize();
    if (size <= 0)
        return 0;
    int64_t r = (int64_t(A) + B) % size;
    if (r < 0)
        r += size;
    return int32_t(r);
}

int32_t TUndo_Manager::RingIndexSub(int32_t A, int32_t B) const {
    return RingIndexAdd(A, -B);
}

int32_t TUndo_Manager::Prev_EndungsIndex() const {
    // With nothing recorded the count caps the result: at index 0 in a ring of 10 the slot before
    // would be 9, but the answer is 0.
    return std::min(FUndoCount, RingIndexSub(FEndungsIndex, 1));
}

// ---------------------------------------------------------------------------
// Files

QString TUndo_Manager::ChangeToUndoPath(const QString& FileName) {
    // Only the bare file name survives, whatever folder it came from: "C:\shows\a.prj" becomes
    // "a.prj" in the temp folder. A path that ends in a slash, "." and ".." name no file and give
    // an empty string.
    QString name = FileName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return QString();
    return Path_Temp() + QLatin1Char('/') + name;
}

QString TUndo_Manager::SlotFileName(int32_t Slot) const {
    if (FFileNameFirst.isEmpty())
        return QString();
    return FFileNameFirst + UndoSlotSuffix(Slot);
}

QString TUndo_Manager::GetUndoFileName(int32_t Index) const {
    if (Index < 0 || Index >= TotalUndoCount() || RingSize() <= 0)
        return QString();
    // Index 0 is the oldest step that can be undone, and FUndoCount is the next one to redo. With
    // a ring of 10, FEndungsIndex 2 and FUndoCount 4, index 0 lies in slot 8 and index 4 in slot
    // 2.
    return SlotFileName(RingIndexAdd(FEndungsIndex, Index - FUndoCount));
}

// Gives only the registration back; FFileNameFirst keeps its value until the caller replaces it.
void TUndo_Manager::ReleaseBase() {
    if (FFileNameFirst.isEmpty())
        return;
    std::lock_guard lock(UndoBasesLock);
    UndoBasesInUse().erase(FFileNameFirst);
}

void TUndo_Manager::SetFileNameFirst(const QString& Value) {
    QString base = UndoBaseOf(Value);
    // Another open project may already use this base (same file name in
    // another folder): this one gets a numbered variant.
    if (!base.isEmpty()) {
        std::lock_guard lock(UndoBasesLock);
        auto& bases = UndoBasesInUse();
        const QString wanted = base;
        // If "show_prj" is taken, "show_prj_2" is tried, then "show_prj_3". The manager's own base
        // ends the search although it is registered, so setting the same name again does not lead
        // to a new number.
        for (int n = 2; bases.count(base) && base != FFileNameFirst; ++n)
            base = wanted + QLatin1Char('_') + QString::number(n);
    }
    if (base == FFileNameFirst)
        return;
    // Existing steps move along with the base, so they can still be undone after the project gets
    // another name.
    if (!FFileNameFirst.isEmpty() && !base.isEmpty() && (FUndoCount > 0 || FRedoCount > 0)) {
        const QFileInfo oldBase(FFileNameFirst);
        const QString folder = oldBase.absolutePath() + QLatin1Char('/');
        bool failed = false;
        for (const QString& name : UndoStepFilesOf(FFileNameFirst)) {
            QString suffix;
            UndoIsStepFileOf(name, oldBase.fileName(), &suffix);
            // The suffix is kept, so each file stays in its slot and the index, counts and owners
            // remain valid. A target that exists is removed first, because QFile::rename does not
            // overwrite.
            const QString target = base + suffix;
            if ((QFileInfo::exists(target) && !QFile::remove(target)) ||
                !QFile::rename(folder + name, target)) {
                failed = true;
                break;
            }
        }
        if (failed) {
            UndoManager_Log(QStringLiteral("Moving undo steps from ") + FFileNameFirst +
                            QStringLiteral(" to ") + base + QStringLiteral(" failed: all steps discarded"));
            // Steps split over two bases could not be walked as one ring, so the history is
            // dropped and the old base stays in force.
            Reset();
            return;
        }
    }
    // Has to come before the assignment, because ReleaseBase reads the old name from
    // FFileNameFirst.
    ReleaseBase();
    FFileNameFirst = base;
    if (!base.isEmpty()) {
        QDir().mkpath(QFileInfo(base).absolutePath());
        std::lock_guard lock(UndoBasesLock);
        UndoBasesInUse().insert(base);
    }
    FNETEdit_FileNameFirst = FFileNameFirst;
    // An empty base leaves the staging name empty too, and Merken then records nothing.
    FCurrentMerkenBeforeFileName = base.isEmpty() ? QString() : base + UndoStagingSuffix;
}

// Deletes the slot files and the staging file of this base and starts the ring anew at slot 0. The
// owners must go as well, as they are kept by slot number and would otherwise be credited with
// later steps. Base name and limit stay.
void TUndo_Manager::Reset() {
    if (!FFileNameFirst.isEmpty()) {
        const QString folder = QFileInfo(FFileNameFirst).absolutePath() + QLatin1Char('/');
        for (const QString& name : UndoStepFilesOf(FFileNameFirst))
            QFile::remove(folder + name);
    }
    FUndoCount = 0;
    FRedoCount = 0;
    FEndungsIndex = 0;
    FSlotOwner.clear();
}

// On success the caller owns Stream, which stands right behind the leading boolean, so the step
// text is the next thing to read. On failure Stream is null and IsBeforeAction is left as it was.
// A file without even one byte counts as unreadable.
bool TUndo_Manager::OpenStep(const QString& FileName, TZRLFileStream*& Stream, bool& IsBeforeAction) const {
    Stream = nullptr;
    if (FileName.isEmpty() || !QFileInfo(FileName).isFile())
        return false;
    // Read ahead: a step is read as many small typed values.
    auto s = std::make_unique<TZRLFileStream>(FileName, fmOpenRead, true, true);
    if (!s->IsOpen() || s->Size() < 1)
        return false;
    IsBeforeAction = s->ReadBoolean();
    Stream = s.release();
    return true;
}

// ---------------------------------------------------------------------------
// Recording

void TUndo_Manager::Merken(const QString& Infos, bool IsBeforeAction, bool SetDirty, bool SaveAsDeleted) {
    // One edit takes two calls. The first, with IsBeforeAction true, writes only the staging file,
    // so an edit that is dropped halfway leaves the ring untouched. The second moves that file
    // into the ring and writes the after-step behind it. From FEndungsIndex 4 the before-step
    // lands in slot 4, the after-step in slot 5, and the index ends at 6.
    const int64_t t0 = ProgramClockMS();
    // FUndoRedo_Rekursion is set while steps are restored or saved, so changes made by those
    // callbacks are not recorded as edits of their own.
    if (!FEnabled || FMaxUndo <= 0 || FUndoRedo_Rekursion || FFileNameFirst.isEmpty())
        return;
    FUndoRedo_Rekursion = true;
    const QString l = (IsBeforeAction ? QStringLiteral("Saving undo (") : QStringLiteral("Saving redo (")) +
                      Infos + QStringLiteral("): ");
    UndoManager_Log(l);

    QString target;
    QString descr;
    bool record = true;
    if (IsBeforeAction) {
        target = FCurrentMerkenBeforeFileName;
        descr = QStringLiteral("Undo[") + QString::number(FEndungsIndex) + QStringLiteral("]: ") + Infos +
                QLatin1Char(' ');
    } else if (!IsBeforeActionOld) {
        // A second after-step replaces the previous one.
        target = SlotFileName(RingIndexSub(FEndungsIndex, 1));
        descr = QStringLiteral("Redo[") + QString::number(FEndungsIndex) + QStringLiteral("]: ") + Infos +
                QLatin1Char(' ');
    } else if (!QFileInfo::exists(FCurrentMerkenBeforeFileName)) {
        UndoManager_Log(l + QStringLiteral("ERROR, SaveFile does not exists(") +
                        FCurrentMerkenBeforeFileName + QStringLiteral(")..."));
        // Without its before-step the edit could not be undone, so nothing is written and the ring
        // stays as it is.
        record = false;
    } else {
        const QString slot = SlotFileName(FEndungsIndex);
        // The slot can still hold a step from an earlier lap, and the rename would fail on an
        // existing file.
        QFile::remove(slot);
        if (!QFile::rename(FCurrentMerkenBeforeFileName, slot)) {
            UndoManager_Log(l + QStringLiteral("ERROR in MoveFile()..."));
            QFile::remove(FCurrentMerkenBeforeFileName);
            record = false;
        } else {
            // The owner is kept under the slot of the before-step. Erasing it for an edit without
            // owner matters, since the slot may carry the owner of a step from the lap before.
            if (FRecordingOwner != 0)
                FSlotOwner[FEndungsIndex] = FRecordingOwner;
            else
                FSlotOwner.erase(FEndungsIndex);
            // The index moves twice. In between it names the slot of the after-step, which both
            // the target and the text use; the second move takes it to the next free slot.
            FEndungsIndex = RingIndexAdd(FEndungsIndex, 1);
            target = SlotFileName(FEndungsIndex);
            descr = QStringLiteral("Redo[") + QString::number(FEndungsIndex) + QStringLiteral("]: ") + Infos +
                    QLatin1Char(' ');
            ++FNETEdit_NrEditings;
            // The undo count is capped at the ring size: with a full ring of 10 it stays 10, and
            // the oldest pair has just been overwritten.
            FEndungsIndex = RingIndexAdd(FEndungsIndex, 1);
            // Every counted step stays in the ring.
            FUndoCount = std::min(FUndoCount + 2, RingSize());
            // The steps ahead lie in slots that new edits take over, so they can no longer be
            // redone.
            FRedoCount = 0;
        }
    }

    if (record) {
        FLast_Descr = descr;
        {
            // The stream lives in a block of its own, so the file is closed before the hook below
            // receives its name.
            TZRLFileStream stream(target, fmCreate, false, true);
            if (stream.IsOpen()) {
                // A step is written as many small typed values: collect them
                // and hand them to the system in large blocks.
                stream.SetWriteBehind(true);
                // The order boolean, text, project data is the file format. OpenStep reads the
                // boolean, its callers read the text, and the restore callback gets the rest, so a
                // change here has to be made there too.
                stream.WriteBoolean(IsBeforeAction);
                FStepInfos = QStringLiteral("(") + LogTimeText() + QStringLiteral(")  ") + descr;
                UndoManager_Log(QStringLiteral("Saving step[") + FStepInfos + QStringLiteral("]..."));
                stream.WriteString(FStepInfos);
                if (OnSaveIt)
                    OnSaveIt(this, stream, SetDirty && !IsBeforeAction, SaveAsDeleted, descr);
                // Closed by hand because a destructor could not report a failed write.
                if (stream.Close())
                    UndoManager_Log(QStringLiteral("Saving step[") + FStepInfos + QStringLiteral("]...OK"));
                else
                    UndoManager_Log(QStringLiteral("Saving step[") + FStepInfos +
                                    QStringLiteral("]...ERROR writing ") + target);
            }
        }
        if (auto hook = UndoFileWrittenHook.load())
            hook(target);
        if (OnAction)
            OnAction(this);
    }

    // Lets the next after-step know whether a staged before-step belongs to it or whether it
    // replaces the after-step written last.
    IsBeforeActionOld = IsBeforeAction;
    if (record && !IsBeforeAction) {
        // Cleared before the notification, so the hook may itself undo or record. The index
        // already stands on the next free slot, hence the pair just written lies two and one slots
        // back.
        FUndoRedo_Rekursion = false;
        NotifyUndoStateChanged(*this, {SlotFileName(RingIndexSub(FEndungsIndex, 2)),
                                       SlotFileName(RingIndexSub(FEndungsIndex, 1))});
    }
    UndoManager_Log(l + QStringLiteral("OK (in ") + QString::number(ProgramClockMS() - t0) +
                    QStringLiteral(" ms)"));
    FUndoRedo_Rekursion = false;
}

// ---------------------------------------------------------------------------
// Undo and redo

bool TUndo_Manager::DoRestoreStep(TZRLFileStream& Datei, const QString& Prefix) {
    // The stream must stand right behind the boolean, as OpenStep leaves it. Without a restore
    // callback the step counts as restored, so the counts still move.
    FStepInfos = Datei.ReadString();
    UndoManager_Log(QStringLiteral("Restoring step[") + Prefix + QStringLiteral("]..."));
    const bool restored =
        OnRestoreIt
            ? OnRestoreIt(this, Datei, Prefix + QStringLiteral(" [") + FStepInfos + QStringLiteral("] "))
            : true;
    UndoManager_Log(QStringLiteral("Restoring step[") + Prefix +
                    (restored ? QStringLiteral("]...OK") : QStringLiteral("]...FAILED: nothing restored")));
    return restored;
}

// Reads the text so that FStepInfos names this step, but restores no data. True lets the caller
// move index and counts as for a restored step.
bool TUndo_Manager::PassOverStep(TZRLFileStream& Datei, const QString& Prefix) {
    FStepInfos = Datei.ReadString();
    UndoManager_Log(QStringLiteral("Restoring step[") + Prefix +
                    QStringLiteral("]...passed over: the next step restores every command"));
    return true;
}

bool TUndo_Manager::StepRestoresAll(const QString& FileName) const {
    // With no callback or an unreadable file the answer is false, and the step before it is then
    // restored in the normal way instead of being skipped.
    if (!OnStepRestoresAll)
        return false;
    TZRLFileStream* raw = nullptr;
    bool isBefore = false;
    const bool opened = OpenStep(FileName, raw, isBefore);
    std::unique_ptr<TZRLFileStream> stream(raw);
    if (!opened)
        return false;
    // The callback gets the stream behind the text, at the same place as OnRestoreIt does. It is a
    // separate stream, so the later restore starts again from the beginning of the file.
    stream->ReadString();
    return OnStepRestoresAll(const_cast<TUndo_Manager*>(this), *stream);
}

bool TUndo_Manager::Undo(int32_t Steps, bool DoUndo) {
    // Steps counts files, not edits, and an edit has two. Undo(1) on an after-step is widened to
    // 2: from FEndungsIndex 6 it takes slot 5 and then slot 4, leaves the index at 4, lowers
    // FUndoCount by 2 and raises FRedoCount by 2. With DoUndo false only index and counts move; no
    // file is read and nothing is widened.
    TUndoLock lock;
    if (!lock.Locked())
        return false;
    bool result = false;
    // Steps below the base step set by a dialog are out of reach: with FUndoCount 8 and a base of
    // 6, more than 2 steps are refused.
    if (FUndoRedo_Rekursion || Steps <= 0 || FUndoCount - FPopupMenu_BaseStepRestrictor_Undo < Steps ||
        FEndungsIndex < 0 || RingSize() <= 0)
        return false;
    FUndoRedo_Rekursion = true;
    const int64_t t0 = ProgramClockMS();
    if (DoUndo) {
        UndoManager_Log(QStringLiteral("Undo ") + QString::number(Steps) + QStringLiteral(" step(s)..."));
        PushCursor(crHourGlass);
        if (OnRestoreItBegin)
            OnRestoreItBegin(this);
    }
    bool failed = false;
    for (int32_t i = 0; i < Steps; ++i) {
        const int32_t slot = RingIndexSub(FEndungsIndex, 1);
        if (DoUndo) {
            TZRLFileStream* raw = nullptr;
            bool isBefore = false;
            const QString file = SlotFileName(slot);
            const bool opened = OpenStep(file, raw, isBefore);
            std::unique_ptr<TZRLFileStream> stream(raw);
            // A step the next one replaces whole is not restored first.
            const int32_t steps = opened && !isBefore && Steps == 1 && FUndoCount > 1 ? 2 : Steps;
            // The local steps foresees the widening done at the end of this round. For Undo(1) on
            // the after-step in slot 5 it is already 2, so slot 4 can be asked whether it restores
            // everything and slot 5 need not be restored.
            const bool passOver = opened && i + 1 < steps && StepRestoresAll(SlotFileName(RingIndexSub(slot, 1)));
            const QString prefix = QStringLiteral("Undo (step ") + QString::number(slot) + QStringLiteral("): ");
            if (!opened || !(passOver ? PassOverStep(*stream, prefix) : DoRestoreStep(*stream, prefix))) {
                // The step stays where it is: the counts stand at the last
                // step that was restored.
                UndoManager_Log(QStringLiteral("Undo (step ") + QString::number(slot) +
                                QStringLiteral("): step file could not be read (") + file +
                                QStringLiteral("): nothing restored"));
                failed = true;
                break;
            }
            if (!isBefore && Steps == 1 && FUndoCount > 1)
                Steps = 2;
        }
        // Moved only once the step is restored, so after a failure the index still points behind
        // the step that could not be read.
        FEndungsIndex = slot;
        ++FRedoCount;
        --FUndoCount;
        result = true;
    }
    // A failure makes the whole call false even if earlier steps were restored; index and counts
    // keep those steps.
    if (failed)
        result = false;
    if (DoUndo) {
        // From here to the end the callbacks run with FUndoRedo_Rekursion still set, so a Merken,
        // Undo or Redo started by one of them returns without effect.
        if (OnRestoreItEnd)
            OnRestoreItEnd(this);
        if (OnAction)
            OnAction(this);
        NotifyUndoStateChanged(*this, {});
        PopCursor();
        if (EvRestoreItEnd_ForEditDialog)
            EvRestoreItEnd_ForEditDialog(this);
        UndoManager_Log(
            QStringLiteral("Undo ") + QString::number(Steps) +
            (failed ? QStringLiteral(" step(s)...FAILED (in ") : QStringLiteral(" step(s)...OK (in ")) +
            ProjektElapsedText(ProgramClockMS() - t0) + QLatin1Char(')'));
    }
    FUndoRedo_Rekursion = false;
    return result;
}

// Mirror of Undo: the step to redo lies at FEndungsIndex itself, so the file is read before the
// index moves. Redo(1) from index 4 takes the before-step in slot 4, is widened to 2, restores the
// after-step in slot 5 and ends at index 6.
bool TUndo_Manager::Redo(int32_t Steps) {
    TUndoLock lock;
    if (!lock.Locked())
        return false;
    if (FUndoRedo_Rekursion || FRedoCount <= 0 || Steps <= 0 || Steps > FRedoCount || FEndungsIndex < 0 ||
        RingSize() <= 0)
        return false;
    FUndoRedo_Rekursion = true;
    const int64_t t0 = ProgramClockMS();
    UndoManager_Log(QStringLiteral("Redo ") + QString::number(Steps) + QStringLiteral(" step(s)..."));
    PushCursor(crHourGlass);
    if (OnRestoreItBegin)
        OnRestoreItBegin(this);
    bool result = false;
    bool failed = false;
    for (int32_t i = 0; i < Steps; ++i) {
        const int32_t slot = FEndungsIndex;
        const int32_t next = RingIndexAdd(FEndungsIndex, 1);
        TZRLFileStream* raw = nullptr;
        bool isBefore = false;
        const QString file = SlotFileName(slot);
        const bool opened = OpenStep(file, raw, isBefore);
        std::unique_ptr<TZRLFileStream> stream(raw);
        // A step the next one replaces whole is not restored first.
        const int32_t steps = opened && isBefore && Steps == 1 && FRedoCount > 1 ? 2 : Steps;
        // As in Undo, a before-step is passed over when the after-step behind it replaces
        // everything.
        const bool passOver = opened && i + 1 < steps && StepRestoresAll(SlotFileName(next));
        const QString prefix = QStringLiteral("Redo (step ") + QString::number(next) + QStringLiteral("): ");
        if (!opened || !(passOver ? PassOverStep(*stream, prefix) : DoRestoreStep(*stream, prefix))) {
            UndoManager_Log(QStringLiteral("Redo (step ") + QString::number(next) +
                            QStringLiteral("): step file could not be read (") + file +
                            QStringLiteral("): nothing restored"));
            failed = true;
            break;
        }
        --FRedoCount;
        ++FUndoCount;
        FEndungsIndex = next;
        result = true;
        // FRedoCount is already lowered here, so "> 0" is the same condition as "> 1" further up.
        // The two have to agree, or a step could be passed over without the one that replaces it.
        if (isBefore && Steps == 1 && FRedoCount > 0)
            Steps = 2;
    }
    if (failed)
        result = false;
    if (OnRestoreItEnd)
        OnRestoreItEnd(this);
    if (OnAction)
        OnAction(this);
    NotifyUndoStateChanged(*this, {});
    if (EvRestoreItEnd_ForEditDialog)
        EvRestoreItEnd_ForEditDialog(this);
    PopCursor();
    UndoManager_Log(
        QStringLiteral("Redo ") + QString::number(Steps) +
        (failed ? QStringLiteral(" step(s)...FAILED (in ") : QStringLiteral(" step(s)...OK (in ")) +
        ProjektElapsedText(ProgramClockMS() - t0) + QLatin1Char(')'));
    FUndoRedo_Rekursion = false;
    return result;
}

bool TUndo_Manager::Undo_ToBaseStepRestrictor() {
    // With no step since the base the difference is 0, which Undo refuses with false.
    return Undo(FUndoCount - FPopupMenu_BaseStepRestrictor_Undo, true);
}

int32_t TUndo_Manager::NewestStepOwner() const {
    if (FUndoCount < 2 || RingSize() <= 0)
        return 0;
    // The newest pair lies two and one slots back, and the owner is kept with its before-step. 0
    // stands for no owner.
    auto it = FSlotOwner.find(RingIndexSub(FEndungsIndex, 2));
    return it != FSlotOwner.end() ? it->second : 0;
}

// Takes back only the edits of one owner since the base step and leaves those of others in place.
// If nobody else is involved this is a plain undo; otherwise the result is recorded as a new edit,
// which can itself be undone. Owner 0 is refused because it marks edits without owner.
bool TUndo_Manager::TakeBackOwnSteps(int32_t Owner, const QString& Infos) {
    const int32_t steps = FUndoCount - FPopupMenu_BaseStepRestrictor_Undo;
    if (Owner == 0 || steps < 2 || RingSize() <= 0 || FUndoRedo_Rekursion)
        return false;
    // The before-steps of the edits since the base step, newest first.
    std::vector<int32_t> own;
    bool othersToo = false;
    // Goes back by whole edits: with FEndungsIndex 6 and 6 steps it visits slots 4, 2 and 0, the
    // before-steps. The after-step of each lies one slot further on.
    for (int32_t k = 2; k <= steps; k += 2) {
        const int32_t slot = RingIndexSub(FEndungsIndex, k);
        auto it = FSlotOwner.find(slot);
        if (it != FSlotOwner.end() && it->second == Owner)
            own.push_back(slot);
        else
            othersToo = true;
    }
    if (own.empty())
        return false;
    // The own edits, oldest first.
    std::vector<TUndoEditSteps> edits;
    for (auto it = own.rbegin(); it != own.rend(); ++it)
        edits.push_back({SlotFileName(*it), SlotFileName(RingIndexAdd(*it, 1))});
    const QString scratch = FFileNameFirst + QStringLiteral(".uTakeBack");
    // Asked with false before anything is recorded; the same call with true does the work further
    // down. A failure ends here, changed values lead to the way by value, and without a callback
    // the edits count as left as they were.
    const TUndoTakeBack found =
        OnTakeBackEdits ? OnTakeBackEdits(this, edits, scratch, false) : TUndoTakeBack::utbAsLeft;
    if (found == TUndoTakeBack::utbFailed) {
        UndoManager_Log(
            QStringLiteral("Taking back own edits: a step file could not be read: nothing restored"));
        return false;
    }
    // Values others changed in between or since are kept: the own edits are
    // then taken back value by value.
    const bool byValue = found == TUndoTakeBack::utbOthersChanged;
    // All steps in reach are the owner's own and unchanged since, so a normal undo does it. No new
    // step is recorded and the edits can still be redone.
    if (!othersToo && !byValue)
        return Undo(steps, true);
    UndoManager_Log(QStringLiteral("Taking back ") + QString::number(own.size()) +
                    QStringLiteral(" own edit(s) of ") + QString::number(steps / 2) +
                    (byValue ? QStringLiteral(" value by value...") : QStringLiteral("...")));
    // Gives a null pointer for an unreadable slot. Otherwise the stream stands behind the text,
    // where the select and restore callbacks expect the data.
    auto openSlot = [this](int32_t Slot) {
        TZRLFileStream* raw = nullptr;
        bool isBefore = false;
        std::unique_ptr<TZRLFileStream> stream;
        if (OpenStep(SlotFileName(Slot), raw, isBefore))
            stream.reset(raw);
        if (stream)
            stream->ReadString(); // the step text
        return stream;
    };
    // The new step holds the commands the own edits touched, as they are now
    // and as they were before the oldest of those edits.
    auto selectOwn = [&] {
        // The flag is true only for the first slot of a pass, which is the newest own edit. A
        // missing callback is no failure, an unreadable file is.
        bool first = true;
        for (const int32_t slot : own) {
            auto stream = openSlot(slot);
            if (!stream || (OnSelectStepCommands && !OnSelectStepCommands(this, *stream, first)))
                return false;
            first = false;
        }
        return true;
    };
    // Every file is read before anything changes.
    if (!selectOwn()) {
        UndoManager_Log(QStringLiteral("Taking back own edits: a step file could not be read: nothing restored"));
        return false;
    }
    const int32_t owner = FRecordingOwner;
    // The step recorded here belongs to nobody. Otherwise a second call for the same owner would
    // find it among the own edits and take back the taking back.
    FRecordingOwner = 0;
    Merken(Infos, true, true, false);
    // Merken has cleared the flag at its end, so it is set again to keep the restore callbacks
    // from recording.
    FUndoRedo_Rekursion = true;
    PushCursor(crHourGlass);
    if (OnRestoreItBegin)
        OnRestoreItBegin(this);
    bool failed = false;
    if (byValue) {
        // Called without a null test: byValue can be true only if the callback exists, since its
        // absence gives utbAsLeft above.
        failed = OnTakeBackEdits(this, edits, scratch, true) == TUndoTakeBack::utbFailed;
    } else {
        // Newest first, so the oldest before-step is applied last and its values win. With own
        // edits in slots 4 and 0, the state from before slot 0 remains.
        for (const int32_t slot : own) {
            auto stream = openSlot(slot);
            if (!stream || !(OnRestoreIt ? OnRestoreIt(this, *stream, Infos) : true)) {
                failed = true;
                break;
            }
        }
    }
    if (OnRestoreItEnd)
        OnRestoreItEnd(this);
    PopCursor();
    // Has to be cleared before the after-step, because Merken returns at once while it is set.
    FUndoRedo_Rekursion = false;
    // The restored commands are the ones the after-step records.
    selectOwn();
    // Written after a failed restore too: the before-step is already staged, and what was changed
    // up to the failure can then be undone.
    Merken(Infos, false, true, false);
    FRecordingOwner = owner;
    if (EvRestoreItEnd_ForEditDialog)
        EvRestoreItEnd_ForEditDialog(this);
    UndoManager_Log(QStringLiteral("Taking back own edits...") +
                    (failed ? QStringLiteral("FAILED") : QStringLiteral("OK")));
    return !failed;
}

void TUndo_Manager::PopupMenus_BaseStepRestrictor_Restrict(TNotifyEvent aUndoRedoNotifyEvent) {
    // While a base or an event is in place, another call changes nothing, so the base of the first
    // caller holds until the reset.
    if (FPopupMenu_BaseStepRestrictor_Undo == 0 && !EvRestoreItEnd_ForEditDialog) {
        FPopupMenu_BaseStepRestrictor_Undo = FUndoCount;
        EvRestoreItEnd_ForEditDialog = std::move(aUndoRedoNotifyEvent);
    }
}

void TUndo_Manager::PopupMenus_BaseStepRestrictor_Reset() {
    FPopupMenu_BaseStepRestrictor_Undo = 0;
    EvRestoreItEnd_ForEditDialog = nullptr;
}

// ---------------------------------------------------------------------------
// Menus

std::vector<TUndoMenuItem> TUndo_Manager::UndoMenuItems() {
    std::vector<TUndoMenuItem> items;
    TUndoLock lock;
    if (!lock.Locked() || RingSize() <= 0)
        return items;
    int32_t p = FEndungsIndex;
    // i is the number of files back from the index, which is what Undo takes as Steps. Only
    // before-steps give an entry: at index 6, i = 1 is the after-step in slot 5 and is skipped,
    // and i = 2 in slot 4 becomes "1 Undo: ...". An unreadable file is left out without shifting
    // the numbers of the others.
    for (int32_t i = 1; i <= FUndoCount - FPopupMenu_BaseStepRestrictor_Undo; ++i) {
        p = RingIndexSub(p, 1);
        TZRLFileStream* raw = nullptr;
        bool isBefore = false;
        if (!OpenStep(SlotFileName(p), raw, isBefore))
            continue;
        std::unique_ptr<TZRLFileStream> stream(raw);
        if (isBefore)
            items.push_back({QString::number(i / 2) + QStringLiteral(" Undo: ") + stream->ReadString(), i});
    }
    return items;
}

std::vector<TUndoMenuItem> TUndo_Manager::RedoMenuItems() {
    std::vector<TUndoMenuItem> items;
    TUndoLock lock;
    if (!lock.Locked() || RingSize() <= 0)
        return items;
    int32_t p = FEndungsIndex;
    for (int32_t i = 1; i <= FRedoCount; ++i) {
        const QString file = SlotFileName(p);
        // The first step to redo lies at the index itself, so p moves on after its name is taken,
        // and before the file is opened so that a skipped file does not stop the walk. At index 4
        // the entry "1 Redo: ..." comes from the after-step in slot 5, with i = 2.
        p = RingIndexAdd(p, 1);
        TZRLFileStream* raw = nullptr;
        bool isBefore = false;
        if (!OpenStep(file, raw, isBefore))
            continue;
        std::unique_ptr<TZRLFileStream> stream(raw);
        if (!isBefore)
            items.push_back({QString::number(i / 2) + QStringLiteral(" Redo: ") + stream->ReadString(), i});
    }
    return items;
}

// ---------------------------------------------------------------------------
// Show network replay

void TUndo_Manager::NETEdit_StartIndexes(int32_t DestIndex, int32_t DestEndungsIndex, int32_t& StepNr,
                                        int32_t& IndexLocal) const {
    // In 64 bits: the numbers come from the server and may lie far apart.
    const int64_t d = int64_t(DestIndex) - StepNr;
    if (d != 0) {
        // The start slot is chosen so that the walk ends at DestEndungsIndex. In a ring of 10,
        // going from step 4 to step 8 with destination slot 8 starts at slot 4; going back from
        // step 8 to step 4 with destination slot 4 starts at slot 8.
        IndexLocal = RingSize() > 0 ? RingIndexSub(DestEndungsIndex, int32_t(d % RingSize())) : 0;
    } else if (StepNr > 0) {
        // With equal numbers the start moves one step back, so the replay still has one step to
        // walk instead of ending at once.
        IndexLocal = RingIndexSub(DestEndungsIndex, 1);
        --StepNr;
    }
}

QString TUndo_Manager::NETEdit_FirstAfterStepFile(int32_t DestIndex, int32_t DestEndungsIndex) const {
    // Works on copies, so looking ahead does not move the replay. A walk backwards does not enter
    // the loop and gives an empty name.
    int32_t stepNr = FNETEdit_CurrentStepNr;
    int32_t local = FNETEdit_CurrentIndexLocal;
    NETEdit_StartIndexes(DestIndex, DestEndungsIndex, stepNr, local);
    for (; stepNr < DestIndex; ++stepNr) {
        local = RingIndexAdd(local, 1);
        if (local % 2 == 1)
            return FNETEdit_FileNameFirst + UndoSlotSuffix(local);
    }
    return QString();
}

// The ring holds the files of its last lap only: a step further back than
// the ring is long lies in a slot a later step has taken. Walking more than
// one lap restores the files of the ring again and again, and every step
// sets its commands to what it recorded whatever they held, so the last lap
// alone gives the same show. A replay further than one lap goes to where
// its last lap begins (step number and slot moved alike) and walks that
// lap, so that a server's far step number costs one lap of file look-ups,
// not one for every step in between.
void TUndo_Manager::NETEdit_PassOverWholeLaps(int32_t DestIndex) {
    const int64_t ring = RingSize();
    if (ring <= 0)
        return;
    const int64_t distance = int64_t(DestIndex) - FNETEdit_CurrentStepNr;
    const int64_t excess = (distance < 0 ? -distance : distance) - ring;
    if (excess <= 0)
        return;
    // In a ring of 10, a way from step 0 to step 25 has an excess of 15: the step number jumps to
    // 15, the slot moves on by 5, and the last 10 steps are walked. Backwards the same happens
    // with a negative move.
    const int64_t move = distance < 0 ? -excess : excess;
    FNETEdit_CurrentStepNr = int32_t(FNETEdit_CurrentStepNr + move);
    FNETEdit_CurrentIndexLocal = RingIndexAdd(FNETEdit_CurrentIndexLocal, int32_t(move % ring));
    UndoManager_Log(QStringLiteral("KTR-NET editing: ") + QString::number(excess) +
                    QStringLiteral(" steps passed over (the ring holds the files of its last lap only)"));
}

void TUndo_Manager::NETEdit_Execute(int32_t DestIndex, int32_t DestEndungsIndex, bool IsReset) {
    TUndoNetworkHooks hooks;
    {
        std::lock_guard hooksLock(UndoNetworkHooksLock);
        hooks = UndoNetworkHooks();
    }
    // The server's step file that the replay takes first is downloaded
    // before the replay takes the undo lock: the download waits for the
    // server (and lets the program's events run) for seconds, and the undo,
    // redo and menus of every project wait on that lock. The replay is
    // marked as running from here on, so that nothing starts another one
    // while the file comes.
    QString downloaded;
    {
        TUndoLock lock;
        if (!lock.Locked() || FNETEdit_Execute_Rekursion || FNETEdit_FileNameFirst.isEmpty() || RingSize() <= 0)
            return;
        // Stays set while the lock is given up for the download, so each way out from here on has
        // to clear it.
        FNETEdit_Execute_Rekursion = true;
        if (FNETEditDownloadLastFile) {
            downloaded = NETEdit_FirstAfterStepFile(DestIndex, DestEndungsIndex);
            // Cleared only when there is a file to fetch; otherwise the request stays for a later
            // replay.
            if (!downloaded.isEmpty())
                FNETEditDownloadLastFile = false;
        }
    }
    // If the download fails or no hook is set, the name is dropped and the walk looks for this
    // file like for the others.
    if (!downloaded.isEmpty() &&
        !(hooks.ReceiveFileFromServer && hooks.ReceiveFileFromServer(downloaded, 10000, true, false)))
        downloaded.clear();
    TUndoLock lock;
    if (!lock.Locked()) {
        FNETEdit_Execute_Rekursion = false;
        return;
    }
    // This time the members themselves are moved, under the lock, whereas the look ahead used
    // copies.
    NETEdit_StartIndexes(DestIndex, DestEndungsIndex, FNETEdit_CurrentStepNr, FNETEdit_CurrentIndexLocal);
    if (DestIndex == FNETEdit_CurrentStepNr) {
        FNETEdit_Execute_Rekursion = false;
        return;
    }
    const QString what = IsReset ? QStringLiteral("KTR-NET editing: Reset...")
                                 : QStringLiteral("NET-Edit: executing server edit steps (") +
                                       QString::number(DestIndex) + QStringLiteral(", ") +
                                       QString::number(DestEndungsIndex) + QStringLiteral(")...");
    UndoManager_Log(what);
    PushCursor(crHourGlass);
    if (OnRestoreItBegin)
        OnRestoreItBegin(this);
    // A file at the expected place comes first, then the search hook. An empty result means not
    // found.
    auto find = [&hooks](const QString& File) -> QString {
        if (QFileInfo(File).isFile())
            return File;
        return hooks.SearchFile ? hooks.SearchFile(File) : QString();
    };
    NETEdit_PassOverWholeLaps(DestIndex);
    while (FNETEdit_CurrentStepNr < DestIndex) {
        // The slot moves first, then its parity decides: before-steps lie in even slots and
        // after-steps in odd ones, so going forward only odd slots are restored. From slot 4 to 8
        // these are 5 and 7.
        FNETEdit_CurrentIndexLocal = RingIndexAdd(FNETEdit_CurrentIndexLocal, 1);
        const QString file = FNETEdit_FileNameFirst + UndoSlotSuffix(FNETEdit_CurrentIndexLocal);
        if (FNETEdit_CurrentIndexLocal % 2 == 1) {
            const bool there = !downloaded.isEmpty() && file == downloaded;
            if (there)
                downloaded.clear();
            const QString found = there ? file : find(file);
            if (found.isEmpty()) {
                UndoManager_Log(QStringLiteral("KTR-NET editing Execute: File not found: ") + file);
            } else {
                TZRLFileStream* raw = nullptr;
                bool isBefore = false;
                if (OpenStep(found, raw, isBefore)) {
                    std::unique_ptr<TZRLFileStream> stream(raw);
                    // The kind stored in the file is checked as well; only a reset takes a step of
                    // the other kind.
                    if (!isBefore || IsReset)
                        DoRestoreStep(*stream, QStringLiteral("KTR-NET editing: Execute step ") +
                                                   QString::number(FNETEdit_CurrentStepNr / 2) +
                                                   QStringLiteral(" (to ") + QString::number(DestIndex / 2) +
                                                   QStringLiteral(") "));
                }
            }
        }
        // Counts on even if the file is missing or cannot be opened, so the loop ends at DestIndex
        // and one lost file does not stop the replay.
        ++FNETEdit_CurrentStepNr;
    }
    while (DestIndex < FNETEdit_CurrentStepNr) {
        // Going back restores the before-steps in the even slots: from slot 8 to 4 these are 6 and
        // 4.
        FNETEdit_CurrentIndexLocal = RingIndexSub(FNETEdit_CurrentIndexLocal, 1);
        if (FNETEdit_CurrentIndexLocal % 2 == 0) {
            const QString file = FNETEdit_FileNameFirst + UndoSlotSuffix(FNETEdit_CurrentIndexLocal);
            const QString found = find(file);
            if (found.isEmpty()) {
                UndoManager_Log(QStringLiteral("KTR-NET editing (Undo): File not found: ") + file);
            } else {
                TZRLFileStream* raw = nullptr;
                bool isBefore = false;
                if (!OpenStep(found, raw, isBefore)) {
                    UndoManager_Log(QStringLiteral("KTR-NET editing (Undo): File open error: ") + file);
                } else {
                    std::unique_ptr<TZRLFileStream> stream(raw);
                    if (isBefore || IsReset)
                        DoRestoreStep(*stream, QStringLiteral("KTR-NET editing: Undo step ") +
                                                   QString::number(FNETEdit_CurrentStepNr / 2) +
                                                   QStringLiteral(" (to ") + QString::number(DestIndex / 2) +
                                                   QStringLiteral(") "));
                }
            }
        }
        --FNETEdit_CurrentStepNr;
    }
    if (OnRestoreItEnd)
        OnRestoreItEnd(this);
    if (OnAction)
        OnAction(this);
    UndoManager_Log(IsReset ? QStringLiteral("KTR-NET editing: Reset...OK") : what + QStringLiteral("OK"));
    PopCursor();
    FNETEdit_Execute_Rekursion = false;
}

// ---------------------------------------------------------------------------
// Unit

namespace {
bool UndoUnitGetMaxVersions(int& Value) {
    TGlobalMediaManager* media = GlobalMediaManager();
    if (!media)
        return false;
    // Value is written only when a media manager exists; false tells the caller that there is no
    // setting to read.
    Value = media->GlobalSettings.MaxVersions;
    return true;
}
void UndoUnitSetMaxVersions(int Value) {
    if (TGlobalMediaManager* media = GlobalMediaManager())
        media->GlobalSettings.MaxVersions = Value;
}
} // namespace

void Initialize_Undo_Manager() {
    if (!StartupManager_Enter(QStringLiteral("Undo_Manager")))
        return;
    // The backup versions of projects follow the media manager's setting.
    TVersions_Manager::SetGlobalSettingsAccess(&UndoUnitGetMaxVersions, &UndoUnitSetMaxVersions);
}

void Finalize_Undo_Manager() {
    // Undoes the registration before the unit is reported as left, in the reverse order of the
    // initialization.
    TVersions_Manager::SetGlobalSettingsAccess(nullptr, nullptr);
    StartupManager_Leave(QStringLiteral("Undo_Manager"));
}

} // namespace marlith
