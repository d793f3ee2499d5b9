/*
 * Asks the user a question in a modal box that answers itself when its time runs out. MessageBox
 * and Execute each work out a log text and an unattended answer, then hand MessageBoxRun a
 * callback that fills the box. MessageBoxRun either returns the unattended answer without a window
 * or shows the box, and logs the result both ways. Inside the box each answer button carries its
 * result as a property, and a timer drives label, progress bar and time-out. A click, Enter or the
 * time-out stops the timer before setting the modal result, so a later tick cannot replace the
 * answer.
 */
#include "ui/forms/KTRDialogMessage.h"

#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/HighPerformanceTimer.h"
#include "core/MainThread.h"
#include "core/MessageBox.h"
#include "ui/WindowFramework.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace marlith {

namespace {

// The innermost box on show, or null. Boxes can nest, so TMessageBoxScope puts the outer one back
// when the inner one ends.
TFormKTRDialogWithTimeOut* MessageBoxActiveBox = nullptr;
const char* const MessageBoxResultProperty = "ModalResult";

void MessageBoxSetButton(QPushButton* Button, const char* Caption, int Result) {
    Button->setText(QString::fromLatin1(Caption));
    Button->setProperty(MessageBoxResultProperty, Result);
    Button->setVisible(true);
}

// 0 means "no answer": it comes back for a null button and for one that never got the property,
// such as Button_StopTimer.
int MessageBoxResultOf(const QPushButton* Button) {
    return Button ? Button->property(MessageBoxResultProperty).toInt() : 0;
}

int MessageBoxHookProc(const QString& Text, const QString& Caption, uint32_t Flags, int TimeOutMS) {
    return TKTRDialogWithTimeOut::MessageBox(Text, Caption, Flags, TimeOutMS);
}

// Restores the cursor and forgets the box on every way out.
struct TMessageBoxScope {
    // FOuter takes the old pointer in the initializer list, before the body overwrites
    // MessageBoxActiveBox.
    explicit TMessageBoxScope(TFormKTRDialogWithTimeOut* Box) : FBox(Box), FOuter(MessageBoxActiveBox) {
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
        MessageBoxActiveBox = Box;
    }
    ~TMessageBoxScope() {
        // The pointer is switched back before the delete, so ActiveBox() does not hand out a box
        // that is being destroyed.
        MessageBoxActiveBox = FOuter;
        delete FBox;
        QGuiApplication::restoreOverrideCursor();
    }
    TFormKTRDialogWithTimeOut* FBox;
    TFormKTRDialogWithTimeOut* FOuter;
};

} // namespace

TFormKTRDialogWithTimeOut::TFormKTRDialogWithTimeOut(QWidget* Owner)
    : TFormKTRDialog(QStringLiteral("FormKTRDialogWithTimeOut"), Owner,
                     Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint) {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(8, 8, 8, 0);
    layout->setSpacing(4);
    Label_MessageText = new QLabel(central);
    Label_MessageText->setObjectName(QStringLiteral("Label_MessageText"));
    Label_MessageText->setAlignment(Qt::AlignCenter);
    Label_MessageText->setWordWrap(true);
    Label_MessageText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(Label_MessageText, 1);

    auto* panel = new QWidget(central);
    panel->setObjectName(QStringLiteral("Panel_Buttons"));
    panel->setFixedHeight(39);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    auto* label1 = new QLabel(QStringLiteral("Close in:"), panel);
    label1->setObjectName(QStringLiteral("Label1"));
    Label_TimeoutValue = new QLabel(QStringLiteral("10 secs"), panel);
    Label_TimeoutValue->setObjectName(QStringLiteral("Label_TimeoutValue"));
    Button_StopTimer = new QPushButton(QStringLiteral("Stop"), panel);
    Button_StopTimer->setObjectName(QStringLiteral("Button_StopTimer"));
    Button_IgnoreCancel = new QPushButton(panel);
    Button_IgnoreCancel->setObjectName(QStringLiteral("Button_IgnoreCancel"));
    Button_YesOK = new QPushButton(panel);
    Button_YesOK->setObjectName(QStringLiteral("Button_YesOK"));
    Button_NoCancel = new QPushButton(panel);
    Button_NoCancel->setObjectName(QStringLiteral("Button_NoCancel"));
    // Starting captions and results only; SetButtons or SetExecuteButtons replaces them before the
    // box is shown.
    MessageBoxSetButton(Button_IgnoreCancel, "Ignore", mrIgnore);
    MessageBoxSetButton(Button_YesOK, "Yes", mrYes);
    MessageBoxSetButton(Button_NoCancel, "No", mrNo);
    row->addWidget(label1);
    row->addWidget(Label_TimeoutValue);
    row->addWidget(Button_StopTimer);
    row->addStretch(1);
    row->addWidget(Button_IgnoreCancel);
    row->addWidget(Button_YesOK);
    row->addWidget(Button_NoCancel);
    layout->addWidget(panel);

    ProgressBar_TimeOut = new QProgressBar(central);
    ProgressBar_TimeOut->setObjectName(QStringLiteral("ProgressBar_TimeOut"));
    ProgressBar_TimeOut->setFixedHeight(10);
    ProgressBar_TimeOut->setTextVisible(false);
    ProgressBar_TimeOut->setRange(0, 100);
    ProgressBar_TimeOut->setValue(0);
    layout->addWidget(ProgressBar_TimeOut);
    setCentralWidget(central);

    for (QPushButton* b : {Button_IgnoreCancel, Button_YesOK, Button_NoCancel}) {
        connect(b, &QPushButton::clicked, this, [this, b] { ButtonClicked(b); });
        // The filter gives Enter to the focused button and notes when the operator moves the
        // focus; see eventFilter.
        b->installEventFilter(this);
    }
    connect(Button_StopTimer, &QPushButton::clicked, this, &TFormKTRDialogWithTimeOut::StopCountDown);

    Timer_TimeOut = new QTimer(this);
    Timer_TimeOut->setInterval(1);
    connect(Timer_TimeOut, &QTimer::timeout, this, &TFormKTRDialogWithTimeOut::TimerTick);

    setMinimumSize(400, 165);
    resize(400, 165);
}

TFormKTRDialogWithTimeOut::~TFormKTRDialogWithTimeOut() = default;

void TFormKTRDialogWithTimeOut::SetButtons(uint32_t Flags) {
    // The set's results in the order default, second, third button go to
    // YesOK, NoCancel and IgnoreCancel (shown left of the other two).
    static const char* const Captions[8] = {"", "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"};
    QPushButton* const slots[3] = {Button_YesOK, Button_NoCancel, Button_IgnoreCancel};
    for (int i = 0; i < 3; ++i) {
        // The result doubles as the index into Captions: 4 gives "Retry", 6 gives "Yes". Anything
        // outside 1 to 7 hides the slot, which is how sets with fewer than three buttons come out.
        const int result = MessageBoxButtonResult(Flags, i);
        if (result > 0 && result < 8)
            MessageBoxSetButton(slots[i], Captions[result], result);
        else
            slots[i]->setVisible(false);
    }
    // Only this flag moves the default away from Button_YesOK, the slot that holds the set's first
    // result.
    DefaultIsYesOK = !(Flags & MB_DEFBUTTON2);
}

void TFormKTRDialogWithTimeOut::SetExecuteButtons(bool TrueYesNO_FalseOKCancel, bool DefaultYesOK) {
    Button_IgnoreCancel->setVisible(false);
    // "OK" and "Cancel" carry mrYes and mrNo as well, so callers of Execute test the same two
    // values whichever captions were shown.
    MessageBoxSetButton(Button_YesOK, TrueYesNO_FalseOKCancel ? "Yes" : "OK", mrYes);
    MessageBoxSetButton(Button_NoCancel, TrueYesNO_FalseOKCancel ? "No" : "Cancel", mrNo);
    DefaultIsYesOK = DefaultYesOK;
}

// Call this after the buttons are set, because the first tick focuses the default button.
// Resetting FFirstTick and the 1 ms interval makes that tick come as soon as the event loop runs;
// a TimeOut of 0 or less also starts the timer, for this one tick.
void TFormKTRDialogWithTimeOut::StartCountDown(int64_t StartTime, int64_t TimeOut, int UnattendedResult) {
    FDialogStartTime = StartTime;
    FDialogTimeOut = TimeOut;
    FUnattendedResult = UnattendedResult;
    FFirstTick = true;
    FUserMovedFocus = false;
    ProgressBar_TimeOut->setRange(0, 100);
    ProgressBar_TimeOut->setValue(0);
    if (TimeOut > 0)
        Label_TimeoutValue->setText(QString::number(RemainingSeconds(StartTime, TimeOut, StartTime)) +
                                    QStringLiteral(" secs..."));
    Timer_TimeOut->setInterval(1);
    Timer_TimeOut->start();
}

bool TFormKTRDialogWithTimeOut::CountDownRunning() const {
    return Timer_TimeOut->isActive();
}

int64_t TFormKTRDialogWithTimeOut::RemainingSeconds(int64_t StartTime, int64_t TimeOut, int64_t Now) {
    // Rounding reaches 0 half a second early: with a start of 0 and a TimeOut of 10000, a Now of
    // 9500 leaves 0.5, which rounds to 0 and lets TimerTick answer. Likewise 2500 ms left reads 2
    // and 3500 ms reads 4.
    return int64_t(std::nearbyint(double(TimeOut + StartTime - Now) / 1000.0));
}

int TFormKTRDialogWithTimeOut::ProgressPercent(int64_t StartTime, int64_t TimeOut, int64_t Now) {
    // Keeps the division below away from zero. Results are not limited here: 2500 of 10000 ms
    // gives 25, but a late Now gives more than 100, which TimerTick clamps.
    if (TimeOut <= 0)
        return 0;
    return int(std::nearbyint(double(Now - StartTime) / double(TimeOut) * 100.0));
}

QPushButton* TFormKTRDialogWithTimeOut::DefaultButton() const {
    // The default, else the next visible button in the default's order.
    QPushButton* const yesFirst[3] = {Button_YesOK, Button_IgnoreCancel, Button_NoCancel};
    QPushButton* const noFirst[3] = {Button_NoCancel, Button_IgnoreCancel, Button_YesOK};
    for (QPushButton* b : DefaultIsYesOK ? yesFirst : noFirst)
        if (!b->isHidden())
            return b;
    return nullptr;
}

void TFormKTRDialogWithTimeOut::FocusDefaultButton() {
    if (QPushButton* b = DefaultButton()) {
        b->setFocus(Qt::OtherFocusReason);
        // Focus given by the program is not a choice by the operator, so the mark is cleared after
        // setFocus.
        FUserMovedFocus = false;
    }
}

void TFormKTRDialogWithTimeOut::PressFocusedButton() {
    // A button the operator chose before the time ran out is pressed; an
    // unattended box gives its unattended answer (the safe one when named).
    QPushButton* focused = qobject_cast<QPushButton*>(focusWidget());
    // The answer is picked in three steps: a button the operator moved to, then the unattended
    // result, then the default button when that result is 0. With an unattended mrNo and focus
    // left on "Yes", the time-out gives mrNo; had the operator tabbed from the default to
    // "Ignore", it would give mrIgnore.
    int result = FUnattendedResult;
    if (FUserMovedFocus && focused && !focused->isHidden() && MessageBoxResultOf(focused) != 0)
        result = MessageBoxResultOf(focused);
    if (result == 0)
        result = MessageBoxResultOf(DefaultButton());
    Timer_TimeOut->stop();
    SetModalResult(result);
}

void TFormKTRDialogWithTimeOut::TimerTick() {
    // A tick that arrives while another is still being handled is dropped, and so is a direct call
    // after the count-down stopped.
    if (Timer_Rekursion || !Timer_TimeOut->isActive())
        return;
    Timer_Rekursion = true;
    // The first tick does the work that has to wait for the event loop: it focuses the default
    // button and slows the timer to ten ticks a second. Until then, eventFilter does not count
    // focus changes as the operator's.
    if (FFirstTick) {
        FFirstTick = false;
        Timer_TimeOut->setInterval(100);
        FocusDefaultButton();
    }
    if (FDialogTimeOut <= 0) {
        // No count-down was asked for, so the timer ends after its single tick and the box waits
        // for an answer.
        Timer_TimeOut->stop();
    } else {
        const int64_t now = ProgramClockMS();
        const int64_t remaining = RemainingSeconds(FDialogStartTime, FDialogTimeOut, now);
        Label_TimeoutValue->setText(QString::number(remaining) + QStringLiteral(" secs..."));
        ProgressBar_TimeOut->setValue(
            std::clamp(ProgressPercent(FDialogStartTime, FDialogTimeOut, now), 0, 100));
        if (remaining <= 0)
            PressFocusedButton();
    }
    // The timer is tested again because PressFocusedButton may have just stopped it. Blank cursors
    // can be stacked, so they are taken off one by one until another shape or none is on top, with
    // 16 as the limit for one tick.
    if (Timer_TimeOut->isActive() && !ProgramNotReady() && StartupFinished.load()) {
        // A hidden mouse cursor (full-screen output) must not hide the question.
        for (int i = 0; i < 16 && QGuiApplication::overrideCursor() &&
                        QGuiApplication::overrideCursor()->shape() == Qt::BlankCursor;
             ++i)
            QGuiApplication::restoreOverrideCursor();
    }
    Timer_Rekursion = false;
}

void TFormKTRDialogWithTimeOut::StopCountDown() {
    if (!Timer_TimeOut->isActive())
        return;
    // From here the box stays until someone answers, and its close box works again because
    // FormClose looks at the same timer.
    Timer_TimeOut->stop();
    Label_TimeoutValue->setText(QStringLiteral("never..."));
    ProgressBar_TimeOut->setValue(ProgressBar_TimeOut->minimum());
    Button_StopTimer->setVisible(false);
}

void TFormKTRDialogWithTimeOut::ButtonClicked(QPushButton* Button) {
    Timer_TimeOut->stop();
    SetModalResult(MessageBoxResultOf(Button));
}

bool TFormKTRDialogWithTimeOut::FormClose() {
    // The close box does nothing while the count-down runs.
    return !Timer_TimeOut->isActive();
}

bool TFormKTRDialogWithTimeOut::eventFilter(QObject* Watched, QEvent* Event) {
    auto* button = qobject_cast<QPushButton*>(Watched);
    // Focus on a button other than the default counts as a choice for the time-out; going back to
    // the default withdraws it.
    if (button && Event->type() == QEvent::FocusIn && !FFirstTick && button != DefaultButton())
        FUserMovedFocus = true;
    else if (button && Event->type() == QEvent::FocusIn && button == DefaultButton())
        FUserMovedFocus = false;
    if (button && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter presses the button that has the focus, not the default one. Returning true
            // ends the event here, so keyPressEvent does not answer a second time.
            ButtonClicked(button);
            return true;
        }
    }
    return TFormKTRDialog::eventFilter(Watched, Event);
}

void TFormKTRDialogWithTimeOut::keyPressEvent(QKeyEvent* Event) {
    const int key = Event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        // A focused widget without a result, such as the stop button or the message label, leaves
        // the key to the base class.
        if (auto* b = qobject_cast<QPushButton*>(focusWidget()); b && MessageBoxResultOf(b) != 0) {
            ButtonClicked(b);
            return;
        }
    }
    TFormKTRDialog::keyPressEvent(Event);
}

void TKTRDialogWithTimeOut::LogDialogAnswer(const QString& Text, int ModalResult) {
    LogMessage(Text + DialogAnswerText(ModalResult), true, QStringLiteral("Message Dialog"), false);
}

TFormKTRDialogWithTimeOut* TKTRDialogWithTimeOut::ActiveBox() {
    return MessageBoxActiveBox;
}

namespace {

// Shows one box prepared by Prepare and logs the question with its answer.
// Widgets live on the main thread only: a question from another thread is
// answered unattended rather than blocking that thread.
int MessageBoxRun(const QString& LogText, int Unattended,
                  const std::function<void(TFormKTRDialogWithTimeOut*)>& Prepare) {
    // Without a QApplication, for instance under a plain QCoreApplication, no widget can be
    // created, so this case is answered like a call from another thread.
    if (!IsMainThread() || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        TKTRDialogWithTimeOut::LogDialogAnswer(LogText, Unattended);
        return Unattended;
    }
    // Nobody at the screen asked for the work that asks.
    if (const QString cause = UnattendedQuestionsCause(); !cause.isEmpty()) {
        TKTRDialogWithTimeOut::LogDialogAnswer(LogText + QStringLiteral(" not asked (") + cause + QLatin1Char(')'),
                                               Unattended);
        return Unattended;
    }
    // The value is replaced by ShowModal's; if Prepare or ShowModal throws, the same mrAbort goes
    // into the log before the exception travels on.
    int result = mrAbort;
    {
        auto* box = new TFormKTRDialogWithTimeOut(MainEditorWindow());
        // The scope owns the box from here and deletes it at the closing brace, so the answer
        // below is logged after the box is gone and the cursor restored.
        TMessageBoxScope scope(box);
        try {
            Prepare(box);
            result = box->ShowModal();
        } catch (...) {
            TKTRDialogWithTimeOut::LogDialogAnswer(LogText, mrAbort);
            throw;
        }
    }
    TKTRDialogWithTimeOut::LogDialogAnswer(LogText, result);
    return result;
}

} // namespace

int TKTRDialogWithTimeOut::MessageBox(const QString& Text, const QString& Caption, uint32_t Flags,
                                      int TimeOut) {
    const QString logText =
        QStringLiteral("Messagebox [") + Caption + QStringLiteral(" - ") + Text + QLatin1Char(']');
    const int unattended = MessageBoxUnattendedResult(Flags);
    return MessageBoxRun(logText, unattended, [&](TFormKTRDialogWithTimeOut* box) {
        // Measures the caption and each line of the text and adds 20 pixels. The box only grows: a
        // widest line of 520 gives 540 and widens the 400 pixel box, while 300 gives 320 and
        // changes nothing.
        const QFontMetrics fm(box->Label_MessageText->font());
        int needed = fm.horizontalAdvance(Caption);
        for (const QString& line : Text.split(QLatin1Char('\n')))
            needed = std::max(needed, fm.horizontalAdvance(line));
        needed += 20;
        if (box->width() < needed)
            box->resize(needed, box->height());
        box->setWindowTitle(Caption);
        box->Label_MessageText->setText(Text);
        box->SetButtons(Flags);
        // While the program closes the box still opens, but 1 ms rounds to 0 seconds left, so its
        // first tick gives the unattended answer.
        const int64_t timeOut = CloseWithoutConfirmation.load() ? 1 : TimeOut;
        box->StartCountDown(ProgramClockMS(), timeOut, unattended);
    });
}

int TKTRDialogWithTimeOut::Execute(const QString& CaptionText, const QString& MessageText,
                                   bool TrueYesNO_FalseOKCancel, bool DefaultIsYesOK, int64_t TimeOut,
                                   int SafeResult) {
    // Any other value counts as "none given", so a caller cannot make Execute return something
    // besides its two answers this way.
    if (SafeResult != mrYes && SafeResult != mrNo)
        SafeResult = 0;
    // Tested before everything else, so closing opens no window here, unlike in MessageBox.
    if (CloseWithoutConfirmation.load()) {
        const int answer = SafeResult != 0 ? SafeResult : mrYes;
        GlobalLog(QStringLiteral("TKTRDialogWithTimeOut.Execute(") + CaptionText + QStringLiteral(",  ") +
                  MessageText + QStringLiteral("): System is shutting down -> FORCED ") +
                  (answer == mrYes ? QStringLiteral("Yes") : QStringLiteral("No")));
        return answer;
    }
    const QString logText = QStringLiteral("Dialog Execute [") + CaptionText + QStringLiteral(" - ") +
                            MessageText + QLatin1Char(']');
    // On time-out the default button decides when no SafeResult is given, whereas the closing
    // branch above then answers mrYes. With DefaultIsYesOK false the two differ: mrNo here, mrYes
    // there.
    const int unattended = SafeResult != 0 ? SafeResult : (DefaultIsYesOK ? mrYes : mrNo);
    return MessageBoxRun(logText, unattended, [&](TFormKTRDialogWithTimeOut* box) {
        box->setWindowTitle(CaptionText);
        box->Label_MessageText->setText(MessageText);
        box->SetExecuteButtons(TrueYesNO_FalseOKCancel, DefaultIsYesOK);
        // Clears the result before the box is shown, so it starts without an answer.
        box->SetModalResult(mrNone);
        box->StartCountDown(ProgramClockMS(), TimeOut, unattended);
    });
}

// Routes the program-wide message box hook to TKTRDialogWithTimeOut::MessageBox.
void InstallKTRMessageBox() {
    SetMessageBoxHook(&MessageBoxHookProc);
}

} // namespace marlith

#include "moc_KTRDialogMessage.cpp"
