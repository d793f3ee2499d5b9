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

class TFrame_MultiAudioSamplePeakDataViewer;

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

    // The colour fades of a new load command (in at its start, out at its
    // end, each one automatic fade long), or for any other command its move
    // onto its load command's start and its closing command. Nothing while
    // Shift is held; true when something was created or changed. With
    // Merken the change is one undo step.
    bool AutoCreateAdditionalCommands(TCustomCommand* ReferenceCommand, bool Merken, bool FirstStep_UndoMerken,
                                      std::vector<TCustomCommand*>* ListOfCreatedCommands);
    // Groups the cross-fade of a load command with the fades it crosses:
    // the colour command that fades ReferenceCommand in, and on every other
    // selected object track the untouched colour command that starts within
    // that fade-in. True when a group was built (nothing of the program
    // calls this by itself).
    bool AutoGroupFadeCommandsOf(TCustomCommand* ReferenceCommand);
    // Gives a fade command the curve of a curve file: every selected fade
    // command when Command is one of them (outside single mode), else
    // Command alone; one undo step.
    void AssignCurveToCommands(TCustomCommand* Command, const QString& CurveFile);
    // Curve files over a fade command are taken.
    void DragOverEvent(QObject* Sender, const QStringList& Source, int32_t X, int32_t Y, TKTRDragState State,
                       bool& Accept) override;
    void DragDropEvent(QObject* Sender, const QStringList& Source, int32_t X, int32_t Y) override;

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

    // The "BT" switch: the renderer draws into a backbuffer texture.
    TZRLSpeedButtonNoSubClassing* DrawToBackbufferTexture_Button = nullptr;
    // Stores the switch's state in the project's global device settings and
    // marks the project changed.
    void Toggle_DrawToBackbufferTexture();
    void DisplaySettings() override;
    void DisplayStatus() override;
    void PaintHeaderPanel(QPainter& Graph) override;
    void Enable_Track(bool Value) override;
    bool GetTrackEnabled() const override;
    // The global device's values for the row's hint.
    void HeaderPanel_SubtrackArea_GetHint(QString& aHint, TCommandClass aCommandClass, int32_t aAddress);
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
    // Files dropped at X, Y that become new load commands: laid out one
    // after the other over as many object tracks as their cross-fades need,
    // each locked only while it is made, with a progress window and Escape
    // to stop; one undo step. Several files never replace a command.
    void InsertDroppedFiles(const QStringList& Files, int32_t X, int32_t Y);
    // How many object tracks Count files need with fade time Fade and show
    // time Show (ms): the fewest n from 2 with n (F + S) >= 2F + S + 3000,
    // at most Count; 1 for one file.
    static int32_t TracksForDroppedFiles(int32_t Count, int64_t Fade, int64_t Show);
    // The object drawn, its pictures and its connections in the header.
    void DisplaySettings() override;
    void DisplayStatus() override;
    void PaintHeaderPanel(QPainter& Graph) override;
    void Enable_Track(bool Value) override;
    bool GetTrackEnabled() const override;
    void SetTrackSelected(bool Value) override;
    // The vertical bar's overview marks the track while its object device
    // has a load-object command, in that command's colour.
    bool OverviewObjectMark(uint32_t& Colour) const override;
    // The values of the devices the row's commands drive, for its hint.
    void HeaderPanel_SubtrackArea_GetHint(QString& aHint, TCommandClass aCommandClass, int32_t aAddress);
    // A load command spans the whole track: its repaint takes every row.
    void NeuZeichnen(int64_t X1, int64_t X2, TCommandClass aCommandClass) override;
    // The show/hide buttons of the sub-track groups.
    std::vector<TZRLSpeedButtonNoSubClassing*> SubtrackButton;
    // The level meters of the object's sound below the header's buttons,
    // shown while the object plays sound.
    TFrame_MultiAudioSamplePeakDataViewer* MultiAudioSamplePeakDataViewer() const {
        return FMultiAudioSamplePeakDataViewer;
    }
    // The lines and hint of the last header paint.
    const QStringList& LastHeaderLines() const { return FLastHeaderLines; }

protected:
    void TrackResized() override;

private:
    // The load command under the point that a single dropped picture or
    // video would go to (nullptr when none; never the drop preview).
    TCustomCommand* DropTargetCommand(const QStringList& Source, int32_t X, int32_t Y);
    // Where a file dropped at X lands: the grid position when the grid is
    // on, else the mouse's position snapped (20 pixels) to the commands
    // around.
    int64_t DropFilePosition(int32_t X);
    // The provisional command that shows where the dragged files land: a
    // command of Class (made when there is none of that class) placed on
    // this track at Position, 2F + S long.
    TCustomCommand* ShowDropPreview(TCommandClass Class, int64_t Position);
    // Places a dropped command I near Position without running into its
    // neighbours: behind the one it would start in (plus the least
    // load-ahead time), or ending where the next one starts.
    void PlaceDropCommand(TCustomCommand* I, int64_t Position);
    // Removes the provisional command, if any.
    void DeleteDropPreview();
    // A dropped file onto load command C: its picture, media, model or
    // text (Fitted: a new command takes the automatic length, or its
    // clip's length when the project asks for that).
    void ApplyDroppedFile(TQuovantaObjectLoadObjectCommand* C, const QString& File, bool Fitted);
    // Places the group buttons and the level meters in the header.
    void ArrangeGroupButtons();
    // Shows the level meters while the object in force plays sound and
    // feeds them its levels.
    void DisplayPeakData();
    TFrame_MultiAudioSamplePeakDataViewer* FMultiAudioSamplePeakDataViewer = nullptr;
    QStringList FLastHeaderLines;
    QStringList FShaderCaptions;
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
