#pragma once

#include "core/Globale_Typen.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace marlith {

// Open modes of the file streams: an access value, optionally combined with
// sharing bits (which are dropped: a stream never shares its file), or the
// create value.
enum : uint16_t {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareCompat = 0x0000,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyRead = 0x0030,
    fmShareDenyNone = 0x0040,
    fmCreate = 0xFF00,
};

// Reduces an open mode to what the streams act on: fmCreate, or read (0),
// write (1), read and write (2; 3 counts as 2).
uint16_t ReduceFileStreamMode(uint16_t Mode);

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// A file with 64-bit positions on a POSIX descriptor. The file is taken for
// this stream alone: read mode shares it with other readers only, every other
// mode holds it exclusively (an advisory lock that all streams of the program
// honour), so a file being written is never read half-done. Create mode
// creates the file or empties it once the lock is held.
class TFileStream64bit {
public:
    // Opens FileName with a reduced mode; null and ErrorText on failure.
    static std::unique_ptr<TFileStream64bit> Create(const QString& FileName, uint16_t Mode,
                                                    QString* ErrorText = nullptr, uint32_t Rights = 0666);
    ~TFileStream64bit();
    TFileStream64bit(const TFileStream64bit&) = delete;
    TFileStream64bit& operator=(const TFileStream64bit&) = delete;

    // Bytes read or written (fewer at the end of the file or on an error).
    int64_t Read(void* Buffer, int64_t Count);
    int64_t Write(const void* Buffer, int64_t Count);
    // Moves the position with the full 64-bit offset; a target before the
    // beginning leaves the position unchanged. Returns the new position.
    int64_t Seek(int64_t Offset, TSeekOrigin Origin);
    int64_t Position() const { return FPosition; }
    int64_t Size() const;
    bool SetSize(int64_t NewSize);
    // Keeps a read-ahead buffer for many small reads (the line readers).
    void SetReadAhead(bool Value);
    // Copies Count bytes from the read-ahead buffer when they all lie there
    // and nothing waits to be written; false changes nothing (Read then does
    // the work). The small typed reads go this way.
    bool ReadFromBuffer(void* Buffer, int64_t Count) {
        const uint8_t* at = BufferedAt(Count);
        if (!at)
            return false;
        std::memcpy(Buffer, at, size_t(Count));
        FPosition += Count;
        return true;
    }
    // The next Count bytes when they all lie in the read-ahead buffer and
    // nothing waits to be written, without moving; nullptr otherwise.
    const uint8_t* BufferedAt(int64_t Count) const {
        int64_t held = 0;
        const uint8_t* at = BufferedFrom(held);
        return at && Count <= held ? at : nullptr;
    }
    // The bytes of the read-ahead buffer from the position on and their
    // count (Count), when nothing waits to be written; nullptr (Count 0)
    // when the position lies outside the buffer.
    const uint8_t* BufferedFrom(int64_t& Count) const {
        Count = 0;
        if (!FReadAhead || FPendingLength != 0 || FPosition < FBufferStart ||
            FPosition >= FBufferStart + FBufferLength)
            return nullptr;
        Count = FBufferStart + FBufferLength - FPosition;
        return FBuffer.get() + (FPosition - FBufferStart);
    }
    // Collects consecutive writes and hands them to the system in large
    // blocks (the line writers). Writes then report all bytes taken; a
    // failure shows in Flush and WriteFailed.
    void SetWriteBehind(bool Value);
    // Writes what is collected; false when any write so far failed.
    bool Flush();
    bool WriteFailed() const { return FWriteFailed; }
    // Appends Count bytes to the collected writes when they go on right
    // behind them and fit; false changes nothing (Write then does the work).
    // The small typed writes go this way.
    bool WriteToBuffer(const void* Data, int64_t Count) {
        if (FPendingLength == 0 || FPendingStart + FPendingLength != FPosition ||
            FPendingLength + Count > int64_t(FPending.size()))
            return false;
        std::memcpy(FPending.data() + FPendingLength, Data, size_t(Count));
        FPendingLength += Count;
        FPosition += Count;
        return true;
    }

private:
    bool WriteThrough(const uint8_t* Data, int64_t Count, int64_t At);

    TFileStream64bit(int Handle);
    int FHandle;
    int64_t FPosition = 0;
    bool FReadAhead = false;
    // The read-ahead bytes (not zeroed first: only what was read counts).
    std::unique_ptr<uint8_t[]> FBuffer;
    int64_t FBufferCapacity = 0;
    int64_t FBufferStart = 0;
    int64_t FBufferLength = 0;
    bool FWriteBehind = false;
    bool FWriteFailed = false;
    // The collected writes: FPendingLength bytes from file position
    // FPendingStart; the vector has the size of one block.
    std::vector<uint8_t> FPending;
    int64_t FPendingLength = 0;
    int64_t FPendingStart = 0;
};

// The program's binary file layer: little-endian values without framing of
// their own, on a TFileStream64bit. Errors are logged (source
// "ZRLFileStream: "), never raised; reads that find no bytes give zeros.
class TZRLFileStream {
public:
    // Opens the file at once; test IsOpen afterwards. Failures are logged
    // only (ShowErrorMessage is kept for callers and has no effect).
    TZRLFileStream(const QString& AFileName, uint16_t AMode, bool ABuffered = true,
                   bool ShowErrorMessage = false);
    virtual ~TZRLFileStream();
    TZRLFileStream(const TZRLFileStream&) = delete;
    TZRLFileStream& operator=(const TZRLFileStream&) = delete;

    // Opens the file with the stored mode; does nothing when it is open. A
    // read-and-write request that fails is retried read-only.
    void Open();
    // Closes the file; false when collected writes could not be written.
    bool Close();
    // Collects writes into large blocks (see TFileStream64bit::SetWriteBehind).
    void SetWriteBehind(bool Value);
    // Writes what is collected; false when any write so far failed.
    bool Flush();

    // The stream lock for users that share one stream between threads; the
    // stream's own operations do not take it. Re-entrant. Enter waits at most
    // TimeOutMS and logs a failure; Leave by a thread that does not hold the
    // lock is logged and ignored.
    bool EnterCriticalArea(int TimeOutMS = 10000);
    void LeaveCriticalArea();

    const QString& FileName() const { return FFileName; }
    uint16_t Mode() const { return FMode; }
    bool Buffered() const { return FBuffered; }
    bool IsOpen() const { return FFileStream != nullptr; }
    bool IsReadOnly() const { return FIsReadOnly; }
    bool IsDirty() const { return FIsDirty; }

    // The file size, cached until the next write; 0 when closed.
    int64_t Size() { return FMerkerSize >= 0 && FFileStream ? FMerkerSize : SizeUncached(); }
    // Negative sizes are ignored.
    void SetSize(int64_t Value);
    int64_t Position() const { return FFileStream ? FFileStream->Position() : 0; }
    void SetPosition(int64_t Value);

    // Count bytes; the result is the number of bytes written or read.
    int32_t WriteBuffer(const void* Buffer, int32_t Count);
    int32_t ReadBuffer(void* Buffer, int32_t Count);

    // The typed writes return whether all bytes went to the file. Inline: a
    // step file is written as many small values, nearly all of them straight
    // into the write-behind buffer.
    bool WriteShortInt(int8_t Value) { return WriteValue(Value); }
    bool WriteByte(uint8_t Value) { return WriteValue(Value); }
    bool WriteSmallInt(int16_t Value) { return WriteValue(Value); }
    bool WriteWord(uint16_t Value) { return WriteValue(Value); }
    bool WriteInteger(int32_t Value) { return WriteValue(Value); }
    bool WriteInt64(int64_t Value) { return WriteValue(Value); }
    bool WriteFloat(double Value) {
        uint64_t bits;
        std::memcpy(&bits, &Value, sizeof bits);
        return WriteValue(bits);
    }
    bool WriteBoolean(bool Value) { return WriteValue(uint8_t(Value ? 1 : 0)); }
    // Integer count of UTF-16 code units, then the code units.
    bool WriteString(const QString& Value);
    // Integer count, then the bytes.
    bool WriteByteArray(const TDynByteArray& Value);
    // The position after the check value (32 bits) as check value, then the
    // string.
    bool WriteIndexString(const QString& Value);

    // Inline: a step file is read as many small values, nearly all of
    // them straight from the read-ahead buffer.
    int8_t ReadShortInt() { return ReadValue<int8_t>("ReadShortInt"); }
    uint8_t ReadByte() { return ReadValue<uint8_t>("ReadByte"); }
    int16_t ReadSmallInt() { return ReadValue<int16_t>("ReadSmallInt"); }
    uint16_t ReadWord() { return ReadValue<uint16_t>("ReadWord"); }
    int32_t ReadInteger() { return ReadValue<int32_t>("ReadInteger"); }
    int64_t ReadInt64() { return ReadValue<int64_t>("ReadInt64"); }
    double ReadFloat() {
        const uint64_t bits = ReadValue<uint64_t>("ReadFloat");
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    bool ReadBoolean() { return ReadValue<uint8_t>("ReadBoolean") != 0; }
    // A value whose bytes are not all in the file reads as 0 and a string
    // with a negative count or a count larger than the bytes left as "" (the
    // position then stays right after the count); either is logged and sets
    // ReadFailed, as a damaged byte array does.
    QString ReadString();
    // False, an empty array and a logged error for a negative count or one
    // larger than the bytes left (the position stays right after the count).
    bool ReadByteArray(TDynByteArray& Value);
    // True when the check value is right and the string equals Value
    // ignoring case. A wrong check value is reported in the program's message
    // box on the main thread and only logged on other threads.
    bool ReadIndexString(const QString& Value);

    // The next Count bytes when they lie in the read-ahead buffer, without
    // moving (a reader that decodes a run of fixed values itself, then moves
    // past them); nullptr otherwise.
    const uint8_t* PeekBuffered(int64_t Count) const {
        return FFileStream && !FValueSpans ? FFileStream->BufferedAt(Count) : nullptr;
    }
    // All bytes of the read-ahead buffer from the position on, without
    // moving, and their count (a reader that decodes many records in place,
    // then moves past those it took); nullptr and 0 when none lie there.
    const uint8_t* PeekBufferedAll(int64_t& Count) const {
        Count = 0;
        return FFileStream && !FValueSpans ? FFileStream->BufferedFrom(Count) : nullptr;
    }

    // Where the bytes of one value read lie: [From, To).
    struct TValueSpan {
        int64_t From = 0;
        int64_t To = 0;
    };
    // While Spans is set, every value read (a typed value, a string, a byte
    // array, a buffer) is noted there as it is read, a value read inside
    // another (the count of a string) as part of the outer one; the peeks
    // then give nothing, so that readers that decode runs in place read value
    // by value. nullptr ends the noting.
    void NoteValuesRead(std::vector<TValueSpan>* Spans) {
        FValueSpans = Spans;
        FValueDepth = 0;
    }

    // Whether a read since opening (or the last ClearReadFailed) met a
    // damaged or cut-short value.
    bool ReadFailed() const { return FReadFailed; }
    void ClearReadFailed() { FReadFailed = false; }

    // Logs through the log hook with this stream's source.
    static void LogStreamMessage(const QString& Text);

protected:
    int64_t SizeUncached();
    // Reads exactly Count bytes into Buffer; missing bytes become 0. Returns
    // the number of bytes actually read.
    int64_t ReadFixed(void* Buffer, int64_t Count);
    bool WriteAll(const void* Buffer, int64_t Count);

private:
    template <typename T> bool WriteValue(T Value) {
        const T le = qToLittleEndian(Value);
        FIsDirty = true;
        FMerkerSize = -1;
        if (FFileStream && FFileStream->WriteToBuffer(&le, int64_t(sizeof(T))))
            return true;
        return WriteBuffer(&le, int32_t(sizeof(T))) == int32_t(sizeof(T));
    }
    // Reads one fixed-size value: when its bytes are not all there, logs the
    // damage, sets the read failure and gives 0 (never part of a value).
    // Notes the value read while it lives, when values are noted.
    class TValueNote {
    public:
        explicit TValueNote(TZRLFileStream& S) : fS(S), fFrom(S.FValueSpans ? S.Position() : 0) {
            ++fS.FValueDepth;
        }
        ~TValueNote() {
            if (--fS.FValueDepth == 0 && fS.FValueSpans)
                fS.FValueSpans->push_back({fFrom, fS.Position()});
        }
        TValueNote(const TValueNote&) = delete;
        TValueNote& operator=(const TValueNote&) = delete;

    private:
        TZRLFileStream& fS;
        int64_t fFrom;
    };
    template <typename T> T ReadValue(const char* What) {
        if (FValueSpans) [[unlikely]] {
            TValueNote note(*this);
            return ReadValueAsIs<T>(What);
        }
        return ReadValueAsIs<T>(What);
    }
    template <typename T> T ReadValueAsIs(const char* What) {
        T raw;
        if (FFileStream && FFileStream->ReadFromBuffer(&raw, int64_t(sizeof(T))))
            return qFromLittleEndian(raw);
        return ReadValueUnbuffered<T>(What);
    }
    // The same for a value that does not lie whole in the read-ahead buffer.
    template <typename T> T ReadValueUnbuffered(const char* What);
    void ReportDamagedRead(const char* What, const QString& Detail);

    std::unique_ptr<TFileStream64bit> FFileStream;
    QString FFileName;
    uint16_t FMode;
    bool FIsDirty = false;
    bool FBuffered;
    bool FIsReadOnly = false;
    bool FReadFailed = false;
    int64_t FMerkerSize = -1;
    std::vector<TValueSpan>* FValueSpans = nullptr;
    int FValueDepth = 0;

    // A plain mutex and condition variable rather than a timed mutex: the
    // owner is tracked here anyway, and thread checkers see every wait.
    std::mutex FLock;
    std::condition_variable FLockFree;
    std::atomic<std::thread::id> FLockOwner{};
    int FLockDepth = 0;
};

// Compares two texts ignoring the case of the ASCII letters only.
bool SameTextAscii(const QString& A, const QString& B);

// Converts between text and the 8-bit code page of older files
// (Windows-1252). Characters the code page does not hold become "?".
QString DecodeWindows1252(const char* Data, int64_t Length);
// One chunk of an 8-bit text line: line breaks are skipped only before the
// line's first byte (so a CR at the start of a later chunk ends the line);
// the chunk's text up to a NUL or the CR is appended to Line. Answers the
// offset of the CR in the chunk, or -1 when the line goes on.
int64_t AppendLine8Chunk(const char* Chunk, int64_t Got, bool& AtLineStart, QString& Line);
QByteArray EncodeWindows1252(const QString& Text);

// The line-oriented stream under the section text file.
class TZRLStringFileStream : public TZRLFileStream {
public:
    using TZRLFileStream::TZRLFileStream;

    // Reads one 8-bit line (ending in CR; a following LF is skipped by the
    // next call) in chunks of 255 bytes while fewer than
    // SearchRangeLineLengthLimit bytes were read (unsigned: -1 no limit, 0 one
    // chunk).
    QString ReadLine(int32_t SearchRangeLineLengthLimit = -1);
    // Writes the text in the 8-bit code page, then CR LF. False when not all
    // bytes reached the file.
    bool WriteLine(const QString& Value);
    // Reads one UTF-16 line (ending in CR or LF, leading line breaks skipped)
    // in chunks of 65 characters; a limit above 0 stops after that many
    // characters (counted in whole chunks) and leaves the rest of the line.
    QString ReadLineW(int32_t SearchRangeLineLengthLimit = -1);
    // Writes the UTF-16 code units, then CR LF; an empty text writes nothing.
    bool WriteLineW(const QString& Value);
};

} // namespace marlith
