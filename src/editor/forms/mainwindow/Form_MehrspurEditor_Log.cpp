// The display side of the program's log routine and the status-bar hint.

#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/MainThread.h"
#include "editor/forms/tools/Form_HintText.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "ui/WindowFramework.h"
#include "ui/forms/RefreshWindows.h"

#include <QAction>
#include <QLabel>
#include <QStatusBar>

namespace marlith {

// In the main window's unit, beside the instance it guards: whether the main
// window exists, asked under its instance lock.
bool MainWindowExistsGuarded();

void MainWindowLogDisplay(const QString& LineText, bool ProcessMessages) {
    // Log lines are written for whoever reads the log (its file and the "Log"
    // window): source tags, thread ids, result codes. The status bar shows
    // what is said to the operator (SayToOperator, the menus' hints), so a
    // message there is not pushed out by the next log line. The refresh hook
    // still brings a pending message to the bar during long work. The window
    // is asked for only under its instance lock: another thread's line never
    // meets a window being destroyed.
    if (StartupFinished.load() && MainWindowExistsGuarded()) {
        TRefreshHookProc none = nullptr;
        RefreshHook.compare_exchange_strong(none, &TFormMehrspurEditor::UpdateStatusBarTempHint);
    } else {
        RefreshHook.store(nullptr);
    }
    if (!IsMainThread() || !ApplicationActive.load())
        return;
    if (!StartupFinished.load())
        ShowSplashHint(LineText);
    if (ProcessMessages && ApplicationClosing())
        RefreshWindowsNow();
    else
        RefreshWindowsIfDue();
}

void LogEditorMessage(const QString& Text, bool ProcessMessages) {
    CallLogHook(Text, true, QStringLiteral("KTR Multitrack-Editor"), ProcessMessages || ApplicationClosing());
}

void TFormMehrspurEditor::SetTempHint(const QString& Text) {
    if (!FVisibleForHints.load())
        return;
    std::lock_guard guard(CS_SetCaption);
    if (Text == FTempHint)
        return;
    FTempHint = Text;
    FTempHintPending = 1;
}

QString TFormMehrspurEditor::TempHint() const {
    std::lock_guard guard(CS_SetCaption);
    return FTempHint;
}

bool TFormMehrspurEditor::TempHintPending() const {
    std::lock_guard guard(CS_SetCaption);
    return FTempHintPending > 0;
}

void TFormMehrspurEditor::UpdateStatusBarTempHint() {
    TFormMehrspurEditor* main = Instance();
    if (!main || !IsMainThread() || !main->isVisible())
        return;
    QString hint;
    {
        std::lock_guard guard(main->CS_SetCaption);
        if (main->FTempHintPending <= 0)
            return;
        main->FTempHintPending = 0;
        hint = main->FTempHint;
    }
    QString shown = hint;
    shown.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    main->FStatusPanelHint->setText(QLatin1Char(' ') + shown);
    main->statusBar()->setToolTip(hint);
}

void TFormMehrspurEditor::ApplicationEventsHint(const QString& Hint) {
    if (ProgramNotReady())
        return;
    if (!Hint.isEmpty())
        SetTempHint(Hint);
    if (FHintWindow)
        FHintWindow->SetHintText(Hint, false);
}

QString TFormMehrspurEditor::EditingLockedText(const QString& What) const {
    auto caption = [](QAction* A) { return A ? QString(A->text()).remove(QLatin1Char('&')) : QString(); };
    QAction* lock = FActions ? FActions->Action(QStringLiteral("Action_EditMode_Lock")) : nullptr;
    QAction* unlock = FActions ? FActions->Action(QStringLiteral("Action_EditMode_UnLock")) : nullptr;
    QString how = QStringLiteral("menu Edit, \"") + caption(unlock) + QLatin1Char('"');
    if (unlock && !unlock->shortcut().isEmpty())
        how = unlock->shortcut().toString(QKeySequence::NativeText) + QStringLiteral(" (") + how + QLatin1Char(')');
    return What + QStringLiteral(" refused: the project is locked (\"") + caption(lock) +
           QStringLiteral("\"). Unlock with ") + how + QLatin1Char('.');
}

void TFormMehrspurEditor::SayToOperator(const QString& Text) {
    LogEditorMessage(Text);
    SetTempHint(Text);
    UpdateStatusBarTempHint();
    if (FHintWindow)
        FHintWindow->SetHintText(Text, false);
}

void TFormMehrspurEditor::SayEditingLocked(const QString& What) {
    SayToOperator(EditingLockedText(What));
}

void TFormMehrspurEditor::SetActionHintFrom(QAction* Action, QAction* Source, bool CopyTag,
                                            bool CopyOnExecute) {
    if (!Action || !Source)
        return;
    if (CopyOnExecute) {
        QObject::disconnect(Action, &QAction::triggered, nullptr, nullptr);
        QObject::connect(Action, &QAction::triggered, Source, &QAction::trigger);
    }
    Action->setIcon(Source->icon());
    QString caption = Action->text();
    caption.remove(QLatin1Char('&'));
    const QString hint = caption + QStringLiteral("   ") +
                         Action->shortcut().toString(QKeySequence::NativeText) + QStringLiteral("\r\n") +
                         Source->statusTip();
    Action->setStatusTip(hint);
    Action->setToolTip(hint);
    if (CopyTag)
        Action->setData(Source->data());
}

} // namespace marlith
