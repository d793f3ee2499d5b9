// The main window's shutdown steps and the installed close of the program.

#include "core/GlobalRegistry_Manager.h"
#include "editor/forms/windows/ApplicationClose.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/windows/WindowManager_Widgets.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "ui/ApplicationStyles.h"
#include "ui/WindowFramework.h"
#include "ui/forms/Form_Editor.h"
#include "ui/forms/Form_KTR.h"

#include <QApplication>
#include <QPointer>
#include <exception>
#include <vector>

namespace marlith {

namespace {
// Not owned: whoever installs the object keeps it alive and installs null before destroying it.
TApplicationClose* ProgramApplicationClose = nullptr;
} // namespace

TApplicationClose* InstalledApplicationClose() {
    return ProgramApplicationClose;
}

void InstallApplicationClose(TApplicationClose* Close) {
    ProgramApplicationClose = Close;
}

bool AskFileTabsToClose(TForm_Editor& Editor) {
    // The count is read anew on each pass, since a sheet's question can run code that changes the
    // tabs.
    for (int i = 0; i < Editor.DateiSheetCount(); ++i)
        if (TDateiSheet* sheet = Editor.DateiSheet(i)) {
            // Starts as yes, so a sheet that leaves the variable alone agrees to close.
            bool canClose = true;
            sheet->CloseQuery(&Editor, canClose);
            if (!canClose)
                return false;
        }
    return true;
}

bool AskOpenWindowsToClose(const QWidget* Main) {
    // The list is taken first: a window's question may open or close others.
    std::vector<QPointer<TFormKTR>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TFormKTR*>(w); form && form != Main && form->isVisible())
            windows.emplace_back(form);
    // A window destroyed by an earlier question reads as null and is skipped; one merely hidden
    // since then is still asked.
    for (const QPointer<TFormKTR>& form : windows)
        if (form && !form->AskCloseQuery())
            return false;
    return true;
}

// Nobody is asked then: each modified project keeps its edits in a
// recovery copy beside it, the project file itself stays as it was.
bool TMainWindowShowModelServices::UnattendedShutdown() const {
    // CloseQuery clears CloseWithoutConfirmation when it refuses, so a later attended close is not
    // taken for an unattended one.
    return SessionEnding.load() || CloseWithoutConfirmation.load();
}

// Only registers the steps; nothing here runs before Close.Shutdown(). Wm is kept as a plain
// pointer and must outlive that call, whereas the main window may go earlier because its steps
// check a QPointer.
void AddMainWindowShutdownSteps(TApplicationClose& Close, TFormMehrspurEditor& Main, TWindowManager* Wm,
                                const TShutdownServices& Services) {
    QPointer<TFormMehrspurEditor> main(&Main);
    // Holds Close by reference and is stored in one of its steps, so Close must stay at the same
    // address until the shutdown is over.
    auto log = [&Close](const QString& Text) {
        if (Close.Log)
            Close.Log(Text);
        else
            LogEditorMessage(Text);
    };
    Close.AddStep(QString(), [main] {
        if (!main)
            return;
        for (QWidget* panel : {main->Panel_YFine, main->Panel_XFine, main->Panel_Unten_Grid, main->Panel_LocatorAndAreaInfo})
            if (panel)
                panel->hide();
    });
    Close.AddStep(QString(), [] {
        if (TGlobalMediaManager* gmm = GlobalMediaManager())
            gmm->SetStatus(msStopped);
    });
    // An empty service adds no step at all, so the log shows no line for a part the program lacks.
    if (Services.StopWaveEditor)
        Close.AddStep(QString(), Services.StopWaveEditor);
    Close.AddStep(QStringLiteral("Closing opened dialogs"), [] { ReleaseOpenDialogs(); });
    // Runs before the windows are hidden and floated further down, so the stored arrangement is
    // the one the user left.
    Close.AddStep(QString(), [Wm] {
        if (Wm)
            Wm->SaveWindowSettings(-1);
        WindowManagerRequest.store(4);
    });
    // Only prepares the manager; the object lives on until the last step because the steps between
    // may still use it.
    Close.AddStep(QStringLiteral("Prepare GlobalMEDIA manager"), [] {
        if (TGlobalMediaManager* gmm = GlobalMediaManager())
            gmm->Before_ShutDown();
    });
    if (Services.PrepareStreamingManager)
        Close.AddStep(QStringLiteral("Prepare streamingMEDIA manager"), Services.PrepareStreamingManager);
    Close.AddStep(QStringLiteral("Closing opened projects"), [main] {
        if (main)
            main->Close_AllSheets();
    });
    // Entries still queued are dropped: nobody will open them.
    Close.AddStep(QString(), [] {
        if (TGlobalRegistryManager* reg = GlobalRegistryManager()) {
            QString text;
            // The body is empty because the call itself fetches the next entry; false ends the
            // loop once none is left.
            while (reg->GetNextCommandToExecute(text, false)) {
            }
        }
    });
    Close.AddStep(QString(), [] { SaveApplicationStyleSettings(); });
    if (Services.ShutDownNETClient)
        Close.AddStep(QStringLiteral("Shutdown KTR NET client"), Services.ShutDownNETClient);
    if (Services.SaveExplorerCache)
        Close.AddStep(QStringLiteral("Saving explorer cache"), Services.SaveExplorerCache);
    if (Services.SaveTextureCache)
        Close.AddStep(QStringLiteral("Saving texture cache"), Services.SaveTextureCache);
    // Every window stores its settings, the last first; one that fails
    // keeps none of the others from storing theirs.
    Close.AddStep(QString(), [Wm, main, log] {
        // Collected before any window is told to close, with guarded pointers, because one
        // window's FormWillBeClosed may destroy another.
        std::vector<QPointer<TFormKTR>> forms;
        if (Wm) {
            for (TWmWindow* w : Wm->ApplicationFormsList())
                if (auto* ww = dynamic_cast<TWmWidgetWindow*>(w))
                    if (auto* ktr = qobject_cast<TFormKTR*>(ww->Widget()))
                        forms.emplace_back(ktr);
        } else if (main) {
            // Without a window manager there is no list to walk, so just the main window stores
            // its settings.
            forms.emplace_back(main.data());
        }
        for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
            TFormKTR* form = *it;
            if (!form)
                continue;
            // Read beforehand, because the messages after the call need the caption even if the
            // window is gone by then.
            const QString caption = form->windowTitle();
            log(QStringLiteral("Shutting down... (WillBeClosed: ") + caption + QStringLiteral(")..."));
            // Caught per window: left to Shutdown's own handler, one exception would end this
            // whole step and skip the remaining windows.
            try {
                form->FormWillBeClosed();
                log(QStringLiteral("Shutting down... (WillBeClosed: ") + caption + QStringLiteral(")...OK"));
            } catch (const std::exception& E) {
                log(QStringLiteral("Shutting down... Exception in FormWillBeClosed(") + caption + QStringLiteral("): ") +
                    QString::fromStdString(E.what()));
            }
        }
    });
    // Every window but the main one is hidden and a docked one floats at its
    // bounds, so none is destroyed inside another; the list is then emptied.
    Close.AddStep(QString(), [Wm, disconnect = Services.DisconnectTextureCacheHints] {
        if (Wm) {
            const auto& list = Wm->ApplicationFormsList();
            for (auto it = list.rbegin(); it != list.rend(); ++it) {
                TWmWindow* w = *it;
                // The main window is neither hidden nor floated here, though Clear() below drops
                // it from the list with the others.
                if (w->Kind() == TWmKind::Main)
                    continue;
                if (w->Visible())
                    w->SetVisible(false);
                if (!w->Floating())
                    w->Float(w->Bounds());
            }
            // Has to follow the steps that save the arrangement and the window settings, as both
            // work from the window manager's contents.
            Wm->Clear();
        }
        // The step holds its own copy of this function, since Services may be the temporary
        // default argument, gone long before the shutdown runs.
        if (disconnect)
            disconnect();
    });
    // Stays last: earlier steps fetch the manager again to stop playback and prepare it, and
    // closing projects may need it as well.
    Close.AddStep(QStringLiteral("Releasing global media manager"), [] {
        if (TGlobalMediaManager* gmm = GlobalMediaManager())
            delete gmm;
    });
}

} // namespace marlith
