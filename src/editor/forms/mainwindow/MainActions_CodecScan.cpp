// The codec scan of the project's media commands.

#include "editor/forms/mainwindow/MainActions_CodecScan.h"

#include "editor/forms/mainwindow/MainActions.h"

#include <algorithm>

namespace marlith {

namespace codecscan {
void Run(const std::function<void()>& F) {
    if (F)
        F();
}
bool Ask(const std::function<bool()>& F) {
    return F && F();
}
} // namespace codecscan

using namespace codecscan;

bool TMainCodecScan::Scan() {
    if (ScanFiltergraphsRekursion || Ask(Hooks.Busy) || Ask(Hooks.Loading) || !Ask(Hooks.ProjectOpen))
        return false;
    ScanFiltergraphsRekursion = true;
    Run(Hooks.PushCursor);
    Run(Hooks.BusyInc);
    Run(Hooks.LockShared);
    bool held = true;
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
    int32_t n = 0, s = 0, c = 0;
    auto finish = [&] {
        release();
        if (n > 0) {
            if (Hooks.Log)
                Hooks.Log(QStringLiteral("Checking used codecs finished (%1 of %2 changed)").arg(c).arg(s));
            if (Hooks.ShowResult)
                Hooks.ShowResult(QStringLiteral("%1 of %2 stream-configurations changed").arg(c).arg(s),
                                 QStringLiteral("Checking used codecs finished"), BoxTimeOutMS);
        }
        ScanFiltergraphsRekursion = false;
    };
    try {
        int32_t total = 0;
        std::vector<TCodecScanCommand> commands = Hooks.Commands ? Hooks.Commands(total) : std::vector<TCodecScanCommand>{};
        for (size_t i = 0; i < commands.size(); ++i) {
            ++n;
            const TCodecScanCommand& cmd = commands[i];
            if (cmd.HasMedia && cmd.Recheck) {
                ++s;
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
            if (i + 1 < commands.size() && Ask(Hooks.EscapeDown) && Hooks.AskYesNo) {
                // No lock waits on the question: the commands are taken
                // again after it and the scan goes on behind the one just
                // checked (it ends when that one is gone).
                const void* visited = cmd.Identity;
                Run(Hooks.UnlockShared);
                locked = false;
                const bool cancel =
                    Hooks.AskYesNo(QStringLiteral("Do you want to cancel the scan of used codecs?"),
                                   QStringLiteral("You pressed escape..."),
                                   BoxTimeOutMS) != TCodecScanAnswer::No;
                Run(Hooks.LockShared);
                locked = true;
                if (cancel)
                    break;
                commands = Hooks.Commands ? Hooks.Commands(total) : std::vector<TCodecScanCommand>{};
                const auto again =
                    std::find_if(commands.begin(), commands.end(),
                                 [&](const TCodecScanCommand& C) { return C.Identity == visited; });
                if (!visited || again == commands.end())
                    break;
                i = size_t(again - commands.begin());
            }
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return true;
}

void BindCodecScanAction(TMainActionRegistry& Actions, TMainCodecScan& Scan) {
    Actions.Bind(QStringLiteral("Action_EditMode_Function_CheckFiltergraphs"), [&Scan] { Scan.Scan(); });
}

} // namespace marlith
