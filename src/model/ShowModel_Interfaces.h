#pragma once

// What the show model needs of the subsystems above it: the timeline's track
// control classes and its repaint requests, the project that owns a command
// manager, the media manager, the main window, the command editor and the
// streaming media layer. The show model declares these small interfaces; the
// higher subsystems implement them and install them at start-up. Until then
// every hook answers with a safe default (no timeline, nothing loading,
// nothing to repaint).

#include <QString>
#include <cstdint>

namespace marlith {

class TCommandClassInfo;
using TCommandClass = const TCommandClassInfo*;

// ---------------------------------------------------------------------------
// Track control classes

// The class facts of a track control class, asked through the class
// reference (the timeline's track types answer them; the show model only
// compares classes and reads the address range).
class TSpurControlClassInfo {
public:
    virtual ~TSpurControlClassInfo() = default;
    virtual QString ClassName() const = 0;
    virtual const TSpurControlClassInfo* ClassParent() const = 0;
    // The address range the track class accepts.
    virtual int32_t MinAddress() const = 0;
    virtual int32_t MaxAddress() const = 0;
    // Display name of the track type.
    virtual QString SpurTypeDescription() const = 0;
    // Whether this class is AClass or derives from it.
    bool InheritsFrom(const TSpurControlClassInfo* AClass) const;
};
using TSpurControlClass = const TSpurControlClassInfo*;

// A track control class given by fixed facts.
class TSpurControlClassFacts final : public TSpurControlClassInfo {
public:
    TSpurControlClassFacts(const char* AClassName, const TSpurControlClassInfo* AParent, int32_t AMinAddress,
                           int32_t AMaxAddress, const char* ASpurTypeDescription);
    QString ClassName() const override;
    const TSpurControlClassInfo* ClassParent() const override { return fParent; }
    int32_t MinAddress() const override { return fMinAddress; }
    int32_t MaxAddress() const override { return fMaxAddress; }
    QString SpurTypeDescription() const override;

private:
    const char* fClassName;
    const TSpurControlClassInfo* fParent;
    int32_t fMinAddress;
    int32_t fMaxAddress;
    const char* fSpurTypeDescription;
};

// The track control base class `TCustomSpurControl`: the track class of the
// base command.
TSpurControlClass CustomSpurControlClass();

// ---------------------------------------------------------------------------
// The timeline as the commands see it

// One track of the timeline.
class TSpurControlView {
public:
    virtual ~TSpurControlView() = default;
    virtual TSpurControlClass SpurControlClass() const = 0;
    virtual int32_t Address() const = 0;
    virtual void Enable_Track(bool Value) = 0;
};

// The timeline of one project. The show model calls it from the main thread,
// except ForceInvalidateInIdleAction_TracksOfClassAndAddress, which any
// thread may call.
class TMehrSpurControlView {
public:
    virtual ~TMehrSpurControlView() = default;
    // False for timelines that are not the full multitrack control; some
    // operations act only on the multitrack control.
    virtual bool IsMehrSpurControl() const { return true; }

    // Repaints the range X1..X2 (either order) of the tracks of that class or
    // a descendant (any class for nullptr) and that address (any for a
    // negative one), for commands of CommandClass (any for nullptr).
    virtual void InvalidateArea_TracksOfClassAndAddress(int64_t X1, int64_t X2, TSpurControlClass SpurClass,
                                                        int32_t Address, TCommandClass CommandClass) = 0;
    // Repaints every visible track of exactly that class and address.
    virtual void Invalidate_TracksOfClassAndAddress(TSpurControlClass SpurClass, int32_t Address) = 0;
    virtual void Invalidate_HeaderPanelsOfClassAndAddress(TSpurControlClass SpurClass, int32_t Address) = 0;
    // Flags the tracks to be repainted in the next idle pass; thread safe.
    virtual void ForceInvalidateInIdleAction_TracksOfClassAndAddress(TSpurControlClass SpurClass,
                                                                     int32_t Address) = 0;
    virtual void NeedsUpdateBothScrollbars(bool NeedsUpdatePrivateData) = 0;
    // The command lists' "contains selected commands" flags changed.
    virtual void ContainsSelectedCommandsUpdate() = 0;

    // The first track of exactly that class and address; with
    // CreateIfNotExist one is added when the address lies in the class's
    // range. nullptr when there is none.
    virtual TSpurControlView* TrackOfClassAndAddress(TSpurControlClass SpurClass, int32_t Address,
                                                     bool CreateIfNotExist) = 0;
    // Adds a track of the class (Nr < 0: behind the last track of the class);
    // nullptr when none could be added.
    virtual TSpurControlView* AddTrack(int32_t Nr, TSpurControlClass SpurClass, bool ScrollIn,
                                       bool EnableTrack) = 0;
    virtual void SetActualSpurControl(TSpurControlView* Track) = 0;
    virtual bool Visible() const = 0;
    virtual void SetVisible(bool Value) = 0;
    // Re-lays out the track panels (the track panel's resize handler).
    virtual void RelayoutTrackPanels() = 0;
};

// The project that owns a command-list manager, as far as the commands
// need it.
class TCommandListProject {
public:
    virtual ~TCommandListProject() = default;
    virtual QString ProjectFileName() const = 0;
    // The project's timeline, nullptr while it has none.
    virtual TMehrSpurControlView* MehrSpurControl() const = 0;
    // True while an undo step is being restored.
    virtual bool IsUndoRestoring() const = 0;
};

// ---------------------------------------------------------------------------
// Process-wide services of higher subsystems

class TShowModelServices {
public:
    virtual ~TShowModelServices() = default;
    // Media manager: a project is being loaded.
    virtual bool IsProjectLoading() const { return false; }
    // Media manager: devices forget the values they took from commands.
    virtual void Reset_Actuals(bool /*OnlyCommandrelated*/) {}
    // Media manager: the play position.
    virtual int64_t PlayPosition() const { return 0; }
    // Media manager: the multitrack control it is assigned to, or nullptr.
    virtual TMehrSpurControlView* MediaManagerMehrSpurControl() const { return nullptr; }
    // Wave mixer: play position of a sample index at SampleRate (0: the
    // mixer's own rate). Section files of layout 4.53 and older store command
    // times as samples.
    virtual int64_t SampleToPosition(int64_t Sample, int32_t SampleRate) const;
    // Main window: it is closing.
    virtual bool MainWindowClosing() const { return false; }
    // Main window: it shows a multitrack control.
    virtual bool MainWindowHasMehrSpurControl() const { return false; }
    // Main window: the caption, hint and image of the group action.
    virtual void SetGroupActionDisplay(const QString& /*Caption*/, const QString& /*Hint*/,
                                       int /*ImageIndex*/) {}
    // Command editor dialogs: closes the open editor; true when one was open.
    virtual bool CommandEditor_CloseOpen() { return false; }
    // Streaming media layer: frees the media descriptions marked as released.
    virtual void FreeReleasedStreamingMediaObjects(bool /*All*/) {}
};

// The sample rate the model assumes until the wave mixer answers.
inline constexpr int32_t ShowModelDefaultSampleRate = 44100;

// The installed services; a default object when none was installed.
TShowModelServices& ShowModelServices();
// Installs Services (nullptr restores the defaults). The object must live
// until it is replaced.
void SetShowModelServices(TShowModelServices* Services);

} // namespace marlith
