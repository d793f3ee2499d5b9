#pragma once

// The two Quovanta tracks on the timeline: the global track (one, at
// address 0) and the object tracks (one per object address 0..299). Both are
// sub-track tracks whose rows are the command classes of their lists, in
// their fixed order.

#include "scene/Quovanta_CommandClassLists.h"
#include "scene/Quovanta_Commands.h"
#include "timeline/forms/CustomSubTracksSpurControl.h"

#include <functional>

class QAction;
class QMenu;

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
    // A picture or a video over a load command is taken: the command's drop
    // menu says where it goes.
    void DragOverEvent(QObject* Sender, const QStringList& Source, int32_t X, int32_t Y, TKTRDragState State,
                       bool& Accept) override;
    void DragDropEvent(QObject* Sender, const QStringList& Source, int32_t X, int32_t Y) override;

private:
    // The load command under the point that a single dropped picture or
    // video would go to (nullptr when none).
    TCustomCommand* DropTargetCommand(const QStringList& Source, int32_t X, int32_t Y);
};

// Picks the entry of a load command's drop menu in place of the operator:
// gets the menu as shown and returns the entry to click, or nullptr to
// close it without a choice. Empty: the menu pops up at the mouse.
using TFileDroppingMenuScript = std::function<QAction*(QMenu& Menu)>;
void SetFileDroppingMenuScript(TFileDroppingMenuScript Script);

// Binds both track classes to the timeline's track registry (and the
// command classes to the command registry); once per process.
void RegisterQuovantaSpurControlClasses();

} // namespace marlith
