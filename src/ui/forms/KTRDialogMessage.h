#pragma once

#include "ui/forms/Form_KTRDialog.h"

#include <QString>
#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace marlith {

// The box of the program's message box: up to three answer buttons, a
// count-down that presses the default button when the time is up, and a
// button that stops the count-down.
class TFormKTRDialogWithTimeOut : public TFormKTRDialog {
    Q_OBJECT
public:
    explicit TFormKTRDialogWithTimeOut(QWidget* Owner = nullptr);
    ~TFormKTRDialogWithTimeOut() override;

    // Buttons left to right: IgnoreCancel, YesOK, NoCancel.
    QPushButton* Button_IgnoreCancel = nullptr;
    QPushButton* Button_YesOK = nullptr;
    QPushButton* Button_NoCancel = nullptr;
    QPushButton* Button_StopTimer = nullptr;
    QLabel* Label_MessageText = nullptr;
    QLabel* Label_TimeoutValue = nullptr;
    QProgressBar* ProgressBar_TimeOut = nullptr;
    QTimer* Timer_TimeOut = nullptr;

    // Sets the buttons of a set (results in the order default, second,
    // third) and which one is the default.
    void SetButtons(uint32_t Flags);
    void SetExecuteButtons(bool TrueYesNO_FalseOKCancel, bool DefaultIsYesOK);
    // Grows the box to what its message and buttons need (never below its
    // designed size).
    void FitToContent();
    // The count-down: start time and length (0 or less: none) on the
    // program clock, and the answer it gives when nobody chose a button.
    void StartCountDown(int64_t StartTime, int64_t TimeOut, int UnattendedResult);
    // A quit of the application answers as nobody answering would.
    int QuitAnswer() const override { return FUnattendedResult != 0 ? FUnattendedResult : mrCancel; }
    bool CountDownRunning() const;
    // One tick of the count-down (the timer calls it).
    void TimerTick();

    // Seconds left, rounded to the nearest (halves to even), and the
    // progress in percent, of a count-down at Now.
    static int64_t RemainingSeconds(int64_t StartTime, int64_t TimeOut, int64_t Now);
    static int ProgressPercent(int64_t StartTime, int64_t TimeOut, int64_t Now);

protected:
    bool FormClose() override;
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ButtonClicked(QPushButton* Button);
    void StopCountDown();
    QPushButton* DefaultButton() const;
    void FocusDefaultButton();
    void PressFocusedButton();

    bool Timer_Rekursion = false;
    bool DefaultIsYesOK = true;
    bool FFirstTick = true;
    bool FUserMovedFocus = false;
    int64_t FDialogStartTime = 0;
    int64_t FDialogTimeOut = 0;
    int FUnattendedResult = 0;
};

// The program's one message box and yes/no question (class-level routines;
// each call builds and frees its own box). Main thread only: called from
// another thread the question is logged and answered unattended at once.
class TKTRDialogWithTimeOut {
public:
    // Buttons by Flags (see MessageBoxButtonSet); MB_DEFBUTTON2 makes the
    // second the default; TimeOut in ms, 0 or less without count-down. A
    // named safe answer (MessageBoxSafeAnswer) is given on time-out and
    // while the program closes without confirmation.
    static int MessageBox(const QString& Text, const QString& Caption, uint32_t Flags, int TimeOut);
    // Two buttons "Yes"/"No" or "OK"/"Cancel" answering 6 and 7. While the
    // program closes without confirmation it answers at once without a
    // window: SafeResult when given (6 or 7), else 6.
    static int Execute(const QString& CaptionText, const QString& MessageText, bool TrueYesNO_FalseOKCancel,
                       bool DefaultIsYesOK, int64_t TimeOut, int SafeResult = 0);
    // Logs Text and the answer (source "Message Dialog").
    static void LogDialogAnswer(const QString& Text, int ModalResult);

    // The box showing now (for tests and the shutdown path), or none.
    static TFormKTRDialogWithTimeOut* ActiveBox();
};

// Installs the box as the program's message box (KTRMessageBox).
void InstallKTRMessageBox();

} // namespace marlith
