#pragma once

#include <QString>

namespace marlith::os {

// Asks the login manager (systemd-logind, over the system D-Bus) to power
// the computer off, without asking the user. False with the reason when the
// bus or the login manager refuses.
bool RequestSystemPowerOff(QString& ErrorText);

} // namespace marlith::os
