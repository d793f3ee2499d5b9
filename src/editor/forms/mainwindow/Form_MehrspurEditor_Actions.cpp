// The main window's actions, tool panels and bottom bar, and the periodic
// update that keeps them in line with the program.
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"

#include "audio/ZRL_AudioGraphicDataStreamReader.h"
#include "control/Control_Manager.h"
#include "core/Global_Settings.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen_Texts.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/mainwindow/MainActions_Update.h"
#include "editor/forms/mainwindow/MainApplicationEvents.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/CommandList_Manager_ProjektDateiManager.h"
#include "model/project/Undo_Manager.h"
#include "network/shownet/KTR_LAN_Client.h"
#include "ui/ApplicationStyles.h"
#include "ui/forms/ActionPictures.h"
#include "ui/forms/controls/ZRL_ValueInformators.h"

#include <QAction>
#include <QActionGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace marlith {

namespace mainwindowactions {

// Shortcuts the window sets over the table's: where the German layout
// names other keys, its text comes first.
struct TCodeShortCut {
    // The registry name the keys are set on. SetKeyboardLayoutSource also compares it with the
    // names in MainActionTable() to find the row whose keys it must restore, so the spelling has
    // to match the table exactly.
    const char* Action;
    // Keys separated by semicolons. This text applies when the layout's name is "de", and also for
    // every other layout when Other is null. A leading ";" keeps the action's present first key
    // and sets only the ones after it.
    const char* German;
    // Null means the German text holds for all layouts, which is the case for keys such as Space
    // or PageUp whose names do not depend on the layout.
    const char* Other;
};

// Both ApplyCodeShortCuts and SetKeyboardLayoutSource walk this table, so a new row is applied at
// start and restored and reapplied after a layout change without further code. Apart from texts
// starting with ";", a row replaces the action's whole key text, so keys from the action table
// that should stay must be repeated here.
const TCodeShortCut CodeShortCuts[] = {
    {"Action_Modes_ActualEditMode", "Shift+OEM 3", "Shift+OEM 5"},
    {"Action_ToggleToNextInsertCommandsMode", "; OEM 3", "; OEM 5"},
    {"Action_WindowManagerStandard", "Ctrl+OEM 3", "Ctrl+OEM 5"},
    {"Action_Playback_Continue_ON", "Backspace", nullptr},
    {"Action_Playback_Continue_OFF", "Shift+Backspace", nullptr},
    {"Action_Playback_StartPause", "Space", nullptr},
    {"Action_Playback_Start", "Ctrl+Space", nullptr},
    {"Action_Playback_Pause", "Shift+Space", nullptr},
    {"Action_Playback_Stop", "Ctrl+Shift+Space", nullptr},
    {"Action_Playback_Speed_Toggle", "Ctrl+Alt+Enter", nullptr},
    {"Action_Playback_Speed_Default_Vorwards", "Ctrl+Alt+Space", nullptr},
    {"Action_Playback_Speed_Default_Backwards", "Ctrl+Shift+Alt+Space", nullptr},
    {"Action_Playback_Speed_Default_Slowmotion_Vorwards", "Shift+Alt+Space", nullptr},
    {"Action_ShortCut_GlobalPosition_Prev", "Left; Ctrl+Left; Ctrl+Shift+Left; Shift+Left", nullptr},
    {"Action_ShortCut_GlobalPosition_Next", "Right; Ctrl+Right; Ctrl+Shift+Right; Shift+Right", nullptr},
    {"Action_Goto_0", "Alt+Backspace", nullptr},
    {"Action_Goto_NextControlCommand", "PageDown", nullptr},
    {"Action_Goto_PrevControlCommand", "PageUp", nullptr},
    {"Action_Goto_ID", "Enter", nullptr},
    {"Action_ID_Add_0", "numeric-pad 0; 0", nullptr},
    {"Action_ID_Add_1", "numeric-pad 1; 1", nullptr},
    {"Action_ID_Add_2", "numeric-pad 2; 2", nullptr},
    {"Action_ID_Add_3", "numeric-pad 3; 3", nullptr},
    {"Action_ID_Add_4", "numeric-pad 4; 4", nullptr},
    {"Action_ID_Add_5", "numeric-pad 5; 5", nullptr},
    {"Action_ID_Add_6", "numeric-pad 6; 6", nullptr},
    {"Action_ID_Add_7", "numeric-pad 7; 7", nullptr},
    {"Action_ID_Add_8", "numeric-pad 8; 8", nullptr},
    {"Action_ID_Add_9", "numeric-pad 9; 9", nullptr},
    {"Action_Speed_ResetToOne", "Shift+Up; Shift+Down", nullptr},
    {"Action_Speed_Faster", "Up; Ctrl+Up", nullptr},
    {"Action_Speed_Slower", "Down; Ctrl+Down", nullptr},
    {"Action_SpeedINC_AV_LoopePlayer", "Alt+Up", nullptr},
    {"Action_SpeedDEC_AV_LoopePlayer", "Alt+Down", nullptr},
    {"Action_Edit_Delete", "Delete", nullptr},
    {"Action_View_Scroll_Locator", "Tab", nullptr},
    {"Action_View_Zoom_In", "OEM 102", nullptr},
    {"Action_View_Zoom_Out", "Shift+OEM 102", nullptr},
    {"Action_View_Zoom_1min", "Ctrl+Shift+OEM 102", nullptr},
    {"Action_View_Zoom_10s", "Shift+Alt+OEM 102", nullptr},
    {"Action_View_Zoom_All", "Ctrl+Alt+OEM 102", nullptr},
    {"Action_quovanta_BrightnessFullscreen_Default", "Ctrl+Enter", nullptr},
    {"Action_quovanta_BrightnessFullscreen_Increase", "Ctrl+numeric-pad plus", nullptr},
    {"Action_quovanta_BrightnessFullscreen_Decrease", "Ctrl+numeric-pad minus", nullptr},
    {"Action_quovanta_FreeCameraMode_Toggle", "Home", nullptr},
    {"Action_quovanta_ActualCamera_ToInitialPosition", "Shift+Home", nullptr},
    {"Action_quovanta_ActualCamera_EnabledSyncronizedToProject", "End", nullptr},
    {"Action_quovanta_AllCamerasDefault", "Shift+End", nullptr},
    {"Action_INC_RasterEventAtRelativePositionFactor", "Ctrl+Shift+Alt+Up", nullptr},
    {"Action_DEC_RasterEventAtRelativePositionFactor", "Ctrl+Shift+Alt+Down", nullptr},
    {"Action_ApplicationVolumeUp", "Alt+numeric-pad plus", nullptr},
    {"Action_ApplicationVolumeDown", "Alt+numeric-pad minus", nullptr},
    {"Action_PlaybackVolumeUP", "numeric-pad plus", nullptr},
    {"Action_PlaybackVolumeDOWN", "numeric-pad minus", nullptr},
};

// The do-last actions repeat the action they start as.
const std::pair<const char*, const char*> DoLastActions[] = {
    {"Action_Tracks_Zoom_DoLastZoom", "Action_View_Zoom_1min"},
    {"Action_Tracks_Scroll_DoLastScroll", "Action_View_Scroll_Locator"},
    {"Action_Tracks_Size_DoLastSize", "Action_Tracks_Size_Big"},
    {"Action_Tracks_Area_DoLastArea", "Action_Area_CreateWithTheMouse"},
    {"Action_Tracks_Select_DoLastSelect", "Action_Tracks_Select_All"},
    {"Action_Edit_Commands_Insert_DoLastInsert", "Action_EditMode_quovanta_InsertSingleCommand"},
    {"Action_Edit_Commands_Select_DoLastSelect", "Action_Commands_Select_RightOfLocator"},
};

// The roll-up tool panels of the top bar and the actions of their buttons.
struct TToolPanelDef {
    // Becomes the panel's object name and, with "_RollUpState" appended, the settings key of its
    // open or closed state. Renaming an entry therefore drops the state users have stored.
    const char* Name;
    const char* Caption;
    // Each name must start with the seven characters "Action_", because the button's object name
    // is made by cutting them off: "Action_Edit_Undo" gives "scButton_Edit_Undo". An empty list
    // marks the information panel, which gets value displays in place of buttons.
    std::vector<const char*> Actions;
};

// The list is built on the first call and shared afterwards. Its order is the order of the panels
// from left to right.
const std::vector<TToolPanelDef>& ToolPanels() {
    static const std::vector<TToolPanelDef> panels{
        {"scExPanel_Project", "Project",
         {"Action_Project_NewProject", "Action_Project_Openproject", "Action_Project_Saveproject", "Action_Project_SaveProjectAs",
          "Action_CloseProject"}},
        {"scExPanel_Edit", "Edit",
         {"Action_Edit_Undo", "Action_Edit_Redo", "Action_Edit_Cut", "Action_Edit_Copy", "Action_Edit_Paste",
          "Action_Edit_Delete", "Action_Edit_Group", "Action_Modes_SingleMode", "Action_Modes_SwapSnapMode",
          "Action_Modes_Grid", "Action_Modes_SwapXFineMode", "Action_Modes_SwapYFineMode"}},
        {"scExPanel_Playback", "Playback",
         {"Action_Playback_Start", "Action_Playback_Pause", "Action_Playback_Stop", "Action_Playback_Playmode",
          "Action_Playback_Scrollmode"}},
        {"scExPanel_View", "View",
         {"Action_Tracks_Zoom_DoLastZoom", "Action_Tracks_Scroll_DoLastScroll", "Action_Tracks_Size_DoLastSize",
          "Action_Tracks_Area_DoLastArea", "Action_Tracks_Select_DoLastSelect",
          "Action_Edit_Commands_Select_DoLastSelect"}},
        {"scExPanel_Screen", "Screen",
         {"Action_quovanta_EnableDisable", "Action_quovanta_Fullscreen", "Action_quovanta_Toggle_BlackScreen",
          "Action_quovanta_Toggle_FreezeScreen", "Action_quovanta_FreeCameraMode_Toggle"}},
        {"scExPanel_Infos", "Infos", {}},
    };
    return panels;
}

// A panel of the top bar that rolls up to its caption.
class TRollUpPanel : public QFrame {
public:
    // The header is a checkable button where checked means open, so a new panel starts open. The
    // signal is connected last, once Content exists and the initial check is set; connected
    // earlier, the initial setChecked would call SetRolledUp while Content is still null.
    TRollUpPanel(const QString& Name, const QString& Caption, QWidget* Parent) : QFrame(Parent) {
        setObjectName(Name);
        setFrameShape(QFrame::StyledPanel);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(2, 2, 2, 2);
        layout->setSpacing(2);
        Header = new QToolButton(this);
        Header->setObjectName(Name + QStringLiteral("_Header"));
        Header->setText(Caption);
        Header->setCheckable(true);
        Header->setChecked(true);
        Header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        Header->setArrowType(Qt::DownArrow);
        Header->setAutoRaise(true);
        layout->addWidget(Header);
        Content = new QWidget(this);
        ContentLayout = new QHBoxLayout(Content);
        ContentLayout->setContentsMargins(0, 0, 0, 0);
        ContentLayout->setSpacing(1);
        layout->addWidget(Content);
        QObject::connect(Header, &QToolButton::toggled, this, [this](bool Open) { SetRolledUp(!Open); });
    }
    // Serves both a click on the header and a call from code. SetRolledUp(true) on an open panel
    // hides the content, finds the header still checked and unchecks it; that emits
    // toggled(false), which enters here again with true, finds the header already unchecked and
    // stops. The comparison is what ends this loop.
    void SetRolledUp(bool Value) {
        Content->setVisible(!Value);
        Header->setArrowType(Value ? Qt::RightArrow : Qt::DownArrow);
        if (Header->isChecked() == Value)
            Header->setChecked(!Value);
    }
    // Asks isHidden, not isVisible: isVisible is also false while the window itself is not shown,
    // so an open panel would be reported, and stored, as rolled up whenever the window is hidden.
    bool RolledUp() const { return Content->isHidden(); }
    QToolButton* Header = nullptr;
    QWidget* Content = nullptr;
    QHBoxLayout* ContentLayout = nullptr;
};

// Section under which the roll-up states are both read in BuildMenusAndBars and written in
// WriteToolPanelSettings; the two must use the same one.
const QString ActionsSection = QStringLiteral("FormMehrspurEditor");

} // namespace mainwindowactions

using namespace mainwindowactions;

// Must run before BuildMenusAndBars, which takes menus and buttons from the registry made here.
// The updater is created last because it is built on the registry; until then FActionUpdater is
// null, which ApplyCodeShortCuts allows for.
void TFormMehrspurEditor::CreateActions() {
    FActions = new TMainActionRegistry(this, FLayoutSource);
    // The actions belong to the window: their keys work wherever the focus
    // is inside it.
    for (QAction* a : FActions->Actions())
        addAction(a);
    SetActionPictures(QList<QAction*>(FActions->Actions().begin(), FActions->Actions().end()));
    ApplyCodeShortCuts();
    // Each repeats the action it starts as (its hint says which).
    for (auto [target, source] : DoLastActions) {
        QAction* from = FActions->Action(QLatin1String(source));
        // The target shows the hint of the action it repeats. The shortcuts were applied just
        // before this loop, so any hint text rewritten there is already in place when it is taken
        // over.
        SetActionHintFrom(FActions->Action(QLatin1String(target)), from, false, false);
        // The source is looked up once and its pointer captured, so the pairing stays fixed for
        // the life of the binding. Going through trigger() runs whatever is bound to the source,
        // so its handler need not be repeated here.
        FActions->Bind(QLatin1String(target), [from] {
            if (from)
                from->trigger();
        });
    }

    FActions->Bind(QStringLiteral("Action_Project_NewProject"), [this] { Project_New(); });
    FActions->Bind(QStringLiteral("Action_Project_Openproject"), [this] { Project_Open(); });
    FActions->Bind(QStringLiteral("Action_Project_Saveproject"), [this] { Project_Save(); });
    FActions->Bind(QStringLiteral("Action_Project_SaveProjectAs"), [this] { Project_SaveAs(); });
    FActions->Bind(QStringLiteral("Action_Project_SaveprojectUndoReset"), [this] { Project_SaveWithUndoReset(); });
    FActions->Bind(QStringLiteral("Action_CloseProject"), [this] { Project_Close(); });
    FActions->Bind(QStringLiteral("Action_Project_CloseAllProjects"), [this] { Project_CloseAll(); });
    // Leaves through the window's close(), which sends a close event that can still be refused, so
    // this entry and the window's own close button take the same path.
    FActions->Bind(QStringLiteral("Action_Project_Exit"), [this] { close(); });
    FActions->Action(QStringLiteral("Action_Project_Exit"))->setText(QStringLiteral("E&xit"));
    // The grid and fine modes are the window's own state.
    auto gridTo = [this](int Mode) {
        // Only the setting is written. The menu marks and the coloured grid panel follow in the
        // next IdleAction pass, which copies the mode into the state input. The values are 0 for
        // off, 1 for show only and 2 for on.
        Settings.GridMode = Mode;
    };
    FActions->Bind(QStringLiteral("Action_Modes_Grid_Off"), [gridTo] { gridTo(0); });
    FActions->Bind(QStringLiteral("Action_Modes_Grid_ShowOnly"), [gridTo] { gridTo(1); });
    FActions->Bind(QStringLiteral("Action_Modes_Grid_ON"), [gridTo] { gridTo(2); });
    // Flips the setting alone. The matching panel in the bottom bar appears with the next update,
    // and only while editing is allowed, so the mode can be on without being shown.
    FActions->Bind(QStringLiteral("Action_Modes_SwapXFineMode"), [this] { Settings.XFineMode = !Settings.XFineMode; });
    FActions->Bind(QStringLiteral("Action_Modes_SwapYFineMode"), [this] { Settings.YFineMode = !Settings.YFineMode; });
    for (const char* name : {"Action_Modes_SingleMode", "Action_Modes_SwapSnapMode", "Action_Modes_AbsoluteConnection"})
        if (QAction* a = FActions->Action(QLatin1String(name)))
            a->setCheckable(true);
    // The initial checks are set before the toggled signals are connected below, so putting the
    // stored values on the actions does not write back into Settings.
    FActions->Action(QStringLiteral("Action_Modes_SwapSnapMode"))->setChecked(Settings.SnapMode);
    FActions->Action(QStringLiteral("Action_Modes_AbsoluteConnection"))->setChecked(Settings.AbsoluteConnection);
    FActions->Action(QStringLiteral("Action_Modes_SingleMode"))->setChecked(false);
    // Connected to toggled, not triggered, so the setting follows the check mark whether a user or
    // the program changes it.
    connect(FActions->Action(QStringLiteral("Action_Modes_SwapSnapMode")), &QAction::toggled, this,
            [this](bool On) { Settings.SnapMode = On; });
    connect(FActions->Action(QStringLiteral("Action_Modes_AbsoluteConnection")), &QAction::toggled, this,
            [this](bool On) { Settings.AbsoluteConnection = On; });
    connect(FActions->Action(QStringLiteral("Action_Modes_SingleMode")), &QAction::toggled, this,
            [this](bool On) { Settings.SingleMode = On; });
    FActions->SetTag(QStringLiteral("Action_InformationsMode_Headerpanel_Main"), Settings.InformationsMode_Headerpanel);
    FActions->SetTag(QStringLiteral("Action_InformationsMode_Track_Main"), Settings.InformationsMode_Track);

    FActionUpdater = std::make_unique<TMainActionUpdater>(*FActions);
    // The control is looked up at each call, not captured, because the shown project can change or
    // be closed between two grid changes. Without one there is nothing to redraw.
    FActionUpdater->OnGridChanged = [this] {
        TMehrSpurControlView* control = nullptr;
        if (AssignedMehrSpurControl(control))
            control->Invalidate_Tracks(true, true, nullptr, false);
    };
}

// Sets the keys first and the hints afterwards, since the hints quote the keys in force. It runs
// from CreateActions and again after each layout change, so every step has to give the same result
// when repeated.
void TFormMehrspurEditor::ApplyCodeShortCuts() {
    // The comparison is exact: only the name "de" selects the German texts. Any other name,
    // including a regional variant, gets the Other text where there is one.
    const bool german = FActions->Layout().LayoutName() == QLatin1String("de");
    for (const TCodeShortCut& s : CodeShortCuts) {
        const QString name = QLatin1String(s.Action);
        QString text = QLatin1String(german || !s.Other ? s.German : s.Other);
        // A text starting with ";" sets the secondary keys only.
        if (text.startsWith(QLatin1Char(';'))) {
            // Takes the part before the first semicolon as the primary key. If the action had "F5;
            // F6" and the text is "; OEM 5", the result is "F5; OEM 5". Running it again gives the
            // same text, as the first part is unchanged.
            const QString primary = FActions->ShortCutText(name).section(QLatin1Char(';'), 0, 0).trimmed();
            text = primary + text;
        }
        FActions->SetShortCutText(name, text);
    }
    // The grid action takes the key of its additional shortcut.
    FActions->SetShortCutText(QStringLiteral("Action_Modes_Grid"),
                              FActions->ShortCutText(QStringLiteral("Action_ShortCut_Modes_Grid_SwapGridMode")));
    auto keyOf = [this](const char* Name) { return FActions->ShortCutDisplay(QLatin1String(Name)); };
    for (const char* name : {"Action_Playback_Continue_ON", "Action_Playback_Continue_OFF"}) {
        QAction* a = FActions->Action(QLatin1String(name));
        if (!a)
            continue;
        // The original status tip is saved once as a property and each hint is built from that
        // copy. Built from the current tip, the ON and OFF lines would be appended again at every
        // layout change.
        if (!a->property("BaseHint").isValid())
            a->setProperty("BaseHint", a->statusTip());
        const QString hint = a->property("BaseHint").toString() + QStringLiteral("\r\n[") +
                             keyOf("Action_Playback_Continue_ON") + QStringLiteral(" = ON]\r\n[") +
                             keyOf("Action_Playback_Continue_OFF") + QStringLiteral(" = OFF]");
        a->setStatusTip(hint);
        a->setToolTip(hint);
    }
    // The hint is composed from the action's caption, which this code leaves alone, so repeated
    // runs replace the key in brackets and do not pile up.
    if (QAction* a = FActions->Action(QStringLiteral("Action_ScreenOnly"))) {
        const QString hint = a->text() + QStringLiteral(" (") + keyOf("Action_ScreenOnly") + QLatin1Char(')');
        a->setStatusTip(hint);
        a->setToolTip(hint);
    }
    // Hints that name their action's key.
    struct THintWithKey {
        const char* Action;
        // The action whose key goes between Before and After. It can differ from Action: the
        // Default, Actual and PrevCommand entries all show the key of
        // Action_Modes_InsertValuesMode, which switches between them. Null means the hint names no
        // key and Before holds the whole text.
        const char* KeyOf;
        const char* Before;
        const char* After;
    };
    static const THintWithKey hints[] = {
        {"Action_ShortCut_Modes_Toggle_EditparametersMode", "Action_ShortCut_Modes_Toggle_EditparametersMode",
         "Edit-parameters mode  [", " or RIGHT mouse-button while mouse-editing]\r\nSelects the parameter to change when mouse-editing the actual command"},
        {"Action_Modes_InsertValuesMode", "Action_Modes_InsertValuesMode", "New-values mode  [",
         "]\r\nInsert new commands with [default] or [actual] or [previous command's] values"},
        {"Action_Modes_InsertValuesMode_Default", "Action_Modes_InsertValuesMode", "New-values mode  [",
         "]\r\n= Default: New commands will have all parameters set to default-values\r\nInsert new commands with "
         "[Default] or [Actual] or [Previous command's] values"},
        {"Action_Modes_InsertValuesMode_Actual", "Action_Modes_InsertValuesMode", "New-values mode  [",
         "]\r\n= Actual: All parameters are set to actual-values at locator-position\r\nInsert new commands with "
         "[Default] or [Actual] or [Previous command's] values"},
        {"Action_Modes_InsertValuesMode_PrevCommand", "Action_Modes_InsertValuesMode", "New-values mode  [",
         "]\r\n= Previous command: All parameters are set to the values of the previous command (If there is "
         "one)\r\nInsert new commands with [Default] or [Actual] or [Previous command's] values"},
        {"Action_Modes_SingleMode", "Action_Modes_SingleMode", "Single mode  [",
         "]\r\n- Always active while holding down [ALT]\r\n- Hold [CTRL + ALT] to un-/select commands per "
         "left-click ignoring groups.\r\nFor LoadObject commands (with automatically selected commands "
         "(ASC)):\r\n- Only one LoadObject is selected per left-click. Groups will be ignored.\r\n- ASC will not "
         "follow/select grouped commands to other tracks or LoadObject commands.\r\n- Hold [SHIFT + ALT] to "
         "completely disable ASC.\r\nFor all other commands:\r\n- Only one command is (de)selected, not the "
         "entire group it belongs to.\r\n- Only one command is mouse-edited, even if there are more selected."},
        {"Action_Modes_SwapSnapMode", "Action_Modes_SwapSnapMode", "Snap mode  [",
         "]\r\nSnap to (magnetic) objects ON/OFF"},
        {"Action_Modes_AbsoluteConnection", nullptr,
         "Absolute Connections - for pasted commands.\r\nDown (=absolute): Connections are adjusted to there "
         "original destination (where they pointed to before they were copied).\r\nUp (=relative): Connections "
         "point to new adresses (if pasted address differs from original address).",
         ""},
        {"Action_quovanta_MaximizeToDesktop", nullptr,
         "Allows the screen to be moved (and spaned) over multiple monitors (Windowed mode only).\r\nThis will "
         "(badly!) reduce rendering speed as rendered data has to be copied! to the 'non-3D' device(s)!!\r\nYou "
         "also have to disable 'clip output to device' (global-settings) in order to get it working properly",
         ""},
    };
    for (const THintWithKey& h : hints) {
        QAction* a = FActions->Action(QLatin1String(h.Action));
        if (!a)
            continue;
        const QString hint = QString::fromUtf8(h.Before) + (h.KeyOf ? keyOf(h.KeyOf) : QString()) +
                             QString::fromUtf8(h.After);
        // Status tip and tool tip are overwritten as a whole, so a hint given to these actions
        // elsewhere lasts only until the next layout change.
        a->setStatusTip(hint);
        a->setToolTip(hint);
    }
    // Forces the next update to rewrite what shows a key.
    FActions->SetTag(QStringLiteral("Action_Playback_Continue_Toggle"), -1);
    // Null on the first call, which comes from CreateActions before the updater is made. Later
    // calls reset the tag to -1, a value that is none of the grid modes 0 to 2, so the grid hint
    // no longer counts as up to date.
    if (FActionUpdater)
        FActionUpdater->GridHintTag = -1;
}

// Can be called before the actions exist: the layout is then only remembered, and CreateActions
// passes it to the registry. The pointer is kept, not a copy, so the layout source has to stay
// alive as long as the window uses it.
void TFormMehrspurEditor::SetKeyboardLayoutSource(const TKeyboardLayoutSource* Layout) {
    FLayoutSource = Layout;
    if (!FActions)
        return;
    FActions->SetLayout(Layout);
    // The window's own keys were replaced by the table's: set them again.
    for (const TCodeShortCut& s : CodeShortCuts)
        for (const TMainActionDef& def : MainActionTable())
            if (qstrcmp(def.Name, s.Action) == 0)
                FActions->SetShortCutText(QLatin1String(def.Name), QLatin1String(def.ShortCuts));
    // Has to come after the table's keys are back. A text starting with ";" builds on the first
    // key the action holds at that moment, and the hints must be rewritten with the key names of
    // the new layout.
    ApplyCodeShortCuts();
}

// Needs the registry from CreateActions and a Panel_BaseContent that already has a vertical box
// layout: the tool panels go in at its top and the bottom bar at its end, with the existing
// content between them.
void TFormMehrspurEditor::BuildMenusAndBars() {
    QMenuBar* bar = menuBar();
    bar->clear();
    FActions->FillMenuBar(bar);
    if (QMenu* windows = FActions->Menu(QStringLiteral("MainMenu_Windows"))) {
        windows->addSeparator();
        // The log window is looked up when the entry is chosen, so it may be created after the
        // menu. As long as there is none, the entry does nothing.
        QAction* log = windows->addAction(QStringLiteral("&Log"), this, [this] {
            if (FLogWindow) {
                FLogWindow->show();
                FLogWindow->raise();
            }
        });
        log->setObjectName(QStringLiteral("MI_Window_Log"));
    }
    if (QMenu* project = FActions->Menu(QStringLiteral("MainMenu_Project"))) {
        QAction* exit = FActions->Action(QStringLiteral("Action_Project_Exit"));
        // Moves the exit entry to the end of the menu behind a separator of its own. removeAction
        // only detaches the action from this menu and does not delete it, so the same action can
        // be added again.
        project->removeAction(exit);
        project->addSeparator();
        project->addAction(exit);
    }

    // The tool-panel bar at the top.
    auto* outer = qobject_cast<QVBoxLayout*>(Panel_BaseContent->layout());
    ScrollBox_Oben = new QScrollArea(Panel_BaseContent);
    ScrollBox_Oben->setObjectName(QStringLiteral("ScrollBox_Oben"));
    ScrollBox_Oben->setWidgetResizable(true);
    ScrollBox_Oben->setFrameShape(QFrame::NoFrame);
    // The height is fixed to fit the panels further down, so only sideways scrolling is needed,
    // when the window is narrower than the row of panels.
    ScrollBox_Oben->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Panel_ToolPanels_Oben = new QWidget(ScrollBox_Oben);
    Panel_ToolPanels_Oben->setObjectName(QStringLiteral("Panel_ToolPanels_Oben"));
    auto* row = new QHBoxLayout(Panel_ToolPanels_Oben);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(4);
    for (const TToolPanelDef& def : ToolPanels()) {
        auto* panel = new TRollUpPanel(QLatin1String(def.Name), QLatin1String(def.Caption), Panel_ToolPanels_Oben);
        for (const char* name : def.Actions) {
            QAction* a = FActions->Action(QLatin1String(name));
            // A name the registry does not know is left out, and the panel simply has one button
            // fewer.
            if (!a)
                continue;
            auto* button = new QToolButton(panel->Content);
            // The button takes its text, icon, tool tip, enabled state and check mark from the
            // action and follows their changes, so the updater has to deal with the action only.
            button->setDefaultAction(a);
            button->setObjectName(QStringLiteral("scButton_") + QString::fromLatin1(name).mid(7));
            button->setAutoRaise(true);
            // The picture alone; the caption or hint shows as the tool tip.
            // Mode actions take their picture from the chosen mode later on.
            auto showPicture = [button, a] {
                button->setToolButtonStyle(a->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
            };
            showPicture();
            // The picture can arrive or go after the button is made, so the style is chosen anew
            // at each change of the action: icon only with a picture, text only without. Using the
            // button as the context ends the connection when the button is destroyed.
            connect(a, &QAction::changed, button, showPicture);
            button->setIconSize(QSize(24, 24));
            panel->ContentLayout->addWidget(button);
        }
        if (def.Actions.empty()) {
            // The information area: the updates row, then the frames row.
            FPanelInfosContent = panel->Content;
            // The pairs hold the addresses of the window's two pointers, so the loop both creates
            // each display and stores it in its member. Inside this loop "row" is such an address
            // and hides the layout of the same name outside.
            for (auto [row, name] : {std::pair{&ZRLMultiValueInformator_IDLE, "ZRLMultiValueInformator_IDLE"},
                                     std::pair{&ZRLMultiValueInformator_GPU, "ZRLMultiValueInformator_GPU"}}) {
                *row = new TZRLMultiValueInformator(panel->Content);
                (*row)->setObjectName(QLatin1String(name));
                (*row)->setFixedSize(60, 26);
                panel->ContentLayout->addWidget(*row);
            }
        }
        // Read with false as the default, so a panel without a stored state opens. The key must be
        // formed as in WriteToolPanelSettings, which uses the object name set from def.Name.
        panel->SetRolledUp(GlobalSettings_ReadBool(ActionsSection, QLatin1String(def.Name) + QStringLiteral("_RollUpState"),
                                                   false));
        row->addWidget(panel);
        // The list stores plain QWidget pointers, but WriteToolPanelSettings casts them back to
        // TRollUpPanel without a check, so nothing else may be added to it.
        FToolPanels.push_back(panel);
    }
    row->addStretch(1);
    ScrollBox_Oben->setWidget(Panel_ToolPanels_Oben);
    // The bar is as high as its panels, not more.
    ScrollBox_Oben->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Room for the horizontal scroll bar is always included; otherwise the bar would cover the
    // lower part of the buttons as soon as the window gets too narrow. With a panel row of 60 and
    // a scroll bar of 17 the height is 77. The size hint is taken only now, when all panels are in
    // the row.
    ScrollBox_Oben->setFixedHeight(Panel_ToolPanels_Oben->sizeHint().height() +
                                   ScrollBox_Oben->horizontalScrollBar()->sizeHint().height());
    outer->insertWidget(0, ScrollBox_Oben);

    // The bottom bar: locator and area, grid, fine modes.
    auto* bottom = new QWidget(Panel_BaseContent);
    bottom->setObjectName(QStringLiteral("Panel_Unten"));
    auto* bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(2, 0, 2, 0);
    // Makes a framed panel with one label, named after the panel with "_Text" added, and appends
    // it to the bar, so the order of the calls below is the order on screen. The frame is returned
    // so that the window can show and hide it.
    auto panelWith = [bottom, bl](const QString& Name, const QString& Text) {
        auto* p = new QFrame(bottom);
        p->setObjectName(Name);
        p->setFrameShape(QFrame::StyledPanel);
        auto* l = new QHBoxLayout(p);
        l->setContentsMargins(4, 1, 4, 1);
        auto* label = new QLabel(Text, p);
        label->setObjectName(Name + QStringLiteral("_Text"));
        l->addWidget(label);
        bl->addWidget(p);
        return p;
    };
    Panel_LocatorAndAreaInfo = panelWith(QStringLiteral("Panel_LocatorAndAreaInfo"), QStringLiteral("Locator / Area"));
    Panel_Unten_Grid = panelWith(QStringLiteral("Panel_Unten_Grid"), QStringLiteral("Grid"));
    Panel_XFine = panelWith(QStringLiteral("Panel_XFine"), QStringLiteral("X-fine"));
    Panel_YFine = panelWith(QStringLiteral("Panel_YFine"), QStringLiteral("Y-fine"));
    // Takes up the free width, which keeps the progress panel added after it at the right edge.
    bl->addStretch(1);

    // The waveform-overview builder's progress, at the right edge; shown
    // only while the builder works.
    auto* agd = new QFrame(bottom);
    agd->setObjectName(QStringLiteral("Panel_AudioGraphicData_Infos"));
    agd->setFrameShape(QFrame::StyledPanel);
    auto* al = new QHBoxLayout(agd);
    al->setContentsMargins(4, 1, 4, 1);
    SpeedButton_AGD_Pause = new QToolButton(agd);
    SpeedButton_AGD_Pause->setObjectName(QStringLiteral("SpeedButton_AGD_Pause"));
    SpeedButton_AGD_Pause->setCheckable(true);
    SpeedButton_AGD_Pause->setAutoRaise(true);
    SpeedButton_AGD_Pause->setToolTip(QStringLiteral("Pause audio graphic data calculation..."));
    // Borrows only the picture of the playback pause action. The button is not tied to that action
    // and does not pause playback.
    ShowPictureOnly(SpeedButton_AGD_Pause, QStringLiteral("Action_Playback_Pause"));
    // Uses clicked, which fires for the user only. UpdateAudioGraphicDataInfos sets the check mark
    // from the builder's state, and that emits toggled; connected to toggled, each such update
    // would be sent back to the builder as a command. The builder is fetched at the click because
    // it may not exist.
    connect(SpeedButton_AGD_Pause, &QToolButton::clicked, this, [](bool Down) {
        if (TZRL_AudioGraphicDataStreamReaderManager* builder = PublishedAudioGraphicDataStreamReaderManager())
            builder->SetPause(Down);
    });
    Label_AGD_Infos = new QLabel(agd);
    Label_AGD_Infos->setObjectName(QStringLiteral("Label_AGD_Infos"));
    // Reserves the width of four digits so the bars beside the label do not shift as the number of
    // open jobs changes.
    Label_AGD_Infos->setMinimumWidth(Label_AGD_Infos->fontMetrics().horizontalAdvance(QStringLiteral("0000")));
    Label_AGD_Infos->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ProgressBar_AGD_Progress = new QProgressBar(agd);
    ProgressBar_AGD_Progress->setObjectName(QStringLiteral("ProgressBar_AGD_Progress"));
    ProgressBar_AGD_Progress->setTextVisible(false);
    ProgressBar_AGD_Progress->setFixedWidth(100);
    ProgressBar_AGD_Marquee = new QProgressBar(agd);
    ProgressBar_AGD_Marquee->setObjectName(QStringLiteral("ProgressBar_AGD_Marquee"));
    ProgressBar_AGD_Marquee->setTextVisible(false);
    ProgressBar_AGD_Marquee->setFixedWidth(40);
    al->addWidget(SpeedButton_AGD_Pause);
    al->addWidget(Label_AGD_Infos);
    al->addWidget(ProgressBar_AGD_Progress);
    al->addWidget(ProgressBar_AGD_Marquee);
    bl->addWidget(agd);
    Panel_AudioGraphicData_Infos = agd;
    agd->hide();

    outer->addWidget(bottom);
    // An empty state input stands for no open project, so the panels get their proper starting
    // visibility at once and do not all show until the first idle pass.
    UpdateBottomBar(ComputeActionPredicates(TActionStateInput{}));
}

namespace {
// A bar's range holds int only: long sources are scaled down alike.
void SetProgress(QProgressBar* Bar, int64_t Total, int64_t Done) {
    // Halving both values keeps their ratio. A Total of 6,000,000,000 with Done at 3,000,000,000
    // becomes 1,500,000,000 and 750,000,000 after two rounds, still one half and now within int.
    while (Total > std::numeric_limits<int>::max()) {
        Total >>= 1;
        Done >>= 1;
    }
    // Rules out a negative length, which would also give the clamp below an upper bound under its
    // lower one. With a length of 0 the range is 0 to 0, which QProgressBar shows as a busy
    // indicator.
    Total = std::max<int64_t>(Total, 0);
    Bar->setRange(0, int(Total));
    // QProgressBar ignores a value outside its range, so a position beyond the length would leave
    // the bar at its old place. Clamped, it shows as full.
    Bar->setValue(int(std::clamp<int64_t>(Done, 0, Total)));
}

// A paused bar is drawn in amber, as the system draws a paused bar.
void SetBarPaused(QProgressBar* Bar, bool Paused) {
    // Setting a style sheet makes Qt restyle the widget, so it is done only when the state
    // changes. The property does not exist at first and then reads as false, which fits a bar that
    // has not been paused.
    if (Bar->property("Paused").toBool() == Paused)
        return;
    Bar->setProperty("Paused", Paused);
    Bar->setStyleSheet(Paused ? QStringLiteral("QProgressBar::chunk { background-color: #d8a000; }") : QString());
}
} // namespace

// Called at the end of each UpdateBottomBar and reads the builder's state anew each time, so
// nothing here depends on being told of a change.
void TFormMehrspurEditor::UpdateAudioGraphicDataInfos() {
    if (!Panel_AudioGraphicData_Infos)
        return;
    TZRL_AudioGraphicDataStreamReaderManager* builder = PublishedAudioGraphicDataStreamReaderManager();
    if (!builder)
        return;
    // The pause state is the builder's, and the button only mirrors it. This also corrects the
    // button when the pause was set from elsewhere.
    SpeedButton_AGD_Pause->setChecked(builder->Pause());
    if (builder->IsActive()) {
        // Open jobs: the ones waiting and the one in hand. The builder counts
        // them when it takes a job; files queued during a build count at once.
        Label_AGD_Infos->setText(QString::number(std::max(builder->Info_FilesToDo(), builder->ToDoCount() + 1)));
        const int64_t total = builder->Info_ActualFileLength();
        const int64_t done = builder->Info_ActualFilePosition();
        SetProgress(ProgressBar_AGD_Progress, total, done);
        SetProgress(ProgressBar_AGD_Marquee, total, done);
        const bool paused = builder->PausedOrWaiting();
        SetBarPaused(ProgressBar_AGD_Progress, paused);
        SetBarPaused(ProgressBar_AGD_Marquee, paused);
        Panel_AudioGraphicData_Infos->setToolTip(builder->Info_ActualInfoStr());
        // The bar's layout keeps the panel at its right edge.
        if (Panel_AudioGraphicData_Infos->isHidden())
            Panel_AudioGraphicData_Infos->show();
    } else {
        // Number and progress are reset along with hiding, so the panel does not come back with
        // the figures of the last job.
        Panel_AudioGraphicData_Infos->hide();
        Label_AGD_Infos->clear();
        ProgressBar_AGD_Progress->setValue(0);
    }
}

// Must be called while the panels still exist, as the states are read from the widgets. Before
// BuildMenusAndBars the list is empty and nothing is written, so stored states are kept.
void TFormMehrspurEditor::WriteToolPanelSettings() {
    for (QWidget* w : FToolPanels) {
        auto* panel = static_cast<TRollUpPanel*>(w);
        GlobalSettings_WriteBool(ActionsSection, panel->objectName() + QStringLiteral("_RollUpState"), panel->RolledUp());
    }
}

// Fills only what it can find out; without a project, for example, the edit mode and selection
// fields are not touched. The caller therefore has to pass a fresh input, or values of an earlier
// pass would remain.
void TFormMehrspurEditor::GatherActionState(TActionStateInput& In) {
    TGlobalMediaManager* gmm = GlobalMediaManager();
    TMehrSpurControlView* control = nullptr;
    In.ProjectOpen = AssignedMehrSpurControl(control);
    In.NETClient = NETClientIdentified() && NETClientWindowEnabled();
    if (In.ProjectOpen) {
        In.EditMode = control->SpurBearbeitungsModus();
        // Equal start and stop mean there is no area: 1000 and 1000 give false, 1000 and 2000 give
        // true.
        In.AreaDiffers = control->AreaStart() != control->AreaStop();
        // The selection of the shown project and the commands clipboard
        // enable the selection, group and clipboard entries (the manager
        // reads its selection under its own lock).
        TMehrSpurProjekt* shown = control->MehrSpurProjekt();
        if (TCommandListmanager* commands = shown ? shown->CommandListManager() : nullptr) {
            In.HasSelection = commands->SelectedCommandsCount() > 0;
            // Without a selection the manager is not asked at all, and both the group and ungroup
            // entries are off.
            In.SelectionGroupable = In.HasSelection && commands->CanGroup();
            In.SelectionUngroupable = In.HasSelection && commands->CanUnGroup();
            if (TGlobalMehrspurProjektDateiManager* files = GlobalMehrspurProjektDateiManager()) {
                In.CopyPossible = files->CanCopy(shown);
                In.PastePossible = files->CanPaste(shown);
            }
        }
    }
    // Undo and redo follow the open project's steps.
    if (TMehrSpurProjekt* p = ActiveProjekt(); p && p->UndoManager()) {
        // These steps come from ActiveProjekt(), not from the project of the shown control used
        // above, and they are read even if no control is assigned.
        const TUndo_Manager* undo = p->UndoManager();
        In.UndoPossible = undo->CanUndo();
        In.RedoPossible = undo->CanRedo();
        In.UndoCount = undo->UndoCount();
        In.RedoCount = undo->RedoCount();
    }
    In.BusyLoadingOrSaving = gmm && gmm->GetIsBusyLoadingOrSaving();
    In.StartupFinished = StartupFinished.load();
    In.HistoryNotEmpty = !ProjectHistoryList.isEmpty();
    // Without a media manager the player counts as stopped.
    In.PlayerStatus = gmm ? gmm->Status() : msStopped;
    // The continue flag the Continue ON / OFF entries set is the control
    // manager's; the toggle entry's mark shows it.
    if (const TControlManager* c = GlobalControlManager())
        In.ContinueFlag = c->IgnoreActionNextRun();
    In.InsertValuesMode = Settings.InsertValuesMode;
    In.GridMode = Settings.GridMode;
    In.XFineMode = Settings.XFineMode;
    In.YFineMode = Settings.YFineMode;
    In.Presenter = Settings.PresenterMode;
    In.PresenterAlways = Settings.PresenterModeAlwaysToggleESCF5;
    // The information modes are the tags of their main actions.
    FActions->SetTag(QStringLiteral("Action_InformationsMode_Headerpanel_Main"), Settings.InformationsMode_Headerpanel);
    FActions->SetTag(QStringLiteral("Action_InformationsMode_Track_Main"), Settings.InformationsMode_Track);
    // The hook runs after the fields above are filled, so it can override them. The output menu's
    // fields are written after it and replace whatever it set there when an output target exists.
    if (ActionStateHook)
        ActionStateHook(In);
    // The output menu's marks follow what its entries switch.
    if (TOutputMenuTarget* out = OutputMenuTarget ? OutputMenuTarget() : nullptr) {
        // The renderer is checked first, so the info and VR modes are asked for only while one
        // exists. The other three are settings of the target and are read without it.
        In.InfoOverlay = out->RendererExists() && out->InfoMode();
        In.D3DMultihead = out->UseD3DMultihead();
        In.KeepAspectRatio = out->KeepAspectRatioInWindowMode();
        In.StretchToScreen = out->StretchOutputToScreen();
        In.VRActive = out->RendererExists() && out->VRActive();
    }
}

// Runs the whole periodic update: base class work and the track mode display on each call, then,
// at a limited rate, gathering the state, updating the actions from it and finally the bottom bar
// from the predicates that gives.
void TFormMehrspurEditor::IdleAction(int64_t IdleTime) {
    // FInActionUpdate keeps a pass from starting inside another, which could happen if something
    // called below processes events and idle handling runs again.
    if (ApplicationInactive.load() || FClosing || !GlobalMediaManager() || FInActionUpdate)
        return;
    FInActionUpdate = true;
    try {
        TForm_Editor::IdleAction(IdleTime);
        TrackModusAnzeige();
        // NextIdleAction is the time the 200 are counted from: with 1000 stored, calls up to 1199
        // skip this block and 1200 enters it. Gathering the state asks several managers, so it is
        // not done on every idle call.
        if (FActionUpdater && IdleTime - FActionUpdater->NextIdleAction >= 200) {
            TActionStateInput in;
            GatherActionState(in);
            if (!in.ProjectOpen)
                ResetGroupActionDisplay();
            // A show-network client's timeline is held locked; the lock
            // leaves the project's stored edit password alone.
            TMehrSpurControlView* control = nullptr;
            // Applied only when the mode is not locked yet, so the control is not set again at
            // each pass. The input is changed along with it; otherwise the updater would work with
            // the old, unlocked mode in this pass.
            if (in.NETClient && AssignedMehrSpurControl(control) && in.EditMode != SBM_Locked) {
                control->SetSpurBearbeitungsModus(SBM_Locked);
                in.EditMode = SBM_Locked;
            }
            // Asked once, so the updater and the bottom bar act on the same answer even if the
            // program becomes busy or free in between.
            const bool busy = IsBusy();
            FActionUpdater->Run(IdleTime, in, busy);
            // The updater worked on a copy of the mode. Without writing the reset back, the next
            // pass would read the old mode from Settings and bring it in again.
            if (FActionUpdater->InsertValuesModeWasReset)
                Settings.InsertValuesMode = 0;
            // While busy the bottom bar keeps its last state, and the pass does not count as
            // finished.
            if (!busy) {
                UpdateBottomBar(FActionUpdater->Predicates());
                ++FinishedIdleActions;
            }
        }
    } catch (const std::exception& e) {
        // After an exception the waiting time starts again from now, so a fault that persists is
        // logged at most once per interval: after one at 5000 the next try comes at 5200 or later.
        if (FActionUpdater)
            FActionUpdater->NextIdleAction = IdleTime;
        LogEditorMessage(QStringLiteral("TFormMehrspurEditor.IdleAction exception: ") + QString::fromUtf8(e.what()));
    }
    // Also reached after the catch above, so a failed pass does not block the following ones.
    FInActionUpdate = false;
}

void TFormMehrspurEditor::UpdateBottomBar(const TActionPredicates& P) {
    // This pointer stands for the whole bar: while it is null, BuildMenusAndBars has not made the
    // panels used below.
    if (!Panel_LocatorAndAreaInfo)
        return;
    if (TabSheet_NoProjectLoaded) {
        const int index = PageControl_Dateien->indexOf(TabSheet_NoProjectLoaded);
        // The page for no project must be visible exactly when none is open, so equal values mean
        // it is in the wrong state. Only then is the tab switched, and the tab bar is left alone
        // in all other passes. The index is -1 when the page is not in the control.
        if (index >= 0 && PageControl_Dateien->isTabVisible(index) == P.ProjectOpen)
            PageControl_Dateien->setTabVisible(index, !P.ProjectOpen);
    }
    Panel_LocatorAndAreaInfo->setVisible(P.ProjectOpen);
    const bool grid = P.ProjectOpen && Settings.GridMode != 0;
    Panel_Unten_Grid->setEnabled(grid);
    Panel_Unten_Grid->setVisible(grid);
    // Yellow stands for mode 1, where the grid is only shown, and lime for the mode in which it is
    // on. Mode 0 does not get here, as the panel is hidden then.
    if (grid)
        Panel_Unten_Grid->setStyleSheet(Settings.GridMode == 1 ? QStringLiteral("color: yellow")
                                                               : QStringLiteral("color: lime"));
    // The mode stays set in Settings while editing is not allowed; just its panel goes away, and
    // it returns when editing is possible again.
    const bool xfine = Settings.XFineMode && P.EditAllowed;
    Panel_XFine->setEnabled(xfine);
    Panel_XFine->setVisible(xfine);
    const bool yfine = Settings.YFineMode && P.EditAllowed;
    Panel_YFine->setEnabled(yfine);
    Panel_YFine->setVisible(yfine);
    UpdateAudioGraphicDataInfos();
}

// Has to run after BuildMenusAndBars. The style entries are created first and the walk comes
// after, so they receive object names too.
void TFormMehrspurEditor::CompleteMenus() {
    // One entry per window style; the pass switches the style.
    if (QMenu* styles = FActions->Menu(QStringLiteral("MainMenu_Style"))) {
        // Deletes the entries this menu owns, which also takes them out of their action group. The
        // group itself is a child of the menu and stays, which is why it is searched for below
        // before a new one is made.
        styles->clear();
        // One style is in force: the entries are a group of which one is
        // checked, and the checked one chosen again stays checked.
        auto* group = styles->findChild<QActionGroup*>(QStringLiteral("StyleEntries"), Qt::FindDirectChildrenOnly);
        if (!group) {
            group = new QActionGroup(styles);
            group->setObjectName(QStringLiteral("StyleEntries"));
        }
        for (const QString& name : StyleManager().StyleNames()) {
            QAction* item = styles->addAction(
                name == QLatin1String("Carbon") ? name + QStringLiteral(" (default)") : name);
            item->setStatusTip(name);
            item->setCheckable(true);
            // Holds the bare style name. The caption cannot serve for comparing, since the entry
            // for "Carbon" reads "Carbon (default)"; UpdateStyleMenuChecks compares this value
            // with the active style.
            item->setData(name);
            group->addAction(item);
            // The choice goes through the window's style commands, which
            // also leave the active theme (a theme is a style plus colours).
            // The checks follow the style in force, not the click.
            connect(item, &QAction::triggered, this, [this, name] {
                FStyles->StyleMenuClick(name);
                // The group has already checked the clicked entry by now. If the style did not
                // change, this moves the mark back to the one in force.
                UpdateStyleMenuChecks();
            });
        }
        UpdateStyleMenuChecks();
    }
    // Every menu item has a caption and a name.
    int running = 0;
    // Held in a std::function so that it can call itself for submenus. The exception handling sits
    // inside the loop: an item that fails is logged and the walk goes on with the next.
    std::function<void(QMenu*)> walk = [&](QMenu* Menu) {
        for (QAction* item : Menu->actions()) {
            try {
                if (item->isSeparator())
                    continue;
                if (item->text().isEmpty())
                    item->setText(QStringLiteral("unnamed MenuItem"));
                // Names given elsewhere are kept. The number runs on through all menus of this
                // walk and is used up only by items that had no name, giving MI_namedAtInit_0,
                // MI_namedAtInit_1 and so on, a parent before its submenu's items.
                if (item->objectName().isEmpty())
                    item->setObjectName(QStringLiteral("MI_namedAtInit_") + QString::number(running++));
                if (QMenu* sub = item->menu())
                    walk(sub);
            } catch (const std::exception& e) {
                LogEditorMessage(QStringLiteral("Initialize_AfterStartup exception: ") + QString::fromUtf8(e.what()));
            }
        }
    };
    for (QAction* top : menuBar()->actions())
        if (QMenu* menu = top->menu())
            walk(menu);
}

void TFormMehrspurEditor::UpdateStyleMenuChecks() {
    // May be called before CreateActions or without a style menu, and then does nothing.
    if (QMenu* styles = FActions ? FActions->Menu(QStringLiteral("MainMenu_Style")) : nullptr)
        for (QAction* item : styles->actions())
            item->setChecked(item->data().toString() == StyleManager().ActiveStyleName());
}

// Valid only after CreateActions, as the pointer is dereferenced without a check.
TMainActionRegistry& TFormMehrspurEditor::Actions() const {
    return *FActions;
}

} // namespace marlith
