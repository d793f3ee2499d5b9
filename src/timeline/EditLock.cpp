#include "timeline/EditLock.h"

#include "model/project/CommandList_Manager_Projekt.h"
#include "model/commands/ShowModel_Interfaces.h"
#include "timeline/MehrSpurControlHost.h"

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

bool EditingLockedRefuses(const TMehrSpurProjekt* Projekt, const QString& What) {
    const TMehrSpurControlView* c = Projekt ? Projekt->MehrSpurControl() : nullptr;
    if (!c || c->SpurBearbeitungsModus() != SBM_Locked)
        return false;
    MehrSpurControlHost().EditLockedRefused(What);
    return true;
}

} // namespace marlith
