#pragma once

// The editor of multi-head presets: a preset selector with Save, Save as
// and Delete above the pages "Settings", "Heads" and "3D-Stereo / VR".
// Bound to the renderer's own preset manager it edits that manager's
// current preset in place; bound to any other manager it edits a copy of
// its own and hands it over. The host calls IdleAction from its idle
// processing: applied changes are laid out and made the manager's current
// preset there.

#include <QByteArray>
#include <QFrame>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace marlith {

class TFrame_Multihead_HeadList_Editor;
class TFrame_Multihead_MainConfigurator_Editor;
class TMouseUpDownEdit;
class TZRL_MultiAdapterPresentationConfiguration_Preset;
class TZRL_MultiAdapterPresentationConfiguration_Preset_Manager;

class TFrame_MultiheadEditor : public QFrame {
    Q_OBJECT
public:
    using TPreset = TZRL_MultiAdapterPresentationConfiguration_Preset;
    using TManager = TZRL_MultiAdapterPresentationConfiguration_Preset_Manager;

    explicit TFrame_MultiheadEditor(QWidget* Owner = nullptr);
    ~TFrame_MultiheadEditor() override;

    TManager* AssignedAdapterConfigurator() const { return FAssignedAdapterConfigurator; }
    void SetAssignedAdapterConfigurator(TManager* Value);
    TPreset* EditorMultiAdapterPresentationConfiguration_Preset() const { return FEditedPreset; }
    bool IsOwnPreset() const { return FIsOwnPreset; }

    bool UpdateToCurrentPresetOfAssignedConfigurator = false;
    bool Changed = false;
    bool ChangedDynamic = false;

    void UpdateEditorConfiguration(bool UpdateFromAssignedAdapterConfigurator);
    void UpdateMultiAdapterList(bool AdjustItemIndexToCurrentPreset);
    void IdleAction(int64_t IdleTime);

    // Cancel's starting point: the current preset as it is now. Taken when
    // the editor is bound and again after the operator saved on purpose.
    void KeepOriginal();
    // Cancel: the current preset (and with it the output) goes back to the
    // kept one, and every preset file the editor wrote on its own since then
    // gets its former contents back. Answers whether anything was restored.
    bool RestoreOriginal();
    bool HasOriginal() const { return FOriginal != nullptr; }

    // The file name Save as writes under (only its name counts); empty when
    // the operator cancelled. Default: the program's save dialog.
    std::function<QString(const QString& Start)> AskSaveFileName;

    // The selector's handler; a null sender refreshes from the manager.
    void ComboBox_Multihead_PresetSelectorSelect(QObject* Sender);
    void Button_MultiheadPreset_SaveClick();
    void Button_MultiheadPreset_SaveAsClick();
    void Button_MultiheadPreset_DeleteClick();

    QComboBox* ComboBox_Multihead_PresetSelector = nullptr;
    QPushButton* Button_MultiheadPreset_Save = nullptr;
    QPushButton* Button_MultiheadPreset_SaveAs = nullptr;
    QPushButton* Button_MultiheadPreset_Delete = nullptr;
    QTabWidget* PageControl_PresetConfiguration = nullptr;
    QWidget* TabSheet_3D_Stereo = nullptr;
    TFrame_Multihead_MainConfigurator_Editor* Frame_Multihead_MainConfigurator_Editor1 = nullptr;
    TFrame_Multihead_HeadList_Editor* Frame_Multihead_HeadList_Editor1 = nullptr;
    // The stereo and VR controls, in the order of the property table.
    std::vector<QCheckBox*> StereoCheckBoxes;
    std::vector<TMouseUpDownEdit*> StereoEdits;
    // The full path of the VR helper library (the program's one setting,
    // not the preset's), its "..." file choice and the VR manager's last
    // status line.
    QLineEdit* Edit_VR_LibraryPath = nullptr;
    QPushButton* Button_VR_LibraryPath_Select = nullptr;
    QLabel* Label_VR_LibraryStatus = nullptr;
    // The library file the "..." button lets the operator choose (empty:
    // cancelled). Default: the program's open dialog.
    std::function<QString(const QString& Start)> AskVRLibraryFileName;
    // The stereo page's change mark.
    bool StereoChanged() const { return FStereoMark; }

protected:
    void focusOutEvent(QFocusEvent* Event) override;

private:
    void BuildStereoPage();
    void UpdateAssignedConfigurator();
    void SelectName(const QString& Name);
    // Logs Error and tells the operator that the edited preset could not be
    // saved to FileName.
    void TellPresetNotSaved(const QString& FileName, const QString& Error);
    void UpdateStereo3DControls(bool UpdateEyeValues, bool UpdateNVidiaValues);
    // The renderer takes the path typed or chosen for the VR library.
    void ApplyVRLibraryPath(const QString& Path);
    // The path in force (unless the operator is typing) and the status line.
    void ShowVRLibraryState();
    void FinishSelection();
    void FrameExit();
    // Keeps a file's contents (or that it did not exist) before the editor
    // writes it without being asked to, once per file until KeepOriginal.
    void RememberFileBefore(const QString& FileName);

    bool FIsOwnPreset = false;
    TPreset* FEditedPreset = nullptr;
    TManager* FAssignedAdapterConfigurator = nullptr; // not owned
    bool FPresetEdited = false;
    bool FSelectName_Rekursion = false;
    std::atomic<int32_t> FIsUpdatingControls{0};
    int32_t FLastChangeTAG_FromPreset = 0;
    bool FStereoMark = false;
    std::unique_ptr<TPreset> FOriginal;
    // File -> its former bytes; a null array: the file did not exist.
    std::vector<std::pair<QString, QByteArray>> FFilesBefore;
};

} // namespace marlith
