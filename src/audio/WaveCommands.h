#pragma once

// The commands of a wave track: the audio clip (TWaveReferenceCommand), which
// plays a media description from a play-from position for its length with a
// linear fade-in and fade-out and a left and right volume, and the volume
// point (TWaveVolumeCommand), a zero-length set-value command whose values
// are the gains of the mixer's output channels. Both live at mixer addresses
// 0..7.

#include "model/editing/CommandList_Manager_ScalerData.h"
#include "model/commands/SubTrack_Commands.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace marlith {

class TWaveDatei;
class TZRL_StreamingMediaDataObject;

// What the wave commands ask of other subsystems; safe defaults until the
// reader manager and the show-network client are installed.
class TWaveCommandHooks {
public:
    virtual ~TWaveCommandHooks() = default;
    // A deleted clip ends its audio stream reader at once (the published
    // reader manager's, when there is one).
    virtual void DeleteAudioStream(int32_t CommandGUID);
    // A clip's media description is about to be freed: no reader may read
    // it afterwards.
    virtual void ForgetAudioStreamData(const TZRL_StreamingMediaDataObject* Data);
    // True while this instance follows an identified show-network server.
    virtual bool NetworkClientIdentified() { return false; }
    // The search paths (recursive, network allowed); true with FileName
    // replaced by the file found.
    virtual bool SearchFile(QString& /*FileName*/) { return false; }
};
void SetWaveCommandHooks(TWaveCommandHooks* Hooks);
TWaveCommandHooks& WaveCommandHooks();

// Registers the three wave command classes with the class registry.
void RegisterWaveCommandClasses();

inline constexpr int64_t WaveFade_MAX = 9007199254740LL;
inline constexpr int32_t WaveCommandVolume_MAX = 1024;

class TWaveCommand : public TCustomSubTrackFadeValuesCommand {
public:
    using TCustomSubTrackFadeValuesCommand::TCustomSubTrackFadeValuesCommand;
    static TCommandClass Class();
};

class TWaveReferenceCommandScalerData : public TCommandScalerData {
public:
    using TCommandScalerData::TCommandScalerData;
    int64_t Init_FadeIn = 0;
    int64_t Init_FadeOut = 0;
};

class TWaveReferenceCommand : public TWaveCommand {
public:
    explicit TWaveReferenceCommand(const TCommandCreateArgs& Args);
    ~TWaveReferenceCommand() override;
    static TCommandClass Class();

    TWaveDatei* WaveDateiReference() const { return FWaveDateiReference; }
    TZRL_StreamingMediaDataObject* StreamingMediaDataObject() const { return FStreamingMediaDataObject.get(); }
    QString WaveDateiName() const { return FWaveDateiName; }
    void SetWaveDateiName(const QString& Value);
    // The wave file SetWaveDateiName takes for Value (nullptr for other
    // media). Looking it up may ask the operator: an edit made under the
    // program's locks looks it up before taking them and hands it over.
    static TWaveDatei* LookUpWaveDatei(const QString& Value);
    void SetWaveDateiName(const QString& Value, TWaveDatei* Reference);
    int32_t VolumeL() const { return FVolumeL; }
    int32_t VolumeR() const { return FVolumeR; }
    void SetVolumeL(int32_t Value);
    void SetVolumeR(int32_t Value);
    int64_t FadeIn() const { return FFadeIn; }
    int64_t FadeOut() const { return FFadeOut; }
    void SetFadeIn(int64_t Value);
    void SetFadeOut(int64_t Value);
    int64_t PlayFromPosition() const;
    void SetPlayFromPosition(int64_t Value);
    // The selected audio stream's duration; 0 while unknown.
    int64_t AudioStreamDuration() const;

    bool RecalcCalulatedPositions(bool ForcedUpdate, bool DoCheckDauer) override;
    int64_t GetSnapPosition(int64_t Reference, int64_t Current, int64_t MinPos, int64_t MaxPos,
                            int64_t& BestDistance) override;
    int64_t GetMaxDauerToNext() override;
    bool BinaryReadData(TZRLFileStream& Datei) override;
    void BinaryWriteData(TZRLFileStream& Datei) override;
    void CommandScaler_ScaleExecute() override;
    void CommandScalerData_Update() override;
    void CommandGUIDChanged() override;
    void DeleteCommand() override;
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool CheckDauer(bool ForcedCheck) override;
    bool UsedFileNamesToStringList(QStringList& AStringList) override;
    // A clip whose file was missing when it was read takes the file once
    // it is found.
    void UsedFilesWereUpdated() override;
    bool StreamingMediaData_Force_CheckForUpdate() override;

    // ----- on the wave track (WaveCommands_Paint.cpp) -----
    void Paint(TSpurControlView* SpurControl, int32_t Ebene, QPainter* SpurGraph) override;
    bool IsPosInCommand(TSpurControlView* SpurControl, QPoint APos, TRect* ExtendsRect,
                        bool CheckWithTolerance) override;
    QString GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) override;
    TMehrSpurmodus CalcCommandMehrSpurModus(TSpurControlView* SpurControl, TScanCommandMode Mode) override;
    bool CommandMehrSpurModusVerarbeitung(TSpurControlView* SpurControl) override;
    // The sample rate of the preferred audio stream (0 while unknown).
    int32_t AudioStreamSampleRate() const;

private:
    void PaintWaveform(TSpurControlView* SpurControl, QPainter& G, int32_t C0, int32_t C1);
    void PaintEnvelopeOutline(TSpurControlView* SpurControl, QPainter& G);
    void SetWaveDateiReference(TWaveDatei* Value);
    void ReapplyFades();
    // The length limit of the source from the play-from position at the
    // playback rate; -1 while the stream duration is unknown.
    int64_t StreamLengthLimit() const;

    TWaveDatei* FWaveDateiReference = nullptr;
    std::unique_ptr<TZRL_StreamingMediaDataObject> FStreamingMediaDataObject;
    QString FWaveDateiName;
    int32_t FVolumeL = WaveCommandVolume_MAX;
    int32_t FVolumeR = WaveCommandVolume_MAX;
    int64_t FFadeIn = 0;
    int64_t FFadeOut = 0;
    // The overview reader of the clip's waveform; not used by this class.
    void* FAudioGraphicDataStreamReader = nullptr;
};

class TWaveVolumeCommand : public TWaveCommand {
public:
    explicit TWaveVolumeCommand(const TCommandCreateArgs& Args);
    static TCommandClass Class();

    int32_t VolumeL() const { return FVolumeL; }
    int32_t VolumeR() const { return FVolumeR; }
    void SetVolumeL(int32_t Value);
    void SetVolumeR(int32_t Value);

    int32_t Num_Values() const override { return 20; }
    // The mixer's output channel count.
    int32_t Used_Num_Values() const override;

    void SetStartZeit(int64_t Value) override;
    int64_t GetMaxPosition() const override { return StartZeit(); }
    bool BinaryReadData(TZRLFileStream& Datei) override;
    void BinaryWriteData(TZRLFileStream& Datei) override;
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;

    // ----- on the wave track (WaveCommands_Paint.cpp) -----
    void Paint(TSpurControlView* SpurControl, int32_t Ebene, QPainter* SpurGraph) override;
    bool CommandInY(TSpurControlView* SpurControl, int32_t Y1, int32_t Y2) const override;
    QString GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) override;
    TMehrSpurmodus CalcCommandMehrSpurModus(TSpurControlView* SpurControl, TScanCommandMode Mode) override;
    bool CommandMehrSpurModusVerarbeitung(TSpurControlView* SpurControl) override;

protected:
    const std::type_info* BinaryTailComparedBy() const override { return &typeid(TWaveVolumeCommand); }
    bool BinaryTailSame(const TCustomCommand& Probe) const override;

private:
    int32_t FVolumeL = WaveCommandVolume_MAX;
    int32_t FVolumeR = WaveCommandVolume_MAX;
};

// One step of a vertical volume drag of a clip or volume point in the
// track's current mode; true when handled.
bool WaveVerticalVolumeDrag(TWaveCommand* Command, TSpurControlView* SpurControl);

} // namespace marlith
