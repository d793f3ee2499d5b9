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

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

namespace marlith {

class TCommandListmanager;

class TForm_QuovantaObjectLoadObjectCommandEditor : public TForm_CustomCommandEditor, public ILoadObjectEditorView {
    Q_OBJECT
public:
    explicit TForm_QuovantaObjectLoadObjectCommandEditor(QWidget* Owner = nullptr);
    void Alles_Anzeigen() override;
    void AfterUpdateToCommands() override;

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
    // The image file's own size (0 when it cannot be read).
    int32_t Image_OriginalWidth = 0;
    int32_t Image_OriginalHeight = 0;

    TLoadObjectWorkingCopy Copy;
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
    std::vector<TPendingReload> FPendingReloads;
    TCommandListmanager* FPendingManager = nullptr;
    bool FShowing = false;
};

class TQuovantaObjectLoadObjectCommandEditor : public TCustomCommandEditor {
protected:
    TForm_CustomCommandEditor* CreateEditorForm(QWidget* Owner) override;
    void DoUpdateEditorFromCommand() override;
    void DoUpdateToCommand(TCustomCommand* ACommand) override;
};

void Initialize_QuovantaObjectLoadObjectEditor_DLG();
void Finalize_QuovantaObjectLoadObjectEditor_DLG();

} // namespace marlith
