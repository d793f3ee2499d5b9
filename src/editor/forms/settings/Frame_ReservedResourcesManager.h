#pragma once

// The editors of a project's reserved video memory: the frame on the project
// settings' "Reserved resources" page (a working copy of the project's list
// with Add, Remove, Load, Save and the total), the editor of one entry and
// the assistant that fills the list for a number of videos.

#include "ui/forms/Form_KTRDialog.h"

#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QComboBox;
class QPushButton;
class QTreeWidget;

namespace marlith {

class TMouseUpDownEdit;
class TZRLOpenDialog;
class TZRLSaveDialog;
class TZRLReservedTextureOrSurfaceList;
class TZRLReservedTextureOrSurfaceListItem;

// What the editors ask of the engines; installed by the program. Without
// them the video engine counts no players and no texture limit is known.
struct TReservedResourcesEditorHooks {
    // The video engine's players (the assistant needs at least one).
    std::function<int32_t()> VideoPlayersCount;
    // The largest texture edge of the renderer's adapter; 0: unknown.
    std::function<int32_t()> MaxTextureSize;
};
void SetReservedResourcesEditorHooks(TReservedResourcesEditorHooks Hooks);
const TReservedResourcesEditorHooks& ReservedResourcesEditorHooks();

class TFrame_ZRL_D3D_Renderer_ReservedResourcesManager : public QWidget {
    Q_OBJECT
public:
    explicit TFrame_ZRL_D3D_Renderer_ReservedResourcesManager(QWidget* Parent = nullptr);
    ~TFrame_ZRL_D3D_Renderer_ReservedResourcesManager() override;

    TZRLReservedTextureOrSurfaceList* Assigned_ReservedTextureOrSurfaceList() const {
        return FAssigned_ReservedTextureOrSurfaceList;
    }
    // A different list (or nil) replaces the working copy with a copy of it
    // (empty for nil), refills the tree and clears FShouldReInitRenderer.
    void SetAssigned_ReservedTextureOrSurfaceList(TZRLReservedTextureOrSurfaceList* List);
    // Writes the working copy into the assigned list when they differ.
    void Update_Assigned_ReservedTextureOrSurfaceList();
    TZRLReservedTextureOrSurfaceList& OwnList() const { return *FOwn_ReservedTextureOrSurfaceList; }

    // The working copy changed: the renderer must re-initialise after it was
    // written back.
    bool FShouldReInitRenderer = false;

    // The buttons' and the tree's actions (public so they can be run without
    // the mouse).
    void AddClick();
    // Deletes the selected entries (only while a node is focused).
    void RemoveClick();
    void TreeDoubleClick();
    void AssistentClick();
    // Load and save without the file dialogs; false when the file could not
    // be read or written (told; the working copy then stays as it was).
    bool LoadList(const QString& FileName);
    bool SaveList(const QString& FileName);
    void FillTree();
    void UpdateTotal();

    // "Total: " + the bytes in MB with "." between groups of three + " MB".
    static QString TotalText(uint64_t Bytes);

    QPushButton* Button_Add = nullptr;
    QPushButton* Button_Remove = nullptr;
    QPushButton* Button_Assistent = nullptr;
    QPushButton* Button_Load = nullptr;
    QPushButton* Button_Save = nullptr;
    QLabel* Label_Total = nullptr;
    QTreeWidget* VST_List = nullptr;
    TZRLOpenDialog* OpenDialog = nullptr;
    TZRLSaveDialog* SaveDialog = nullptr;

private:
    void LoadClick();
    void SaveClick();
    void SetNodeTexts(int Row);

    TZRLReservedTextureOrSurfaceList* FAssigned_ReservedTextureOrSurfaceList = nullptr;
    std::unique_ptr<TZRLReservedTextureOrSurfaceList> FOwn_ReservedTextureOrSurfaceList;
};

// ---- one entry

class TForm_ZRL_D3D_Renderer_ReservedResources_ItemEditor : public TFormKTRDialog {
    Q_OBJECT
public:
    explicit TForm_ZRL_D3D_Renderer_ReservedResources_ItemEditor(QWidget* Owner = nullptr);

    TMouseUpDownEdit* Edit_Number = nullptr;
    QComboBox* ComboBox_Size = nullptr;
    QComboBox* ComboBox_Type = nullptr;
    QLabel* Label_Error = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* Button_Cancel = nullptr;

    // The values the texts give, checked together (a number 0..65536, a size
    // of at least 1 raised to the next power of two and lowered to
    // MaxTextureSize when that is above 0); false names the faulty field in
    // Error and changes nothing.
    static bool ParseValues(const QString& NumberText, const QString& SizeText, int32_t MaxTextureSize,
                            int32_t& Number, int32_t& Size, QString& Error);

private:
    void OKClick();
};

class TZRL_D3D_Renderer_ReservedResources_ItemEditor {
public:
    // Shows the editor modally on Entry; true when "OK" changed it. Nothing
    // is stored unless both the number and the size are valid.
    bool Execute(TZRLReservedTextureOrSurfaceListItem* Entry);
};
TZRL_D3D_Renderer_ReservedResources_ItemEditor& ZRL_D3D_Renderer_ReservedResources_ItemEditor();

// ---- the video assistant

class TForm_ReservedResourcesManager_NewProjectSettingsDialog : public TFormKTRDialog {
    Q_OBJECT
public:
    explicit TForm_ReservedResourcesManager_NewProjectSettingsDialog(QWidget* Owner = nullptr);

    TMouseUpDownEdit* Edit_High = nullptr;
    TMouseUpDownEdit* Edit_Standard = nullptr;
    TMouseUpDownEdit* Edit_Low = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* Button_Cancel = nullptr;

    // The three numbers, each limited to its range.
    int32_t High() const;
    int32_t Standard() const;
    int32_t Low() const;
};

class TReservedResourcesManager_NewProjectSettingsDialog {
public:
    // Without a list or without video players: false, nothing shown. On "OK"
    // the list is refilled (FillForVideos) and the answer is true.
    bool Execute(TZRLReservedTextureOrSurfaceList* List);
    // Empties the list, then for each count above 0 (2048, 1024, 512 pixels)
    // one video entry and one ARGB entry of that count and size.
    static void FillForVideos(TZRLReservedTextureOrSurfaceList& List, int32_t High, int32_t Standard, int32_t Low);
};
TReservedResourcesManager_NewProjectSettingsDialog& ReservedResourcesManager_NewProjectSettingsDialog();

} // namespace marlith
