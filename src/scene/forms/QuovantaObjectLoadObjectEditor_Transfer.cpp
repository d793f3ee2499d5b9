/*
 * Moves load-object settings between the editor's working copy and commands.
 * LoadObjectWorkingCopyFrom fills the copy from one command. TransferLoadObjectValues then
 * compares that copy, and some fields read straight from the view, with a target command and
 * writes the groups whose selection box applies and whose value differs. Its result records what
 * changed, and FinishLoadObjectTransfer turns that into a reload, a device update and a vertex
 * adjustment, so it must follow the transfer on the same command. The other functions give the
 * tables, name lists, defaults, presets and small calculations behind the editor's fields.
 */
#include "scene/forms/QuovantaObjectLoadObjectEditor_Transfer.h"

#include "core/Globale_Definitionen_Designtime.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/commands/CommandList_Manager.h"
#include "scene/Quovanta_SetParametersCommand.h"
#include "render/devices/ZRL_Renderer_Types_Tables.h"
#include "render/devices/ZRL_Renderer_Types_ShaderAnnotations.h"
#include "render/devices/ZRL_Renderer_Types_Formats.h"

#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>

namespace marlith {

namespace {

// The brackets let a caller append the text directly to a name: "Permanent" with true is announced
// as "Permanent[ON]".
QString LoadOnOff(bool Value) {
    return Value ? QStringLiteral("[ON]") : QStringLiteral("[OFF]");
}

// Falls back to the bare number when there is no global media manager, so a description can still
// be built. The media callers multiply milliseconds by 10000 first: 1500 ms arrive here as
// 15000000.
QString LoadTimeText(int64_t Position) {
    const TGlobalMediaManager* gmm = GlobalMediaManager();
    return gmm ? gmm->PositionToTimeStr(Position, true) : QString::number(Position);
}

// Shortens a path for announcements: "a/b/c.png" gives "c.png", and an empty path gives an empty
// text. The full path still goes to the setters.
QString LoadNamePart(const QString& File) {
    return QFileInfo(File).fileName();
}

// Equal at single-precision tolerance: the difference at most the larger of
// 0.0001 and 0.0001 times the smaller magnitude.
bool LoadSameSingle(float A, float B) {
    // For 1000 and 1000.05 the tolerance is about 0.1 and they count as equal; for 0.5 and 0.5002
    // it stays at 0.0001 and they differ. If one side is not a number the final comparison fails,
    // so the values count as different.
    const float tolerance = std::max(0.0001f, 0.0001f * std::min(std::fabs(A), std::fabs(B)));
    return std::fabs(A - B) <= tolerance;
}

// The texture size of a slot or a shader mask: size index and free size.
template <typename TA, typename TB>
bool SameTextureSize(const TA& A, const TB& B) {
    // Both types just need the three size fields, so the same test serves image slots and shader
    // mask records. These are whole numbers and are compared exactly.
    return A.ImageTextureSize_Index == B.ImageTextureSize_Index && A.ImageTextureSizeX == B.ImageTextureSizeX &&
           A.ImageTextureSizeY == B.ImageTextureSizeY;
}
template <typename TA, typename TB>
void CopyTextureSize(TA& To, const TB& From) {
    // Used for shader mask records, which the transfer writes in place. Image slots belong to the
    // command's settings and get the same three values through its setters.
    To.ImageTextureSize_Index = From.ImageTextureSize_Index;
    To.ImageTextureSizeX = From.ImageTextureSizeX;
    To.ImageTextureSizeY = From.ImageTextureSizeY;
}

// One shader mask record's rules, each group with its box in the mask's
// frame; true when anything was written.
template <typename TAnnounce>
bool TransferShaderMaskRecord(const TLoadObjectTransferHost& Host, const ILoadObjectEditorView& View,
                              TQuovantaObjectLoadObjectCommand& C, int32_t Index,
                              const TQuovantaObjectLoadObject_ShaderMask_ImageData& Want,
                              TQuovantaObjectLoadObject_ShaderMask_ImageData& Now, TAnnounce&& Announce) {
    // Each mask has its own frame with boxes of the same names, so the frame name must come first:
    // mask 2 asks for "Frame_SingleShaderMaskEditor2.CheckBox_Selected_MaskFile".
    const QString frame = LoadObjectShaderMaskFrameName(Index) + QLatin1Char('.');
    // The bracket is left open on purpose; the suffix handed to each rule closes it, as in
    // "ShaderMask[2" plus "].Size[..]".
    const QString prefix = QStringLiteral("ShaderMask[%1").arg(Index);
    const TZRL_ShaderMaskLevel_SetParametersStatus& w = Want.BaseRenderStatus;
    // A reference, not a copy: the render-state rules below write through it straight into the
    // command's record.
    TZRL_ShaderMaskLevel_SetParametersStatus& n = Now.BaseRenderStatus;
    bool written = false;
    // Decides one group and announces it, but leaves the assignment to the caller. The difference
    // is tested first, so the host is not asked about equal groups. The announcement comes before
    // the caller writes, while the record still holds its old values.
    auto rule = [&](const char* Box, bool Differs, const char* Suffix) {
        if (!Differs || !Host.Applies(&C, View.Selected(frame + QLatin1String(Box))))
            return false;
        Announce(prefix + QLatin1String(Suffix));
        written = true;
        return true;
    };
    // The kind of source and its file move as one group, so a record cannot end up with the new
    // file and the old kind. File names are compared without case; a name that differs only in
    // case is taken over just when one of the three switches differs too.
    if (rule("CheckBox_Selected_MaskFile",
             Now.RenderTarget != Want.RenderTarget || Now.VideoPlayback != Want.VideoPlayback || Now.Cubemap != Want.Cubemap ||
                 Now.ImageInfos.RGBFileName.compare(Want.ImageInfos.RGBFileName, Qt::CaseInsensitive) != 0,
             "].Is[..]")) {
        Now.RenderTarget = Want.RenderTarget;
        Now.VideoPlayback = Want.VideoPlayback;
        Now.Cubemap = Want.Cubemap;
        Now.ImageInfos.RGBFileName = Want.ImageInfos.RGBFileName;
    }
    // The alpha file and the switch that modulates it with the colours belong to one box. Either
    // difference writes both values.
    if (rule("CheckBox_Selected_MaskAlphaSourcefile",
             Now.ImageInfos.ModulateAlphaImageWithRGB != Want.ImageInfos.ModulateAlphaImageWithRGB ||
                 Now.ImageInfos.AlphaFileName.compare(Want.ImageInfos.AlphaFileName, Qt::CaseInsensitive) != 0,
             "].Enabled[..]")) {
        Now.ImageInfos.ModulateAlphaImageWithRGB = Want.ImageInfos.ModulateAlphaImageWithRGB;
        Now.ImageInfos.AlphaFileName = Want.ImageInfos.AlphaFileName;
    }
    // The ratio is compared exactly here, while the ratio of image slot 0 is compared with the
    // tolerance of LoadSameSingle because it comes from a text field.
    if (rule("CheckBox_Selected_MaskAspectRatio",
             Now.ImageAspectRatioType != Want.ImageAspectRatioType || Now.ImageAspectRatio != Want.ImageAspectRatio,
             "].Aspectratio[..]")) {
        Now.ImageAspectRatioType = Want.ImageAspectRatioType;
        Now.ImageAspectRatio = Want.ImageAspectRatio;
    }
    if (rule("CheckBox_Selected_MaskTexture", !SameTextureSize(Now, Want), "].Size[..]"))
        CopyTextureSize(Now, Want);
    if (rule("CheckBox_Selected_MaskMipmapCount", Now.ImageMipmapCount != Want.ImageMipmapCount, "].Mipmaps[..]"))
        Now.ImageMipmapCount = Want.ImageMipmapCount;
    if (rule("CheckBox_Selected_MaskAlphaChannel",
             Now.ImageInfos.ImageAlphaCalcMethod != Want.ImageInfos.ImageAlphaCalcMethod ||
                 Now.ImageInfos.ImageAlphaZeroIfNeighborPixelZero != Want.ImageInfos.ImageAlphaZeroIfNeighborPixelZero,
             "].AlphaCalc[..]")) {
        Now.ImageInfos.ImageAlphaCalcMethod = Want.ImageInfos.ImageAlphaCalcMethod;
        Now.ImageInfos.ImageAlphaZeroIfNeighborPixelZero = Want.ImageInfos.ImageAlphaZeroIfNeighborPixelZero;
    }
    if (rule("CheckBox_Selected_MaskCompressed", Now.UseTextureCompression != Want.UseTextureCompression,
             "].UseTextureCompression[..]"))
        Now.UseTextureCompression = Want.UseTextureCompression;
    // The same box name without a frame in front guards the render-target formats of image slots 1
    // and 2 in TransferLoadObjectValues. The frame prefix keeps the two apart.
    if (rule("CheckBox_Selected_Mask_Rendertarget", Now.ImageInfos.Format != Want.ImageInfos.Format, "].Format[..]"))
        Now.ImageInfos.Format = Want.ImageInfos.Format;
    // One differing filter value carries over the four of them, so the sampler settings stay a
    // matching set.
    if (rule("CheckBox_Selected_MaskTexFilter",
             n.TexFilterMIN != w.TexFilterMIN || n.TexFilterMAG != w.TexFilterMAG || n.TexFilterMIP != w.TexFilterMIP ||
                 n.MaxAnisotropy != w.MaxAnisotropy,
             "].Renderstate[..]")) {
        n.TexFilterMIN = w.TexFilterMIN;
        n.TexFilterMAG = w.TexFilterMAG;
        n.TexFilterMIP = w.TexFilterMIP;
        n.MaxAnisotropy = w.MaxAnisotropy;
    }
    if (rule("CheckBox_Selected_MaskTexAddressing", n.TexAddressU != w.TexAddressU || n.TexAddressV != w.TexAddressV,
             "].TexAddressUV[..]")) {
        n.TexAddressU = w.TexAddressU;
        n.TexAddressV = w.TexAddressV;
    }
    // Operations and arguments are written together, since an operation combined with the
    // arguments of another setup would blend differently.
    if (rule("CheckBox_Selected_MaskTexOperation",
             n.TexColorOp != w.TexColorOp || n.TexColorArg1 != w.TexColorArg1 || n.TexColorArg2 != w.TexColorArg2 ||
                 n.TexAlphaOp != w.TexAlphaOp || n.TexAlphaArg1 != w.TexAlphaArg1 || n.TexAlphaArg2 != w.TexAlphaArg2,
             "].Blendstate[..]")) {
        n.TexColorOp = w.TexColorOp;
        n.TexColorArg1 = w.TexColorArg1;
        n.TexColorArg2 = w.TexColorArg2;
        n.TexAlphaOp = w.TexAlphaOp;
        n.TexAlphaArg1 = w.TexAlphaArg1;
        n.TexAlphaArg2 = w.TexAlphaArg2;
    }
    if (rule("CheckBox_Selected_Mask_AutoTexCoordGen", n.TexCoordOp != w.TexCoordOp, "].TexCoordOp[..]"))
        n.TexCoordOp = w.TexCoordOp;
    // True when at least one group was written. The caller uses it to force an image reload, so a
    // new group must go through the rule above to be counted.
    return written;
}

} // namespace

// The position in this table is also the position in the name lists built from it, so an inserted
// entry shifts both. Entry 0 holds the value 0 instead of a named format. A8R8G8B8 has its own
// entry at position 1, although the texture list also names it as the default at position 0.
const std::array<int32_t, 13> RendertargetFormatTable = {
    0, D3DFMT_A8R8G8B8, D3DFMT_A2R10G10B10, D3DFMT_A2B10G10R10, D3DFMT_X8R8G8B8, D3DFMT_X8B8G8R8, D3DFMT_A1R5G5B5,
    D3DFMT_X1R5G5B5, D3DFMT_A32B32G32R32F, D3DFMT_A16B16G16R16F, D3DFMT_A16B16G16R16, D3DFMT_R32F, D3DFMT_R16F};
// Works like the table above: the index is the position in the list of
// LoadObjectDepthBufferFormatNames, and entry 0 again holds 0 rather than a named format.
const std::array<int32_t, 6> DepthBufferFormatTable = {0, D3DFMT_D32, D3DFMT_D15S1, D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D16};
const std::array<QString, 13> LoadObjectAlphaCalcNames = {
    QStringLiteral("Color-map: Image-Alpha"),          QStringLiteral("Color-map: A = 1, if (color <> 0)"),
    QStringLiteral("Color-map: A = 1"),                QStringLiteral("Color-map: A = R"),
    QStringLiteral("Color-map: A = G"),                QStringLiteral("Color-map: A = B"),
    QStringLiteral("Color-map: A = mean average(RGB)"), QStringLiteral("Color-map: A = min(RGB)"),
    QStringLiteral("Color-map: A = max(RGB)"),         QStringLiteral("Color-map: A = sum(RGB)"),
    QStringLiteral("Bump-map: dU-dV"),                 QStringLiteral("Bump-map: dU-dV-Luminance"),
    QStringLiteral("Color-map: RGB without Alpha")};

// Most entries are single bits, but the four optimisation levels share the two bits 0x4000 and
// 0x8000: level 0 sets the first, level 3 the second, level 2 both and level 1 neither. That is
// why a flag's state must be read through LoadObjectCompilerFlagShown and not with a plain bit
// test.
const std::array<TLoadObjectCompilerFlag, 16> LoadObjectCompilerFlags{{
    {"D3DXSHADER_AVOID_FLOW_CONTROL", 0x200},
    {"D3DXSHADER_DEBUG", 0x1},
    {"D3DXSHADER_ENABLE_BACKWARDS_COMPATIBILITY", 0x1000},
    {"D3DXSHADER_FORCE_PS_SOFTWARE_NOOPT", 0x80},
    {"D3DXSHADER_FORCE_VS_SOFTWARE_NOOPT", 0x40},
    {"D3DXSHADER_IEEE_STRICTNESS", 0x2000},
    {"D3DXSHADER_NO_PRESHADER", 0x100},
    {"D3DXSHADER_OPTIMIZATION_LEVEL0", 0x4000},
    {"D3DXSHADER_OPTIMIZATION_LEVEL1", 0},
    {"D3DXSHADER_OPTIMIZATION_LEVEL2", 0xC000},
    {"D3DXSHADER_OPTIMIZATION_LEVEL3", 0x8000},
    {"D3DXSHADER_PARTIALPRECISION", 0x20},
    {"D3DXSHADER_PREFER_FLOW_CONTROL", 0x400},
    {"D3DXSHADER_SKIPOPTIMIZATION", 0x4},
    {"D3DXSHADER_SKIPVALIDATION", 0x2},
    {"D3DXSHADER_USE_LEGACY_D3DX9_31_DLL", 0x10000},
}};

// Tells whether the entry with this value counts as set in the flags. Exactly one of the four
// optimisation levels is shown for a given flag word, because the two level bits are compared as a
// whole.
bool LoadObjectCompilerFlagShown(uint32_t Flags, uint32_t Value) {
    constexpr uint32_t OptimizationLevels = 0xC000;
    // With flags 0xC000 just level 2 matches; a plain bit test would also show level 0 (0x4000)
    // and level 3 (0x8000). The value 0 stands for level 1 and matches when both bits are clear,
    // so flags of 0x1 show debug and level 1.
    if (Value == 0 || (Value & OptimizationLevels) != 0)
        return (Flags & OptimizationLevels) == Value;
    // The remaining flags are independent of each other, so their own bit is enough.
    return (Flags & Value) == Value;
}

QStringList LoadObjectRendertargetSizeTypeNames() {
    return {QStringLiteral("Manual"), QStringLiteral("Size of Backbuffer"), QStringLiteral("Size of Image"),
            QStringLiteral("Size of Mask0"), QStringLiteral("Size of Mask1")};
}

QStringList LoadObjectTextureFormatNames() {
    QStringList names{QStringLiteral("A8R8G8B8 (default)")};
    // Starts at 1 because the fixed text above takes the place of the zero entry. The list still
    // has one name per table entry, so its positions can be used as table indexes.
    for (size_t i = 1; i < RendertargetFormatTable.size(); ++i)
        names << D3DFormatToStr(D3DFORMAT(RendertargetFormatTable[i]));
    return names;
}

QStringList LoadObjectMotionBlurFormatNames() {
    QStringList names;
    // Runs over the whole table, zero entry included, so position 0 shows whatever D3DFormatToStr
    // gives for 0 and not the default text of the texture list.
    for (const int32_t f : RendertargetFormatTable)
        names << D3DFormatToStr(D3DFORMAT(f));
    return names;
}

QStringList LoadObjectDepthBufferFormatNames() {
    QStringList names;
    // One name per entry in table order, which lets LoadObjectFormatIndex find the list position
    // of a stored format.
    for (const int32_t f : DepthBufferFormatTable)
        names << D3DFormatToStr(D3DFORMAT(f));
    return names;
}

// Finds the list position of a format by a linear search; in the render-target table D3DFMT_R32F
// gives 11. A format that is not in the table gives 0, the same as format 0 itself, so the result
// cannot tell an unknown format from the first entry.
int32_t LoadObjectFormatIndex(const int32_t* Table, size_t Count, int32_t Format) {
    const int32_t* found = std::find(Table, Table + Count, Format);
    return found == Table + Count ? 0 : int32_t(found - Table);
}

// Describes the smallest mipmap level that a texture of this size index reaches with the given
// count. The counts 0 and 1 have their own texts and need no size.
QString LoadObjectMipmapInfo(int32_t SizeIndex, int32_t Count) {
    if (Count == 0)
        return QStringLiteral("by driver...");
    if (Count == 1)
        return QStringLiteral("no mipmaps");
    // A step down in the size index halves the edge. Index 9 (512 pixels) with 4 mipmaps ends at 9
    // - 4 + 1 = 6, which is 64 pixels. The clamp covers counts that run past the smallest size,
    // such as index 3 with 8 mipmaps, and keeps the access within entries 0 to 12.
    const int32_t smallest = std::clamp(SizeIndex - Count + 1, 0, 12);
    return TextureFieldSizeTable[size_t(smallest)].Descr;
}

// Gives the name under which the view knows the frame of one shader mask; TransferShaderMaskRecord
// puts it in front of its box names. The index starts at 0 and is not checked.
QString LoadObjectShaderMaskFrameName(int32_t Index) {
    return QStringLiteral("Frame_SingleShaderMaskEditor%1").arg(Index);
}

// The counterpart for the rows of shader channels. The transfer appends
// ".CheckBox_Selected_ShaderSubtrack" to reach the box of a row.
QString LoadObjectShaderChannelFrameName(int32_t Index) {
    return QStringLiteral("Frame_ShaderSubtrackAssignmentSingleTrackSettings%1").arg(Index);
}

// Serves both for filling the working copy and for the comparison in the transfer. A field added
// here must also be assigned there, or the difference would be reported at every transfer and
// stay.
TLoadObjectPlayback LoadObjectPlayback(const TZRL_StreamingMediaDataObject& M) {
    TLoadObjectPlayback p;
    p.UseLiveClock = M.UseLiveClock;
    p.Loop_NumLoops = M.Loop_NumLoops;
    p.Loop_DurationOffset = M.Loop_DurationOffset;
    p.Loop_CrossfadeTime = M.Loop_CrossfadeTime;
    p.Start_TriggeredByCommand = M.Start_TriggeredByCommand;
    // The times are normalised on reading, so a media object with a fade-in of -5 equals a working
    // copy with -10000 and causes no change. A negative delay counts as 0.
    p.LiveStreamFadeInTime = LoadObjectFadeTime(M.LiveStreamFadeInTime);
    p.LiveStreamFadeOutTime = LoadObjectFadeTime(M.LiveStreamFadeOutTime);
    p.LiveStreamDelayTime = std::max<int64_t>(0, M.LiveStreamDelayTime);
    p.LiveStreamShowInKTRNET = M.LiveStreamShowInKTRNET;
    return p;
}

// Takes a snapshot of the source and stream values. The transfer compares these one by one, since
// they have different boxes and only some of them need an image reload.
TLoadObjectMediaSource LoadObjectMediaSource(const TZRL_StreamingMediaDataObject& M) {
    TLoadObjectMediaSource m;
    m.StreamVideo = M.StreamVideo();
    m.StreamAudio = M.StreamAudio();
    m.SourceType = M.SourceType();
    m.SourceName = M.SourceName();
    m.StartOffsetTimeMS = M.StartOffsetTimeMS();
    m.PlayFromPosMS = M.PlayFromPosMS();
    m.PlayToPosMS = M.PlayToPosMS();
    m.PlaybackRate = M.PlaybackRate();
    m.AudioMasterVolume = M.AudioMasterVolumeFactor();
    return m;
}

// A snapshot that the transfer compares as a whole with the working copy. The blending technique
// is cast back to its enumeration when it is written to the media object.
TLoadObjectVideoEngine LoadObjectVideoEngine(const TZRL_StreamingMediaDataObject& M) {
    TLoadObjectVideoEngine e;
    e.UseGlobalSettings = M.VideoMultibufferEnginge_UseGlobalSettings;
    e.On = M.VideoMultibufferEnginge_ON;
    e.BufferLengthTotal = M.VideoMultibufferEnginge_BufferLengthTotal;
    e.BufferOffset = M.VideoMultibufferEnginge_BufferOffset;
    e.FrameBlendingTechnique = M.VideoMultibufferEnginge_FrameBlendingTechnique;
    return e;
}

QStringList LoadObjectFrameBlendingNames() {
    return {QStringLiteral("Linear blending"),      QStringLiteral("Def: Linear, synced to Screen-FPS"),
            QStringLiteral("Linear, full frame once"), QStringLiteral("Sinus blending"),
            QStringLiteral("Sinus, synced to Screen-FPS"), QStringLiteral("Sinus, full frame once"),
            QStringLiteral("No blending")};
}

// The values fill the struct by position, so their order must follow the declaration of
// TLoadObjectFont. The transfer builds the same struct from the target command to see whether the
// font differs.
TLoadObjectFont LoadObjectFont(const TQuovantaLoadObjectSettings& S) {
    return {S.SurfaceFontType, S.SurfaceFontName, S.SurfaceFontHeight, S.SurfaceFontPitch, S.SurfaceFontStyle};
}

// Used for the working copy, for the comparison in the transfer and for the defaults. A field
// added here needs its setter in the transfer's font settings group too; otherwise the two sides
// would keep differing.
TLoadObjectFontSettings LoadObjectFontSettings(const TQuovantaLoadObjectSettings& S) {
    TLoadObjectFontSettings f;
    f.ScalingType = S.SurfaceFontScalingType;
    f.TextAlignment_X = S.SurfaceFontTextAlignment_X;
    f.TextAlignment_Y = S.SurfaceFontTextAlignment_Y;
    f.MaxLineWidth = S.SurfaceFont_MaxLineWidth;
    f.LineSpacing = S.SurfaceFont_LineSpacing;
    f.CharacterSpacing = S.SurfaceFont_CharacterSpacing;
    f.BlankSpacing = S.SurfaceFont_BlankSpacing;
    f.Depth3D = S.SurfaceFont3DDepth;
    f.Deviation = S.SurfaceFontDeviation;
    f.CharactersOnly = S.SurfaceFontCharactersOnly;
    return f;
}

// Gives access to the six numeric font settings by index, for reading and writing alike. Indexes
// other than 0 to 4 all lead to Deviation. The reference is valid as long as the settings object
// passed in.
float& LoadObjectFontValue(TLoadObjectFontSettings& Settings, int32_t Index) {
    switch (Index) {
    case 0:
        return Settings.MaxLineWidth;
    case 1:
        return Settings.LineSpacing;
    case 2:
        return Settings.CharacterSpacing;
    case 3:
        return Settings.BlankSpacing;
    case 4:
        return Settings.Depth3D;
    default:
        return Settings.Deviation;
    }
}

// Takes the default from freshly constructed settings, so no second list of default numbers has to
// be kept in step. The result is returned by value because the local object ends with the call.
float LoadObjectFontDefault(int32_t Index) {
    TLoadObjectFontSettings fresh = LoadObjectFontSettings(TQuovantaLoadObjectSettings{});
    return LoadObjectFontValue(fresh, Index);
}

// The tag list is compared without case, so retyping it in other letters is no change and is not
// transferred.
bool TLoadObjectFontParsing::SameAs(const TLoadObjectFontParsing& O) const {
    return ParserEnabled == O.ParserEnabled && XMLParserEnabled == O.XMLParserEnabled &&
           XMLTagList.compare(O.XMLTagList, Qt::CaseInsensitive) == 0;
}

// Filled by position: parser switch, XML parser switch, tag list. The order must match the struct.
TLoadObjectFontParsing LoadObjectFontParsing(const TQuovantaLoadObjectSettings& S) {
    return {S.SurfaceFont_ParserEnabled, S.SurfaceFont_XMLParserEnabled, S.SurfaceFont_XMLTagList};
}

// Also filled by position. The last two members used here, the texture calculation and the
// coordinate correction, hold one value for each of the three slots that the transfer walks
// through.
TLoadObjectModelOptions LoadObjectModelOptions(const TQuovantaLoadObjectSettings& S) {
    return {S.ThreeDeeModelLoadOwnTextures, S.ThreeDeeModelAutoScale, S.ThreeDeeModelTexCalcOp,
            S.ThreeDeeModelAutoCorrectTexCoords};
}

// Returns positions in ModifierImageSourceTable and not the entries themselves, in table order. If
// the entries 2 and 5 are transformations, the result is {2, 5}.
std::vector<int32_t> LoadObjectBasicForms() {
    std::vector<int32_t> forms;
    for (size_t i = 0; i < ModifierImageSourceTable.size(); ++i)
        if (ModifierImageSourceTable[i].ModType == mtTransformation)
            forms.push_back(int32_t(i));
    return forms;
}

// Derives the stream switch of the working copy: one image slot or shader mask that plays video is
// enough. With no such entry, or with an empty mask list, the masks contribute false. Call it
// after a change of a VideoPlayback value, as the switch is stored and not computed on demand.
void LoadObjectStreamVideoFromSlots(TLoadObjectWorkingCopy& Copy) {
    auto video = [](const auto& Slot) { return Slot.VideoPlayback; };
    Copy.New_MediaSource.StreamVideo = std::any_of(Copy.New_ImageData.begin(), Copy.New_ImageData.end(), video) ||
                                       std::any_of(Copy.New_ShaderMasks.begin(), Copy.New_ShaderMasks.end(), video);
}

// Folds the negative positions into the single value -10000, so -1 and -500 compare as equal. Zero
// and positive positions pass unchanged.
int64_t LoadObjectFadeTime(int64_t Position) {
    return Position < 0 ? -10000 : Position;
}

// Builds the record a mask starts with when the count grows. It sets the fields explicitly, so the
// result does not depend on what the record's own declaration initialises.
TQuovantaObjectLoadObject_ShaderMask_ImageData NewShaderMaskRecord() {
    TQuovantaObjectLoadObject_ShaderMask_ImageData r;
    // The reset must come before the format is assigned further down, because it replaces the
    // whole block including Format.
    r.ImageInfos = TZRL_BitmapProperties{};
    r.ImageTextureSizeX = 0;
    r.ImageTextureSizeY = 0;
    // Index 9 is an edge of 512 pixels by TextureFieldPixels. The free size stays 0 in both
    // directions.
    r.ImageTextureSize_Index = 9;
    r.ImageAspectRatioType = 0; // original
    r.ImageAspectRatio = 1.0f;
    r.UseTextureCompression = r.RenderTarget = r.VideoPlayback = r.Cubemap = false;
    r.ImageMipmapCount = 1;
    r.ImageInfos.Format = D3DFMT_A8R8G8B8;
    // Texture level 1 of the default texture-stage states.
    const TZRL_SetParametersStatus d;
    // Filled by position in the order of TZRL_ShaderMaskLevel_SetParametersStatus. Note that the
    // alpha operation stands directly after the colour operation and before the arguments.
    r.BaseRenderStatus = {d.TexCoordOp[1],   d.TexFilterMIN[1], d.TexFilterMAG[1], d.TexFilterMIP[1], d.MaxAnisotropy[1],
                          d.TexAddressU[1],  d.TexAddressV[1],  d.TexColorOp[1],   d.TexAlphaOp[1],   d.TexColorArg1[1],
                          d.TexColorArg2[1], d.TexAlphaArg1[1], d.TexAlphaArg2[1]};
    return r;
}

void AdjustShaderMaskRecords(TLoadObjectWorkingCopy& Copy) {
    // The clamp must come first: a negative count converted to size_t would ask for an enormous
    // vector. The resize keeps existing records, so going from 1 to 3 leaves record 0 as it is and
    // adds two new ones, while a smaller count drops the records at the end.
    Copy.New_ShaderMaskCount = std::clamp(Copy.New_ShaderMaskCount, 0, QuovantaShaderMask_MAX);
    Copy.New_ShaderMasks.resize(size_t(Copy.New_ShaderMaskCount), NewShaderMaskRecord());
}

// Turns the text of an edit field into a float and returns the fallback for empty or unreadable
// text. Callers pass the command's present value as fallback, so a half-typed number shows up as
// no change.
float LoadObjectEditorFloat(const QString& Text, float Fallback) {
    bool ok = false;
    // The C locale reads the point as decimal sign whatever the user's regional settings are.
    // Parsing as double lets a number too large for a float, such as 1e39, be recognised before
    // the conversion. Not-a-number fails the range comparison and gives the fallback as well.
    const double v = QLocale::c().toDouble(Text.trimmed(), &ok);
    // A number no float holds would be an endless value.
    return ok && std::fabs(v) <= std::numeric_limits<float>::max() ? float(v) : Fallback;
}

// The variables 30 to 34 have four components, the others one. AutoAssignShaderChannels stores
// this as the third value of an entry.
int32_t ShaderVarDimensions(int32_t Slot) {
    return Slot >= 30 && Slot < 35 ? 4 : 1;
}

// Rebuilds the assignment of tracks to shader variables in two passes: first the variables that
// the effect describes, in the order of ShaderVarNames, then a plain numbering for the entries
// left. Earlier assignments are overwritten completely.
void AutoAssignShaderChannels(const TZRL_ShaderTechniqueParameterDescriptionList* Descriptions,
                              TZRL_ShaderSetParametersStatus& Status) {
    auto& entries = Status.ShaderTrackAssignedToShaderVar;
    size_t next = 0;
    // Without a description list the scan is skipped and the entries simply get the plain
    // numbering. The scan also ends when the entries are used up, so further described variables
    // get no track.
    if (Descriptions)
        for (int32_t v = 0; v < int32_t(ShaderVarNames.size()) && next < entries.size(); ++v) {
            // A new object in each round, so a description found for one variable cannot count for
            // the next.
            TZRL_ShaderTechniqueParameterDescription d;
            if (ShaderTechniqueParameterDescriptionList_Find(ShaderVarNames[size_t(v)], *Descriptions, d) &&
                !d.Description.isEmpty())
                entries[next++] = {uint8_t(v), 0, uint8_t(ShaderVarDimensions(v))};
        }
    // The filler is the entry's own index, not the next unused variable. If the variables 3 and 31
    // are described, the entries become {3, 0, 1}, {31, 0, 4}, {2, 0, 1}, {3, 0, 1} and so on.
    for (; next < entries.size(); ++next)
        entries[next] = {uint8_t(next), 0, 1};
}

// Switches one flag on or off in a flag word and keeps the exclusive groups intact. Switching off
// touches just the given bits, so a group may end up with none set.
uint32_t MeshProcessingFlagsWith(uint32_t Flags, uint32_t Flag, bool On) {
    if (!On)
        return Flags & ~Flag;
    // Groups of flags of which at most one is set.
    static constexpr uint32_t Groups[] = {0x08 | 0x10 | 0x20, 0x40 | 0x80, 0x04000000 | 0x08000000};
    // Clears the whole group before the flag is set. With 0x08 set, switching on 0x20 first
    // removes the bits 0x38 and then gives 0x20. A flag outside the groups is simply added.
    for (uint32_t g : Groups)
        if (g & Flag)
            Flags &= ~g;
    return Flags | Flag;
}

// Chooses which pair of numbers the two maximum-size fields edit: the texture size of slot 0 while
// it plays video, otherwise the image limits. It returns a reference, so editor and transfer read
// and write the same place. Changing VideoPlayback changes what the next call refers to.
int32_t& LoadObjectMaxImageSize(TLoadObjectWorkingCopy& Copy, bool Width) {
    TQuovantaObjectLoadObject_ImageSlot& slot = Copy.New_ImageData[0];
    if (slot.VideoPlayback)
        return Width ? slot.ImageTextureSizeX : slot.ImageTextureSizeY;
    return Width ? Copy.New_MaxImageWidth : Copy.New_MaxImageHeight;
}

// Gives the mesh numbers by index, so that presets, defaults and the fields can loop over them.
// Indexes other than 0 to 3 lead to LengthFactor.
float& LoadObjectMeshValue(TLoadObjectWorkingCopy& Copy, int32_t Index) {
    switch (Index) {
    case 0:
        return Copy.New_Mesh_PostProcessing_NormalEdgeThreshold;
    case 1:
        return Copy.New_Mesh_PostProcessing_SingularPointThreshold;
    case 2:
        return Copy.New_Mesh_PostProcessing_PartialEdgeThreshold;
    case 3:
        return Copy.New_Mesh_PostProcessing_AdjacencyEpsilon;
    default:
        return Copy.New_Mesh_PostProcessing_LengthFactor;
    }
}

// The default is read from a newly constructed working copy and thus follows the initial values
// declared there.
float LoadObjectMeshDefault(int32_t Index) {
    TLoadObjectWorkingCopy fresh;
    return LoadObjectMeshValue(fresh, Index);
}

// Takes the mesh settings of the copy as a preset under the given name. The copy is not changed;
// it is passed without const because LoadObjectMeshValue hands out a writable reference.
TLoadObjectMeshPreset LoadObjectMeshPresetOf(TLoadObjectWorkingCopy& Copy, const QString& Name) {
    TLoadObjectMeshPreset p;
    p.Name = Name;
    p.Enable = Copy.New_Mesh_PostProcessing_Enable_Tangents_Binormals;
    p.Compute = Copy.New_Mesh_PostProcessing_Compute;
    p.Optimize = Copy.New_Mesh_PostProcessing_Optimize;
    for (int32_t i = 0; i < LoadObjectMeshValueCount; ++i)
        p.Values[size_t(i)] = LoadObjectMeshValue(Copy, i);
    return p;
}

// The reverse of LoadObjectMeshPresetOf, without the name. It changes only the working copy; a
// command gets the values with the next transfer, if the box for the normals applies.
void ApplyLoadObjectMeshPreset(const TLoadObjectMeshPreset& Preset, TLoadObjectWorkingCopy& Copy) {
    Copy.New_Mesh_PostProcessing_Enable_Tangents_Binormals = Preset.Enable;
    Copy.New_Mesh_PostProcessing_Compute = Preset.Compute;
    Copy.New_Mesh_PostProcessing_Optimize = Preset.Optimize;
    for (int32_t i = 0; i < LoadObjectMeshValueCount; ++i)
        LoadObjectMeshValue(Copy, i) = Preset.Values[size_t(i)];
}

// Writes a preset as one line: name, switch, two flag words and then the values, separated by '|'.
// The name must not contain that sign, because the reader splits there and expects a fixed number
// of parts.
QString LoadObjectMeshPresetText(const TLoadObjectMeshPreset& Preset) {
    QStringList parts{Preset.Name, Preset.Enable ? QStringLiteral("1") : QStringLiteral("0"),
                      QString::number(Preset.Compute), QString::number(Preset.Optimize)};
    // Nine significant digits are enough for a float to come back with exactly the same value
    // after it has been read again.
    for (float v : Preset.Values)
        parts << QString::number(double(v), 'g', 9);
    return parts.join(QLatin1Char('|'));
}

// Reads what LoadObjectMeshPresetText writes. Preset is assigned only when each part was readable,
// so after a false result the caller's object still has its old contents.
bool LoadObjectMeshPresetFromText(const QString& Text, TLoadObjectMeshPreset& Preset) {
    const QStringList parts = Text.split(QLatin1Char('|'));
    // Rejects a wrong number of parts before one is accessed by index, and a name made of blanks
    // only.
    if (parts.size() != 4 + LoadObjectMeshValueCount || parts[0].trimmed().isEmpty())
        return false;
    TLoadObjectMeshPreset p;
    p.Name = parts[0].trimmed();
    // The switch must be exactly "0" or "1"; another text makes the line invalid instead of
    // counting as off.
    bool ok = parts[1] == QLatin1String("0") || parts[1] == QLatin1String("1");
    p.Enable = parts[1] == QLatin1String("1");
    // Each conversion overwrites this variable, so its outcome has to be merged into ok before the
    // next one.
    bool number = false;
    p.Compute = parts[2].toUInt(&number);
    ok = ok && number;
    p.Optimize = parts[3].toUInt(&number);
    ok = ok && number;
    for (int32_t i = 0; i < LoadObjectMeshValueCount; ++i) {
        p.Values[size_t(i)] = parts[4 + i].toFloat(&number);
        // A text can parse successfully and still give infinity or not-a-number; such a value also
        // invalidates the line.
        ok = ok && number && std::isfinite(p.Values[size_t(i)]);
    }
    if (ok)
        Preset = p;
    return ok;
}

// Builds the selectable presets from the stored lines. The first entry comes from a fresh working
// copy, so the list is never empty. Unreadable lines are passed over.
std::vector<TLoadObjectMeshPreset> LoadObjectMeshPresets(const QStringList& Stored) {
    TLoadObjectWorkingCopy fresh;
    std::vector<TLoadObjectMeshPreset> list{LoadObjectMeshPresetOf(fresh, QStringLiteral("Default"))};
    for (const QString& line : Stored) {
        TLoadObjectMeshPreset p;
        if (!LoadObjectMeshPresetFromText(line, p))
            continue;
        // Names are compared without case. A stored "default" therefore replaces the built-in
        // first entry at its place, and of two stored lines with the same name the later one wins.
        const auto same = std::find_if(list.begin(), list.end(), [&](const TLoadObjectMeshPreset& Q) {
            return Q.Name.compare(p.Name, Qt::CaseInsensitive) == 0;
        });
        if (same != list.end())
            *same = p;
        else
            list.push_back(p);
    }
    return list;
}

// Returns the stored lines with this preset added or replaced. The new line goes to the end, so a
// replaced preset changes its position.
QStringList LoadObjectMeshPresetsWith(const QStringList& Stored, const TLoadObjectMeshPreset& Preset) {
    QStringList lines;
    for (const QString& line : Stored) {
        TLoadObjectMeshPreset p;
        // Keeps a line only if it can be read and has another name. Unreadable lines thus
        // disappear at the next saving.
        if (LoadObjectMeshPresetFromText(line, p) && p.Name.compare(Preset.Name, Qt::CaseInsensitive) != 0)
            lines << line;
    }
    lines << LoadObjectMeshPresetText(Preset);
    return lines;
}

// Calculates the size of the image after reduction, how many texture fields cover it and how many
// vertexes that takes. QX and QY are the quads per field in each direction.
TLoadObjectTextureFieldInfos LoadObjectTextureFieldInfos(int32_t FieldSizeIndex, int32_t Width, int32_t Height,
                                                         int32_t OriginalWidth, int32_t OriginalHeight,
                                                         bool VideoOrRenderTarget, int32_t QX, int32_t QY) {
    TLoadObjectTextureFieldInfos i;
    // A field covers two pixels less than its texture edge: index 9 gives 512 - 2 = 510. The
    // minimum of 4 keeps the divisor below positive for the smallest indexes.
    i.FieldSize = std::max(4, TextureFieldPixels(FieldSizeIndex) - 2);
    i.Width = Width;
    i.Height = Height;
    // Needs a known original size and positive limits; otherwise, and for videos and render
    // targets, the given width and height stay as they are.
    if (!VideoOrRenderTarget && OriginalWidth > 0 && OriginalHeight > 0 && Width > 0 && Height > 0) {
        // The image shrinks into the maximum size and keeps its aspect.
        const double k = std::min(double(std::min(Width, OriginalWidth)) / OriginalWidth,
                                  double(std::min(Height, OriginalHeight)) / OriginalHeight);
        // An original of 2000 x 1000 with limits 1000 x 800 has the factors 0.5 and 0.8; the
        // smaller one wins and gives 1000 x 500. The factor cannot exceed 1, since each limit is
        // first capped at the original size, so images are not enlarged.
        i.Width = int32_t(std::lround(OriginalWidth * k));
        i.Height = int32_t(std::lround(OriginalHeight * k));
    }
    if (!VideoOrRenderTarget && i.Width >= 1 && i.Height >= 1) {
        // Rounds the division up. With fields of 510 pixels a width of 510 needs one field, 511
        // needs two, and 1000 x 500 gives 2 x 1 fields. For videos and render targets the field
        // counts keep the struct's initial values.
        i.FieldsX = (i.Width - 1) / i.FieldSize + 1;
        i.FieldsY = (i.Height - 1) / i.FieldSize + 1;
        i.Fields = i.FieldsX * i.FieldsY;
    }
    // Two triangles of three vertexes for each quad: 2 fields with 4 x 4 quads give 192. The
    // conversion stands at the first factor so that the whole product is calculated in 64 bits.
    i.Vertexes = int64_t(i.Fields) * QY * QX * 2 * 3;
    return i;
}

// Finds the aspect ratio of the render target that the object is drawn into. It looks for the
// parameters command in force for the object, follows its relative device to the load command of
// the target, and takes the size from that command's slot 0. When a step finds nothing suitable
// the screen's ratio is returned.
float LoadObjectRendertargetAspectRatio(TCommandListmanager& Manager, const TQuovantaObjectLoadObjectCommand& Command,
                                        float ScreenAspectRatio) {
    // The search for the parameters passes the middle of the command's duration: a start of 100
    // and a duration of 40 look at 120. The target's load command is searched with the end of the
    // duration, here 140.
    TCustomCommand* found = nullptr;
    if (!Manager.GetLastCommandBeforeAreaFor(TQuovantaObjectSetParametersCommand::Class(), Command.Address(),
                                             Command.StartZeit() + Command.Dauer() / 2, found) ||
        !found || !found->CommandClass()->InheritsFrom(TQuovantaObjectSetParametersCommand::Class()))
        return ScreenAspectRatio;
    // The cast relies on the class test above, which has already sent missing or foreign commands
    // to the fallback.
    const TZRL_SetParametersStatus& p = static_cast<const TQuovantaObjectSetParametersCommand*>(found)->SetParametersStatus;
    // An offset of 0 names no other device, so the object is drawn with the screen's ratio.
    // Otherwise the target is found by adding the offset: address 10 with offset 3 leads to 13.
    if (p.Rendertarget_RelativeDevice == 0)
        return ScreenAspectRatio;
    TCustomCommand* target = nullptr;
    if (!Manager.GetLastCommandBeforeAreaFor(TQuovantaObjectLoadObjectCommand::Class(),
                                             Command.Address() + p.Rendertarget_RelativeDevice,
                                             Command.StartZeit() + Command.Dauer(), target) ||
        !target || !target->CommandClass()->InheritsFrom(TQuovantaObjectLoadObjectCommand::Class()))
        return ScreenAspectRatio;
    const TQuovantaObjectLoadObject_ImageSlot& slot =
        static_cast<const TQuovantaObjectLoadObjectCommand*>(target)->Settings().ImageData[0];
    // A target of the default or the screen's size has the screen's aspect.
    if (p.Rendertarget_TextureLevel != 0 || !slot.RenderTarget || slot.RenderTarget_DefaultSize ||
        slot.RenderTarget_BackbufferSize || slot.ImageTextureSizeX == 0 || slot.ImageTextureSizeY <= 0)
        return ScreenAspectRatio;
    // The width may be stored with a negative sign and counts by its magnitude, so 1024 and -1024
    // by 512 both give 2.0. The condition above has excluded a width of 0 and heights of 0 or
    // less.
    return float(std::abs(slot.ImageTextureSizeX)) / float(slot.ImageTextureSizeY);
}

// The edge length is two to the power of the index: 9 gives 512. Indexes of 0 or less give 1, and
// large ones stop at the last entry of the size table, so the shift stays in range.
int32_t TextureFieldPixels(int32_t Index) {
    return Index <= 0 ? 1 : 1 << std::min(Index, TextureFieldSizeCount - 1);
}

// Moves a maximum image size one step up or down, starting from the text in the field. Videos and
// render targets move by one pixel, images from one multiple of the field size to the next. Value
// is written only when the text holds a whole number.
bool StepMaxImageSize(const QString& Text, bool Up, int32_t OriginalSize, bool VideoOrRenderTarget,
                      int32_t FieldSizeIndex, bool Dxt, int32_t& Value) {
    bool ok = false;
    int64_t v = Text.trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    if (VideoOrRenderTarget) {
        v += Up ? 1 : -1;
        Value = int32_t(std::clamp<int64_t>(v, 1, TextureFieldPixels(TextureFieldSizeCount - 1)));
        return true;
    }
    // A limit above the original has no effect on the image, so going down starts from the
    // original. With 1000 pixels and a step of 510, a field showing 65535 goes to 510 at once.
    if (!Up && v > OriginalSize)
        v = OriginalSize;
    // With size index 9 the step is 510, or 504 for compressed textures. The lower bound of 4 also
    // prevents a division by zero.
    const int64_t step = std::max(4, TextureFieldPixels(FieldSizeIndex) - (Dxt ? 8 : 2));
    // The multiple of the step at or below the present value: 700 with a step of 510 gives 510.
    const int64_t base = v - v % step;
    int64_t result;
    // Going up takes the next multiple, or 65535 as soon as that would exceed the original: with
    // 1000 pixels, 300 goes to 510 and 510 goes to 65535. Going down from between two multiples
    // stops at the lower one first; from an exact multiple it goes a whole step.
    if (Up)
        result = base + step > OriginalSize ? 65535 : base + step;
    else
        result = v % step != 0 ? base : base - step;
    // Going down from 510 would give 0, so the result is held at 1 or more.
    Value = int32_t(std::clamp<int64_t>(result, 1, 65535));
    return true;
}

// Fills the working copy from a command without changing the command. Each value read here should
// have its counterpart in TransferLoadObjectValues, since the transfer treats a differing value in
// the copy as the user's wish.
void LoadObjectWorkingCopyFrom(const TQuovantaObjectLoadObjectCommand& Command, TLoadObjectWorkingCopy& Copy) {
    const TQuovantaLoadObjectSettings& s = Command.Settings();
    Copy.New_Permanent = s.Permanent;
    Copy.New_MasterReferenceName = s.MasterReferenceName;
    Copy.New_DrawObject = s.DrawObject;
    // The copy holds the heads as text, and the transfer compares in the same text form.
    Copy.New_HeadsToLoadList = LoadOnHeadsToString(s.LoadOnHeadsList);
    Copy.New_PreloadTime = Command.PreloadTime();
    Copy.New_MultiheadVisibility = s.MultiheadVisibility;
    Copy.New_LayoutType = s.LayoutType;
    Copy.New_ImageData = s.ImageData;
    Copy.New_MaxImageWidth = s.MaxImageWidth;
    Copy.New_MaxImageHeight = s.MaxImageHeight;
    // The command's own font type: a 2D text stays 2D.
    Copy.New_Font = LoadObjectFont(s);
    Copy.New_FontSettings = LoadObjectFontSettings(s);
    Copy.New_FontParsing = LoadObjectFontParsing(s);
    Copy.New_SurfaceFont_Text = s.SurfaceFont_Text;
    Copy.New_SurfaceFont_TextSourceFileNameURL = s.SurfaceFont_TextSourceFileNameURL;
    Copy.New_ModelOptions = LoadObjectModelOptions(s);
    Copy.New_ZImageFileName = s.ZImageFile;
    Copy.New_ImageForm = s.ImageForm;
    Copy.New_ImageTouchFromOutside = s.ImageTouchFromOutside;
    Copy.New_CommentColor = s.CommentColor;
    Copy.New_MaskRenderTargetHasImageTexSize = s.MaskRenderTargetHasImageTexSize;
    // A command without media data leaves these three groups of the copy at their earlier values.
    // The transfer skips the media groups for such a command too.
    if (const TZRL_StreamingMediaDataObject* media = Command.StreamingMediaDataObject()) {
        Copy.New_Playback = LoadObjectPlayback(*media);
        Copy.New_MediaSource = LoadObjectMediaSource(*media);
        Copy.New_VideoEngine = LoadObjectVideoEngine(*media);
    }
    Copy.New_ShaderRendering = s.ShaderRendering;
    Copy.New_ShaderFile = s.ShaderFile;
    Copy.New_ShaderTechniqueToUse = s.ShaderTechniqueToUse;
    Copy.New_ShaderSetParametersStatus = s.ShaderSetParametersStatus;
    Copy.New_ShaderRendertargetData = s.ShaderRendertargetData;
    Copy.New_ShaderLightShadowMap_Load2DMap = s.ShaderLightShadowMap_Load2DMap;
    Copy.New_ShaderLightShadowMap_LoadCubeMap = s.ShaderLightShadowMap_LoadCubeMap;
    Copy.New_ShaderLightShadowMap_Data = s.ShaderLightShadowMap_Data;
    Copy.New_Stereo3DSwappedEyes = s.Stereo3DSwappedEyes;
    Copy.New_ThreeDeeModelFile = s.ThreeDeeModelFile;
    Copy.New_Mesh_PostProcessing_Enable_Tangents_Binormals = s.Mesh_PostProcessing_Enable_Tangents_Binormals;
    Copy.New_Mesh_PostProcessing_Compute = s.Mesh_PostProcessing_Compute;
    Copy.New_Mesh_PostProcessing_Optimize = s.Mesh_PostProcessing_Optimize;
    Copy.New_Mesh_PostProcessing_NormalEdgeThreshold = s.Mesh_PostProcessing_NormalEdgeThreshold;
    Copy.New_Mesh_PostProcessing_SingularPointThreshold = s.Mesh_PostProcessing_SingularPointThreshold;
    Copy.New_Mesh_PostProcessing_PartialEdgeThreshold = s.Mesh_PostProcessing_PartialEdgeThreshold;
    Copy.New_Mesh_PostProcessing_AdjacencyEpsilon = s.Mesh_PostProcessing_AdjacencyEpsilon;
    Copy.New_Mesh_PostProcessing_LengthFactor = s.Mesh_PostProcessing_LengthFactor;
    // The mixer needs its own test, because the media data can exist without a table of factors.
    if (const TZRL_StreamingMediaDataObject* media = Command.StreamingMediaDataObject();
        media && media->AudioChannelMixer_FactorsPointer())
        Copy.New_AudioChannelMixer = *media->AudioChannelMixer_FactorsPointer();
    // The count comes first, as AdjustShaderMaskRecords sizes the list by it and may reduce it.
    Copy.New_ShaderMaskCount = Command.ShaderMaskCount();
    // Clearing removes the records of a previously loaded command. Otherwise the resize would keep
    // them, and they would remain wherever this command has fewer records than its count.
    Copy.New_ShaderMasks.clear();
    AdjustShaderMaskRecords(Copy);
    // Bounded by both lists, so records that the command does not have keep the values of
    // NewShaderMaskRecord.
    for (size_t i = 0; i < Copy.New_ShaderMasks.size() && i < s.ShaderMasks.size(); ++i)
        Copy.New_ShaderMasks[i] = s.ShaderMasks[i];
}

// Writes the working copy to one command and is called with each command to be changed. IsEdited
// marks the call that may write accepted values back into the copy; EditedAddress is the base for
// the absolute choice of the object to draw. The result must be passed to
// FinishLoadObjectTransfer, because reloading is not done here.
TLoadObjectTransferResult TransferLoadObjectValues(const TLoadObjectTransferHost& Host, const ILoadObjectEditorView& View,
                                                   TLoadObjectWorkingCopy& Copy, TQuovantaObjectLoadObjectCommand& C,
                                                   bool IsEdited, int32_t EditedAddress) {
    TLoadObjectTransferResult result;
    // Read here; every change goes through the command's setters.
    const TQuovantaLoadObjectSettings& s = C.Settings();
    // The host has the final say for this command; the state of the box is only one part of its
    // decision.
    auto applies = [&](const char* Box) { return Host.Applies(&C, View.Selected(QLatin1String(Box))); };
    // Comes before the setter in each group, so the host is told while the command still has its
    // old state. It also sets Changed, without which the command would not be reloaded afterwards.
    auto announce = [&](const QString& Description) {
        Host.Announce(&C, Description);
        result.Changed = true;
    };
    // Keeps the count from before the first change that can alter it; later calls in the same
    // transfer do nothing. It must therefore run before the setters of its group. A negative count
    // means that no such group was written.
    auto rememberVertexes = [&] {
        if (result.OldVertexCount < 0)
            result.OldVertexCount = C.CalcNumVertexes();
    };

    // ----- basics -----
    if (applies("CheckBox_Selected_Comment_Color") && s.CommentColor != Copy.New_CommentColor) {
        announce(QStringLiteral("CommentColor[..]"));
        C.SetCommentColor(Copy.New_CommentColor);
    }
    if (applies("CheckBox_Selected_PermanentObject") && s.Permanent != Copy.New_Permanent) {
        announce(QStringLiteral("Permanent") + LoadOnOff(Copy.New_Permanent));
        C.SetPermanent(Copy.New_Permanent);
    }
    if (applies("CheckBox_Selected_MasterReferenceName") &&
        s.MasterReferenceName.compare(Copy.New_MasterReferenceName, Qt::CaseInsensitive) != 0) {
        announce(QStringLiteral("MasterReferenceName[%1]").arg(Copy.New_MasterReferenceName));
        C.SetMasterReferenceName(Copy.New_MasterReferenceName);
    }
    if (applies("CheckBox_Selected_ObjectType") && s.DrawObject != Copy.New_DrawObject) {
        announce(QStringLiteral("Visible") + LoadOnOff(Copy.New_DrawObject));
        C.SetDrawObject(Copy.New_DrawObject);
    }
    // The command holds a list and the copy a text, so the list is converted for the comparison.
    if (applies("CheckBox_Selected_HeadsToLoadList") && LoadOnHeadsToString(s.LoadOnHeadsList) != Copy.New_HeadsToLoadList) {
        announce(QStringLiteral("LoadOnHeads[%1]").arg(Copy.New_HeadsToLoadList));
        C.SetLoadOnHeadsString(Copy.New_HeadsToLoadList);
        // Takes over the text as the command's list gives it. Without this, a differently written
        // list of the same heads would count as a change again at the next transfer. The other
        // commands must not alter the shared copy.
        if (IsEdited)
            Copy.New_HeadsToLoadList = LoadOnHeadsToString(s.LoadOnHeadsList);
    }
    if (applies("CheckBox_Selected_PreloadTime") && C.PreloadTime() != Copy.New_PreloadTime) {
        announce(QStringLiteral("Preload[%1]").arg(LoadTimeText(Copy.New_PreloadTime)));
        C.SetPreloadTime(Copy.New_PreloadTime);
    }
    if (applies("CheckBox_Selected_MultiheadVisibility") && s.MultiheadVisibility != Copy.New_MultiheadVisibility) {
        // The value is used as an index for the name, so one without a name is announced as a
        // number.
        const size_t v = Copy.New_MultiheadVisibility;
        announce(QStringLiteral("MultiheadVisibility[%1]")
                     .arg(v < MultiheadVisibilityNames.size() ? MultiheadVisibilityNames[v] : QString::number(v)));
        C.SetMultiheadVisibility(Copy.New_MultiheadVisibility);
    }

    // ----- streams, video engine, playback and source of the media -----
    TZRL_StreamingMediaDataObject* media = C.StreamingMediaDataObject();
    const TLoadObjectMediaSource& ms = Copy.New_MediaSource;
    // The tests for media stand first in these conditions because a command can be without media
    // data; the groups are then skipped.
    if (media && applies("CheckBox_Selected_streamingType")) {
        if (media->StreamVideo() != ms.StreamVideo) {
            announce(QStringLiteral("StreamVideo") + LoadOnOff(ms.StreamVideo));
            C.SetStreamVideo(ms.StreamVideo);
        }
        if (media->StreamAudio() != ms.StreamAudio) {
            announce(QStringLiteral("StreamAudio") + LoadOnOff(ms.StreamAudio));
            C.SetStreamAudio(ms.StreamAudio);
            // Switching the audio stream needs the forced reload, while the switch of the video
            // stream above only marks the command as changed.
            result.ForceImageReload = true;
        }
    }
    if (media && applies("CheckBox_Selected_streamingMEDIA_Engine_Video") &&
        LoadObjectVideoEngine(*media) != Copy.New_VideoEngine) {
        announce(QStringLiteral("VideoEngine[..]"));
        const TLoadObjectVideoEngine& e = Copy.New_VideoEngine;
        // Must be decided before the assignments below, since afterwards both sides are equal.
        // Only the two switches need the forced reload; buffer lengths and blending do not.
        if (media->VideoMultibufferEnginge_UseGlobalSettings != e.UseGlobalSettings || media->VideoMultibufferEnginge_ON != e.On)
            result.ForceImageReload = true;
        media->VideoMultibufferEnginge_UseGlobalSettings = e.UseGlobalSettings;
        media->VideoMultibufferEnginge_ON = e.On;
        media->VideoMultibufferEnginge_BufferLengthTotal = e.BufferLengthTotal;
        media->VideoMultibufferEnginge_BufferOffset = e.BufferOffset;
        media->VideoMultibufferEnginge_FrameBlendingTechnique = static_cast<TZRL_FrameBlendingTechnique>(e.FrameBlendingTechnique);
    }
    if (media && applies("CheckBox_Selected_streamingMEDIA_Clock") && LoadObjectPlayback(*media) != Copy.New_Playback) {
        announce(QStringLiteral("streamingMEDIA-Playback[..]"));
        const TLoadObjectPlayback& p = Copy.New_Playback;
        // Also tested before the assignments. The number of loops and the start by command need a
        // forced reload, while the clock, fade and delay values are simply taken over.
        if (media->Loop_NumLoops != p.Loop_NumLoops || media->Start_TriggeredByCommand != p.Start_TriggeredByCommand)
            result.ForceImageReload = true;
        media->UseLiveClock = p.UseLiveClock;
        media->Loop_NumLoops = p.Loop_NumLoops;
        media->Loop_DurationOffset = p.Loop_DurationOffset;
        media->Loop_CrossfadeTime = p.Loop_CrossfadeTime;
        media->Start_TriggeredByCommand = p.Start_TriggeredByCommand;
        media->LiveStreamFadeInTime = p.LiveStreamFadeInTime;
        media->LiveStreamFadeOutTime = p.LiveStreamFadeOutTime;
        media->LiveStreamDelayTime = p.LiveStreamDelayTime;
        media->LiveStreamShowInKTRNET = p.LiveStreamShowInKTRNET;
    }
    if (media && applies("CheckBox_Selected_streamingType") && media->SourceType() != ms.SourceType) {
        announce(ms.SourceType == smstCaptureDevice ? QStringLiteral("streamingMEDIA-Sourcetype[Capture]")
                                                    : QStringLiteral("streamingMEDIA-Sourcetype[File/URL]"));
        media->SetSourceType(static_cast<TZRL_StreamingMediaSourceType>(ms.SourceType));
        result.ForceImageReload = true;
    }
    // The source type wanted in the copy decides here, not the one the media object has. For a
    // capture device the file name, positions, rate and volume are left alone.
    if (media && ms.SourceType == smstFileNameURL) {
        if (applies("CheckBox_Selected_StreamingMedia_Source_File") && media->SourceName() != ms.SourceName) {
            announce(QStringLiteral("SourceName, Index[%1, %2]").arg(LoadNamePart(ms.SourceName)).arg(media->SourceIndex()));
            media->SetSourceName(ms.SourceName);
            result.ForceImageReload = true;
        }
        if (applies("CheckBox_Selected_StreamingMedia_StartOffsetTime") && media->StartOffsetTimeMS() != ms.StartOffsetTimeMS) {
            // The multiplication serves the display alone: 2500 ms become 25000000 for the time
            // text, while the setter gets the milliseconds. Unlike a new source name, the
            // positions, rate and volume do not force an image reload.
            announce(QStringLiteral("StartOffsetTime[%1]").arg(LoadTimeText(ms.StartOffsetTimeMS * 10000)));
            media->SetStartOffsetTimeMS(ms.StartOffsetTimeMS);
        }
        if (applies("CheckBox_Selected_StreamingMedia_PlayfromPosition") && media->PlayFromPosMS() != ms.PlayFromPosMS) {
            announce(QStringLiteral("PlayFromPos[%1]").arg(LoadTimeText(ms.PlayFromPosMS * 10000)));
            media->SetPlayFromPosMS(ms.PlayFromPosMS);
        }
        if (applies("CheckBox_Selected_StreamingMedia_PlayToPosition") && media->PlayToPosMS() != ms.PlayToPosMS) {
            announce(QStringLiteral("PlayToPos[%1]").arg(LoadTimeText(ms.PlayToPosMS * 10000)));
            media->SetPlayToPosMS(ms.PlayToPosMS);
        }
        if (applies("CheckBox_Selected_StreamingMedia_PlaybackRate") && media->PlaybackRate() != ms.PlaybackRate) {
            announce(QStringLiteral("PlaybackRate[%1]").arg(FloatToStrDot(float(ms.PlaybackRate), true, 7)));
            media->SetPlaybackRate(ms.PlaybackRate);
        }
        if (applies("CheckBox_Selected_StreamingMedia_AudioMasterVolume") && media->AudioMasterVolumeFactor() != ms.AudioMasterVolume) {
            announce(QStringLiteral("AudioMasterVolumeFactor[%1]").arg(FloatToStrDot(float(ms.AudioMasterVolume), true, 7)));
            media->SetAudioMasterVolumeFactor(ms.AudioMasterVolume);
        }
    }

    // ----- image and object -----
    if (applies("CheckBox_Selected_ImageScaling") && s.ImageTouchFromOutside != Copy.New_ImageTouchFromOutside) {
        announce(QStringLiteral("TouchFromOutside") + LoadOnOff(Copy.New_ImageTouchFromOutside));
        C.SetImageTouchFromOutside(Copy.New_ImageTouchFromOutside);
        result.ForceImageReload = true;
    }
    if (applies("CheckBox_Selected_ImageWorldAspectRatio")) {
        // This value is read from the field and not from the working copy. An unreadable text
        // gives the command's own ratio and so leads to no change.
        const float wanted =
            LoadObjectEditorFloat(View.Text(QStringLiteral("MouseUpDownEdit_ImageWorldAspectRatio")), s.ImageWorldAspectRatio);
        // The tolerance keeps a ratio that was rounded for display, such as 1.33333 for 1.3333334,
        // from counting as an edit.
        if (!LoadSameSingle(wanted, s.ImageWorldAspectRatio)) {
            announce(QStringLiteral("ImageWorldAspectRatio[%1]").arg(FloatToStrDot(wanted, true, 7)));
            C.SetImageWorldAspectRatio(wanted);
        }
    }
    // An offset of 0 means that the command draws its own object. With another offset the image
    // file, its kind and its render-target size are not transferred.
    const bool drawsOwnObject = View.Value(QStringLiteral("SpinEdit_IndexObjectToDraw")) == 0;
    TQuovantaObjectLoadObject_ImageSlot& wanted0 = Copy.New_ImageData[0];
    // The image's aspect ratio: its kind, then the user's value (a text
    // that is no number keeps the command's).
    if (applies("CheckBox_Selected_ImageAspectRatio")) {
        // Refers to the live settings, so the ratio further down is compared with what the command
        // holds after the type has been set.
        const TQuovantaObjectLoadObject_ImageSlot& now = s.ImageData[0];
        if (now.ImageAspectRatioType != wanted0.ImageAspectRatioType) {
            announce(QStringLiteral("ImageAspectRatioType[..]"));
            C.SetImageAspectRatioType(0, wanted0.ImageAspectRatioType);
            result.ForceImageReload = true;
        }
        const float ratio = LoadObjectEditorFloat(View.Text(QStringLiteral("MouseUpDownEdit_ImageAspectRatio")), now.ImageAspectRatio);
        if (!LoadSameSingle(ratio, now.ImageAspectRatio)) {
            announce(QStringLiteral("ImageAspectRatio[%1]").arg(FloatToStrDot(ratio, true, 7)));
            C.SetImageAspectRatio(0, ratio);
            result.ForceImageReload = true;
        }
    }
    if (drawsOwnObject && applies("CheckBox_Selected_ImageFile") &&
        s.ImageData[0].ImageInfos.RGBFileName.compare(wanted0.ImageInfos.RGBFileName, Qt::CaseInsensitive) != 0) {
        announce(QStringLiteral("Image-Source[%1]").arg(LoadNamePart(wanted0.ImageInfos.RGBFileName)));
        C.SetImageFile(0, wanted0.ImageInfos.RGBFileName);
        result.ForceImageReload = true;
        // Stores the name as the command accepted it, so that copy and command agree at the next
        // comparison.
        if (IsEdited)
            wanted0.ImageInfos.RGBFileName = s.ImageData[0].ImageInfos.RGBFileName;
    }
    if (drawsOwnObject && applies("CheckBox_Selected_Image_TextureType") &&
        (s.ImageData[0].VideoPlayback != wanted0.VideoPlayback || s.ImageData[0].RenderTarget != wanted0.RenderTarget)) {
        announce(QStringLiteral("Image-Is[Image, Video or Rendertarget]"));
        // Before the file and the kind change, because both can alter the number of texture
        // fields.
        rememberVertexes();
        // Videos and render targets carry no image file, so the name is emptied before the kind is
        // set. The copy is emptied along with it only for the edited command.
        if (wanted0.VideoPlayback || wanted0.RenderTarget || wanted0.ImageInfos.RGBFileName.isEmpty()) {
            if (IsEdited)
                wanted0.ImageInfos.RGBFileName.clear();
            C.SetImageFile(0, QString());
        }
        C.SetRenderTarget(0, wanted0.RenderTarget);
        C.SetVideoPlayback(0, wanted0.VideoPlayback);
        result.ForceImageReload = true;
        // The setters may influence one another, so the copy takes over the state they left behind
        // and not the state that was requested.
        if (IsEdited) {
            wanted0.RenderTarget = s.ImageData[0].RenderTarget;
            wanted0.VideoPlayback = s.ImageData[0].VideoPlayback;
            wanted0.ImageInfos.RGBFileName = s.ImageData[0].ImageInfos.RGBFileName;
        }
    }
    // Alpha of the image: calculation and the zero-beside-zero flag.
    if (applies("CheckBox_Selected_ImageAlphaChannel")) {
        const TZRL_BitmapProperties& now = s.ImageData[0].ImageInfos;
        const TZRL_BitmapProperties& want = wanted0.ImageInfos;
        // The two alpha values share a box but are compared separately, so the announcement names
        // just the one that changed.
        if (now.ImageAlphaCalcMethod != want.ImageAlphaCalcMethod) {
            announce(QStringLiteral("ImageAlphaCalcMethod[..]"));
            C.SetImageAlphaCalcMethod(0, want.ImageAlphaCalcMethod);
            result.ForceImageReload = true;
        }
        if (now.ImageAlphaZeroIfNeighborPixelZero != want.ImageAlphaZeroIfNeighborPixelZero) {
            announce(QStringLiteral("ImageAlphaZeroIfNeighborPixelZero[..]"));
            C.SetImageAlphaZeroIfNeighborPixelZero(0, want.ImageAlphaZeroIfNeighborPixelZero);
            result.ForceImageReload = true;
        }
    }
    if (applies("CheckBox_Selected_ImageCompressed") && s.ImageData[0].UseTextureCompression != wanted0.UseTextureCompression) {
        announce(QStringLiteral("ImageUseCompression[..]"));
        C.SetImageUseCompression(0, wanted0.UseTextureCompression);
        result.ForceImageReload = true;
    }
    // The size of the image's own render target.
    if (drawsOwnObject && wanted0.RenderTarget && applies("CheckBox_Selected_RendertargetSizeSettings")) {
        const TQuovantaObjectLoadObject_ImageSlot& now = s.ImageData[0];
        // One difference is enough to write both size switches and both lengths, which keeps the
        // chosen kind of size and the pixel numbers from the same source.
        if (now.RenderTarget_DefaultSize != wanted0.RenderTarget_DefaultSize ||
            now.RenderTarget_BackbufferSize != wanted0.RenderTarget_BackbufferSize ||
            now.ImageTextureSizeX != wanted0.ImageTextureSizeX || now.ImageTextureSizeY != wanted0.ImageTextureSizeY) {
            announce(QStringLiteral("Rendertarget[0].Size[..]"));
            rememberVertexes();
            C.SetRenderTarget_DefaultSize(0, wanted0.RenderTarget_DefaultSize);
            C.SetRenderTarget_BackbufferSize(0, wanted0.RenderTarget_BackbufferSize);
            C.SetImageTextureSizeX(0, wanted0.ImageTextureSizeX);
            C.SetImageTextureSizeY(0, wanted0.ImageTextureSizeY);
            result.ForceImageReload = true;
        }
    }
    if (applies("CheckBox_Selected_ImageAlphaSourcefile")) {
        const TZRL_BitmapProperties& now = s.ImageData[0].ImageInfos;
        const TZRL_BitmapProperties& want = wanted0.ImageInfos;
        if (now.AlphaFileName.compare(want.AlphaFileName, Qt::CaseInsensitive) != 0) {
            announce(QStringLiteral("Image-Alpha[%1]").arg(LoadNamePart(want.AlphaFileName)));
            C.SetImageAlphaFile(0, want.AlphaFileName);
            result.ForceImageReload = true;
        }
        if (now.ModulateAlphaImageWithRGB != want.ModulateAlphaImageWithRGB) {
            announce(QStringLiteral("Image-ModulateAlphaImageWithRGB[..]"));
            C.SetModulateAlphaImageWithRGB(0, want.ModulateAlphaImageWithRGB);
            result.ForceImageReload = true;
        }
    }
    // Borders: black edge, or the opposite edge's colour and alpha mirrored.
    if (applies("CheckBox_Selected_ImageBorders")) {
        const TQuovantaObjectLoadObject_ImageSlot& now = s.ImageData[0];
        // Each row joins a present value, the wanted one, the announced name and the setter. The
        // present values are copied into the table before the first setter runs, so the three
        // decisions do not influence each other. A further border option needs just another row.
        const struct {
            bool Now;
            bool Want;
            const char* What;
            void (TQuovantaObjectLoadObjectCommand::*Set)(bool);
        } borders[] = {{now.ImageBordered, wanted0.ImageBordered, "ImageBordered",
                        &TQuovantaObjectLoadObjectCommand::SetImageBordered},
                       {now.ImageInfos.MirrorBordersRGB, wanted0.ImageInfos.MirrorBordersRGB, "ImageMirrorBordersRGB",
                        &TQuovantaObjectLoadObjectCommand::SetImageMirrorBordersRGB},
                       {now.ImageInfos.MirrorBordersAlpha, wanted0.ImageInfos.MirrorBordersAlpha,
                        "ImageMirrorBordersAlpha", &TQuovantaObjectLoadObjectCommand::SetImageMirrorBordersAlpha}};
        for (const auto& b : borders)
            if (b.Now != b.Want) {
                announce(QLatin1String(b.What));
                (C.*b.Set)(b.Want);
                result.ForceImageReload = true;
            }
    }
    if (applies("CheckBox_Selected_ImageTextures") &&
        s.ImageData[0].ImageTextureSize_Index != wanted0.ImageTextureSize_Index) {
        announce(QStringLiteral("ImageTextureSize[..]"));
        // The size index decides how many fields cover the image, so the old count has to be taken
        // first.
        rememberVertexes();
        C.SetImageTextureSize_Index(0, wanted0.ImageTextureSize_Index);
        result.ForceImageReload = true;
    }
    if (applies("CheckBox_Selected_ImageMipmapCount") && s.ImageData[0].ImageMipmapCount != wanted0.ImageMipmapCount) {
        announce(QStringLiteral("ImageMipmapCount[..]"));
        C.SetImageMipmapCount(0, wanted0.ImageMipmapCount);
        result.ForceImageReload = true;
    }
    // The three render-target formats of the image (slot 0) and of the mask
    // slot the mask pages show, the latter on whichever page.
    auto formatRules = [&](int32_t Slot, const char* BoxPrefix) {
        // Bound to the live settings of the slot, so the slot number must be a valid index of the
        // image data.
        const TQuovantaObjectLoadObject_ImageSlot& now = s.ImageData[size_t(Slot)];
        const TQuovantaObjectLoadObject_ImageSlot& want = Copy.New_ImageData[size_t(Slot)];
        using TSlot = TQuovantaObjectLoadObject_ImageSlot;
        using TCommand = TQuovantaObjectLoadObjectCommand;
        // The three formats differ only in box suffix, field and setter, so they are described by
        // member pointers. An empty suffix stands for the colour format, whose box has just the
        // prefix as its name.
        const struct {
            const char* Box;
            const char* What;
            int32_t TSlot::*Field;
            void (TCommand::*Set)(int32_t, int32_t);
        } formats[] = {
            {"", "Format", &TSlot::RenderTarget_TextureFormat, &TCommand::SetRenderTarget_TextureFormat},
            {"_MotionBlur", "MotionBlurFormat", &TSlot::RenderTarget_MotionBlurTextureFormat,
             &TCommand::SetRenderTarget_MotionBlurTextureFormat},
            {"_Depth_Buffer", "DepthbufferFormat", &TSlot::RenderTarget_DepthBufferFormat,
             &TCommand::SetRenderTarget_DepthBufferFormat},
        };
        // The name is put together anew for each row: the prefix for slot 0 with "_MotionBlur"
        // gives "CheckBox_Selected_Image_Rendertarget_MotionBlur". The temporary byte array lives
        // until the condition has been evaluated, so the pointer stays valid during the call.
        for (const auto& f : formats)
            if (applies((QByteArray(BoxPrefix) + f.Box).constData()) && now.*f.Field != want.*f.Field) {
                announce(QStringLiteral("Rendertarget[%1].%2[..]").arg(Slot).arg(QLatin1String(f.What)));
                (C.*f.Set)(Slot, want.*f.Field);
                result.ForceImageReload = true;
            }
    };
    formatRules(0, "CheckBox_Selected_Image_Rendertarget");
    // Other stages than 1 and 2 are left out, which also keeps the slot index in range.
    if (Copy.MaskStage == 1 || Copy.MaskStage == 2)
        formatRules(Copy.MaskStage, "CheckBox_Selected_Mask_Rendertarget");
    // The other mask values only from the active mask page; the slot is
    // that of the page.
    const QString page = View.ActivePage();
    const int32_t maskSlot = page == QLatin1String("TabSheet_LoadImage_Mask_1")   ? 1
                             : page == QLatin1String("TabSheet_LoadImage_Mask_2") ? 2
                                                                                  : 0;
    if (maskSlot > 0) {
        const TQuovantaObjectLoadObject_ImageSlot& now = s.ImageData[size_t(maskSlot)];
        TQuovantaObjectLoadObject_ImageSlot& want = Copy.New_ImageData[size_t(maskSlot)];
        const QString mask = QStringLiteral("Mask[%1].").arg(maskSlot);
        // Announces the difference and requests the image reload, but writes nothing; the caller
        // does that when the result is true. Unlike the rule for shader masks it asks the host
        // first.
        auto rule = [&](const char* Box, bool Differs, const char* What) {
            if (!applies(Box) || !Differs)
                return false;
            announce(mask + QLatin1String(What));
            result.ForceImageReload = true;
            return true;
        };
        // The three parts of the size are announced once and written together.
        if (rule("CheckBox_Selected_MaskTexture", !SameTextureSize(now, want), "Size[..]")) {
            C.SetImageTextureSize_Index(maskSlot, want.ImageTextureSize_Index);
            C.SetImageTextureSizeX(maskSlot, want.ImageTextureSizeX);
            C.SetImageTextureSizeY(maskSlot, want.ImageTextureSizeY);
        }
        if (rule("CheckBox_Selected_MaskMipmapCount", now.ImageMipmapCount != want.ImageMipmapCount, "Mipmaps[..]"))
            C.SetImageMipmapCount(maskSlot, want.ImageMipmapCount);
        if (rule("CheckBox_Selected_MaskAspectRatio", now.ImageAspectRatioType != want.ImageAspectRatioType,
                 "AspectratioType[..]"))
            C.SetImageAspectRatioType(maskSlot, want.ImageAspectRatioType);
        // Has the same box as the type above. It is evaluated after the type has been set, so it
        // compares with the ratio that the command has by then.
        if (rule("CheckBox_Selected_MaskAspectRatio", now.ImageAspectRatio != want.ImageAspectRatio, "Aspectratio[..]"))
            C.SetImageAspectRatio(maskSlot, want.ImageAspectRatio);
        if (rule("CheckBox_Selected_MaskAlphaChannel", now.ImageInfos.ImageAlphaCalcMethod != want.ImageInfos.ImageAlphaCalcMethod,
                 "AlphaCalcMethod[..]"))
            C.SetImageAlphaCalcMethod(maskSlot, want.ImageInfos.ImageAlphaCalcMethod);
        if (rule("CheckBox_Selected_MaskAlphaChannel",
                 now.ImageInfos.ImageAlphaZeroIfNeighborPixelZero != want.ImageInfos.ImageAlphaZeroIfNeighborPixelZero,
                 "AlphaZeroIfNeighborPixelZero[..]"))
            C.SetImageAlphaZeroIfNeighborPixelZero(maskSlot, want.ImageInfos.ImageAlphaZeroIfNeighborPixelZero);
        if (rule("CheckBox_Selected_MaskCompressed", now.UseTextureCompression != want.UseTextureCompression,
                 "UseCompression[..]"))
            C.SetImageUseCompression(maskSlot, want.UseTextureCompression);
        // Whether a mask's render target follows the image's texture size is stored beside the
        // slots, indexed by slot number, and belongs to the source group below.
        const bool hasImageSize = s.MaskRenderTargetHasImageTexSize[size_t(maskSlot)];
        const bool wantImageSize = Copy.New_MaskRenderTargetHasImageTexSize[size_t(maskSlot)];
        if (applies("CheckBox_Selected_MaskFile") &&
            (now.ImageInfos.RGBFileName.compare(want.ImageInfos.RGBFileName, Qt::CaseInsensitive) != 0 ||
             now.VideoPlayback != want.VideoPlayback ||
             now.RenderTarget != want.RenderTarget || hasImageSize != wantImageSize)) {
            // As for the image, a video or render target has no file. Here the name is emptied in
            // the copy whichever command is being written, so the commands that follow see it
            // empty too.
            if (want.VideoPlayback || want.RenderTarget)
                want.ImageInfos.RGBFileName.clear();
            announce(mask + QStringLiteral("Source[%1]").arg(LoadNamePart(want.ImageInfos.RGBFileName)));
            C.SetImageFile(maskSlot, want.ImageInfos.RGBFileName);
            C.SetVideoPlayback(maskSlot, want.VideoPlayback);
            C.SetRenderTarget(maskSlot, want.RenderTarget);
            C.SetMaskRenderTargetHasImageTexSize(maskSlot, wantImageSize);
            result.ForceImageReload = true;
        }
        // The file setters take a name that differs in more than its case.
        if (rule("CheckBox_Selected_MaskAlphaSourcefile",
                 now.ImageInfos.AlphaFileName.compare(want.ImageInfos.AlphaFileName, Qt::CaseInsensitive) != 0,
                 "Alphafile[..]"))
            C.SetImageAlphaFile(maskSlot, want.ImageInfos.AlphaFileName);
        if (rule("CheckBox_Selected_MaskAlphaSourcefile",
                 now.ImageInfos.ModulateAlphaImageWithRGB != want.ImageInfos.ModulateAlphaImageWithRGB,
                 "ModulateAlphaImageWithRGB[..]"))
            C.SetModulateAlphaImageWithRGB(maskSlot, want.ImageInfos.ModulateAlphaImageWithRGB);
    }
    if (applies("CheckBox_Selected_MaximageSize")) {
        // A video slot's edits are its texture size; an image file's the
        // reduction of the command.
        const bool video = wanted0.VideoPlayback;
        // A field with the input focus is still being typed in. Its number is held back and is
        // transferred by a later call, once the focus has moved on.
        const bool focused[] = {View.Focused(QStringLiteral("MouseUpDownEdit_MaxImageWidth")),
                                View.Focused(QStringLiteral("MouseUpDownEdit_MaxImageHeight"))};
        // Round 0 handles the width, round 1 the height. Each is announced by itself, and a
        // focused field does not hold up the other.
        for (int i = 0; i < 2; ++i) {
            const int32_t now = video ? (i == 0 ? s.ImageData[0].ImageTextureSizeX : s.ImageData[0].ImageTextureSizeY)
                                      : (i == 0 ? s.MaxImageWidth : s.MaxImageHeight);
            // Selects between video size and image limit by slot 0 of the copy, the same condition
            // as for the present value above, so both sides mean the same quantity.
            const int32_t wanted = LoadObjectMaxImageSize(Copy, i == 0);
            if (focused[i] || now == wanted)
                continue;
            announce((video ? (i == 0 ? QStringLiteral("VideTexture.Width[%1]") : QStringLiteral("VideTexture.Height[%1]"))
                            : (i == 0 ? QStringLiteral("MaxImageWidth[%1]") : QStringLiteral("MaxImageHeight[%1]")))
                         .arg(wanted));
            if (video)
                (i == 0 ? C.SetImageTextureSizeX(0, wanted) : C.SetImageTextureSizeY(0, wanted));
            else
                (i == 0 ? C.SetMaxImageWidth(wanted) : C.SetMaxImageHeight(wanted));
            result.ForceImageReload = true;
        }
    }
    if (applies("CheckBox_Selected_ImageNumberOfSubQuaders")) {
        // The quad counts have no place in the working copy and come straight from the spin boxes.
        // They do not force an image reload; the change itself is enough for the normal one.
        const int32_t x = View.Value(QStringLiteral("SpinEdit_QuadersPerTexturefieldX"));
        const int32_t y = View.Value(QStringLiteral("SpinEdit_QuadersPerTexturefieldY"));
        if (x != s.NumSubQuadratsPerTextureX) {
            announce(QStringLiteral("SubQuadersPerTextureX[%1]").arg(x));
            C.SetNumSubQuadratsPerTextureX(x);
        }
        if (y != s.NumSubQuadratsPerTextureY) {
            announce(QStringLiteral("SubQuadersPerTextureY[%1]").arg(y));
            C.SetNumSubQuadratsPerTextureY(y);
        }
    }
    // Object to draw: the absolute box keeps the device the edited command
    // draws; the relative box the offset.
    {
        const int32_t spin = View.Value(QStringLiteral("SpinEdit_IndexObjectToDraw"));
        // Converts the offset seen from the edited command into one seen from this command. With
        // the edited address 10 and a spin value of 2 the device is 12, so the command at 11 gets
        // the offset 1.
        const int32_t relative = spin + EditedAddress - C.Address();
        // Besides the host's consent the absolute box itself must be selected; otherwise the
        // relative rule gets its turn. Once this branch is taken the relative rule is skipped,
        // even if the target is already right.
        if (applies("CheckBox_Selected_IndexObjectToDraw_Absolute") && View.Selected(QStringLiteral("CheckBox_Selected_IndexObjectToDraw_Absolute"))) {
            if (C.Address() + s.IndexObjectToDraw != spin + EditedAddress) {
                announce(QStringLiteral("IndexOfObjectToDraw-Abs[%1]").arg(relative));
                C.SetIndexObjectToDraw(relative);
                result.ForceImageReload = true;
            }
        } else if (applies("CheckBox_Selected_IndexObjectToDraw_Relative") && s.IndexObjectToDraw != spin) {
            announce(QStringLiteral("IndexOfObjectToDraw-Rel[%1]").arg(spin));
            C.SetIndexObjectToDraw(spin);
            result.ForceImageReload = true;
        }
    }
    if (applies("CheckBox_Selected_Appearance") && s.ImageForm != Copy.New_ImageForm) {
        announce(QStringLiteral("Form[..]"));
        C.SetImageForm(Copy.New_ImageForm);
        result.ForceImageReload = true;
    }
    // The depth image: compared as its setter takes it (a name differing
    // only in case is the same file).
    if (applies("CheckBox_Selected_ZImage") && s.ZImageFile.compare(Copy.New_ZImageFileName, Qt::CaseInsensitive) != 0) {
        announce(QStringLiteral("Z-Image[%1]").arg(LoadNamePart(Copy.New_ZImageFileName)));
        C.SetZImageFile(Copy.New_ZImageFileName);
        result.ForceImageReload = true;
        // The edited command's accepted file name goes back into the copy, as with the image file.
        if (IsEdited)
            Copy.New_ZImageFileName = s.ZImageFile;
    }
    if (applies("CheckBox_Selected_LayoutType") && s.LayoutType != Copy.New_LayoutType) {
        announce(QStringLiteral("Type[..]"));
        C.SetLayoutType(Copy.New_LayoutType);
        result.ForceImageReload = true;
    }
    // The text: font, its settings, the text itself, its source file and
    // its parsing, each group with its own box.
    if (applies("CheckBox_Selected_Text_Font") && !(LoadObjectFont(s) == Copy.New_Font)) {
        announce(QStringLiteral("Font.Name/Type/Size/Style[..]"));
        // The comparison above covers the whole struct, so each of its members needs its setter
        // here.
        const TLoadObjectFont& f = Copy.New_Font;
        C.SetSurfaceFontType(f.Type);
        C.SetSurfaceFontName(f.Name);
        C.SetSurfaceFontHeight(f.Height);
        C.SetSurfaceFontPitch(f.Pitch);
        C.SetSurfaceFontStyle(f.Style);
        result.ForceImageReload = true;
    }
    if (applies("CheckBox_Selected_Text_Type") && !(LoadObjectFontSettings(s) == Copy.New_FontSettings)) {
        announce(QStringLiteral("Font.Settings[..]"));
        // The fields are the ones that LoadObjectFontSettings reads. A setter left out would let
        // the group differ again at the next transfer.
        const TLoadObjectFontSettings& f = Copy.New_FontSettings;
        C.SetSurfaceFontScalingType(f.ScalingType);
        C.SetSurfaceFontTextAlignment_X(f.TextAlignment_X);
        C.SetSurfaceFontTextAlignment_Y(f.TextAlignment_Y);
        C.SetSurfaceFont_MaxLineWidth(f.MaxLineWidth);
        C.SetSurfaceFont_LineSpacing(f.LineSpacing);
        C.SetSurfaceFont_CharacterSpacing(f.CharacterSpacing);
        C.SetSurfaceFont_BlankSpacing(f.BlankSpacing);
        C.SetSurfaceFont3DDepth(f.Depth3D);
        C.SetSurfaceFontDeviation(f.Deviation);
        C.SetSurfaceFontCharactersOnly(f.CharactersOnly);
        result.ForceImageReload = true;
    }
    if (applies("CheckBox_Selected_Text_Content") && s.SurfaceFont_Text != Copy.New_SurfaceFont_Text) {
        announce(QStringLiteral("Font.Content[..]"));
        C.SetSurfaceFont_Text(Copy.New_SurfaceFont_Text);
        result.ForceImageReload = true;
    }
    if (applies("CheckBox_Selected_Text_FilenameURLXML") &&
        s.SurfaceFont_TextSourceFileNameURL.compare(Copy.New_SurfaceFont_TextSourceFileNameURL, Qt::CaseInsensitive) != 0) {
        const QString& source = Copy.New_SurfaceFont_TextSourceFileNameURL;
        // Keeps the announcement short: up to 10 characters are shown in full, longer sources as
        // the first 7 with three dots. "subtitles.xml" becomes "subtitl...".
        announce(QStringLiteral("Font.File/URL[%1]").arg(source.size() < 11 ? source : source.left(7) + QStringLiteral("...")));
        C.SetSurfaceFont_TextSourceFileNameURL(source);
        result.ForceImageReload = true;
    }
    if (applies("CheckBox_Selected_Text_Parsing") && !LoadObjectFontParsing(s).SameAs(Copy.New_FontParsing)) {
        announce(QStringLiteral("Font.Parsing[..]"));
        C.SetSurfaceFont_ParserEnabled(Copy.New_FontParsing.ParserEnabled);
        C.SetSurfaceFont_XMLParserEnabled(Copy.New_FontParsing.XMLParserEnabled);
        C.SetSurfaceFont_XMLTagList(Copy.New_FontParsing.XMLTagList);
        result.ForceImageReload = true;
    }
    // The model file (compared as its setter takes it), the number of
    // blend models and the first of them.
    if (applies("CheckBox_Selected_3DModel_File") &&
        s.ThreeDeeModelFile.compare(Copy.New_ThreeDeeModelFile, Qt::CaseInsensitive) != 0) {
        announce(QStringLiteral("3D-Model.Source[%1]").arg(LoadNamePart(Copy.New_ThreeDeeModelFile)));
        C.SetThreeDeeModelFile(Copy.New_ThreeDeeModelFile);
        result.ForceImageReload = true;
    }
    // Limited before the comparison, so a spin value outside the range is measured by the number
    // that would really be set.
    const int32_t blendCount =
        std::clamp(View.Value(QStringLiteral("SpinEdit_3DModel_Blend_Count")), 0, LoadObjectBlendModelsMax);
    if (applies("CheckBox_Selected_3DModel_Blend_Count") && s.ThreeDeeModelFile_Blend.size() != blendCount) {
        announce(QStringLiteral("3D-Model.BlendCount[%1]").arg(blendCount));
        C.SetThreeDeeModelFile_Blend_Count(blendCount);
        // The count's setter takes three; the fourth file comes as the
        // command's readers make it, by reaching for its entry.
        if (blendCount > 0)
            C.ThreeDeeModelFile_Blend(blendCount - 1);
        result.ForceImageReload = true;
    }
    if (applies("CheckBox_Selected_ThreedeeModel_Options") && !(LoadObjectModelOptions(s) == Copy.New_ModelOptions)) {
        announce(QStringLiteral("3D-Model.Scale/TexCalc[..]"));
        const TLoadObjectModelOptions& o = Copy.New_ModelOptions;
        C.SetThreeDeeModelLoadOwnTextures(o.LoadOwnTextures);
        C.SetThreeDeeModelAutoScale(o.AutoScale);
        // Calculation and coordinate correction are stored per slot, so the setters take the slot
        // number together with the value.
        for (int32_t i = 0; i < 3; ++i) {
            C.SetThreeDeeModelTexCalcOp(i, o.TexCalcOp[size_t(i)]);
            C.SetThreeDeeModelAutoCorrectTexCoords(i, o.AutoCorrectTexCoords[size_t(i)]);
        }
        result.ForceImageReload = true;
    }
    const QString blend0 = View.Text(QStringLiteral("Edit_3DModel_Blend_0"));
    // The list must not be empty when its first entry is read. Because the count was set earlier,
    // a transfer that raises it from 0 to 1 can fill in the first file in the same call.
    if (!s.ThreeDeeModelFile_Blend.isEmpty() && applies("CheckBox_Selected_3DModel_Blend_0") &&
        s.ThreeDeeModelFile_Blend.first().compare(blend0, Qt::CaseInsensitive) != 0) {
        announce(QStringLiteral("3D-Model.Blend[0].Source[%1]").arg(LoadNamePart(blend0)));
        C.SetThreeDeeModelFile_Blend(0, blend0);
        result.ForceImageReload = true;
    }
    // Eye swapping of the image and the two masks.
    if (applies("CheckBox_Selected_3DStereo_EyeSwapping")) {
        static const char* const Eyes[] = {"image", "mask[1]", "mask[2]"};
        // The index is the image slot, 0 for the image and 1 or 2 for its masks. Each slot is
        // announced and written by itself, though they share one box.
        for (size_t i = 0; i < 3; ++i)
            if (s.Stereo3DSwappedEyes[i] != Copy.New_Stereo3DSwappedEyes[i]) {
                announce(QStringLiteral("3D-Stereo swap eye[%1]").arg(QLatin1String(Eyes[i])));
                C.SetStereo3DSwappedEyes(int32_t(i), Copy.New_Stereo3DSwappedEyes[i]);
                result.ForceImageReload = true;
            }
    }
    // One differing value transfers the complete mesh processing. The thresholds are compared
    // exactly, which fits values that come from the same command or from a preset stored with full
    // precision.
    if (applies("CheckBox_Selected_ThreedeeModel_Normals") &&
        (s.Mesh_PostProcessing_Enable_Tangents_Binormals != Copy.New_Mesh_PostProcessing_Enable_Tangents_Binormals ||
         s.Mesh_PostProcessing_Compute != Copy.New_Mesh_PostProcessing_Compute ||
         s.Mesh_PostProcessing_Optimize != Copy.New_Mesh_PostProcessing_Optimize ||
         s.Mesh_PostProcessing_NormalEdgeThreshold != Copy.New_Mesh_PostProcessing_NormalEdgeThreshold ||
         s.Mesh_PostProcessing_SingularPointThreshold != Copy.New_Mesh_PostProcessing_SingularPointThreshold ||
         s.Mesh_PostProcessing_PartialEdgeThreshold != Copy.New_Mesh_PostProcessing_PartialEdgeThreshold ||
         s.Mesh_PostProcessing_AdjacencyEpsilon != Copy.New_Mesh_PostProcessing_AdjacencyEpsilon ||
         s.Mesh_PostProcessing_LengthFactor != Copy.New_Mesh_PostProcessing_LengthFactor)) {
        announce(QStringLiteral("3D-Mesh.Processing[..]"));
        C.SetMesh_PostProcessing_Enable_Tangents_Binormals(Copy.New_Mesh_PostProcessing_Enable_Tangents_Binormals);
        C.SetMesh_PostProcessing_Compute(Copy.New_Mesh_PostProcessing_Compute);
        C.SetMesh_PostProcessing_Optimize(Copy.New_Mesh_PostProcessing_Optimize);
        C.SetMesh_PostProcessing_NormalEdgeThreshold(Copy.New_Mesh_PostProcessing_NormalEdgeThreshold);
        C.SetMesh_PostProcessing_SingularPointThreshold(Copy.New_Mesh_PostProcessing_SingularPointThreshold);
        C.SetMesh_PostProcessing_PartialEdgeThreshold(Copy.New_Mesh_PostProcessing_PartialEdgeThreshold);
        C.SetMesh_PostProcessing_AdjacencyEpsilon(Copy.New_Mesh_PostProcessing_AdjacencyEpsilon);
        C.SetMesh_PostProcessing_LengthFactor(Copy.New_Mesh_PostProcessing_LengthFactor);
        result.ForceImageReload = true;
    }
    // The channel mixer of the media description, compared as one block.
    if (TZRL_StreamingMediaDataObject* media = C.StreamingMediaDataObject();
        media && media->AudioChannelMixer_FactorsPointer() && applies("CheckBox_Selected_AudioChannelMixer") &&
        std::memcmp(media->AudioChannelMixer_FactorsPointer(), &Copy.New_AudioChannelMixer,
                    sizeof(TZRL_AudioChannelMixerFactors)) != 0) {
        announce(QStringLiteral("AudioChannelMixer_Factors[..]"));
        // The comparison looks at the bytes of the whole table, but the factors are written one by
        // one through the setter, for each pair of input and output.
        for (int32_t i = 0; i < TZRL_StreamingMediaDataObject::AudioChannelMixerCount; ++i)
            for (int32_t o = 0; o < TZRL_StreamingMediaDataObject::AudioChannelMixerCount; ++o)
                media->SetAudioChannelMixer_Factor(i, o, Copy.New_AudioChannelMixer.Factor[i][o]);
    }
    // Shader: enabled, effect file (without case), technique (exactly).
    if (applies("CheckBox_Selected_ShaderRendering")) {
        // Switch, file and technique share a box but are independent changes, each with its own
        // announcement.
        if (s.ShaderRendering != Copy.New_ShaderRendering) {
            announce(QStringLiteral("Shader.Enabled") + LoadOnOff(Copy.New_ShaderRendering));
            C.SetShaderRendering(Copy.New_ShaderRendering);
            result.ForceImageReload = true;
        }
        if (s.ShaderFile.compare(Copy.New_ShaderFile, Qt::CaseInsensitive) != 0) {
            announce(QStringLiteral("Shader.Source[%1]").arg(LoadNamePart(Copy.New_ShaderFile)));
            C.SetShaderFile(Copy.New_ShaderFile);
            result.ForceImageReload = true;
        }
        if (s.ShaderTechniqueToUse != Copy.New_ShaderTechniqueToUse) {
            announce(QStringLiteral("Shader.Technique[%1]").arg(Copy.New_ShaderTechniqueToUse));
            C.SetShaderTechniqueToUse(Copy.New_ShaderTechniqueToUse);
            result.ForceImageReload = true;
        }
    }
    // The effect's render target and the light's shadow map.
    if (applies("CheckBox_Selected_ShaderRendertarget0") && !(s.ShaderRendertargetData == Copy.New_ShaderRendertargetData)) {
        announce(QStringLiteral("Shader.Rendertargetdata[..]"));
        C.SetShaderRendertargetData(Copy.New_ShaderRendertargetData);
        result.ForceImageReload = true;
    }
    if (applies("CheckBox_Selected_ShaderlightShadowmap") &&
        (s.ShaderLightShadowMap_Load2DMap != Copy.New_ShaderLightShadowMap_Load2DMap ||
         s.ShaderLightShadowMap_LoadCubeMap != Copy.New_ShaderLightShadowMap_LoadCubeMap ||
         !(s.ShaderLightShadowMap_Data == Copy.New_ShaderLightShadowMap_Data))) {
        announce(QStringLiteral("Shaderlight.Data[..]"));
        C.SetShaderLightShadowMap_Load2DMap(Copy.New_ShaderLightShadowMap_Load2DMap);
        C.SetShaderLightShadowMap_LoadCubeMap(Copy.New_ShaderLightShadowMap_LoadCubeMap);
        C.SetShaderLightShadowMap_Data(Copy.New_ShaderLightShadowMap_Data);
        result.ForceImageReload = true;
    }
    // The channels of the shader sub-track, each with its row's box.
    for (int32_t i = 0; i < LoadObjectShaderChannels; ++i) {
        // Both sides are references to one channel entry. The command's side shows the live
        // settings, including what earlier rounds of this loop have written.
        const auto& now = s.ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[size_t(i)];
        const auto& want = Copy.New_ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[size_t(i)];
        const QString box = LoadObjectShaderChannelFrameName(i) + QStringLiteral(".CheckBox_Selected_ShaderSubtrack");
        if (Host.Applies(&C, View.Selected(box)) && !(now == want)) {
            announce(QStringLiteral("Shader.Subtrack.Assignment[%1]").arg(i));
            // The setter takes the complete parameters, so a copy of the command's own is changed
            // at one entry and handed back. Channels whose box does not apply keep their
            // assignment in this way.
            TZRL_ShaderSetParametersStatus parameters = s.ShaderSetParametersStatus;
            parameters.ShaderTrackAssignedToShaderVar[size_t(i)] = want;
            C.SetShaderSetParametersStatus(parameters);
            result.ForceImageReload = true;
        }
    }
    // Shader masks: the count, then the records the command and the working
    // copy both have.
    if (applies("CheckBox_Selected_ShaderMasksCount") && C.ShaderMaskCount() != Copy.New_ShaderMaskCount) {
        announce(QStringLiteral("Shader.MaskCount[%1]").arg(Copy.New_ShaderMaskCount));
        // Must be read before the new count is set, because it marks where the added masks begin.
        // Going from 2 to 4, the masks 2 and 3 are filled with the working records.
        const int32_t before = C.ShaderMaskCount();
        C.SetShaderMaskCount(Copy.New_ShaderMaskCount);
        // Masks the command gains take the working records.
        for (int32_t i = before; i < C.ShaderMaskCount() && size_t(i) < Copy.New_ShaderMasks.size(); ++i)
            *C.ShaderMasks(i) = Copy.New_ShaderMasks[size_t(i)];
        result.ForceImageReload = true;
    }
    // Masks added just now already equal their working records and pass through without a
    // difference. The existing ones are compared group by group with the boxes of their own frame.
    for (int32_t i = 0; i < C.ShaderMaskCount() && size_t(i) < Copy.New_ShaderMasks.size(); ++i) {
        // Read before the transfer, which writes directly into the command's record.
        const bool videoBefore = s.ShaderMasks[size_t(i)].VideoPlayback;
        if (TransferShaderMaskRecord(Host, View, C, i, Copy.New_ShaderMasks[size_t(i)], *C.ShaderMasks(i), announce))
            result.ForceImageReload = true;
        // A mask that starts or stops playing video decides again whether
        // the object streams video, as the image slots do.
        if (s.ShaderMasks[size_t(i)].VideoPlayback != videoBefore) {
            // Generic because image slots and shader masks are different types that share this
            // field.
            auto video = [](const auto& Slot) { return Slot.VideoPlayback; };
            // Looks at the image slots and at the masks within the present count. The smaller of
            // list size and count limits the range, so records beyond the count do not keep the
            // stream on and the end of the list is not passed.
            const bool streams = std::any_of(s.ImageData.begin(), s.ImageData.end(), video) ||
                                 std::any_of(s.ShaderMasks.begin(),
                                             s.ShaderMasks.begin() +
                                                 std::ptrdiff_t(std::min(s.ShaderMasks.size(), size_t(C.ShaderMaskCount()))),
                                             video);
            // The copy's stream switch has to follow as well. Otherwise the next transfer would
            // compare the command with an outdated wish and switch the stream back.
            if (IsEdited)
                LoadObjectStreamVideoFromSlots(Copy);
            // The description's own switch: the command's would hand the
            // video to the image when no image slot plays it, and a shader
            // mask is no image slot.
            TZRL_StreamingMediaDataObject* m = C.StreamingMediaDataObject();
            if (m && m->StreamVideo() != streams)
                m->SetStreamVideo(streams);
        }
    }
    // Combines both reasons, so the finishing step has a single value to test before it reloads.
    result.Reload = result.Changed || result.ForceImageReload;
    return result;
}

// Completes a transfer on its command: reload first, then the update of the device, then the
// vertex count. Returns true only if a vertex-relevant group was written and AdjustNumVertexes
// reports success. Call it once with the result of the matching transfer.
bool FinishLoadObjectTransfer(TQuovantaObjectLoadObjectCommand& Command, const TLoadObjectTransferResult& Result) {
    if (Result.Reload)
        Command.Reload(false, Result.ForceImageReload);
    // Changes that need no new image are passed on to the device this way. With a forced image
    // reload this step is left out.
    if (Result.Changed && !Result.ForceImageReload)
        Command.ForceUpdateToDevice(false);
    // A negative count means that nothing relevant to the vertexes was written; AdjustNumVertexes
    // is then not called and the result is false.
    return Result.OldVertexCount >= 0 && Command.AdjustNumVertexes(Result.OldVertexCount);
}

} // namespace marlith
