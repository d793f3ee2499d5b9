/*
 * Moves little-endian values, strings and text lines between memory and a locked POSIX file. The
 * line reader and writer sit on the value stream, which turns values into bytes and hands them to
 * the descriptor stream. That lowest layer keeps one position for reading and writing and passes
 * it to pread and pwrite, so the descriptor's own offset plays no part. It can serve small reads
 * from a read-ahead buffer and collect small writes into a block. A read first writes out what is
 * collected and a write drops the read-ahead bytes, so the two buffers never hold data at the same
 * time.
 */
#include "core/Datei_Stream.h"

#include "core/Global_Log.h"
#include "core/MainThread.h"
#include "core/MessageBox.h"

#include <QVarLengthArray>
#include <QtEndian>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marlith {

namespace {

// Size of one read-ahead fill; a request for this much or more goes past the buffer straight into
// the caller's memory.
constexpr int64_t StreamReadAheadSize = 64 * 1024;
// 65 UTF-16 code units; the number must stay even, because ReadLineW sizes its array with half of
// it.
constexpr int StreamLineChunkBytesW = 130;
constexpr int StreamLineChunkBytes8 = 255;

// The text is copied into a QString at once because strerror may reuse its storage on the next
// call.
QString StreamErrnoText(int Error) {
    return QString::fromLocal8Bit(std::strerror(Error));
}

// The characters of the bytes 0x80..0x9F; the five bytes the code page leaves
// free stand for the control characters of the same number.
constexpr char16_t StreamWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

// Folds a..z to A..Z by subtracting 32 and compares all other code units as they are, so "abc"
// equals "ABC" while U+00E4 and U+00C4 stay different.
bool SameTextAscii(const QString& A, const QString& B) {
    if (A.size() != B.size())
        return false;
    for (qsizetype i = 0; i < A.size(); ++i) {
        char16_t a = A[i].unicode(), b = B[i].unicode();
        if (a >= 'a' && a <= 'z')
            a = char16_t(a - 32);
        if (b >= 'a' && b <= 'z')
            b = char16_t(b - 32);
        if (a != b)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Code page of older files

QString DecodeWindows1252(const char* Data, int64_t Length) {
    QString result;
    result.reserve(qsizetype(Length));
    for (int64_t i = 0; i < Length; ++i) {
        // Through uint8_t, since a plain char may be signed and 0x80 would then become a negative
        // table index.
        const uint8_t b = uint8_t(Data[i]);
        // Only 0x80..0x9F need the table; any other byte has the number of its character. 0x80
        // gives entry 0, U+20AC, and 0xE4 gives U+00E4.
        result.append(QChar(b >= 0x80 && b <= 0x9F ? StreamWindows1252High[b - 0x80] : char16_t(b)));
    }
    return result;
}

QByteArray EncodeWindows1252(const QString& Text) {
    QByteArray result;
    result.reserve(Text.size());
    for (const QChar c : Text) {
        const char16_t u = c.unicode();
        // These ranges have the same number in both codings. U+0080..U+009F are left to the table
        // search, which finds U+0081 at entry 1 but has no U+0080, so that one becomes "?".
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            result.append(char(u));
            continue;
        }
        // Stays "?" when the table has no match. The loop works on code units, so a character
        // stored as a surrogate pair gives two question marks.
        char found = '?';
        for (int i = 0; i < 32; ++i)
            if (StreamWindows1252High[i] == u) {
                found = char(0x80 + i);
                break;
            }
        result.append(found);
    }
    return result;
}

// ---------------------------------------------------------------------------
// TFileStream64bit

uint16_t ReduceFileStreamMode(uint16_t Mode) {
    // Tested before the access bits are masked out: the low two bits of 0xFF00 are 0, so create
    // would otherwise pass for read. A mode such as 0x0042 loses its sharing bits and becomes 2.
    if ((Mode & fmCreate) == fmCreate)
        return fmCreate;
    const uint16_t access = Mode & 0x0003;
    return access == 3 ? uint16_t(fmOpenReadWrite) : access;
}

// Opens, checks, locks and only then empties the file; a step that fails after the open closes the
// descriptor before returning null.
std::unique_ptr<TFileStream64bit> TFileStream64bit::Create(const QString& FileName, uint16_t Mode,
                                                           QString* ErrorText, uint32_t Rights) {
    const uint16_t mode = ReduceFileStreamMode(Mode);
    const bool create = mode == fmCreate;
    auto fail = [&](int Error) -> std::unique_ptr<TFileStream64bit> {
        if (ErrorText)
            *ErrorText =
                (create ? QStringLiteral("Cannot create file \"") : QStringLiteral("Cannot open file \"")) +
                FileName + QStringLiteral("\". ") + StreamErrnoText(Error);
        return nullptr;
    };
    if (FileName.isEmpty())
        return fail(ENOENT);

    int flags = O_CLOEXEC;
    switch (mode) {
    case fmOpenRead:
        flags |= O_RDONLY;
        break;
    case fmOpenWrite:
        flags |= O_WRONLY;
        break;
    case fmOpenReadWrite:
        flags |= O_RDWR;
        break;
    default:
        // No O_TRUNC here: it would empty the file at the open, before the lock shows whether
        // another stream is using it.
        flags |= O_RDWR | O_CREAT;
        break;
    }
    const QByteArray path = QFile::encodeName(FileName);
    const int fd = ::open(path.constData(), flags, mode_t(Rights));
    if (fd < 0)
        return fail(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        // The error number is saved before close, which may overwrite errno. A directory opens
        // without error in read mode, so it has to be turned away here.
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return fail(error);
    }
    // Readers share the file with readers; everything else holds it alone.
    if (::flock(fd, (mode == fmOpenRead ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        // With LOCK_NB a held lock fails at once instead of waiting, and the caller gets the "in
        // use" text.
        const int error = errno;
        ::close(fd);
        if (ErrorText)
            *ErrorText =
                (create ? QStringLiteral("Cannot create file \"") : QStringLiteral("Cannot open file \"")) +
                FileName + QStringLiteral("\". The file is in use (") + StreamErrnoText(error) +
                QLatin1Char(')');
        return nullptr;
    }
    // The lock is held from here on, so the old contents can go.
    if (create && ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(error);
    }
    // The constructor is private, which rules out std::make_unique.
    return std::unique_ptr<TFileStream64bit>(new TFileStream64bit(fd));
}

TFileStream64bit::TFileStream64bit(int Handle) : FHandle(Handle) {}

TFileStream64bit::~TFileStream64bit() {
    // Must come before the close, as collected bytes exist only in memory. A failure can't be
    // reported from here; a caller who needs to know calls Flush first.
    Flush();
    if (FHandle >= 0)
        ::close(FHandle); // closing drops the lock
}

void TFileStream64bit::SetReadAhead(bool Value) {
    FReadAhead = Value;
    // Dropping the buffered bytes is harmless at any time: they are copies, and FPosition counts
    // only bytes already handed out.
    FBufferLength = 0;
    if (!Value) {
        FBuffer.reset();
        FBufferCapacity = 0;
    }
}

// Loops between copying from the buffer and refilling it. With bytes 0..65535 buffered and the
// position at 65530, a read of 10 copies 6, refills from 65536 and copies the other 4.
int64_t TFileStream64bit::Read(void* Buffer, int64_t Count) {
    if (Count <= 0)
        return 0;
    // pread sees only what is in the file, so collected writes have to get there first.
    Flush();
    auto* out = static_cast<uint8_t*>(Buffer);
    int64_t done = 0;
    while (done < Count) {
        const int64_t want = Count - done;
        if (FReadAhead && FPosition >= FBufferStart && FPosition < FBufferStart + FBufferLength) {
            const int64_t n = std::min(want, FBufferStart + FBufferLength - FPosition);
            std::memcpy(out + done, FBuffer.get() + (FPosition - FBufferStart), size_t(n));
            done += n;
            FPosition += n;
            continue;
        }
        // Decided by what is still wanted, so a large read may take its start from the buffer and
        // the rest directly from the file.
        if (FReadAhead && want < StreamReadAheadSize) {
            if (FBufferCapacity != StreamReadAheadSize) {
                FBuffer.reset(new uint8_t[size_t(StreamReadAheadSize)]);
                FBufferCapacity = StreamReadAheadSize;
            }
            ssize_t r;
            do {
                r = ::pread(FHandle, FBuffer.get(), size_t(StreamReadAheadSize), off_t(FPosition));
            } while (r < 0 && errno == EINTR);
            if (r <= 0) {
                // At the end of the file or on an error the buffer is marked empty, because pread
                // may have touched its contents. Bytes copied before this still count in the
                // result.
                FBufferLength = 0;
                break;
            }
            FBufferStart = FPosition;
            FBufferLength = r;
            continue;
        }
        ssize_t r;
        do {
            r = ::pread(FHandle, out + done, size_t(want), off_t(FPosition));
        } while (r < 0 && errno == EINTR);
        if (r <= 0)
            break;
        done += r;
        FPosition += r;
    }
    return done;
}

// Repeats pwrite until all bytes are out, since one call may take only a part. It writes at the
// given offset and leaves FPosition alone, which for collected writes has already moved on.
bool TFileStream64bit::WriteThrough(const uint8_t* Data, int64_t Count, int64_t At) {
    int64_t done = 0;
    while (done < Count) {
        const ssize_t w = ::pwrite(FHandle, Data + done, size_t(Count - done), off_t(At + done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            break;
        done += w;
    }
    return done == Count;
}

void TFileStream64bit::SetWriteBehind(bool Value) {
    // WriteToBuffer doesn't look at FWriteBehind, only at whether bytes are pending. Emptying the
    // block here is what stops it from collecting further.
    if (!Value)
        Flush();
    FWriteBehind = Value;
}

// The block counts as empty even after a failure, so its bytes are not tried again. FWriteFailed
// is never reset, so one failed block makes each later Flush return false.
bool TFileStream64bit::Flush() {
    if (FPendingLength != 0) {
        if (!WriteThrough(FPending.data(), FPendingLength, FPendingStart))
            FWriteFailed = true;
        FPendingLength = 0;
    }
    return !FWriteFailed;
}

int64_t TFileStream64bit::Write(const void* Buffer, int64_t Count) {
    if (Count <= 0)
        return 0;
    // The buffered bytes may overlap those written now. WriteToBuffer can leave this step out: it
    // needs pending bytes, and while there are some the read-ahead buffer is empty.
    FBufferLength = 0;
    const auto* in = static_cast<const uint8_t*>(Buffer);
    if (FWriteBehind) {
        constexpr int64_t WriteBehindBlock = 256 * 1024;
        // The block holds one unbroken run, so it is written out when the position has moved
        // elsewhere or the new bytes don't fit. With 200 KiB pending, a write of 100 KiB first
        // sends the 200 and then starts a new run.
        if (FPendingLength != 0 &&
            (FPendingStart + FPendingLength != FPosition || FPendingLength + Count > WriteBehindBlock))
            Flush();
        // Nothing is pending at this point, since any pending bytes plus a full block would have
        // exceeded the limit above; the order of the writes is kept.
        if (Count >= WriteBehindBlock) {
            // Larger than a block: straight to the file.
            if (!WriteThrough(in, Count, FPosition))
                FWriteFailed = true;
            FPosition += Count;
            return Count;
        }
        // WriteToBuffer takes the vector's size as its capacity, and it refuses an empty block, so
        // the first write of a run comes through here.
        if (FPending.size() != size_t(WriteBehindBlock))
            FPending.resize(size_t(WriteBehindBlock));
        if (FPendingLength == 0)
            FPendingStart = FPosition;
        std::memcpy(FPending.data() + FPendingLength, in, size_t(Count));
        FPendingLength += Count;
        FPosition += Count;
        return Count;
    }
    // Without collecting, the position moves only by what the system took, and a failure shows as
    // a count below the one asked for.
    int64_t done = 0;
    while (done < Count) {
        const ssize_t w = ::pwrite(FHandle, in + done, size_t(Count - done), off_t(FPosition));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            break;
        done += w;
        FPosition += w;
    }
    return done;
}

// Only the position changes. Collected writes stay where they are until the next Write finds that
// it doesn't continue them. Targets past the end are accepted.
int64_t TFileStream64bit::Seek(int64_t Offset, TSeekOrigin Origin) {
    int64_t base = 0;
    if (Origin == TSeekOrigin::soCurrent)
        base = FPosition;
    else if (Origin == TSeekOrigin::soEnd)
        base = Size();
    const int64_t target = base + Offset;
    if (target >= 0)
        FPosition = target;
    return FPosition;
}

int64_t TFileStream64bit::Size() const {
    struct stat st {};
    if (::fstat(FHandle, &st) != 0)
        return 0;
    // Collected writes that reach past the end count as written.
    if (FPendingLength == 0)
        return int64_t(st.st_size);
    // With 100 bytes on disk and 50 pending from position 80, the size is 130.
    return std::max(int64_t(st.st_size), FPendingStart + FPendingLength);
}

bool TFileStream64bit::SetSize(int64_t NewSize) {
    if (NewSize < 0)
        return false;
    // Collected writes go out before the cut; written later, they could make the file longer
    // again. The position is left as it is, even when it then lies past the new end.
    Flush();
    FBufferLength = 0;
    return ::ftruncate(FHandle, off_t(NewSize)) == 0;
}

// ---------------------------------------------------------------------------
// TZRLFileStream

TZRLFileStream::TZRLFileStream(const QString& AFileName, uint16_t AMode, bool ABuffered,
                               bool /*ShowErrorMessage*/)
    : FFileName(AFileName), FMode(ReduceFileStreamMode(AMode)), FBuffered(ABuffered) {
    Open();
}

TZRLFileStream::~TZRLFileStream() {
    Close();
}

void TZRLFileStream::LogStreamMessage(const QString& Text) {
    CallLogHook(Text, true, QStringLiteral("ZRLFileStream: "), false);
}

// Runs at most twice, as the retry sets FMode to read and a failed read-only open returns. The
// changed mode stays, so a later Open asks for read-only at once. In create mode, opening again
// after Close empties the file again.
void TZRLFileStream::Open() {
    FMerkerSize = -1;
    if (FFileStream)
        return;
    for (;;) {
        FIsReadOnly = FMode == fmOpenRead;
        QString error;
        FFileStream = TFileStream64bit::Create(FFileName, FMode, &error);
        if (FFileStream) {
            FFileStream->SetReadAhead(FBuffered);
            FFileStream->Seek(0, TSeekOrigin::soBeginning);
            return;
        }
        LogStreamMessage(QStringLiteral("Create(") + FFileName + QStringLiteral(") exception: ") + error);
        if (FMode != fmOpenReadWrite)
            return;
        FMode = fmOpenRead;
        LogStreamMessage(QStringLiteral("Open [") + FFileName +
                         QStringLiteral("] failed -> Retry with ReadOnly-rights..."));
    }
}

bool TZRLFileStream::Close() {
    // Asked before the reset, because the stream's destructor flushes too but can't pass on the
    // result.
    const bool ok = Flush();
    FFileStream.reset();
    return ok;
}

void TZRLFileStream::SetWriteBehind(bool Value) {
    if (FFileStream)
        FFileStream->SetWriteBehind(Value);
}

bool TZRLFileStream::Flush() { return !FFileStream || FFileStream->Flush(); }

// A default-constructed thread id in FLockOwner means free. The mutex guards only the owner and
// the depth and is released before returning. Each successful Enter needs its own Leave, so two
// Enters by one thread need two.
bool TZRLFileStream::EnterCriticalArea(int TimeOutMS) {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock lock(FLock);
    if (FLockOwner.load() == self) {
        ++FLockDepth;
        return true;
    }
    // The predicate is checked before any waiting, so a timeout of 0 or below still takes a free
    // lock.
    if (!FLockFree.wait_for(lock, std::chrono::milliseconds(std::max(0, TimeOutMS)),
                            [this] { return FLockOwner.load() == std::thread::id(); })) {
        // Released first, so that the log hook doesn't run under the mutex.
        lock.unlock();
        LogStreamMessage(QStringLiteral("EnterCriticalArea(") + FFileName +
                         QStringLiteral(") timed out after ") + QString::number(TimeOutMS) +
                         QStringLiteral(" ms"));
        return false;
    }
    FLockOwner.store(self);
    FLockDepth = 1;
    return true;
}

void TZRLFileStream::LeaveCriticalArea() {
    std::unique_lock lock(FLock);
    if (FLockOwner.load() != std::this_thread::get_id()) {
        lock.unlock();
        LogStreamMessage(QStringLiteral("LeaveCriticalArea(") + FFileName +
                         QStringLiteral(") by a thread that does not hold the stream"));
        return;
    }
    if (--FLockDepth == 0) {
        FLockOwner.store(std::thread::id());
        lock.unlock();
        // One waiter is enough, as only one can become the owner; inner Leaves wake nobody.
        FLockFree.notify_one();
    }
}

int64_t TZRLFileStream::SizeUncached() {
    if (!FFileStream)
        return 0;
    // -1 stands for "not known". The writing methods set it back to -1, so the system is asked
    // again only after a write, a resize or an Open.
    if (FMerkerSize < 0)
        FMerkerSize = FFileStream->Size();
    return FMerkerSize;
}

void TZRLFileStream::SetSize(int64_t Value) {
    if (!FFileStream || Value < 0)
        return;
    FMerkerSize = -1;
    FIsDirty = true;
    if (!FFileStream->SetSize(Value))
        LogStreamMessage(QStringLiteral("SetSize(") + FFileName + QStringLiteral(") failed: ") +
                         StreamErrnoText(errno));
}

void TZRLFileStream::SetPosition(int64_t Value) {
    if (FFileStream)
        FFileStream->Seek(Value, TSeekOrigin::soBeginning);
}

bool TZRLFileStream::WriteAll(const void* Buffer, int64_t Count) {
    FIsDirty = true;
    FMerkerSize = -1;
    if (!FFileStream)
        return false;
    // WriteToBuffer is the short way and takes all or nothing, so Write can still be given the
    // full count after it refuses.
    return FFileStream->WriteToBuffer(Buffer, Count) || FFileStream->Write(Buffer, Count) == Count;
}

int64_t TZRLFileStream::ReadFixed(void* Buffer, int64_t Count) {
    const int64_t got = FFileStream ? FFileStream->Read(Buffer, Count) : 0;
    // Zeroing the rest keeps callers from seeing uninitialised memory, also when the stream is
    // closed and got is 0.
    if (got < Count)
        std::memset(static_cast<uint8_t*>(Buffer) + got, 0, size_t(Count - got));
    return got;
}

int32_t TZRLFileStream::WriteBuffer(const void* Buffer, int32_t Count) {
    FIsDirty = true;
    FMerkerSize = -1;
    if (!FFileStream || Count <= 0)
        return 0;
    return int32_t(FFileStream->Write(Buffer, Count));
}

// A short read shows only in the result; unlike the typed reads it neither logs nor sets
// FReadFailed.
int32_t TZRLFileStream::ReadBuffer(void* Buffer, int32_t Count) {
    TValueNote note(*this);
    if (!FFileStream || Count <= 0)
        return 0;
    return int32_t(FFileStream->Read(Buffer, Count));
}

bool TZRLFileStream::WriteString(const QString& Value) {
    // One write call: the count and the code units together, put together
    // on the stack for the usual short texts (a step writes one or more
    // per command).
    const qsizetype n = Value.size();
    // 512 bytes hold the count and up to 254 code units; longer texts go to the heap. "AB" is
    // stored as 02 00 00 00 41 00 42 00.
    QVarLengthArray<char, 512> bytes(4 + n * 2);
    qToLittleEndian<int32_t>(int32_t(n), bytes.data());
    qToLittleEndian<uint16_t>(Value.utf16(), n, bytes.data() + 4);
    return WriteAll(bytes.constData(), bytes.size());
}

bool TZRLFileStream::WriteByteArray(const TDynByteArray& Value) {
    QByteArray bytes(4 + qsizetype(Value.size()), Qt::Uninitialized);
    qToLittleEndian<int32_t>(int32_t(Value.size()), bytes.data());
    if (!Value.empty())
        std::memcpy(bytes.data() + 4, Value.data(), Value.size());
    return WriteAll(bytes.constData(), bytes.size());
}

bool TZRLFileStream::WriteIndexString(const QString& Value) {
    // Written at position 100, the check value is 104, where the string then starts. Position()
    // has to be read before the write moves it. The string is written even if this step fails.
    const bool a = WriteInteger(int32_t(Position() + 4));
    const bool b = WriteString(Value);
    return a && b;
}

void TZRLFileStream::ReportDamagedRead(const char* What, const QString& Detail) {
    // Stays set over later good reads until ClearReadFailed, so a reader can take many values and
    // test once.
    FReadFailed = true;
    LogStreamMessage(QLatin1String(What) + QLatin1Char('(') + FFileName + QStringLiteral("): ") + Detail);
}

// The way for values that cross the buffer's end, for unbuffered streams and for the end of the
// file. A cut-short value still moves the position: 4 bytes asked for at position 10 of a 12-byte
// file give 0 and leave it at 12.
template <typename T> T TZRLFileStream::ReadValueUnbuffered(const char* What) {
    T raw;
    const int64_t at = Position();
    const int64_t got = ReadFixed(&raw, sizeof(T));
    if (got != int64_t(sizeof(T))) {
        ReportDamagedRead(What, FFileStream ? QStringLiteral("the file ended early at position ") +
                                                  QString::number(at) + QStringLiteral(" (") +
                                                  QString::number(got) + QStringLiteral(" of ") +
                                                  QString::number(sizeof(T)) + QStringLiteral(" bytes)")
                                            : QStringLiteral("the stream is not open"));
        return T(0);
    }
    return qFromLittleEndian(raw);
}

// The template's body is in this source file, while the inline readers in the header call it from
// others. A typed reader for a further T needs its line here, or linking fails.
template int8_t TZRLFileStream::ReadValueUnbuffered<int8_t>(const char*);
template uint8_t TZRLFileStream::ReadValueUnbuffered<uint8_t>(const char*);
template int16_t TZRLFileStream::ReadValueUnbuffered<int16_t>(const char*);
template uint16_t TZRLFileStream::ReadValueUnbuffered<uint16_t>(const char*);
template int32_t TZRLFileStream::ReadValueUnbuffered<int32_t>(const char*);
template int64_t TZRLFileStream::ReadValueUnbuffered<int64_t>(const char*);
template uint64_t TZRLFileStream::ReadValueUnbuffered<uint64_t>(const char*);

QString TZRLFileStream::ReadString() {
    // Opened before the count is read, so that count and text are noted as one span.
    TValueNote note(*this);
    if (!FFileStream) {
        ReportDamagedRead("ReadString", QStringLiteral("the stream is not open"));
        return QString();
    }
    const int64_t countAt = Position();
    const int32_t count = ReadInteger();
    // A damaged count also reads as 0, so the distance moved tells the two apart; ReadInteger has
    // already reported the damage.
    if (count == 0 || Position() - countAt != 4) // an empty string, or a count cut short (logged)
        return QString();
    // In 64 bits, as doubling a count above 1073741823 would overflow an int32_t.
    const int64_t bytes = int64_t(count) * 2;
    // Checked before the string is allocated, so a damaged count can't ask for gigabytes. A count
    // of 100 with 50 bytes left needs 200 and is refused.
    if (count < 0 || bytes > Size() - Position()) {
        ReportDamagedRead("ReadString", QStringLiteral("invalid count ") + QString::number(count) +
                                            QStringLiteral(" at position ") + QString::number(Position() - 4) +
                                            QStringLiteral(" (") +
                                            QString::number(std::max<int64_t>(0, Size() - Position())) +
                                            QStringLiteral(" bytes left)"));
        return QString();
    }
    // Read straight into the string (UTF-16 little-endian, as it is stored).
    QString result(count, Qt::Uninitialized);
    if (ReadFixed(result.data(), bytes) != bytes) {
        ReportDamagedRead("ReadString", QStringLiteral("the file ended early"));
        return QString();
    }
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    qFromLittleEndian<uint16_t>(result.constData(), count, result.data());
#endif
    return result;
}

bool TZRLFileStream::ReadByteArray(TDynByteArray& Value) {
    TValueNote note(*this);
    if (!FFileStream) {
        Value.clear();
        ReportDamagedRead("ReadByteArray", QStringLiteral("the stream is not open"));
        return false;
    }
    const int64_t countAt = Position();
    const int32_t count = ReadInteger();
    // Less than 4 bytes moved means the count itself was cut short, which is already logged. A
    // true count of 0 goes on and gives an empty array and true.
    if (Position() - countAt != 4) {
        Value.clear();
        return false;
    }
    if (count < 0 || int64_t(count) > Size() - Position()) {
        Value.clear();
        ReportDamagedRead("ReadByteArray", QStringLiteral("invalid count ") + QString::number(count) +
                                               QStringLiteral(" at position ") + QString::number(Position() - 4) +
                                               QStringLiteral(" (") +
                                               QString::number(std::max<int64_t>(0, Size() - Position())) +
                                               QStringLiteral(" bytes left)"));
        return false;
    }
    Value.assign(size_t(count), 0);
    if (count > 0)
        ReadFixed(Value.data(), count);
    return true;
}

bool TZRLFileStream::ReadIndexString(const QString& Value) {
    TValueNote note(*this);
    const int32_t check = ReadInteger();
    // Both sides are cut to 32 bits in the same way, so the check also holds at positions beyond
    // that range. On a mismatch the string isn't read and the position stays right after the check
    // value.
    if (int32_t(Position()) == check)
        return SameTextAscii(ReadString(), Value);
    const QString text = QStringLiteral("ReadIndexString failed");
    const QString caption = QStringLiteral("TZRLFileStream error");
    if (IsMainThread())
        KTRMessageBox(text, caption, MB_OK, DefaultMessageBoxTimeOutMS);
    else
        LogStreamMessage(caption + QStringLiteral(": ") + text + QStringLiteral(" [") + FFileName +
                         QStringLiteral(" at ") + QString::number(Position() - 4) + QLatin1Char(']'));
    return false;
}

// ---------------------------------------------------------------------------
// TZRLStringFileStream

QString TZRLStringFileStream::ReadLineW(int32_t SearchRangeLineLengthLimit) {
    QString result;
    const int64_t size = Size();
    if (!IsOpen() || Position() >= size)
        return result;
    char16_t chunk[StreamLineChunkBytesW / 2];
    bool first = true;
    int64_t total = 0;
    for (;;) {
        const int64_t start = Position();
        const int64_t bytes = std::min<int64_t>(StreamLineChunkBytesW, size - start);
        const int64_t got = ReadFixed(chunk, bytes);
        // Whole code units only; an odd last byte is left out here and met again in the next
        // round, where it gives 0 units.
        const int chars = int(got / 2);
        if (chars == 0) {
            SetPosition(size); // a stray odd byte at the end
            break;
        }
        int i = 0;
        for (int k = 0; k < chars; ++k)
            chunk[k] = char16_t(qFromLittleEndian<uint16_t>(uint16_t(chunk[k])));
        if (first) {
            while (i < chars && (chunk[i] == 13 || chunk[i] == 10))
                ++i;
            first = false;
        }
        int j = i;
        while (j < chars && chunk[j] != 13 && chunk[j] != 10)
            ++j;
        result.append(QStringView(chunk + i, j - i));
        total += chars;
        if (j < chars) {
            SetPosition(start + int64_t(j) * 2); // on the line break
            break;
        }
        // Set from whole units rather than from the bytes read, so the next chunk starts on a unit
        // boundary.
        SetPosition(start + int64_t(chars) * 2);
        if (Position() >= size)
            break;
        if (SearchRangeLineLengthLimit > 0 && total >= SearchRangeLineLengthLimit)
            break;
    }
    return result;
}

int64_t AppendLine8Chunk(const char* Chunk, int64_t Got, bool& AtLineStart, QString& Line) {
    int64_t i = 0;
    if (AtLineStart)
        while (i < Got && (Chunk[i] == 13 || Chunk[i] == 10))
            ++i;
    // A chunk made up of line breaks alone leaves the flag set, so skipping goes on in the next
    // chunk.
    if (i < Got)
        AtLineStart = false;
    int64_t end = i;
    while (end < Got && Chunk[end] != 0)
        ++end;
    // Searched separately from the NUL, because a CR behind a NUL still ends the line. "AB", NUL,
    // "C", CR appends "AB" and answers 4. A LF after the line's first byte is kept as text.
    int64_t cr = i;
    while (cr < Got && Chunk[cr] != 13)
        ++cr;
    if (cr < Got) {
        Line.append(DecodeWindows1252(Chunk + i, std::min(cr, end) - i));
        return cr;
    }
    Line.append(DecodeWindows1252(Chunk + i, end - i));
    return -1;
}

QString TZRLStringFileStream::ReadLine(int32_t SearchRangeLineLengthLimit) {
    QString result;
    if (!IsOpen())
        return result;
    const int64_t size = Size();
    // As unsigned, -1 becomes 4294967295 and 0 is met after the first chunk. A limit of 300 stops
    // after two full chunks, at 510 bytes, and the next call goes on from there as if a new line
    // began.
    const uint32_t limit = uint32_t(SearchRangeLineLengthLimit);
    char chunk[StreamLineChunkBytes8];
    uint64_t total = 0;
    // Line breaks are skipped only before the line's first byte: a CR at the
    // start of a later chunk ends this line.
    bool atLineStart = true;
    for (;;) {
        const int64_t start = Position();
        const int64_t bytes = std::min<int64_t>(StreamLineChunkBytes8, size - start);
        if (bytes <= 0)
            break;
        const int64_t got = ReadFixed(chunk, bytes);
        if (got <= 0) {
            SetPosition(size);
            break;
        }
        total += uint64_t(got);
        const int64_t cr = AppendLine8Chunk(chunk, got, atLineStart, result);
        if (cr >= 0) {
            // The LF of a CR LF pair is still ahead; the next call skips it because it starts with
            // atLineStart set.
            SetPosition(start + cr + 1); // just after the CR
            break;
        }
        if (total >= limit)
            break;
    }
    return result;
}

bool TZRLStringFileStream::WriteLine(const QString& Value) {
    QByteArray bytes = EncodeWindows1252(Value);
    bytes.append("\r\n", 2);
    return WriteAll(bytes.constData(), bytes.size());
}

bool TZRLStringFileStream::WriteLineW(const QString& Value) {
    // ReadLineW skips runs of line breaks, so an empty line would not be read back as a line.
    if (Value.isEmpty())
        return true;
    const qsizetype n = Value.size();
    // Two extra code units for CR LF: "AB" takes (2 + 2) * 2 = 8 bytes.
    QByteArray bytes((n + 2) * 2, Qt::Uninitialized);
    qToLittleEndian<uint16_t>(Value.utf16(), n, bytes.data());
    const char16_t crlf[2] = {13, 10};
    qToLittleEndian<uint16_t>(crlf, 2, bytes.data() + n * 2);
    return WriteAll(bytes.constData(), bytes.size());
}

} // namespace marlith
