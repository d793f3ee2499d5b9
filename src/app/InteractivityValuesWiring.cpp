#include "app/InteractivityValuesWiring.h"

#include "model/clock/GlobalMedia_Manager.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_Manager.h"

namespace marlith::app {

namespace {

TProgramInteractivityValues ProgramValues;

} // namespace

TZRL_InteractivityValueClass* TProgramInteractivityValues::FindValueObject(TZRL_InteractivityValueClassType Type,
                                                                           int32_t DestAddress) const {
    TGlobalMediaManager* gmm = GlobalMediaManager();
    auto* scene = gmm ? dynamic_cast<TQuovantaManager*>(gmm->QuovantaManager()) : nullptr;
    TQuovanta_ObjectDevice* device = scene ? scene->GetQuovanta_ObjectDevice(DestAddress) : nullptr;
    return device ? device->InteractivityValue(Type) : nullptr;
}

void InstallInteractivityValuesWiring() {
    SetInteractivityValueLookup(&ProgramValues);
}

void RemoveInteractivityValuesWiring() {
    if (InteractivityValueLookup() == &ProgramValues)
        SetInteractivityValueLookup(nullptr);
}

} // namespace marlith::app
