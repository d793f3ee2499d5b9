/*
 * Decides whether the program may end and then winds it down. CloseQuery gathers the answers in
 * stages, first the exit question, then the tabs, then the other windows, and publishes the result
 * in program-wide atomic flags. It does not start Shutdown itself; that runs the steps collected
 * by AddStep, once per object. The free functions at the end work on Qt's top-level widgets and
 * detect, answer or release dialogs that are still open.
 */
#include "editor/forms/windows/ApplicationClose.h"

#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "core/MessageBox.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "ui/WindowFramework.h"
#include "ui/forms/Form_KTRDialog.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <exception>

namespace marlith {

QString TApplicationClose::ExitQuestionText() {
    return QStringLiteral("Really exit Marlith2?");
}

QString TApplicationClose::FinalLine(int64_t ElapsedMS) {
    return QStringLiteral("Shutting down... good bye... tschuess... nearly done now [Took ") + IntToDottedStr(ElapsedMS) +
           QStringLiteral("ms until now]...");
}

void TApplicationClose::Write(const QString& Text) const {
    if (Log)
        Log(Text);
    else
        LogEditorMessage(Text);
}

int64_t TApplicationClose::Now() const {
    return Clock ? Clock() : int64_t(ProgramClockMS());
}

bool TApplicationClose::CloseQuery() {
    // This early no leaves every close flag untouched and logs nothing.
    if (!MediaManagerInitialized || !MediaManagerInitialized())
        return false;
    // After a yes, or while a question is still open further up the stack, the answer is true at
    // once, so no second question appears.
    if (ApplicationTerminating.load() || FInQuery)
        return true;
    FInQuery = true;
    TBusyScope busy;
    bool canClose = false;
    bool failed = false;
    QString refusedBy;
    try {
        // Tested before the unattended flags, so an opening project refuses even a close without
        // confirmation.
        if (SheetOpening && SheetOpening()) {
            canClose = false;
            refusedBy = QStringLiteral("a project is opening");
        } else if (CloseWithoutConfirmation.load() || SessionEnding.load()) {
            // Skips the exit question only; the tabs and the windows below are still asked.
            canClose = true;
        } else {
            // An unanswered question must not end a live show: while the
            // show plays the time-out answers Cancel.
            uint32_t flags = MB_OKCANCEL;
            if (ShowPlaying && ShowPlaying())
                flags |= MessageBoxSafeAnswer(IDCANCEL);
            canClose = KTRMessageBox(ExitQuestionText(), QStringLiteral("Confirm closing software"), flags,
                                     ExitQuestionTimeOutMS) == IDOK;
            if (!canClose)
                refusedBy = QStringLiteral("the exit question was answered Cancel");
        }
        // With the flag already set the tabs are not asked again, while the windows still are.
        if (!CloseQueryAccepted.load()) {
            CloseQueryAccepted.store(true);
            if (canClose && TabsCloseQuery && !(canClose = TabsCloseQuery()))
                refusedBy = QStringLiteral("a project was not closed");
        }
        if (canClose && WindowsCloseQuery && !(canClose = WindowsCloseQuery()))
            refusedBy = QStringLiteral("a window was not closed");
    } catch (const std::exception& E) {
        failed = true;
        Write(QStringLiteral("ApplicationCloseQuery Exception: ") + QString::fromStdString(E.what()));
    }
    if (!failed) {
        ApplicationInactive.store(canClose);
        CloseQueryAccepted.store(canClose);
        CloseRequested.store(canClose);
        if (canClose) {
            ApplicationTerminating.store(true);
        } else {
            // A refusal withdraws the unattended request too, so the next attempt asks the exit
            // question again.
            CloseWithoutConfirmation.store(false);
            CloseIssued.store(false);
            Write(QStringLiteral("Closing the program was refused: ") + refusedBy);
        }
    }
    FInQuery = false;
    return canClose;
}

void TApplicationClose::AddStep(const QString& Name, std::function<void()> Run) {
    FSteps.push_back({Name, std::move(Run)});
}

bool TApplicationClose::Shutdown() {
    if (FInShutdown || FShutdownDone)
        return false;
    FInShutdown = true;
    ChangeBusyCount(true);
    ApplicationTerminating.store(true);
    const int64_t start = Now();
    // The list is walked in place, so a step must not call AddStep or ClearSteps.
    for (const TStep& step : FSteps) {
        const QString head = QStringLiteral("Shutting down... (") + step.Name + QStringLiteral(")...");
        if (!step.Name.isEmpty())
            Write(head);
        try {
            // A step without a function is allowed and merely logs its name; calling an empty
            // std::function would throw.
            if (step.Run)
                step.Run();
            if (!step.Name.isEmpty())
                Write(head + QStringLiteral("DONE"));
        } catch (const std::exception& E) {
            Write(QStringLiteral("ApplicationFormClose() Exception: ") + QString::fromStdString(E.what()));
        } catch (...) {
            Write(QStringLiteral("ApplicationFormClose() Exception: unknown"));
        }
    }
    Write(FinalLine(Now() - start));
    ChangeBusyCount(false);
    ApplicationInactive.store(true);
    FInShutdown = false;
    FShutdownDone = true;
    return true;
}

bool ModalLoopRunning() {
    if (EventHandlingRunInProgress() || IsAnyModalDialogShowing() || QApplication::activeModalWidget() ||
        QApplication::activePopupWidget())
        return true;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<TFormKTRDialog*>(w); dialog && dialog->InModalLoop())
            return true;
    return false;
}

void EndModalLoops() {
    BreakEventHandlingRuns();
    // Closing one popup can uncover its parent menu, hence the loop; the bound of 100 ends it when
    // a popup refuses to close.
    for (int i = 0; i < 100 && QApplication::activePopupWidget(); ++i)
        QApplication::activePopupWidget()->close();
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        if (auto* dialog = qobject_cast<TFormKTRDialog*>(*it)) {
            // A dialog that already has a result keeps it; only one still at mrNone gets an answer
            // here.
            if (dialog->InModalLoop() && dialog->ModalResult() == mrNone) {
                const int answer = dialog->QuitAnswer();
                // mrNone means unanswered, so a dialog without a quit answer of its own gets
                // mrCancel.
                dialog->SetModalResult(answer != mrNone ? answer : mrCancel);
            }
        } else if (auto* dialog = qobject_cast<QDialog*>(*it); dialog && dialog->isVisible()) {
            dialog->reject();
        }
    }
}

void ReleaseOpenDialogs() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        // Code run by reject() may destroy the dialog; the pointer then turns null and the
        // deletion below is skipped.
        QPointer<QDialog> dialog = qobject_cast<QDialog*>(*it);
        if (!dialog)
            continue;
        if (dialog->isVisible())
            dialog->reject();
        // Deferred deletion keeps child dialogs later in the list valid for the rest of this walk.
        if (dialog)
            dialog->deleteLater();
    }
}

} // namespace marlith
