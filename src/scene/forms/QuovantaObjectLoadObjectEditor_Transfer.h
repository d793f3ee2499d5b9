#pragma once

// The load-object editor's working copy and its transfer into commands.
// The working copy mirrors the edited command's values while the editor is
// open; the transfer writes each value that differs into one command (the
// edited one, or a selected one whose apply-to-selected box is ticked),
// announcing each change with its undo text first. The transfer reads the
// editor's boxes, focus and texts through a view, so that its rules also
// run without a window.

#include "scene/Quovanta_LoadObjectCommand.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

namespace marlith {

class TCustomCommand;

// The playback and loop values of a media description, as the editor
// shows them.
struct TLoadObjectPlayback {
    bool UseLiveClock = false;
    int32_t Loop_NumLoops = -1;
    int64_t Loop_DurationOffset = 0;
    int64_t Loop_CrossfadeTime = 0;
    bool Start_TriggeredByCommand = false;
    int64_t LiveStreamFadeInTime = -10000;
    int64_t LiveStreamFadeOutTime = -10000;
    int64_t LiveStreamDelayTime = 0;
    bool LiveStreamShowInKTRNET = false;
    bool operator==(const TLoadObjectPlayback&) const = default;
};
// The command's playback values as the editor shows them: a negative fade
// time reads -1 ms (-10000), a negative delay 0. An opening compares with
// these, so that it writes nothing back by itself.
TLoadObjectPlayback LoadObjectPlayback(const TZRL_StreamingMediaDataObject& Media);

// Where the media comes from and how it is played: the streams taken, the
// source, the file's positions (milliseconds), rate and master volume.
struct TLoadObjectMediaSource {
    bool StreamVideo = false;
    bool StreamAudio = false;
    // 0 file or URL, 1 capture device.
    int32_t SourceType = 0;
    QString SourceName;
    int64_t StartOffsetTimeMS = 0;
    int64_t PlayFromPosMS = 0;
    int64_t PlayToPosMS = 0;
    double PlaybackRate = 1.0;
    double AudioMasterVolume = 1.0;
    bool operator==(const TLoadObjectMediaSource&) const = default;
};
TLoadObjectMediaSource LoadObjectMediaSource(const TZRL_StreamingMediaDataObject& Media);

// The multibuffer video engine of a media description.
struct TLoadObjectVideoEngine {
    bool UseGlobalSettings = true;
    bool On = true;
    // 100-ns units.
    int64_t BufferLengthTotal = 0;
    int64_t BufferOffset = 0;
    int32_t FrameBlendingTechnique = 1;
    bool operator==(const TLoadObjectVideoEngine&) const = default;
};
TLoadObjectVideoEngine LoadObjectVideoEngine(const TZRL_StreamingMediaDataObject& Media);
// The names of the seven frame-blending techniques, the default marked.
QStringList LoadObjectFrameBlendingNames();
// A fade time typed on the media page: a negative time becomes -1 ms
// (-10000), the mark for "always visible" / "stay visible".
int64_t LoadObjectFadeTime(int64_t Position);

// The font of a text object: its kind (2D texture or 3D mesh), face name,
// size, pitch and style bits (bold 1, italic 2, underline 4, strikeout 8).
struct TLoadObjectFont {
    int32_t Type = sft3DMesh;
    QString Name;
    int32_t Height = 0;
    int32_t Pitch = 0;
    int32_t Style = 0;
    bool operator==(const TLoadObjectFont&) const = default;
};
TLoadObjectFont LoadObjectFont(const TQuovantaLoadObjectSettings& S);

// How a text object lays its text out: scaling (0 automatic, 1 one line,
// 2 lines), alignment, the line-break width (0: none), the spacings, the
// 3D depth and outline deviation of a mesh font, and whether only the
// text's own letters are loaded.
struct TLoadObjectFontSettings {
    int32_t ScalingType = 0;
    int32_t TextAlignment_X = 0;
    int32_t TextAlignment_Y = 0;
    float MaxLineWidth = 0.0f;
    float LineSpacing = 0.0f;
    float CharacterSpacing = 0.0f;
    float BlankSpacing = 0.0f;
    float Depth3D = 0.0f;
    float Deviation = 0.0f;
    bool CharactersOnly = false;
    bool operator==(const TLoadObjectFontSettings&) const = default;
};
TLoadObjectFontSettings LoadObjectFontSettings(const TQuovantaLoadObjectSettings& S);
// The six typed font values in the font page's order: line-break width,
// line, character and blank spacing, 3D depth, deviation.
inline constexpr int32_t LoadObjectFontValueCount = 6;
float& LoadObjectFontValue(TLoadObjectFontSettings& Settings, int32_t Index);
// A new command's value of font value Index.
float LoadObjectFontDefault(int32_t Index);

// The parsing of a text: render parsing, XML parsing and the XML tag list.
struct TLoadObjectFontParsing {
    bool ParserEnabled = false;
    bool XMLParserEnabled = false;
    QString XMLTagList;
    // The tag list compares without regard to case.
    bool SameAs(const TLoadObjectFontParsing& O) const;
};
TLoadObjectFontParsing LoadObjectFontParsing(const TQuovantaLoadObjectSettings& S);

// The options of a 3D model: its own textures loaded, scaled to size 1,
// and per texture coordinate set the calculation and the correction.
struct TLoadObjectModelOptions {
    bool LoadOwnTextures = true;
    bool AutoScale = true;
    std::array<uint8_t, 3> TexCalcOp{};
    std::array<bool, 3> AutoCorrectTexCoords{};
    bool operator==(const TLoadObjectModelOptions&) const = default;
};
TLoadObjectModelOptions LoadObjectModelOptions(const TQuovantaLoadObjectSettings& S);

// The blend (morph) model files a command holds.
inline constexpr int32_t LoadObjectBlendModelsMax = 4;

// The image forms of the basic-form list (the transformation forms of the
// modifier image sources), in their order.
std::vector<int32_t> LoadObjectBasicForms();

struct TLoadObjectWorkingCopy {
    bool New_Permanent = false;
    QString New_MasterReferenceName;
    bool New_DrawObject = true;
    QString New_HeadsToLoadList;
    // 100-ns units; 64 bits, so that long preloads are kept whole.
    int64_t New_PreloadTime = 0;
    uint8_t New_MultiheadVisibility = 0;
    uint8_t New_LayoutType = qvltImage;
    TQuovantaObjectLoadObject_ImageData New_ImageData{};
    int32_t New_MaxImageWidth = 0;
    int32_t New_MaxImageHeight = 0;
    TLoadObjectFont New_Font = LoadObjectFont(TQuovantaLoadObjectSettings{});
    TLoadObjectFontSettings New_FontSettings = LoadObjectFontSettings(TQuovantaLoadObjectSettings{});
    TLoadObjectFontParsing New_FontParsing;
    QString New_SurfaceFont_Text;
    QString New_SurfaceFont_TextSourceFileNameURL;
    TLoadObjectModelOptions New_ModelOptions = LoadObjectModelOptions(TQuovantaLoadObjectSettings{});
    // The depth image of the image form.
    QString New_ZImageFileName;
    // The form the image takes (a transformation of ModifierImageSourceTable).
    int32_t New_ImageForm = TQuovantaLoadObjectSettings{}.ImageForm;
    // The object's base rectangle touched from outside (else from inside).
    bool New_ImageTouchFromOutside = false;
    // The colour the timeline shows for the command while it is loaded.
    uint32_t New_CommentColor = TQuovantaLoadObjectSettings{}.CommentColor;
    // Whether the render targets of masks 1 and 2 (index 1, 2) take the
    // image texture's size.
    std::array<bool, 3> New_MaskRenderTargetHasImageTexSize{};
    // The mask slot (1 or 2) whose render-target formats the mask pages show.
    int32_t MaskStage = 1;
    // Playback and loop of the media description, with negative fade times
    // raised to -1 ms and a negative delay to 0 (LoadObjectPlayback).
    TLoadObjectPlayback New_Playback;
    TLoadObjectMediaSource New_MediaSource;
    TLoadObjectVideoEngine New_VideoEngine;
    int32_t New_ShaderMaskCount = 0;
    std::vector<TQuovantaObjectLoadObject_ShaderMask_ImageData> New_ShaderMasks;
    TZRL_RendertargettextureData New_ShaderRendertargetData{};
    // The flags the effect is compiled with while the editor is open.
    uint32_t New_ShaderCompilerFlags = 0;
    bool New_ShaderLightShadowMap_Load2DMap = false;
    bool New_ShaderLightShadowMap_LoadCubeMap = false;
    TZRL_RendertargettextureData New_ShaderLightShadowMap_Data{};
    bool New_ShaderRendering = false;
    QString New_ShaderFile;
    QString New_ShaderTechniqueToUse;
    TZRL_ShaderSetParametersStatus New_ShaderSetParametersStatus;
    // Eyes swapped on the image and masks 1 and 2.
    std::array<bool, 3> New_Stereo3DSwappedEyes{};
    QString New_ThreeDeeModelFile;
    bool New_Mesh_PostProcessing_Enable_Tangents_Binormals = false;
    uint32_t New_Mesh_PostProcessing_Compute = 0;
    uint32_t New_Mesh_PostProcessing_Optimize = 0;
    // The thresholds of the tangent frame, the adjacency epsilon and the
    // normals' length factor; a new command's values by default.
    float New_Mesh_PostProcessing_NormalEdgeThreshold = TQuovantaLoadObjectSettings{}.Mesh_PostProcessing_NormalEdgeThreshold;
    float New_Mesh_PostProcessing_SingularPointThreshold =
        TQuovantaLoadObjectSettings{}.Mesh_PostProcessing_SingularPointThreshold;
    float New_Mesh_PostProcessing_PartialEdgeThreshold = TQuovantaLoadObjectSettings{}.Mesh_PostProcessing_PartialEdgeThreshold;
    float New_Mesh_PostProcessing_AdjacencyEpsilon = TQuovantaLoadObjectSettings{}.Mesh_PostProcessing_AdjacencyEpsilon;
    float New_Mesh_PostProcessing_LengthFactor = TQuovantaLoadObjectSettings{}.Mesh_PostProcessing_LengthFactor;
    // The media description's 11 x 11 channel mixer (input row, output
    // column).
    TZRL_AudioChannelMixerFactors New_AudioChannelMixer{};
};

// The video stream is taken while the image, a mask or a shader mask plays
// video.
void LoadObjectStreamVideoFromSlots(TLoadObjectWorkingCopy& Copy);

// Makes the working mask records match New_ShaderMaskCount (clamped into
// 0..3): records past the count go, new ones start at 512 x 512 (size
// index 9), one mipmap, the original aspect 1.0, A8R8G8B8, and the mask
// level of the default texture-stage states.
void AdjustShaderMaskRecords(TLoadObjectWorkingCopy& Copy);
// A new shader mask record as AdjustShaderMaskRecords adds it.
TQuovantaObjectLoadObject_ShaderMask_ImageData NewShaderMaskRecord();

// The render-target formats (entry 0: none, which the texture lists show as
// "A8R8G8B8 (default)") and the depth-buffer formats the editor offers.
extern const std::array<int32_t, 13> RendertargetFormatTable;
extern const std::array<int32_t, 6> DepthBufferFormatTable;
// The names of the 13 alpha calculations, in their order.
extern const std::array<QString, 13> LoadObjectAlphaCalcNames;
// The texture-format list of the editor: "A8R8G8B8 (default)", then the
// names of the render-target formats.
QStringList LoadObjectTextureFormatNames();
// The motion-blur list: the render-target formats with "unknown (off)"
// first; the depth list: the depth-buffer formats likewise.
QStringList LoadObjectMotionBlurFormatNames();
QStringList LoadObjectDepthBufferFormatNames();
// The list position of a format in its table, 0 (the default or "off")
// for a format the table does not hold.
int32_t LoadObjectFormatIndex(const int32_t* Table, size_t Count, int32_t Format);
// What the mipmap label tells for a texture size index and a mipmap count:
// "by driver..." for 0, "no mipmaps" for 1, otherwise the size of the
// smallest mipmap.
QString LoadObjectMipmapInfo(int32_t SizeIndex, int32_t Count);

// The effect compiler's flags, sorted by name, with their values.
struct TLoadObjectCompilerFlag {
    const char* Name;
    uint32_t Value;
};
extern const std::array<TLoadObjectCompilerFlag, 16> LoadObjectCompilerFlags;
// Whether the flag of that value shows as set in Flags. The four
// optimisation levels (0, 0x4000, 0x8000, 0xC000 under the mask 0xC000)
// form one group of which exactly one shows.
bool LoadObjectCompilerFlagShown(uint32_t Flags, uint32_t Value);

// The size kinds of a shader render target or shadow map, in their order.
QStringList LoadObjectRendertargetSizeTypeNames();

// The channels of the shader sub-track that the editor assigns.
inline constexpr int32_t LoadObjectShaderChannels = 20;
// Object names of the frame of shader mask Index and of channel Index; a
// view names the boxes inside them as "FrameName.BoxName".
QString LoadObjectShaderMaskFrameName(int32_t Index);
QString LoadObjectShaderChannelFrameName(int32_t Index);

// The dimensions a shader variable slot (0..54) takes: 4 for the five
// colour variables (slots 30..34), 1 for the float and light variables.
int32_t ShaderVarDimensions(int32_t Slot);
// The automatic channel assignment: every variable with a description text
// (in slot order) takes the next channel as (slot, 0, its dimensions);
// the channels left over take (channel, 0, 1). Without descriptions every
// channel takes (channel, 0, 1).
void AutoAssignShaderChannels(const TZRL_ShaderTechniqueParameterDescriptionList* Descriptions,
                              TZRL_ShaderSetParametersStatus& Status);

// One mesh-processing flag set (tangent-frame flags) or cleared in Flags.
// Some flags exclude each other: "don't orthogonalize" and the two
// "orthogonalize from" flags, the two weightings, and (among the
// optimisation flags) vertex cache and strip reordering; setting one
// clears the others of its group.
uint32_t MeshProcessingFlagsWith(uint32_t Flags, uint32_t Flag, bool On);

// What the transfer reads of the editor besides the working copy. Names are
// the controls' object names.
class ILoadObjectEditorView {
public:
    virtual ~ILoadObjectEditorView() = default;
    // The apply-to-selected box of that name is ticked.
    virtual bool Selected(const QString& BoxName) const = 0;
    virtual bool Focused(const QString& ControlName) const = 0;
    virtual QString Text(const QString& ControlName) const = 0;
    // A spin edit's value.
    virtual int32_t Value(const QString& ControlName) const = 0;
    // Box names may name a box inside one of the editor's frames as
    // "FrameName.BoxName" (the shader masks' and the channels' boxes).
    // Object name of the editor's active page; the mask values of an image
    // mask slot are written only while its page is active.
    virtual QString ActivePage() const { return {}; }
};

// The editor's part in a transfer: whether a rule whose apply box is in the
// given state reaches the command, and the announcement of one change
// before it is written.
struct TLoadObjectTransferHost {
    std::function<bool(TCustomCommand* Command, bool ApplyToSelected)> Applies;
    std::function<void(TCustomCommand* Command, const QString& Description)> Announce;
};

// What a transfer leaves to be done after the update pass (outside the
// command-list lock): reload the command's images, asking its object device
// to reload the object when ForceImageReload.
struct TLoadObjectTransferResult {
    bool Changed = false;
    bool Reload = false;
    bool ForceImageReload = false;
    // The vertex count before a change of the image's kind or texture; -1
    // when none changed. The reload steers the sub-quads back near it.
    int64_t OldVertexCount = -1;
};

// Fills the working copy from a command.
void LoadObjectWorkingCopyFrom(const TQuovantaObjectLoadObjectCommand& Command, TLoadObjectWorkingCopy& Copy);

// Writes the differing values into Command. EditedAddress is the address
// of the edited command (the absolute draw rule keeps the drawn device).
// The working copy takes back what the command normalises (heads text,
// image file and kind) when Command is the edited one.
TLoadObjectTransferResult TransferLoadObjectValues(const TLoadObjectTransferHost& Host, const ILoadObjectEditorView& View,
                                                   TLoadObjectWorkingCopy& Copy, TQuovantaObjectLoadObjectCommand& Command,
                                                   bool IsEdited, int32_t EditedAddress);

// Runs what a transfer left: the reload, then the sub-quads near the old
// vertex count; true when the sub-quads changed.
bool FinishLoadObjectTransfer(TQuovantaObjectLoadObjectCommand& Command, const TLoadObjectTransferResult& Result);

// What the maximum-size edits stand for: a video slot's texture width or
// height, otherwise the command's reduction of an image file.
int32_t& LoadObjectMaxImageSize(TLoadObjectWorkingCopy& Copy, bool Width);

// One step of a maximum image size edit. For an image file the value
// moves by whole texture fields (the field size at FieldSizeIndex less a
// border of 2, or 8 for DXT formats): up past the original size it becomes
// 65535 (no reduction), down it first drops to the original size. For a
// video or render target it moves by 1 within 1..32768. False (Value
// untouched) for a text that is no integer.
bool StepMaxImageSize(const QString& Text, bool Up, int32_t OriginalSize, bool VideoOrRenderTarget,
                      int32_t FieldSizeIndex, bool Dxt, int32_t& Value);
// The pixel size of texture size index Index (0: the source, 1; k: 2^k).
int32_t TextureFieldPixels(int32_t Index);
inline constexpr int32_t TextureFieldSizeCount = 16;

// A float text of the aspect edits ("." separator); Fallback for a text
// that is no number.
float LoadObjectEditorFloat(const QString& Text, float Fallback);

// The five mesh values typed on the mesh page, in the page's order: normal
// edge, singular point and partial edge threshold, adjacency epsilon,
// normal length factor.
inline constexpr int32_t LoadObjectMeshValueCount = 5;
float& LoadObjectMeshValue(TLoadObjectWorkingCopy& Copy, int32_t Index);
// A new command's value of mesh value Index.
float LoadObjectMeshDefault(int32_t Index);

// A named set of the mesh page's values (the enable box, both flag sets
// and the five values), kept as one line of text: name, then the values
// separated by "|". The first preset, "Default", holds a new command's
// values and is always offered.
struct TLoadObjectMeshPreset {
    QString Name;
    bool Enable = false;
    uint32_t Compute = 0;
    uint32_t Optimize = 0;
    std::array<float, LoadObjectMeshValueCount> Values{};
};
TLoadObjectMeshPreset LoadObjectMeshPresetOf(TLoadObjectWorkingCopy& Copy, const QString& Name);
void ApplyLoadObjectMeshPreset(const TLoadObjectMeshPreset& Preset, TLoadObjectWorkingCopy& Copy);
QString LoadObjectMeshPresetText(const TLoadObjectMeshPreset& Preset);
// False for a line that is no preset (a name with "|" in it included).
bool LoadObjectMeshPresetFromText(const QString& Text, TLoadObjectMeshPreset& Preset);
// "Default" followed by the stored presets that can be read; a stored
// preset of a name already listed replaces the earlier one.
std::vector<TLoadObjectMeshPreset> LoadObjectMeshPresets(const QStringList& Stored);
// The stored lines with Preset added, or put in place of the one of its
// name (names compared without regard to case).
QStringList LoadObjectMeshPresetsWith(const QStringList& Stored, const TLoadObjectMeshPreset& Preset);

// What the image texture's size makes of it: the texture fields (across,
// down, all), the vertexes they take with QX x QY sub-quads each, the
// image size used and the usable field size (the field less its border of
// 2 pixels, at least 4). Width and Height are the maximum size (an image
// file keeps its original aspect within it); a video or render target is
// one field.
struct TLoadObjectTextureFieldInfos {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t FieldSize = 0;
    int32_t FieldsX = 1;
    int32_t FieldsY = 1;
    int32_t Fields = 1;
    int64_t Vertexes = 0;
};
TLoadObjectTextureFieldInfos LoadObjectTextureFieldInfos(int32_t FieldSizeIndex, int32_t Width, int32_t Height,
                                                         int32_t OriginalWidth, int32_t OriginalHeight,
                                                         bool VideoOrRenderTarget, int32_t QX, int32_t QY);

// The aspect ratio of the render target a load command draws into: the
// last object set-parameters command at its address before the middle of
// its area names the target device (relative); the last load command on
// that device before the end of the area is the target. A render target of
// texture level 0 with a size of its own gives width / height; anything
// else the screen's ratio.
class TCommandListmanager;
float LoadObjectRendertargetAspectRatio(TCommandListmanager& Manager, const TQuovantaObjectLoadObjectCommand& Command,
                                        float ScreenAspectRatio);

} // namespace marlith
