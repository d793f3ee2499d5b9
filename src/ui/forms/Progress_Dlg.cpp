/*
 * Keeps the values of one progress display under a lock and carries them into a window on the main
 * thread. Show, Hide and the setters change TData while holding AccessCS, release it and then call
 * RequestViewUpdate, which applies the values at once on the main thread or queues a call from
 * another thread. ApplyToView copies the values, fills the widgets and shows or hides the window
 * as WantVisible says. AccessCS is not recursive, so code holding it must not call a method that
 * locks it. The close box works the other way, leaving a flag and an Escape key for the operation.
 */
#include "ui/forms/Progress_Dlg.h"

#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "core/MainThread.h"
#include "ui/forms/Form_KTRDialog.h"
#include "ui/forms/RefreshWindows.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace marlith {

// The window of the progress dialog.
class TForm_Progress_Dialog : public TFormKTRDialog {
public:
    explicit TForm_Progress_Dialog(TProgressDialog* Owner);

    // Children of the central widget built in the constructor, so Qt deletes them together with
    // the window.
    QLabel* Panel1 = nullptr;
    QLabel* Panel2 = nullptr;
    QProgressBar* Progressbar = nullptr;
    QLabel* Label_Progress = nullptr;
    QLabel* Panel_TimeCalc = nullptr;
    QProgressBar* ProgressBar_Marquee = nullptr;
    QWidget* Panel_Bottom = nullptr;

    // Shows the two text lines: the window widens (up to its largest
    // width) for them and for the calculator's row; a line still too long
    // is cut in its middle, the whole text in its hint.
    void ShowTexts(const QString& Text1, const QString& Text2);

protected:
    bool FormClose() override {
        // The close box asks the long operation to stop; the window stays.
        if (FOwner)
            FOwner->RequestCancel();
        return false;
    }

private:
    // Not owned: the dialog deletes this window in its own destructor, so the pointer holds as
    // long as the window does.
    TProgressDialog* FOwner;
};

TForm_Progress_Dialog::TForm_Progress_Dialog(TProgressDialog* Owner)
    : TFormKTRDialog(QStringLiteral("Form_Progress_Dialog"), nullptr,
                     Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FOwner(Owner) {
    // Appearing must not take the keyboard focus from the window the user works in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Panel1 = new QLabel(central);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(20);
    Panel1->setAlignment(Qt::AlignCenter);
    auto* bevel = new QFrame(central);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFixedHeight(2);
    Panel2 = new QLabel(central);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(18);
    Panel2->setAlignment(Qt::AlignCenter);
    Progressbar = new QProgressBar(central);
    Progressbar->setObjectName(QStringLiteral("Progressbar"));
    Progressbar->setFixedHeight(19);
    Progressbar->setTextVisible(false);
    auto* bottom = new QWidget(central);
    Panel_Bottom = bottom;
    bottom->setObjectName(QStringLiteral("Panel_Bottom"));
    bottom->setFixedHeight(22);
    auto* row = new QHBoxLayout(bottom);
    row->setContentsMargins(6, 0, 8, 0);
    auto* label1 = new QLabel(QStringLiteral("KTR progress calculator:"), bottom);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setForegroundRole(QPalette::Mid);
    Label_Progress = new QLabel(QStringLiteral("0%"), bottom);
    Label_Progress->setObjectName(QStringLiteral("Label_Progress"));
    Panel_TimeCalc = new QLabel(bottom);
    Panel_TimeCalc->setObjectName(QStringLiteral("Panel_TimeCalc"));
    Panel_TimeCalc->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont bold = Panel_TimeCalc->font();
    bold.setBold(true);
    Panel_TimeCalc->setFont(bold);
    row->addWidget(label1);
    row->addWidget(Label_Progress);
    row->addWidget(Panel_TimeCalc, 1);
    ProgressBar_Marquee = new QProgressBar(central);
    ProgressBar_Marquee->setObjectName(QStringLiteral("ProgressBar_Marquee"));
    ProgressBar_Marquee->setMaximumHeight(10);
    ProgressBar_Marquee->setTextVisible(false);
    ProgressBar_Marquee->setRange(0, 0); // runs by itself while shown
    layout->addWidget(Panel1);
    layout->addWidget(bevel);
    layout->addWidget(Panel2);
    layout->addWidget(Progressbar);
    layout->addWidget(bottom);
    layout->addWidget(ProgressBar_Marquee);
    setCentralWidget(central);
    // ShowTexts reads these limits back: 400 is the least width it asks for and 1000 the most.
    setMinimumSize(400, 110);
    setMaximumSize(1000, 140);
    resize(400, 110);
    // Matches the starting FMaxProgress of 500 until ApplyToView sets the real range.
    Progressbar->setRange(0, 500);
    Progressbar->setValue(0);
}

// Needs the percentage and time text to be set already, as ApplyToView does, because the bottom
// row's size hint counts towards the width. A 400 pixel window with a text 600 pixels wide grows
// to 616, if the row needs no more; for a text of 1200 pixels it stops at 1000 and the text is cut
// to the remaining 984.
void TForm_Progress_Dialog::ShowTexts(const QString& Text1, const QString& Text2) {
    constexpr int Margin = 16;
    const QFontMetrics metrics1(Panel1->font());
    const QFontMetrics metrics2(Panel2->font());
    const int wanted = std::min(maximumWidth(), std::max({minimumWidth(), metrics1.horizontalAdvance(Text1) + Margin,
                                                          metrics2.horizontalAdvance(Text2) + Margin,
                                                          Panel_Bottom->sizeHint().width()}));
    // It only grows while it shows, so the window does not jump with each
    // new text.
    if (wanted > width())
        resize(wanted, height());
    const int room = width() - Margin;
    auto show = [room](QLabel* Line, const QFontMetrics& Metrics, const QString& Text) {
        const bool fits = Metrics.horizontalAdvance(Text) <= room;
        Line->setText(fits ? Text : Metrics.elidedText(Text, Qt::ElideMiddle, room));
        // A text that fits also clears the hint left by a longer one before it.
        Line->setToolTip(fits ? QString() : Text);
    };
    show(Panel1, metrics1, Text1);
    show(Panel2, metrics2, Text2);
}

// AccessCS guards the plain values from FProgress to WantVisible. The two atomics do without it,
// and Form and ActiveForm belong to the main thread.
struct TProgressDialog::TData {
    mutable std::mutex AccessCS;
    // Stays within 0 to FMaxProgress, which itself is kept at 1 or more.
    int64_t FProgress = 0;
    int64_t FMaxProgress = 500;
    // Equals FactorFor(FMaxProgress); both change in the same locked step, so the view reads a
    // matching pair.
    double FFactor = 1.0;
    QString FTitel;
    QString FText1;
    QString FText2;
    QString FTimeText;
    int64_t StartTime = 0;
    // Clock time in milliseconds before which UpdateTimeDisplay leaves FTimeText alone.
    int64_t NextTime_UpdateCalculation = 0;
    int ProgressBarVisibleCount = 0;
    bool WantVisible = false;
    // True from the queuing of a view update until the main thread starts it, so a burst of
    // changes queues one call.
    std::atomic<bool> ViewUpdatePending{false};
    std::atomic<bool> CancelRequested{false};
    QPointer<TForm_Progress_Dialog> Form;
    // The window that was active just before this one appeared. It turns null if that window is
    // destroyed, and RequestCancel then falls back to the main window.
    QPointer<QWidget> ActiveForm;
    // Expires with the dialog: queued view updates check it first.
    std::shared_ptr<int> AliveToken = std::make_shared<int>(0);
};

namespace {
std::unique_ptr<TProgressDialog> ProgressDialogInstance;
} // namespace

TProgressDialog::TProgressDialog() : FData(std::make_unique<TData>()) {
    // Without a QApplication no window is made: the values still work and ApplyToView returns
    // early.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        FData->Form = new TForm_Progress_Dialog(this);
}

TProgressDialog::~TProgressDialog() {
    // Form is null if there never was a window or Qt has already deleted it. The refresh code lets
    // go of the window before it is destroyed.
    if (FData->Form) {
        SetVisibleProgressWindow(nullptr);
        delete FData->Form.data();
    }
}

TForm_Progress_Dialog* TProgressDialog::ProgressForm() const {
    return FData->Form.data();
}

QWidget* TProgressDialog::ProgressWindow() const {
    return FData->Form.data();
}

// A maximum of 4294967294 gives 0.5, so a progress of 2147483648 is drawn as 1073741824 of
// 2147483647. Maxima that fit into 32 bits keep the factor 1.
double TProgressDialog::FactorFor(int64_t MaxProgress) {
    return MaxProgress > 2147483647 ? 2147483647.0 / double(MaxProgress) : 1.0;
}

QString TProgressDialog::PercentText(int64_t Progress, int64_t MaxProgress) {
    // Hundredths of a percent done, cut (not rounded) so that work not yet
    // done never reads 100.00 %; in integers, as a float's rounding would
    // round up too.
    const int64_t max = std::max<int64_t>(MaxProgress, 1);
    const int64_t done = std::clamp<int64_t>(Progress, 0, max);
    // 1 of 3 gives 3333, shown as "33.33% ". The limit of 9999 matters for huge values, where the
    // division can round up to 1.0 although a unit is still to be done.
    const int64_t cut =
        done >= max ? 10000 : std::min<int64_t>(9999, int64_t(std::floor(double(done) / double(max) * 10000.0)));
    // The remainder is padded to two digits, so 2500 reads "25.00% " and not "25.0% ".
    return QString::number(cut / 100) + QLatin1Char('.') + QStringLiteral("%1").arg(cut % 100, 2, 10, QLatin1Char('0')) +
           QStringLiteral("% ");
}

QString TProgressDialog::TimeText(int64_t ElapsedMS, int64_t Progress, int64_t MaxProgress) {
    QString text = QStringLiteral("Time elapsed: ") + MSToTimeStr_HMS(ElapsedMS) + QLatin1Char(' ');
    if (MaxProgress > 0) {
        const double f = double(Progress) / double(MaxProgress);
        if (f > 0.00001) {
            // Takes the rest to run at the average speed so far: 10000 ms for 250 of 500 gives
            // 10000 / 0.5 - 10000, another 10000 ms. The cap holds the large estimates of a barely
            // started operation.
            const double remaining = std::min(double(ElapsedMS) / f - double(ElapsedMS), 2147483647.0);
            text += QStringLiteral("  Remaining: ") + MSToTimeStr_HMS(int64_t(std::nearbyint(remaining)));
        }
    }
    return text;
}

// Renews the time text at most once a second, however often the values change. No timer drives it:
// the text moves on only when Show or a setter with a new value calls in.
void TProgressDialog::UpdateTimeDisplay(int64_t Now) {
    // Under AccessCS.
    if (Now < FData->NextTime_UpdateCalculation)
        return;
    FData->NextTime_UpdateCalculation = Now + 1000;
    FData->FTimeText = TimeText(Now - FData->StartTime, FData->FProgress, FData->FMaxProgress);
}

void TProgressDialog::Show() {
    // A silent start is not counted either; Hide stops at zero, so the matching Hide cannot push
    // the count below it.
    if (SilentStart.load())
        return;
    {
        std::lock_guard guard(FData->AccessCS);
        ++FData->ProgressBarVisibleCount;
        // Nested requests leave the start time and the cancel flag alone, so the elapsed time
        // covers the outermost operation.
        if (FData->ProgressBarVisibleCount != 1 || FData->WantVisible)
            return;
        FData->WantVisible = true;
        FData->CancelRequested.store(false);
        FData->StartTime = ProgramClockMS();
        // Drops the wait left over from an earlier showing, so the time text starts afresh.
        // Progress, maximum and texts are not reset here and stay until they are set.
        FData->NextTime_UpdateCalculation = 0;
        UpdateTimeDisplay(FData->StartTime);
    }
    RequestViewUpdate();
}

// After two Show calls the first Hide lowers the count to 1 and the window stays; the second
// reaches 0 and hides it. HideInAnyCase skips that test.
void TProgressDialog::Hide(bool HideInAnyCase) {
    {
        std::lock_guard guard(FData->AccessCS);
        if (FData->ProgressBarVisibleCount > 0)
            --FData->ProgressBarVisibleCount;
        if (!HideInAnyCase && FData->ProgressBarVisibleCount > 0)
            return;
        FData->WantVisible = false;
        FData->CancelRequested.store(false);
    }
    RequestViewUpdate();
}

bool TProgressDialog::Showing() const {
    std::lock_guard guard(FData->AccessCS);
    return FData->ProgressBarVisibleCount > 0;
}

// The getters copy under the lock, so a setter on another thread cannot change the value halfway
// through the copy.
QString TProgressDialog::Titel() const {
    std::lock_guard guard(FData->AccessCS);
    return FData->FTitel;
}

QString TProgressDialog::Text1() const {
    std::lock_guard guard(FData->AccessCS);
    return FData->FText1;
}

QString TProgressDialog::Text2() const {
    std::lock_guard guard(FData->AccessCS);
    return FData->FText2;
}

int64_t TProgressDialog::MaxProgress() const {
    std::lock_guard guard(FData->AccessCS);
    return FData->FMaxProgress;
}

int64_t TProgressDialog::Progress() const {
    std::lock_guard guard(FData->AccessCS);
    return FData->FProgress;
}

double TProgressDialog::ProgressFactor() const {
    std::lock_guard guard(FData->AccessCS);
    return FData->FFactor;
}

// Field picks which of the texts to set. The lock must end before RequestViewUpdate: on the main
// thread that runs ApplyToView, which takes the same lock and would block for ever.
void TProgressDialog::SetTextField(QString TData::*Field, const QString& Value) {
    {
        std::lock_guard guard(FData->AccessCS);
        // An unchanged text causes no view update. Case is ignored, so "COPY" after "Copy" counts
        // as unchanged.
        if ((FData.get()->*Field).compare(Value, Qt::CaseInsensitive) == 0)
            return;
        FData.get()->*Field = Value;
        UpdateTimeDisplay(ProgramClockMS());
    }
    RequestViewUpdate();
}

void TProgressDialog::SetTitel(const QString& Value) {
    SetTextField(&TData::FTitel, Value);
}

void TProgressDialog::SetText1(const QString& Value) {
    SetTextField(&TData::FText1, Value);
}

void TProgressDialog::SetText2(const QString& Value) {
    SetTextField(&TData::FText2, Value);
}

void TProgressDialog::SetMaxProgress(int64_t Value) {
    {
        std::lock_guard guard(FData->AccessCS);
        Value = std::max<int64_t>(Value, 1);
        if (Value == FData->FMaxProgress)
            return;
        FData->FMaxProgress = Value;
        FData->FFactor = FactorFor(Value);
        // Lowering the maximum from 500 to 300 with 400 done leaves 300 of 300, which reads as
        // complete.
        if (FData->FMaxProgress < FData->FProgress)
            FData->FProgress = FData->FMaxProgress;
        UpdateTimeDisplay(ProgramClockMS());
    }
    RequestViewUpdate();
}

void TProgressDialog::SetProgress(int64_t Value) {
    {
        std::lock_guard guard(FData->AccessCS);
        // Callers set the maximum first: 800 against a maximum still at 500 is stored as 500 and
        // does not rise when the maximum grows later.
        Value = std::clamp<int64_t>(Value, 0, FData->FMaxProgress);
        if (Value == FData->FProgress)
            return;
        FData->FProgress = Value;
        UpdateTimeDisplay(ProgramClockMS());
    }
    RequestViewUpdate();
}

void TProgressDialog::RequestViewUpdate() {
    if (IsMainThread()) {
        // An operation running on the main thread keeps the event loop from painting, so each
        // change also gives the windows a chance to repaint.
        ApplyToView();
        RefreshWindowsIfDue();
        return;
    }
    if (FData->ViewUpdatePending.exchange(true))
        return;
    // The dialog may be gone when the main thread gets to the call (it is
    // destroyed on the main thread, so the check cannot race).
    RunOnMainThread([alive = std::weak_ptr<int>(FData->AliveToken), self = this] {
        if (alive.expired())
            return;
        // Cleared before the values are read: a change made during ApplyToView then queues another
        // update. Cleared afterwards, such a change could stay undrawn.
        self->FData->ViewUpdatePending.store(false);
        self->ApplyToView();
    });
}

void TProgressDialog::ApplyToView() {
    TForm_Progress_Dialog* form = FData->Form.data();
    if (!form || !IsMainThread())
        return;
    QString titel, text1, text2, timeText;
    int64_t progress = 0, maxProgress = 1;
    double factor = 1.0;
    bool wantVisible = false;
    {
        // Copied in one go so that the values belong together, and the widget calls below run
        // without the lock and do not hold up working threads.
        std::lock_guard guard(FData->AccessCS);
        titel = FData->FTitel;
        text1 = FData->FText1;
        text2 = FData->FText2;
        timeText = FData->FTimeText;
        progress = FData->FProgress;
        maxProgress = FData->FMaxProgress;
        factor = FData->FFactor;
        wantVisible = FData->WantVisible;
    }
    form->setWindowTitle(titel);
    // The range comes first because QProgressBar ignores a value outside it. The limit keeps the
    // double within int before the cast.
    form->Progressbar->setRange(
        0, int(std::min<double>(std::trunc(double(maxProgress) * factor), 2147483647.0)));
    form->Progressbar->setValue(int(std::min<double>(std::trunc(double(progress) * factor), 2147483647.0)));
    form->Label_Progress->setText(PercentText(progress, maxProgress));
    form->Panel_TimeCalc->setText(timeText);
    if (wantVisible && !form->isVisible()) {
        // Read before show(), while the progress window cannot be the active one itself.
        FData->ActiveForm = QApplication::activeWindow();
        form->RestoreSizeAndPosition(true);
        form->show();
        form->raise();
        // Painted at once, as the operation may not return to the event loop for a while.
        form->repaint();
        SetVisibleProgressWindow(form);
    } else if (!wantVisible && form->isVisible()) {
        form->hide();
        SetVisibleProgressWindow(nullptr);
    }
    // After the window took its stored size: the texts fit the size it has.
    form->ShowTexts(text1, text2);
}

void TProgressDialog::IdleAction(int64_t IdleTime) {
    Q_UNUSED(IdleTime);
    try {
        TForm_Progress_Dialog* form = FData->Form.data();
        if (!form || !form->isVisible())
            return;
        // Showing and Hide each take the lock in turn, so it must not be held here. While the main
        // window is minimized, the progress window is left as it is.
        if (!Showing() && !(MainEditorWindow() && MainEditorWindow()->isMinimized()))
            Hide(true);
    } catch (const std::exception& e) {
        GlobalLog(QStringLiteral("TProgressDialog.IdleAction exception: ") + QString::fromUtf8(e.what()));
    }
}

bool TProgressDialog::TakeCancelRequest() {
    // Reads and clears in one step, so a single request reaches one caller even if several threads
    // ask.
    return FData->CancelRequested.exchange(false);
}

void TProgressDialog::RequestCancel() {
    FData->CancelRequested.store(true);
    QWidget* target = FData->ActiveForm.data();
    if (!target)
        target = MainEditorWindow();
    // Posted, not sent, so the close handler returns before the key is handled; Qt's event queue
    // owns and deletes both events. With no target window the flag alone carries the request.
    if (target) {
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        QCoreApplication::postEvent(target,
                                    new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
    }
}

TProgressDialog* KTRProgressDialog() {
    return ProgressDialogInstance.get();
}

void Initialize_Progress_Dlg() {
    // A repeated call keeps the existing dialog, so pointers handed out earlier stay valid.
    if (StartupManager_Enter(QStringLiteral("Progress_Dlg")) && !ProgressDialogInstance) {
        ProgressDialogInstance = std::make_unique<TProgressDialog>();
        SetProgressDialogHook(ProgressDialogInstance.get());
    }
}

void Finalize_Progress_Dlg() {
    if (IsFirstInstance()) {
        // The core holds a plain pointer, so the hook is cleared before the dialog is destroyed.
        SetProgressDialogHook(nullptr);
        ProgressDialogInstance.reset();
    }
    StartupManager_Leave(QStringLiteral("Progress_Dlg"));
}

} // namespace marlith
