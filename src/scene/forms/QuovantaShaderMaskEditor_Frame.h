#pragma once

// One shader mask of the load-object editor: its texture (file, kind,
// size, mipmaps, aspect, alpha, compression, format) and its render states
// (filters, addressing, texture operations, coordinate generation). The
// frame edits the window's working record in place and asks the window for
// a show-all pass after each change; the window's update writes the
// differences into the commands, each group with one of the frame's
// apply-to-selected boxes.

#include "scene/Quovanta_LoadObjectCommand.h"

#include <QWidget>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace marlith {

class TMouseUpDownEdit;

class TFrame_SingleShaderMaskEditor : public QWidget {
    Q_OBJECT
public:
    explicit TFrame_SingleShaderMaskEditor(QWidget* Owner = nullptr);

    // The edited record (not owned); a new record has the window's file
    // edits registered for dropping again.
    void SetAssigned_ShaderMask_ImageData(TQuovantaObjectLoadObject_ShaderMask_ImageData* Record);
    TQuovantaObjectLoadObject_ShaderMask_ImageData* Assigned_ShaderMask_ImageData() const { return FAssigned; }
    // True when a record is assigned and the window is not writing its
    // controls; without a record the failure is logged.
    bool Check_Assigned_ShaderMask_ImageData();
    // Writes the record into the controls (focused edits keep their text).
    void ShowRecord(const QString& SourceCaption);

    // What the frame asks of its window.
    std::function<void()> OnRefresh;
    std::function<bool()> WithinShowAll;
    std::function<void()> OnRecordAssigned;
    // The mask's kind changed (image, video, render target, cube map): the
    // window works out again whether the object streams video.
    std::function<void()> OnKindChanged;
    // The picture dialog of the mask and alpha files: the chosen name,
    // empty when cancelled.
    std::function<QString(const QString& Current)> OpenImageDialog;

    // Handlers (public so that tests run them as the controls do).
    void Edit_MaskfileExit();
    void Edit_MaskAlphafileExit();
    void CheckBox_MaskfileIsImageClick();
    void CheckBox_MaskfileIsVideoClick();
    void CheckBox_MaskIsRendertargetClick();
    // Toggles the stored cube-map flag, only while the box has the focus.
    void CheckBox_ShadermaskIsCubemapClick();
    // The picture dialog for the mask file (Alpha false) or its alpha
    // file; a name that is no picture is not taken.
    void BrowseClick(bool Alpha);
    void MaskSizeExit(bool Width);
    void MouseUpDownEdit_MaskAspectRatioExit();
    void Button_MaskTextureFilterDefaultValuesClick();
    void Button_MaskTextureAddressingDefaultValuesClick();
    void Button_MaskTextureOperationDefaultValuesClick();

    QTabWidget* PageControl1 = nullptr;
    QGroupBox* GroupBox_Maskfile = nullptr;
    QLineEdit* Edit_Maskfile = nullptr;
    QPushButton* Button_BrowseMaskFile = nullptr;
    QCheckBox* CheckBox_MaskfileIsImage = nullptr;
    QCheckBox* CheckBox_MaskfileIsVideo = nullptr;
    QCheckBox* CheckBox_MaskIsRendertarget = nullptr;
    QCheckBox* CheckBox_ShadermaskIsCubemap = nullptr;
    QButtonGroup* RadioGroup_MaskAspectRatio = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_MaskAspectRatio = nullptr;
    QComboBox* ComboBox_MaskSize = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_MaskSize_X = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_MaskSize_Y = nullptr;
    QSpinBox* SpinEdit_MaskMipmapCount = nullptr;
    // The size of the smallest mipmap.
    QLabel* Label_MaskMipmapInfos = nullptr;
    QComboBox* ComboBox_MaskAlphaCalcMethod = nullptr;
    QLineEdit* Edit_MaskAlphafile = nullptr;
    QPushButton* Button_MaskAlphafileBrowse = nullptr;
    QCheckBox* CheckBox_MaskAlphafileModulateWithRGB = nullptr;
    QCheckBox* CheckBox_MaskTexture_Compressed = nullptr;
    QComboBox* ComboBox_Mask_Rendertarget_Format = nullptr;
    QComboBox* ComboBox_MaskFilterMIN = nullptr;
    QComboBox* ComboBox_MaskFilterMAG = nullptr;
    QComboBox* ComboBox_MaskFilterMIP = nullptr;
    QSpinBox* SpinEdit_MaskMaxAnisotropy = nullptr;
    QComboBox* ComboBox_MaskTextureAddressingU = nullptr;
    QComboBox* ComboBox_MaskTextureAddressingV = nullptr;
    QComboBox* ComboBox_MaskColorOp = nullptr;
    QComboBox* ComboBox_MaskColorArg1 = nullptr;
    QComboBox* ComboBox_MaskColorArg2 = nullptr;
    QComboBox* ComboBox_MaskAlphaOp = nullptr;
    QComboBox* ComboBox_MaskAlphaArg1 = nullptr;
    QComboBox* ComboBox_MaskAlphaArg2 = nullptr;
    QComboBox* ComboBox_Mask_AutoTexCoordGen = nullptr;

private:
    // Runs Change on the record when the check passes, then refreshes; a
    // change of the kind is told first.
    void Change(const std::function<void(TQuovantaObjectLoadObject_ShaderMask_ImageData&)>& Change,
                bool KindChange = false);
    TQuovantaObjectLoadObject_ShaderMask_ImageData* FAssigned = nullptr;
};

} // namespace marlith
