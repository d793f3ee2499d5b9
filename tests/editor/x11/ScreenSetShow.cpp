// The commands of the screen set's generated show, in a file of their own:
// the object track's command header and the settings dialog's headers each
// name some renderer records, so they are not compiled together.

#include "ScreenSetShow.h"

#include "control/Control_Commands.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Class.h"
#include "scene/Quovanta_LoadObjectCommand.h"

namespace marlith::test {

void AddScreenSetCommands(TCommandListmanager* Manager) {
    for (int k = 0; k < 4; ++k) {
        auto* marker = NewCommand<TControlCommand>(Manager);
        marker->SetAddress(0);
        marker->SetChannelNr(k % 2);
        marker->SetStartZeit(int64_t(20000000) + k * 60000000);
        marker->SetID(QStringLiteral("Cue %1").arg(k + 1));
        marker->SetComment(QStringLiteral("Scene %1 begins").arg(k + 1));
    }
    auto* load = NewCommand<TQuovantaObjectLoadObjectCommand>(Manager);
    load->SetAddress(0);
    load->SetStartZeit(30000000);
    load->SetDauer(150000000);
    load->SetComment(QStringLiteral("Backdrop"));
    Manager->UpdateLists(true, true);
}

} // namespace marlith::test
