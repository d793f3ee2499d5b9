#pragma once

// Curves: named fade shapes, each in a file of its own (".CRV"): a header
// (the identification text and a version) and a row of signed 32-bit values,
// each the fraction value / 2147483647. Fades look a curve up from playback
// threads, so a curve keeps its values in memory: reads take no lock, writes
// (main thread) go to memory and through to the file.

#include "core/DataFile.h"

#include <QString>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace marlith {

class TZRLFileStream;
class TGlobalCurveManager;

inline constexpr const char* CurveFileKennung = "KTR-Marlith2-Curve-file";
inline constexpr int32_t CurveValueOne = 2147483647;

class TCurve : public TDataFile {
public:
    TCurve(TDataFileList* AOwner, const QString& ACurveName);
    ~TCurve() override;

    QString GetCurveName() const { return GetDataFileName(); }
    QString CurveName() const { return GetCurveName(); }
    bool GetIsReadOnly() const;
    bool IsReadOnly() const { return GetIsReadOnly(); }
    int32_t NumValues() const { return FNumValues.load(std::memory_order_acquire); }
    int32_t Version() const { return FVersion; }
    int32_t DataOffset() const { return FDataOffset; }
    const QString& Kennung() const { return FKennung; }
    bool HasStream() const { return DataStream != nullptr; }

    // Fired (main thread) when the number of values changed.
    std::function<void(TCurve*)> OnNumValuesChanged;

    int32_t CalcNumValues();
    // Copies the file to AFileName, replacing it once the copy is whole;
    // false when the copy failed (an existing target is then unchanged).
    // Naming the curve's own file does nothing and answers true.
    bool CopyToFile(const QString& AFileName);

    int32_t GetValueAtPosition(int32_t APosition) const;
    void SetValueAtPosititon(int32_t APosition, int32_t Wert);
    double GetFaktorAtPosition(int32_t APosition) const;
    void SetFaktorAtPosititon(int32_t APosition, double Wert);
    double GetFaktorAtFaktorPos(double AFaktorPos) const;
    // The value between the stored ones at a relative position 0..1; runs
    // toward 1.0 behind the last value. Lock-free; any thread.
    // (Inline: a fade looks it up on every frame, and what it waits on is
    // the chain from the position to the factors it reads.)
    double GetSplineFaktorAtFaktorPos(double AFaktorPos) const {
        const int32_t n = NumValues();
        if (n <= 0 || !DataStream)
            return 0.0;
        const double p = std::clamp(AFaktorPos * n, 0.0, double(n));
        // (p lies in 0..n: the 64-bit index is the same number, and the
        // load takes it without widening.)
        const int64_t i = static_cast<int64_t>(p);
        const TFactorSlot* slots = FSlots.load(std::memory_order_acquire);
        // The factor and its rise to the next one come from one slot. Past
        // the values the curve runs to 1.0: decided by the count read here,
        // never by a stored rise (the last value's rise is not kept, and the
        // count may have grown since).
        double c;
        double rise;
        if (i + 1 < n) {
            const TFactorSlot& slot = slots[size_t(i)];
            c = LoadFactor(slot.Factor);
            rise = LoadFactor(slot.Rise);
        } else if (i < n) {
            c = LoadFactor(slots[size_t(i)].Factor);
            rise = 1.0 - c;
        } else {
            return 1.0;
        }
        return std::clamp(c + rise * (p - i), 0.0, 1.0);
    }

    // The same lookup, given a guess of the index of the value before the
    // place (AFaktorPos * NumValues() rounded down) that the caller finds
    // without waiting for AFaktorPos: the factor and its rise are read at
    // the guess while the place is still being computed, and only a branch
    // checks the guess (a wrong one costs the plain lookup). The same
    // values as the plain lookup.
    double GetSplineFaktorAtFaktorPos(double AFaktorPos, int64_t AIndexGuess) const {
        const int32_t n = NumValues();
        if (AIndexGuess >= 0 && AIndexGuess + 1 < n && DataStream) [[likely]] {
            const TFactorSlot& slot = FSlots.load(std::memory_order_acquire)[size_t(AIndexGuess)];
            const double c = LoadFactor(slot.Factor);
            const double rise = LoadFactor(slot.Rise);
            // Where the index of p is the guess, p lies within 0..n - 1 and
            // the plain lookup's clamp of p changes nothing.
            const double p = AFaktorPos * n;
            if (p >= 0.0 && static_cast<int64_t>(p) == AIndexGuess) [[likely]]
                return std::clamp(c + rise * (p - double(AIndexGuess)), 0.0, 1.0);
        }
        return GetSplineFaktorAtFaktorPos(AFaktorPos);
    }

    void BuildLinear(int32_t FromPos, int32_t ToPos, int32_t FromVal, int32_t ToVal);
    void BuildCosinus(int32_t FromPos, int32_t ToPos, int32_t FromVal, int32_t ToVal);
    void BuildSmooth(int32_t FromPos, int32_t ToPos, int32_t FromVal, int32_t ToVal);
    void BuildMirror(int32_t FromPos, int32_t ToPos);

private:
    // A factor read without a lock, straight into a floating-point register:
    // an aligned load of eight bytes is atomic on x86-64, and the compiler's
    // form of a relaxed std::atomic<double> load goes through an integer
    // register, a step the lookup of a fade waits on. The thread sanitizer
    // sees the plain atomic load.
    static double LoadFactor(const std::atomic<double>& Factor) {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__)
        static_assert(std::atomic<double>::is_always_lock_free && alignof(std::atomic<double>) == 8 &&
                      sizeof(std::atomic<double>) == 8);
        double value;
        asm("movsd %1, %0" : "=x"(value) : "m"(Factor));
        return value;
#else
        return Factor.load(std::memory_order_relaxed);
#endif
    }

    // The values in memory: readers load the block and the count without a
    // lock; a block that grows is replaced and the old one kept until the
    // curve goes, so a reader never meets freed memory.
    // Beside each value its factor (value / CurveValueOne) and the factor's
    // rise to the next value (next factor - factor, in double), kept when a
    // value is stored, so that a lookup on a playback thread divides and
    // subtracts nothing and finds both in one line of the cache.
    struct alignas(16) TFactorSlot {
        std::atomic<double> Factor;
        // Right once the next value is stored; the last value's rise is
        // never read.
        std::atomic<double> Rise;
    };
    struct TValueBlock {
        explicit TValueBlock(int32_t ACapacity);
        // Stores a value and its factor and brings the rises that depend on
        // the factor (the one before and its own) up to date.
        void Store(int32_t Index, int32_t Value) {
            const size_t k = size_t(Index);
            const double f = double(Value) / CurveValueOne;
            Values[k].store(Value, std::memory_order_relaxed);
            Slots[k].Factor.store(f, std::memory_order_relaxed);
            if (Index > 0)
                Slots[k - 1].Rise.store(f - Slots[k - 1].Factor.load(std::memory_order_relaxed),
                                        std::memory_order_relaxed);
            if (Index + 1 < Capacity)
                Slots[k].Rise.store(Slots[k + 1].Factor.load(std::memory_order_relaxed) - f,
                                    std::memory_order_relaxed);
        }
        int32_t Capacity;
        std::unique_ptr<std::atomic<int32_t>[]> Values;
        std::unique_ptr<TFactorSlot[]> Slots;
    };
    bool ReadHeader();
    void WriteHeader();
    void LoadValues();
    // Stores into memory (growing the block for an append).
    void StoreInMemory(int32_t Index, int32_t Value);
    // Makes a block (filled) the one readers use.
    void PublishBlock(TValueBlock* Block);
    int32_t ValueAt(int32_t Index) const;

    std::unique_ptr<TZRLFileStream> DataStream;
    QString FKennung;
    int32_t FVersion = -1;
    int32_t FDataOffset = -1;
    int64_t FDataSize = -1;
    std::atomic<int32_t> FNumValues{-1};
    std::atomic<TValueBlock*> FBlock{nullptr};
    // The slots of that block, published with it: a lookup reaches a factor
    // with one load fewer.
    std::atomic<const TFactorSlot*> FSlots{nullptr};
    std::vector<std::unique_ptr<TValueBlock>> FBlocks;
    std::mutex FWriteLock;
};

// What the curve manager uses of the windows above the show model; installed
// at start-up. Without them: no message box, no editor sheets, and a missing
// file counts as cancelled.
struct TCurveManagerHooks {
    std::function<void(const QString& Text, const QString& Caption, int TimeOutMS)> ShowMessage;
    std::function<bool(const QString& CurveName)> IsSheet_Open;
    std::function<void(const QString& CurveName)> Sheet_Open;
    // The file-not-found dialog: true with FileName set to the file to use
    // (an existing one, or a new name the user chose to create).
    std::function<bool(QString& FileName)> FileNotFound;
};
void SetCurveManagerHooks(TCurveManagerHooks Hooks);
// The hooks in place, so that a window can fill in its entries and keep the rest.
const TCurveManagerHooks& CurveManagerHooks();

class TGlobalCurveManager : public TDataFileList {
public:
    TGlobalCurveManager();
    ~TGlobalCurveManager() override;

    bool IsSupportedFile(const QString& FileName) const override;
    // The curve of a name, opened or created on demand; nullptr when the name
    // is empty or the user cancelled.
    TCurve* Get_Curve(const QString& ACurveName);
    TCurve* GetCurve(int Index) const;
    int CurveCount() const { return GetDataFileCount(); }

    // Whether newly created curve files get the default curve.
    bool InitializeNewCurves = true;

private:
    TCurve* Get_Curve(const QString& ACurveName, int Depth);
    void OpenSheet(TCurve* Curve);
};

// The program's one curve manager (created on first use).
TGlobalCurveManager* GlobalCurveManager();
void Initialize_Curve_Manager();
// The file name a curve is kept under for a name given with any ending or
// none: the folder, then the name with ".CRV" as its ending ("" for none).
QString CurveFileNameOf(const QString& ACurveName);
void Finalize_Curve_Manager();

} // namespace marlith
