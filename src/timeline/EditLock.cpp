#include "timeline/EditLock.h"

#include "model/project/CommandList_Manager_Projekt.h"
#include "model/commands/ShowModel_Interfaces.h"

namespace marlith {

bool LockPlaybackOnly(TMehrSpurControlView& Timeline) {
    if (Timeline.SpurBearbeitungsModus() == SBM_Locked)
        return false;
    const QString marker = QLatin1String(EditLockSentinel);
    TMehrSpurProjekt* p = Timeline.MehrSpurProjekt();
    const QString stored = p ? p->EnableEditPassword() : QString();
    // The marker makes the edit-state setter lock without asking; it clears
    // the project's password on the way, which is put back afterwards.
    if (p)
        p->SetEnableEditPasswordHash(marker);
    Timeline.SetSpurBearbeitungsModus(SBM_Locked);
    if (p)
        p->SetEnableEditPasswordHash(stored == marker ? QString() : stored);
    return Timeline.SpurBearbeitungsModus() == SBM_Locked;
}

} // namespace marlith
