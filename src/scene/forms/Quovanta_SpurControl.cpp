#include "scene/forms/Quovanta_SpurControl.h"

#include "model/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpurControl.h"

namespace marlith {

TQuovantaCustomSpurControl::TQuovantaCustomSpurControl(TBaseCustomMehrSpurControl* Timeline, QWidget* SpurPanel,
                                                       const std::vector<TCommandClass>& Order,
                                                       const std::vector<TCommandClass>& Classes)
    : TCustomSubTracksSpurControl(Timeline, SpurPanel, Order, Classes) {}

namespace {

// The lists exist once the command classes are registered.
const std::vector<TCommandClass>& Registered(const std::vector<TCommandClass>& (*List)()) {
    RegisterQuovantaCommandClasses();
    return List();
}

} // namespace

TQuovantaGlobalSpurControl::TQuovantaGlobalSpurControl(TBaseCustomMehrSpurControl* Timeline, QWidget* SpurPanel)
    : TQuovantaCustomSpurControl(Timeline, SpurPanel, Registered(&QuovantaGlobalSubTrackOrderList),
                                 Registered(&QuovantaGlobalCommandClassList)) {}

TQuovantaObjectSpurControl::TQuovantaObjectSpurControl(TBaseCustomMehrSpurControl* Timeline, QWidget* SpurPanel)
    : TQuovantaCustomSpurControl(Timeline, SpurPanel, Registered(&QuovantaObjectSubTrackOrderList),
                                 Registered(&QuovantaObjectCommandClassList)) {}

void RegisterQuovantaSpurControlClasses() {
    static const bool done = [] {
        RegisterQuovantaCommandClasses();
        RegisterSpurControlClass(QuovantaGlobalSpurControlClass());
        RegisterSpurControlClass(QuovantaObjectSpurControlClass());
        RegisterSpurControlCreator(QuovantaGlobalSpurControlClass(), [](TMehrSpurControl* T, QWidget* P) {
            return static_cast<TCustomSpurControl*>(new TQuovantaGlobalSpurControl(T, P));
        });
        RegisterSpurControlCreator(QuovantaObjectSpurControlClass(), [](TMehrSpurControl* T, QWidget* P) {
            return static_cast<TCustomSpurControl*>(new TQuovantaObjectSpurControl(T, P));
        });
        return true;
    }();
    (void)done;
}

} // namespace marlith
