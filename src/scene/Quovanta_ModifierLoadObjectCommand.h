#pragma once

// The modifier image load command: the image the modifier device of its
// address applies to objects as a displacement or texture-coordinate
// effect, what the image moves (its target), how it is looked up (its
// source) and its texture addressing. The image comes from the shared image
// cache, which counts the command as a user while it holds it.

#include "scene/Quovanta_Commands.h"

#include <array>

namespace marlith {

// Positions of the renderer's modifier image enumerations.
enum TQuovantaModifierImageAddressing : uint8_t { qiaClamp, qiaWrap, qiaMirror };
inline constexpr int32_t QuovantaModifierTarget_PosX = 0;
inline constexpr int32_t QuovantaModifierTarget_PosZ = 2;
inline constexpr int32_t QuovantaModifierSource_VertexPos = 0;

class TQuovantaModifierLoadObjectCommand : public TQuovantaCustomLoadObjectCommand {
public:
    using TQuovantaCustomLoadObjectCommand::TQuovantaCustomLoadObjectCommand;
    ~TQuovantaModifierLoadObjectCommand() override;
    static TCommandClass Class();

    bool HasModifierImage() const { return FHasModifierImage; }
    QString ModifierImageFile() const { return FModifierImageFile; }
    // Takes the image from the cache; the same name in other letter case
    // changes nothing.
    void SetModifierImageFile(const QString& Value);
    int32_t ModifierTarget() const { return FModifierTarget; }
    void SetModifierTarget(int32_t Value) { FModifierTarget = uint8_t(Value); }
    int32_t ModifierSource() const { return FModifierSource; }
    void SetModifierSource(int32_t Value) { FModifierSource = uint8_t(Value); }
    // X, Y and Z (0..2); another index answers wrap and is not set.
    int32_t GetImageAddressing(int32_t Index) const;
    void SetImageAddressing(int32_t Index, int32_t Value);

    // Reloads a changed image (or every image with Rebuild).
    void Reload(bool Rebuild);

    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 4 : 0; }
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    // Ordinals here, where the section text stores identifiers; an ordinal
    // outside its enumeration refuses the record.
    bool BinaryReadData(TZRLFileStream& Datei) override;
    void BinaryWriteData(TZRLFileStream& Datei) override;
    void LoadReferenceDataFromCommand(TCustomCommand* ACommand, bool Also_Dauer) override;
    QString GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) override;
    bool UsedFileNamesToStringList(QStringList& AStringList) override;
    void UsedFilesWereUpdated() override;
    bool IsFileUsed(const QString& FileName) const override;
    // Edited only on a Quovanta track.
    TMehrSpurmodus CalcCommandMehrSpurModus(TSpurControlView* SpurControl, TScanCommandMode Mode) override;
    bool CommandMehrSpurModusVerarbeitung(TSpurControlView* SpurControl) override;
    // "No image" in the row while the command holds none, then the frame.
    void Paint(TSpurControlView* SpurControl, int32_t Ebene, QPainter* SpurGraph) override;

private:
    void ReleaseImage();

    bool FHasModifierImage = false;
    QString FModifierImageFile;
    uint8_t FModifierTarget = QuovantaModifierTarget_PosX;
    uint8_t FModifierSource = QuovantaModifierSource_VertexPos;
    std::array<uint8_t, 3> FImageAddressing{qiaClamp, qiaClamp, qiaClamp};
};

} // namespace marlith
