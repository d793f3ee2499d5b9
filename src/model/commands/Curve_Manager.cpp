/*
 * Keeps curve files open and mirrors their values in memory. Successfully opening or creating a
 * file leads to LoadValues, which fills a block, publishes it and then sets the count. Lookups use
 * only the published memory and the count, while a write goes through SetValueAtPosititon, which
 * updates memory, then the file, then the count if the file grew. The Build functions shape a
 * curve by calling that setter point by point. The manager turns a name into one open curve and
 * falls back on the installed hooks when the file is missing.
 */
#include "model/commands/Curve_Manager.h"

#include "core/Datei_Stream.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen_FileTypes.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <cmath>
#include <numbers>

namespace marlith {

namespace {

TCurveManagerHooks& CurveHooks() {
    static TCurveManagerHooks hooks;
    return hooks;
}

std::unique_ptr<TGlobalCurveManager>& CurveManagerInstance() {
    static std::unique_ptr<TGlobalCurveManager> instance;
    return instance;
}

// The lower bound is -2147483647, not INT32_MIN, so that a clamped value divided by CurveValueOne
// never falls below -1.0.
int32_t ClampToCurveRange(int64_t Value) {
    return static_cast<int32_t>(std::clamp<int64_t>(Value, -int64_t(CurveValueOne), CurveValueOne));
}

int64_t RoundHalfEven(double Value) { return static_cast<int64_t>(std::nearbyint(Value)); }

} // namespace

// Replaces the whole set. To change one entry, copy CurveManagerHooks(), alter the copy and pass
// it back here.
void SetCurveManagerHooks(TCurveManagerHooks Hooks) { CurveHooks() = std::move(Hooks); }
const TCurveManagerHooks& CurveManagerHooks() { return CurveHooks(); }

// ---------------------------------------------------------------------------
// TCurve

TCurve::TValueBlock::TValueBlock(int32_t ACapacity)
    : Capacity(ACapacity), Values(std::make_unique<std::atomic<int32_t>[]>(size_t(ACapacity))),
      Slots(std::make_unique<TFactorSlot[]>(size_t(ACapacity))) {}

TCurve::TCurve(TDataFileList* AOwner, const QString& ACurveName) : TDataFile(AOwner) {
    SetDataFileName(ACurveName);
    if (FileExistsFollowLink(ACurveName)) {
        DataStream = std::make_unique<TZRLFileStream>(ACurveName, fmOpenReadWrite, false, true);
        if (!DataStream->IsOpen() || !ReadHeader()) {
            // The object survives a failed open: without a stream and with a count of 0 it reads
            // as 0 everywhere and ignores writes.
            if (CurveHooks().ShowMessage)
                CurveHooks().ShowMessage(QStringLiteral("This file is not a curve-file"), QStringLiteral("TCurve-error"),
                                         20000);
            DataStream.reset();
            FNumValues.store(0, std::memory_order_release);
        }
        return;
    }
    DataStream = std::make_unique<TZRLFileStream>(ACurveName, fmCreate, false, true);
    if (!DataStream->IsOpen()) {
        DataStream.reset();
        FNumValues.store(0, std::memory_order_release);
        return;
    }
    FVersion = 0;
    WriteHeader();
    // The default shape is written by appending positions 0 to 100, so it needs the count of 0
    // that WriteHeader has just established. An owner of another type, or none, leaves the curve
    // empty.
    auto* manager = dynamic_cast<TGlobalCurveManager*>(AOwner);
    if (manager && manager->InitializeNewCurves)
        BuildCosinus(0, 100, 0, CurveValueOne);
}

TCurve::~TCurve() {
    if (DataStream)
        DataStream->Close();
    DataStream.reset();
}

bool TCurve::GetIsReadOnly() const { return !DataStream || DataStream->IsReadOnly(); }

bool TCurve::ReadHeader() {
    if (!DataStream)
        return false;
    DataStream->SetPosition(0);
    FKennung = DataStream->ReadString();
    if (FKennung.compare(QLatin1String(CurveFileKennung), Qt::CaseInsensitive) != 0)
        return false;
    FVersion = DataStream->ReadInteger();
    // The values start wherever the header ends, so the offset is taken from the stream and
    // depends on reading text and version in the order WriteHeader writes them.
    FDataOffset = static_cast<int32_t>(DataStream->Position());
    LoadValues();
    return true;
}

void TCurve::WriteHeader() {
    if (!DataStream || DataStream->IsReadOnly())
        return;
    DataStream->SetPosition(0);
    DataStream->WriteString(QLatin1String(CurveFileKennung));
    DataStream->WriteInteger(FVersion);
    FDataOffset = static_cast<int32_t>(DataStream->Position());
    LoadValues();
}

void TCurve::LoadValues() {
    const int64_t size = DataStream ? DataStream->Size() : 0;
    const int32_t count = static_cast<int32_t>(std::max<int64_t>(0, (size - FDataOffset) / 4));
    // At least 128 places are reserved, so a new curve takes its 101 default values without
    // growing.
    auto block = std::make_unique<TValueBlock>(std::max(count, 128));
    if (count > 0) {
        std::vector<int32_t> raw(size_t(count), 0);
        DataStream->SetPosition(FDataOffset);
        DataStream->ReadBuffer(raw.data(), count * 4);
        for (int32_t i = 0; i < count; ++i)
            block->Store(i, raw[size_t(i)]);
    }
    // The block must be published before CalcNumValues raises the count; otherwise a reader could
    // see a count that its block does not cover.
    PublishBlock(block.get());
    FBlocks.push_back(std::move(block));
    CalcNumValues();
}

// The count comes from the file size, with an incomplete last value left out: 403 bytes behind the
// header make 100 values. During an append this runs with FWriteLock held, so an
// OnNumValuesChanged handler must not set values of the same curve.
int32_t TCurve::CalcNumValues() {
    FDataSize = DataStream ? std::max<int64_t>(0, DataStream->Size() - std::max(FDataOffset, 0)) : 0;
    const int32_t n = static_cast<int32_t>(FDataSize / 4);
    const int32_t old = FNumValues.exchange(n, std::memory_order_acq_rel);
    if (old != n && OnNumValuesChanged)
        OnNumValuesChanged(this);
    return n;
}

bool TCurve::CopyToFile(const QString& AFileName) {
    if (!DataStream || AFileName.isEmpty())
        return false;
    // The curve's own file (under any spelling of its path) is already the
    // copy: removing the target first would remove the curve.
    const QFileInfo source(GetCurveName());
    const QFileInfo target(AFileName);
    // canonicalFilePath is empty for a file that does not exist, hence the test for existence
    // first.
    if (target.exists() && source.canonicalFilePath() == target.canonicalFilePath())
        return true;
    if (!DataStream->EnterCriticalArea())
        return false;
    // What is written so far goes to the file first. (Closing and opening
    // the stream again would empty a curve made in this session: its
    // stream creates the file when it opens.)
    bool copied = DataStream->Flush();
    // The copy goes to a file of its own and replaces the target only once
    // it is whole: a failed copy leaves an existing target as it was.
    const QString part = AFileName + QStringLiteral(".part");
    // QFile::copy refuses to overwrite, so a leftover part file would make the copy fail.
    QFile::remove(part);
    copied = copied && QFile::copy(GetCurveName(), part);
    // The C library's rename replaces an existing target on Linux, which QFile::rename would
    // refuse to do.
    copied = copied && ::rename(QFile::encodeName(part).constData(), QFile::encodeName(AFileName).constData()) == 0;
    if (!copied) {
        QFile::remove(part);
        GlobalLog(QStringLiteral("Curve: copying ") + GetCurveName() + QStringLiteral(" to ") + AFileName +
                  QStringLiteral(" failed"));
    }
    DataStream->LeaveCriticalArea();
    return copied;
}

// Does not check Index: the caller must have read the count first and stay below it.
int32_t TCurve::ValueAt(int32_t Index) const {
    const TValueBlock* block = FBlock.load(std::memory_order_acquire);
    return block->Values[size_t(Index)].load(std::memory_order_relaxed);
}

int32_t TCurve::GetValueAtPosition(int32_t APosition) const {
    const int32_t n = NumValues();
    if (!DataStream || n <= 0)
        return 0;
    // Positions outside the curve give the nearest end value; BuildSmooth relies on this when it
    // looks two places back or ahead.
    return ValueAt(std::clamp(APosition, 0, n - 1));
}

void TCurve::StoreInMemory(int32_t Index, int32_t Value) {
    TValueBlock* block = FBlock.load(std::memory_order_acquire);
    // Doubling once is enough because the setter lets Index be at most the current count: index
    // 128 in a full block of 128 leads to one of 256. The old block stays in FBlocks for readers
    // still using it.
    if (Index >= block->Capacity) {
        auto grown = std::make_unique<TValueBlock>(block->Capacity * 2);
        for (int32_t i = 0; i < block->Capacity; ++i)
            grown->Store(i, block->Values[size_t(i)].load(std::memory_order_relaxed));
        block = grown.get();
        FBlocks.push_back(std::move(grown));
    }
    block->Store(Index, Value);
    PublishBlock(block);
}

void TCurve::PublishBlock(TValueBlock* Block) {
    FSlots.store(Block->Slots.get(), std::memory_order_release);
    FBlock.store(Block, std::memory_order_release);
}

void TCurve::SetValueAtPosititon(int32_t APosition, int32_t Wert) {
    if (!DataStream || DataStream->IsReadOnly())
        return;
    std::lock_guard<std::mutex> lock(FWriteLock);
    const int32_t n = NumValues();
    // Position n appends, anything beyond is dropped, so a curve has no gaps and must be built
    // upward from its end.
    if (APosition < 0 || APosition > n)
        return;
    const int64_t offset = int64_t(FDataOffset) + 4 * int64_t(APosition);
    if (!DataStream->EnterCriticalArea())
        return;
    // Checks the real file size as well, in case the file is shorter than the count suggests.
    if (offset > DataStream->Size()) {
        DataStream->LeaveCriticalArea();
        return;
    }
    // Memory first, so that the count published below covers the value.
    StoreInMemory(APosition, Wert);
    const int64_t oldSize = DataStream->Size();
    DataStream->SetPosition(offset);
    DataStream->WriteInteger(Wert);
    if (DataStream->Size() != oldSize)
        CalcNumValues();
    DataStream->LeaveCriticalArea();
}

double TCurve::GetFaktorAtPosition(int32_t APosition) const {
    return double(GetValueAtPosition(APosition)) / double(CurveValueOne);
}

void TCurve::SetFaktorAtPosititon(int32_t APosition, double Wert) {
    Wert = std::clamp(Wert, -1.0, 1.0);
    SetValueAtPosititon(APosition, ClampToCurveRange(RoundHalfEven(Wert * CurveValueOne)));
}

double TCurve::GetFaktorAtFaktorPos(double AFaktorPos) const {
    // With 101 values, 0.5 gives 50.5 and so position 50; 1.0 gives 101, which the lookup clamps
    // to the last position, 100.
    return GetFaktorAtPosition(static_cast<int32_t>(RoundHalfEven(AFaktorPos * NumValues())));
}

void TCurve::BuildLinear(int32_t FromPos, int32_t ToPos, int32_t FromVal, int32_t ToVal) {
    if (ToPos < FromPos)
        return;
    // A single point would otherwise divide by zero; with a span of 1 it simply gets FromVal.
    const double span = std::max(ToPos - FromPos, 1);
    for (int32_t p = FromPos; p <= ToPos; ++p)
        SetValueAtPosititon(p, ClampToCurveRange(RoundHalfEven(
                                   double(FromVal) + (p - FromPos) / span * (double(ToVal) - double(FromVal)))));
}

void TCurve::BuildCosinus(int32_t FromPos, int32_t ToPos, int32_t FromVal, int32_t ToVal) {
    if (ToPos <= FromPos)
        return;
    const double pi = std::numbers::pi;
    for (int32_t p = FromPos; p <= ToPos; ++p) {
        // The sine runs from -1 to 1, so the curve leaves FromVal and reaches ToVal flat. From 0
        // to CurveValueOne over 0..100, position 25 gets about 0.146, 50 about half and 100 the
        // full value.
        const double v = double(FromVal) + (double(ToVal) - double(FromVal)) / 2.0 *
                                               (std::sin(double(p - FromPos) / (ToPos - FromPos) * pi - pi / 2) + 1);
        SetValueAtPosititon(p, ClampToCurveRange(RoundHalfEven(v)));
    }
}

void TCurve::BuildSmooth(int32_t FromPos, int32_t ToPos, int32_t /*FromVal*/, int32_t /*ToVal*/) {
    if (ToPos <= FromPos)
        return;
    auto F = [this](int32_t i) { return GetFaktorAtPosition(i); };
    const double target = F(ToPos);
    double w = F(FromPos);
    double d = ((F(FromPos - 2) - F(FromPos - 1)) + (F(FromPos - 1) - F(FromPos))) / 2.0;
    for (int32_t p = FromPos + 1; p <= ToPos; ++p) {
        // A weighted mean with weights 2, 2, 3, 2 and 1, hence the 10: the even step still needed
        // to reach target, the previous step, the distance to the stored value and the next two
        // stored rises. Going upward, the values read ahead are not yet overwritten. The divisor
        // ToPos - p + 1 ends at 1, never 0.
        d = (2 * (target - w) / (ToPos - p + 1) + 2 * d + 3 * (F(p) - w) + 2 * (F(p + 1) - F(p)) +
             (F(p + 2) - F(p + 1))) /
            10.0;
        w = w + d;
        SetFaktorAtPosititon(p, w);
    }
}

void TCurve::BuildMirror(int32_t FromPos, int32_t ToPos) {
    const int32_t n = NumValues();
    if (n <= 0)
        return;
    // Turns the section by half a circle about its centre on the diagonal. With n = 100, positions
    // 20 and 80 give a + b = 1.0, so each gets 1.0 minus the other's old value. Both are read
    // before either is written, and sums are 64-bit because two full values overflow 32 bits.
    for (int32_t i = FromPos, j = ToPos; i <= j; ++i, --j) {
        const int64_t a = RoundHalfEven(double(i) / n * CurveValueOne);
        const int64_t b = RoundHalfEven(double(j) / n * CurveValueOne);
        const int64_t vi = GetValueAtPosition(i);
        const int64_t vj = GetValueAtPosition(j);
        SetValueAtPosititon(i, ClampToCurveRange(a + b - vj));
        if (j != i)
            SetValueAtPosititon(j, ClampToCurveRange(a + b - vi));
    }
}

// ---------------------------------------------------------------------------
// TGlobalCurveManager

TGlobalCurveManager::TGlobalCurveManager() {
    DataFileClass = [](TDataFileList* AOwner) -> TDataFile* { return new TCurve(AOwner, QString()); };
}

TGlobalCurveManager::~TGlobalCurveManager() { FreeAllDataFiles(); }

bool TGlobalCurveManager::IsSupportedFile(const QString& FileName) const {
    return ExtractFileExtAny(FileName).compare(QLatin1String(".crv"), Qt::CaseInsensitive) == 0;
}

// The unchecked cast requires that the list holds nothing but TCurve objects.
TCurve* TGlobalCurveManager::GetCurve(int Index) const { return static_cast<TCurve*>(GetDataFile(Index)); }

TCurve* TGlobalCurveManager::Get_Curve(const QString& ACurveName) { return Get_Curve(ACurveName, 0); }

void TGlobalCurveManager::OpenSheet(TCurve* Curve) {
    const TCurveManagerHooks& hooks = CurveHooks();
    // Without an IsSheet_Open hook, Sheet_Open is called on every request.
    if (hooks.Sheet_Open && !(hooks.IsSheet_Open && hooks.IsSheet_Open(Curve->GetCurveName())))
        hooks.Sheet_Open(Curve->GetCurveName());
}

QString CurveFileNameOf(const QString& ACurveName) {
    // The folder part, then the file name with its extension replaced.
    const QString fileName = ExtractFileNameAny(ACurveName);
    // The dot is sought in the file name alone: "v1.2/Soft" becomes "v1.2/Soft.CRV" and "Soft.txt"
    // becomes "Soft.CRV".
    const QString folder = ACurveName.left(ACurveName.size() - fileName.size());
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A name that already ends in ".crv" keeps its own spelling when that
    // file exists: on Linux "Fade.crv" and "Fade.CRV" are different files.
    if (dot > 0 && fileName.mid(dot).compare(QLatin1String(".CRV"), Qt::CaseInsensitive) == 0 &&
        FileExistsFollowLink(ACurveName))
        return ACurveName;
    const QString name = folder + (dot >= 0 ? fileName.left(dot) : fileName) + QStringLiteral(".CRV");
    return name == QLatin1String(".CRV") ? QString() : name;
}

TCurve* TGlobalCurveManager::Get_Curve(const QString& ACurveName, int Depth) {
    const QString name = CurveFileNameOf(ACurveName);
    if (name.isEmpty())
        return nullptr;
    {
        auto lock = LockAccess();
        for (int i = 0; i < GetDataFileCount(); ++i) {
            TCurve* curve = GetCurve(i);
            if (curve && curve->GetCurveName().compare(name, Qt::CaseInsensitive) == 0) {
                // The list is unlocked before the hook runs, so window code is not called under
                // the lock.
                lock.unlock();
                OpenSheet(curve);
                return curve;
            }
        }
    }
    if (FileExistsFollowLink(name)) {
        auto* curve = new TCurve(this, name);
        OpenSheet(curve);
        return curve;
    }
    QString chosen = name;
    // An existing choice is resolved again from the start: picking "x.dat" looks for "x.CRV",
    // which may be missing too and ask once more. The depth limit ends this after nine questions.
    if (Depth > 8 || !CurveHooks().FileNotFound || !CurveHooks().FileNotFound(chosen))
        return nullptr;
    if (FileExistsFollowLink(chosen))
        return Get_Curve(chosen, Depth + 1);
    auto* curve = new TCurve(this, chosen);
    OpenSheet(curve);
    return curve;
}

TGlobalCurveManager* GlobalCurveManager() {
    std::unique_ptr<TGlobalCurveManager>& instance = CurveManagerInstance();
    if (!instance)
        instance = std::make_unique<TGlobalCurveManager>();
    return instance.get();
}

void Initialize_Curve_Manager() { GlobalCurveManager(); }

// A later GlobalCurveManager call builds a new manager, with InitializeNewCurves back at true.
void Finalize_Curve_Manager() { CurveManagerInstance().reset(); }

} // namespace marlith
