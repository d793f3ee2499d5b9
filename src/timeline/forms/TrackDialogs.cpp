/*
 * Runs two modal pickers at a mouse position: one returns an address chosen from a list, the other
 * writes new text into a track's name button. The forms build the controls and turn clicks and
 * keys into a modal result; the Execute wrappers read the track, fill and place a form, run it and
 * use the answer. The address picker leaves the track unchanged and hands back a number, so
 * storing it is up to the caller. Each call that gets as far as asking builds a fresh form, while
 * the two wrappers are shared objects.
 */
#include "timeline/forms/TrackDialogs.h"

#include "core/Monitors.h"
#include "timeline/forms/CustomSpurControl.h"
#include "ui/DialogTransparency.h"
#include "ui/WindowPlacement.h"
#include "ui/forms/controls/ZRL_Components.h"

#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

namespace marlith {

namespace trackdlg {

// Dialogs follow the program-wide dialog transparency.
void ApplyDialogTransparency(QWidget* Form) {
    // 255 means fully opaque; lower values become a fraction, so 128 gives an opacity of about
    // 0.5.
    const uint8_t t = Transparency_Dialogs();
    Form->setWindowOpacity(t < 255 ? t / 255.0 : 1.0);
}

// A negative index means no monitor was found; a 1024 x 768 area at the origin then stands in, so
// Prepare still has a height to divide and edges to clamp to.
QRect WorkAreaAt(QPoint Point) {
    const TMonitorList monitors = CurrentMonitors();
    const int i = MonitorIndexNearest(monitors, Point);
    return i < 0 ? QRect(0, 0, 1024, 768) : monitors[size_t(i)].WorkArea;
}

} // namespace trackdlg

TForm_SelectTrackAddressDLG::TForm_SelectTrackAddressDLG(QWidget* Owner)
    : TFormKTRDialog(QStringLiteral("Form_SelectTrackAddressDLG"), Owner) {
    setWindowTitle(QStringLiteral("Select address"));
    // The form is a main window, which has a layout of its own: the list is
    // its central widget and fills it.
    ListBox_AvailableAddresses = new QListWidget(this);
    ListBox_AvailableAddresses->setObjectName(QStringLiteral("ListBox_AvailableAddresses"));
    ListBox_AvailableAddresses->setFrameShape(QFrame::NoFrame);
    setCentralWidget(ListBox_AvailableAddresses);
    // A click on any item accepts it, and so does Enter (or a double-click)
    // on the current one.
    connect(ListBox_AvailableAddresses, &QListWidget::itemClicked, this,
            [this](QListWidgetItem*) { SetModalResult(mrOk); });
    connect(ListBox_AvailableAddresses, &QListWidget::itemActivated, this,
            [this](QListWidgetItem*) { SetModalResult(mrOk); });
    trackdlg::ApplyDialogTransparency(this);
}

// Row i holds the address Min + i, and Execute relies on this to turn the chosen row back into an
// address. With Min 1, Max 4 and Current 3 the rows read 1, 2, "3 *", 4 and row 2 is selected.
void TForm_SelectTrackAddressDLG::Prepare(int32_t Min, int32_t Max, int32_t Current, QPoint Cursor,
                                          const QRect& WorkArea) {
    ListBox_AvailableAddresses->clear();
    for (int32_t a = Min; a <= Max; ++a)
        ListBox_AvailableAddresses->addItem(a == Current ? QString::number(a) + QStringLiteral(" *")
                                                         : QString::number(a));
    // The form has not been shown yet, so style and font must be applied before the size hints
    // below are read.
    ensurePolished();
    // sizeHintForRow gives -1 for an empty list; the lower bound keeps the height arithmetic from
    // going negative.
    const int32_t itemHeight = std::max(1, ListBox_AvailableAddresses->sizeHintForRow(0));
    int32_t h = ListBox_AvailableAddresses->count() * itemHeight;
    h = std::min(h, WorkArea.height() / 3);
    const int32_t w = std::max(80, ListBox_AvailableAddresses->sizeHintForColumn(0) + 40);
    // Centres the list on the pointer, then clamps it. QRect::bottom() is the last row inside,
    // hence the + 1: in an area 1040 high starting at 0, a list of 346 at y 1000 wants top 827 and
    // gets 1040 - 346 = 694. As h is at most a third of the area, the second clamp cannot push the
    // top above it.
    int32_t top = Cursor.y() - h / 2;
    top = std::max(top, WorkArea.top());
    top = std::min(top, WorkArea.bottom() + 1 - h);
    setGeometry(QRect(Cursor.x(), top, w, h));
    if (Current >= Min && Current <= Max)
        ListBox_AvailableAddresses->setCurrentRow(Current - Min);
}

TForm_SelectTrackNameDLG::TForm_SelectTrackNameDLG(QWidget* Owner)
    : TFormKTRDialog(QStringLiteral("Form_SelectTrackNameDLG"), Owner) {
    setWindowTitle(QStringLiteral("Change name"));
    Edit_TrackName = new QLineEdit(QStringLiteral("Edit_TrackName"), this);
    Edit_TrackName->setObjectName(QStringLiteral("Edit_TrackName"));
    Edit_TrackName->installEventFilter(this);
    setCentralWidget(Edit_TrackName);
    // The client area is exactly the edit field.
    resize(240, Edit_TrackName->sizeHint().height());
    trackdlg::ApplyDialogTransparency(this);
}

// The filter sees the edit's events before the edit does. Returning true swallows the key or
// double-click that closed the dialog; whatever else arrives goes on to the base class.
bool TForm_SelectTrackNameDLG::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == Edit_TrackName) {
        if (Event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(Event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                SetModalResult(mrOk);
                return true;
            }
            if (key == Qt::Key_Escape) {
                SetModalResult(mrCancel);
                return true;
            }
        } else if (Event->type() == QEvent::MouseButtonDblClick) {
            SetModalResult(mrOk);
            return true;
        }
    }
    return TFormKTRDialog::eventFilter(Watched, Event);
}

int32_t TSelectTrackAddressDLG::Execute(TCustomSpurControl* ASpur) {
    return Execute(ASpur, QCursor::pos());
}

// Without a track the result is 0; without a track class there is no range to list, so the track's
// own address comes back and no form is shown.
int32_t TSelectTrackAddressDLG::Execute(TCustomSpurControl* ASpur, QPoint Cursor) {
    if (!ASpur)
        return 0;
    const int32_t current = ASpur->Address();
    TSpurControlClass cls = ASpur->SpurControlClass();
    if (!cls)
        return current;
    const int32_t min = cls->MinAddress();
    // Keeps the range from being empty: a minimum of 1 with a maximum of 0 still lists the single
    // address 1.
    const int32_t max = std::max(min, cls->MaxAddress());
    TForm_SelectTrackAddressDLG form;
    form.Prepare(min, max, current, Cursor, trackdlg::WorkAreaAt(Cursor));
    if (form.ShowModal() != mrOk)
        return current;
    const int32_t row = form.ListBox_AvailableAddresses->currentRow();
    // Undoes the row numbering of Prepare: row 2 with a minimum of 1 is address 3. A negative row
    // means no item is current.
    return row < 0 ? current : row + min;
}

bool TSelectTrackNameDLG::Execute(TCustomSpurControl* ASpur) {
    return Execute(ASpur, QCursor::pos());
}

bool TSelectTrackNameDLG::Execute(TCustomSpurControl* ASpur, QPoint Cursor) {
    TZRLSpeedButtonNoSubClassing* field = ASpur ? ASpur->TrackNameField() : nullptr;
    if (!field)
        return false;
    TForm_SelectTrackNameDLG form;
    form.Edit_TrackName->setText(field->text());
    form.setGeometry(FitFormToMonitorWorkArea(CurrentMonitors(), form.geometry(), true, Cursor));
    // The dialog runs the event loop: a remote command may close the
    // project, and with it the track, before it is answered.
    const QPointer<TZRLSpeedButtonNoSubClassing> alive(field);
    // The order of the operands matters: ShowModal runs first, so the pointer is tested after the
    // event loop has ended. A QPointer turns null when its object is destroyed.
    if (form.ShowModal() != mrOk || !alive)
        return false;
    field->setText(form.Edit_TrackName->text());
    return true;
}

// Created on the first call and shared from then on; the class has no fields, so nothing carries
// over between calls.
TSelectTrackAddressDLG& SelectTrackAddressDLG() {
    static TSelectTrackAddressDLG Dialog;
    return Dialog;
}

TSelectTrackNameDLG& SelectTrackNameDLG() {
    static TSelectTrackNameDLG Dialog;
    return Dialog;
}

} // namespace marlith

#include "moc_TrackDialogs.cpp"
