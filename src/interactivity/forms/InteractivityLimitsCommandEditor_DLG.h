#pragma once

// The editor of the object track's interactivity settings command: one page
// per kind of interactivity value (object colour, alpha, position, rotation,
// scaling; mask position, rotation, scaling; shader), each with the
// dataset's fading type, fade times and description and one frame per limit
// (minimum, maximum, description). A box carries a change mark once the
// operator edits it; only marked values are written back, into every
// command the editor accepts for the box's apply-to-selected state.

#include "editors/forms/CustomSubTrackCommandEditor_DLG.h"

#include <QStringList>

#include <array>
#include <functional>
#include <utility>
#include <vector>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QTabWidget;

namespace marlith {

class TZRL_InteractivityCommandSettingsDataset;

inline constexpr const char* InteractivityLimitsEditorName = "TInteractivityLimitsCommandEditor";

class TFrame_InteractivityLimitsSingleLimitOfSingleDatasetEditor : public QWidget {
    Q_OBJECT
public:
    TFrame_InteractivityLimitsSingleLimitOfSingleDatasetEditor(int32_t Index, QWidget* Owner);
    QString Caption() const;
    bool Marked() const;
    void ClearMarks();

    QGroupBox* GroupBox_Limits = nullptr;
    QLineEdit* MouseUpDownEdit_Min = nullptr;
    QLineEdit* MouseUpDownEdit_Max = nullptr;
    QPlainTextEdit* scMemo_Description = nullptr;
    QCheckBox* CheckBox_Selected_Limits = nullptr;
};

class TFrame_InteractivityLimitsSingleDatasetEditor : public QWidget {
    Q_OBJECT
public:
    explicit TFrame_InteractivityLimitsSingleDatasetEditor(const QString& Name, QWidget* Owner);
    ~TFrame_InteractivityLimitsSingleDatasetEditor() override;

    // A negative count or the present one changes nothing; otherwise
    // surplus frames go from the end and new ones are added below.
    void Initialize(int32_t Num_Limits);
    TFrame_InteractivityLimitsSingleLimitOfSingleDatasetEditor* Limits_Frame(int32_t Index) const;
    int32_t Limits_FrameCount() const { return int32_t(FLimits_Frames.size()); }
    // Fills the frame from a dataset; no marks are set.
    void ShowDataset(const TZRL_InteractivityCommandSettingsDataset& D);
    bool SettingsMarked() const;
    void ClearMarks();

    QScrollArea* ScrollBox_Content = nullptr;
    QGroupBox* GroupBox_Settings = nullptr;
    QComboBox* ComboBox_Fading = nullptr;
    QLineEdit* MouseUpDownEdit_Time_FadeIn = nullptr;
    QLineEdit* MouseUpDownEdit_Time_Exists = nullptr;
    QLineEdit* MouseUpDownEdit_Time_FadeOut = nullptr;
    QPlainTextEdit* scMemo_DatasetDescription = nullptr;
    QCheckBox* Checkbox_Selected_BasicSettings = nullptr;

private:
    QWidget* FContent = nullptr;
    std::vector<TFrame_InteractivityLimitsSingleLimitOfSingleDatasetEditor*> FLimits_Frames;
};

class TForm_InteractivityLimitsCommandEditor : public TForm_CustomSubTrackCommandEditor {
    Q_OBJECT
public:
    explicit TForm_InteractivityLimitsCommandEditor(QWidget* Owner = nullptr);
    void AfterUpdateToCommands() override;

    QWidget* TabSheet_Limits_Object = nullptr;
    QWidget* TabSheet_Limits_Mask = nullptr;
    QWidget* TabSheet_Limits_Shader = nullptr;
    QTabWidget* PageControl_Limits_Object = nullptr;
    QTabWidget* PageControl_Limits_Mask = nullptr;
    // In the order the datasets are loaded and written: object RGB, A,
    // position, rotation, scaling; mask position, rotation, scaling; shader.
    std::array<TFrame_InteractivityLimitsSingleDatasetEditor*, 9> Frames{};
    // A value was written in this pass.
    bool ChangedInPass = false;
    // The texts refused in this pass, and each refused box with the value
    // it shows again once the pass is over (every selected command reads
    // the boxes as the operator left them).
    QStringList RefusedTexts;
    std::vector<std::pair<QLineEdit*, QString>> RefusedBoxes;
};

class TInteractivityLimitsCommandEditor : public TCustomSubTrackCommandEditor {
public:
    TInteractivityLimitsCommandEditor();
    int32_t mPageControl_PageIndex_Editor = 2;
    int32_t mPageControl_PageIndex_PageControl_Limits_Object = 3;
    int32_t mPageControl_PageIndex_PageControl_Limits_Mask = 0;
    // The web server republishes its web commands (the settings command
    // publishes its limits); installed by the program.
    static std::function<void()>& WebCommandsChanged();

protected:
    TForm_CustomCommandEditor* CreateEditorForm(QWidget* Owner) override;
    void DoUpdateEditorFromCommand() override;
    void DoUpdateToCommand(TCustomCommand* ACommand) override;
};

void Initialize_InteractivityLimitsCommandEditor_DLG();
void Finalize_InteractivityLimitsCommandEditor_DLG();

} // namespace marlith
