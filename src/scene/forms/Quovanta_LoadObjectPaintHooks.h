#pragma once

namespace marlith {

// Gives the load command's timeline drawing the object track's film strips,
// icon cells, paint rectangle and the program's display colours.
void InstallQuovantaLoadObjectPaintHooks();

} // namespace marlith
