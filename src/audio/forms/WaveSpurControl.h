#pragma once

// The wave track: the timeline row of one wave-mixer address (0..7). It
// paints the clips and volume points of its address, inserts clips and
// volume points with the mouse, ducks itself around another command
// (automatic volume reduction) and takes dropped sound files or wave-editor
// areas. Its header holds the address, a mute button (a double click solos),
// the track name and a volume fader bound to the mixer's address settings.

#include "audio/WaveTrackView.h"
#include "timeline/forms/CustomSubTracksSpurControl.h"

#include <QImage>
#include <QString>
#include <functional>

namespace marlith {

class TFrame_MultiAudioSamplePeakDataViewer;
class TVolumeRegler;
class TWaveMixer;
class TWaveReferenceCommand;
class TWaveVolumeCommand;
class TZRLSpeedButtonNoSubClassing;

// A wave-editor view that a drag comes from: its file and marked area (in
// mixer samples; an empty area has length 0).
class TWaveEditorDragSource {
public:
    virtual ~TWaveEditorDragSource() = default;
    virtual QString WaveEditorFileName() const = 0;
    virtual int64_t WaveEditorAreaStart() const = 0;
    virtual int64_t WaveEditorAreaLength() const = 0;
};

class TWaveSpurControl : public TCustomSubTracksSpurControl, public TWaveTrackView {
    Q_OBJECT
public:
    TWaveSpurControl(TBaseCustomMehrSpurControl* Timeline, QWidget* SpurPanel);
    ~TWaveSpurControl() override;

    // Binds the class to the timeline's track registry and the wave command
    // classes to the command registry; once per process.
    static void RegisterClass();

    TSpurControlClass SpurControlClass() const override { return WaveSpurControlClass(); }
    int32_t UsedCommandListCount() const override { return 2; }
    TCommandList* UsedCommandList(int32_t Index, int32_t Address) const override;
    QString TrackPopupMenuName() const override { return QStringLiteral("WaveSpur"); }
    QString HeaderPopupMenuName() const override { return QStringLiteral("HeaderPanel_WaveSpur"); }

    // ----- the mixer's address settings -----
    // The mixer (nullptr: the program's).
    void SetWaveMixer(TWaveMixer* Mixer) { FMixer = Mixer; }
    TWaveMixer* Mixer() const;
    bool TrackSelected() const override;
    void SetTrackSelected(bool Value) override;
    void Enable_Track(bool Value) override;
    bool GetTrackEnabled() const override;
    void DisplaySettings() override;
    void DisplayStatus() override;
    // The name field's text becomes the mixer's name of the address.
    void ApplyTrackName(const QString& Name);
    // The track-name dialog (a click on the name field), then the mixer's name.
    void InputNewTrackName();
    // True for the own address, or when both addresses are selected.
    bool DoActionForDevice(int32_t AAddress) const;

    // ----- header -----
    void ArrangeHeaderPanel();
    TZRLSpeedButtonNoSubClassing* MuteButton = nullptr;
    TVolumeRegler* VolumeRegler = nullptr;
    TFrame_MultiAudioSamplePeakDataViewer* MultiAudioSamplePeakDataViewer() const {
        return FMultiAudioSamplePeakDataViewer;
    }
    // The mute button's click (a second one within 250 ms solos).
    void MuteButtonClick();
    // The fader's change: the volume of this and the linked tracks.
    void VolumeReglerChanged();
    // Which glyph the mute button shows: true for "muted".
    bool MuteGlyphShown() const { return FMuteGlyph == 1; }

    // ----- painting and mouse -----
    void PaintContents(QPainter& SpurGraph) override;
    TMehrSpurmodus CalcNextMehrSpurModus() override;
    void SpurBearbeitungsModusChanged() override;
    // Four volume points around ACommand at this track's address; false
    // without a command.
    bool AutoFadeDown(TCustomCommand* ACommand);
    // The file dialog of clip insertion; empty: cancelled.
    std::function<QString()> OpenStreamingMediaFile;

    // ----- drops -----
    void DragOverEvent(QObject* Sender, const QStringList& Source, int32_t X, int32_t Y, TKTRDragState State,
                       bool& Accept) override;
    void DragDropEvent(QObject* Sender, const QStringList& Source, int32_t X, int32_t Y) override;

    // ----- TWaveTrackView -----
    bool WaveAddressMuted() const override;
    TWaveVolumeFactorTable& VolumeFactorTable() override;
    QRect WaveClipRect() const override { return SpurClipRect(); }
    double WavePositionsPerPixel() const override { return SamplesPerPixel(); }
    QColor WaveFaceColor() const override;
    QColor WaveHighlightColor() const override;
    QColor WaveShadowColor() const override;
    bool WaveCanvasPixelIs(QPoint P, QRgb Colour) override;
    const QImage* VolumePointHandle(bool Selected) const override;
    void WaveUndoBeforeRecorded() override;
    void WaveDragChanged() override;
    void WaveMoveMouseTo(QPoint P) override;
    bool WaveNextModeAllowsMove() const override;
    void WaveSetHorizontalAutoScroll(bool Value) override { XAutoScrolling = Value; }

protected:
    void TrackResized() override;

private:
    // The dropped file and area of a drag source; false when it offers none.
    bool DropSourceFile(QObject* Sender, const QStringList& Source, QString& File, int64_t& AreaStart,
                        int64_t& AreaLength) const;
    // True when File holds an audio stream the mixer can play.
    static bool HasPlayableAudio(const QString& File);
    // The drop of File (with the area of a wave editor drag) at X: a new
    // clip, or the clip near X takes the file.
    void InsertDroppedFile(const QString& File, int64_t AreaStart, int64_t AreaLength, int32_t X);
    TWaveReferenceCommand* ClipNear(int32_t X);
    // A click of the clip-insertion mode at Position: asks for the file,
    // then inserts its clip there (the edit mode kept with KeepMode).
    void InsertAskedClip(int64_t Position, bool KeepMode);
    std::vector<TWaveSpurControl*> WaveTracks() const;
    void InvalidateOwnTracks();

    TWaveMixer* FMixer = nullptr;
    TFrame_MultiAudioSamplePeakDataViewer* FMultiAudioSamplePeakDataViewer = nullptr;
    int64_t MausClickTime = 0;
    int FMuteGlyph = -1;
    bool FVolumeReglerUpdating = false;
};

} // namespace marlith
