// The codec scan of the project's media commands.

#include "editor/forms/mainwindow/MainActions_CodecScan.h"

#include "editor/forms/mainwindow/MainActions.h"

#include <algorithm>

namespace marlith {

namespace codecscan {
// An unset hook is skipped, so a caller can leave out the cursor, lock or refresh steps it does
// not need.
void Run(const std::function<void()>& F) {
    if (F)
        F();
}
// An unset question counts as no: without Busy the scan may start, without ProjectOpen it never
// does.
bool Ask(const std::function<bool()>& F) {
    return F && F();
}
} // namespace codecscan

using namespace codecscan;

// Walks the commands under the shared lock and rechecks those that have media, then reports the
// counts through finish. False means only that the scan was refused at the start; a cancelled or
// stopped scan still returns true, and an exception is passed on after the cleanup.
bool TMainCodecScan::Scan() {
    // The flag is tested first, so a nested call asks no hooks. All refusals come before the
    // cursor, busy counter and lock are touched, so there is nothing to undo.
    if (ScanFiltergraphsRekursion || Ask(Hooks.Busy) || Ask(Hooks.Loading) || !Ask(Hooks.ProjectOpen))
        return false;
    ScanFiltergraphsRekursion = true;
    Run(Hooks.PushCursor);
    Run(Hooks.BusyInc);
    Run(Hooks.LockShared);
    bool held = true;
    // Tells release whether the lock is held at this moment; it is false while the escape question
    // is open, so an exception from there does not unlock twice.
    bool locked = true;
    // Gives back the lock, the busy counter and the cursor in this order,
    // once, before the result is shown.
    auto release = [&] {
        if (!held)
            return;
        held = false;
        if (locked)
            Run(Hooks.UnlockShared);
        locked = false;
        Run(Hooks.BusyDec);
        Run(Hooks.PopCursor);
    };
    int32_t n = 0, s = 0, c = 0, total = 0;
    // How the scan ended: a scan that did not visit every command says so
    // and where it stopped, so its counts are not taken for the whole list.
    enum class TEnd { Finished, Cancelled, ListChanged, Failed } end = TEnd::Finished;
    auto finish = [&] {
        release();
        // A scan that visited no command ends without a log line or box.
        if (n > 0) {
            QString caption = QStringLiteral("Checking used codecs finished");
            QString where;
            switch (end) {
            case TEnd::Finished:
                break;
            case TEnd::Cancelled:
                caption = QStringLiteral("Checking used codecs cancelled");
                where = QStringLiteral("cancelled after command %1 of %2").arg(n).arg(total);
                break;
            case TEnd::ListChanged:
                caption = QStringLiteral("Checking used codecs stopped");
                where = QStringLiteral("stopped after command %1 of %2: the commands changed meanwhile")
                            .arg(n)
                            .arg(total);
                break;
            case TEnd::Failed:
                caption = QStringLiteral("Checking used codecs failed");
                where = QStringLiteral("failed at command %1 of %2").arg(n).arg(total);
                break;
            }
            const QString counts = QStringLiteral("%1 of %2").arg(c).arg(s);
            // With 5 commands, cancelled after the third, 2 rechecked and 1 changed, the text in
            // brackets is "1 of 2 changed, cancelled after command 3 of 5".
            if (Hooks.Log)
                Hooks.Log(caption + QStringLiteral(" (") + counts + QStringLiteral(" changed") +
                          (where.isEmpty() ? QString() : QStringLiteral(", ") + where) + QLatin1Char(')'));
            if (Hooks.ShowResult)
                Hooks.ShowResult(counts + QStringLiteral(" stream-configurations changed") +
                                     (where.isEmpty() ? QString() : QStringLiteral(" (") + where + QLatin1Char(')')),
                                 caption, BoxTimeOutMS);
        }
        // Cleared last, so a scan triggered while the result box is open is still refused.
        ScanFiltergraphsRekursion = false;
    };
    try {
        std::vector<TCodecScanCommand> commands = Hooks.Commands ? Hooks.Commands(total) : std::vector<TCodecScanCommand>{};
        for (size_t i = 0; i < commands.size(); ++i) {
            ++n;
            const TCodecScanCommand& cmd = commands[i];
            if (cmd.HasMedia && cmd.Recheck) {
                ++s;
                // Here s already includes this command, while c holds only the changes before it.
                if (Hooks.Log)
                    Hooks.Log(QStringLiteral("Checking used codecs of command %1 of %2 (%3 streams, %4 changed)...")
                                  .arg(n)
                                  .arg(total)
                                  .arg(s)
                                  .arg(c));
                if (cmd.Recheck()) {
                    ++c;
                    Run(Hooks.SetFileDirty);
                }
                Run(Hooks.RefreshWindowsIfDue);
            }
            // Escape is not polled after the last command, where nothing is left to cancel.
            if (i + 1 < commands.size() && Ask(Hooks.EscapeDown) && Hooks.AskYesNo) {
                // No lock waits on the question: the commands are taken
                // again after it and the scan goes on behind the one just
                // checked (it ends when that one is gone).
                const void* visited = cmd.Identity;
                Run(Hooks.UnlockShared);
                locked = false;
                // Only No continues; every other answer cancels.
                const bool cancel =
                    Hooks.AskYesNo(QStringLiteral("Do you want to cancel the scan of used codecs?"),
                                   QStringLiteral("You pressed escape..."),
                                   BoxTimeOutMS) != TCodecScanAnswer::No;
                Run(Hooks.LockShared);
                locked = true;
                if (cancel) {
                    end = TEnd::Cancelled;
                    break;
                }
                // Replacing the list ends the life of the element cmd refers to, which is why its
                // identity was copied beforehand.
                commands = Hooks.Commands ? Hooks.Commands(total) : std::vector<TCodecScanCommand>{};
                const auto again =
                    std::find_if(commands.begin(), commands.end(),
                                 [&](const TCodecScanCommand& C) { return C.Identity == visited; });
                // A null identity cannot single out a command, so it ends the scan even if an
                // entry matches.
                if (!visited || again == commands.end()) {
                    end = TEnd::ListChanged;
                    break;
                }
                // The loop's increment then moves past the visited command: if it was at index 2
                // and is now at 4, the scan goes on at 5.
                i = size_t(again - commands.begin());
            }
        }
    } catch (...) {
        end = TEnd::Failed;
        finish();
        throw;
    }
    finish();
    return true;
}

// The handler keeps a reference to Scan, which must outlive the binding.
void BindCodecScanAction(TMainActionRegistry& Actions, TMainCodecScan& Scan) {
    Actions.Bind(QStringLiteral("Action_EditMode_Function_CheckFiltergraphs"), [&Scan] { Scan.Scan(); });
}

} // namespace marlith
