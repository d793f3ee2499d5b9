#pragma once

// Play from and split at the locator for media commands: a load-object
// command that plays a video or audio file is made to play from the media
// frame under the locator (keeping, trimming the front or trimming the end
// of the command), or is split into two at the locator, hard or with a
// cross-blend. Every change is an undo step; the commands that follow the
// command's edges (its companions) move with it.

#include "model/commands/ShowModel_Interfaces.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace marlith {

class TCommandListmanager;
class TCustomCommand;
class TZRL_StreamingMediaDataObject;

enum TStreamingMediaMode : uint8_t { smmNoCut, smmCutFront, smmCutEnd, smmSplit, smmSplitBlend };

// The text that opens every undo step and log line of a mode.
QString StreamingMediaModeText(TStreamingMediaMode Mode);

// What the edit needs of the scene tracks and their commands. The program
// answers it from the scene object tracks and their load-object commands;
// every hook may be left empty (no command is then a load-object command).
struct TStreamingMediaHooks {
    std::function<TMehrSpurControlView*()> Timeline;
    std::function<bool(TCustomCommand*)> IsLoadObjectCommand;
    std::function<TZRL_StreamingMediaDataObject*(TCustomCommand*)> Media;
    // The media has an audio or a video stream (empty: the description's
    // stream choice says).
    std::function<bool(TCustomCommand*)> HasStreams;
    // The source stream's duration; 0 or less: unknown.
    std::function<int64_t(TCustomCommand*)> SourceDuration;
    // The fade-colour command class of the object addresses.
    std::function<TCommandClass()> FadeColorClass;
    // The command's auto-select extents: the stretch behind its start
    // (Start) or before its end whose commands move with that edge.
    std::function<int64_t(TCustomCommand*, bool Start)> Extent;
    std::function<void(TCustomCommand*, bool Start, int64_t)> SetExtent;
    // The object track the new half goes on: the nearest selected object
    // track other than Target, else the nearest of any; nullptr without.
    std::function<TSpurControlView*(TSpurControlView* Target)> OtherObjectTrack;
    // Creates a load-object command on Track at Start (no undo record of
    // its own); nullptr when it could not. The commands made along with it
    // (its fades) go into Along: they belong to its undo step.
    std::function<TCustomCommand*(TSpurControlView* Track, int64_t Start, std::vector<TCustomCommand*>& Along)>
        CreateCommand;
    // The new command takes the media and settings of the old one.
    std::function<void(TCustomCommand* From, TCustomCommand* To)> LoadReferenceData;
    std::function<int32_t()> ImageFadeTimeMS;
    std::function<int64_t(int64_t MS)> MSToPosition;
    // Goes back one undo step (after the lock is released).
    std::function<void()> UndoStep;
    std::function<void(const QString&)> Log;
};

class TMainStreamingMedia {
public:
    TStreamingMediaHooks Hooks;
    // True when the project changed.
    bool StreamingMedia_PlayFromOrSplitAtLocator(TStreamingMediaMode Mode);

private:
    bool Run(TStreamingMediaMode Mode, TCommandListmanager* M, bool& UndoStep1);
    void Companions(TCommandListmanager* M, TCustomCommand* C, TMehrSpurmodus Mode);
    void SelectForRecord(TCommandListmanager* M, std::initializer_list<TCustomCommand*> Extra);
    TCustomCommand* FadeAt(TCommandListmanager* M, int32_t Address, int64_t Position);
    void Log(TStreamingMediaMode Mode, const char* Text);
};

} // namespace marlith
