#include "devices/DMX_Commands.h"

#include "devices/DMX_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/commands/ShowModel_Interfaces.h"

#include <algorithm>
#include <cmath>

namespace marlith {

TSpurControlClass DMXSpurControlClass() {
    static const TSpurControlClassFacts Info("TDMXSpurControl", CustomSubTracksSpurControlClass(), 0,
                                             DMXDeviceCount - 1, "DMX");
    return &Info;
}

const std::vector<TCommandClass>& DMXSubTrackOrderList() {
    static const std::vector<TCommandClass> order{TDMXFadeValueCommand::Class()};
    return order;
}

void RegisterDMXCommandClasses() {
    static const bool done = [] {
        RegisterCommandClass(TDMXFadeValueCommand::Class());
        std::vector<TCommandClass> classes;
        RegisterSubTrackCommandClasses(DMXSubTrackOrderList(), &classes);
        return true;
    }();
    (void)done;
}

int64_t DMXValueLimitForByteSize(int32_t ValueByteSize) {
    switch (ValueByteSize) {
    case 2:
        return 65535;
    case 3:
        return 16777215;
    case 4:
        return 4294967295LL;
    default:
        return 255;
    }
}

int64_t DMXStepFactorForByteSize(int32_t ValueByteSize) {
    switch (ValueByteSize) {
    case 2:
        return 256;
    case 3:
        return 65536;
    case 4:
        return 16777216;
    default:
        return 1;
    }
}

namespace dmxcmd {

int32_t DeviceByteSize(int32_t Address) {
    TDMXManager* m = GlobalDMXManager();
    TDMXDevice* d = m ? m->GetDMXDevive(Address) : nullptr;
    return d ? d->ValueByteSize() : 1;
}

} // namespace dmxcmd

TCommandClass TDMXCustomFadeValueCommand::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TDMXCustomFadeValueCommand>(
        "TDMXCustomFadeValueCommand", TCustomSubTrackFadeValuesCommand::Class(),
        [](TCommandClassFacts& F) { F.CommandSpurTypInfo = "DMX-track"; });
    return &Info;
}

TCommandClass TDMXFadeValueCommand::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TDMXFadeValueCommand>(
        "TDMXFadeValueCommand", TDMXCustomFadeValueCommand::Class(), [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 88;
            F.CommandName = "DMX command";
            F.CommandSpurTypInfo = "DMX-track";
            F.SpurControlClass = DMXSpurControlClass();
            F.DeviceControlClass = &TDMXDevice::ClassInfoData;
            F.MINAddress = 0;
            F.MAXAddress = DMXDeviceCount - 1;
            F.SubTrackNr = 0;
            F.HasSubTrackCell = true;
        });
    return &Info;
}

void TDMXFadeValueCommand::SetValue(int32_t Index, float Wert) {
    const double limit = double(DMXValueLimitForByteSize(dmxcmd::DeviceByteSize(Address())));
    const double v = std::isnan(Wert) ? 0.0 : std::clamp(double(Wert), 0.0, limit);
    TCustomSubTrackFadeValuesCommand::SetValue(Index, float(std::min(v, double(MaxValue(Index)))));
}

void TDMXFadeValueCommand::Add_Value(float& ResultValue, int32_t Steps, int32_t Index) {
    if (Index != 0)
        return;
    const double step = (ShowModelServices().SwapYFineModeChecked() ? 1.0 : 10.0) *
                        double(DMXStepFactorForByteSize(dmxcmd::DeviceByteSize(Address())));
    double value = double(ResultValue) + double(Steps) * step;
    const double def = DefaultValue(Index);
    TCommandListmanager* m = ParentCommandListManager();
    if (m && m->SelectedCommandsCount() == 1 && value > def - step && value < def + step)
        value = def;
    ResultValue = float(std::clamp(value, double(MinValue(Index)), double(MaxValue(Index))));
}

} // namespace marlith
