#pragma once

// The editor of the object load command: what an address shows (image,
// text or model), on which heads, from which file, how it is preloaded and
// which device's object it draws. The window keeps a working copy
// (TLoadObjectWorkingCopy); its handlers change only that copy, and the
// update pass writes what differs into the edited command and, where an
// apply-to-selected box is ticked, into the other selected load commands.
// Image reloads run after the pass, outside the command-list lock.

#include "editors/forms/CustomCommandEditor_DLG.h"
#include "scene/forms/QuovantaObjectLoadObjectEditor_Transfer.h"

#include <QSize>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QButtonGroup;
class QComboBox;
class QBoxLayout;
class QVBoxLayout;
class QFont;
class QGroupBox;
class QGridLayout;
class QScrollArea;
class QTableWidget;
class QLabel;
class QListWidget;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace marlith {

class TCommandListmanager;
class TFrame_KTR_ColorBox;
class TFrame_SingleShaderMaskEditor;
class TLoadObjectMediaPages;
class TZRLFontDialog;

class TForm_QuovantaObjectLoadObjectCommandEditor : public TForm_CustomCommandEditor, public ILoadObjectEditorView {
    Q_OBJECT
public:
    explicit TForm_QuovantaObjectLoadObjectCommandEditor(QWidget* Owner = nullptr);
    void Alles_Anzeigen() override;
    void AfterUpdateToCommands() override;
    // The editor remembers the media and shader sub-pages besides the page.
    void SavePages() override;
    void RestorePages() override;

    // ILoadObjectEditorView over the window's controls.
    bool Selected(const QString& BoxName) const override;
    bool Focused(const QString& ControlName) const override;
    QString Text(const QString& ControlName) const override;
    int32_t Value(const QString& ControlName) const override;
    QString ActivePage() const override;

    // Handlers (public so that tests run them as the controls do).
    void Edit_ImagefileExit();
    void Button_BrowseImagefileClick();
    // Kind 0 image file, 1 video stream, 2 render target.
    void ImageTypeClick(int32_t Kind);
    void LayoutTypeChange(int32_t Type);
    void ComboBox_Text_TypeChange();
    void Edit_HeadsToLoadListChange();
    void MouseUpDownEdit_PreloadTimeExit();
    void SpinEdit_IndexObjectToDrawChange();
    void ComboBox_ImageTextureFieldSizeChange();
    // One step of a maximum-size edit (Width: the width edit, else the
    // height edit); a text that is no integer stays as it is.
    void StepMaxImageSizeClick(bool Width, bool Up);
    void MaxImageSizeExit(bool Width);
    void CheckBox_VisibleObjectClick();

    // The mask panel moves onto the active mask page (slot 1 or 2); a page
    // switch unticks the mask apply boxes.
    void PageControl_LoadObject_ObjectDataSettingsChange();
    void CheckBox_MeshPostProcessing_Click(QCheckBox* Box);
    // Mask kinds of slot MaskStage: 0 image file, 1 video stream, 2 render
    // target.
    void MaskTypeClick(int32_t Kind);
    void Edit_MaskfileExit();
    void ComboBox_MaskSizeChange();
    void SpeedButton_AudioChannelMixer_OneToOneClick();
    void SpeedButton_AudioChannelMixer_DownMix_Stereo_DefaultClick();
    void StringGrid_AudioChannelMixerSetEditText(int Column, int Row, const QString& Text);
    void CheckBox_ShaderRenderingClick();
    void ComboBox_ShaderfileExit();
    void ComboBox_ShaderTechniqueToUseSelect();
    void SpeedButton_ShaderSubtrackAssignment_AutoClick();
    void SpinEdit_ShaderMasksCountChange();
    void ComboBox_ShaderSubtrackSelect(int32_t Row);
    // Shader channels from the effect's descriptions: the variable lists of
    // the rows, and with Assign the automatic assignment of the channels.
    void UpdateShaderSubtrackAssignment(bool Assign);
    // Makes the mask records, pages and frames match New_ShaderMaskCount.
    void Adjust_ShaderMasks_PagesCount();
    void PageControl_LayoutTypeChange();

    // Basics
    QComboBox* ComboBox_MultiheadVisibility = nullptr;
    QLineEdit* Edit_HeadsToLoadList = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_PreloadTime = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_ImageWorldAspectRatio = nullptr;
    // Type
    QSpinBox* SpinEdit_IndexObjectToDraw = nullptr;
    QLabel* Label_DrawObject_AbsoluteAddress = nullptr;
    QCheckBox* CheckBox_Selected_IndexObjectToDraw_Relative = nullptr;
    QCheckBox* CheckBox_Selected_IndexObjectToDraw_Absolute = nullptr;
    QCheckBox* CheckBox_VisibleObject = nullptr;
    QCheckBox* CheckBox_PermanentObject = nullptr;
    QComboBox* ComboBox_MasterReferenceName = nullptr;
    QTabWidget* PageControl_LayoutType = nullptr;
    QComboBox* ComboBox_Text_Type = nullptr;
    QPlainTextEdit* Memo_Text_Content = nullptr;
    // Basics: the base rectangle touched from outside or from inside (the
    // two boxes always show opposite states).
    QCheckBox* CheckBox_quovanta_ScaleNewObjects_BIG = nullptr;
    QCheckBox* CheckBox_quovanta_ScaleNewObjects_SMALL = nullptr;
    void ScaleNewObjectsClick(bool FromOutside);
    // Comment page: the colour the timeline shows while the command is
    // loaded.
    TFrame_KTR_ColorBox* TFrame_KTR_ColorBox_CommentColor = nullptr;
    // The image kind: the depth image and the basic form.
    QLineEdit* Edit_ZImagefile = nullptr;
    QComboBox* ComboBox_BasicForm = nullptr;
    void Edit_ZImagefileExit();
    void Button_Browse_ZImageClick();
    void ComboBox_BasicFormSelect();
    // The picture dialog of the image, alpha, depth and mask files: the
    // chosen name, empty when cancelled.
    std::function<QString(const QString& Current)> OpenImageDialog;
    // The text kind's pages: content, font and parser.
    QTabWidget* PageControl_FontSettings = nullptr;
    QLineEdit* Edit_TextSource_FileNameURL = nullptr;
    QLineEdit* Edit_Text_Font = nullptr;
    QComboBox* ComboBox_Text_SurfaceFontTextAlignment_X = nullptr;
    QComboBox* ComboBox_Text_SurfaceFontTextAlignment_Y = nullptr;
    QSpinBox* SpinEdit_Text_ScalingType = nullptr;
    // Line-break width, line, character and blank spacing, 3D depth,
    // deviation (the order of LoadObjectFontValue).
    std::array<TMouseUpDownEdit*, LoadObjectFontValueCount> FontValueEdits{};
    QCheckBox* CheckBox_Text_NOT_CharactersOnly = nullptr;
    QGroupBox* GroupBox_Text_Characters = nullptr;
    QPlainTextEdit* Memo_TextCharacters = nullptr;
    QPlainTextEdit* Memo_Font_XMLTaglistEditor = nullptr;
    QCheckBox* CheckBox_Font_XMLParser_Enabled = nullptr;
    QCheckBox* CheckBox_Font_Parser_Enabled = nullptr;
    TZRLFontDialog* FontDialog_Text = nullptr;
    // The font dialog (also the font name's double click); its Apply button
    // takes the font as OK does.
    void Button_Text_FontClick();
    void FontDialog_TextApply(const QFont& Font);
    // A text that is no number keeps the value.
    void FontValueExit(int32_t Index);
    // The value's default, shown at once.
    void FontValueDefault(int32_t Index);
    void Edit_TextSource_FileNameURLExit();
    void Button_TextSource_FileNameURL_SelectClick();
    // The text file dialog: the chosen name, empty when cancelled.
    std::function<QString(const QString& Current)> OpenTextSourceDialog;
    // The memo's own font size, for reading (Memo: the content or the
    // characters), one point smaller or bigger.
    void MemoFontSizeStep(QPlainTextEdit* Memo, int32_t Step);
    // The characters the font has, range by range, when the font changed.
    void ShowFontCharacters();
    // The 3D model's options.
    QCheckBox* CheckBox_ThreedeeModel_Options_Autoscale = nullptr;
    QCheckBox* CheckBox_ThreeDeeModel_Options_LoadTextures = nullptr;
    std::array<QComboBox*, 3> ComboBox_ThreeDeeModel_Options_TexCalctype{};
    std::array<QCheckBox*, 3> CheckBox_ThreeDeeModel_Options_AutoCorrectTexCoords{};
    // Image texture
    QLineEdit* Edit_Imagefile = nullptr;
    QCheckBox* CheckBox_ImageIsImage = nullptr;
    QCheckBox* CheckBox_ImageIsVideo = nullptr;
    QCheckBox* CheckBox_ImageIsRendertarget = nullptr;
    QSpinBox* SpinEdit_QuadersPerTexturefieldX = nullptr;
    QSpinBox* SpinEdit_QuadersPerTexturefieldY = nullptr;
    QComboBox* ComboBox_ImageTextureFieldSize = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_MaxImageWidth = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_MaxImageHeight = nullptr;
    // The texture fields, the image size used and the vertexes.
    QLabel* Label_NumTextureFields = nullptr;
    QLabel* Label_ImageActualInfos = nullptr;
    QLabel* Label_ImageVertexes = nullptr;
    void UpdateTextureFieldInfos();
    // The image's own render target: default size, screen size or a size
    // of its own (both flags off).
    QCheckBox* CheckBox_ImageRendertarget_DefaultSize = nullptr;
    QCheckBox* CheckBox_ImageRendertarget_SizeOfBackbuffer = nullptr;
    QCheckBox* CheckBox_ImageRendertarget_ManualSize = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_ImageRendertarget_ManualSize_X = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_ImageRendertarget_ManualSize_Y = nullptr;
    // Kind 0 default size, 1 screen size, 2 a size of its own.
    void ImageRendertargetSizeClick(int32_t Kind);
    void ImageRendertargetManualSizeExit(bool Width);
    // Alpha, alpha file and borders of the image.
    QComboBox* ComboBox_ImageAlphaCalcMethod = nullptr;
    QCheckBox* CheckBox_ImageMaskAlphaZeroIfNeighborPixelZero = nullptr;
    QLineEdit* Edit_ImageAlphafile = nullptr;
    QCheckBox* CheckBox_ImageAlphafileModulateWithRGB = nullptr;
    QCheckBox* CheckBox_ImageBordered = nullptr;
    QCheckBox* CheckBox_ImageMirrorBorderRGB = nullptr;
    QCheckBox* CheckBox_ImageMirrorBorderAlpha = nullptr;
    void Edit_ImageAlphafileExit();
    // Aspect ratio, mipmaps, compression and the three render-target
    // formats of the image (built and shown by the image page's settings).
    QButtonGroup* RadioGroup_ImageAspectRatio = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_ImageAspectRatio = nullptr;
    QSpinBox* SpinEdit_ImageMipmapCount = nullptr;
    QLabel* Label_ImageMipmapInfos = nullptr;
    QCheckBox* CheckBox_ImageTexture_Compressed = nullptr;
    QComboBox* ComboBox_Image_Rendertarget_Format = nullptr;
    QComboBox* ComboBox_Image_Rendertarget_MotionBlur_Format = nullptr;
    QComboBox* ComboBox_Image_Rendertarget_Depth_Buffer_Format = nullptr;
    void CreateImageTextureSettings(QVBoxLayout* Layout);
    void ShowImageTextureSettings();
    // The three render-target format lists (texture, motion blur, depth
    // buffer) of the image (slot 0) or of the mask panel (slot MaskStage),
    // placed into Into from cell FirstCell on, two to a row.
    void CreateRendertargetFormats(QWidget* Parent, QGridLayout* Into, int FirstCell, bool Mask);
    void ShowRendertargetFormats(bool Mask);
    // The base aspect ratio from the screen, the project or the render
    // target the object draws into ("RTarget").
    void Button_ImageWorldAspectRatio_To_ScreenARClick();
    void Button_ImageWorldAspectRatio_To_ProjectARClick();
    void Button_ImageWorldAspectRatio_To_RendertargetClick();
    // The renderer's screen and world (project) aspect ratios.
    std::function<float()> ScreenAspectRatio;
    std::function<float()> WorldAspectRatio;
    // The model file and the first blend model, each with its own browse
    // button; a name that is no model file is put back.
    void Edit_3DModel_FileExit();
    void Button_Browse_3DModel_FileClick();
    void Button_Browse_3DModel_Blend_0Click();
    // The model dialog: the chosen name, empty when cancelled.
    std::function<QString(const QString& Current)> Open3DModelDialog;
    QLineEdit* Edit_3DModel_File = nullptr;
    QLineEdit* Edit_3DModel_Blend_0 = nullptr;
    QSpinBox* SpinEdit_3DModel_Blend_Count = nullptr;

    // Mesh processing
    QWidget* TabSheet_MeshProcessing = nullptr;
    QCheckBox* CheckBox_MeshPostProcessing_Enable = nullptr;
    std::vector<QCheckBox*> MeshProcessingBoxes;
    // Normal edge, singular point, partial edge threshold, adjacency
    // epsilon, normal length factor (the order of LoadObjectMeshValue).
    std::array<TMouseUpDownEdit*, LoadObjectMeshValueCount> MeshValueEdits{};
    // A text that is no number gives the value's default.
    void MeshValueExit(int32_t Index);
    // The value's default, written into its edit.
    void MeshValueDefault(int32_t Index);
    // Presets of the mesh page: choosing one sets all its values; "Save..."
    // keeps the page's values under a name (the same name replaces it).
    QComboBox* ComboBox_MeshProcessing_Presets = nullptr;
    void ComboBox_MeshProcessing_PresetsSelect();
    void Button_MeshProcessing_Preset_SaveAsClick();
    void FillMeshPresets(const QString& Select = QString());
    // Where the presets are kept (lines of LoadObjectMeshPresetText; the
    // write answers whether they were stored) and the name a save asks for
    // (empty: cancelled).
    std::function<QStringList()> ReadMeshPresets;
    std::function<bool(const QStringList&)> WriteMeshPresets;
    std::function<QString()> AskMeshPresetName;
    // Mask pages and their one panel
    QWidget* TabSheet_LoadImage_Image = nullptr;
    QWidget* TabSheet_LoadImage_Mask_1 = nullptr;
    QWidget* TabSheet_LoadImage_Mask_2 = nullptr;
    QWidget* Panel_LoadImage_MaskData = nullptr;
    QLineEdit* Edit_Maskfile = nullptr;
    QCheckBox* CheckBox_MaskfileIsImage = nullptr;
    QCheckBox* CheckBox_MaskfileIsVideo = nullptr;
    QCheckBox* CheckBox_MaskIsRendertarget = nullptr;
    QComboBox* ComboBox_MaskSize = nullptr;
    QSpinBox* SpinEdit_MaskMipmapCount = nullptr;
    QComboBox* ComboBox_MaskAlphaCalcMethod = nullptr;
    // The rest of the mask panel: browse, the render target's image size,
    // the free size, the smallest mipmap, the aspect ratio, the alpha of
    // neighbours and the alpha file.
    QCheckBox* CheckBox_MaskTextureHasImageTexSize = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_MaskSize_X = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_MaskSize_Y = nullptr;
    QLabel* Label_MaskMipmapInfos = nullptr;
    QButtonGroup* RadioGroup_MaskAspectRatio = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_MaskAspectRatio = nullptr;
    QCheckBox* CheckBox_MaskAlphaZeroIfNeighborPixelZero = nullptr;
    QLineEdit* Edit_MaskAlphafile = nullptr;
    QCheckBox* CheckBox_MaskAlphafileModulateWithRGB = nullptr;
    void Button_BrowseMaskFileClick();
    void Edit_MaskAlphafileExit();
    void Button_MaskAlphafileBrowseClick();
    // A size that is no integer keeps the size.
    void MaskSizeExit(bool Width);
    void CreateMaskPanelMore(QVBoxLayout* Layout);
    void ShowMaskPanelMore();
    QCheckBox* CheckBox_MaskTexture_Compressed = nullptr;
    QWidget* Panel_Settings_Mask_Rendertarget = nullptr;
    QComboBox* ComboBox_Mask_Rendertarget_Format = nullptr;
    QComboBox* ComboBox_Mask_Rendertarget_MotionBlur_Format = nullptr;
    QComboBox* ComboBox_Mask_Rendertarget_Depth_Buffer_Format = nullptr;
    // streamingMEDIA: the streams taken (a video stream needs a video slot,
    // no video stream leaves none), the source, the file's playback, the
    // multibuffer engine, loop and fades. Times are typed as time texts.
    void CheckBox_StreamingMedia_PlayVideoClick();
    void CheckBox_StreamingMedia_PlayAudioClick();
    void ComboBox_streaminMedia_SourceTypeChange();
    // The same name in another letter case is no change.
    void Edit_StreamingMediaSource_FileExit();
    void MouseUpDownEdit_StreamingMedia_AudioMasterVolumeExit();
    // The time edits of the playback page; a text without a time keeps the
    // value.
    void StreamingMediaTimeExit(TMouseUpDownEdit* Edit);
    // Sets the loop crossfade to one frame of the video stream.
    void SpeedButton_streamingMEDIA_Loop_CrossfadeTime_OneFrameClick();
    // The frame duration of the media's video stream (100-ns units); 0
    // when unknown.
    std::function<int64_t()> VideoFrameDuration;
    // The picture size of that stream; empty when unknown.
    std::function<QSize()> VideoFrameSize;
    QWidget* TabSheet_StreamingMediaSettings = nullptr;
    QCheckBox* CheckBox_StreamingMedia_PlayVideo = nullptr;
    QCheckBox* CheckBox_StreamingMedia_PlayAudio = nullptr;
    QComboBox* ComboBox_streaminMedia_SourceType = nullptr;
    QTabWidget* PageControl_streamingMEDIA_Settings = nullptr;
    QLineEdit* Edit_StreamingMediaSource_File = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_StreamingMedia_AudioMasterVolume = nullptr;
    QCheckBox* CheckBox_streamingMEDIA_Multibuffer_Enable = nullptr;
    QCheckBox* CheckBox_streamingMEDIA_Multibuffer_UseGlobalSettings = nullptr;
    QSpinBox* SpinEdit_VideoMultibufferEngine_BufferTotalLength = nullptr;
    QSpinBox* SpinEdit_VideoMultibufferEngine_BufferStepOffset = nullptr;
    QComboBox* ComboBox_VideoMultibufferEngine_Technique = nullptr;
    // A preset of the buffer's total and step length.
    QComboBox* ComboBox_VideoMultibufferEngine_Presets = nullptr;
    void ComboBox_VideoMultibufferEngine_PresetsClick();
    QCheckBox* CheckBox_streaminMEDIA_Synctype_Live = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_streamingMEDIA_LiveStream_Delay = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_streamingMEDIA_LiveStream_LoopDurationOffset = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTime = nullptr;
    QSpinBox* SpinEdit_streaminMEDIA_Loop_NumLoops = nullptr;
    QCheckBox* CheckBox_streamingMEDIA_Start_TriggeredByCommand = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_IN = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_streamingMEDIA_LiveStream_Fade_OUT = nullptr;
    QCheckBox* CheckBox_streamingMEDIA_KTRNETEnabled = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_StreamingMedia_PlayfromPosition = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_StreamingMedia_PlayToPosition = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_StreamingMedia_PlaybackRate = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_StreamingMedia_StartOffsetTime = nullptr;
    QTableWidget* StringGrid_AudioChannelMixer = nullptr;
    // Shader
    QWidget* TabSheet_ShaderRendering = nullptr;
    QCheckBox* CheckBox_ShaderRendering = nullptr;
    QComboBox* ComboBox_Shaderfile = nullptr;
    QComboBox* ComboBox_ShaderTechniqueToUse = nullptr;
    QSpinBox* SpinEdit_ShaderMasksCount = nullptr;
    QTabWidget* PageControl_ShaderSettings = nullptr;
    QTabWidget* PageControl_ShaderMasks = nullptr;
    std::vector<TFrame_SingleShaderMaskEditor*> ShaderMaskEditorFrames;
    // One row per channel: variable, operation, dimensions.
    struct TShaderChannelRow {
        QWidget* Frame = nullptr;
        QComboBox* Type = nullptr;
        QComboBox* CalcType = nullptr;
        QComboBox* nDims = nullptr;
    };
    std::vector<TShaderChannelRow> FShaderSubtrackAssignmentSingleTrackSettings_Frames;
    // The effect's render target (ShadowMap false) or the light's shadow
    // map: size kind, texture size, width, height and format. Sender is the
    // control that changed; a width or height that is no integer shows the
    // kept value again.
    struct TRendertargetControls {
        QComboBox* SizeType = nullptr;
        QComboBox* Size = nullptr;
        TMouseUpDownEdit* SizeX = nullptr;
        TMouseUpDownEdit* SizeY = nullptr;
        QComboBox* Format = nullptr;
    };
    void ShaderRendertargetChange(bool ShadowMap, QWidget* Sender);
    // The effect's render target takes the size of the image's picture
    // (else the image's maximum size).
    void Button_FitShaderRendertargetSizeToImageSizeClick();
    // A check mark of the compiler-flag list: the flags become the checked
    // items' values together, then the list shows them again (so that one
    // optimisation level replaces another).
    void CheckListBox_Shader_CompilerFlagsClickCheck();
    // What the renderer knows of an effect file: whether it is loaded, its
    // state counter, whether it failed, and its messages.
    struct TEffectState {
        bool Known = false;
        int32_t StateTag = -1;
        bool Failed = false;
        QString Action;
        QString Error;
    };
    // The effect of a file as the program's renderer holds it (created when
    // missing); unknown without a renderer.
    std::function<TEffectState(const QString& File)> EffectState;
    // Has the renderer compile the effect file with these flags; the idle
    // check then shows the new compile's messages.
    std::function<void(const QString& File, uint32_t Flags)> CompileEffectWithFlags;
    // The idle check of the effect: a changed state shows its messages and
    // captions the page "Shader (ON)" or "Shader (Error!)"; an effect that
    // went shows "unloaded".
    void CheckShaderEffectState();
    void IdleAction(int64_t IdleTime) override;
    QLabel* Label_EffectAction = nullptr;
    QPlainTextEdit* Memo_EffectErrorMessage = nullptr;
    // The effect state last shown; -1 while no effect is known.
    int32_t EffectStateChangedTAG = -1;
    void ShowShaderCompilerFlags();
    // The descriptions the effect gives the 55 variables of its technique.
    std::array<QLineEdit*, 55> Edit_ParameterInfo{};
    QTabWidget* PageControl_ShaderParameterDescriptions = nullptr;
    void UpdateShaderParameterDescriptions();
    QListWidget* CheckListBox_Shader_CompilerFlags = nullptr;
    TRendertargetControls ShaderRendertarget0;
    TRendertargetControls ShaderlightShadowmap;
    QCheckBox* CheckBox_ShaderlightShadowmap_2D = nullptr;
    QCheckBox* CheckBox_ShaderlightShadowmap_Cube = nullptr;
    // 3D-Stereo
    std::array<QCheckBox*, 3> CheckBox_Stereo3D_SwapEye{};

    // The image file's own size (0 when it cannot be read).
    int32_t Image_OriginalWidth = 0;
    int32_t Image_OriginalHeight = 0;

    TLoadObjectWorkingCopy Copy;
    // The media pages of the capture devices, codecs and streams (a child
    // of the window).
    TLoadObjectMediaPages* MediaPages = nullptr;
    // Set while the window writes its controls itself.
    bool Within_Alles_Anzeigen() const { return FShowing; }

private:
    friend class TQuovantaObjectLoadObjectCommandEditor;
    struct TPendingReload {
        int32_t GUID = -1;
        bool IsEdited = false;
        TLoadObjectTransferResult Result;
    };
    void RunPendingReloads();
    // The three kind boxes (image file, video stream, render target) of
    // the image page or the mask panel; a click runs Click with the kind.
    void CreateKindBoxes(QGridLayout* Grid, QWidget* Group, const std::array<const char*, 3>& Names,
                         const std::array<QCheckBox**, 3>& Boxes,
                         void (TForm_QuovantaObjectLoadObjectCommandEditor::*Click)(int32_t));
    void CreateModelFiles(QWidget* Page, QVBoxLayout* Layout);
    // The image kind's depth image and form, the text kind's pages, the
    // model's options, the scaling and the comment colour.
    void CreateImageKindGroups(QWidget* Page, QVBoxLayout* Layout);
    void CreateTextPages(QWidget* Page, QVBoxLayout* Layout);
    void CreateModelOptions(QWidget* Page, QVBoxLayout* Layout);
    void CreateScalingAndCommentColor(QWidget* Basics, QVBoxLayout* Layout);
    void ShowKindPages();
    // The font name the character list was made for.
    QString FShownCharactersFont;
    void CreateMeshPage();
    void CreateMaskPages();
    void CreateStreamingPage();
    void CreateShaderPage();
    void CreateStereoPage();
    // The display of the pages besides Basics, Type and Image texture.
    void ShowMorePages();
    void ShowMixerGrid();
    void ShowStreamingPage();
    void CreateRendertargetControls(QWidget* Page, QGridLayout* Grid, int Row, const QString& Prefix, bool ShadowMap);
    void ShowRendertargetControls(bool ShadowMap);
    // The refresh asked by the shader page: -1 reads the effect again, 2
    // also assigns the channels.
    int32_t FShaderRenderingTag = -1;
    int32_t FMeshClickNesting = 0;
    int64_t FNextEffectCheck = 0;
    std::vector<TPendingReload> FPendingReloads;
    TCommandListmanager* FPendingManager = nullptr;
    // The project may be closed before the posted reloads run.
    std::weak_ptr<const void> FPendingManagerAlive;
    bool FShowing = false;
};

class TQuovantaObjectLoadObjectCommandEditor : public TCustomCommandEditor {
public:
    // The sub-pages shown last (-1: none yet).
    int32_t mPageControl_streamingMEDIA_Settings = -1;
    int32_t mPageControl_ShaderSettings = -1;
    int32_t mPageControl_ShaderSettingsParameterDescriptions = -1;

protected:
    TForm_CustomCommandEditor* CreateEditorForm(QWidget* Owner) override;
    void DoUpdateEditorFromCommand() override;
    void DoUpdateToCommand(TCustomCommand* ACommand) override;
};

namespace loadobjecteditor {
// A group with a grid and, when BoxName is given, its apply-to-selected box
// at the top right.
QGroupBox* LoadGroup(const QString& Name, const QString& Caption, QWidget* Parent, QGridLayout*& Grid,
                     const QString& BoxName = QString(), int BoxColumn = 3);
// A frameless scroll area named ScrollName added to Into, its content
// widget named ContentName; the content's layout, for groups that scroll
// when the window is lower than they are.
QVBoxLayout* LoadScrollContent(QWidget* Parent, QBoxLayout* Into, const QString& ScrollName,
                               const QString& ContentName);
// Checks a box without its click handler.
void LoadShowCheck(QCheckBox* Box, bool Value);
// A check box of that object name, caption and hint.
QCheckBox* LoadCheck(const QString& Name, const QString& Caption, QWidget* Parent, const QString& Hint = QString());
// A file edit (with the hint of the file edits) and its "..." browse
// button in row 0 of Grid; returns the button.
QPushButton* LoadFileEdit(QWidget* Group, QGridLayout* Grid, const QString& EditName, const QString& BrowseName,
                          QLineEdit*& Edit);
} // namespace loadobjecteditor

void Initialize_QuovantaObjectLoadObjectEditor_DLG();
void Finalize_QuovantaObjectLoadObjectEditor_DLG();

} // namespace marlith
