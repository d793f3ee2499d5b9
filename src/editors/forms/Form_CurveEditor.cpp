/*
 * Builds the curve editor window, in which each sheet holds one curve, and a small modal dialog
 * that picks fade, flash-up and flash-down curves. Toolbar buttons, menu entries and keys end in
 * methods that first ask AssignedCurveEditor for the editor on the current page and do nothing
 * when there is none. Files are opened through the global curve manager, whose hooks, set by
 * InstallSheetHooks, lead back to Sheet_Open. Zoom and area methods change only the panel's view
 * state, while the edit methods change the curve itself and finish in AfterEdit. IdleAction brings
 * title, mode label and mode buttons in line with the panel's state.
 */
#include "editors/forms/Form_CurveEditor.h"

#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/MessageBox.h"
#include "model/commands/Curve_DragData.h"
#include "model/commands/Curve_Manager.h"
#include "timeline/forms/ScrollZoomBars.h"
#include "timeline/forms/VerticalWindowBar.h"
#include "ui/forms/ActionPictures.h"

#include <QAction>
#include <QCheckBox>
#include <QCursor>
#include <QDrag>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <exception>
#include <memory>

namespace marlith {

namespace {

// Stands for "up to the end" both as a visible width and as an area end. It is the largest
// int32_t, so the casts to int32_t in the edit methods keep its value.
constexpr int64_t CurveEditorAll = 2147483647;

// Makes a button, adds it to Layout and returns it for further setup. An empty Caption falls back
// to the part of Name after its last underscore, so "SpeedButton_EM_Normal" would show "Normal".
// The object name also forms the key of the picture, so renaming a button changes the picture that
// is looked up.
QToolButton* CurveEditorButton(QWidget* Parent, QLayout* Layout, const QString& Name, const QString& Caption,
                               const QString& Hint, std::function<void()> Action) {
    auto* b = new QToolButton(Parent);
    b->setObjectName(Name);
    b->setText(Caption.isEmpty() ? Name.section(QLatin1Char('_'), -1) : Caption);
    b->setToolTip(Hint);
    ShowPictureOnly(b, QStringLiteral("CurveEditor_") + Name);
    // The drop-down buttons pass no action and are wired to their bar by the caller. Parent is the
    // context of the connection, so the action can't run after the bar is gone.
    if (Action)
        QObject::connect(b, &QToolButton::clicked, Parent, std::move(Action));
    Layout->addWidget(b);
    return b;
}

// Rounds to the nearest integer; with the default rounding mode a tie goes to the even neighbour,
// so 2.5 gives 2 and 3.5 gives 4.
int64_t CurveEditorRound(double Value) {
    return int64_t(std::nearbyint(Value));
}

// Whether a curve other than Curve is open on the file FileName (named as
// the curve manager finds it, or the same file under another path).
bool OtherOpenCurveOfFile(const TCurve* Curve, const QString& FileName) {
    TGlobalCurveManager* manager = GlobalCurveManager();
    // The canonical path is empty when the file does not exist. The check for an empty target
    // below keeps two missing files from counting as the same file; then only the name comparison
    // decides.
    const QString target = QFileInfo(FileName).canonicalFilePath();
    // Held until the function returns, so the list of curves stays locked during the whole search.
    auto lock = manager->LockAccess();
    for (int i = 0; i < manager->CurveCount(); ++i) {
        const TCurve* c = manager->GetCurve(i);
        if (!c || c == Curve)
            continue;
        if (c->GetCurveName().compare(FileName, Qt::CaseInsensitive) == 0 ||
            (!target.isEmpty() && QFileInfo(c->GetCurveName()).canonicalFilePath() == target))
            return true;
    }
    return false;
}

} // namespace

// Builds the widgets in code. The bars must exist before the buttons that go into them or show
// them, and FormCreate comes last because it updates the enabled state of the finished toolbars.
TFormCurveEditor::TFormCurveEditor(QWidget* Owner) : TForm_Editor(QStringLiteral("FormCurveEditor"), Owner) {
    setWindowTitle(QStringLiteral("Curve-Editor"));
    TitelVorspann = windowTitle();

    ToolBar_Oben = new QWidget(Panel_BaseContent);
    ToolBar_Oben->setObjectName(QStringLiteral("ToolBar_Oben"));
    auto* top = new QHBoxLayout(ToolBar_Oben);
    top->setContentsMargins(2, 2, 2, 2);
    // Each bar starts hidden and appears through the toggle button made by dropDown below.
    auto makeBar = [this](const QString& Name) {
        auto* bar = new QWidget(Panel_BaseContent);
        bar->setObjectName(Name);
        auto* l = new QHBoxLayout(bar);
        l->setContentsMargins(2, 0, 2, 0);
        bar->hide();
        return bar;
    };
    ToolBar_ZoomFunktionen = makeBar(QStringLiteral("ToolBar_ZoomFunktionen"));
    ToolBar_AreaFunktionen = makeBar(QStringLiteral("ToolBar_AreaFunktionen"));
    ToolBar_EditFunktionen = makeBar(QStringLiteral("ToolBar_EditFunktionen"));

    SpeedButton_Menu = CurveEditorButton(ToolBar_Oben, top, QStringLiteral("SpeedButton_Menu"), QStringLiteral("Menu"),
                                         QStringLiteral("Open curve-editor-menu"),
                                         [this] { PopupMenu_CurveEditor->popup(QCursor::pos()); });
    // The checked state of the button is the visibility of its bar. The three buttons don't
    // exclude each other, so several bars can be open at once.
    auto dropDown = [&](const QString& Name, const QString& Caption, const QString& Hint, QWidget* Bar) {
        QToolButton* b = CurveEditorButton(ToolBar_Oben, top, Name, Caption, Hint, nullptr);
        b->setCheckable(true);
        connect(b, &QToolButton::toggled, Bar, &QWidget::setVisible);
        return b;
    };
    DropDownButton_ZoomFunctions = dropDown(QStringLiteral("DropDownButton_ZoomFunctions"), QStringLiteral("Zoom"),
                                            QStringLiteral("Display zoom-functions"), ToolBar_ZoomFunktionen);
    DropDownButton_AreaFunctions = dropDown(QStringLiteral("DropDownButton_AreaFunctions"), QStringLiteral("Area"),
                                            QStringLiteral("display area-functions"), ToolBar_AreaFunktionen);
    DropDownButton_EditFunctions = dropDown(QStringLiteral("DropDownButton_EditFunctions"), QStringLiteral("Edit"),
                                            QStringLiteral("display area-functions"), ToolBar_EditFunktionen);
    SpeedButton_EM_NormalMain =
        CurveEditorButton(ToolBar_Oben, top, QStringLiteral("SpeedButton_EM_NormalMain"), QStringLiteral("Normal"),
                          QStringLiteral("Normal editmode"), [this] { Enable_EM_Normal(); });
    // Being checkable, the button flips its own mark on a click; IdleAction later sets the mark
    // from the panel's real mode.
    SpeedButton_EM_NormalMain->setCheckable(true);
    Label_ActualEditMode = new QLabel(QStringLiteral(" Viewing"), ToolBar_Oben);
    Label_ActualEditMode->setObjectName(QStringLiteral("Label_ActualEditMode"));
    Label_ActualEditMode->setToolTip(QStringLiteral("Describes the actual edit-mode"));
    top->addWidget(Label_ActualEditMode);
    PanelDisableGray_BeginCurveDragging = new QLabel(QStringLiteral("Drag"), ToolBar_Oben);
    PanelDisableGray_BeginCurveDragging->setObjectName(QStringLiteral("PanelDisableGray_BeginCurveDragging"));
    PanelDisableGray_BeginCurveDragging->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PanelDisableGray_BeginCurveDragging->setToolTip(
        QStringLiteral("Drag from here to multitrack-editor to use this curve for fade-commands..."));
    // A label has no signal for a mouse press, so the drag is started from this window's
    // eventFilter.
    PanelDisableGray_BeginCurveDragging->installEventFilter(this);
    top->addWidget(PanelDisableGray_BeginCurveDragging);
    top->addStretch(1);

    QLayout* zoom = ToolBar_ZoomFunktionen->layout();
    CurveEditorButton(ToolBar_ZoomFunktionen, zoom, QStringLiteral("RepeatButton1"), QStringLiteral("+"),
                      QStringLiteral("Zoom IN (<)"), [this] { Zoom_In(); })
        ->setAutoRepeat(true);
    CurveEditorButton(ToolBar_ZoomFunktionen, zoom, QStringLiteral("RepeatButton2"), QStringLiteral("-"),
                      QStringLiteral("Zoom OUT (>)"), [this] { Zoom_Out(); })
        ->setAutoRepeat(true);
    CurveEditorButton(ToolBar_ZoomFunktionen, zoom, QStringLiteral("SpeedButton_Zoom_Bereich"), QStringLiteral("[ ]"),
                      QStringLiteral("Display marked area"), [this] { Zoom_Area(); });
    CurveEditorButton(ToolBar_ZoomFunktionen, zoom, QStringLiteral("SpeedButton_Zoom_alles"), QStringLiteral("All"),
                      QStringLiteral("Display all"), [this] { Zoom_All(); });
    QLayout* area = ToolBar_AreaFunktionen->layout();
    CurveEditorButton(ToolBar_AreaFunktionen, area, QStringLiteral("SpeedButton_Bereich_unmarkieren"),
                      QStringLiteral("Unmark"), QStringLiteral("unmark area"), [this] { Area_Unmark(); });
    CurveEditorButton(ToolBar_AreaFunktionen, area, QStringLiteral("SpeedButton_Bereich_alles"), QStringLiteral("All"),
                      QStringLiteral("Mark all"), [this] { Area_All(); });
    CurveEditorButton(ToolBar_AreaFunktionen, area, QStringLiteral("SpeedButton_EM_MarkArea"), QStringLiteral("Mark"),
                      QStringLiteral("Mark new area"), [this] { Area_Create(); });
    CurveEditorButton(ToolBar_AreaFunktionen, area, QStringLiteral("SpeedButton_Bereich_Anfang"), QStringLiteral("|<"),
                      QStringLiteral("Area-start to 0"), [this] { Area_ToStart(); });
    CurveEditorButton(ToolBar_AreaFunktionen, area, QStringLiteral("SpeedButton_Bereich_Ende"), QStringLiteral(">|"),
                      QStringLiteral("Area-end to end of file"), [this] { Area_ToEnd(); });
    CurveEditorButton(ToolBar_AreaFunktionen, area, QStringLiteral("SpeedButton_BereichAnfang_Locator"),
                      QStringLiteral("[L"), QStringLiteral("Area-start to Locator"), [this] { AreaStart_ToLocator(); });
    CurveEditorButton(ToolBar_AreaFunktionen, area, QStringLiteral("SpeedButton_BereichEnde_Locator"),
                      QStringLiteral("L]"), QStringLiteral("Area-end to Locator"), [this] { AreaStop_ToLocator(); });
    QLayout* edit = ToolBar_EditFunktionen->layout();
    SpeedButton_EM_Normal = CurveEditorButton(ToolBar_EditFunktionen, edit, QStringLiteral("SpeedButton_EM_Normal"),
                                              QStringLiteral("Normal"), QStringLiteral("Normal editmode"),
                                              [this] { Enable_EM_Normal(); });
    SpeedButton_EM_Normal->setCheckable(true);
    SpeedButton_EM_MouseDrawing = CurveEditorButton(
        ToolBar_EditFunktionen, edit, QStringLiteral("SpeedButton_EM_MouseDrawing"), QStringLiteral("Draw"),
        QStringLiteral("Draw the curve with the mouse"), [this] { Enable_EM_MouseDrawing(); });
    SpeedButton_EM_MouseDrawing->setCheckable(true);
    CurveEditorButton(ToolBar_EditFunktionen, edit, QStringLiteral("SpeedButton_LinearArea"), QStringLiteral("Linear"),
                      QStringLiteral("Marked area becomes linear"), [this] { Edit_Linear(); });
    CurveEditorButton(ToolBar_EditFunktionen, edit, QStringLiteral("SpeedButton_SinusArea"), QStringLiteral("Sinus"),
                      QStringLiteral("Marked area becomes Sinus-form"), [this] { Edit_Sinus(); });
    CurveEditorButton(ToolBar_EditFunktionen, edit, QStringLiteral("SpeedButton_SmoothArea"), QStringLiteral("Smooth"),
                      QStringLiteral("Smooth marked area"), [this] { Edit_Smooth(); });
    CurveEditorButton(ToolBar_EditFunktionen, edit, QStringLiteral("SpeedButton_Mirror"), QStringLiteral("Mirror"),
                      QStringLiteral("Mirror marked area"), [this] { Edit_Mirror(); });
    // The stretch comes after the last button and keeps the buttons together on the left.
    for (QWidget* bar : {ToolBar_ZoomFunktionen, ToolBar_AreaFunktionen, ToolBar_EditFunktionen})
        static_cast<QHBoxLayout*>(bar->layout())->addStretch(1);

    // The cast relies on the base class having given Panel_BaseContent a QVBoxLayout. The indexes
    // 0 to 3 put the bars above whatever the base class placed there.
    auto* outer = static_cast<QVBoxLayout*>(Panel_BaseContent->layout());
    outer->insertWidget(0, ToolBar_Oben);
    outer->insertWidget(1, ToolBar_ZoomFunktionen);
    outer->insertWidget(2, ToolBar_AreaFunktionen);
    outer->insertWidget(3, ToolBar_EditFunktionen);

    PopupMenu_CurveEditor = new QMenu(this);
    PopupMenu_CurveEditor->setObjectName(QStringLiteral("PopupMenu_CurveEditor"));
    PopupMenu_CurveEditor->addAction(QStringLiteral("- Curve editor -"))->setEnabled(false);
    QAction* open = PopupMenu_CurveEditor->addAction(QStringLiteral("Open / New..."), this, [this] { OpenCurve(); });
    open->setShortcut(QKeySequence(Qt::Key_F3));
    // Close and Close all ask the state the menu shows as they run: their
    // keys reach them while the menu is closed, with the state of now.
    MI_CurveEditor_Close = PopupMenu_CurveEditor->addAction(QStringLiteral("Close"), this, [this] {
        if (CanCloseActiveSheet())
            Close_ActiveSheet();
    });
    MI_CurveEditor_Close->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    MI_CurveEditor_Closeall =
        PopupMenu_CurveEditor->addAction(QStringLiteral("Close all"), this, [this] {
            if (CanCloseAllSheets())
                Close_AllCurveSheets();
        });
    MI_CurveEditor_Closeall->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F3));
    PopupMenu_CurveEditor->addAction(QStringLiteral("Save copy as..."), this, [this] { SaveCopyAs(); });
    PopupMenu_CurveEditor->addAction(QStringLiteral("Import Marlith1 curves"), this, [this] {
        if (OnImportML1Curves)
            OnImportML1Curves();
    });
    // The menu's shortcuts work while the window has the focus.
    for (QAction* a : PopupMenu_CurveEditor->actions()) {
        // The actions are added to the window as well as to the menu, since a shortcut of an
        // action that sits only in a closed popup menu would not be tied to this window.
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }
    connect(PopupMenu_CurveEditor, &QMenu::aboutToShow, this, [this] { UpdateMenu(); });
    // The state the menu showed is left with the menu: a key pressed later
    // finds its entry enabled and asks the state of that moment.
    connect(PopupMenu_CurveEditor, &QMenu::aboutToHide, this, [this] {
        MI_CurveEditor_Close->setEnabled(true);
        MI_CurveEditor_Closeall->setEnabled(true);
    });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint&) { PopupMenu_CurveEditor->popup(QCursor::pos()); });
    // Another page may have no curve editor, or there may be no page left, so each change of page
    // sets the enabled state again.
    connect(PageControl_Dateien, &QTabWidget::currentChanged, this, [this](int) { UpdateToolBarEnabled(); });

    // Adds the read-only mark to a title text for the curve on the current page; without an editor
    // or a curve the text stays as it is.
    OnModifyTitel = [this](QObject*, QString& Text) {
        TCurveEditorComponent* c = nullptr;
        if (AssignedCurveEditor(c) && c->Curve() && c->Curve()->IsReadOnly())
            Text += QStringLiteral(" ReadOnly!");
    };
    FormCreate();
}

TFormCurveEditor::~TFormCurveEditor() = default;

// Restores the file name last used in the open dialog. A file that is gone is forgotten, and only
// then, or when none was stored, does the dialog get the program's Curves folder as its start.
void TFormCurveEditor::FormCreate() {
    OpenDialogFileName = GlobalSettings_ReadString(objectName(), QStringLiteral("CRV_FileName"), QString());
    if (!OpenDialogFileName.isEmpty() && !QFileInfo::exists(OpenDialogFileName))
        OpenDialogFileName.clear();
    if (OpenDialogFileName.isEmpty())
        OpenDialogInitialDir = Path_Program() + QStringLiteral("/Curves");
    NextIdleAction = 0;
    UpdateToolBarEnabled();
}

void TFormCurveEditor::FormWillBeClosed() {
    // Stored before the base class does its own closing work, under the same key that FormCreate
    // reads.
    GlobalSettings_WriteString(objectName(), QStringLiteral("CRV_FileName"), OpenDialogFileName);
    TForm_Editor::FormWillBeClosed();
}

// Lets the curve manager ask for sheets and open them without owning this window. The hooks hold a
// QPointer, which becomes null when the window is destroyed: from then on IsSheet_Open answers
// false and Sheet_Open does nothing.
void TFormCurveEditor::InstallSheetHooks(TCurveManagerHooks& Hooks) {
    QPointer<TFormCurveEditor> self(this);
    Hooks.IsSheet_Open = [self](const QString& Name) { return self && self->IsSheet_Open(Name); };
    Hooks.Sheet_Open = [self](const QString& Name) {
        if (self)
            self->Sheet_Open(Name);
    };
}

// Looks up the curve for the name, ignoring case, and hands it to the other overload. With no
// match the curve passed on is nullptr, which is why the users of Curve() in this window check it.
TDateiSheet* TFormCurveEditor::Sheet_Open(const QString& DName) {
    TCurve* curve = nullptr;
    TGlobalCurveManager* manager = GlobalCurveManager();
    for (int i = 0; i < manager->CurveCount(); ++i)
        if (TCurve* c = manager->GetCurve(i); c && c->GetCurveName().compare(DName, Qt::CaseInsensitive) == 0)
            curve = c;
    return Sheet_Open(DName, curve);
}

// The base class makes the sheet and this method fills it with a curve editor that starts at
// position 0 with the widest view. When the base class returns no sheet, only the toolbars are
// updated.
TDateiSheet* TFormCurveEditor::Sheet_Open(const QString& DName, TCurve* ACurve) {
    TDateiSheet* sheet = TForm_Editor::Sheet_Open(DName);
    if (sheet) {
        auto* layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* component = new TCurveEditorComponent(sheet, ACurve);
        layout->addWidget(component);
        // Changes made in the panel itself, such as drawing with the mouse, reach the tracks
        // through this callback; the edit buttons reach them through AfterEdit.
        component->CurveEditorPanel()->OnUpdateCurves = [this](QObject*) { InvalidateCurveTracks(); };
        component->CurveEditorPanel()->SetPosition(0);
        component->CurveEditorPanel()->SetBereich(CurveEditorAll);
        PageControl_DateienChange();
    }
    // Needed even though a page change already triggers an update: if the page became current
    // inside the base call, the editor component was not in it yet and the toolbars were disabled.
    UpdateToolBarEnabled();
    return sheet;
}

// Finds the editor on the current page. Returns false and sets CurveEditor to nullptr when there
// is no page or the page holds no editor, so callers may use the pointer only after true. The
// result is also kept in CEC, which therefore changes on each call although the method is const.
bool TFormCurveEditor::AssignedCurveEditor(TCurveEditorComponent*& CurveEditor) const {
    CurveEditor = nullptr;
    if (QWidget* page = PageControl_Dateien->currentWidget())
        CurveEditor = page->findChild<TCurveEditorComponent*>();
    const_cast<TFormCurveEditor*>(this)->CEC = CurveEditor;
    return CurveEditor != nullptr;
}

// Returns whether the sheet was closed. A curve in use elsewhere keeps its sheet, except while
// ApplicationInactive is set: then the use no longer holds the sheet back.
bool TFormCurveEditor::Close_ActiveSheet() {
    TCurveEditorComponent* c = nullptr;
    if (AssignedCurveEditor(c) && c->CurveUsedElsewhere() && !ApplicationInactive.load()) {
        // Still used by commands: the sheet stays.
        UpdateToolBarEnabled();
        return false;
    }
    const bool closed = TForm_Editor::Close_ActiveSheet();
    UpdateToolBarEnabled();
    return closed;
}

// Runs from the last page to the first, so that removing a page does not shift the ones still to
// come. A sheet that refuses to close is passed over: with three sheets and the middle one in use,
// pages 2 and 0 close and page 1 stays.
void TFormCurveEditor::Close_AllCurveSheets() {
    for (int i = PageControl_Dateien->count() - 1; i >= 0; --i) {
        // The count is read again because a close may have removed more than the one page.
        if (i >= PageControl_Dateien->count())
            continue;
        PageControl_Dateien->setCurrentIndex(i);
        Close_ActiveSheet();
    }
}

void TFormCurveEditor::UpdateToolBarEnabled() {
    TCurveEditorComponent* c = nullptr;
    const bool active = AssignedCurveEditor(c);
    // Only direct children are touched, each one following the current page. The menu button stays
    // enabled, as it is the way to open a curve when no sheet is there.
    for (QWidget* w : ToolBar_Oben->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w != SpeedButton_Menu)
            w->setEnabled(active);
    for (QWidget* bar : {ToolBar_ZoomFunktionen, ToolBar_AreaFunktionen, ToolBar_EditFunktionen})
        bar->setEnabled(active);
}

bool TFormCurveEditor::CanCloseActiveSheet() {
    TCurveEditorComponent* c = nullptr;
    return AssignedCurveEditor(c) && !c->CurveUsedElsewhere();
}

// Asks only for an editor on the current page, not whether its curve is in use, because
// Close_AllCurveSheets decides that for each sheet.
bool TFormCurveEditor::CanCloseAllSheets() {
    TCurveEditorComponent* c = nullptr;
    return AssignedCurveEditor(c);
}

void TFormCurveEditor::UpdateMenu() {
    MI_CurveEditor_Close->setEnabled(CanCloseActiveSheet());
    MI_CurveEditor_Closeall->setEnabled(CanCloseAllSheets());
}

void TFormCurveEditor::InvalidateCurveTracks() {
    if (OnInvalidateCurveTracks)
        OnInvalidateCurveTracks();
}

// Takes a drop as a whole or not at all. The names are checked in a first pass, so one foreign
// file among several curves means that none is opened, rather than the ones before it.
void TFormCurveEditor::ProcessDroppedFiles(const QStringList& FileNames, const QPoint&) {
    for (const QString& name : FileNames)
        if (ExtractFileExtAny(name).compare(QLatin1String(".CRV"), Qt::CaseInsensitive) != 0)
            return; // any other file: nothing is opened
    for (const QString& name : FileNames)
        GlobalCurveManager()->Get_Curve(name);
}

// Runs again and again while the program is idle. The lock state of the panel is followed on every
// call, the rest only when IdleTime has reached NextIdleAction and the window is visible.
void TFormCurveEditor::IdleAction(int64_t IdleTime) {
    TForm_Editor::IdleAction(IdleTime);
    if (ApplicationInactive.load())
        return;
    try {
        Panel_BaseContent->setEnabled(!ToolWindowsLocked.load());
        if (IdleTime >= NextIdleAction && isVisible()) {
            // Sets the next due time 500 further on: an update at 1200 makes calls below 1700 skip
            // this block.
            NextIdleAction = IdleTime + 500;
            setWindowTitle(ToolWindowsLocked.load() ? QStringLiteral("Curve-Editor°") : QStringLiteral("Curve-Editor"));
            TCurveEditorComponent* c = nullptr;
            if (AssignedCurveEditor(c)) {
                c->HorizontalScrollBar()->IdleAction(IdleTime);
                c->VerticalScrollBar()->IdleAction(IdleTime);
                const TCurveEditorMode mode = c->CurveEditorPanel()->EditorMode();
                // setChecked does not emit clicked, the signal the buttons are connected to, so
                // showing the mode here does not set it again.
                SpeedButton_EM_NormalMain->setChecked(mode == TCurveEditorMode::cemIdle);
                SpeedButton_EM_Normal->setChecked(mode == TCurveEditorMode::cemIdle);
                SpeedButton_EM_MouseDrawing->setChecked(mode == TCurveEditorMode::cemMausDraw);
                const QString text = CurveEditorModeText(mode);
                Label_ActualEditMode->setText(text);
                // The width follows the text plus 4 pixels, so the widgets to the right of the
                // label move when the mode text changes.
                Label_ActualEditMode->setFixedWidth(QFontMetrics(Label_ActualEditMode->font()).horizontalAdvance(text) + 4);
            }
        }
    } catch (const std::exception& e) {
        GlobalLog(QStringLiteral("TFormCurveEditor.IdleAction exception: ") + QString::fromUtf8(e.what()));
    }
}

// The zoom keys are used up here and don't reach the base class; all others are passed on.
void TFormCurveEditor::keyPressEvent(QKeyEvent* Event) {
    // The "<" key zooms in, with Shift (">" on most layouts) out.
    if (Event->key() == Qt::Key_Less && !(Event->modifiers() & Qt::ShiftModifier)) {
        Zoom_In();
        return;
    }
    if (Event->key() == Qt::Key_Greater || (Event->key() == Qt::Key_Less && (Event->modifiers() & Qt::ShiftModifier))) {
        Zoom_Out();
        return;
    }
    TForm_Editor::keyPressEvent(Event);
}

void TFormCurveEditor::changeEvent(QEvent* Event) {
    TForm_Editor::changeEvent(Event);
    // When the window stops being the active one, drawing or marking ends and the panel returns to
    // idle mode. Coming back does not restore the earlier mode.
    if (Event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        TCurveEditorComponent* c = nullptr;
        if (AssignedCurveEditor(c))
            c->CurveEditorPanel()->SetEditorMode(TCurveEditorMode::cemIdle);
    }
}

bool TFormCurveEditor::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == PanelDisableGray_BeginCurveDragging && Event->type() == QEvent::MouseButtonPress) {
        // The drag starts at once, without a threshold.
        if (QMimeData* data = CurveDragData()) {
            auto* drag = new QDrag(PanelDisableGray_BeginCurveDragging);
            // The drag takes ownership of the data; exec then returns only when the drag has
            // ended.
            drag->setMimeData(data);
            drag->exec(Qt::CopyAction | Qt::LinkAction);
        }
        // The press is consumed even when there is no curve to drag.
        return true;
    }
    return TForm_Editor::eventFilter(Watched, Event);
}

// Returns new data that the caller must own, or nullptr without a curve. It carries the curve's
// name and not its values: once as UTF-8 under the curve type, for targets that know it, and once
// as plain text.
QMimeData* TFormCurveEditor::CurveDragData() const {
    TCurveEditorComponent* c = nullptr;
    if (!AssignedCurveEditor(c) || !c->Curve())
        return nullptr;
    auto* data = new QMimeData;
    data->setData(QLatin1String(CurveDragMimeType), c->Curve()->GetCurveName().toUtf8());
    data->setText(c->Curve()->GetCurveName());
    return data;
}

// ---- Zoom and area ----------------------------------------------------------------------------

void TFormCurveEditor::ZoomTo(int64_t W) {
    TCurveEditorComponent* c = nullptr;
    if (!AssignedCurveEditor(c))
        return;
    TCurveEditorPanel* p = c->CurveEditorPanel();
    const int64_t v = p->GetPosition(), w = p->GetBereich();
    const int64_t locator = p->GetLocator(), a = p->GetAreaStart(), b = p->GetAreaStop();
    // Equal ends mean that no area is marked, so its ends are not used as a centre.
    const bool area = a != b;
    int64_t s;
    // The comparisons are strict: a locator exactly on the left or right edge does not count as in
    // view.
    if (v < locator && locator < v + w)
        s = locator - W / 2;
    else if (area && v < a && a < v + w)
        s = a - W / 2;
    else if (area && v < b && b < v + w)
        s = b - W / 2;
    else
        s = v + w / 2 - W / 2;
    // The position is set before the width and again after it, so that the final start is applied
    // with the new width in force.
    p->SetPosition(s);
    p->SetBereich(W);
    p->SetPosition(s);
}

// Shrinks the visible width to 80 percent, for example 1000 to 800. Zoom_Out takes 120 percent, so
// zooming out once from there gives 960 and not the 1000 of before.
void TFormCurveEditor::Zoom_In() {
    TCurveEditorComponent* c = nullptr;
    if (AssignedCurveEditor(c))
        ZoomTo(CurveEditorRound(double(c->CurveEditorPanel()->GetBereich()) * 0.8));
}

void TFormCurveEditor::Zoom_Out() {
    TCurveEditorComponent* c = nullptr;
    if (AssignedCurveEditor(c))
        ZoomTo(CurveEditorRound(double(c->CurveEditorPanel()->GetBereich()) * 1.2));
}

// Uses the same centring as the other zooms, so the start can come out far below 0: a locator in
// view at 1600 gives 1600 - 1073741823. That value goes to SetPosition as it is.
void TFormCurveEditor::Zoom_All() {
    ZoomTo(CurveEditorAll);
}

// Shows exactly the marked area: 300 to 700 gives position 300 and width 400. Without an area the
// view stays unchanged.
void TFormCurveEditor::Zoom_Area() {
    TCurveEditorComponent* c = nullptr;
    if (!AssignedCurveEditor(c))
        return;
    TCurveEditorPanel* p = c->CurveEditorPanel();
    if (!p->HasArea())
        return;
    const int64_t a = p->GetAreaStart(), b = p->GetAreaStop();
    p->SetPosition(a);
    p->SetBereich(b - a);
    p->SetPosition(a);
}

// Setting both ends to the same position is what removes the area.
void TFormCurveEditor::Area_Unmark() {
    TCurveEditorComponent* c = nullptr;
    if (!AssignedCurveEditor(c))
        return;
    c->CurveEditorPanel()->SetAreaStart(0);
    c->CurveEditorPanel()->SetAreaStop(0);
}

void TFormCurveEditor::Area_All() {
    TCurveEditorComponent* c = nullptr;
    if (!AssignedCurveEditor(c))
        return;
    c->CurveEditorPanel()->SetAreaStart(0);
    c->CurveEditorPanel()->SetAreaStop(CurveEditorAll);
}

void TFormCurveEditor::Area_Create() {
    TCurveEditorComponent* c = nullptr;
    if (AssignedCurveEditor(c))
        c->CurveEditorPanel()->SetEditorMode(TCurveEditorMode::cemMarkNewArea);
}

// Moves the area's start to 0 and keeps its end. Without an area the end is first put on the
// locator: with the locator at 500 the result is 0 to 500, while an area of 300 to 700 becomes 0
// to 700.
void TFormCurveEditor::Area_ToStart() {
    TCurveEditorComponent* c = nullptr;
    if (!AssignedCurveEditor(c))
        return;
    TCurveEditorPanel* p = c->CurveEditorPanel();
    // Must be asked before either end is moved, because moving one end can itself create an area.
    if (!p->HasArea())
        p->SetAreaStop(p->GetLocator());
    p->SetAreaStart(0);
}

// The counterpart of Area_ToStart: an area keeps its start, and without one the start is taken
// from the locator, so the area runs from there to the end.
void TFormCurveEditor::Area_ToEnd() {
    TCurveEditorComponent* c = nullptr;
    if (!AssignedCurveEditor(c))
        return;
    TCurveEditorPanel* p = c->CurveEditorPanel();
    if (!p->HasArea())
        p->SetAreaStart(p->GetLocator());
    p->SetAreaStop(CurveEditorAll);
}

// Without an area the missing end becomes the end of the curve, so the result runs from the
// locator onwards; an existing area keeps its end.
void TFormCurveEditor::AreaStart_ToLocator() {
    TCurveEditorComponent* c = nullptr;
    if (!AssignedCurveEditor(c))
        return;
    TCurveEditorPanel* p = c->CurveEditorPanel();
    if (!p->HasArea())
        p->SetAreaStop(CurveEditorAll);
    p->SetAreaStart(p->GetLocator());
}

// Without an area the missing start becomes 0, so the result runs from 0 to the locator; an
// existing area keeps its start.
void TFormCurveEditor::AreaStop_ToLocator() {
    TCurveEditorComponent* c = nullptr;
    if (!AssignedCurveEditor(c))
        return;
    TCurveEditorPanel* p = c->CurveEditorPanel();
    if (!p->HasArea())
        p->SetAreaStart(0);
    p->SetAreaStop(p->GetLocator());
}

// ---- Edit -------------------------------------------------------------------------------------

void TFormCurveEditor::AfterEdit(TCurveEditorComponent* C) {
    C->CurveEditorPanel()->update();
    InvalidateCurveTracks();
}

// Replaces the marked area by a straight line between the curve's present values at its two ends.
// The area's end itself is not part of the range: for 100 to 200 the call covers 100 to 199, with
// the values read at 100 and 200.
void TFormCurveEditor::Edit_Linear() {
    TCurveEditorComponent* c = nullptr;
    if (!AssignedCurveEditor(c) || !c->Curve())
        return;
    TCurveEditorPanel* p = c->CurveEditorPanel();
    const int32_t a = int32_t(p->GetAreaStart()), b = int32_t(p->GetAreaStop());
    // Both values are read as arguments, before BuildLinear starts to change the curve.
    c->Curve()->BuildLinear(a, b - 1, c->Curve()->GetValueAtPosition(a), c->Curve()->GetValueAtPosition(b));
    AfterEdit(c);
}

// Works on the same range and end values as Edit_Linear, but joins them with a cosine shape.
void TFormCurveEditor::Edit_Sinus() {
    TCurveEditorComponent* c = nullptr;
    if (!AssignedCurveEditor(c) || !c->Curve())
        return;
    TCurveEditorPanel* p = c->CurveEditorPanel();
    const int32_t a = int32_t(p->GetAreaStart()), b = int32_t(p->GetAreaStop());
    c->Curve()->BuildCosinus(a, b - 1, c->Curve()->GetValueAtPosition(a), c->Curve()->GetValueAtPosition(b));
    AfterEdit(c);
}

void TFormCurveEditor::Edit_Smooth() {
    TCurveEditorComponent* c = nullptr;
    if (!AssignedCurveEditor(c) || !c->Curve())
        return;
    TCurveEditorPanel* p = c->CurveEditorPanel();
    const int32_t a = int32_t(p->GetAreaStart()), b = int32_t(p->GetAreaStop());
    // The last position is one lower than in the other edits: an area of 100 to 200 passes 100 and
    // 198.
    c->Curve()->BuildSmooth(a, b - 2, 0, 0);
    AfterEdit(c);
}

void TFormCurveEditor::Edit_Mirror() {
    TCurveEditorComponent* c = nullptr;
    if (!AssignedCurveEditor(c) || !c->Curve())
        return;
    TCurveEditorPanel* p = c->CurveEditorPanel();
    c->Curve()->BuildMirror(int32_t(p->GetAreaStart()), int32_t(p->GetAreaStop()) - 1);
    AfterEdit(c);
}

// Changes only the panel's mode. The mode buttons and the label follow with the next update in
// IdleAction.
void TFormCurveEditor::Enable_EM_Normal() {
    TCurveEditorComponent* c = nullptr;
    if (AssignedCurveEditor(c))
        c->CurveEditorPanel()->SetEditorMode(TCurveEditorMode::cemIdle);
}

void TFormCurveEditor::Enable_EM_MouseDrawing() {
    TCurveEditorComponent* c = nullptr;
    if (AssignedCurveEditor(c))
        c->CurveEditorPanel()->SetEditorMode(TCurveEditorMode::cemMausDraw);
}

// ---- Files ------------------------------------------------------------------------------------

void TFormCurveEditor::OpenCurve() {
    QString chosen;
    if (OpenDialogProc) {
        chosen = OpenDialogProc(OpenDialogFileName);
    } else {
        QFileDialog dialog(this, QStringLiteral("Open a curve..."),
                           OpenDialogFileName.isEmpty() ? OpenDialogInitialDir : OpenDialogFileName,
                           QStringLiteral("Curve files (*.CRV)"));
        dialog.setDefaultSuffix(QStringLiteral("CRV"));
        // AnyFile also accepts a name that does not exist yet, which is how the menu entry "Open /
        // New..." gets the name for a new curve.
        dialog.setFileMode(QFileDialog::AnyFile);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().first();
    }
    if (chosen.isEmpty())
        return;
    GlobalCurveManager()->Get_Curve(chosen);
    TCurveEditorComponent* c = nullptr;
    // The name to remember is read from the curve now on the current page and not from the chosen
    // text, since the manager may have completed the name.
    if (AssignedCurveEditor(c) && c->Curve())
        OpenDialogFileName = c->Curve()->GetCurveName();
}

// Copies the current curve to another file and opens the copy in addition to the original. Nothing
// happens unless the curve's own file exists on disk.
void TFormCurveEditor::SaveCopyAs() {
    TCurveEditorComponent* c = nullptr;
    if (!AssignedCurveEditor(c) || !c->Curve() || !QFileInfo::exists(c->Curve()->GetCurveName()))
        return;
    TCurve* curve = c->Curve();
    QString chosen;
    if (OpenDialogProc) {
        chosen = OpenDialogProc(OpenDialogFileName);
    } else {
        chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Open a curve..."), curve->GetCurveName(),
                                              QStringLiteral("Curve files (*.CRV)"));
    }
    if (chosen.isEmpty())
        return;
    // The copy goes to the file the curve manager opens for the name (with
    // the ".CRV" ending), so that the sheet opened below shows the copy.
    const QString target = CurveFileNameOf(chosen);
    if (OtherOpenCurveOfFile(curve, target)) {
        // That curve keeps its values in memory and its file open: it would
        // go on showing and writing its own values over the copy.
        KTRMessageBox(QStringLiteral("The curve\r\n") + target +
                          QStringLiteral("\r\nis open and is not overwritten."),
                      QStringLiteral("Save copy as..."), MB_OK | MB_ICONWARNING, DefaultMessageBoxTimeOutMS);
        return;
    }
    if (!curve->CopyToFile(target)) {
        KTRMessageBox(QStringLiteral("The curve could not be copied to\r\n") + target,
                      QStringLiteral("Save copy as..."), MB_OK | MB_ICONWARNING, DefaultMessageBoxTimeOutMS);
        return;
    }
    // Reached only after a successful copy, so the manager finds the finished file when it opens
    // the name.
    GlobalCurveManager()->Get_Curve(target);
}

// ---- Curve selector ---------------------------------------------------------------------------

namespace {
// Empty until Initialize_FlashCommandCurveSelector_DLG has run, and again after the matching
// Finalize call.
std::unique_ptr<TFlashCommandCurveSelectorDLG> FlashCurveSelectorInstance;
}

// The window flags ask for a title bar only, without a close button. OK ends the dialog with mrOk,
// while the other two buttons just change the check marks.
TForm_FlashCommandCurveSelectorDLG::TForm_FlashCommandCurveSelectorDLG(QWidget* Owner)
    : TFormKTRDialog(QStringLiteral("Form_FlashCommandCurveSelectorDLG"), Owner,
                     Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(QStringLiteral("Select curves"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    CheckBox_FadeCurve = new QCheckBox(QStringLiteral("Fade curve"), central);
    CheckBox_FlashUp = new QCheckBox(QStringLiteral("Flash-Up curve"), central);
    CheckBox_FlashDown = new QCheckBox(QStringLiteral("Flash-Down curve"), central);
    layout->addWidget(CheckBox_FadeCurve);
    layout->addWidget(CheckBox_FlashUp);
    layout->addWidget(CheckBox_FlashDown);
    auto* buttons = new QHBoxLayout;
    Button_Invert = new QPushButton(QStringLiteral("Invert"), central);
    Button_Next = new QPushButton(QStringLiteral("--->"), central);
    Button_OK = new QPushButton(QStringLiteral("OK"), central);
    buttons->addWidget(Button_Invert);
    buttons->addWidget(Button_Next);
    buttons->addStretch(1);
    buttons->addWidget(Button_OK);
    layout->addLayout(buttons);
    setCentralWidget(central);
    connect(Button_Invert, &QPushButton::clicked, this, [this] { Button_InvertClick(); });
    connect(Button_Next, &QPushButton::clicked, this, [this] { Button_NextClick(); });
    connect(Button_OK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
}

void TForm_FlashCommandCurveSelectorDLG::Button_InvertClick() {
    for (QCheckBox* b : {CheckBox_FadeCurve, CheckBox_FlashUp, CheckBox_FlashDown})
        b->setChecked(!b->isChecked());
}

// Moves the check marks one place on: fade to flash-up, flash-up to flash-down, flash-down back to
// fade. Starting with only fade checked, three clicks lead through flash-up and flash-down back to
// fade.
void TForm_FlashCommandCurveSelectorDLG::Button_NextClick() {
    // All three states are read before the first one is set; otherwise a mark already moved would
    // be moved again.
    const bool fade = CheckBox_FadeCurve->isChecked();
    const bool up = CheckBox_FlashUp->isChecked();
    const bool down = CheckBox_FlashDown->isChecked();
    CheckBox_FadeCurve->setChecked(down);
    CheckBox_FlashUp->setChecked(fade);
    CheckBox_FlashDown->setChecked(up);
}

// Shows the dialog with the present selection and returns its modal result. The check marks are
// copied back whatever the result is, so a caller must look at the result, and the next call
// starts with the marks as they were left.
int TFlashCommandCurveSelectorDLG::Execute(const QString& ATitle) {
    TForm_FlashCommandCurveSelectorDLG form(MainEditorWindow());
    form.CheckBox_FadeCurve->setChecked(SelectFadeCurve);
    form.CheckBox_FlashUp->setChecked(SelectFlashUpCurve);
    form.CheckBox_FlashDown->setChecked(SelectFlashDownCurve);
    // An empty title keeps the one set in the constructor.
    if (!ATitle.isEmpty())
        form.setWindowTitle(ATitle);
    // The call is queued and so runs only once ShowModal processes events. The references it
    // captures stay valid, because the form is its receiver and lives until this method returns.
    if (OnShown)
        QMetaObject::invokeMethod(&form, [this, &form] { OnShown(form); }, Qt::QueuedConnection);
    const int result = form.ShowModal();
    SelectFadeCurve = form.CheckBox_FadeCurve->isChecked();
    SelectFlashUpCurve = form.CheckBox_FlashUp->isChecked();
    SelectFlashDownCurve = form.CheckBox_FlashDown->isChecked();
    return result;
}

// Returns a pointer that the caller must not delete. It is nullptr before initialisation and after
// finalisation.
TFlashCommandCurveSelectorDLG* FlashCommandCurveSelectorDLG() {
    return FlashCurveSelectorInstance.get();
}

void Initialize_FlashCommandCurveSelector_DLG() {
    // When the startup manager refuses the entry, no selector is created and an existing one stays
    // untouched.
    if (!StartupManager_Enter(QStringLiteral("FlashCommandCurveSelector_DLG")))
        return;
    FlashCurveSelectorInstance = std::make_unique<TFlashCommandCurveSelectorDLG>();
}

void Finalize_FlashCommandCurveSelector_DLG() {
    // The selector is destroyed before the startup manager is told that this part has ended, the
    // reverse of the order in Initialize.
    FlashCurveSelectorInstance.reset();
    StartupManager_Leave(QStringLiteral("FlashCommandCurveSelector_DLG"));
}

} // namespace marlith

#include "moc_Form_CurveEditor.cpp"
