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
                               const std::vector<TCommandClass>& Order,
                               const std::vector<TCommandClass>& Classes);

    // A new command gets the automatic timing of the project settings: a
    // load command fades in, shows and fades out; any other command fades
    // once and is fitted into the load command it belongs to. A colour
    // command after a bright one fades down, else up.
    TCustomCommand*
    CreateCommandAtPosition(TCommandClass ACommandClass, int32_t AAddress, int64_t Position, bool Undo_Merken,
                            bool FirstStep_UndoMerken, bool AutoCreateAdditionalCommands,
                            TInsertValuesMode InsertValuesMode, bool ChangeValues,
                            std::vector<TCustomCommand*>* ListOfCreatedCommands,
                            std::vector<TCustomCommand*>* ListOfCreatedCommandsAdditionalCommands) override;

    // Whether any value of a fade command is above 0; with Rekursiv_Suchen
    // the rest of its list must be bright too.
    static bool FadeCommandIsBright(TCustomCommand* aCommand, bool Rekursiv_Suchen);
    // Whether a command after FadeCommand has to fade down.
    static bool FadeCommandNeedsFadeDown(TCustomCommand* FadeCommand, TCustomCommand* IgnoreCommand,
                                         TCommandClass LoadObjectReferenceCommandClass);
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
    // All rows hidden but the permanent ones and the group "Object".
    void SubtrackArrangement_Standard(bool FitHeight) override;
};

// Binds both track classes to the timeline's track registry (and the
// command classes to the command registry); once per process.
void RegisterQuovantaSpurControlClasses();

} // namespace marlith
