/*
 * Builds the wave editor window and connects its bars, level meter and zoom bar to the wave
 * control of the current tab. Handlers look that control up through AssignedWaveEditControl when
 * they run, so they follow a change of tab. Sheet_Open creates the control of a tab and Verbinde
 * hooks its events: moves of locator, marked area and view become time texts, and TimeEditExit
 * carries a typed time back to the control. One player and one recorder serve all tabs, so they
 * are stopped before a tab opens or the file they use closes. IdleAction refreshes button states
 * and info texts at intervals. Settings are read in the constructor and written in
 * FormWillBeClosed.
 */
#include "wave/forms/Form_WaveEditor.h"

#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/MessageBox.h"
#include "timeline/forms/ScrollZoomBars.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"
#include "wave/VolumeControlProgram.h"
#include "wave/WaveDatei_Manager.h"
#include "wave/WavePlayer.h"
#include "wave/WaveRecorder.h"
#include "wave/forms/WaveAussteuerungControl.h"
#include "wave/forms/WaveEditControl.h"

#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <limits>

namespace marlith {

namespace {

// Reading in the constructor and writing in FormWillBeClosed share this key group; a change here
// leaves the values already stored behind, and the defaults apply.
const QString Section = QStringLiteral("FormWaveEditor");

void LogWaveEditor(const QString& Text) {
    GlobalLog(Text, true, false, QString::fromLatin1(WaveEditorLogSource));
}

// The parent owns the button and the layout only places it, so the returned pointer is valid as
// long as Parent lives. The object name lets the button be found with findChild.
QToolButton* NewButton(QWidget* Parent, QLayout* Layout, const char* Name, const QString& Text,
                       const QString& Hint) {
    auto* b = new QToolButton(Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setText(Text);
    b->setToolTip(Hint);
    Layout->addWidget(b);
    return b;
}

TMouseUpDownEdit* NewTimeEdit(QWidget* Parent, QLayout* Layout, const char* Name, const QString& Hint) {
    auto* e = new TMouseUpDownEdit(Parent);
    e->setText(QStringLiteral("00:00:00.000"));
    e->setObjectName(QString::fromLatin1(Name));
    e->setToolTip(Hint);
    e->SetStepsPixel(10);
    // The texts written by the control do not disturb a field being typed in.
    e->DontUpdateTextIfFocused = true;
    // Wide enough for a whole time text in the style's font and padding.
    e->ensurePolished();
    // The zero time set above is the measure, so it has to be in the field before this line.
    // ensurePolished applies the style first; otherwise the width could come from a font that is
    // replaced later.
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(e->text()) + 14);
    Layout->addWidget(e);
    return e;
}

QLabel* NewPanel(QWidget* Parent, QLayout* Layout, const char* Name, const QString& Hint) {
    auto* l = new QLabel(Parent);
    l->setObjectName(QString::fromLatin1(Name));
    l->setToolTip(Hint);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    // A plain label does not paint its own background. Without this, the red that
    // Update_InfoPanels puts into the palette's Window colour when the disk is full would not
    // show.
    l->setAutoFillBackground(true);
    Layout->addWidget(l);
    return l;
}

} // namespace

// Widgets come first, then the stored settings, because some of these are applied straight to a
// widget, and last the enabled states, which need the finished top bar.
TFormWaveEditor::TFormWaveEditor(QWidget* Owner) : TForm_Editor(QStringLiteral("FormWaveEditor"), Owner) {
    LogWaveEditor(QStringLiteral("Creating Wave editor window"));
    setWindowTitle(QStringLiteral("WAVE-Editor"));
    TitelVorspann = windowTitle();
    setProperty("Tag", 120);
    OnModifyTitel = [this](QObject*, QString& Text) { ModifyTitel(Text); };
    Panel_BaseContent->setEnabled(true);

    PopupMenu_WaveEditor = new QMenu(this);
    PopupMenu_WaveEditor->setObjectName(QStringLiteral("PopupMenu_WaveEditor"));
    PopupMenu_WaveEditor->addSection(QStringLiteral("- Wave editor -"));
    // Makes one menu entry with its shortcut and handler. The std::function is copied into the
    // connection, so it outlives this constructor.
    auto addItem = [this](const char* Name, const QString& Text, const QKeySequence& Key,
                          std::function<void()> Run) {
        QAction* a = PopupMenu_WaveEditor->addAction(Text);
        a->setObjectName(QString::fromLatin1(Name));
        a->setShortcut(Key);
        a->setShortcutContext(Qt::WindowShortcut);
        // The action belongs to the window as well as to the popup menu, so its shortcut also
        // works while the menu is closed.
        addAction(a);
        connect(a, &QAction::triggered, this, [Run] { Run(); });
        return a;
    };
    addItem("Menu_OpenWaveFile", QStringLiteral("Open / New..."), QKeySequence(Qt::Key_F3),
            [this] { Menu_OpenWaveFile(); });
    addItem("Menu_CloseWaveFile", QStringLiteral("Close"), QKeySequence(Qt::SHIFT | Qt::Key_F3),
            [this] { Close_ActiveSheet(); });
    addItem("Menu_Closeall", QStringLiteral("Close all"), QKeySequence(Qt::CTRL | Qt::Key_F3),
            [this] { Menu_Closeall(); });
    // The empty key sequence leaves this entry and the next without a shortcut.
    addItem("Menu_Reopen", QStringLiteral("Reopen"), {}, [this] { Menu_Reopen(); });
    addItem("Menu_Graphicrefresh", QStringLiteral("Graphic refresh"), {}, [this] { Menu_Graphicrefresh(); });
    PopupMenu = PopupMenu_WaveEditor;
    connect(PopupMenu_WaveEditor, &QMenu::aboutToShow, this, [this] { PopupMenu_WaveEditorPopup(); });

    // The top bar.
    Panel_Oben = new QWidget(Panel_BaseContent);
    Panel_Oben->setObjectName(QStringLiteral("Panel_Oben"));
    auto* top = new QHBoxLayout(Panel_Oben);
    top->setContentsMargins(2, 2, 2, 2);
    SpeedButton_Menu = NewButton(Panel_Oben, top, "SpeedButton_Menu", QStringLiteral("Menu"),
                                 QStringLiteral("open wave-editor-menu"));
    connect(SpeedButton_Menu, &QToolButton::clicked, this,
            [this] { PopupMenu_WaveEditor->popup(QCursor::pos()); });
    SpeedButton_Start =
        NewButton(Panel_Oben, top, "SpeedButton_Start", QStringLiteral("Start"), QStringLiteral("Start"));
    SpeedButton_Pause =
        NewButton(Panel_Oben, top, "SpeedButton_Pause", QStringLiteral("Pause"), QStringLiteral("Pause"));
    SpeedButton_Stop =
        NewButton(Panel_Oben, top, "SpeedButton_Stop", QStringLiteral("Stop"), QStringLiteral("Stop"));
    SpeedButton_Record = NewButton(Panel_Oben, top, "SpeedButton_Record", QStringLiteral("Rec"),
                                   QStringLiteral("Rec-Mode ON /OFF"));
    SpeedButton_Record->setCheckable(true);
    connect(SpeedButton_Start, &QToolButton::clicked, this, [this] { SpeedButton_StartClick(); });
    connect(SpeedButton_Pause, &QToolButton::clicked, this, [this] { SpeedButton_PauseClick(); });
    connect(SpeedButton_Stop, &QToolButton::clicked, this, [this] { SpeedButton_StopClick(true); });
    // The button is checkable, so clicked delivers its new state: true when it has just gone down.
    connect(SpeedButton_Record, &QToolButton::clicked, this,
            [this](bool Down) { SpeedButton_RecordClick(Down); });
    SpeedButton_Darstellungsmethode_umschalten =
        NewButton(Panel_Oben, top, "SpeedButton_Darstellungsmethode_umschalten", QStringLiteral("Bars/Lines"),
                  QStringLiteral("Change display method"));
    // Only the current control is switched here; Update_Darstellungsmethode then copies its mode
    // to the other tabs and sets the button text. With no tab open just the text is updated.
    connect(SpeedButton_Darstellungsmethode_umschalten, &QToolButton::clicked, this, [this] {
        TWaveEditControl* c = nullptr;
        if (AssignedWaveEditControl(c))
            c->Darstellungsmethode_Umschalten();
        Update_Darstellungsmethode();
    });
    Label_ActualEditMode = new QLabel(QStringLiteral(" Idle"), Panel_Oben);
    Label_ActualEditMode->setObjectName(QStringLiteral("Label_ActualEditMode"));
    top->addWidget(Label_ActualEditMode);
    CreateCommandMenus();
    top->addStretch(1);
    SpeedButton_CallWindowsMixer = NewButton(Panel_Oben, top, "SpeedButton_CallWindowsMixer", QStringLiteral("Mixer"),
                                             QStringLiteral("Open Windows Play/Record Control-panel"));
    connect(SpeedButton_CallWindowsMixer, &QToolButton::clicked, this,
            [this] { SpeedButton_CallWindowsMixerClick(); });

    // The bottom bar: time texts and the file's facts.
    Panel_Unten = new QWidget(Panel_BaseContent);
    Panel_Unten->setObjectName(QStringLiteral("Panel_Unten"));
    auto* bottom = new QHBoxLayout(Panel_Unten);
    bottom->setContentsMargins(0, 0, 0, 0);
    Panel_LocatorAndArea = new QWidget(Panel_Unten);
    Panel_LocatorAndArea->setObjectName(QStringLiteral("Panel_LocatorAndArea"));
    auto* times = new QHBoxLayout(Panel_LocatorAndArea);
    times->setContentsMargins(0, 0, 0, 0);
    times->setSpacing(1);
    Edit_Locator =
        NewTimeEdit(Panel_LocatorAndArea, times, "Edit_Locator", QStringLiteral("Locatorposition"));
    Edit_Bereich =
        NewTimeEdit(Panel_LocatorAndArea, times, "Edit_Bereich", QStringLiteral("Size of displayed area"));
    Edit_AreaStart =
        NewTimeEdit(Panel_LocatorAndArea, times, "Edit_AreaStart", QStringLiteral("Start of marked area"));
    Edit_AreaEnd =
        NewTimeEdit(Panel_LocatorAndArea, times, "Edit_AreaEnd", QStringLiteral("End of marked area"));
    // The four fields share one handler, which tells them apart by the pointer captured here.
    for (TMouseUpDownEdit* e : {Edit_Locator, Edit_Bereich, Edit_AreaStart, Edit_AreaEnd})
        e->OnExit = [this, e](QObject*) { TimeEditExit(e); };
    bottom->addWidget(Panel_LocatorAndArea, 0);
    Panel_Info = NewPanel(Panel_Unten, bottom, "Panel_Info", QString());
    bottom->setStretchFactor(Panel_Info, 1);
    Panel_FileSize = NewPanel(Panel_Unten, bottom, "Panel_FileSize", QStringLiteral("Size of file"));
    Panel_FreeDiskSpace =
        NewPanel(Panel_Unten, bottom, "Panel_FreeDiskSpace", QStringLiteral("Free space on drive"));
    Panel_Unten->setEnabled(false);

    // The cast is not checked at run time, so the base form has to keep a QVBoxLayout on this
    // panel. Index 0 puts the top bar above the editor area, and addWidget puts the bottom bar
    // below it.
    auto* outer = static_cast<QVBoxLayout*>(Panel_BaseContent->layout());
    outer->insertWidget(0, Panel_Oben);
    outer->addWidget(Panel_Unten);

    // The vertical zoom bar right of the tabs.
    Panel_VerticalZoom = new QWidget(Panel_EditorBase);
    Panel_VerticalZoom->setObjectName(QStringLiteral("Panel_VerticalZoom"));
    auto* zoomLayout = new QVBoxLayout(Panel_VerticalZoom);
    zoomLayout->setContentsMargins(0, 0, 0, 0);
    TrackBar_VerticalZoom = new QScrollBar(Qt::Vertical, Panel_VerticalZoom);
    TrackBar_VerticalZoom->setObjectName(QStringLiteral("TrackBar_VerticalZoom"));
    // Only a starting range: WaveEdit_VerticalZoomChange replaces the upper end with the value
    // calculated for the current file.
    TrackBar_VerticalZoom->setRange(1, 32767);
    zoomLayout->addWidget(TrackBar_VerticalZoom);
    // This is the way from bar to control. The way back, WaveEdit_VerticalZoomChange, blocks this
    // signal so that the two do not call each other in turn.
    connect(TrackBar_VerticalZoom, &QScrollBar::valueChanged, this, [this](int Value) {
        TWaveEditControl* c = nullptr;
        if (AssignedWaveEditControl(c))
            c->SetVerticalZoom(Value);
    });
    auto* zoomMenu = new QMenu(TrackBar_VerticalZoom);
    zoomMenu->setObjectName(QStringLiteral("PopupMenu_VerticalZoom"));
    zoomMenu->addSection(QStringLiteral("- Vertical Zoombar -"));
    zoomMenu->addAction(QStringLiteral("Maximum"), this, [this] { VerticalZoom_Maximum(); })
        ->setObjectName(QStringLiteral("VerticalZoomMenu_Maximum"));
    zoomMenu->addAction(QStringLiteral("Fit to Display"), this, [this] { VerticalZoom_FitToDisplay(); })
        ->setObjectName(QStringLiteral("VerticalZoomMenu_FitToDisplay"));
    zoomMenu->addAction(QStringLiteral("Normal"), this, [this] { VerticalZoom_Normal(); })
        ->setObjectName(QStringLiteral("VerticalZoomMenu_Normal"));
    // Replaces the scroll bar's built-in context menu with the zoom menu. The signal gives the
    // position relative to the bar, while popup needs screen coordinates, hence the mapping.
    TrackBar_VerticalZoom->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TrackBar_VerticalZoom, &QWidget::customContextMenuRequested, this,
            [this, zoomMenu](const QPoint& P) { zoomMenu->popup(TrackBar_VerticalZoom->mapToGlobal(P)); });
    // The level meter left of the tabs.
    Panel_Aussteuerung = new QWidget(Panel_EditorBase);
    Panel_Aussteuerung->setObjectName(QStringLiteral("Panel_Aussteuerung"));
    Panel_Aussteuerung->setFixedWidth(31);
    auto* meterLayout = new QVBoxLayout(Panel_Aussteuerung);
    meterLayout->setContentsMargins(0, 0, 0, 0);
    meterLayout->setSpacing(0);
    SpeedButton_LR = new QToolButton(Panel_Aussteuerung);
    SpeedButton_LR->setObjectName(QStringLiteral("SpeedButton_LR"));
    SpeedButton_LR->setText(QStringLiteral("L  R"));
    SpeedButton_LR->setToolTip(QStringLiteral("Reset maximum values"));
    SpeedButton_LR->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    meterLayout->addWidget(SpeedButton_LR);
    WaveAussteuerungControl = new TWaveAussteuerungControl(Panel_Aussteuerung);
    WaveAussteuerungControl->setObjectName(QStringLiteral("WaveAussteuerungControl"));
    meterLayout->addWidget(WaveAussteuerungControl, 1);
    connect(SpeedButton_LR, &QToolButton::clicked, this,
            [this] { WaveAussteuerungControl->ResetAbsMaxLR(); });
    auto* editorRow = new QHBoxLayout;
    editorRow->setContentsMargins(0, 0, 0, 0);
    auto* editorLayout = static_cast<QVBoxLayout*>(Panel_EditorBase->layout());
    // Taking the tabs out of the base layout does not delete them or change their parent. They go
    // back in as the middle, stretching part of a row between level meter and zoom bar.
    editorLayout->removeWidget(PageControl_Dateien);
    editorRow->addWidget(Panel_Aussteuerung);
    editorRow->addWidget(PageControl_Dateien, 1);
    editorRow->addWidget(Panel_VerticalZoom);
    editorLayout->addLayout(editorRow);

    // The stored settings.
    LogWaveEditor(QStringLiteral("Reading Wave editor settings..."));
    WAV_FileName = GlobalSettings_ReadString(Section, QStringLiteral("WAV_FileName"), QString());
    // A remembered file that has since disappeared is forgotten, so the open dialog does not start
    // with its name.
    if (!WAV_FileName.isEmpty() && !QFileInfo::exists(WAV_FileName))
        WAV_FileName.clear();
    // Limiting the number before the cast keeps a damaged setting from giving a value outside the
    // three modes: a stored 7 becomes 2, a stored -1 becomes 0. The play mode below is treated
    // alike.
    FScrollMode =
        TScrollMode(std::clamp(GlobalSettings_ReadInteger(Section, QStringLiteral("ScrollMode"), 0), 0, 2));
    FPlayMode =
        TPlayMode(std::clamp(GlobalSettings_ReadInteger(Section, QStringLiteral("PlayMode"), 0), 0, 2));
    Panel_VerticalZoom->setVisible(
        GlobalSettings_ReadBool(Section, QStringLiteral("Panel_VerticalZoom_Visible"), true));
    CreateWaveDevices();
    ReadDeviceSettings();
    // A stored 20 is first raised to 40 and a stored 9000 cut to 4000. If the layout needs more
    // than the result, say 420 against the default 286, the 420 wins.
    const int width = GlobalSettings_ReadInteger(Section, QStringLiteral("Panel_LocatorAndArea_Width"), 286);
    // The stored width, but never below what shows the four time texts whole.
    Panel_LocatorAndArea->setFixedWidth(
        std::max(std::clamp(width, 40, 4000), Panel_LocatorAndArea->layout()->minimumSize().width()));

    // A member function object, so the question can be answered without a dialog. An empty result
    // means cancelled, and Menu_OpenWaveFile then does nothing.
    AskWaveFileName = [this](const QString& Current) {
        QFileDialog dialog(this, QStringLiteral("Open a wave file..."), QFileInfo(Current).path(),
                           QStringLiteral("WAVE files (*.WAV *.wav)"));
        dialog.setDefaultSuffix(QStringLiteral("WAV"));
        // Lets the user type a name that does not exist yet, which is how a new file is named. A
        // name typed without an ending gets the default suffix.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.selectFile(Current);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? dialog.selectedFiles().constFirst()
                   : QString();
    };
    // No tab is open yet, so this disables the top bar except for the menu button, which is the
    // way to the first file.
    Update_ControlsEnabled();
    LogWaveEditor(QStringLiteral("Creating Wave editor window OK"));
}

TFormWaveEditor::~TFormWaveEditor() {
    // The devices end their data threads before the files they read go.
    delete WavePlayer;
    // Other methods test these pointers before they use the devices; a stale address would pass
    // that test.
    WavePlayer = nullptr;
    delete WaveRecorder;
    WaveRecorder = nullptr;
    // The tabs go first: their controls' events point into this window.
    while (DateiSheetCount() > 0) {
        // The qualified call runs the base version, not the override with its CanClose test. If
        // the number of tabs has not fallen after a call, the loop ends, as it would otherwise
        // never finish.
        const int before = DateiSheetCount();
        TForm_Editor::Close_ActiveSheet();
        if (DateiSheetCount() == before)
            break;
    }
}

// Once FormWillBeClosed_Called is set, a further call returns before it writes settings or stops
// the devices again.
void TFormWaveEditor::FormWillBeClosed() {
    if (FormWillBeClosed_Called)
        return;
    GlobalSettings_WriteString(Section, QStringLiteral("WAV_FileName"), WAV_FileName);
    GlobalSettings_WriteInteger(Section, QStringLiteral("ScrollMode"), FScrollMode);
    GlobalSettings_WriteInteger(Section, QStringLiteral("PlayMode"), FPlayMode);
    // isHidden tells whether the panel itself was hidden. isVisible would also be false whenever
    // the whole window is not shown, and the wrong state would be stored.
    GlobalSettings_WriteBool(Section, QStringLiteral("Panel_VerticalZoom_Visible"),
                             !Panel_VerticalZoom->isHidden());
    WriteDeviceSettings();
    GlobalSettings_WriteInteger(Section, QStringLiteral("Panel_LocatorAndArea_Width"),
                                Panel_LocatorAndArea->width());
    Stop_All();
    TForm_Editor::FormWillBeClosed();
}

// Searches the children of the sheet, so no separate list of controls has to be kept in step with
// the tabs. A null sheet, or one without a control, gives null.
TWaveEditControl* TFormWaveEditor::EditControlOf(QWidget* Sheet) const {
    return Sheet ? Sheet->findChild<TWaveEditControl*>() : nullptr;
}

// Looks up the control of the current tab, stores it in PWaveEditControl as a side effect and
// returns whether there is one. Control is written in either case, so on false it is null and must
// not be used.
bool TFormWaveEditor::AssignedWaveEditControl(TWaveEditControl*& Control) {
    PWaveEditControl = EditControlOf(PageControl_Dateien->currentWidget());
    Control = PWaveEditControl;
    return Control != nullptr;
}

// Opens a tab for a file, or creates the file if it cannot be opened. The new control is tried
// first; if that fails, the file is made and tried a second time. When either step fails, the
// half-built tab is closed again and null is returned.
TDateiSheet* TFormWaveEditor::Sheet_Open(const QString& DName) {
    Stop_All();
    TDateiSheet* sheet = TForm_Editor::Sheet_Open(DName);
    if (sheet) {
        auto* layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* bar = new TScrollZoomBereichBar(sheet);
        bar->setObjectName(QStringLiteral("ScrollZoomBereichBar"));
        bar->setMinimumHeight(40);
        auto* control = new TWaveEditControl(sheet);
        control->setObjectName(QStringLiteral("WaveEditControl"));
        control->SetDateiName(DName);
        // An empty name after SetDateiName is the sign that the file did not open; the same test
        // decides after the second attempt.
        if (control->DateiName().isEmpty()) {
            // A file that does not open is made, after asking for its format.
            if (!control->WaveDatei().CreateWaveDatei(DName, 0, 0, false)) {
                Sheet_Close(DName);
                Update_ControlsEnabled();
                return nullptr;
            }
            control->SetDateiName(DName);
            if (control->DateiName().isEmpty()) {
                Sheet_Close(DName);
                Update_ControlsEnabled();
                return nullptr;
            }
        }
        layout->addWidget(bar);
        layout->addWidget(control, 1);
        // From here on the name is the one the control reports, not the DName passed in. The
        // remembered WAV_FileName below follows the same rule.
        sheet->SetDateiName(control->DateiName());
        bar->ColorBereich = 0xFF00FF;
        bar->Range().SampleRate = int32_t(control->WaveDatei().SampleRate());
        control->SetColorBereich(QColor(0xDC, 0xB4, 0xE6));
        control->SetScrollZoomBar(bar);
        control->SetVerticalZoomMode(TVerticalZoomMode::Fit_to_Track);
        WAV_FileName = control->DateiName();
        // Verbinde has to come first: it sets the range of the zoom bar from the current control,
        // and VerticalZoom_Normal then goes to the top of that range. The other way round, the
        // zoom would follow the range of the tab before.
        Verbinde();
        VerticalZoom_Normal();
    }
    Verbinde();
    Update_ControlsEnabled();
    return sheet;
}

// Compares by address whether the devices work on the file of this control. Playback or recording
// of another file goes on untouched, and a null control is accepted. The closing methods call this
// after the CanClose test, so a refused close does not interrupt anything.
void TFormWaveEditor::StopDevicesBeforeClosing(TWaveEditControl* Control) {
    if (!Control || FDeviceDatei.load() != &Control->WaveDatei())
        return;
    // The player reads and the recorder writes this file on their data
    // thread: both stop (a recording keeping its take) before it goes.
    Stop_All();
    FDeviceDatei = nullptr;
    // Taken after Stop_All has returned and held to the end, so that name, recorded file and range
    // change together. The range counts samples of one particular file, so it is reset only when
    // that file is the one closing.
    std::lock_guard lock(FRecordedLock);
    FDeviceDateiName.clear();
    if (FRecordedDatei == &Control->WaveDatei()) {
        FRecordedDatei = nullptr;
        FRecordedFrom = FRecordedTo = -1;
    }
}

// Closes the current tab and returns false if its file is still referenced. Without a control in
// the tab there is nothing to test or stop, and the base version decides alone.
bool TFormWaveEditor::Close_ActiveSheet() {
    TWaveEditControl* c = nullptr;
    if (AssignedWaveEditControl(c) && !c->WaveDatei().CanClose()) {
        // Files still referenced (by wave clips of the project) stay open.
        Update_ControlsEnabled();
        return false;
    }
    StopDevicesBeforeClosing(c);
    const bool closed = TForm_Editor::Close_ActiveSheet();
    // The stored pointer may belong to the tab that has just gone. The next
    // AssignedWaveEditControl fills it again from the tab that is current then.
    PWaveEditControl = nullptr;
    Update_ControlsEnabled();
    return closed;
}

// Closes a tab by name without making it the current one. The rules are those of
// Close_ActiveSheet: refuse while referenced, stop the devices, then let the base close it.
bool TFormWaveEditor::Sheet_Close(const QString& DName) {
    TWaveEditControl* c = EditControlOf(FindDateiSheet(DName));
    if (c && !c->WaveDatei().CanClose())
        return false;
    StopDevicesBeforeClosing(c);
    const bool closed = TForm_Editor::Sheet_Close(DName);
    PWaveEditControl = nullptr;
    Update_ControlsEnabled();
    return closed;
}

// Finds the tab by the name its wave file holds, ignoring case, so "Take1.WAV" matches
// "take1.wav". False means either that no tab has the file or that closing was refused.
bool TFormWaveEditor::Close_File(const QString& DName) {
    for (int i = DateiSheetCount() - 1; i >= 0; --i) {
        TDateiSheet* sheet = DateiSheet(i);
        TWaveEditControl* c = EditControlOf(sheet);
        if (c && c->WaveDatei().WaveDateiName().compare(DName, Qt::CaseInsensitive) == 0) {
            // Close_ActiveSheet works on the current tab, so the one found has to be brought to
            // the front. If closing is refused, it stays there.
            PageControl_Dateien->setCurrentWidget(sheet);
            const bool closed = Close_ActiveSheet();
            Update_ControlsEnabled();
            return closed;
        }
    }
    return false;
}

// Connects the window to the current tab. It can run repeatedly for the same control, since each
// event holds one handler and is simply assigned again. The devices stop first, and record mode is
// switched off, because both are shared by the tabs.
void TFormWaveEditor::Verbinde() {
    Stop_All();
    TWaveEditControl* c = nullptr;
    if (AssignedWaveEditControl(c)) {
        // The handlers capture only the window, not the control, so they cannot hold a pointer to
        // a closed tab. When called, they show the values of the tab that is current at that
        // moment.
        c->OnMoveLocator = [this](QObject*) { WaveEdit_MoveLocator(); };
        c->OnMoveMarkedSampleStart = [this](QObject*) { WaveEdit_MoveArea(); };
        c->OnMoveMarkedSampleStop = [this](QObject*) { WaveEdit_MoveArea(); };
        c->OnBereichChange = [this](QObject*) { WaveEdit_BereichChange(); };
        c->OnMousemoveLocator = [this](QObject*) { WaveEdit_MouseMoveLocator(); };
        WaveAussteuerungControl->SetIsStereo(c->WaveDatei().IsStereo());
        Aktualisiere_ZeitAnzeigen();
        SetAufnahmeModus(false);
        c->PopupMenu = PopupMenu_WaveEditor;
        c->OnVerticalZoomChange = [this](QObject*) { WaveEdit_VerticalZoomChange(); };
        Update_Darstellungsmethode();
        WaveEdit_VerticalZoomChange();
    }
    DisplayTitel(this);
}

// The current tab sets the display mode for all. If it shows bars and two other tabs show lines,
// both are switched; tabs already in that mode are left alone. Without a tab the button falls back
// to "Lines".
void TFormWaveEditor::Update_Darstellungsmethode() {
    TWaveEditControl* active = nullptr;
    const TWaveDarstellung mode = AssignedWaveEditControl(active) ? active->WaveDarstellung() : Linie;
    SpeedButton_Darstellungsmethode_umschalten->setText(mode == Linie ? QStringLiteral("Lines")
                                                                      : QStringLiteral("Bars"));
    for (int i = 0; i < DateiSheetCount(); ++i)
        if (TWaveEditControl* c = EditControlOf(DateiSheet(i)); c && c->WaveDarstellung() != mode)
            c->SetWaveDarstellung(mode);
}

void TFormWaveEditor::WaveEdit_VerticalZoomChange() {
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c))
        return;
    // setRange and setValue can emit valueChanged, which would write a value the bar had merely
    // limited back into the control as its new zoom.
    const QSignalBlocker block(TrackBar_VerticalZoom);
    // The range starts at 1, so a calculated factor of 0 has to be raised to give a valid range.
    const int max = std::max(1, c->Calculate_MaxFitZoomFaktor());
    TrackBar_VerticalZoom->setRange(1, max);
    TrackBar_VerticalZoom->setPageStep(max);
    // A tenth of the range per step: 250 gives 25. For 5 the integer division gives 0, which would
    // leave the arrows without effect, so it is raised to 1.
    TrackBar_VerticalZoom->setSingleStep(std::max(1, max / 10));
    TrackBar_VerticalZoom->setValue(c->VerticalZoom());
}

// The bar runs against the wording of the menu: "Maximum" is its smallest value and "Normal" its
// largest. The control gets the new zoom through valueChanged, so nothing else needs to be called
// here.
void TFormWaveEditor::VerticalZoom_Maximum() {
    TrackBar_VerticalZoom->setValue(TrackBar_VerticalZoom->minimum());
}

// The bar limits the calculated factor to its current range before passing it on.
void TFormWaveEditor::VerticalZoom_FitToDisplay() {
    TWaveEditControl* c = nullptr;
    if (AssignedWaveEditControl(c))
        TrackBar_VerticalZoom->setValue(c->Calculate_DisplayFitZoomFaktor());
}

void TFormWaveEditor::VerticalZoom_Normal() {
    TrackBar_VerticalZoom->setValue(TrackBar_VerticalZoom->maximum());
}

// Appends the facts of the file to the title, for example " (44100 Hz)" and, for a write-protected
// file, " ReadOnly!". Without a control the text stays as it is.
void TFormWaveEditor::ModifyTitel(QString& Text) {
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c))
        return;
    Text += QStringLiteral(" (") + QString::number(c->WaveDatei().SampleRate()) + QStringLiteral(" Hz)");
    if (c->WaveDatei().ReadOnly())
        Text += QStringLiteral(" ReadOnly!");
}

// Only direct children of the top bar are switched, since widgets inside them follow their parent.
// The menu button is left out, because without it the mouse would have no way in the bar to open a
// file.
void TFormWaveEditor::Update_ControlsEnabled() {
    const bool open = DateiSheetCount() > 0;
    for (QWidget* w : Panel_Oben->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w != SpeedButton_Menu)
            w->setEnabled(open);
    Panel_Unten->setEnabled(open);
}

// StartVolumeControl fills the text only used when it returns false; the same text then goes to
// the log and to the user.
void TFormWaveEditor::SpeedButton_CallWindowsMixerClick() {
    QString error;
    if (StartVolumeControl(error))
        return;
    LogWaveEditor(error);
    KTRMessageBox(error, QStringLiteral("Mixer"), MB_OK | MB_ICONWARNING);
}

// Equal ends mean that nothing is marked. The test is for inequality, so an area whose stop lies
// before its start counts as well.
bool TFormWaveEditor::HasArea() {
    TWaveEditControl* c = nullptr;
    return AssignedWaveEditControl(c) && c->MarkedSampleStart() != c->MarkedSampleStop();
}

// The wave clipboard is a file on disk, so pasting is offered while that file exists and a tab is
// open to receive it.
bool TFormWaveEditor::CanPaste() {
    TWaveEditControl* c = nullptr;
    return AssignedWaveEditControl(c) && QFileInfo::exists(GetWaveClipboardFileName());
}

void TFormWaveEditor::Aktualisiere_ZeitAnzeigen() {
    WaveEdit_MoveArea();
    WaveEdit_BereichChange();
    WaveEdit_MoveLocator();
}

void TFormWaveEditor::WaveEdit_MoveLocator() {
    TWaveEditControl* c = nullptr;
    if (AssignedWaveEditControl(c))
        Edit_Locator->SetText(c->WaveDatei().Sample_to_StrZeit(c->Locator()));
}

void TFormWaveEditor::WaveEdit_MoveArea() {
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c))
        return;
    // Kept in step with the control because both area events lead here, as does each run of
    // Verbinde through Aktualisiere_ZeitAnzeigen.
    FAreaStart = c->MarkedSampleStart();
    FAreaStop = c->MarkedSampleStop();
    Edit_AreaStart->SetText(c->WaveDatei().Sample_to_StrZeit(c->MarkedSampleStart()));
    Edit_AreaEnd->SetText(c->WaveDatei().Sample_to_StrZeit(c->MarkedSampleStop()));
}

void TFormWaveEditor::WaveEdit_BereichChange() {
    TWaveEditControl* c = nullptr;
    if (AssignedWaveEditControl(c))
        Edit_Bereich->SetText(c->WaveDatei().Sample_to_StrZeit(c->SampleBereich()));
}

// Turns the typed time into samples at the rate of the current file and hands it to the control.
// Text that cannot be read changes nothing.
void TFormWaveEditor::TimeEditExit(TMouseUpDownEdit* Edit) {
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c))
        return;
    int64_t value = 0;
    if (!TimeTextToValue(value, int(c->WaveDatei().SampleRate()), Edit->text(), false))
        return; // the text is written again with the next change
    // Limits the 64-bit value before narrowing it: 3,000,000,000 samples become 2,147,483,647
    // instead of wrapping round to a negative position.
    const int32_t v = int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    if (Edit == Edit_Bereich)
        Zoom_Samples(v);
    else if (Edit == Edit_Locator) {
        // A typed position is ignored while the callback reports that the show is playing. If no
        // callback is set, this counts as not playing.
        if (!ShowIsPlaying || !ShowIsPlaying())
            c->SetLocator(v);
    } else if (Edit == Edit_AreaStart)
        c->SetMarkedSampleStart(v);
    else if (Edit == Edit_AreaEnd)
        c->SetMarkedSampleStop(v);
}

// A sample rate of 0 ends the method early, because the sample counts below are shown as times and
// need a rate for that.
void TFormWaveEditor::Update_InfoPanels() {
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c) || c->WaveDatei().SampleRate() == 0)
        return;
    TWaveDatei& w = c->WaveDatei();
    int errors = 0, inQueue = 0, minInQueue = 0, blocks = 0;
    // In record mode the figures come from the recorder, otherwise from the player. If neither
    // exists, the zeros set above are shown.
    if (FAufnahmeModus && WaveRecorder) {
        errors = WaveRecorder->NumFehler();
        inQueue = WaveRecorder->BlocksInQueue();
        minInQueue = WaveRecorder->MinBlocksInQueue();
        blocks = WaveRecorder->BlockAnzahl();
    } else if (WavePlayer) {
        errors = WavePlayer->NumFehler();
        inQueue = WavePlayer->BlocksInQueue();
        minInQueue = WavePlayer->MinBlocksInQueue();
        blocks = WavePlayer->BlockAnzahl();
    }
    // The three block figures are those queued now, the lowest number queued and the total, so
    // "6/2/8" means that 6 of 8 are queued and that it was once down to 2.
    const QString info = QStringLiteral("Errors: %1, Blocks: %2/%3/%4, Bufferpos: %5")
                             .arg(errors)
                             .arg(inQueue)
                             .arg(minInQueue)
                             .arg(blocks)
                             .arg(w.Sample_to_StrZeit(FileSamplePosition.load()));
    Panel_Info->setText(info);
    Panel_Info->setToolTip(QStringLiteral("Waveplayer informations:\r\n") + info);
    Panel_FileSize->setText(w.Sample_to_StrZeit(w.WaveDateiSamples()));
    const int64_t free = w.FreeSamplesOnDisk();
    QPalette p = Panel_FreeDiskSpace->palette();
    // The largest 64-bit value stands for an unknown amount of free space and is shown as question
    // marks, not as a time.
    if (free == std::numeric_limits<int64_t>::max()) {
        Panel_FreeDiskSpace->setText(QStringLiteral("? ? ?"));
        p.setColor(QPalette::Window, palette().color(QPalette::Button));
    } else {
        Panel_FreeDiskSpace->setText(w.Sample_to_StrZeit(free));
        // The palette is a copy of the panel's own and may still hold red from an earlier call, so
        // both branches set the colour anew.
        p.setColor(QPalette::Window, free <= 0 ? QColor(Qt::red) : palette().color(QPalette::Button));
    }
    Panel_FreeDiskSpace->setPalette(p);
}

// Works at three rates: the playing timer on each call, the scroll bar at steps of 10 and the
// texts and buttons at steps of 2000, in the unit of IdleTime. Standard exceptions are logged here
// and do not reach the caller.
void TFormWaveEditor::IdleAction(int64_t IdleTime) {
    try {
        TForm_Editor::IdleAction(IdleTime);
        PlayingTimer_Event();
        // While the window is hidden the next due times are not moved on, so the first calls after
        // it is shown again can refresh it without a further wait.
        if (IdleTime < NextIdleAction || !isVisible())
            return;
        NextIdleAction = IdleTime + 10;
        TWaveEditControl* c = nullptr;
        const bool open = AssignedWaveEditControl(c);
        if (c)
            if (auto* bar = qobject_cast<TScrollZoomBereichBar*>(c->ScrollZoomBar()))
                bar->IdleAction(IdleTime);
        if (IdleTime <= NextSlowIdleAction)
            return;
        // At an IdleTime of 5000 the next slow pass comes after 7000.
        NextSlowIdleAction = IdleTime + 2000;
        // This switches the buttons of the top bar on or off all alike, so any finer state has to
        // be set after it.
        Update_ControlsEnabled();
        Update_TransportButtons();
        // A running recording takes precedence over the area mode in this label. The test of open
        // in the other branch also keeps a null control from being used.
        if (FAufnahmeModus && WaveRecorder && WaveRecorder->Status() == msRecording)
            Label_ActualEditMode->setText(QStringLiteral(" Recording!"));
        else
            Label_ActualEditMode->setText(open && c->MarkNewArea ? QStringLiteral(" Create area")
                                                                 : QStringLiteral(" Idle"));
        Update_InfoPanels();
    } catch (const std::exception& e) {
        LogWaveEditor(QStringLiteral("TFormWaveEditor.IdleAction exception: ") + QString::fromUtf8(e.what()));
    }
}

// All names are checked before the first file is opened, so a single other file rejects the whole
// drop: "a.wav" together with "b.mp3" opens nothing.
void TFormWaveEditor::ProcessDroppedFiles(const QStringList& Files) {
    for (const QString& f : Files)
        if (!f.endsWith(QStringLiteral(".WAV"), Qt::CaseInsensitive))
            return;
    TGlobalWaveDateiManager* manager = GlobalWaveDateiManager.load();
    for (QString f : Files)
        if (manager)
            manager->Get_WaveDatei(f, 0, 0, true);
}

// The file is requested from the global manager and not opened here directly. Without a manager,
// or with an empty answer, nothing happens.
void TFormWaveEditor::Menu_OpenWaveFile() {
    QString name = AskWaveFileName ? AskWaveFileName(WAV_FileName) : QString();
    if (name.isEmpty())
        return;
    if (TGlobalWaveDateiManager* manager = GlobalWaveDateiManager.load())
        manager->Get_WaveDatei(name, 0, 0, true);
}

// Runs from the last tab to the first, because closing a tab moves those behind it down by one. A
// tab that refuses to close stays, and the loop goes on with the next lower index.
void TFormWaveEditor::Menu_Closeall() {
    for (int i = DateiSheetCount() - 1; i >= 0; --i) {
        PageControl_Dateien->setCurrentWidget(DateiSheet(i));
        Close_ActiveSheet();
    }
}

// The name is copied before closing, because the control that holds it goes with the tab. If the
// tab closes, the file is requested again from the manager.
void TFormWaveEditor::Menu_Reopen() {
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c))
        return;
    QString name = c->DateiName();
    if (Close_ActiveSheet()) {
        if (TGlobalWaveDateiManager* manager = GlobalWaveDateiManager.load())
            manager->Get_WaveDatei(name, 0, 0, true);
        return;
    }
    // Reached when the tab did not close, for example because clips still use the file. The
    // control is then still there, so its graphic files are opened anew and the whole length is
    // redrawn.
    c->WaveDatei().OpenTempGrafikFiles(true);
    c->Neuzeichnen(0, c->WaveDatei().WaveDateiSamples());
    c->update();
}

// Calculates the graphic data for the whole file first and then redraws the same range, so that
// the drawing shows the new data.
void TFormWaveEditor::Menu_Graphicrefresh() {
    TWaveEditControl* c = nullptr;
    if (!AssignedWaveEditControl(c))
        return;
    c->WaveDatei().Berechne_Grafikdaten(0, c->WaveDatei().WaveDateiSamples(), true);
    c->Neuzeichnen(0, c->WaveDatei().WaveDateiSamples());
    c->update();
}

} // namespace marlith
