// The server host's answers that follow from the multi-head preset and the
// device states it reports.

#include "network/shownet/KTR_LAN_ServerHost.h"

#include "core/Globale_Definitionen_FileTypes.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/ZRL_SoftedgeMask_Manager.h"
#include "multihead/ZRL_Warp_Manager.h"
#include "network/shownet/KTR_LAN_ServerClientsList.h"

#include <QFileInfo>

namespace marlith {

QString TKTRLANServerHost::MultiheadConfigurationString(const TKTRLANServerClientsListItem& Client) const {
    return TKTR_LANConnectionManager::BuildMultiheadConfigurationString(MultiheadPreset(), Client);
}

QStringList TKTRLANServerHost::MultiheadPresetFiles() const {
    const TZRL_MultiAdapterPresentationConfiguration_Preset* preset = MultiheadPreset();
    QStringList files;
    if (!preset)
        return files;
    // A name becomes the file in its kind's folder (names with an existing
    // folder stay where they are); only files that exist are listed.
    const auto add = [&files](QString Name, bool Mask, const TFileTypeDescr* Ending) {
        if (Name.trimmed().isEmpty())
            return;
        const bool ok = Mask ? TZRL_SoftedgeMaskConfiguration_Manager::CheckSoftedgeMaskFileName(Name)
                             : TZRL_WarpConfiguration_Manager::CheckWarpFileName(Name, *Ending);
        if (ok && QFileInfo(Name).isFile() && !files.contains(Name, Qt::CaseInsensitive))
            files << Name;
    };
    for (int h = 0; h < preset->AdaptersCount(); ++h) {
        const TZRL_MultiAdapterPresentationConfiguration_Preset::THead head = preset->AdapterConfigCopy(h);
        if (head.WarpEnabled)
            add(head.WarpName, false, &WarpFileType());
        for (int a = 0; a < ZRL_ViewportSoftedgeAreaCount; ++a) {
            if (!head.ActuallyUsingSoftedgeArea[a])
                continue;
            if (head.SoftedgeMaskWarpEnabled[a])
                add(head.SoftedgeMaskWarpName[a], false, &SoftedgeWarpFileType());
            add(head.SoftedgeMaskName[a], true, nullptr);
        }
    }
    return files;
}

QString TKTRLANServerHost::DevicesONOFFStatusString() const {
    return TKTR_LANConnectionManager::BuildSendDevicesONOFFStatusString(
        [this](int Field) { return DeviceStatusField(Field); });
}

} // namespace marlith
