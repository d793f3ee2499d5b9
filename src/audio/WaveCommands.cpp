/*
 * Implements the audio clip and the volume point of a wave track, together with the hooks through
 * which they reach the stream reader manager and the network client. A clip keeps its file name,
 * wave file reference, volumes and fades itself, and passes source, position and gain on to its
 * media description, which it owns. The setters clamp against the current length, the other fade
 * or the stream duration, so loading, scaling and length checks call them in a fixed order. Text
 * and binary records run through the same setters, the text form also converting the sample
 * numbers of older projects. A volume point turns its two volumes into the first two values of its
 * base class.
 */
#include "audio/WaveCommands.h"

#include "audio/WaveMixer.h"
#include "audio/WaveTrackView.h"
#include "audio/ZRL_AudioStreamReaderManager.h"
#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"
#include "core/Global_Log.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_MediaStreamInfos.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "wave/WaveDatei_Manager.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace marlith {

namespace wavecommands_detail {

TWaveCommandHooks DefaultHooks;
// Null means that DefaultHooks answers. The pointer is not owned here, so installed hooks must
// outlive their use or be replaced first.
std::atomic<TWaveCommandHooks*> CurrentHooks{nullptr};

// Versions are doubles, so a limit such as 5.13 is compared with this margin. A stored
// 5.1300000001 still counts as 5.13.
constexpr double VersionTolerance = 1e-6;

// The sample index of an older project at the mixer's rate as a position.
int64_t StoredSampleToPosition(int64_t Sample) {
    // With a mixer, its own conversion decides; the fixed rate below serves only while none is
    // published.
    if (TWaveMixer* m = GlobalWaveMixer.load())
        return m->SampleToPosition(Sample, 0);
    // The product is formed in 128 bits, as large sample numbers times 10000000 would overflow 64
    // bits. Sample 22050 gives 5000000; the division drops any fraction.
    return int64_t(__int128(Sample) * 10000000 / 44100);
}

QString UrlOrFileExtension(const QString& Name) {
    // Query and fragment of a URL do not belong to the extension.
    QString path = Name;
    // Finds the first ? or #. The cut is made only in names containing "://", because a local file
    // may carry these characters: "take#1.wav" must still give ".wav".
    const qsizetype cut = path.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (cut >= 0 && path.contains(QStringLiteral("://")))
        path.truncate(cut);
    // Both kinds of separator count, and a missing one is -1, so the larger index is the last
    // separator of either kind.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot before the last separator belongs to a folder: "set.1/clip" gives an empty string,
    // "set.1/clip.wav" gives ".wav" with its dot. With neither dot nor separator, -1 > -1 is false
    // and the result is empty too.
    return dot > slash ? path.mid(dot) : QString();
}

TCommandScalerData* CreateWaveReferenceScalerData(TCustomCommand* Owner) {
    return new TWaveReferenceCommandScalerData(Owner);
}
// Named in the facts of TWaveReferenceCommand, so that its scaler data has room for the two fade
// positions. The scaler methods check for this type with a dynamic_cast.
const TCommandScalerDataClassInfo WaveReferenceScalerDataClass{&CreateWaveReferenceScalerData};

} // namespace wavecommands_detail

using namespace wavecommands_detail;

// Passing nullptr brings the default hooks back.
void SetWaveCommandHooks(TWaveCommandHooks* Hooks) { CurrentHooks.store(Hooks); }
void TWaveCommandHooks::DeleteAudioStream(int32_t CommandGUID) {
    // Without a published manager there is no reader to end, and the call does nothing.
    if (TZRL_AudioStreamReaderManager* m = PublishedAudioStreamReaderManager())
        m->DeleteStream(CommandGUID);
}
void TWaveCommandHooks::ForgetAudioStreamData(const TZRL_StreamingMediaDataObject* Data) {
    StreamingMediaDataReleased(Data);
}

TWaveCommandHooks& WaveCommandHooks() {
    // Loaded once, so the null test and the returned reference concern the same object even if
    // another thread installs hooks in between.
    TWaveCommandHooks* h = CurrentHooks.load();
    return h ? *h : DefaultHooks;
}

void RegisterWaveCommandClasses() {
    RegisterCommandClass(TWaveCommand::Class());
    RegisterCommandClass(TWaveReferenceCommand::Class());
    RegisterCommandClass(TWaveVolumeCommand::Class());
}

// ----- classes --------------------------------------------------------------------------------

TCommandClass TWaveCommand::Class() {
    // The static is built on the first call and keeps its address afterwards, so the returned
    // pointer can serve as the identity of the class. The derived classes below work the same way
    // and name their parent through its Class().
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TWaveCommand>(
        "TWaveCommand", TCustomSubTrackFadeValuesCommand::Class(), [](TCommandClassFacts& F) {
            F.MINAddress = 0;
            F.MAXAddress = WaveMixerTrackCount - 1;
            F.CommandClass_GUID = 1;
            F.CommandSpurTypInfo = "Wave-track";
            F.SpurControlClass = WaveSpurControlClass();
            F.HasSubTrackCell = false;
            F.SubTrackNr = -1;
            F.MoveDauerAndStartZeitCommandClass = nullptr; // the class itself
        });
    return &Info;
}

TCommandClass TWaveReferenceCommand::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TWaveReferenceCommand>(
        "TWaveReferenceCommand", TWaveCommand::Class(), [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 2;
            F.CommandName = "Wave-reference";
            F.ZeichenEbenen = 2;
            F.CanCrossfade = true;
            F.CommandScalerDataClass = &WaveReferenceScalerDataClass;
            // Clip and volume point both name the common wave class here, while that class leaves
            // the entry null.
            F.MoveDauerAndStartZeitCommandClass = TWaveCommand::Class();
        });
    return &Info;
}

TCommandClass TWaveVolumeCommand::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TWaveVolumeCommand>(
        "TWaveVolumeCommand", TWaveCommand::Class(), [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 3;
            F.CommandName = "Volume-point";
            F.ZeichenEbenen = 2;
            F.CommandType_AlwaysStretchToNext = false;
            F.CommandType_AlwaysFadeFromPrev = true;
            F.Dauer_IsFixed = true;
            F.MoveDauerAndStartZeitCommandClass = TWaveCommand::Class();
        });
    return &Info;
}

// ----- the clip -------------------------------------------------------------------------------

TWaveReferenceCommand::TWaveReferenceCommand(const TCommandCreateArgs& Args)
    : TWaveCommand(Args), FStreamingMediaDataObject(std::make_unique<TZRL_StreamingMediaDataObject>()) {
    FStreamingMediaDataObject->SetStreamAudio(true);
}

// The order matters: the wave file forgets this clip, then readers let go of the description, and
// only then is the description freed.
TWaveReferenceCommand::~TWaveReferenceCommand() {
    SetWaveDateiReference(nullptr);
    // A clip that goes with its project was never deleted on its own: its
    // reader (whose thread keeps reading the description) lets go first.
    WaveCommandHooks().ForgetAudioStreamData(FStreamingMediaDataObject.get());
    try {
        FStreamingMediaDataObject.reset();
    } catch (const std::exception& e) {
        GlobalLog(QStringLiteral("Freeing the media description of a wave reference failed: ") +
                      QString::fromLocal8Bit(e.what()),
                  true, false, QStringLiteral("TWaveReferenceCommand"));
    }
    FAudioGraphicDataStreamReader = nullptr;
}

// Keeps the registration in step with the pointer: the old wave file drops this clip before the
// new one adds it. Setting the same file again returns early, so the clip is not registered twice.
// Null just releases the old one.
void TWaveReferenceCommand::SetWaveDateiReference(TWaveDatei* Value) {
    if (Value == FWaveDateiReference)
        return;
    if (FWaveDateiReference)
        FWaveDateiReference->RemoveReference(this);
    FWaveDateiReference = Value;
    if (FWaveDateiReference)
        FWaveDateiReference->AddReference(this);
}

// Only names ending in .wav, in any case, are looked up. Other media, and a program without a
// manager, give nullptr, which callers take as a clip without a wave file reference.
TWaveDatei* TWaveReferenceCommand::LookUpWaveDatei(const QString& Value) {
    if (UrlOrFileExtension(Value).compare(QStringLiteral(".WAV"), Qt::CaseInsensitive) != 0)
        return nullptr;
    TGlobalWaveDateiManager* manager = GlobalWaveDateiManager.load();
    QString name = Value;
    return manager ? manager->Get_WaveDatei(name, 0, 0, false) : nullptr;
}

void TWaveReferenceCommand::SetWaveDateiName(const QString& Value) {
    // Tested before the lookup, as looking up may ask the operator and an unchanged name needs no
    // question.
    if (Value == FWaveDateiName)
        return;
    SetWaveDateiName(Value, LookUpWaveDatei(Value));
}

void TWaveReferenceCommand::SetWaveDateiName(const QString& Value, TWaveDatei* Reference) {
    // With an unchanged name the handed-over Reference is ignored. A reference found later for the
    // same name therefore has to go through SetWaveDateiReference.
    if (Value == FWaveDateiName)
        return;
    SetWaveDateiReference(Reference);
    // A description that already names the source keeps its stream data.
    if (FStreamingMediaDataObject->SourceType() != smstFileNameURL)
        FStreamingMediaDataObject->SetSourceType(smstFileNameURL);
    if (FStreamingMediaDataObject->SourceName() != Value)
        FStreamingMediaDataObject->SetSourceName(Value);
    FWaveDateiName = Value;
}

void TWaveReferenceCommand::UsedFilesWereUpdated() {
    TWaveCommand::UsedFilesWereUpdated();
    // Only a clip with a name but no reference has something to find. A name of other media also
    // gets this far, but its lookup gives nullptr and ends the call.
    if (FWaveDateiReference || FWaveDateiName.isEmpty())
        return;
    // Looked for without the lock (the search may ask); taken under it, as
    // the waveform painting reads the reference under shared access. The
    // question runs the event loop: a remote command may close the project
    // (or the command be deleted) before it is answered.
    const bool inList = ParentCommandListManager() != nullptr;
    const TCommandWatch self(this);
    TWaveDatei* found = LookUpWaveDatei(FWaveDateiName);
    // If the clip was in a list and the watch no longer returns it, no member may be touched any
    // more. A clip that was in no list is not tested this way.
    if (!found || (inList && self.Command() != this))
        return;
    TCommandListAccessGuard access(ParentCommandListManager(), true);
    // A refused lock leaves the clip as it was. A clip without a manager goes on, since there is
    // no list to lock.
    if (ParentCommandListManager() && !access.Granted())
        return;
    // The name is unchanged, so SetWaveDateiName would return without storing the file.
    SetWaveDateiReference(found);
}

void TWaveReferenceCommand::SetVolumeL(int32_t Value) {
    if (Value == FVolumeL)
        return;
    // Clamped after the comparison: 2000 becomes 1024 and a factor of 1.0, while 512 gives 0.5.
    // The left volume sets mixer entry 0,0 and the right one entry 1,1.
    FVolumeL = std::clamp(Value, 0, WaveCommandVolume_MAX);
    FStreamingMediaDataObject->SetAudioChannelMixer_Factor(0, 0, float(FVolumeL) / WaveCommandVolume_MAX);
}

void TWaveReferenceCommand::SetVolumeR(int32_t Value) {
    if (Value == FVolumeR)
        return;
    FVolumeR = std::clamp(Value, 0, WaveCommandVolume_MAX);
    FStreamingMediaDataObject->SetAudioChannelMixer_Factor(1, 1, float(FVolumeR) / WaveCommandVolume_MAX);
}

// The fade-in gets at most what the fade-out leaves: at length 100 with a fade-out of 30, a
// request for 90 gives 70. The limit at zero comes last, so a remainder below zero ends as no
// fade. SetFadeOut mirrors this, which means the fade set first wins.
void TWaveReferenceCommand::SetFadeIn(int64_t Value) {
    Value = std::min(Value, WaveFade_MAX);
    Value = std::min(Value, Dauer() - FFadeOut);
    FFadeIn = std::max<int64_t>(0, Value);
}

void TWaveReferenceCommand::SetFadeOut(int64_t Value) {
    Value = std::min(Value, WaveFade_MAX);
    Value = std::min(Value, Dauer() - FFadeIn);
    FFadeOut = std::max<int64_t>(0, Value);
}

// Gives 0 for a missing informator, an unselected stream or a source without audio, and callers
// treat 0 as unknown.
int64_t TWaveReferenceCommand::AudioStreamDuration() const {
    TZRL_MediaInformator* informator = FStreamingMediaDataObject->MediaInformator();
    const int32_t index = FStreamingMediaDataObject->AudioSourceIndex();
    if (!informator || index < 0 || informator->AudioStreamCount() <= 0)
        return 0;
    return informator->GetAudioStreamInfos(index)->Duration();
}

int64_t TWaveReferenceCommand::PlayFromPosition() const { return FStreamingMediaDataObject->PlayFromPos(); }

void TWaveReferenceCommand::SetPlayFromPosition(int64_t Value) {
    // The upper bound is the stream duration. While that is unknown, 0 is the only position
    // allowed, so the description has to be filled before a position is set.
    Value = std::clamp<int64_t>(Value, 0, std::max<int64_t>(0, AudioStreamDuration()));
    if (Value != FStreamingMediaDataObject->PlayFromPos())
        FStreamingMediaDataObject->SetPlayFromPos(Value);
}

// Translates the rest of the source into time on the track: duration 100, play-from 20 and rate 2
// leave 40. The sign of the rate does not matter. Note that 0 is a real limit, whereas -1 means
// none.
int64_t TWaveReferenceCommand::StreamLengthLimit() const {
    const int64_t duration = AudioStreamDuration();
    if (duration <= 0)
        return -1;
    const double rate = std::fabs(FStreamingMediaDataObject->PlaybackRate());
    // Written as a negation so that a rate that is not a number is caught along with zero.
    if (!(rate > 0.0))
        return -1;
    return std::max<int64_t>(0, int64_t(double(duration - PlayFromPosition()) / rate));
}

int64_t TWaveReferenceCommand::GetMaxDauerToNext() {
    // The clip's length check limits the length by what the source has left.
    const int64_t room = TWaveCommand::GetMaxDauerToNext();
    const int64_t limit = StreamLengthLimit();
    return limit >= 0 ? std::min(room, limit) : room;
}

void TWaveReferenceCommand::ReapplyFades() {
    // Both fades are clamped to the current length again, the fade-in first.
    const int64_t fadeIn = FFadeIn, fadeOut = FFadeOut;
    // With both fades at zero, the fade-in can use the whole length and the fade-out takes the
    // rest. At length 50, fades of 40 and 30 become 40 and 10.
    SetFadeOut(0);
    SetFadeIn(0);
    SetFadeIn(fadeIn);
    SetFadeOut(fadeOut);
}

bool TWaveReferenceCommand::CheckDauer(bool ForcedCheck) {
    // Refreshed first, because the length limit asks the description for its stream duration.
    FStreamingMediaDataObject->CheckForUpdate();
    const bool changed = TWaveCommand::CheckDauer(ForcedCheck);
    if (changed)
        ReapplyFades();
    return changed;
}

bool TWaveReferenceCommand::RecalcCalulatedPositions(bool ForcedUpdate, bool DoCheckDauer) {
    const bool result = TWaveCommand::RecalcCalulatedPositions(ForcedUpdate, DoCheckDauer);
    // A length set directly never leaves the fades longer than the clip.
    if (FFadeIn + FFadeOut > Dauer())
        ReapplyFades();
    // Copies the recalculated span to the description after the base class has settled it.
    // BinaryReadData compares against these two values to see whether a recalculation is due.
    FStreamingMediaDataObject->SetStartPos(StartZeit());
    FStreamingMediaDataObject->SetEndPos(MaxPosition());
    return result;
}

int64_t TWaveReferenceCommand::GetSnapPosition(int64_t Reference, int64_t Current, int64_t MinPos, int64_t MaxPos,
                                               int64_t& BestDistance) {
    int64_t result = TWaveCommand::GetSnapPosition(Reference, Current, MinPos, MaxPos, BestDistance);
    // The inner ends of the fades are further snap points, each judged against the best result so
    // far. A fade of zero is left out, as its point would be the clip's own start or end.
    if (FFadeIn > 0)
        result = CheckSnapPosition(Reference, StartZeit() + FFadeIn, result, MinPos, MaxPos, BestDistance);
    if (FFadeOut > 0)
        result = CheckSnapPosition(Reference, MaxPosition() - FFadeOut, result, MinPos, MaxPos, BestDistance);
    return result;
}

void TWaveReferenceCommand::CommandScalerData_Update() {
    TWaveCommand::CommandScalerData_Update();
    if (auto* d = dynamic_cast<TWaveReferenceCommandScalerData*>(CommandScalerData())) {
        // Stored as absolute positions rather than lengths, because the scaler maps positions. A
        // clip starting at 100 with a fade-in of 20 stores 120.
        d->Init_FadeIn = StartZeit() + FFadeIn;
        d->Init_FadeOut = MaxPosition() - FFadeOut;
    }
}

void TWaveReferenceCommand::CommandScaler_ScaleExecute() {
    // The base class runs first, since the fades below are measured from the resulting start and
    // end.
    TWaveCommand::CommandScaler_ScaleExecute();
    TCommandListmanager* m = ParentCommandListManager();
    auto* d = dynamic_cast<TWaveReferenceCommandScalerData*>(CommandScalerData());
    // Any other action, or scaling of start times alone, leaves the fade lengths as they are.
    if (!m || !d || m->Scaler_ScaleStartZeitOnly() || m->Scaler_Action() != saScale)
        return;
    // Scaled from the stored positions, not from the current fades, so rounding does not build up
    // over the steps of one drag. If the start stays at 100 and 120 maps to 140, the fade-in
    // becomes 40.
    const int64_t fadeInEnd = m->Scaler_Scale(d->Init_FadeIn, CommandScalesPartial());
    const int64_t fadeOutStart = m->Scaler_Scale(d->Init_FadeOut, CommandScalesPartial());
    // The fade-out of before the step does not cut the scaled fade-in of a
    // shortened clip.
    SetFadeOut(0);
    SetFadeIn(fadeInEnd - StartZeit());
    SetFadeOut(MaxPosition() - fadeOutStart);
}

void TWaveReferenceCommand::CommandGUIDChanged() {
    TWaveCommand::CommandGUIDChanged();
    // The description carries the same GUID that DeleteCommand passes on to end the audio stream.
    FStreamingMediaDataObject->SetOwningCommand(this, CommandGUID());
}

void TWaveReferenceCommand::DeleteCommand() {
    // Runs before the base class deletes, while the clip still counts as not deleted. Clips
    // without a manager or already deleted skip the hook.
    if (ParentCommandListManager() && !CommandDeleted())
        WaveCommandHooks().DeleteAudioStream(CommandGUID());
    TWaveCommand::DeleteCommand();
}

bool TWaveReferenceCommand::StreamingMediaData_Force_CheckForUpdate() {
    return FStreamingMediaDataObject->CheckForUpdate();
}

bool TWaveReferenceCommand::UsedFileNamesToStringList(QStringList& AStringList) {
    bool result = TWaveCommand::UsedFileNamesToStringList(AStringList);
    // An empty name adds nothing and leaves the base class's answer standing.
    if (!FWaveDateiName.isEmpty()) {
        AStringList.append(FWaveDateiName);
        result = true;
    }
    return result;
}

void TWaveReferenceCommand::WriteData(TSectionItemDatei& f, const QString& Section) {
    // LoadData reads these keys back by name, so renaming one would make older projects fall back
    // to its default.
    TWaveCommand::WriteData(f, Section);
    FStreamingMediaDataObject->WriteData(f, Section);
    f.WriteString(Section, QStringLiteral("WaveFile"), FWaveDateiName);
    f.WriteInteger(Section, QStringLiteral("PlayFromPosition"), PlayFromPosition());
    f.WriteInteger(Section, QStringLiteral("FadeIn"), FFadeIn);
    f.WriteInteger(Section, QStringLiteral("FadeOut"), FFadeOut);
    f.WriteInteger(Section, QStringLiteral("VolumeL"), FVolumeL);
    f.WriteInteger(Section, QStringLiteral("VolumeR"), FVolumeR);
}

bool TWaveReferenceCommand::LoadData(TSectionItemDatei& f, const QString& Section) {
    // The base class comes first, because the fades set further down are clamped to the length it
    // loads.
    const bool result = TWaveCommand::LoadData(f, Section);
    FStreamingMediaDataObject->LoadData(f, Section, true);
    SetWaveDateiName(f.ReadString(Section, QStringLiteral("WaveFile"), QString()));
    const double version = f.Version_Merker;
    if (version < 5.14 - VersionTolerance) {
        // Older clips named only their file: the description takes it over.
        FStreamingMediaDataObject->SetSourceType(smstFileNameURL);
        FStreamingMediaDataObject->SetStartPos(StartZeit());
        FStreamingMediaDataObject->SetEndPos(StartZeit() + Dauer());
        FStreamingMediaDataObject->SetStreamAudio(true);
        if (TZRL_MediaInformator* informator = FStreamingMediaDataObject->MediaInformator())
            informator->BuildRenderGraph(nullptr, true, false, false, true);
    }
    int64_t playFrom = f.ReadInteger(Section, QStringLiteral("PlayFromPosition"), 0);
    // Up to 5.13 the position was stored as a sample number. Without a mixer, 44100 becomes
    // 10000000.
    if (version <= 5.13 + VersionTolerance)
        playFrom = StoredSampleToPosition(playFrom);
    SetPlayFromPosition(playFrom);
    // The fade-out the clip had does not cut the fade-in read.
    SetFadeOut(0);
    SetFadeIn(f.ReadInteger(Section, QStringLiteral("FadeIn"), 0));
    SetFadeOut(f.ReadInteger(Section, QStringLiteral("FadeOut"), 0));
    // Limited to the 32-bit range before the cast: 4294967296 would otherwise be cut to 0, but now
    // ends at full volume. A missing key gives 1024, also full volume.
    SetVolumeL(int32_t(std::clamp<int64_t>(f.ReadInteger(Section, QStringLiteral("VolumeL"), 1024), INT32_MIN,
                                           INT32_MAX)));
    SetVolumeR(int32_t(std::clamp<int64_t>(f.ReadInteger(Section, QStringLiteral("VolumeR"), 1024), INT32_MIN,
                                           INT32_MAX)));
    // Fades changed units earlier than the play-from position: only up to 4.53 are they sample
    // numbers. They are converted from the members just set and clamped once more as positions.
    if (version <= 4.53 + VersionTolerance) {
        const int64_t fadeIn = StoredSampleToPosition(FFadeIn);
        const int64_t fadeOut = StoredSampleToPosition(FFadeOut);
        SetFadeIn(fadeIn);
        SetFadeOut(fadeOut);
    }
    return result;
}

// The record has no keys, so BinaryReadData must read the same fields in exactly this order.
void TWaveReferenceCommand::BinaryWriteData(TZRLFileStream& Datei) {
    TWaveCommand::BinaryWriteData(Datei);
    Datei.WriteString(FWaveDateiName);
    FStreamingMediaDataObject->BinaryWriteData(Datei);
    Datei.WriteInt64(PlayFromPosition());
    Datei.WriteInt64(FFadeIn);
    Datei.WriteInt64(FFadeOut);
    Datei.WriteInteger(FVolumeL);
    Datei.WriteInteger(FVolumeR);
}

bool TWaveReferenceCommand::BinaryReadData(TZRLFileStream& Datei) {
    // The length the source leaves and the fades limit the length in
    // effect, which the recalculation of positions sets; the base record
    // asks for one only when start or lengths change.
    const int64_t limitBefore = StreamLengthLimit();
    const int64_t fadeInBefore = FFadeIn, fadeOutBefore = FFadeOut;
    // Failure here or in the description ends the reading at once, and what was set up to then
    // stays in the clip.
    if (!TWaveCommand::BinaryReadData(Datei))
        return false;
    SetWaveDateiName(Datei.ReadString());
    if (!FStreamingMediaDataObject->BinaryReadData(Datei, true))
        return false;
    // Needs the description read just before, as its stream duration bounds the position.
    SetPlayFromPosition(Datei.ReadInt64());
    const int64_t fadeIn = Datei.ReadInt64();
    const int64_t fadeOut = Datei.ReadInt64();
    // The fade-out the clip had does not cut the fade-in read (an undo of a
    // lengthened clip with longer fades gives both back).
    SetFadeOut(0);
    SetFadeIn(fadeIn);
    SetFadeOut(fadeOut);
    SetVolumeL(Datei.ReadInteger());
    SetVolumeR(Datei.ReadInteger());
    TWaveCommandHooks& hooks = WaveCommandHooks();
    // A network client may hold the file in another place than the server. The name from the
    // record stays unless the search finds a file.
    if (hooks.NetworkClientIdentified() && !FWaveDateiName.isEmpty()) {
        QString found = FWaveDateiName;
        if (hooks.SearchFile(found))
            SetWaveDateiName(found);
    }
    if (StreamLengthLimit() != limitBefore || FFadeIn != fadeInBefore || FFadeOut != fadeOutBefore ||
        FStreamingMediaDataObject->StartPos() != StartZeit() || FStreamingMediaDataObject->EndPos() != MaxPosition())
        NeedsRecalcCalulatedPositions();
    // The single reads are not checked one by one; a failure in any of them shows here.
    return !Datei.ReadFailed();
}

// ----- the volume point -----------------------------------------------------------------------

TWaveVolumeCommand::TWaveVolumeCommand(const TCommandCreateArgs& Args) : TWaveCommand(Args) {}

// Two channels are assumed without a mixer, and the count never exceeds the 20 values a command
// holds.
int32_t TWaveVolumeCommand::Used_Num_Values() const {
    const TWaveMixer* m = GlobalWaveMixer.load();
    return std::clamp(m ? m->Channels() : 2, 0, Num_Values());
}

void TWaveVolumeCommand::SetVolumeL(int32_t Value) {
    if (Value != FVolumeL)
        FVolumeL = std::clamp(Value, 0, WaveCommandVolume_MAX);
    // Set even when the volume is unchanged, because the base class's loading may have put
    // something else into value 0. Volume 256 gives a gain of 0.25; the right volume does the same
    // for value 1.
    SetValue(0, float(FVolumeL) / WaveCommandVolume_MAX);
}

void TWaveVolumeCommand::SetVolumeR(int32_t Value) {
    if (Value != FVolumeR)
        FVolumeR = std::clamp(Value, 0, WaveCommandVolume_MAX);
    SetValue(1, float(FVolumeR) / WaveCommandVolume_MAX);
}

void TWaveVolumeCommand::SetStartZeit(int64_t Value) {
    TWaveCommand::SetStartZeit(Value);
    // Every new start sets the length back to zero, as a volume point marks a single moment.
    SetDauer(0);
}

void TWaveVolumeCommand::WriteData(TSectionItemDatei& f, const QString& Section) {
    TWaveCommand::WriteData(f, Section);
    f.WriteInteger(Section, QStringLiteral("VolumeL"), FVolumeL);
    f.WriteInteger(Section, QStringLiteral("VolumeR"), FVolumeR);
}

bool TWaveVolumeCommand::LoadData(TSectionItemDatei& f, const QString& Section) {
    const bool result = TWaveCommand::LoadData(f, Section);
    // Follows the base class's loading, so the stored volumes decide values 0 and 1.
    SetVolumeL(int32_t(std::clamp<int64_t>(f.ReadInteger(Section, QStringLiteral("VolumeL"), 1024), INT32_MIN,
                                           INT32_MAX)));
    SetVolumeR(int32_t(std::clamp<int64_t>(f.ReadInteger(Section, QStringLiteral("VolumeR"), 1024), INT32_MIN,
                                           INT32_MAX)));
    return result;
}

void TWaveVolumeCommand::BinaryWriteData(TZRLFileStream& Datei) {
    TWaveCommand::BinaryWriteData(Datei);
    Datei.WriteInteger(FVolumeL);
    Datei.WriteInteger(FVolumeR);
}

// Compares exactly the fields that BinaryWriteData appends to the base record; a field added there
// belongs here as well. The cast relies on Probe being a TWaveVolumeCommand, the type
// BinaryTailComparedBy names.
bool TWaveVolumeCommand::BinaryTailSame(const TCustomCommand& Probe) const {
    const auto& p = static_cast<const TWaveVolumeCommand&>(Probe);
    return TWaveCommand::BinaryTailSame(Probe) && FVolumeL == p.FVolumeL && FVolumeR == p.FVolumeR;
}

bool TWaveVolumeCommand::BinaryReadData(TZRLFileStream& Datei) {
    if (!TWaveCommand::BinaryReadData(Datei))
        return false;
    // Left before right, as written. The setters clamp the numbers read and refresh the gains.
    SetVolumeL(Datei.ReadInteger());
    SetVolumeR(Datei.ReadInteger());
    return !Datei.ReadFailed();
}

} // namespace marlith
