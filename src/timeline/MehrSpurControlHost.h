#pragma once

// What the timeline asks of the main window. The main window installs one
// object per process; until then every answer is a safe default (grid off,
// nothing open, nothing shown, prompts cancelled).

#include "timeline/MehrSpurRange.h"

#include <QPoint>
#include <QString>
#include <cstdint>

class QWidget;

namespace marlith {

class TCustomCommand;

// Where a new command takes its values from: the main window's mode, the
// values in force at the locator, the previous command, the class defaults.
enum TInsertValuesMode : uint8_t { ivDefault, ivActual, ivPrevCommand, ivEditor };
// The interpolation of a new set-value command.
enum TInsertValuesInterpolationMode : uint8_t {
    iviPrevCommand,
    iviLinear,
    iviHermitePrevNext,
    iviHermitePrev,
    iviHermiteNext,
    iviHermiteManual,
    iviMAXVAL
};

class TMehrSpurControlHost {
public:
    virtual ~TMehrSpurControlHost() = default;
    // The checked state of the grid mode action.
    virtual bool GridChecked() const { return false; }
    // How the view follows the locator.
    virtual TScrollMode ScrollMode() const { return smPages; }
    // The window manager arranges the windows (track heights stay).
    virtual bool WindowsArranging() const { return false; }
    // A command editor window is open.
    virtual bool CommandEditor_IsOpen() const { return false; }
    // Opens the command editor for a command.
    virtual void OpenCommandEditor(TCustomCommand* /*Command*/) {}
    // Shows the named popup menu at a screen point for a component.
    virtual void ShowPopupMenu(const QString& /*Name*/, QWidget* /*Component*/, QPoint /*ScreenPos*/) {}
    // Playback of the media manager.
    virtual bool IsPlaying() const { return false; }
    virtual void StartPlayback() {}
    virtual void PausePlayback() {}
    // A passing hint in the status bar.
    virtual void StatusHint(const QString& /*Text*/) {}
    // What (a drop, an edit) was refused because editing is locked: the
    // operator is told why and how to unlock.
    virtual void EditLockedRefused(const QString& /*What*/) {}
    // A refusal or failure the operator must see where he looks (the status
    // bar and the hint window), not only in the log.
    virtual void SayToOperator(const QString& /*Text*/) {}
    // Keys go to the window, not to an edit field.
    virtual void ClearActiveControl() {}
    // The insert-values modes that fit a track kind of the edit-mode table.
    virtual void InsertValuesModesForTrackKind(int32_t /*SpurTyp*/) {}
    // How new sub-track commands take their values and interpolation (the
    // main window's insert-values modes).
    virtual TInsertValuesMode InsertValuesMode() const { return ivDefault; }
    virtual TInsertValuesInterpolationMode InsertValuesInterpolationMode() const { return iviLinear; }
    // The main window's single mode is active.
    virtual bool SingleModeActive() const { return false; }
    // The renderer shows object status information.
    virtual void SetShowObjectStatusInformations(bool /*Value*/) {}
    // Asks for a text; false when cancelled. Password hides the typing.
    virtual bool InputQuery(const QString& /*Caption*/, const QString& /*Prompt*/, QString& /*Value*/,
                            bool /*Password*/) {
        return false;
    }
};

// The installed host; a default object when none is installed.
TMehrSpurControlHost& MehrSpurControlHost();
// Installs Host (nullptr restores the defaults); it must live until replaced.
void SetMehrSpurControlHost(TMehrSpurControlHost* Host);

} // namespace marlith
