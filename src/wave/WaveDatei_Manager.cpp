/*
 * Opens, creates, reads, writes and shortens 16-bit PCM wave files, and keeps their RIFF header
 * sizes and peak files in step with the samples. An open first puts back the bytes of an
 * unfinished edit, then parses the chunks, and publishes handle, format and counts once the whole
 * file was accepted. Files opened for reading are reopened on the first write, because the
 * writable open also gathers the chunks behind the samples into memory. Wave state is guarded by
 * CS_WaveFileAccess and the peak streams by CS_GraphicFileAccess; nested calls take the wave lock
 * again, so it must be recursive, and it comes before the graphic lock.
 */
#include "wave/WaveDatei_Manager.h"

#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "core/HeldProgramLocks.h"
#include "core/MainThread.h"
#include "core/MessageBox.h"
#include "platform/os/SaveFileCommit.h"
#include "wave/WaveDatei_Internal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <climits>
#include <map>
#include <mutex>
#include <cstring>
#include <limits>

namespace marlith {

// The int16_t buffers here are filled by plain byte copies from the file, with no swapping, so on
// a big-endian machine sample values would come out with their bytes reversed.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "samples and peak records are used in place as little-endian");

// Set in Initialize_WaveDatei_Manager and exchanged for null in Finalize_WaveDatei_Manager, so a
// reader must be ready for null before and after that span.
std::atomic<TGlobalWaveDateiManager*> GlobalWaveDateiManager{nullptr};

namespace {

// --- services of higher layers

std::atomic<TNewWaveSettingsProc> WaveDateiNewSettingsHook{nullptr};
// Null until a higher layer installs its own formatter; Sample_to_StrZeit then falls back to
// WaveDateiDefaultSamplesText.
std::atomic<TWaveSamplesToTextProc> WaveDateiSamplesToTextHook{nullptr};

// Guards the name below for the getter, the setter and the finalizer; it is held just for the copy
// or assignment, not across settings access.
std::mutex WaveClipboardMutex;
QString WaveClipboardFileName;

// Gives hours:minutes:seconds.milliseconds, cut down to the whole millisecond. At 44100 per
// second, 66150 samples are 1 * 1000 + 22050 * 1000 / 44100 = 1500 ms, shown as "0:00:01.500".
QString WaveDateiDefaultSamplesText(int64_t Samples, int SampleRate) {
    if (SampleRate <= 0)
        return QString();
    // The sign is split off first, since division and remainder of a negative count would put a
    // minus into several of the fields.
    QString sign;
    if (Samples < 0) {
        sign = QStringLiteral("-");
        Samples = -Samples;
    }
    // Whole seconds and the remainder are converted apart, so that a very large sample count is
    // not multiplied by 1000 before it is divided.
    const int64_t ms = Samples / SampleRate * 1000 + Samples % SampleRate * 1000 / SampleRate;
    return sign + QStringLiteral("%1:%2:%3.%4")
                      .arg(ms / 3600000)
                      .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
                      .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
                      .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

// --- the operator's messages

// The open of a project holds the program's locks while it opens the
// clips: what it has to tell comes once they are given back, one box per
// caption naming every distinct line told until the box shows.
std::mutex ToldAfterLocksMutex;
// Lines waiting to be told, by caption. A list that is not empty means a box for that caption is
// already posted, which is how WaveDateiTellOperator avoids posting a second one.
std::map<QString, QStringList> ToldAfterLocks;

// Called by openFiles after it has let go of the wave lock, since the box may be shown right
// inside this call.
void TellWrongWaveFormat() {
    WaveDateiTellOperator(QStringLiteral("Wrong WAVE-format"),
                          QStringLiteral("Only 16bit wave files in PCM format can be used."));
}

// --- file helpers

bool WaveDateiHasWavExtension(const QString& Name) {
    // Just the ending of the name is tested, in either case; whether the content is a wave file is
    // found out by WaveDateiParseRiff.
    return Name.endsWith(QStringLiteral(".wav"), Qt::CaseInsensitive);
}

// Writes one size field of the header in place, in the byte order RIFF prescribes; the bytes
// around it stay untouched.
bool WaveDateiWriteLE32At(QFile& File, int64_t Pos, uint32_t Value) {
    uchar bytes[4];
    qToLittleEndian<quint32>(Value, bytes);
    return WaveDateiWriteAt(File, Pos, bytes, 4);
}

// The first character lands in the lowest byte, so the constants compare equal to identifiers read
// with qFromLittleEndian: "RIFF" gives 0x46464952.
constexpr uint32_t WaveDateiFourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}
constexpr uint32_t WaveDateiID_RIFF = WaveDateiFourCC('R', 'I', 'F', 'F');
constexpr uint32_t WaveDateiID_WAVE = WaveDateiFourCC('W', 'A', 'V', 'E');
constexpr uint32_t WaveDateiID_fmt = WaveDateiFourCC('f', 'm', 't', ' ');
constexpr uint32_t WaveDateiID_data = WaveDateiFourCC('d', 'a', 't', 'a');

// Whether a chunk header (an identifier of printable characters and a size
// within the file) starts at Pos.
bool WaveDateiChunkFollows(QFile& File, int64_t Pos, int64_t FileSize) {
    uchar ck[8];
    // The length test comes first, so that fewer than 8 bytes behind Pos count as no chunk and not
    // as a failed read.
    if (Pos + 8 > FileSize || WaveDateiReadAt(File, Pos, ck, 8) != 8)
        return false;
    for (int i = 0; i < 4; ++i)
        if (ck[i] < 0x20 || ck[i] > 0x7E)
            return false;
    // The sum is made in 64 bits: a size near 4 GB would wrap in 32 bits and seem to fit the file.
    return Pos + 8 + int64_t(qFromLittleEndian<quint32>(ck + 4)) <= FileSize;
}

// Ok alone leads openFiles to take the file over. WrongFormat is also told to the operator, while
// the other results leave the file closed without a message.
enum class TWaveDateiParseResult { Ok, NoRiff, NoFmt, WrongFormat, NoData };

// Finds the "fmt " and "data" chunks of a RIFF WAVE file. Chunk sizes are
// checked against the file's length; a data chunk that claims more than the
// file holds is cut to what is there.
TWaveDateiParseResult WaveDateiParseRiff(QFile& File, TRiffChunkInfo& Riff, TRiffChunkInfo& Fmt,
                                         TRiffChunkInfo& Data, TWaveFormatEx& Format, int64_t& DataBytes,
                                         QString& Reason) {
    const int64_t fileSize = File.size();
    uchar head[12];
    // A RIFF file starts with 12 bytes: identifier, size and form type. Anything shorter cannot be
    // a wave file, an empty file included.
    if (fileSize < 12 || WaveDateiReadAt(File, 0, head, 12) != 12)
        return TWaveDateiParseResult::NoRiff;
    Riff.ckid = qFromLittleEndian<quint32>(head);
    Riff.cksize = qFromLittleEndian<quint32>(head + 4);
    Riff.fccType = qFromLittleEndian<quint32>(head + 8);
    Riff.dwDataOffset = 8;
    if (Riff.ckid != WaveDateiID_RIFF || Riff.fccType != WaveDateiID_WAVE)
        return TWaveDateiParseResult::NoRiff;

    bool haveFmt = false;
    bool haveData = false;
    int64_t pos = 12;
    // The walk ends as soon as both chunks are found, whichever comes first in the file; chunks of
    // other kinds are stepped over by their size. Fewer than 8 bytes left cannot hold another
    // chunk header.
    while (pos + 8 <= fileSize && !(haveFmt && haveData)) {
        uchar ck[8];
        if (WaveDateiReadAt(File, pos, ck, 8) != 8)
            break;
        TRiffChunkInfo info;
        info.ckid = qFromLittleEndian<quint32>(ck);
        info.cksize = qFromLittleEndian<quint32>(ck + 4);
        info.dwDataOffset = pos + 8;
        if (info.ckid == WaveDateiID_fmt && !haveFmt) {
            uchar fmt[18] = {};
            // Both common forms of the chunk are taken: 16 bytes without the cbSize field, and 18
            // or more with it. Bytes from the 19th on are not read, and less than 16 is refused as
            // no format.
            const int64_t want = std::min<int64_t>(info.cksize, 18);
            if (want < 16 || WaveDateiReadAt(File, info.dwDataOffset, fmt, want) != want)
                return TWaveDateiParseResult::NoFmt;
            Format.wFormatTag = qFromLittleEndian<quint16>(fmt);
            Format.nChannels = qFromLittleEndian<quint16>(fmt + 2);
            Format.nSamplesPerSec = qFromLittleEndian<quint32>(fmt + 4);
            Format.nAvgBytesPerSec = qFromLittleEndian<quint32>(fmt + 8);
            Format.nBlockAlign = qFromLittleEndian<quint16>(fmt + 12);
            Format.wBitsPerSample = qFromLittleEndian<quint16>(fmt + 14);
            Format.cbSize = want >= 18 ? qFromLittleEndian<quint16>(fmt + 16) : 0;
            Fmt = info;
            haveFmt = true;
            // Tag 1 is plain PCM. Extensible headers carry another tag and are refused here even
            // if their samples are 16-bit PCM.
            if (Format.wFormatTag != 1 || Format.wBitsPerSample != 16) {
                Reason = QStringLiteral("format tag %1, %2 bits per sample")
                             .arg(Format.wFormatTag)
                             .arg(Format.wBitsPerSample);
                return TWaveDateiParseResult::WrongFormat;
            }
            // The block align must be exactly 2 bytes for each channel. The frame arithmetic of
            // the whole class relies on it, and it keeps the divisions by nBlockAlign below and in
            // openFiles from dividing by zero.
            if (Format.nChannels < 1 || Format.nChannels > 2 || Format.nBlockAlign != 2 * Format.nChannels ||
                Format.nSamplesPerSec == 0) {
                Reason = QStringLiteral("%1 channels, block align %2, %3 samples per second")
                             .arg(Format.nChannels)
                             .arg(Format.nBlockAlign)
                             .arg(Format.nSamplesPerSec);
                return TWaveDateiParseResult::WrongFormat;
            }
        } else if (info.ckid == WaveDateiID_data && !haveData) {
            Data = info;
            haveData = true;
        }
        // Chunks start at even offsets, so an odd size is followed by a pad byte that the size
        // does not count: a chunk of 5 bytes takes up 6.
        const int64_t next = info.dwDataOffset + int64_t(info.cksize) + (info.cksize & 1);
        if (next <= pos)
            break;
        pos = next;
    }
    if (!haveFmt)
        return TWaveDateiParseResult::NoFmt;
    if (!haveData)
        return TWaveDateiParseResult::NoData;
    // A writer that never finished leaves the data size at 0 (or at its
    // largest value): the samples then run to the end of the file. A real
    // empty data chunk is followed by another chunk.
    const int64_t available = std::max<int64_t>(0, fileSize - Data.dwDataOffset);
    // Three cases run to the end of the file: a size of 0 with no chunk behind it, the largest
    // 32-bit value, and a size beyond what is there. A data chunk claiming 1000 bytes with 400
    // left gives 400.
    if ((Data.cksize == 0 && !WaveDateiChunkFollows(File, Data.dwDataOffset, fileSize)) ||
        Data.cksize == 0xFFFFFFFFu || int64_t(Data.cksize) > available)
        DataBytes = available;
    else
        DataBytes = Data.cksize;
    // A part of a frame at the end is dropped: 1003 bytes of stereo at 4 bytes a frame become
    // 1000, or 250 frames.
    DataBytes -= DataBytes % Format.nBlockAlign;
    return TWaveDateiParseResult::Ok;
}

// Raises Value to Candidate without a lock and does not lower it. When another thread changed
// Value in between, the failed exchange loads the new value into old and the loop compares again,
// so the larger peak wins.
void WaveDateiRaiseMax(std::atomic<int>& Value, int Candidate) {
    int old = Value.load();
    while (Candidate > old && !Value.compare_exchange_weak(old, Candidate)) {
    }
}

} // namespace

// --------------------------------------------------------------- helpers' holders

TWaveDateiInformation::TWaveDateiInformation() = default;
TWaveDateiInformation::~TWaveDateiInformation() = default;
TTempGrafikDatei::TTempGrafikDatei() = default;
TTempGrafikDatei::~TTempGrafikDatei() = default;

// Stores the question CreateWaveDatei asks when it is called with 0 channels; null takes it away
// again.
void SetNewWaveSettingsProc(TNewWaveSettingsProc Proc) {
    WaveDateiNewSettingsHook.store(Proc);
}
void SetWaveSamplesToTextProc(TWaveSamplesToTextProc Proc) {
    WaveDateiSamplesToTextHook.store(Proc);
}

// ---------------------------------------------------------------- TWaveDatei

TWaveDatei::TWaveDatei(TDataFileList* AOwner) : TDataFile(AOwner) {}

// Closing writes header sizes that are still pending, so an object may be destroyed with its file
// open.
TWaveDatei::~TWaveDatei() {
    CloseFiles();
}

QString TWaveDatei::WaveDateiDrive() const {
    std::lock_guard wave(CS_WaveFileAccess);
    return FWaveDateiDrive;
}

QString TWaveDatei::GrafikDateiName() const {
    std::lock_guard graphic(CS_GraphicFileAccess);
    return FGrafikDateiName;
}

// Returns a copy taken under the lock. A caller that needs several fields should keep one copy, as
// WriteSamples does, because the file may be reopened between two calls.
TWaveFormatEx TWaveDatei::Format() const {
    std::lock_guard wave(CS_WaveFileAccess);
    return WaveInfos.Format;
}

bool TWaveDatei::IsStereo() const {
    return Format().nChannels == 2;
}
uint16_t TWaveDatei::Bytes_per_Sample() const {
    return Format().nBlockAlign;
}
uint32_t TWaveDatei::SampleRate() const {
    return Format().nSamplesPerSec;
}

// Rounded to the nearest millisecond: at 44100 per second, 30 samples give (30000 + 22050) / 44100
// = 1. Longer files than an int can tell, about 24 days, are held at INT_MAX, and a rate of 0
// gives 0.
int TWaveDatei::WaveDateiMilliseconds() const {
    const uint32_t rate = SampleRate();
    if (rate == 0)
        return 0;
    return int(std::min<int64_t>((WaveDateiSamples() * 1000 + rate / 2) / rate, INT_MAX));
}

// Free space in whole frames of this file's format. When the drive is unknown or cannot be asked,
// the largest value is returned, so that WriteSamples tries the write instead of refusing it.
int64_t TWaveDatei::FreeSamplesOnDisk() const {
    const QString drive = WaveDateiDrive();
    // At least 1, because no format is set before a file was opened and the division below would
    // fail.
    const int64_t align = std::max<int64_t>(1, Bytes_per_Sample());
    if (drive.isEmpty())
        return std::numeric_limits<int64_t>::max();
    QStorageInfo storage(drive);
    if (!storage.isValid() || !storage.isReady())
        return std::numeric_limits<int64_t>::max();
    return std::max<int64_t>(0, storage.bytesAvailable()) / align;
}

QString TWaveDatei::Sample_to_StrZeit(int64_t ASample) const {
    const int rate = int(SampleRate());
    // The hook is loaded once into a local, so that it cannot turn null between the test and the
    // call.
    if (TWaveSamplesToTextProc proc = WaveDateiSamplesToTextHook.load())
        return proc(ASample, rate);
    return WaveDateiDefaultSamplesText(ASample, rate);
}

QString TWaveDatei::TempGrafikDateiName(int Level) const {
    std::lock_guard graphic(CS_GraphicFileAccess);
    // Levels count from 1, the array from 0: level 1 is element 0. Any level outside the range
    // gives an empty name.
    if (Level < 1 || Level > WaveTempGrafikDateiCount)
        return QString();
    return TempGrafikDateien[size_t(Level - 1)].DateiName;
}

bool TWaveDatei::TempGrafikDateiOpen(int Level) const {
    std::lock_guard graphic(CS_GraphicFileAccess);
    if (Level < 1 || Level > WaveTempGrafikDateiCount)
        return false;
    return TempGrafikDateien[size_t(Level - 1)].DateiStream != nullptr;
}

// ------------------------------------------------------------ open and close

void TWaveDatei::openFiles(const QString& N, bool WithGraphicFiles) {
    {
        // Both locks are taken together so that the two streams and the name are judged as one
        // state.
        std::scoped_lock both(CS_WaveFileAccess, CS_GraphicFileAccess);
        // Nothing is done when the same name is open already with what the caller needs. A file
        // open without its peak stream is closed and opened anew when graphic files are asked for.
        if (IsOpen() && WaveInfos.WaveDateiStream && (WaveInfos.GrafikDateiStream || !WithGraphicFiles) &&
            N == WaveDateiName())
            return;
    }
    // From here on the old file is gone. The name is cleared too and set again at the very end, so
    // that each early return leaves the object closed and nameless.
    CloseFiles();
    SetDataFileName(QString());
    if (!WaveDateiHasWavExtension(N))
        return;
    // This must come before the handle is opened and the header parsed: the journal may change the
    // file's length, header and samples, and the parse has to see the bytes put back.
    RecoverUnfinishedEdit(N);

    TWaveDateiParseResult parsed = TWaveDateiParseResult::NoRiff;
    QString reason;
    {
        std::lock_guard wave(CS_WaveFileAccess);
        auto handle = std::make_unique<QFile>(N);
        // FReadOnly decides the mode and with it all that follows: a file opened for reading is
        // left as it is on disk, sizes and trailing chunks included.
        const QIODevice::OpenMode mode = (FReadOnly ? QIODevice::ReadOnly : QIODevice::ReadWrite) |
                                         QIODevice::ExistingOnly | QIODevice::Unbuffered;
        if (!handle->open(mode))
            return;
        TRiffChunkInfo riff, fmt, data;
        TWaveFormatEx format;
        int64_t dataBytes = 0;
        parsed = WaveDateiParseRiff(*handle, riff, fmt, data, format, dataBytes, reason);
        if (parsed == TWaveDateiParseResult::Ok) {
            // A second, independent handle for reading, with a file position of its own. It is
            // opened before anything in the file is moved, so that a failure here leaves the file
            // unchanged.
            auto stream = std::make_unique<QFile>(N);
            if (!stream->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
                return;
            // A file about to be written keeps the chunks after its data
            // chunk right behind the samples, where they stay on disk while
            // the file is written (see FChunksAfterData); what lies between
            // the last whole frame and them goes.
            const int64_t dataEnd = data.dwDataOffset + dataBytes;
            QByteArray after;
            if (!FReadOnly && handle->size() > dataEnd) {
                // Where the data chunk ends by its own size and pad byte, at most the file's end.
                // Mono data at 44 with size 1001 has dataEnd 1044 and chunkEnd 1046; in a file of
                // 1146 bytes the 100 bytes from 1046 on move to 1044, and the file ends at 1144.
                const int64_t chunkEnd =
                    std::min<int64_t>(handle->size(), data.dwDataOffset + int64_t(data.cksize) + (data.cksize & 1));
                // The larger of the two ends counts, because a data size of 0 from an unfinished
                // writer puts chunkEnd at the start of the samples, which would otherwise be taken
                // for chunks.
                const int64_t afterBytes = handle->size() - std::max(dataEnd, chunkEnd);
                // The chunks are held in memory as long as the file is open and are written again
                // whenever the end of the samples moves, hence the limit.
                if (afterBytes > WaveChunksAfterDataMaxBytes) {
                    WaveDateiLog(QStringLiteral("TWaveDatei.openFiles(") + N +
                                 QStringLiteral(") refused for writing: %1 bytes of chunks after the sample data")
                                     .arg(afterBytes));
                    return;
                }
                if (afterBytes > 0) {
                    after.resize(qsizetype(afterBytes));
                    if (WaveDateiReadAt(*handle, handle->size() - afterBytes, after.data(), afterBytes) !=
                        afterBytes)
                        return;
                }
                // The chunks are written to their new place before the file is cut, as the cut may
                // take away the place they came from. If they already lie right behind the
                // samples, nothing is written.
                if (handle->size() != dataEnd + afterBytes &&
                    ((afterBytes > 0 && !WaveDateiWriteAt(*handle, dataEnd, after.constData(), afterBytes)) ||
                     !handle->resize(dataEnd + afterBytes)))
                    return;
            }
            // Members are set from here on, after the last step that can refuse the file. For a
            // file opened for reading this is empty even if chunks are there, so it tells
            // something just after a writable open.
            FChunksAfterData = std::move(after);
            MMCKInfo_Wave = riff;
            MMCKInfo_fmt = fmt;
            MMCKInfo_data = data;
            WaveInfos.WaveDataOffset = data.dwDataOffset;
            WaveInfos.Format = format;
            WaveInfos.WaveDateiHandle = std::move(handle);
            {
                // The reading stream belongs to the graphic lock, not to the wave lock held around
                // it; CloseFiles resets it under the same lock.
                std::lock_guard graphic(CS_GraphicFileAccess);
                WaveInfos.WaveDateiStream = std::move(stream);
            }
            FWaveDateiDrive = QFileInfo(N).absolutePath() + QLatin1Char('/');
            // Frames, not bytes: the block align covers both channels.
            FWaveDateiSamples.store(dataBytes / format.nBlockAlign);
            FWaveDateiBytes.store(WaveInfos.WaveDateiHandle->size());
            const int64_t fileEnd = dataEnd + FChunksAfterData.size();
            // The header is put right when its sizes differ from what was found, as after an
            // unfinished writer or after the move above. The RIFF size leaves out its own first 8
            // bytes, hence fileEnd - 8, and must fit 32 bits.
            if (!FReadOnly && (data.cksize != dataBytes || riff.cksize != uint64_t(fileEnd - 8)) &&
                fileEnd - 8 <= int64_t(0xFFFFFFFFu))
                WriteRiffSizesToEnd();
            FFileDirty.store(false);
            // Name and open flag come last, so that whoever sees IsOpen finds the handle, format
            // and counts in place.
            SetDataFileName(N);
            FIsOpen.store(true);
        }
    }
    // Told after the block above has released the wave lock, so that no other thread waits for the
    // file while a message box stands.
    if (parsed == TWaveDateiParseResult::WrongFormat) {
        WaveDateiLog(QStringLiteral("TWaveDatei.openFiles(") + N + QStringLiteral(") refused: ") + reason);
        TellWrongWaveFormat();
        return;
    }
    if (!IsOpen() || !WithGraphicFiles)
        return;

    // The peak file beside the wave file, else in the temporary folder.
    QString peakName = WaveDateiChangeExt(N, QStringLiteral(".WIF"));
    bool created = false;
    // A peak file that exists but cannot be opened for writing fails just like a folder that
    // cannot be written to; both lead to the temporary folder.
    bool opened = OpenGrafikDatei(peakName, created);
    if (!opened) {
        const QString temp = Path_Temp();
        QDir().mkpath(temp);
        peakName = temp + QLatin1Char('/') + QFileInfo(peakName).fileName();
        opened = OpenGrafikDatei(peakName, created);
    }
    if (!opened) {
        // The wave file stays open without a peak file; WriteSamples then leaves out the peak
        // records.
        WaveDateiLog(QStringLiteral("TWaveDatei.openFiles.GrafikdateiStream.Create(") + peakName +
                     QStringLiteral(") error: Stream creation failed"));
        return;
    }
    // A new peak file is empty, and one that does not match the samples would show a wrong curve;
    // either way the records are computed from the first frame on.
    if (created || !GrafikDateiBelongsToWave()) {
        if (!created)
            WaveDateiLog(QStringLiteral("Peak file [") + peakName +
                         QStringLiteral("] does not belong to the wave file, computing it again"));
        Berechne_Grafikdaten(0, WaveDateiSamples(), true);
        return; // the computation builds the level files
    }
    OpenTempGrafikFiles(true);
}

// Opens or creates the peak file and stores it as the current one. On failure the members keep
// what they had, so openFiles can try again with another name.
bool TWaveDatei::OpenGrafikDatei(const QString& Name, bool& Created) {
    auto file = std::make_unique<QFile>(Name);
    Created = false;
    if (QFileInfo::exists(Name)) {
        if (!file->open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered))
            return false;
    } else {
        // NewOnly makes the open fail if a file of that name appeared since the test above, so
        // Created is not set for a file that may hold records.
        if (!file->open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered))
            return false;
        Created = true;
    }
    std::lock_guard graphic(CS_GraphicFileAccess);
    WaveInfos.GrafikDateiStream = std::move(file);
    FGrafikDateiName = Name;
    return true;
}

// Judges by length and time, without reading a record: the file must be made of whole records,
// their number must suit the samples, and both files must have the same modification time.
bool TWaveDatei::GrafikDateiBelongsToWave() {
    std::scoped_lock both(CS_WaveFileAccess, CS_GraphicFileAccess);
    if (!WaveInfos.WaveDateiHandle || !WaveInfos.GrafikDateiStream)
        return false;
    const int64_t size = WaveInfos.GrafikDateiStream->size();
    if (size % int64_t(sizeof(TWaveGraphicSample)) != 0)
        return false;
    const int64_t records = size / int64_t(sizeof(TWaveGraphicSample));
    const int64_t samples = WaveDateiSamples();
    // The record count may differ by one at a full block: with g frames to a record, 2.5 g samples
    // need exactly 3 records, while 2 g samples are accepted with 2 or 3.
    const int64_t least = (samples + WaveFramesPerGraphicRecord - 1) / WaveFramesPerGraphicRecord;
    const int64_t most = samples / WaveFramesPerGraphicRecord + 1;
    if (records < least || records > most)
        return false;
    const QDateTime waveTime = WaveInfos.WaveDateiHandle->fileTime(QFileDevice::FileModificationTime);
    const QDateTime peakTime = WaveInfos.GrafikDateiStream->fileTime(QFileDevice::FileModificationTime);
    // Equal times are what SyncGrafikDateiTime leaves behind. A wave file changed later by another
    // program gets a new time and so has its peaks computed again.
    return waveTime.isValid() && waveTime == peakTime;
}

// Has to run after the last write to either file, since a later write would move one of the times
// and make the peak file look foreign at the next open.
void TWaveDatei::SyncGrafikDateiTime() {
    std::scoped_lock both(CS_WaveFileAccess, CS_GraphicFileAccess);
    if (!WaveInfos.WaveDateiHandle || !WaveInfos.GrafikDateiStream)
        return;
    const QDateTime waveTime = WaveInfos.WaveDateiHandle->fileTime(QFileDevice::FileModificationTime);
    if (waveTime.isValid())
        WaveInfos.GrafikDateiStream->setFileTime(waveTime, QFileDevice::FileModificationTime);
}

// Works on a copy of the name, because openFiles clears the stored one early on. The new open
// follows the present value of FReadOnly, which is how OpenForWriting changes the mode.
void TWaveDatei::ReOpenFiles() {
    const QString name = WaveDateiName();
    CloseFiles();
    if (!name.isEmpty())
        openFiles(name);
}

// Closes the files but keeps the name, which ReOpenFiles depends on. Calling it with nothing open
// does no harm: the resets then act on empty holders.
void TWaveDatei::CloseFiles() {
    std::lock_guard wave(CS_WaveFileAccess);
    if (WaveInfos.WaveDateiHandle) {
        // The sizes are written while the handle is open, and the peak file's time is set after
        // that, because writing the header changes the wave file's time.
        if (!FReadOnly && (FFileDirty || MMCKInfo_data.Dirty || MMCKInfo_Wave.Dirty)) {
            WriteRiffSizesToEnd();
            SyncGrafikDateiTime();
        }
        WaveInfos.WaveDateiHandle.reset();
    }
    // Cleared after the header is written: WriteRiffSizesToEnd subtracts the length of these
    // chunks, and without it would count them as samples.
    FChunksAfterData.clear();
    std::lock_guard graphic(CS_GraphicFileAccess);
    WaveInfos.GrafikDateiStream.reset();
    WaveInfos.WaveDateiStream.reset();
    DeleteTempGrafikFilesLocked();
    FIsOpen.store(false);
}

// Derives both header sizes from the real length of the file, not from the sample count. With
// samples at 44, a file of 1144 bytes and 100 bytes of chunks, the data size is 1000 and the RIFF
// size 1136. The length must be final, so callers move the chunks and cut the file first.
bool TWaveDatei::WriteRiffSizesToEnd() {
    std::lock_guard wave(CS_WaveFileAccess);
    QFile* handle = WaveInfos.WaveDateiHandle.get();
    if (!handle || FReadOnly)
        return false;
    const int64_t fileSize = handle->size();
    const int64_t dataBytes =
        std::max<int64_t>(0, fileSize - WaveInfos.WaveDataOffset - FChunksAfterData.size());
    if (fileSize - 8 > int64_t(0xFFFFFFFFu))
        return false;
    // The size field of the data chunk lies in the 4 bytes before the first sample; the RIFF size
    // is at offset 4.
    bool ok = WaveDateiWriteLE32At(*handle, WaveInfos.WaveDataOffset - 4, uint32_t(dataBytes));
    // The call stands before "&& ok", so the second size is written even when the first failed.
    ok = WaveDateiWriteLE32At(*handle, 4, uint32_t(fileSize - 8)) && ok;
    // The dirty marks go when both sizes are on file; otherwise they stay, and CloseFiles tries
    // again.
    if (ok) {
        MMCKInfo_data.cksize = uint32_t(dataBytes);
        MMCKInfo_Wave.cksize = uint32_t(fileSize - 8);
        MMCKInfo_data.Dirty = false;
        MMCKInfo_Wave.Dirty = false;
    }
    return ok;
}

// Writes the chunks kept in memory at DataEnd and makes the file end right behind them. As they
// come from memory, the new place may overlap the old one. Header sizes are left to the caller,
// who must write them afterwards.
bool TWaveDatei::PlaceChunksAfterData(int64_t DataEnd) {
    std::lock_guard wave(CS_WaveFileAccess);
    QFile* handle = WaveInfos.WaveDateiHandle.get();
    if (!handle || FReadOnly)
        return false;
    const int64_t size = FChunksAfterData.size();
    if (size > 0) {
        if (!WaveDateiWriteAt(*handle, DataEnd, FChunksAfterData.constData(), size))
            return false;
        WaveDateiStage(TWaveEditStage::ChunksPlaced, WaveDateiName());
    }
    const int64_t before = handle->size();
    if (before == DataEnd + size)
        return true;
    // Works both ways: the file is cut when samples went away, and made longer when it ends before
    // DataEnd.
    if (!handle->resize(DataEnd + size))
        return false;
    if (DataEnd + size < before)
        WaveDateiStage(TWaveEditStage::FileCut, WaveDateiName());
    return true;
}

// Means something after a writable open; DeleteSamples therefore calls OpenForWriting before it
// asks.
bool TWaveDatei::HasChunksAfterData() const {
    std::lock_guard wave(CS_WaveFileAccess);
    return !FChunksAfterData.isEmpty();
}

// False both when the sync fails and when no file is open; EndEdit logs either as an edit that
// could not be synced.
bool TWaveDatei::SyncWaveFile() {
    std::lock_guard wave(CS_WaveFileAccess);
    QFile* handle = WaveInfos.WaveDateiHandle.get();
    return handle && WaveDateiSyncData(*handle, TWaveEditStage::FileSynced, WaveDateiName());
}

// ----------------------------------------------------------------- creating

bool TWaveDatei::CreateWaveDatei(const QString& DName, int Spuren, int SampleRate, bool DeleteOldFile) {
    // The object lets go of its old file before any argument is checked, so it is closed and
    // nameless also when the creation is refused.
    CloseFiles();
    SetDataFileName(QString());
    if (!WaveDateiHasWavExtension(DName))
        return false;
    if (!DeleteOldFile && QFileInfo::exists(DName))
        return false;
    // 0 channels means "ask". Without a hook, or when it returns false, the number stays 0 and the
    // next test refuses it.
    if (Spuren == 0) {
        int spuren = 0;
        int rate = 0;
        TNewWaveSettingsProc ask = WaveDateiNewSettingsHook.load();
        if (ask && ask(spuren, rate)) {
            Spuren = spuren;
            SampleRate = rate;
        }
    }
    if (Spuren != 1 && Spuren != 2)
        return false;
    // The byte rate is a 32-bit field.
    if (SampleRate <= 0 || int64_t(SampleRate) * 2 * Spuren > int64_t(0xFFFFFFFFu)) {
        WaveDateiLog(QStringLiteral("TWaveDatei.CreateWaveDatei(") + DName +
                     QStringLiteral(") error: invalid sample rate ") + QString::number(SampleRate));
        return false;
    }

    const uint16_t blockAlign = uint16_t(2 * Spuren);
    // The new file holds 200 frames of silence. In stereo these are 800 bytes, which makes a file
    // of 846 bytes with a RIFF size of 838.
    const uint32_t dataBytes = 200u * blockAlign;
    // 46 bytes of header: 12 for RIFF and WAVE, 8 + 18 for the format chunk, 8 for the head of the
    // data chunk. Filling with zeros makes the samples silent.
    QByteArray bytes(46 + int(dataBytes), '\0');
    uchar* p = reinterpret_cast<uchar*>(bytes.data());
    std::memcpy(p, "RIFF", 4);
    qToLittleEndian<quint32>(38 + dataBytes, p + 4);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    // 18 is the format chunk with its cbSize field, written as 0 below. A 16-byte chunk would
    // shift the data chunk and all offsets after this line.
    qToLittleEndian<quint32>(18, p + 16);
    qToLittleEndian<quint16>(1, p + 20);
    qToLittleEndian<quint16>(quint16(Spuren), p + 22);
    qToLittleEndian<quint32>(quint32(SampleRate), p + 24);
    qToLittleEndian<quint32>(quint32(SampleRate) * blockAlign, p + 28);
    qToLittleEndian<quint16>(blockAlign, p + 32);
    qToLittleEndian<quint16>(16, p + 34);
    qToLittleEndian<quint16>(0, p + 36);
    std::memcpy(p + 38, "data", 4);
    qToLittleEndian<quint32>(dataBytes, p + 42);

    {
        // Written beside, then put in place: an old file of that name stays
        // whole until the new one is complete.
        std::lock_guard wave(CS_WaveFileAccess);
        QSaveFile file(DName);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
            !os::CommitSaveFile(file)) {
            WaveDateiLog(QStringLiteral("TWaveDatei.CreateWaveDatei(") + DName + QStringLiteral(") error: ") +
                         file.errorString());
            return false;
        }
    }
    // The journal of an edit of the old file that did not finish belongs
    // to a file that is gone.
    QFile::remove(EditJournalName(DName));
    // The new file is opened for reading first; the first write reopens it through OpenForWriting.
    FReadOnly.store(true);
    openFiles(DName);
    return true;
}

// ------------------------------------------------------------ reading samples

int TWaveDatei::ReadSamples(uint32_t StartSample, uint32_t AnzSamples, void* WaveData, int DataSize) {
    // Returns the number of whole frames read, which may be fewer than asked at the end of the
    // samples, and 0 for a start beyond them or for a read error. DataSize is in bytes.
    if (!WaveData || DataSize <= 0)
        return 0;
    std::lock_guard wave(CS_WaveFileAccess);
    QFile* handle = WaveInfos.WaveDateiHandle.get();
    const int64_t align = WaveInfos.Format.nBlockAlign;
    if (!handle || align <= 0)
        return 0;
    const int64_t samples = WaveDateiSamples();
    if (int64_t(StartSample) >= samples)
        return 0;
    int64_t frames = std::min<int64_t>(AnzSamples, samples - StartSample);
    // Limited both by the frames there are and by the whole frames that fit the buffer: a stereo
    // buffer of 1002 bytes takes 1000, or 250 frames.
    const int64_t bytes = std::min(frames * align, int64_t(DataSize) / align * align);
    const int64_t piece = std::min<int64_t>(65536, DataSize);
    int64_t done = 0;
    char* out = static_cast<char*>(WaveData);
    if (!handle->seek(WaveInfos.WaveDataOffset + int64_t(StartSample) * align))
        return 0;
    while (done < bytes) {
        const int64_t got = handle->read(out + done, std::min(piece, bytes - done));
        // An error discards the pieces already read, whereas the end of the file, below, returns
        // what was read so far.
        if (got < 0)
            return 0;
        if (got == 0)
            break;
        done += got;
    }
    return int(done / align);
}

// All or nothing, unlike ReadSamples: false when fewer bytes came than asked. Buffer must have
// room for Count frames of all channels, and the caller keeps the range inside the samples, as
// bytes behind them would be read like samples.
bool TWaveDatei::ReadWaveFramesAt(int64_t Frame, int64_t Count, int16_t* Buffer) {
    std::lock_guard wave(CS_WaveFileAccess);
    QFile* handle = WaveInfos.WaveDateiHandle.get();
    const int64_t align = WaveInfos.Format.nBlockAlign;
    if (!handle || Count <= 0)
        return Count == 0;
    const int64_t bytes = Count * align;
    return WaveDateiReadAt(*handle, WaveInfos.WaveDataOffset + Frame * align, Buffer, bytes) == bytes;
}

// Finds the largest absolute value of each channel. The buffer must be in this file's format; a
// part of a frame at its end is ignored, and for mono R stays 0.
void TWaveDatei::ScanMaxLR(int& L, int& R, const void* WaveData, int WaveDataBytes) const {
    L = 0;
    R = 0;
    const TWaveFormatEx format = Format();
    if (!WaveData || WaveDataBytes <= 0 || format.nBlockAlign == 0)
        return;
    const bool stereo = format.nChannels == 2;
    const int64_t frames = WaveDataBytes / format.nBlockAlign;
    const uchar* p = static_cast<const uchar*>(WaveData);
    int l = 0, r = 0;
    for (int64_t i = 0; i < frames; ++i) {
        // Held as an int, because the absolute value of -32768 is 32768 and does not fit 16 bits.
        const int a = qFromLittleEndian<qint16>(p + i * format.nBlockAlign);
        l = std::max(l, a < 0 ? -a : a);
        if (stereo) {
            const int b = qFromLittleEndian<qint16>(p + i * format.nBlockAlign + 2);
            r = std::max(r, b < 0 ? -b : b);
        }
    }
    L = l;
    if (stereo)
        R = r;
}

bool TWaveDatei::HasSameWaveFormat(const QString& AWaveDateiName) {
    TDataFileList* owner = ParentFileList();
    if (!owner)
        owner = GlobalWaveDateiManager.load();
    // A passing object opens the other file and closes it again when it goes out of scope. No peak
    // file is opened or made for it.
    TWaveDatei other(owner);
    other.openFiles(AWaveDateiName, false);
    if (!other.IsOpen())
        return false;
    const TWaveFormatEx mine = Format();
    const TWaveFormatEx theirs = other.Format();
    // The sample width needs no comparison, as openFiles accepts nothing but 16 bits.
    return mine.nChannels == theirs.nChannels && mine.nSamplesPerSec == theirs.nSamplesPerSec &&
           mine.nBlockAlign == theirs.nBlockAlign;
}

// ------------------------------------------------------------ writing samples

// A file opened for reading only is reopened for writing; when that fails it
// is reopened for reading again and nothing is written.
bool TWaveDatei::OpenForWriting() {
    // True here tells the mode, not that a file is open, so callers test IsOpen as well.
    if (!FReadOnly)
        return true;
    FReadOnly.store(false);
    // A reopen is needed, not just another flag: the writable open is what puts the chunks right
    // behind the samples and fills FChunksAfterData, which the writing code relies on.
    ReOpenFiles();
    if (IsOpen())
        return true;
    FReadOnly.store(true);
    ReOpenFiles();
    return false;
}

int TWaveDatei::WriteSamples(int StartSample, int AnzSamples, const void* WaveData, int DataSize) {
    if (!OpenForWriting())
        return 0;
    if (!IsOpen() || !WaveData || StartSample < 0 || AnzSamples <= 0 || DataSize <= 0)
        return 0;
    const TWaveFormatEx format = Format();
    const int64_t align = format.nBlockAlign;
    const bool stereo = format.nChannels == 2;
    // Whole frames that are both asked for and present in the buffer. IsOpen was tested before, so
    // the block align is not zero.
    const int64_t count = std::min<int64_t>(AnzSamples, DataSize / align);
    if (count <= 0)
        return 0;
    const int64_t end = int64_t(StartSample) + count;
    int64_t written = 0;
    // The written frames with the frames around them that share their peak
    // records, from the record grid's first frame on.
    std::vector<int16_t> span;
    int64_t spanFirst = 0;
    {
        std::lock_guard wave(CS_WaveFileAccess);
        QFile* handle = WaveInfos.WaveDateiHandle.get();
        if (!handle)
            return 0;
        // The chunks count too, since they end up behind the new samples. Refusing before the
        // first write keeps the 32-bit sizes of the header valid.
        if (WaveInfos.WaveDataOffset + end * align + FChunksAfterData.size() > WaveRiffMaxFileBytes) {
            WaveDateiLog(QStringLiteral("TWaveDatei.WriteSamples(") + WaveDateiName() +
                         QStringLiteral(") error: writing up to sample ") + QString::number(end) +
                         QStringLiteral(" would make the file larger than a RIFF wave file can be (4 GB); "
                                        "nothing written"));
            return 0;
        }
        const int64_t samplesBefore = WaveDateiSamples();
        // Just the growth needs space: when the range lies inside the samples the difference is
        // zero or negative and the test passes.
        if (end - samplesBefore > FreeSamplesOnDisk())
            return 0;
        // Samples written past the end: the chunks after the data go behind
        // them first, so that the file holds them at every step; frames
        // skipped between the old end and the written ones are silence, not
        // what the chunks left there.
        const int64_t oldDataEnd = WaveInfos.WaveDataOffset + samplesBefore * align;
        const int64_t writeStart = WaveInfos.WaveDataOffset + int64_t(StartSample) * align;
        // Chunks have to move when the samples grow; overwriting inside them leaves the chunks
        // where they are.
        const bool moveChunks = !FChunksAfterData.isEmpty() && end > samplesBefore;
        if (moveChunks) {
            if (!PlaceChunksAfterData(WaveInfos.WaveDataOffset + end * align))
                return 0;
            // The bytes of the gap that still show the old chunks. Mono samples ending at 2044,
            // 100 bytes of chunks and a write from 2084 on give min(2084, 2144) - 2044 = 40 bytes
            // to clear. Past the old end of the file the gap reads as zeros anyway, and a start
            // inside the samples gives a value of zero or less.
            const int64_t skipped =
                std::min<int64_t>(writeStart, oldDataEnd + FChunksAfterData.size()) - oldDataEnd;
            if (skipped > 0 && !WaveDateiWriteAt(*handle, oldDataEnd, QByteArray(skipped, '\0').constData(),
                                                 skipped))
                return 0;
        }
        if (!handle->seek(writeStart))
            return 0;
        const int64_t bytes = handle->write(static_cast<const char*>(WaveData), count * align);
        handle->flush();
        // A failed write returns -1 and counts as 0 frames; a part of a frame is not counted.
        written = std::max<int64_t>(0, bytes) / align;
        const int64_t writtenEnd = int64_t(StartSample) + written;
        // Fewer frames written than asked: the chunks follow the frames
        // that are there.
        if (moveChunks && writtenEnd < end &&
            !PlaceChunksAfterData(WaveInfos.WaveDataOffset +
                                  (written > 0 ? std::max(samplesBefore, writtenEnd) : samplesBefore) * align))
            WaveDateiLog(QStringLiteral("TWaveDatei.WriteSamples(") + WaveDateiName() +
                         QStringLiteral(") error: the chunks after the sample data could not be moved back"));
        if (written <= 0)
            return 0;
        // Marked before the header is written, so that if writing the sizes fails, closing the
        // file tries them again.
        FFileDirty.store(true);
        MMCKInfo_data.Dirty = true;
        MMCKInfo_Wave.Dirty = true;
        // A write that ends inside the samples must not shorten the count, hence the larger value.
        const int64_t samplesNow = std::max(samplesBefore, writtenEnd);
        if (samplesNow > samplesBefore)
            FWaveDateiSamples.store(samplesNow);
        // The header always tells the truth: a crash never leaves a file
        // whose sizes hide or invent samples.
        WriteRiffSizesToEnd();
        FWaveDateiBytes.store(handle->size());

        if (WaveInfos.GrafikDateiStream) {
            // The range is widened to whole records, because a peak record can only be computed
            // from all its frames. If a record covered 100 frames, writing 250 to 350 would give a
            // span from 200 to 400, or to the end of the samples if that is nearer.
            constexpr int64_t grid = WaveFramesPerGraphicRecord;
            spanFirst = int64_t(StartSample) / grid * grid;
            const int64_t spanEnd = std::min<int64_t>(samplesNow, (writtenEnd + grid - 1) / grid * grid);
            const int64_t channels = format.nChannels;
            span.assign(size_t((spanEnd - spanFirst) * channels), 0);
            // The frames before and behind the written ones come from the file, while the written
            // ones are copied from the caller's buffer and need no second read.
            if (StartSample > spanFirst)
                ReadWaveFramesAt(spanFirst, StartSample - spanFirst, span.data());
            std::memcpy(span.data() + (StartSample - spanFirst) * channels, WaveData,
                        size_t(written * align));
            if (spanEnd > writtenEnd)
                ReadWaveFramesAt(writtenEnd, spanEnd - writtenEnd,
                                 span.data() + (writtenEnd - spanFirst) * channels);
        }
    }

    // The level meter's peak of the frames just written.
    {
        // Scanned after the wave lock is released, and just over the frames that reached the file,
        // so the meter does not show samples that were not written.
        int l = 0, r = 0;
        ScanMaxLR(l, r, WaveData, int(written * align));
        WaveDateiRaiseMax(FWrittenSamplesMaxValueL, l);
        if (stereo)
            WaveDateiRaiseMax(FWrittenSamplesMaxValueR, r);
    }
    // The span stays empty when no peak file is open, and then there are no records to update.
    if (!span.empty())
        UpdateGrafikRecordsAfterWrite(spanFirst, span, stereo);
    return int(written);
}

int64_t TWaveDatei::DeleteSamples(int64_t StartSample, int64_t AnzSamples) {
    // A start beyond the samples deletes nothing; a range reaching past the end is cut to it in
    // DeleteSamplesInPlace.
    if (StartSample < 0 || AnzSamples <= 0 || StartSample >= WaveDateiSamples())
        return 0;
    // Writable first: the chunks after the samples are then known.
    if (!OpenForWriting() || !IsOpen()) {
        // A return of 0 alone does not tell whether the file was touched; this flag does.
        FEditRestored = true; // nothing was changed
        return 0;
    }
    // A range up to the end of a file with nothing after its samples only
    // cuts the file, which reads as before or as after the delete at every
    // point: the cut lasts on disk before the header's sizes follow it, and
    // a header that tells more bytes than there are is read up to the end.
    // Otherwise frames behind the range, or the chunks after the samples,
    // are written over it: what they overwrite is kept until the file is
    // whole again.
    if (StartSample + AnzSamples >= WaveDateiSamples() && !HasChunksAfterData()) {
        const int64_t removed = DeleteSamplesInPlace(StartSample, AnzSamples);
        FEditRestored = removed == 0; // a cut that fails leaves the file as it was
        return removed;
    }
    // The journal is taken from StartSample to the end of the file, as all frames behind the range
    // and the chunks change their place.
    TWaveEditScope edit(*this, StartSample);
    if (!edit.Begun)
        return 0;
    const int64_t removed = DeleteSamplesInPlace(StartSample, AnzSamples);
    // Removing nothing counts as a failed edit, because DeleteSamplesInPlace also returns 0 after
    // it has already moved some of the frames.
    edit.Done = removed > 0;
    return removed;
}

// Closes the gap by moving later frames forward, then places the chunks, cuts the file and writes
// the header. Deleting 100 frames from 200 on in a file of 1000 moves frame 300 to 200 and leaves
// 900. It takes no journal itself, so callers that overwrite frames must have begun an edit.
int64_t TWaveDatei::DeleteSamplesInPlace(int64_t StartSample, int64_t AnzSamples) {
    if (!OpenForWriting())
        return 0;
    if (!IsOpen())
        return 0;
    int64_t removed = 0;
    int64_t samplesNow = 0;
    {
        std::lock_guard wave(CS_WaveFileAccess);
        QFile* handle = WaveInfos.WaveDateiHandle.get();
        const int64_t align = WaveInfos.Format.nBlockAlign;
        if (!handle || align <= 0)
            return 0;
        const int64_t samples = WaveDateiSamples();
        const int64_t end = std::min(samples, StartSample + AnzSamples);
        removed = end - StartSample;
        if (removed <= 0)
            return 0;
        // The frames behind the range move up in pieces of at most 1 MB.
        const int64_t pieceFrames = std::max<int64_t>(1, (1 << 20) / align);
        std::vector<char> piece(size_t(pieceFrames * align));
        // From front to back: the target lies before the source, so each write covers frames that
        // were already moved, deleted or are held in the buffer. The other direction would
        // overwrite frames not yet read.
        for (int64_t from = end; from < samples;) {
            const int64_t frames = std::min(pieceFrames, samples - from);
            const int64_t bytes = frames * align;
            if (WaveDateiReadAt(*handle, WaveInfos.WaveDataOffset + from * align, piece.data(), bytes) != bytes ||
                !WaveDateiWriteAt(*handle, WaveInfos.WaveDataOffset + (from - removed) * align, piece.data(),
                                  bytes)) {
                WaveDateiLog(QStringLiteral("TWaveDatei.DeleteSamples(") + WaveDateiName() +
                             QStringLiteral(") error: moving the samples after the range failed"));
                // The sample count and the header are still the old ones here, though part of the
                // frames may have moved.
                return 0;
            }
            from += frames;
        }
        samplesNow = samples - removed;
        if (!PlaceChunksAfterData(WaveInfos.WaveDataOffset + samplesNow * align)) {
            WaveDateiLog(QStringLiteral("TWaveDatei.DeleteSamples(") + WaveDateiName() +
                         QStringLiteral(") error: ") + handle->errorString());
            return 0;
        }
        // The shorter file lasts on disk before its header tells so: a header
        // that told fewer bytes than the file holds would make the deleted
        // frames behind the samples look like chunks after them.
        SyncWaveFile();
        // Count and dirty marks follow when the file has its new length, as WriteRiffSizesToEnd
        // takes the data size from that length.
        FWaveDateiSamples.store(samplesNow);
        FFileDirty.store(true);
        MMCKInfo_data.Dirty = true;
        MMCKInfo_Wave.Dirty = true;
        WriteRiffSizesToEnd();
        FWaveDateiBytes.store(handle->size());
    }
    // Every record from the range's block on changed (the frames behind it
    // moved); records beyond the shorter file are dropped.
    Berechne_Grafikdaten(StartSample, samplesNow, false);
    return removed;
}

// ------------------------------------------------------ TGlobalWaveDateiManager

namespace {
// Lets the list base class make wave files without knowing their type; the new object is handed to
// the caller by plain pointer.
TDataFile* WaveDateiCreateForList(TDataFileList* AOwner) {
    return new TWaveDatei(AOwner);
}
} // namespace

TGlobalWaveDateiManager::TGlobalWaveDateiManager() {
    DataFileClass = &WaveDateiCreateForList;
}

// The files are freed here, while this object is still a wave manager, and not left to the base
// class.
TGlobalWaveDateiManager::~TGlobalWaveDateiManager() {
    FreeAllDataFiles();
}

TWaveDatei* TGlobalWaveDateiManager::GetWaveDatei(int Index) const {
    // Null when there is no file at Index or when it is of another type, so callers test the
    // result.
    return dynamic_cast<TWaveDatei*>(GetDataFile(Index));
}

bool TGlobalWaveDateiManager::IsSupportedFile(const QString& FileName) const {
    return WaveDateiHasWavExtension(FileName);
}

// Compares the names exactly as stored: the same file under another spelling or letter case is not
// found. The list is locked during the search but not after it, so the caller has to see to it
// that the result is not freed while in use.
TWaveDatei* TGlobalWaveDateiManager::FindOpenWaveDatei(const QString& DateiName) const {
    auto list = LockAccess();
    for (int i = 0, n = GetDataFileCount(); i < n; ++i) {
        TWaveDatei* wave = GetWaveDatei(i);
        if (wave && wave->WaveDateiName() == DateiName)
            return wave;
    }
    return nullptr;
}

// ------------------------------------------------------------ wave clipboard

QString GetWaveClipboardFileName() {
    std::lock_guard lock(WaveClipboardMutex);
    return WaveClipboardFileName;
}

// An empty Name means the stored setting, or the default when there is none. The folder must
// exist, the file need not; otherwise the default in the configuration folder is taken. The name
// finally chosen is written back, so a setting that no longer fits is replaced.
void SetWaveClipboardFileName(const QString& Name) {
    const QString section = QString::fromLatin1(GlobalSettingsSection);
    const QString key = QStringLiteral("Wave_ClipboardPath");
    const QString fallback = Path_Configuration() + QStringLiteral("/Wave_Clipboard.WAV");
    QString name = Name;
    if (name.isEmpty())
        name = GlobalSettings_ReadString(section, key, fallback);
    if (name.isEmpty() || !QFileInfo(QFileInfo(name).absolutePath()).isDir())
        name = fallback;
    {
        std::lock_guard lock(WaveClipboardMutex);
        WaveClipboardFileName = name;
    }
    GlobalSettings_WriteString(section, key, name);
}

// ------------------------------------------------------------- unit gate

void Initialize_WaveDatei_Manager() {
    // The body runs when the startup manager lets this unit in; the empty name makes the clipboard
    // path come from the settings.
    if (StartupManager_Enter(QStringLiteral("WaveDatei_Manager"))) {
        SetWaveClipboardFileName(QString());
        if (!GlobalWaveDateiManager.load())
            GlobalWaveDateiManager.store(new TGlobalWaveDateiManager());
    }
}

void Finalize_WaveDatei_Manager() {
    if (IsFirstInstance()) {
        // The pointer becomes null before the manager is deleted, so that a load during the
        // deletion finds null and not an object half gone.
        delete GlobalWaveDateiManager.exchange(nullptr);
        std::lock_guard lock(WaveClipboardMutex);
        WaveClipboardFileName.clear();
    }
    // Called in every case, also when this is not the first instance, as the counterpart of
    // StartupManager_Enter.
    StartupManager_Leave(QStringLiteral("WaveDatei_Manager"));
}

void WaveDateiTellOperator(const QString& Caption, const QString& Line) {
    // A box can be shown at once just on the main thread and with none of the program's locks
    // held; in all other cases the line is queued and this call returns without waiting.
    if (IsMainThread() && ProgramLocksHeldByThisThread() == 0) {
        KTRMessageBox(Line, Caption, MB_OK, DefaultMessageBoxTimeOutMS);
        return;
    }
    {
        std::lock_guard lock(ToldAfterLocksMutex);
        QStringList& lines = ToldAfterLocks[Caption];
        // A line already waiting is not added again, so many clips with the same trouble give one
        // line.
        if (lines.contains(Line))
            return;
        lines.append(Line);
        if (lines.size() > 1)
            return; // the box posted for the first line tells this one too
    }
    // Tied to the application object, the function runs in that object's thread when its event
    // loop comes round, whichever thread called.
    QTimer::singleShot(0, QCoreApplication::instance(), [Caption] {
        QStringList lines;
        {
            std::lock_guard lock(ToldAfterLocksMutex);
            // The swap takes the lines and leaves the list empty, so a line told while the box is
            // up counts as the first again and posts a new box. The mutex is released before the
            // box shows, or threads with something to tell would wait for the operator.
            lines.swap(ToldAfterLocks[Caption]);
        }
        KTRMessageBoxWithoutLocks(lines.join(QLatin1Char('\n')), Caption, MB_OK, DefaultMessageBoxTimeOutMS);
    });
}

} // namespace marlith
