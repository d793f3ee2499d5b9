#pragma once

// The value objects of the running program's scene devices, found by kind
// and device address for remote commands, the show network's interactivity
// messages and capture-input commands.

#include "interactivity/ZRL_InteractivityManagementClasses.h"

namespace marlith::app {

// The object device of the address owns the object kinds (colour, alpha,
// position, rotation, scaling, shader), the mask-coordinate device of the
// address the mask kinds (position, rotation, scaling). Nothing while no
// scene manager exists.
class TProgramInteractivityValues final : public TInteractivityValueLookup {
public:
    TZRL_InteractivityValueClass* FindValueObject(TZRL_InteractivityValueClassType Type,
                                                  int32_t DestAddress) const override;
};

// Installs the program's lookup (main thread, at start-up) and takes it
// away again before the media manager goes.
void InstallInteractivityValuesWiring();
void RemoveInteractivityValuesWiring();

} // namespace marlith::app
