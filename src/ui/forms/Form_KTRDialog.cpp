#include "ui/forms/Form_KTRDialog.h"

#include "core/Global_Log.h"
#include "core/MessageBox.h"
#include "ui/WindowFramework.h"
#include "ui/forms/RefreshWindows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QEventLoop>
#include <algorithm>

namespace marlith {

namespace {
QRect DialogLastBounds;
std::atomic<TFormKTRDialog::TFullScreenMonitorsProc> DialogFullScreenMonitors{nullptr};
} // namespace

QRect TFormKTRDialog::LastDialogBoundsRect() {
    return DialogLastBounds;
}
void TFormKTRDialog::SetLastDialogBoundsRect(const QRect& Rect) {
    DialogLastBounds = Rect;
}
void TFormKTRDialog::SetFullScreenMonitorsHook(TFullScreenMonitorsProc Proc) {
    DialogFullScreenMonitors.store(Proc);
}

TFormKTRDialog::TFormKTRDialog(const QString& Name, QWidget* Owner, Qt::WindowFlags Flags)
    : TFormKTRBaseClass(Name, Owner, Flags | Qt::WindowStaysOnTopHint) {
    KTRDialogsList().push_back(this);
    FNeedsRestoreFormSizeAndPos = true;
    GSReadBoundsRect();
}

TFormKTRDialog::~TFormKTRDialog() = default; // the base removes it from the lists

TMonitorList TFormKTRDialog::Monitors() const {
    return FTestMonitors.empty() ? CurrentMonitors() : FTestMonitors;
}

void TFormKTRDialog::SetModalResult(int Value) {
    FModalResult = Value;
    if (Value != mrNone && FModalLoop)
        FModalLoop->quit();
}

int TFormKTRDialog::QuitAnswer() const {
    return mrCancel;
}

void TFormKTRDialog::SetDisableStayOnTopUpdate(bool Value) {
    if (Value)
        FDisableStayOnTopUpdate.fetch_add(1);
    else
        FDisableStayOnTopUpdate.fetch_sub(1);
}

bool TFormKTRDialog::TaskbarProgress(int64_t, int64_t) {
    return false;
}
bool TFormKTRDialog::TaskbarState_NoProgress() {
    FTaskBarState_Soll = 0;
    return false;
}
bool TFormKTRDialog::TaskbarState_Normal() {
    FTaskBarState_Soll = 2;
    return false;
}
bool TFormKTRDialog::TaskbarState_Error() {
    FTaskBarState_Soll = 4;
    return false;
}
bool TFormKTRDialog::TaskbarState_Indetermediate(bool JustTemporary) {
    if (!JustTemporary)
        FTaskBarState_Soll = 1;
    return false;
}
bool TFormKTRDialog::TaskbarState_Paused() {
    FTaskBarState_Soll = 8;
    return true;
}

QRect TFormKTRDialog::GetDialogAreaRect() const {
    return GetDialogAreaRect(geometry().center());
}

QRect TFormKTRDialog::GetDialogAreaRect(const QPoint& Point) const {
    const bool wholeDesktop = !isWindow() || (windowState() & Qt::WindowMinimized) ||
                              (QGuiApplication::mouseButtons() & Qt::LeftButton);
    return DialogAreaAt(Monitors(), Point, wholeDesktop);
}

bool TFormKTRDialog::RestoreSizeAndPosition(bool Force) {
    if (NoSizeRestoring() || (!Force && !FNeedsRestoreFormSizeAndPos))
        return false;
    FNeedsRestoreFormSizeAndPos = false;
    if (MoveDialogToCursor()) {
        GSReadBoundsRect();
        RefreshWindowsNow();
        const bool wholeDesktop = !isWindow() || (QGuiApplication::mouseButtons() & Qt::LeftButton);
        const QPoint pos =
            PlaceDialogAtCursor(geometry(), DialogLastBounds, QCursor::pos(), Monitors(), wholeDesktop);
        if (pos != geometry().topLeft()) {
            FWndProcRekursion = true;
            setGeometry(QRect(pos, geometry().size()));
            FWndProcRekursion = false;
        }
    }
    RefreshWindowsNow();
    DialogLastBounds = geometry();
    return true;
}

void TFormKTRDialog::setVisible(bool Visible) {
    if (!objectName().isEmpty() && Visible != isVisible()) {
        if (Visible)
            RestoreSizeAndPosition(false);
        else if (!NoSizeRestoring())
            GSWriteBoundsRect();
    }
    TFormKTRBaseClass::setVisible(Visible);
    if (!Visible && FInModalLoop && FModalResult == mrNone)
        SetModalResult(mrCancel);
}

namespace {
// Sees the application's quit request while a dialog waits: the dialog takes
// its safe answer and hides before the application asks its windows to
// close, so the quit is not refused on its account.
class TDialogQuitWatcher final : public QObject {
public:
    explicit TDialogQuitWatcher(TFormKTRDialog& Dialog) : fDialog(Dialog) {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installEventFilter(this);
    }
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Quit && Watched == QCoreApplication::instance() &&
            fDialog.ModalResult() == mrNone) {
            const int answer = fDialog.QuitAnswer();
            fDialog.SetModalResult(answer != mrNone ? answer : mrCancel);
            fDialog.hide();
        }
        return false;
    }

private:
    TFormKTRDialog& fDialog;
};
} // namespace

int TFormKTRDialog::ShowModal() {
    // Work nobody at the screen asked for never waits for an answer here.
    if (const QString cause = UnattendedQuestionsCause(); !cause.isEmpty()) {
        const int answer = QuitAnswer();
        FModalResult = answer != mrNone ? answer : mrCancel;
        GlobalLog(QStringLiteral("Dialog [") + windowTitle() + QStringLiteral("] not shown (") + cause +
                  QStringLiteral(")"));
        return FModalResult;
    }
    struct TModalCount {
        TModalCount() { ModalDialogCount.fetch_add(1); }
        ~TModalCount() { ModalDialogCount.fetch_sub(1); }
    } count;
    RestoreSizeAndPosition(true);
    if (NeedsAutoSetTabOrder()) {
        SortTabOrderByPosition(this);
        SetNeedsAutoSetTabOrder(false);
    }
    FModalResult = mrNone;
    setWindowModality(Qt::ApplicationModal);
    FInModalLoop = true;
    try {
        show();
        raise();
        activateWindow();
        // The dialog's own loop runs until it has an answer; a quit of the
        // application ends it too (every running loop is told to exit), and
        // the dialog then gives its safe answer.
        QEventLoop loop;
        TDialogQuitWatcher quitWatcher(*this);
        FModalLoop = &loop;
        if (FModalResult == mrNone && isVisible())
            loop.exec();
        FModalLoop = nullptr;
    } catch (...) {
        FModalLoop = nullptr;
        FInModalLoop = false;
        hide();
        setWindowModality(Qt::NonModal);
        throw;
    }
    FInModalLoop = false;
    if (FModalResult == mrNone) {
        const int answer = QuitAnswer();
        FModalResult = answer != mrNone ? answer : mrCancel;
    }
    hide();
    setWindowModality(Qt::NonModal);
    DialogLastBounds = geometry();
    GSWriteBoundsRect();
    return FModalResult;
}

bool TFormKTRDialog::FormClose() {
    return true;
}

void TFormKTRDialog::closeEvent(QCloseEvent* Event) {
    if (FormClose()) {
        if (FInModalLoop && FModalResult == mrNone)
            SetModalResult(mrCancel);
        hide();
    }
    Event->ignore(); // closing only ever hides a dialog
}

void TFormKTRDialog::KeepInsideArea() {
    if (ProgramNotReady() || FWndProcRekursion || !ApplicationActive.load() || !isVisible())
        return;
    const QRect area = GetDialogAreaRect();
    const QRect r = ClipRectIntoArea(geometry(), area);
    if (r != geometry()) {
        FWndProcRekursion = true;
        setGeometry(r);
        FWndProcRekursion = false;
    }
}

void TFormKTRDialog::moveEvent(QMoveEvent* Event) {
    TFormKTRBaseClass::moveEvent(Event);
    KeepInsideArea();
}

void TFormKTRDialog::resizeEvent(QResizeEvent* Event) {
    TFormKTRBaseClass::resizeEvent(Event);
    KeepInsideArea();
}

void TFormKTRDialog::IdleAction(int64_t IdleTime) {
    TFormKTRBaseClass::IdleAction(IdleTime);
    try {
        if (ProgramNotReady() || !ApplicationActive.load() || FModalResult != mrNone)
            return;
        if (BoundsRectFromQRect(geometry()) != mBoundsRect)
            mBoundsRect = BoundsRectFromQRect(geometry());
        if (!(QGuiApplication::mouseButtons() & Qt::LeftButton) && !DisableStayOnTopUpdate() && isVisible() &&
            !QApplication::activeModalWidget()) {
            if (TFullScreenMonitorsProc proc = DialogFullScreenMonitors.load()) {
                const uint64_t covered = proc();
                const TMonitorList monitors = Monitors();
                const int current = MonitorIndexNearestPoint(monitors, geometry().center());
                if (current >= 0 && current < 64 && (covered & (uint64_t(1) << current))) {
                    const int target = FirstUncoveredMonitor(monitors, covered);
                    if (target < 0) {
                        WindowManagerLog(QStringLiteral("Closing dialog [") + windowTitle() +
                                         QStringLiteral("] because there actually is no usable monitor..."));
                        close();
                        return;
                    }
                    const QRect r =
                        MoveRectToOtherMonitor(geometry(), monitors[current].Bounds, monitors[target].Bounds);
                    WindowManagerLog(QStringLiteral("Moving dialog [") + windowTitle() +
                                     QStringLiteral("] to monitor[") + QString::number(target) +
                                     QLatin1Char(']'));
                    FWndProcRekursion = true;
                    setGeometry(r);
                    FWndProcRekursion = false;
                    raise();
                }
            }
        }
        if (isVisible()) {
            const bool focused = QApplication::activeWindow() == this;
            if (focused != Merker_DialogFocused) {
                Merker_DialogFocused = focused;
                if (focused && OnDialogRefocused)
                    OnDialogRefocused();
            }
        }
    } catch (const std::exception& e) {
        WindowManagerLog(QStringLiteral("TFormKTRDialog.IdleAction exception: ") +
                         QString::fromUtf8(e.what()));
    }
}

} // namespace marlith

#include "moc_Form_KTRDialog.cpp"
