/*
 * Provides the common body of the bezier editors: a preview panel, a scrolling settings column and
 * the delayed save. Mouse input goes from the paint box to HandleMouse, which hands it to the
 * derived editor's ProcessMouse; a reported change runs DataChanged, which redraws, refills the
 * fields and marks the data for saving. A 10 ms timer later writes marked data through
 * SaveForAutosave. Wheel input comes in through the dialog window and changes only the view zoom.
 * The derived editor supplies the edited object, the renderer and the saving through virtual
 * methods.
 */
#include "multihead/forms/ZRL_BezierEditor_Frame.h"

#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_System.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "core/MessageBox.h"
#include "multihead/ZRL_Multihead_Types.h"
#include "render/devices/ZRL_ExtraWindowedSwapChain.h"
#include "render/devices/ZRL_RenderWindow_Qt.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"
#include "ui/forms/controls/ZRL_TransparentPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace marlith {

// ---- Paint box ------------------------------------------------------------------------

TZRL_EditorPaintBox::TZRL_EditorPaintBox(QWidget* Parent) : QWidget(Parent) {
    // Without tracking, Qt sends move events only while a button is held, and the editor would not
    // see plain hovering.
    setMouseTracking(true);
    // Qt no longer clears the background with this attribute, so paintEvent has to cover the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TZRL_EditorPaintBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (OnPaint)
        OnPaint(painter);
}

// Translates Qt buttons into the Windows message numbers that the mouse editing works with;
// whatever is neither right nor middle is passed on as left.
void TZRL_EditorPaintBox::mousePressEvent(QMouseEvent* Event) {
    const Qt::MouseButton b = Event->button();
    if (OnMouse)
        OnMouse(b == Qt::RightButton    ? WM_RBUTTONDOWN
                : b == Qt::MiddleButton ? WM_MBUTTONDOWN
                                        : WM_LBUTTONDOWN,
                Event);
}

void TZRL_EditorPaintBox::mouseMoveEvent(QMouseEvent* Event) {
    if (OnMouse)
        OnMouse(WM_MOUSEMOVE, Event);
}

void TZRL_EditorPaintBox::mouseReleaseEvent(QMouseEvent* Event) {
    const Qt::MouseButton b = Event->button();
    if (OnMouse)
        OnMouse(b == Qt::RightButton    ? WM_RBUTTONUP
                : b == Qt::MiddleButton ? WM_MBUTTONUP
                                        : WM_LBUTTONUP,
                Event);
}

// Qt sends this in place of the second press: press, release, double click, release. HandleMouse
// therefore sees no second button-down message for it.
void TZRL_EditorPaintBox::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (OnMouse)
        OnMouse(WM_LBUTTONDBLCLK, Event);
}

// ---- Frame --------------------------------------------------------------------------------

TFrame_ZRL_BezierEditorBase::TFrame_ZRL_BezierEditorBase(QWidget* Owner) : QFrame(Owner) {
    setMinimumSize(451, 304);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    FEditorPanel = new TZRL_TransparentPanel(this);
    FEditorPanel->setObjectName(QStringLiteral("ZRL_TransparentPanel_Editor"));
    auto* editorLayout = new QVBoxLayout(FEditorPanel);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    FPaintBox = new TZRL_EditorPaintBox(FEditorPanel);
    editorLayout->addWidget(FPaintBox);
    // The renderer draws into a window of its own over the paint box; the
    // window lets the mouse through, so the paint box keeps handling it.
    FPreviewWindow = new QWindow;
    FPreviewWindow->setObjectName(QStringLiteral("PreviewWindow"));
    FPreviewWindow->setFlag(Qt::WindowTransparentForInput);
    FPreviewWindow->installEventFilter(this);
    // The container takes ownership of the window, so FPreviewWindow is not deleted by hand. It
    // goes with the child widgets, after this class's destructor body has released the swap chain
    // drawing into it.
    QWidget* container = QWidget::createWindowContainer(FPreviewWindow, FPaintBox);
    container->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* boxLayout = new QVBoxLayout(FPaintBox);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->addWidget(container);
    FPaintBox->OnMouse = [this](uint32_t Msg, QMouseEvent* Event) { HandleMouse(Msg, Event); };
    row->addWidget(FEditorPanel, 1);

    // The column scrolls when the window is lower than its settings.
    auto* scroll = new TZRL_TransparentScrollBox(this);
    scroll->setFixedWidth(345);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    FColumn = new TZRL_TransparentPanel(scroll);
    FColumn->setObjectName(QStringLiteral("ZRL_TransparentPanel_Left"));
    FColumnLayout = new QVBoxLayout(FColumn);
    FColumnLayout->setContentsMargins(4, 4, 4, 4);
    FColumnLayout->setSpacing(4);
    scroll->setWidget(FColumn);
    row->addWidget(scroll);
    FColumnScroll = scroll;
    // Show and LayoutRequest events of the column lead to FitColumnWidth.
    FColumn->installEventFilter(this);

    FAutosave = new QTimer(this);
    FAutosave->setObjectName(QStringLiteral("Timer_Autosave"));
    FAutosave->setInterval(10);
    connect(FAutosave, &QTimer::timeout, this, [this] { Timer_AutosaveTimer(); });
    // The timeout handler calls pure virtual methods. It can run only from the event loop, by
    // which time the derived editor has been constructed.
    FAutosave->start();
}

TFrame_ZRL_BezierEditorBase::~TFrame_ZRL_BezierEditorBase() {
    // The swap chain goes before its window.
    SafeFreeAndNil(FExtraWindowedSwapChain);
}

// Repaints are queued, so Paint runs from the event loop and not in the middle of the window's own
// expose or resize handling.
bool TFrame_ZRL_BezierEditorBase::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FPreviewWindow && (Event->type() == QEvent::Expose || Event->type() == QEvent::Resize))
        QMetaObject::invokeMethod(this, [this] { Paint(); }, Qt::QueuedConnection);
    // Shown, or given new settings, a new style or font: the column's width
    // follows.
    if (Watched == FColumn && (Event->type() == QEvent::Show || Event->type() == QEvent::LayoutRequest))
        FitColumnWidth();
    // The events are only observed here; the watched objects still handle them themselves.
    return QFrame::eventFilter(Watched, Event);
}

// Room for the vertical scroll bar is counted in even while it is hidden, so its appearance does
// not cut off the fields. With a bar 17 wide and no frame, a column needing 380 gives 397, while
// one needing 300 gives 317 and is raised to 345.
void TFrame_ZRL_BezierEditorBase::FitColumnWidth() {
    if (!FColumnScroll || !FColumn)
        return;
    const int need = FColumn->minimumSizeHint().width() + FColumnScroll->verticalScrollBar()->sizeHint().width() +
                     2 * FColumnScroll->frameWidth();
    const int w = std::max(345, need);
    // LayoutRequest arrives often; only a real change of width forces the frame's layout to run
    // again.
    if (FColumnScroll->minimumWidth() != w || FColumnScroll->maximumWidth() != w) {
        FColumnScroll->setFixedWidth(w);
        // The frame takes the new width at once, not on a later pass.
        if (layout())
            layout()->activate();
    }
}

QGroupBox* TFrame_ZRL_BezierEditorBase::AddGroup(const char* Name, const QString& Caption) {
    auto* g = new QGroupBox(Caption, FColumn);
    g->setObjectName(QLatin1String(Name));
    auto* grid = new QGridLayout(g);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    FColumnLayout->addWidget(g);
    return g;
}

// The cast is unchecked: Group must come from AddGroup, which gives it a grid layout.
QGridLayout* TFrame_ZRL_BezierEditorBase::GridOf(QGroupBox* Group) const {
    return static_cast<QGridLayout*>(Group->layout());
}

// Each column takes two grid cells, caption and field. In a grid of 5 rows, Column 0 opens row 5
// and uses cells 0 and 1; a following call with Column 1 finds 6 rows, stays on row 5 and uses
// cells 2 and 3. A pair must therefore be added in that order, with nothing in between.
TMouseUpDownEdit* TFrame_ZRL_BezierEditorBase::AddEdit(QGroupBox* Group, const QString& Caption,
                                                       const char* Name, int Column, QLabel** Label,
                                                       const char* LabelName) {
    QGridLayout* grid = GridOf(Group);
    const int row = Column == 0 ? grid->rowCount() : std::max(grid->rowCount() - 1, 0);
    auto* label = new QLabel(Caption, Group);
    if (LabelName)
        label->setObjectName(QLatin1String(LabelName));
    auto* edit = new TMouseUpDownEdit(Group);
    edit->setObjectName(QLatin1String(Name));
    edit->SetStepsPixel(10);
    edit->setText(QStringLiteral("1.000000"));
    grid->addWidget(label, row, Column * 2);
    grid->addWidget(edit, row, Column * 2 + 1);
    if (Label)
        *Label = label;
    return edit;
}

// Placed by the same row rule as AddEdit. The caption is a separate label, so clicking it does not
// toggle the box.
QCheckBox* TFrame_ZRL_BezierEditorBase::AddCheck(QGroupBox* Group, const QString& Caption, const char* Name,
                                                 int Column) {
    QGridLayout* grid = GridOf(Group);
    const int row = Column == 0 ? grid->rowCount() : std::max(grid->rowCount() - 1, 0);
    auto* label = new QLabel(Caption, Group);
    auto* box = new QCheckBox(QStringLiteral(" "), Group);
    box->setObjectName(QLatin1String(Name));
    grid->addWidget(label, row, Column * 2);
    grid->addWidget(box, row, Column * 2 + 1);
    return box;
}

// In a group box the button gets a new row over two cells; in another widget it is appended to
// that widget's layout. Without a layout it is only a child, and the caller has to place it.
QPushButton* TFrame_ZRL_BezierEditorBase::AddButton(QWidget* Group, const QString& Caption, const char* Name,
                                                    const QString& Hint) {
    auto* b = new QPushButton(Caption, Group);
    b->setObjectName(QLatin1String(Name));
    b->setToolTip(Hint);
    if (auto* g = qobject_cast<QGroupBox*>(Group))
        GridOf(g)->addWidget(b, GridOf(g)->rowCount(), 0, 1, 2);
    else if (Group->layout())
        Group->layout()->addWidget(b);
    return b;
}

QToolButton* TFrame_ZRL_BezierEditorBase::AddToggle(QWidget* Group, const QString& Caption, const char* Name,
                                                    const QString& Hint) {
    auto* b = new QToolButton(Group);
    b->setText(Caption);
    b->setObjectName(QLatin1String(Name));
    b->setToolTip(Hint);
    b->setCheckable(true);
    if (Group->layout())
        Group->layout()->addWidget(b);
    return b;
}

QLabel* TFrame_ZRL_BezierEditorBase::AddHintLabel(QGroupBox* Group, const QString& Caption,
                                                  const QString& Hint) {
    auto* l = new QLabel(Caption, Group);
    l->setToolTip(Hint);
    GridOf(Group)->addWidget(l, GridOf(Group)->rowCount(), 0, 1, 2);
    return l;
}

QSlider* TFrame_ZRL_BezierEditorBase::AddTrackBar(QGroupBox* Group, const QString& Caption,
                                                  const char* Name) {
    QGridLayout* grid = GridOf(Group);
    const int row = grid->rowCount();
    auto* s = new QSlider(Qt::Horizontal, Group);
    s->setObjectName(QLatin1String(Name));
    s->setRange(0, 100);
    s->setPageStep(10);
    s->setTickPosition(QSlider::NoTicks);
    grid->addWidget(new QLabel(Caption, Group), row, 0);
    // Spans cells 1 to 3, the width that two caption and field pairs leave beside the first
    // caption.
    grid->addWidget(s, row, 1, 1, 3);
    return s;
}

void TFrame_ZRL_BezierEditorBase::Paint() {
    if (!HasObject() || !FPreviewWindow || !FPreviewWindow->isExposed())
        return;
    TZRL_D3D_Renderer* renderer = PreviewRenderer();
    if (!renderer)
        return;
    // The swap chain belongs to one renderer, so a different renderer needs a new one. The old
    // chain is released first, so that two chains never hold the preview window at once.
    if (!FExtraWindowedSwapChain || FChainRenderer != renderer) {
        FExtraWindowedSwapChain.reset();
        FExtraWindowedSwapChain = std::make_unique<TZRL_ExtraWindowedSwapChain>(
            renderer, std::make_shared<TZRL_QtRenderWindow>(FPreviewWindow));
        FChainRenderer = renderer;
    }
    // When the frame cannot be prepared, this preview is skipped and the next Paint call tries
    // again.
    TZRL_ExtraSwapChainFrame frame(*FExtraWindowedSwapChain, true);
    if (FAILED(frame.PrepareResult()) || !frame.Device())
        return;
    RenderPreview(*renderer, *frame.Device());
}

void TFrame_ZRL_BezierEditorBase::DataChanged() {
    if (!HasObject())
        return;
    Paint();
    Refill();
    // Only the first change sets the mark; later ones leave it, so a long drag is saved about
    // every 100 ms instead of only at its end. They run the autosave step directly because each
    // step restarts the timer, and changes arriving faster than 10 ms apart would otherwise keep
    // postponing it.
    if (NeedsSavingTimer == 0) {
        const uint32_t now = uint32_t(ProgramClockMS());
        NeedsSavingTimer = now != 0 ? now : 1; // 0 means "nothing pending"
    } else
        Timer_AutosaveTimer();
}

void TFrame_ZRL_BezierEditorBase::Timer_AutosaveTimer() {
    // Stopped during the step, so that the timeout cannot re-enter it if saving runs an event loop
    // of its own.
    FAutosave->stop();
    // The wrapped 32-bit subtraction also survives the clock's overflow: mark 4294967290 and clock
    // 94 give 100, and the save is due. Mark 1 at clock 0 gives -1 and waits, where an unsigned
    // result would be huge and save at once. While the name list has the focus, the mark stays and
    // the save follows after the focus has left.
    QWidget* names = NameList();
    // A signed difference: the mark may stand a millisecond ahead of the
    // clock (0 is kept free to mean "nothing pending").
    if (HasObject() && NeedsSavingTimer != 0 &&
        int32_t(uint32_t(ProgramClockMS()) - NeedsSavingTimer) >= 100 && !(names && names->hasFocus())) {
        // Cleared before saving, so a change made during the save sets a new mark and is not lost.
        NeedsSavingTimer = 0;
        SaveForAutosave();
    }
    // Runs on every step, about every 10 ms, whether or not something was saved, so
    // implementations should stay cheap.
    UpdatePointButtons();
    FAutosave->start();
}

void TFrame_ZRL_BezierEditorBase::HandleMouse(uint32_t Msg, QMouseEvent* Event) {
    const QPoint pos = Event->position().toPoint();
    // Drops move events that repeat the last position; otherwise they could run the editing and a
    // redraw without any movement.
    if (Msg == WM_MOUSEMOVE && pos.x() == _altX && pos.y() == _altY)
        return;
    const bool down = Msg == WM_LBUTTONDOWN || Msg == WM_RBUTTONDOWN || Msg == WM_MBUTTONDOWN;
    if (down) {
        // The fields give their focus up so that their values are written
        // back before the mouse edits.
        if (QWidget* focused = QApplication::focusWidget();
            focused && focused != FPaintBox && isAncestorOf(focused))
            FPaintBox->setFocus();
        // With the grab, a drag that leaves the paint box still delivers its moves and its release
        // here.
        FPaintBox->grabMouse();
    }
    _altX = pos.x();
    _altY = pos.y();
    if (HasObject()) {
        TZRL_EditorMouseInput in;
        in.Pos = pos;
        in.ClientSize = FPaintBox->size();
        // On a release, Qt's buttons() no longer contains the button that went up, so ProcessMouse
        // has to learn from Msg which one it was.
        in.LButtonDown = Event->buttons() & Qt::LeftButton;
        in.RButtonDown = Event->buttons() & Qt::RightButton;
        in.ShiftDown = Event->modifiers() & Qt::ShiftModifier;
        in.CtrlDown = Event->modifiers() & Qt::ControlModifier;
        if (ProcessMouse(in, Msg))
            DataChanged();
    }
    // Outside the object check, as the grab is taken on a press even when nothing is being edited.
    if (Msg == WM_LBUTTONUP || Msg == WM_RBUTTONUP || Msg == WM_MBUTTONUP)
        FPaintBox->releaseMouse();
}

void TFrame_ZRL_BezierEditorBase::FrameMouseWheel(int WheelDelta, bool& Handled) {
    if (!HasObject())
        return;
    // Without an object Handled stays as the caller set it; with one, even a zero delta counts as
    // handled but draws nothing.
    Handled = true;
    // Only the sign counts: a delta of 240 zooms as far as 120. One step in and one out cancel up
    // to rounding, 1.0 to 1.1 and back. DataChanged is not called, since zooming gives nothing to
    // save.
    if (WheelDelta > 0)
        SetEditorZoom(EditorZoom() * 1.1f);
    else if (WheelDelta < 0)
        SetEditorZoom(EditorZoom() / 1.1f);
    else
        return;
    Paint();
    Refill();
    // Wheel steps that queued up while this one was drawn are dropped.
    QCoreApplication::removePostedEvents(FPaintBox, QEvent::Wheel);
    // The dialog window receives wheel events too and forwards them here, so its queue is emptied
    // as well.
    QCoreApplication::removePostedEvents(window(), QEvent::Wheel);
}

// Every result other than IDYES counts as No.
bool TFrame_ZRL_BezierEditorBase::AskYes(const QString& Caption, const QString& Text) {
    return KTRMessageBox(Text, Caption, MB_YESNO | MB_ICONQUESTION, DefaultMessageBoxTimeOutMS) == IDYES;
}

// QString::toFloat reads in the C locale whatever the system setting: "1.5" is taken, while "1,5"
// and an empty field fail and keep Old.
float TFrame_ZRL_BezierEditorBase::FieldValue(const TMouseUpDownEdit* Edit, float Old) {
    bool ok = false;
    const float v = Edit->text().trimmed().toFloat(&ok);
    // The bound of the warp and mask files: a value the file would refuse
    // is not taken from the editor either.
    return ok && MultiheadPointValueAccepted(double(v)) ? v : Old;
}

// True only says that Edit was the sender. It is also returned when the text was refused and Field
// kept its value, so the caller may treat an unchanged number as an edit.
bool TFrame_ZRL_BezierEditorBase::TakeNumber(QObject* Sender, TMouseUpDownEdit* Edit, float& Field) {
    if (Sender != Edit)
        return false;
    Field = FieldValue(Edit, Field);
    return true;
}

bool TFrame_ZRL_BezierEditorBase::TakeCheck(QObject* Sender, QCheckBox* Box, bool& Field) {
    if (Sender != Box)
        return false;
    Field = Box->isChecked();
    return true;
}

// A focused field is left alone, because a refill during typing would replace the half-entered
// text.
void TFrame_ZRL_BezierEditorBase::ShowValue(TMouseUpDownEdit* Edit, float Value) {
    if (!Edit->hasFocus())
        Edit->setText(FloatToStrFixed(double(Value), 6));
}

void TFrame_ZRL_BezierEditorBase::ShowInteger(TMouseUpDownEdit* Edit, int Value) {
    if (!Edit->hasFocus())
        Edit->setText(QString::number(Value));
}

void TFrame_ZRL_BezierEditorBase::SelectName(QComboBox* List, const QString& Name) {
    // setCurrentIndex emits its change signal before it returns, so the flag has to surround the
    // call for the list's handler to see it.
    FSelectName_Rekursion = true;
    int found = -1;
    for (int i = 0; i < List->count() && found < 0; ++i)
        if (TextEquals(List->itemText(i), Name))
            found = i;
    // Still -1 when nothing matched, which clears the selection; with equal names the first one
    // wins.
    List->setCurrentIndex(found);
    FSelectName_Rekursion = false;
}

void TFrame_ZRL_BezierEditorBase::SetBold(QWidget* Label, bool Bold) {
    if (!Label)
        return;
    QFont f = Label->font();
    // Setting a font makes the column lay itself out again, so it is done only when the weight
    // differs.
    if (f.bold() != Bold) {
        f.setBold(Bold);
        Label->setFont(f);
    }
}

// ---- Dialog window --------------------------------------------------------------------

TForm_ZRL_BezierEditorBase::TForm_ZRL_BezierEditorBase(const QString& Name, QWidget* Owner)
    : TFormKTRDialog(Name, Owner) {}

// Without a frame or an edited object the event stays unaccepted, and Qt may offer it to the
// parent.
void TForm_ZRL_BezierEditorBase::wheelEvent(QWheelEvent* Event) {
    bool handled = false;
    if (FEditorFrame)
        FEditorFrame->FrameMouseWheel(Event->angleDelta().y(), handled);
    Event->setAccepted(handled);
}

void TForm_ZRL_BezierEditorBase::IdleAction(int64_t IdleTime) {
    TFormKTRDialog::IdleAction(IdleTime);
    // The first preview at the first idle moment after showing.
    if (isVisible() && FEditorFrame && FEditorFrame->Tag != 1) {
        // Set before drawing, so later idle calls do not paint again. If the preview window is not
        // exposed yet, Paint returns without drawing, and the Expose event brings the picture
        // later.
        FEditorFrame->Tag = 1;
        FEditorFrame->Paint();
    }
}

// Goes through all top-level widgets without stopping, so the last one named MainForm is returned.
// With nullptr the dialog is simply created without a parent.
QWidget* ZRL_EditorDialogOwner() {
    QWidget* owner = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("MainForm"))
            owner = w;
    return owner;
}

} // namespace marlith
