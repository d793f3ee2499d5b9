// The modifier image tables of the renderer, by enumeration position.

#include "scene/Quovanta_ModifierTables.h"

#include "render/devices/ZRL_Renderer_Types_DeviceStatus.h"
#include "render/devices/ZRL_Renderer_Types_Tables.h"

namespace marlith {

// Translates between the positions a command keeps and the identifiers that are stored, and looks
// up the display texts. A position is checked against its table's count before it is cast or used
// as an index, so target 16 gives -1 as an identifier and an empty text. On the way back the
// renderer's lookup decides whether an identifier is known.
int32_t QuovantaModifierTargetToID(int32_t Target) {
    return Target >= 0 && Target < QuovantaModifierTargetCount
               ? ModifierImageTargetToID(TModifierImageTarget(Target))
               : -1;
}

int32_t QuovantaModifierSourceToID(int32_t Source) {
    return Source >= 0 && Source < QuovantaModifierSourceCount
               ? ModifierImageSourceToID(TModifierImageSource(Source))
               : -1;
}

// The answer is a position, and 0 is a valid one, so a caller has to test for -1 and not for zero.
int32_t QuovantaModifierTargetFromID(int32_t ID) {
    TModifierImageTarget t{};
    return ModifierImageTargetFromIDValue(ID, t) ? int32_t(t) : -1;
}

int32_t QuovantaModifierSourceFromID(int32_t ID) {
    TModifierImageSource s{};
    return ModifierImageSourceFromIDValue(ID, s) ? int32_t(s) : -1;
}

QString QuovantaModifierTargetText(int32_t Target) {
    return Target >= 0 && Target < QuovantaModifierTargetCount ? ModifierImageTargetNames[size_t(Target)]
                                                               : QString();
}

QString QuovantaModifierSourceText(int32_t Source) {
    return Source >= 0 && Source < QuovantaModifierSourceCount
               ? ModifierImageSourceTable[size_t(Source)].Descr
               : QString();
}

QString QuovantaImageAddressingText(int32_t Addressing) {
    return Addressing >= 0 && Addressing < QuovantaImageAddressingCount
               ? ImageAddressingNames[size_t(Addressing)]
               : QString();
}

} // namespace marlith
