#pragma once

// What the wave commands' painting and mouse editing use of the wave track
// (the track widget implements it), the wave track's class facts, and the
// reader that gives a clip's waveform columns.

#include "audio/WaveTrackGeometry.h"
#include "model/commands/ShowModel_Interfaces.h"
#include "wave/WaveDatei_Manager.h"

#include <QColor>
#include <QRect>
#include <QRgb>
#include <cstdint>

class QImage;

namespace marlith {

class TWaveReferenceCommand;

// The wave track class: addresses 0..7 of the wave mixer.
TSpurControlClass WaveSpurControlClass();

class TWaveTrackView {
public:
    virtual ~TWaveTrackView() = default;
    // The wave mixer mutes the track's address.
    virtual bool WaveAddressMuted() const = 0;
    // The shared per-column factors, filled by the volume points while the
    // track paints.
    virtual TWaveVolumeFactorTable& VolumeFactorTable() = 0;
    // The columns being painted.
    virtual QRect WaveClipRect() const = 0;
    // Positions per pixel column.
    virtual double WavePositionsPerPixel() const = 0;
    // The track's face, highlight and shadow colours.
    virtual QColor WaveFaceColor() const = 0;
    virtual QColor WaveHighlightColor() const = 0;
    virtual QColor WaveShadowColor() const = 0;
    // Whether the track's drawing has Colour at the point.
    virtual bool WaveCanvasPixelIs(QPoint P, QRgb Colour) = 0;
    // The volume point's handle picture (nullptr: none).
    virtual const QImage* VolumePointHandle(bool Selected) const = 0;
    // A command recorded the undo step before its drag itself: the timeline
    // records no other before-step for it and only the after-step once the
    // drag changed something (WaveDragChanged).
    virtual void WaveUndoBeforeRecorded() = 0;
    virtual void WaveDragChanged() = 0;
    // Puts the screen cursor on a track point (fine vertical drags).
    virtual void WaveMoveMouseTo(QPoint P) = 0;
    // The timeline's next mode is idle or moving a command.
    virtual bool WaveNextModeAllowsMove() const = 0;
    // The view scrolls along while the mouse drags beyond its edges.
    virtual void WaveSetHorizontalAutoScroll(bool Value) = 0;
    // Where the clip being painted starts and ends, in pixels.
    int32_t StartPixel = 0;
    int32_t EndPixel = 0;
};

// The view of a track, or nullptr when it is no wave track.
TWaveTrackView* WaveTrackViewOf(TSpurControlView* Track);

// Gives the peak records of a clip's source range, one per column
// FirstColumn..LastColumn of Samples (grown as needed); the range is in
// sub-sample positions (sample index x 10,000) at the clip's stream rate.
class TWaveformColumnsReader {
public:
    virtual ~TWaveformColumnsReader() = default;
    // False when the clip has no waveform to give (the middle line is drawn).
    virtual bool ReadColumns(TWaveReferenceCommand& Clip, TWaveGraphicSampleArray& Samples, int32_t FirstColumn,
                             int32_t LastColumn, int64_t FromSubSample, int64_t ToSubSample);
};
// The installed reader (the default reads the clip's wave file's peak file);
// nullptr restores the default.
void SetWaveformColumnsReader(TWaveformColumnsReader* Reader);
TWaveformColumnsReader& WaveformColumnsReader();

} // namespace marlith
