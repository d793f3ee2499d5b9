#include "ui/SystemMasterVolumeSetting.h"

#include "platform/sound/SystemMasterVolume.h"
#include "ui/UiSettings.h"

namespace marlith {

QString LoadMasterMixerDeviceSetting()
{
    const QString Device =
        UiSettings()
            .ReadString(QLatin1String(GlobalSettingsSection), QLatin1String(MasterMixerDeviceKey),
                        QStringLiteral("default"))
            .trimmed();
    SetMasterMixerDevice(Device);
    return MasterMixerDevice();
}

} // namespace marlith
