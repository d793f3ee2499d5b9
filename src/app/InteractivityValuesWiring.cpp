/*
 * Turns a value kind and a device address into the scene's value object, and registers itself as
 * the program's lookup for this. Each query walks afresh from media manager to scene manager to
 * device, keeping nothing between calls. A missing link in that chain gives null.
 */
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
    if (!scene)
        return nullptr;
    // The mask kinds move the mask coordinates of the address, which blend
    // their own inputs into their fades.
    switch (Type) {
    case ivct_Mask_Position:
    case ivct_Mask_Rotation:
    case ivct_Mask_Scaling: {
        TQuovanta_MaskCoordsDevice* mask = scene->GetQuovanta_MaskCoordsDevice(DestAddress);
        if (!mask)
            return nullptr;
        return Type == ivct_Mask_Position   ? mask->InteractivityValue_Position()
               : Type == ivct_Mask_Rotation ? mask->InteractivityValue_Rotation()
                                            : mask->InteractivityValue_Scaling();
    }
    // Kinds other than the three mask ones go to the object device, which picks the value by kind
    // itself.
    default:
        break;
    }
    TQuovanta_ObjectDevice* device = scene->GetQuovanta_ObjectDevice(DestAddress);
    return device ? device->InteractivityValue(Type) : nullptr;
}

void InstallInteractivityValuesWiring() {
    SetInteractivityValueLookup(&ProgramValues);
}

void RemoveInteractivityValuesWiring() {
    // Clears the lookup only while it is still this one, so another installed since stays.
    if (InteractivityValueLookup() == &ProgramValues)
        SetInteractivityValueLookup(nullptr);
}

} // namespace marlith::app
