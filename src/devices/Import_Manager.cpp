#include "devices/Import_Manager.h"

#include "core/Datei_Stream.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/MessageBox.h"

namespace marlith {

namespace {

TML1CurveImportHooks& CurveImportHooks() {
    static TML1CurveImportHooks hooks;
    return hooks;
}

// Reads one source file, reporting a missing or short one; true when the
// whole buffer was read.
bool ReadReported(const QString& FileName, TML1CurveFileBuffer& Buffer) {
    const QString caption = QLatin1String(ML1CurveImportErrorCaption);
    switch (ReadML1CurveFile(FileName, Buffer)) {
    case TML1CurveFileRead::Ok:
        return true;
    case TML1CurveFileRead::NotFound:
        KTRMessageBox(FileName + QStringLiteral(" not found"), caption, MB_OK);
        return false;
    case TML1CurveFileRead::Short:
        KTRMessageBox(QStringLiteral("ReadBuffer failed"), caption, MB_OK);
        return false;
    }
    return false;
}

// Writes Count levels from Levels into the curve Name (values at indexes
// 0..Count-1; a longer existing curve keeps its remaining values).
void WriteCurve(const QString& Name, const uint8_t* Levels, int Count, int32_t (*Convert)(uint8_t)) {
    TCurve* curve = GlobalCurveManager()->Get_Curve(Name);
    if (!curve)
        return;
    for (int i = 0; i < Count; ++i)
        curve->SetValueAtPosititon(i, Convert(Levels[i]));
}

const uint8_t* Block(const TML1CurveFileBuffer& Buffer, int K) {
    return Buffer.data() + ML1CurveBlocksOffset + ML1CurveBlockSize * (K - 1);
}

int32_t Rising(uint8_t b) { return ML1RisingCurveValue(b); }
int32_t Falling(uint8_t b) { return ML1FallingCurveValue(b); }

} // namespace

void SetML1CurveImportHooks(TML1CurveImportHooks Hooks) { CurveImportHooks() = std::move(Hooks); }

TML1CurveFileRead ReadML1CurveFile(const QString& FileName, TML1CurveFileBuffer& Buffer) {
    if (!FileExistsFollowLink(FileName))
        return TML1CurveFileRead::NotFound;
    TZRLFileStream stream(FileName, fmOpenRead, false, true);
    if (!stream.IsOpen() || stream.ReadBuffer(Buffer.data(), ML1CurveFileSize) != ML1CurveFileSize)
        return TML1CurveFileRead::Short;
    return TML1CurveFileRead::Ok;
}

void TImportML1Curves::ImportFromFolders(const QString& SourcePath, const QString& DestPath) {
    TGlobalCurveManager* manager = GlobalCurveManager();
    // New curve files start without points: the import fills them.
    manager->InitializeNewCurves = false;
    TML1CurveFileBuffer buffer{};
    if (ReadReported(SourcePath + QStringLiteral("KTR.BLE"), buffer)) {
        for (int k = 1; k <= ML1CurveCount; ++k)
            WriteCurve(DestPath + QStringLiteral("Fade%1.CRV").arg(k), Block(buffer, k), ML1CurveBlockSize, Rising);
    }
    if (ReadReported(SourcePath + QStringLiteral("KTR.BLI"), buffer)) {
        const int half = ML1CurveBlockSize / 2;
        for (int k = 1; k <= ML1CurveCount; ++k)
            WriteCurve(DestPath + QStringLiteral("FlashUp%1.CRV").arg(k), Block(buffer, k), half, Rising);
        for (int k = 1; k <= ML1CurveCount; ++k)
            WriteCurve(DestPath + QStringLiteral("FlashDown%1.CRV").arg(k), Block(buffer, k) + half, half, Falling);
    }
    manager->InitializeNewCurves = true;
}

bool TImportML1Curves::Import() {
    QString source;
    QString dest;
    const TML1CurveImportHooks& hooks = CurveImportHooks();
    if (hooks.SelectFolders && hooks.SelectFolders(source, dest))
        ImportFromFolders(source, dest);
    return true;
}

} // namespace marlith
