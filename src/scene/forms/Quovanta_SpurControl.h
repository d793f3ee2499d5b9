#pragma once

// The two Quovanta tracks on the timeline: the global track (one, at
// address 0) and the object tracks (one per object address 0..299). Both are
// sub-track tracks whose rows are the command classes of their lists, in
// their fixed order.

#include "scene/Quovanta_CommandClassLists.h"
#include "scene/Quovanta_Commands.h"
#include "timeline/forms/CustomSubTracksSpurControl.h"

namespace marlith {

class TQuovantaCustomSpurControl : public TCustomSubTracksSpurControl {
    Q_OBJECT
public:
    TQuovantaCustomSpurControl(TBaseCustomMehrSpurControl* Timeline, QWidget* SpurPanel,
                               const std::vector<TCommandClass>& Order, const std::vector<TCommandClass>& Classes);
};

class TQuovantaGlobalSpurControl : public TQuovantaCustomSpurControl {
    Q_OBJECT
public:
    TQuovantaGlobalSpurControl(TBaseCustomMehrSpurControl* Timeline, QWidget* SpurPanel);
    TSpurControlClass SpurControlClass() const override { return QuovantaGlobalSpurControlClass(); }
};

class TQuovantaObjectSpurControl : public TQuovantaCustomSpurControl {
    Q_OBJECT
public:
    TQuovantaObjectSpurControl(TBaseCustomMehrSpurControl* Timeline, QWidget* SpurPanel);
    TSpurControlClass SpurControlClass() const override { return QuovantaObjectSpurControlClass(); }
};

// Binds both track classes to the timeline's track registry (and the
// command classes to the command registry); once per process.
void RegisterQuovantaSpurControlClasses();

} // namespace marlith
