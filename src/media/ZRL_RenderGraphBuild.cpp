// The render pipeline build: entry and exit, the build log, the set-up of
// the sinks, the file/URL, capture-device and DVB-T steps, the completion
// (stream infos, used filters, stream choice) and the tidy-up.
//
// GStreamer elements play the filters' parts: the source is "filesrc" or
// "souphttpsrc" under "KTR-Sourcefilter", a missing splitter is "parsebin", a
// missing decoder "decodebin", the video sink "ktrvideorenderer" and the
// audio sink without a player a "fakesink" named "KTR AudioRenderer".
// Demuxer pads appear only while data flows, so the build takes the
// pipeline to paused with every new pad held back, links the pads, parks
// the streams nobody renders in fake sinks and waits, bounded, for preroll.

#include "media/ZRL_RenderGraphBuild.h"

#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "media/Global_streamingMEDIAObjectsManager.h"
#include "media/ZRL_DSWMFStreamingSource.h"
#include "media/ZRL_DShowFilterConfiguration.h"
#include "media/ZRL_VideoOnTexture_Player.h"
#include "media/ZRL_FilterRegistry.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_MediaStreamInfos.h"
#include "media/ZRL_MediaTypeCaps.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/ZRL_VideoRenderFilter.h"
#include "media/ZRL_streamingMEDIA_Base.h"
#include "media/ZRL_streamingMEDIA_PinHelpers.h"
#include "media/ZRL_streamingMEDIA_Player_BaseClass.h"
#include "platform/gst/GstAppStreams.h"
#include "platform/gst/GstCaptureInputs.h"
#include "platform/gst/GstElementProperties.h"
#include "platform/gst/GstVideoRendererElement.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"

#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <set>

namespace marlith {

namespace rendergraph_detail {

// These codes follow the HRESULT layout: the top bit marks a failure. VFW_S_PARTIAL_RENDER_
// (0x00040242) therefore passes SUCCEEDED although it is not S_OK, while VFW_E_TIMEOUT_
// (0x8004022E) passes FAILED. Several steps compare with S_OK itself, so CheckBuildContinue and
// ConnectPinToFilter turn a partial rendering into S_OK first.
inline constexpr HRESULT VFW_E_NOT_FOUND_ = ZRL_BuildResult_FileNotFound;
inline constexpr HRESULT VFW_S_PARTIAL_RENDER_ = HRESULT(0x00040242u);
inline constexpr HRESULT VFW_E_DUPLICATE_NAME_ = HRESULT(0x8004022Du);
inline constexpr HRESULT VFW_S_DUPLICATE_NAME_ = HRESULT(0x0004022Du);
inline constexpr HRESULT VFW_E_TIMEOUT_ = HRESULT(0x8004022Eu);
inline constexpr HRESULT VFW_E_UNSUPPORTED_STREAM_ = HRESULT(0x80040265u);
inline constexpr HRESULT E_UNEXPECTED_ = HRESULT(0x8000FFFFu);
// Given by Completion when a build for sound alone or pictures alone went through but its stream
// did not reach the renderer. The top bit is set, so callers see a failure. A build for both kinds
// does not get this code.
inline constexpr HRESULT SingleKindNotRendered = HRESULT(0x80040401u);

// Bounds of the waits of one build.
constexpr int PadWaitMS = 10000;
// How often the wait for a splitter's streams looks for an error on the bus.
constexpr int PadErrorPollMS = 25;
constexpr int PrerollWaitMS = 15000;
// Wait for another build of the same informator to end. It is longer than the sum of the pad,
// preroll and stop waits above, so a build that merely uses up these bounds does not make a
// waiting one give up.
constexpr int BuildLockWaitMS = 60000;
constexpr int StopWaitMS = 10000;
// Bound for the loops and the recursion that follow linked pads, so that a chain leading back into
// itself, or one that cannot be taken apart, still comes to an end.
constexpr int MaxWalk = 256;

// The source is added to the pipeline under this name, and the next build on the same player finds
// it again by it. Renaming it in one place would leave old sources behind.
const QString SourceFilterName = QStringLiteral("KTR-Sourcefilter");
const QString VideoRendererName = QStringLiteral("KTR ZRL_VideoRenderer");
const QString AudioRendererName = QStringLiteral("KTR AudioRenderer");

// The class id of the audio renderer's sink.
TGUID AudioRendererClassID() { return FactoryClassID(QStringLiteral("fakesink")); }

// Informators being built on this thread: a build started inside a build of
// the same informator on the same thread returns at once.
thread_local std::vector<const TZRL_MediaInformator*> BuildsOnThisThread;

// Guards the pointer below. BuildDVBT copies the pointer under this lock and tunes after releasing
// it, so an installed tuner has to stay alive until the builds that may have picked it up have
// ended.
std::mutex TunerCS;
IZRL_DVBTTuner* InstalledTuner = nullptr;

// The drop-next-frame switch of a video player on textures (nil for other
// players and without one).
std::function<void(bool)> DropNextVideoFrameSwitch(TZRL_streamingMEDIA_Player_BaseClass* Player) {
    auto* video = dynamic_cast<TZRL_VideoOnTexture_Player*>(Player);
    if (!video)
        return {};
    // The switch keeps the bare player pointer, so it must not be called after the player is gone.
    return [video](bool Drop) { video->SetDropNextVideoFrame(Drop); };
}

// Tells what a pad carries. The negotiated caps win; before data has flowed there are none, and
// the first structure the pad could offer is taken instead. No pad, no caps or "ANY" give an empty
// type. Caps that have no media type of their own become MEDIATYPE_Stream, which is how a
// container is told from a stream of pictures or sound.
TZRL_MediaType PadMediaType(const gst::TPadPtr& Pad) {
    TZRL_MediaType mt;
    if (!Pad)
        return mt;
    QString caps = Pad->CurrentCaps();
    if (caps.isEmpty()) {
        const QStringList all = gst::PadQueryCapsStructures(Pad);
        if (!all.isEmpty())
            caps = all.first();
    }
    const std::vector<gst::TCapsStructure> parsed = gst::ParseCaps(caps);
    if (parsed.empty() || parsed.front().Name == QLatin1String("ANY"))
        return mt;
    if (!CapsToMediaType(parsed.front(), mt))
        mt.majortype = MEDIATYPE_Stream;
    return mt;
}

// The order of the pads is kept, because the stream numbers used by NthOutPin and ReadStreamInfos
// are positions in this list.
std::vector<gst::TPadPtr> OutPads(const gst::TElementPtr& F) {
    std::vector<gst::TPadPtr> out;
    for (const gst::TPadPtr& p : gst::ElementPads(F))
        if (p->IsSource())
            out.push_back(p);
    return out;
}

std::vector<gst::TPadPtr> InPads(const gst::TElementPtr& F) {
    std::vector<gst::TPadPtr> out;
    for (const gst::TPadPtr& p : gst::ElementPads(F))
        if (!p->IsSource())
            out.push_back(p);
    return out;
}

bool Same(const gst::TElementPtr& A, const gst::TElementPtr& B) { return gst::SameElement(A, B); }

// The renderer for builds without a player: it takes the formats a render
// device of this program takes.
class TInfoVideoDevice final : public IZRL_VideoRenderFilterDevice {
public:
    bool IsSupportedVideoTextureFormat(D3DFORMAT Format) const override {
        return Format == D3DFMT_L8 || Format == D3DFMT_L16 || Format == D3DFMT_A8R8G8B8 || Format == D3DFMT_X8R8G8B8 ||
               Format == D3DFMT_R5G6B5 || Format == D3DFMT_X1R5G5B5;
    }
};

// One build from start to end: an object is made for a single Run and thrown away. The steps hand
// their work on through the fields, FLastResult above all, and a step that finds it failed leaves
// the rest out. The elements are held only while the build runs; what a player goes on using stays
// alive in its pipeline.
class TBuild {
public:
    // The informator and the player are kept by reference and pointer and must outlive the object.
    // The manager can be null, which is why the steps test it before asking for recorded or
    // default filters.
    TBuild(TZRL_MediaInformator& I, TZRL_streamingMEDIA_Player_BaseClass* P, bool A, bool V, bool NoInfo, bool Force)
        : Info(I), Player(P), RenderAudio(A), RenderVideo(V), NoStreamInfoUpdate(NoInfo), ForceStreamInfoUpdate(Force),
          Manager(GlobalStreamingMediaObjectsManager()) {}

    // Takes the locks, checks that a build makes sense, then runs the set-up, the step for the
    // kind of source, the completion and the tidy-up. Returns the result that was also stored in
    // the informator. When the build is refused before it starts, the informator keeps its earlier
    // result.
    HRESULT Run();

private:
    // ----- log and results -----
    void Log(const QString& Text) { BuildLogText += QLatin1Char(' ') + Text; }
    void LogResult(const QString& Prefix, HRESULT R) { Log(Prefix + BuildResultText(R)); }
    bool CheckBuildContinue();
    TZRL_StreamingMediaSourceType SourceType() const { return Info.GetSourceType(); }
    // DVB-T is a capture-device source whose category is the network provider. The answer selects
    // BuildDVBT in Run, keeps FindSubStreamFilter from replacing the receiver, and makes
    // SetupAudioRenderer supply a sink even if no sound was asked for.
    bool IsBDA() const {
        return SourceType() == smstCaptureDevice && Info.Preferred_Source()->CategoryCLSID() == KSCATEGORY_BDA_NETWORK_PROVIDER;
    }

    // ----- steps -----
    void GraphSetup();
    // Brings the player's pipeline to ready; false (logged) on a time-out.
    bool StopPlayerGraph();
    // Takes out what is left of the last build's chain (see StopPlayerGraph).
    void RemoveStaleChain();
    // Builds in the order source, splitter, video chain, audio chain. For each part the candidates
    // are tried from the most to the least specific: the filter recorded by an earlier build, the
    // preferred one of the informator, for the source and the codecs the program's global default,
    // and last an automatic choice. A candidate that cannot be linked is taken out again before
    // the next one is tried.
    void BuildFileURL();
    void BuildCapture();
    // Chains network provider, tuner and receiver, tunes, and only then waits for streams. Each
    // stage needs the one before it, so the method returns at the first one that fails.
    void BuildDVBT();
    void CapturePrologue();
    void Completion();
    void ReadStreamInfos();
    void SelectPreferredStreams() {} // one stream per pad: choosing is linking
    void ReleaseGraphObjects();

    // ----- pipeline helpers -----
    HRESULT AddFilter(const gst::TElementPtr& F, const QString& Name);
    bool InGraph(const gst::TElementPtr& F) const { return F && Graph && Graph->Contains(F); }
    // Compares the name exactly and gives the first match, or nullptr. Graph is used without a
    // test, so this may be called only after GraphSetup has found a pipeline.
    gst::TElementPtr ElementNamed(const QString& Name) const {
        for (const gst::TElementPtr& e : Graph->Elements())
            if (e->Name() == Name)
                return e;
        return nullptr;
    }
    // Does nothing for an empty pointer or an element outside this pipeline, so the failure paths
    // can call it without knowing how far the adding got.
    void RemoveFilter(const gst::TElementPtr& F) {
        if (InGraph(F))
            Graph->RemoveElement(F);
    }
    // Gives output N, counted from 0, among the outputs of the major type; an empty Major counts
    // all outputs. With the outputs video, audio, audio, the call (audio, 1) gives the third pad
    // and (audio, 2) gives nullptr.
    gst::TPadPtr NthOutPin(const gst::TElementPtr& F, const TGUID& Major, int32_t N);
    gst::TPadPtr FollowToEnd(gst::TPadPtr Pin);
    HRESULT IntelligentLink(const gst::TPadPtr& Out, const gst::TPadPtr& In, const gst::TElementPtr& Target);
    HRESULT RenderStream(const TGUID& Major, const gst::TElementPtr& From, const gst::TElementPtr& Via,
                         const gst::TElementPtr& Sink);
    // Source and splitter feed both chains, so taking one chain apart has to stop at them. While
    // FSource is still empty, at the start of a build, the old source does not count as a carrier
    // and can be removed.
    bool IsStreamCarrier(const gst::TElementPtr& F) const {
        return Same(F, FSource) || Same(F, FSubStreamFilter) || Same(F, PrevSubStreamFilter1) ||
               Same(F, PrevSubStreamFilter2);
    }
    // Knows the sinks of this build only. The player's own sinks may be others, so the removal
    // routine tests those separately.
    bool IsRenderer(const gst::TElementPtr& F) const { return Same(F, VideoRenderer) || Same(F, AudioRenderer); }
    // Brings the streams of a splitter out: paused with new pads held.
    void ExposeStreams();
    void Preroll();

public:
    // ----- the shared connection routines -----
    HRESULT ConnectPinToFilter(gst::TPadPtr OutPin, gst::TElementPtr& aFilter, bool Direct, bool ReplaceDownstream,
                               bool RemoveOnFail);
    HRESULT DisconnectRemoveAndNilAllFiltersToSplitterOrSource(gst::TElementPtr& aFilter, bool Downstream,
                                                               bool Upstream, bool RemoveRenderers, int Depth = 0);
    bool FindSubStreamFilter();
    void FindVideoOutPin(gst::TPadPtr& Pin, bool FollowToEnd);
    void FindAudioOutPin(gst::TPadPtr& Pin, bool FollowToEnd);
    void UpdateRendererConnections();
    void SetupAudioRenderer(bool Add);

private:
    bool ChainReaches(const gst::TPadPtr& Pin, const gst::TElementPtr& Renderer);

    TZRL_MediaInformator& Info;
    TZRL_streamingMEDIA_Player_BaseClass* Player;
    const bool RenderAudio, RenderVideo, NoStreamInfoUpdate, ForceStreamInfoUpdate;
    TGlobal_streamingMEDIAObjectsManager* Manager;

    // Filled only for a build without a player. Graph is the pointer the steps use; it points here
    // or at the player's pipeline and owns neither.
    std::unique_ptr<gst::TPipeline> OwnGraph;
    gst::TPipeline* Graph = nullptr;
    // FSubStreamFilter is the element whose outputs are the streams: the splitter, or FSource
    // itself when the source already delivers pictures or sound.
    gst::TElementPtr FSource, FSubStreamFilter, PrevSubStreamFilter1, PrevSubStreamFilter2;
    // VideoTarget is where the video chain is linked to: the additional filter if there is one,
    // otherwise VideoRenderer. Completion makes the remaining link from the additional filter to
    // the renderer.
    gst::TElementPtr VideoRenderer, VideoTarget, AdditionalVideoFilter, AudioRenderer, VideoCodec, AudioCodec;
    // Stands before OwnVideoRenderer, which was given a bare pointer to it. Members are destroyed
    // in reverse order, so the device outlasts the renderer.
    std::unique_ptr<TInfoVideoDevice> OwnDevice;
    std::unique_ptr<TZRL_VideoRenderFilter> OwnVideoRenderer;
    gst::TPadPtr SourceOutPin, VideoOutPin, AudioOutPin;
    std::vector<gst::TElementPtr> StaleChain; // the last build's chain of a paused player
    QStringList PreferredDecoders;            // factories of the default codecs
    // Present once ExposeStreams has run, and then it keeps a second call from waiting again. New
    // pads stay held until Preroll releases them.
    std::unique_ptr<gst::TPadCollector> Collector;
    // Addresses of the queue elements, used only to recognise a queue again in Completion; they
    // hold no reference.
    std::set<void*> StreamQueues;                                      // queues behind splitter pads
    // A decoder bin has no output until data has told it the format. Such a bin is noted here with
    // the element it will link to, so that ChainReaches and Preroll can count the link as made
    // before it exists.
    std::vector<std::pair<gst::TElementPtr, gst::TElementPtr>> Pending; // decoder bin -> its target
    // Set when recorded filters could not be used again. From then on both kinds of stream are
    // built even if one was asked for, most direct links are skipped in favour of links with a
    // decoder in between, and Completion writes the records anew.
    bool UsedFiltersFailed = false;
    bool AudioRendererConnected = false, VideoRendererConnected = false;
    // True when the source already knows its file or address; otherwise BuildFileURL sets the
    // location after adding it.
    bool LoadedBySource = false;
    QString BuildLogSource, BuildLogText;
    // S_OK means done. S_FALSE is used as "nothing done yet": it passes SUCCEEDED, but the tests
    // against S_OK go on to the next candidate.
    HRESULT FLastResult = E_FAIL;
};

// ---------------------------------------------------------------------------
// Entry, exit

HRESULT TBuild::Run() {
    TGlobal_streamingMEDIAObjectsManager* gate = Manager;
    if (gate)
        gate->EnterSerialBuildRenderGraph_CS();
    // Leaves the gate on every way out, the early returns included. It is declared before the
    // build lock, so the lock is given back first and the gate last, the reverse of the order in
    // which they were taken.
    struct TGateLeave {
        TGlobal_streamingMEDIAObjectsManager* M;
        ~TGateLeave() {
            if (M)
                M->LeaveSerialBuildRenderGraph_CS();
        }
    } gateLeave{gate};

    // A build of this informator on this thread is running: return at once.
    if (std::find(BuildsOnThisThread.begin(), BuildsOnThisThread.end(), &Info) != BuildsOnThisThread.end())
        return Info.LastResult();
    // A timed wait, so that a hanging build makes later ones fail with E_FAIL instead of blocking
    // their threads as well. The informator's last result is left alone in that case.
    std::unique_lock buildLock(Info.BuildRenderGraph_CS(), std::defer_lock);
    if (!buildLock.try_lock_for(std::chrono::milliseconds(BuildLockWaitMS))) {
        StreamingMediaBaseLog(QStringLiteral("BuildRenderGraph: another build of \"") + Info.GetSourceName() +
                              QStringLiteral("\" did not end in time"));
        return E_FAIL;
    }
    // Once this lock is held there must be no return before the end of the method: the lock, the
    // entry in BuildsOnThisThread and the recursion flag are undone there by hand. That is why the
    // whole body sits in a try block that catches standard exceptions.
    if (!Info.EnterBuildReadLock(10000))
        return E_FAIL;
    BuildsOnThisThread.push_back(&Info);
    Info.BuildRenderGraph_Rekursion().store(true);
    HRESULT result = Info.LastResult();
    try {
        // A player that wants only the sound of a capture device gets no build; the informator's
        // earlier result is returned and nothing is logged.
        bool go = !(Player && RenderAudio && !RenderVideo && SourceType() == smstCaptureDevice);
        if (go) {
            BuildLogSource = QStringLiteral("BuildRenderGraph(") + (RenderAudio ? QStringLiteral("A") : QString()) +
                             (RenderVideo ? QStringLiteral("V") : QString()) + QLatin1Char(')');
            if (Player)
                BuildLogSource += QLatin1Char(' ') + Player->PlayerName();
            const QString name = Info.GetSourceName();
            BuildLogText = name;
            // Tested before GraphSetup, so a missing file leaves the player's pipeline and its old
            // chain untouched. Names for which IsNonDrivePath holds are not looked up on disk.
            if (SourceType() == smstFileNameURL && !IsNonDrivePath(name) && !FileExistsFollowLink(name)) {
                Log(QStringLiteral("File not found!"));
                FLastResult = VFW_E_NOT_FOUND_;
                go = false;
            } else if (Player && (!Player->GetEnabled() || !Player->GetGraph())) {
                // A player that is switched off or has no pipeline repeats the earlier result. The
                // mark that the data needs an update is cleared only further down, so it survives
                // for a later build.
                FLastResult = Info.LastResult();
                go = false;
            }
            if (go) {
                // Stays in force when GraphSetup ends without a usable pipeline, so that this
                // counts as a failure.
                FLastResult = E_FAIL;
                Info.ClearNeedsUpdateData();
                UsedFiltersFailed = false;
                GraphSetup();
                if (CheckBuildContinue() && Graph) {
                    // This inner block turns an exception of a step into a result, so that
                    // ReleaseGraphObjects and the log line below still run. The outer block covers
                    // what happens outside the steps.
                    try {
                        if (SourceType() == smstFileNameURL) {
                            if (!name.isEmpty())
                                BuildFileURL();
                        } else if (IsBDA()) {
                            CapturePrologue();
                            BuildDVBT();
                        } else {
                            CapturePrologue();
                            BuildCapture();
                        }
                        // Runs after a failed step too: it resets the preferred filters of a file
                        // that could not be built and turns a build that found no source into a
                        // failure.
                        Completion();
                    } catch (const std::exception& e) {
                        StreamingMediaBaseLog(QString::fromLatin1(SourceType() == smstFileNameURL ? "BuildRendergraph.A exception: "
                                                                                                  : "BuildRendergraph.B exception: ") +
                                              QString::fromLocal8Bit(e.what()));
                        FLastResult = E_UNEXPECTED_;
                    }
                }
                ReleaseGraphObjects();
            }
            Info.SetLastResult(FLastResult);
            Log(BuildResultText(FLastResult));
            QString line = BuildLogText;
            // One build is one log entry, so line breaks from error texts must not split it.
            line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            CallLogHook(line, true, BuildLogSource, false);
            result = FLastResult;
        }
    } catch (const std::exception& e) {
        StreamingMediaBaseLog(QStringLiteral("BuildRendergraph.C exception: ") + QString::fromLocal8Bit(e.what()));
        result = E_UNEXPECTED_;
    }
    Info.BuildRenderGraph_Rekursion().store(false);
    BuildsOnThisThread.pop_back();
    Info.LeaveBuildReadLock();
    return result;
}

// Asked between the steps. It also changes FLastResult: a partial rendering becomes S_OK, and a
// player switched off in the meantime ends the build with E_ABORT. S_FALSE passes as a success.
bool TBuild::CheckBuildContinue() {
    if (FLastResult == VFW_S_PARTIAL_RENDER_)
        FLastResult = S_OK;
    if (FAILED(FLastResult))
        return false;
    if (Player && !Player->GetEnabled()) {
        FLastResult = E_ABORT;
        return false;
    }
    return true;
}

// Adds an element that is in no pipeline yet. One that already has a parent gives the
// duplicate-name code, as does a name that is taken; BuildFileURL tells the two apart by looking
// up the name. An empty name keeps the one the element has.
HRESULT TBuild::AddFilter(const gst::TElementPtr& F, const QString& Name) {
    if (!F || !Graph)
        return E_POINTER;
    if (gst::ElementParent(F))
        return VFW_E_DUPLICATE_NAME_;
    if (!Name.isEmpty()) {
        if (ElementNamed(Name))
            return VFW_E_DUPLICATE_NAME_;
        F->SetName(Name);
    }
    if (!Graph->AddElement(F))
        return E_FAIL;
    // A new element starts in the null state. In a pipeline that is already paused it would not
    // take part in the data flow until it has been brought to the same state.
    gst::SyncElementStateWithParent(F);
    return S_OK;
}

// ---------------------------------------------------------------------------
// Graph set-up

void TBuild::GraphSetup() {
    if (Player) {
        Player->SetReferenceClock(nullptr);
        Graph = Player->GetGraph();
        // A pipeline is changed only while stopped: a paused pipeline's
        // streaming threads wait at its sinks holding their pads, so taking
        // the old chain out would wait for them for ever. Stopping also
        // drops what the last run left on the bus, so its errors are not
        // taken for this build's.
        if (Graph && !StopPlayerGraph())
            return;
        VideoRenderer = Player->GetVideoRenderfilter();
        // The player's own audio output serves files, addresses and video input devices. For the
        // other categories AudioRenderer stays empty here, and SetupAudioRenderer decides whether
        // a fake sink takes its place.
        if (SourceType() == smstFileNameURL ||
            Info.Preferred_Source()->CategoryCLSID() == CLSID_VideoInputDeviceCategory)
            AudioRenderer = Player->GetAudioRenderfilter();
        FLastResult = S_OK;
    } else {
        OwnGraph = std::make_unique<gst::TPipeline>();
        if (OwnGraph->IsValid()) {
            Graph = OwnGraph.get();
            FLastResult = S_OK;
        }
    }
    if (!Graph)
        return;
    // Also reached with a player that has no video renderer. ReleaseGraphObjects then takes this
    // temporary sink out of the player's pipeline again.
    if (RenderVideo && !VideoRenderer) {
        gst::RegisterVideoRendererElement();
        OwnDevice = std::make_unique<TInfoVideoDevice>();
        OwnVideoRenderer = std::make_unique<TZRL_VideoRenderFilter>(OwnDevice.get());
        VideoRenderer = OwnVideoRenderer->Element();
        FLastResult = VideoRenderer ? S_OK : E_FAIL;
    }
    if (VideoRenderer) {
        VideoTarget = VideoRenderer;
        if (!gst::ElementParent(VideoRenderer))
            AddFilter(VideoRenderer, VideoRendererName);
    }
    gst::TElementPtr extra;
    // An additional filter goes between the decoder and the renderer, so the chain is aimed at it
    // instead of the renderer. If it cannot be added, the preference is reset and the chain leads
    // straight to the renderer.
    if (Info.Preferred_Additional_VideoFilter()->GetBaseFilterFromFilterName(extra) && extra) {
        if (FAILED(AddFilter(extra, QString()))) {
            Info.Preferred_Additional_VideoFilter()->Reset();
        } else {
            AdditionalVideoFilter = extra;
            VideoTarget = extra;
        }
    }
    SetupAudioRenderer(RenderAudio);
    // The decoding bins of the build try the global default codecs first.
    if (Manager) {
        // The elements made through this pointer are asked for their factory name and not added to
        // the pipeline. IntelligentLink passes the names on to the decoder bins.
        gst::TElementPtr d;
        if (!Manager->Default_VideoCodecName().isEmpty() &&
            !StartsWithKeyword(QStringLiteral("ndi://"), Info.GetSourceName(), false) &&
            Manager->Default_VideoCodec()->GetBaseFilterFromFilterName(d) && d)
            PreferredDecoders << d->FactoryName();
        if (!Manager->Default_AudioCodecName().isEmpty() && Manager->Default_AudioCodec()->GetBaseFilterFromFilterName(d) && d)
            PreferredDecoders << d->FactoryName();
    }
}

bool TBuild::StopPlayerGraph() {
    // A pipeline at ready or below has no streaming threads to wait for. StaleChain stays empty
    // then, and only the old messages are dropped.
    if (gst::PipelineCurrentState(*Graph) <= gst::TPipelineState::Ready) {
        gst::PipelineDropMessages(*Graph);
        return true;
    }
    // Splitters drop the outputs they made when stopped, so the chain of the
    // last build's source is noted before: its elements would be left
    // behind unlinked.
    const gst::TElementPtr video = Player->GetVideoRenderfilter(), audio = Player->GetAudioRenderfilter();
    std::vector<gst::TElementPtr> todo;
    if (gst::TElementPtr old = ElementNamed(SourceFilterName))
        todo.push_back(old);
    else if (gst::TElementPtr byName = ElementNamed(Info.GetSourceName()))
        todo.push_back(byName);
    // Collects everything reachable downstream of the old source, whichever branch comes first.
    // The player's sinks are left out and not followed, since the new chain uses them again.
    // Elements already noted are skipped, so branches that meet again are noted once.
    while (!todo.empty() && StaleChain.size() < size_t(MaxWalk)) {
        const gst::TElementPtr e = todo.back();
        todo.pop_back();
        if (Same(e, video) || Same(e, audio) ||
            std::any_of(StaleChain.begin(), StaleChain.end(), [&](const gst::TElementPtr& x) { return Same(x, e); }))
            continue;
        StaleChain.push_back(e);
        for (const gst::TPadPtr& out : OutPads(e))
            if (gst::TPadPtr peer = gst::PadPeer(out))
                if (gst::TElementPtr next = gst::PadElement(peer))
                    todo.push_back(next);
    }
    if (!Graph->SetStateAndWait(gst::TPipelineState::Ready, StopWaitMS)) {
        FLastResult = VFW_E_TIMEOUT_;
        Log(QStringLiteral("Stopping the graph timed out"));
        return false;
    }
    gst::PipelineDropMessages(*Graph);
    return true;
}

// Takes out what stopping the splitter left without links, after the caller has removed the old
// source along its links. Renderers, the source and splitter of this build and the additional
// filter are spared, because GraphSetup may have put them into the same pipeline again. The pads
// are unlinked before the element leaves.
void TBuild::RemoveStaleChain() {
    for (gst::TElementPtr& e : StaleChain)
        if (InGraph(e) && !IsRenderer(e) && !IsStreamCarrier(e) && !Same(e, AdditionalVideoFilter)) {
            for (const gst::TPadPtr& pad : gst::ElementPads(e))
                gst::UnlinkPad(pad);
            Graph->RemoveElement(e);
        }
    StaleChain.clear();
}

// ---------------------------------------------------------------------------
// Connection routines

gst::TPadPtr TBuild::NthOutPin(const gst::TElementPtr& F, const TGUID& Major, int32_t N) {
    if (!F)
        return nullptr;
    int32_t n = 0;
    for (const gst::TPadPtr& p : OutPads(F)) {
        if (!IsEmptyGUID(Major) && PadMediaType(p).majortype != Major)
            continue;
        if (n++ == N)
            return p;
    }
    return nullptr;
}

// Goes from an output through each linked element to its first output. It ends at an output
// without a partner, or at the one feeding an element that has no outputs. For splitter, queue and
// decoder with nothing behind, it gives the decoder's output; with a sink linked there it gives
// the same pad, now with a partner. Callers test PadPeer of the result to tell a free end from a
// finished chain.
gst::TPadPtr TBuild::FollowToEnd(gst::TPadPtr Pin) {
    for (int step = 0; Pin && step < MaxWalk; ++step) {
        gst::TPadPtr peer = gst::PadPeer(Pin);
        if (!peer)
            break;
        const std::vector<gst::TPadPtr> outs = OutPads(gst::PadElement(peer));
        if (outs.empty())
            break;
        Pin = outs.front();
    }
    return Pin;
}

HRESULT TBuild::IntelligentLink(const gst::TPadPtr& Out, const gst::TPadPtr& In, const gst::TElementPtr& Target) {
    // The audio sink takes anything: only decoded audio may reach it.
    QString caps = Out->CurrentCaps();
    if (caps.isEmpty()) {
        const QStringList all = gst::PadQueryCapsStructures(Out);
        caps = all.isEmpty() ? QString() : all.first();
    }
    // Caps that are still unknown count as not decoded, so such a pad gets a decodebin in front of
    // the audio sink as well.
    const bool decode = Same(Target, AudioRenderer) && !caps.startsWith(QLatin1String("audio/x-raw"));
    const HRESULT hr = decode ? (gst::ConnectThroughElement(*Graph, Out, In, QStringLiteral("decodebin")) ? S_OK : E_FAIL)
                              : IntelligentConnect(Graph, Out, In);
    if (SUCCEEDED(hr)) {
        // A decoder bin links its output once data has told it the format.
        gst::TElementPtr via = gst::PadElement(gst::PadPeer(Out));
        // Has to be set before data reaches the bin, since the bin picks its decoder from the
        // first data it sees.
        if (via && !PreferredDecoders.isEmpty() && via->FactoryName() == QLatin1String("decodebin"))
            gst::PreferFactoriesWhenAutoplugging(via, PreferredDecoders);
        if (via && !Same(via, Target) && OutPads(via).empty())
            Pending.emplace_back(via, Target);
    }
    return hr;
}

// Links OutPin, or the free end of the chain behind it, to aFilter. Direct allows nothing in
// between; otherwise a decoder may be inserted. If the pin is already linked to a chain without a
// free end, nothing is changed and S_OK is returned, so success does not prove that aFilter itself
// was linked. ReplaceDownstream clears the old chain instead of extending it. RemoveOnFail takes
// aFilter and what leads to it out and empties the caller's pointer.
HRESULT TBuild::ConnectPinToFilter(gst::TPadPtr OutPin, gst::TElementPtr& aFilter, bool Direct, bool ReplaceDownstream,
                                   bool RemoveOnFail) {
    HRESULT result = E_FAIL;
    if (!OutPin || !aFilter)
        return result;
    bool connected = false;
    if (gst::TPadPtr peer = gst::PadPeer(OutPin)) {
        connected = true;
        result = S_OK;
        gst::TElementPtr f = gst::PadElement(peer);
        if (ReplaceDownstream) {
            // The old chain is cleared only if it starts with an element that may go. The target
            // itself, a source or splitter, and a renderer this build is to feed are left linked,
            // and the call then reports S_OK.
            if (!Same(f, aFilter) && !IsStreamCarrier(f) && !(Same(f, VideoRenderer) && RenderVideo) &&
                !(Same(f, AudioRenderer) && RenderAudio)) {
                Log(QStringLiteral("ConnectPinToFilter: DisconnectRemoveAndNilAllFiltersToSplitterOrSource(PinInfo.pFilter, true, false);"));
                gst::UnlinkPad(OutPin);
                LogResult(QString(), DisconnectRemoveAndNilAllFiltersToSplitterOrSource(f, true, false, false));
                connected = false;
            }
        } else {
            // Walk to the free output at the end of the chain on this pin.
            for (int step = 0; f && connected && step < MaxWalk; ++step) {
                gst::TElementPtr next;
                const std::vector<gst::TPadPtr> outs = OutPads(f);
                for (const gst::TPadPtr& p : outs) {
                    Log(QStringLiteral("ConnectPinToFilter: Adjust OutPin;"));
                    // With a queue and a decoder already behind the pin, the walk moves OutPin to
                    // the queue's output and then to the decoder's. If that one is free, connected
                    // becomes false and the link below starts from there.
                    OutPin = p;
                    if (gst::TPadPtr pp = gst::PadPeer(p)) {
                        connected = true;
                        next = gst::PadElement(pp);
                    } else {
                        connected = false;
                    }
                    if (connected)
                        break;
                }
                if (outs.empty())
                    break;
                f = next;
            }
        }
    }
    if (!connected) {
        // The S_OK noted for the existing link has to go, because the loop over the inputs stops
        // as soon as it sees S_OK and would not try one.
        if (SUCCEEDED(result))
            result = S_FALSE;
        for (const gst::TPadPtr& in : InPads(aFilter)) {
            if (result == S_OK)
                break;
            // An input can have one partner only, so an earlier link to it is given up before each
            // attempt.
            if (gst::TPadPtr other = gst::PadPeer(in))
                gst::UnlinkPad(other);
            try {
                if (Direct) {
                    Log(QStringLiteral("ConnectPinToFilter: ConnectDirect(OutPin, InPin, nil);"));
                    result = gst::LinkPads(OutPin, in, true) ? S_OK : E_FAIL;
                } else {
                    Log(QStringLiteral("ConnectPinToFilter: Connect(OutPin, InPin);"));
                    result = IntelligentLink(OutPin, in, aFilter);
                }
                LogResult(QString(), result);
            } catch (const std::exception& e) {
                Log(QStringLiteral("Exception: ") + QString::fromLocal8Bit(e.what()) + QLatin1Char('[') +
                    BuildResultText(result) + QLatin1Char(']'));
                if (SUCCEEDED(result))
                    result = E_FAIL;
            }
            if (result == VFW_S_PARTIAL_RENDER_)
                result = S_OK;
        }
        if (FAILED(result) && RemoveOnFail) {
            Log(QStringLiteral("ConnectPinToFilter: FAILED: DisconnectRemoveAndNilAllFiltersToSplitterOrSource(aFilter, false);"));
            DisconnectRemoveAndNilAllFiltersToSplitterOrSource(aFilter, false, true, false);
        }
    }
    return result;
}

// Takes an element and its neighbours out, recursively in the directions asked for and neighbours
// first. Sources and splitters stay. Renderers and the player's sinks are only unlinked in these
// directions, unless RemoveRenderers is set. The caller's pointer is empty afterwards in all
// cases, even if the element stayed, so callers pass a copy when they still need it.
HRESULT TBuild::DisconnectRemoveAndNilAllFiltersToSplitterOrSource(gst::TElementPtr& aFilter, bool Downstream,
                                                                   bool Upstream, bool RemoveRenderers, int Depth) {
    HRESULT result = S_OK;
    if (!aFilter || !Graph || Depth > MaxWalk) {
        aFilter.reset();
        return result;
    }
    const gst::TElementPtr self = aFilter;
    for (const gst::TPadPtr& pad : gst::ElementPads(self)) {
        const bool out = pad->IsSource();
        if (!((Downstream && out) || (Upstream && !out)))
            continue;
        gst::TPadPtr peer = gst::PadPeer(pad);
        gst::TElementPtr g = peer ? gst::PadElement(peer) : nullptr;
        if (!g)
            continue;
        // A source or splitter above ends the walk upstream, for the remaining pads of this
        // element too.
        if (IsStreamCarrier(g))
            Upstream = false;
        // A renderer of this build below ends the walk downstream. In the chain source, decoder,
        // renderer, a walk from the source reaches the decoder and removes it with all its links,
        // which frees the renderer's input while the renderer stays in the pipeline.
        if (IsRenderer(g))
            Downstream = false;
        if ((Downstream && out) || (Upstream && !out)) {
            result = DisconnectRemoveAndNilAllFiltersToSplitterOrSource(g, Downstream && out, Upstream && !out,
                                                                         RemoveRenderers, Depth + 1);
        }
    }
    const bool playerSink =
        Player && (Same(self, Player->GetVideoRenderfilter()) || Same(self, Player->GetAudioRenderfilter()));
    if (IsStreamCarrier(self)) {
        // stays
    } else if (!RemoveRenderers && (IsRenderer(self) || playerSink)) {
        for (const gst::TPadPtr& pad : gst::ElementPads(self)) {
            const bool out = pad->IsSource();
            if ((Downstream && out) || (Upstream && !out))
                gst::UnlinkPad(pad);
        }
    } else if (InGraph(self)) {
        // All pads are unlinked here, not just those in the walking direction, because the element
        // leaves the pipeline altogether.
        for (const gst::TPadPtr& pad : gst::ElementPads(self))
            gst::UnlinkPad(pad);
        result = Graph->RemoveElement(self) ? S_OK : E_FAIL;
    }
    aFilter.reset();
    return result;
}

// Decides which element carries the streams. A source whose only pad is an output of neither
// pictures nor sound delivers a container, so the element linked to it is the splitter: filesrc
// followed by parsebin gives parsebin. A source with several pads, or one of pictures or sound,
// carries the streams itself. For DVB-T the method leaves the receiver that BuildDVBT has set.
bool TBuild::FindSubStreamFilter() {
    if (IsBDA())
        return true;
    FSubStreamFilter = FSource;
    PrevSubStreamFilter1.reset();
    PrevSubStreamFilter2.reset();
    const std::vector<gst::TPadPtr> pads = FSource ? gst::ElementPads(FSource) : std::vector<gst::TPadPtr>{};
    if (pads.size() == 1 && pads.front()->IsSource()) {
        const TGUID major = PadMediaType(pads.front()).majortype;
        if (major != MEDIATYPE_Video && major != MEDIATYPE_Audio) {
            if (gst::TPadPtr peer = gst::PadPeer(pads.front())) {
                FSubStreamFilter = gst::PadElement(peer);
                PrevSubStreamFilter1 = FSource;
            }
        }
    }
    return FSubStreamFilter != nullptr;
}

// Tries in turn the pin chosen for a video input device, the preferred stream, and the first one
// if a preferred stream was named but does not exist. With a preference of 2 and a single video
// stream, output 2 is not found and output 0 is taken. A negative preference counts as 0. With
// Follow the result is the end of that stream's chain.
void TBuild::FindVideoOutPin(gst::TPadPtr& Pin, bool Follow) {
    Pin.reset();
    if (!FSubStreamFilter)
        return;
    TZRL_DShowFilterConfiguration* src = Info.Preferred_Source();
    const int32_t pref = std::max(Info.Preferred_VideoStreamIndex(), 0);
    int32_t n = pref;
    if (src->PinIndex_PreferredVideoOut() >= 0 && src->CategoryCLSID() == CLSID_VideoInputDeviceCategory)
        n = src->PinIndex_PreferredVideoOut();
    Pin = NthOutPin(FSubStreamFilter, MEDIATYPE_Video, n);
    if (!Pin)
        Pin = NthOutPin(FSubStreamFilter, MEDIATYPE_Video, pref);
    if (!Pin && Info.Preferred_VideoStreamIndex() >= 0)
        Pin = NthOutPin(FSubStreamFilter, MEDIATYPE_Video, 0);
    if (Follow)
        Pin = FollowToEnd(Pin);
}

// A capture device gives its first audio output whatever the preference says. Other sources give
// the preferred stream, or the first one if that does not exist.
void TBuild::FindAudioOutPin(gst::TPadPtr& Pin, bool Follow) {
    Pin.reset();
    if (!FSubStreamFilter)
        return;
    const int32_t n = std::max(Info.Preferred_AudioStreamIndex(), 0);
    Pin = NthOutPin(FSubStreamFilter, MEDIATYPE_Audio, SourceType() == smstCaptureDevice ? 0 : n);
    if (!Pin && Info.Preferred_AudioStreamIndex() >= 0)
        Pin = NthOutPin(FSubStreamFilter, MEDIATYPE_Audio, 0);
    if (Follow)
        Pin = FollowToEnd(Pin);
}

// Tells whether the chain at Pin ends in the renderer. A renderer with a single pad that is linked
// counts as reached without looking where the link comes from. Otherwise the renderer must be the
// direct partner of Pin, or Pin must feed a decoder bin noted in Pending for this renderer.
bool TBuild::ChainReaches(const gst::TPadPtr& Pin, const gst::TElementPtr& Renderer) {
    if (!Pin || !Renderer)
        return false;
    const std::vector<gst::TPadPtr> pads = gst::ElementPads(Renderer);
    if (pads.size() == 1 && gst::PadPeer(pads.front()))
        return true;
    gst::TPadPtr peer = gst::PadPeer(Pin);
    if (!peer)
        return false;
    gst::TElementPtr e = gst::PadElement(peer);
    if (Same(e, Renderer))
        return true;
    for (const auto& p : Pending)
        if (Same(p.first, e) && Same(p.second, Renderer))
            return true;
    return false;
}

// Has to be called after links were changed, since it looks for the carrier and the ends of both
// chains again and renews the two connected flags from them. If a kind has no output, its flag
// keeps its earlier value. VideoOutPin and AudioOutPin then stand at the ends of the chains, ready
// for the next element.
void TBuild::UpdateRendererConnections() {
    AudioOutPin.reset();
    VideoOutPin.reset();
    FindSubStreamFilter();
    FindAudioOutPin(AudioOutPin, true);
    FindVideoOutPin(VideoOutPin, true);
    if (VideoOutPin)
        VideoRendererConnected = ChainReaches(VideoOutPin, VideoRenderer);
    if (AudioOutPin)
        AudioRendererConnected = ChainReaches(AudioOutPin, AudioRenderer);
}

// Three cases: DVB-T gets a sink in any event; a build without a renderer gets one when Add is
// set; and a renderer at hand is put into the pipeline, replacing another fake sink found there.
// The sink is made with sync off, so it takes sound as fast as it comes instead of waiting for the
// clock.
void TBuild::SetupAudioRenderer(bool Add) {
    auto makeRenderer = [] {
        gst::TElementPtr r = gst::CreateElement(QStringLiteral("fakesink"));
        if (r)
            gst::SetElementProperty(r, QStringLiteral("sync"), QStringLiteral("false"));
        return r;
    };
    if (IsBDA()) {
        if (!AudioRenderer)
            AudioRenderer = FindFilterInGraph(Graph, AudioRendererClassID());
        if (!AudioRenderer) {
            AudioRenderer = makeRenderer();
            FLastResult = AudioRenderer ? S_OK : E_NOINTERFACE;
        }
        if (AudioRenderer && !gst::ElementParent(AudioRenderer))
            FLastResult = AddFilter(AudioRenderer, AudioRendererName);
    } else if (!AudioRenderer && Add) {
        AudioRenderer = FindFilterInGraph(Graph, AudioRendererClassID());
        if (!AudioRenderer && FLastResult == S_OK)
            AudioRenderer = makeRenderer();
        // Added only when it is in no pipeline yet: one found in this
        // pipeline is already where it belongs.
        if (AudioRenderer && !gst::ElementParent(AudioRenderer))
            FLastResult = AddFilter(AudioRenderer, AudioRendererName);
    } else if (AudioRenderer) {
        gst::TElementPtr found = FindFilterInGraph(Graph, AudioRendererClassID());
        if (found && !Same(found, AudioRenderer)) {
            DisconnectRemoveAndNilAllFiltersToSplitterOrSource(found, true, true, false);
            if (!gst::ElementParent(AudioRenderer))
                FLastResult = AddFilter(AudioRenderer, AudioRendererName);
        } else if (!gst::ElementParent(AudioRenderer)) {
            FLastResult = AddFilter(AudioRenderer, AudioRendererName);
        }
    }
}

// Links the first stream of the major type to Sink, through Via if one is given. It fails if the
// end of the chain is already linked, or if Via has no output yet, as is the case with a decoder
// bin that has seen no data.
HRESULT TBuild::RenderStream(const TGUID& Major, const gst::TElementPtr& From, const gst::TElementPtr& Via,
                             const gst::TElementPtr& Sink) {
    gst::TPadPtr pin = FollowToEnd(NthOutPin(From, Major, 0));
    if (!pin || gst::PadPeer(pin))
        return E_FAIL;
    if (Via) {
        gst::TElementPtr v = Via;
        if (FAILED(ConnectPinToFilter(pin, v, false, false, false)))
            return E_FAIL;
        const std::vector<gst::TPadPtr> outs = OutPads(Via);
        if (outs.empty())
            return E_FAIL;
        pin = outs.front();
    }
    gst::TElementPtr s = Sink;
    return ConnectPinToFilter(pin, s, false, false, false);
}

// ---------------------------------------------------------------------------
// Streams of a splitter

void TBuild::ExposeStreams() {
    // Nothing to wait for when the outputs are already there, as with a source that has fixed
    // pads, or when the streams were collected before.
    if (!FSubStreamFilter || Collector || !OutPads(FSubStreamFilter).empty())
        return;
    // The collector must exist before the pipeline is paused, because pausing starts the data and
    // with it the appearance of the pads.
    Collector = std::make_unique<gst::TPadCollector>(FSubStreamFilter);
    if (!gst::PipelineSetStateAsync(*Graph, gst::TPipelineState::Paused)) {
        FLastResult = E_FAIL;
        Log(QStringLiteral("Pause failed"));
        return;
    }
    // A file the splitter cannot read (damaged, not a media file) never
    // shows its streams: its error on the bus ends the wait, which would
    // otherwise hold the caller (the object loader among them) for the
    // whole time-out.
    QString error;
    bool exposed = false;
    // The wait is cut into slices of 25 ms, 400 of them for the 10 seconds, so an error on the bus
    // ends it almost at once. The last slice is shortened so that the whole time is not exceeded.
    for (int waited = 0; !exposed && waited < PadWaitMS && error.isEmpty(); waited += PadErrorPollMS) {
        exposed = Collector->WaitForAllPads(std::min(PadErrorPollMS, PadWaitMS - waited));
        if (!exposed)
            error = gst::PipelineTakeError(*Graph);
    }
    if (!error.isEmpty()) {
        FLastResult = VFW_E_UNSUPPORTED_STREAM_;
        Log(QStringLiteral("Reading the streams failed: ") + error);
    } else if (!exposed) {
        FLastResult = VFW_E_TIMEOUT_;
        Log(QStringLiteral("Waiting for the streams timed out"));
    }
    // Every stream has a queue of its own, so one waiting sink never holds
    // the others back.
    for (const gst::TPadPtr& out : Collector->QueueOutputs())
        if (gst::TElementPtr q = gst::PadElement(out))
            StreamQueues.insert(q->Native());
    if (SUCCEEDED(FLastResult))
        FLastResult = S_OK;
}

// Last step before the pipeline can run. Loose streams get a sink, sinks without a feed are taken
// out, the held pads are released, and then the pipeline is paused and waited for. One sink that
// gets no data would otherwise use up the whole wait and fail the build.
void TBuild::Preroll() {
    if (!Graph)
        return;
    // Streams nobody renders are parked, so the splitter can go on.
    if (FSubStreamFilter) {
        for (const gst::TPadPtr& p : OutPads(FSubStreamFilter)) {
            // A stream that leads into a renderer, or into a decoder bin that has no output yet,
            // ends at a linked pad and is passed over. Only a free end gets a sink.
            gst::TPadPtr end = FollowToEnd(p);
            if (!end || gst::PadPeer(end))
                continue;
            gst::TElementPtr park = gst::CreateElement(QStringLiteral("fakesink"));
            if (!park)
                continue;
            gst::SetElementProperty(park, QStringLiteral("sync"), QStringLiteral("false"));
            // With async off the sink does not take part in the preroll, so pausing does not wait
            // for data on a stream nobody wants.
            gst::SetElementProperty(park, QStringLiteral("async"), QStringLiteral("false"));
            if (SUCCEEDED(AddFilter(park, QString())))
                gst::LinkPads(end, gst::ElementPad(park, QStringLiteral("sink")), false);
        }
    }
    // A sink of the build that nothing feeds would never preroll. A decoder
    // bin that will link to it counts only while it is still in the
    // pipeline: a chain replaced by another stream's feeds nothing.
    auto fed = [this](const gst::TElementPtr& Sink) {
        for (const gst::TPadPtr& p : InPads(Sink))
            if (gst::PadPeer(p))
                return true;
        for (const auto& p : Pending)
            if (Same(p.second, Sink) && InGraph(p.first))
                return true;
        return false;
    };
    // The player's own audio output stays even when nothing feeds it, since it belongs to the
    // player; only a sink supplied by the build is taken out.
    if (AudioRenderer && !(Player && Same(AudioRenderer, Player->GetAudioRenderfilter())) && InGraph(AudioRenderer) &&
        !fed(AudioRenderer))
        RemoveFilter(AudioRenderer);
    // So would the build's own video sink when the source has no pictures.
    if (OwnVideoRenderer && VideoRenderer && InGraph(VideoRenderer) && !fed(VideoRenderer))
        RemoveFilter(VideoRenderer);
    // Released only now that every stream has somewhere to go. Data pushed into a pad without a
    // partner would make the splitter report an error.
    if (Collector)
        Collector->Release();
    gst::PipelineSetStateAsync(*Graph, gst::TPipelineState::Paused);
    QString error;
    // Zero means that the time ran out, a negative value that an element reported an error. On a
    // time-out the log names the elements that did not get to paused, which points at the stream
    // that got no data.
    const int r = gst::PipelineWaitState(*Graph, PrerollWaitMS, &error);
    if (r == 0) {
        FLastResult = VFW_E_TIMEOUT_;
        Log(QStringLiteral("Waiting for the pipeline to pause timed out (") +
            gst::PipelineElementsPending(*Graph).join(QStringLiteral(", ")) + QLatin1Char(')'));
    } else if (r < 0) {
        FLastResult = E_FAIL;
        Log(QStringLiteral("Pause failed: ") + error);
    }
}

// ---------------------------------------------------------------------------
// File and URL sources

void TBuild::BuildFileURL() {
    const QString name = Info.GetSourceName();
    Log(QStringLiteral("1. Adding Sourcefilter:"));
    gst::TElementPtr old = ElementNamed(SourceFilterName);
    if (!old)
        old = ElementNamed(name);
    if (old) {
        // The player must not go on holding a source that is about to leave its pipeline.
        if (Player && Same(old, Player->GetSource()))
            Player->SetSource(nullptr);
        DisconnectRemoveAndNilAllFiltersToSplitterOrSource(old, true, false, false);
    }
    RemoveStaleChain();
    gst::TElementPtr src;
    // The recorded source comes first. If it can no longer be made, the records count as failed,
    // except for a stream address, which gets the program's own source below.
    if (Info.UsedFiltersCount_Source() > 0 && !Info.GetUsedFilters_Source(0)->Name.isEmpty() && Manager) {
        src = Manager->GetFilterFromZRL_DSFilterID(Info.GetUsedFilters_Source(0));
        if (!src)
            UsedFiltersFailed = UsedFiltersFailed || !IsWMStreamURL(name);
    }
    if (!src)
        Info.Preferred_Source()->GetBaseFilterFromFilterName(src);
    if (!src && Manager && !Manager->Default_SourceCodecName().isEmpty()) {
        Log(QStringLiteral("Using global \"default\" source filter: ") + Manager->Default_SourceCodecName());
        Manager->Default_SourceCodec()->GetBaseFilterFromFilterName(src);
    }
    bool streamSourceFailed = false;
    if (!src && IsWMStreamURL(name)) {
        // A stream address: the program's own source, added to the graph
        // first and then loaded, so that its pads are there to render.
        TZRL_WMFStreamingSourceFilter url(DropNextVideoFrameSwitch(Player));
        // A slow address must not hold a player that is being ended or
        // switched off, nor the program's end, for the whole time-out.
        url.FAbortOpen = [player = Player, video = dynamic_cast<TZRL_VideoOnTexture_Player*>(Player)] {
            return StreamingMediaDataHooks().ProgramIsShuttingDown() || (!player && StreamChecksStopping()) ||
                   (player && player->Terminated()) ||
                   (video && !video->GetEnabled());
        };
        FLastResult = url.Element() ? AddFilter(url.Element(), SourceFilterName) : E_NOINTERFACE;
        if (SUCCEEDED(FLastResult))
            FLastResult = url.Load(name);
        if (SUCCEEDED(FLastResult)) {
            src = url.Element();
            LoadedBySource = true;
        } else {
            Log(QStringLiteral("URL source: ") + url.LastError());
            if (auto* video = dynamic_cast<TZRL_VideoOnTexture_Player*>(Player))
                video->NoteSourceFailure(QStringLiteral("the stream could not be opened: ") + url.LastError());
            if (url.Element())
                RemoveFilter(url.Element());
            // Keeps the automatic choice below from trying the address again with a plain file or
            // HTTP source.
            streamSourceFailed = true;
        }
    }
    if (!src && !streamSourceFailed) {
        // The records go with the source that could not be made, so all three lists are emptied
        // and the following steps fall back to the preferred and default filters.
        if (UsedFiltersFailed)
            Info.Reset_UsedFilters(true, true, true);
        // The element for the name: a file, or an HTTP source for a URL.
        const bool http = name.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                          name.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
        src = gst::CreateElement(http ? QStringLiteral("souphttpsrc") : QStringLiteral("filesrc"));
        // The file source accepts only names that are paths on a drive. Another kind of address
        // that got this far without a source ends with E_NOINTERFACE.
        if (src && gst::SetElementProperty(src, QStringLiteral("location"), name) &&
            (http || !IsNonDrivePath(name))) {
            FLastResult = S_OK;
            LoadedBySource = true;
        } else {
            FLastResult = E_NOINTERFACE;
            StreamingMediaBaseLog(QStringLiteral("Graph.AddSourceFilter(") + name + QStringLiteral(") failed: ") +
                                  BuildResultText(FLastResult));
            src.reset();
        }
    }
    if (src) {
        FLastResult = S_OK;
        // The source of a stream address is already in the pipeline, since it was added before
        // loading, and must not be added twice.
        if (!gst::ElementParent(src)) {
            FLastResult = AddFilter(src, SourceFilterName);
            // If the name is held by another element, that one is a leftover: it is removed and
            // the adding is repeated once. If it is held by src itself, nothing is wrong.
            if (FLastResult == VFW_E_DUPLICATE_NAME_ || FLastResult == VFW_S_DUPLICATE_NAME_) {
                gst::TElementPtr other = ElementNamed(SourceFilterName);
                if (Same(other, src)) {
                    FLastResult = S_OK;
                } else {
                    RemoveFilter(other);
                    FLastResult = AddFilter(src, SourceFilterName);
                }
            }
        }
        if (SUCCEEDED(FLastResult) && !LoadedBySource)
            FLastResult =
                gst::SetElementProperty(src, QStringLiteral("location"), name) ? S_OK : E_NOINTERFACE;
        if (FAILED(FLastResult)) {
            RemoveFilter(src);
            src.reset();
        }
    }
    FSource = src;
    LogResult(QString(), FLastResult);
    if (!CheckBuildContinue() || !FSource)
        return;
    if (Player)
        Player->SetSource(FSource);

    // Pins of the source.
    const int32_t nv = std::max(Info.Preferred_VideoStreamIndex(), 0);
    const int32_t na = std::max(Info.Preferred_AudioStreamIndex(), 0);
    // After a failed record both kinds are looked up, not just the one asked for, so that
    // Completion can write complete records again.
    if (RenderVideo || UsedFiltersFailed)
        VideoOutPin = NthOutPin(FSource, MEDIATYPE_Video, nv);
    if (RenderAudio || UsedFiltersFailed)
        AudioOutPin = NthOutPin(FSource, MEDIATYPE_Audio, na);
    // No output of pictures or sound means that the source delivers a container. Its first output
    // of whatever type then goes to a splitter. A source without an output ends the build.
    if (!VideoOutPin && !AudioOutPin) {
        SourceOutPin = NthOutPin(FSource, TGUID{}, 0);
        FLastResult = SourceOutPin ? S_OK : E_FAIL;
    }

    if (SourceOutPin) {
        Log(QStringLiteral("1.1. Adding Splitter:"));
        FLastResult = S_FALSE;
        gst::TElementPtr splitter;
        if (Info.UsedFiltersCount_Source() >= 2 && !Info.GetUsedFilters_Source(1)->Name.isEmpty() && Manager) {
            const QString recorded = Info.GetUsedFilters_Source(1)->Name;
            const TGUID preferred = Info.Preferred_Splitter()->FilterCLSID();
            // A position in the sorted name list, which a filter scan can refill. It is valid only
            // while the lock below is held, so the splitter is made from it inside the same block.
            int32_t idx = -1;
            QString substitute;
            {
                // The filter scan refills the name list and the catalogue
                // under this lock, from any thread.
                std::lock_guard registry(Manager->DSAccessCS());
                if (preferred != TextToTGUID(QStringLiteral("{9736D831-9D6C-4E72-B6E7-560EF9181001}")) &&
                    recorded == QLatin1String("Avi Splitter") &&
                    Manager->SortedFilterNAMEs_DSFilters().Find(QStringLiteral("AVI Splitter"), idx))
                    substitute = QStringLiteral("AVI Splitter");
                else if (recorded == QLatin1String("MPEG-2 Demultiplexer") &&
                         Manager->SortedFilterNAMEs_DSFilters().Find(QStringLiteral("MPEG-2 Splitter"), idx))
                    substitute = QStringLiteral("MPEG-2 Splitter");
                if (!substitute.isEmpty())
                    splitter = Manager->DevEnum_DirectShowFilters().GetBaseFilter(idx);
            }
            FLastResult = E_NOINTERFACE;
            if (!substitute.isEmpty()) {
                if (splitter)
                    Info.AddUsedSourceFilter(splitter, 1);
            } else {
                splitter = Manager->GetFilterFromZRL_DSFilterID(Info.GetUsedFilters_Source(1));
            }
            if (splitter) {
                FLastResult = AddFilter(splitter, QString());
                if (SUCCEEDED(FLastResult))
                    FLastResult = ConnectPinToFilter(SourceOutPin, splitter, true, false, false);
                if (FAILED(FLastResult))
                    RemoveFilter(splitter);
            }
        }
        if (FLastResult != S_OK) {
            // E_NOINTERFACE means that a record exists but gave no splitter, and does not set the
            // flag. Without any record the result is still S_FALSE, which does set it: both kinds
            // are then built and the lists are written by Completion.
            UsedFiltersFailed = UsedFiltersFailed || FLastResult != E_NOINTERFACE;
            FLastResult = S_FALSE;
            splitter.reset();
            if (Info.Preferred_Splitter()->GetBaseFilterFromFilterName(splitter) && splitter) {
                FLastResult = AddFilter(splitter, QString());
                if (SUCCEEDED(FLastResult))
                    FLastResult = ConnectPinToFilter(SourceOutPin, splitter, true, false, false);
                if (FAILED(FLastResult)) {
                    Info.Preferred_Splitter()->Reset();
                    RemoveFilter(splitter);
                }
            }
        }
        if (FLastResult != S_OK) {
            // The automatic choice: a bin that finds the container itself.
            splitter = gst::CreateElement(QStringLiteral("parsebin"));
            FLastResult = splitter ? AddFilter(splitter, QString()) : E_NOINTERFACE;
            if (SUCCEEDED(FLastResult))
                FLastResult = ConnectPinToFilter(SourceOutPin, splitter, true, false, false);
        }
        LogResult(QString(), FLastResult);
    }
    if (!CheckBuildContinue())
        return;
    FindSubStreamFilter();
    ExposeStreams();
    if (!CheckBuildContinue())
        return;
    // The outputs did not exist before the streams were exposed, so the pins and the connected
    // flags are worked out again here.
    UpdateRendererConnections();
    if (FAILED(FLastResult))
        return;

    // Video chain.
    if ((RenderVideo || UsedFiltersFailed) && FSubStreamFilter && !VideoRendererConnected) {
        FindVideoOutPin(VideoOutPin, true);
        Log(QStringLiteral("V1. Building video-graph:"));
        // Stands for "no recorded decoder placed"; if the loop leaves it so, the preferred and the
        // default codec get their turn.
        FLastResult = E_FAIL;
        const int32_t count = Info.UsedFiltersCount_Video();
        for (int32_t i = 0; i < count && Manager; ++i) {
            if (i == 1 && AdditionalVideoFilter)
                continue;
            PZRL_DSFilterID id = Info.GetUsedFilters_Video(i);
            if (!id || id->Name.isEmpty())
                continue;
            gst::TElementPtr f = Manager->GetFilterFromZRL_DSFilterID(id);
            if (!f)
                continue;
            HRESULT hr = AddFilter(f, QString());
            if (hr == S_OK) {
                hr = VideoOutPin ? ConnectPinToFilter(VideoOutPin, f, true, false, false)
                                 : RenderStream(MEDIATYPE_Video, FSubStreamFilter, nullptr, f);
                if (SUCCEEDED(hr)) {
                    // Moves the pin to the output of the filter just linked, so that the next
                    // record goes behind it. Records A and B thus give splitter, A, B, and
                    // VideoCodec ends up as B.
                    FindVideoOutPin(VideoOutPin, true);
                    UpdateRendererConnections();
                }
            }
            FLastResult = hr;
            if (SUCCEEDED(hr)) {
                VideoCodec = f;
            } else {
                RemoveFilter(f);
                UsedFiltersFailed = true;
            }
        }
        if (FAILED(FLastResult) && !VideoRendererConnected) {
            Log(QStringLiteral("No \"used\" video-codec(s)"));
            UsedFiltersFailed = UsedFiltersFailed || count > 0;
            // Having neither a preferred nor a default codec is no error: the rendering step can
            // still insert a decoder bin by itself.
            FLastResult = S_OK;
            gst::TElementPtr f;
            if (Info.Preferred_Codec_Video()->GetBaseFilterFromFilterName(f) && f) {
                Log(QStringLiteral("V1.1. Using \"preferred\" video-codec(s)"));
                FLastResult = AddFilter(f, QString());
                if (SUCCEEDED(FLastResult)) {
                    FindVideoOutPin(VideoOutPin, true);
                    if (VideoOutPin) {
                        FLastResult = ConnectPinToFilter(VideoOutPin, f, false, false, false);
                        FindVideoOutPin(VideoOutPin, true);
                    } else {
                        Log(QStringLiteral("RenderStream(nil, @MEDIATYPE_VIDEO, FSubStreamFilter);"));
                        FLastResult = RenderStream(MEDIATYPE_Video, FSubStreamFilter, nullptr, f);
                        if (SUCCEEDED(FLastResult))
                            UpdateRendererConnections();
                    }
                }
                if (FAILED(FLastResult))
                    RemoveFilter(f);
                else
                    VideoCodec = f;
                LogResult(QStringLiteral("V1.1. "), FLastResult);
            } else {
                Log(QStringLiteral("No \"preferred\" video-codec(s)"));
                if (Manager && !Manager->Default_VideoCodecName().isEmpty() &&
                    !StartsWithKeyword(QStringLiteral("ndi://"), Info.GetSourceName(), false)) {
                    Log(QStringLiteral("A1.1. Using global \"default\" Video-codec"));
                    gst::TElementPtr d;
                    if (Manager->Default_VideoCodec()->GetBaseFilterFromFilterName(d) && d &&
                        SUCCEEDED(AddFilter(d, QString()))) {
                        // Placed in the chain when it takes the stream; the
                        // rendering below goes on from its output.
                        if (VideoOutPin && SUCCEEDED(ConnectPinToFilter(VideoOutPin, d, true, false, false))) {
                            VideoCodec = d;
                            FindVideoOutPin(VideoOutPin, true);
                        } else {
                            RemoveFilter(d);
                        }
                    }
                }
            }
        }
        LogResult(QStringLiteral("V1. "), FLastResult);
        // A file whose splitter offers no video stream (a sound file) has
        // nothing to render here: linking its source to the video renderer
        // can only fail, and the failure read as an error of the file.
        const bool noVideoStream = SourceType() == smstFileNameURL && !VideoOutPin &&
                                   !NthOutPin(FSubStreamFilter, MEDIATYPE_Video, 0);
        if (SUCCEEDED(FLastResult) && VideoTarget && !VideoRendererConnected && noVideoStream)
            Log(QStringLiteral("V2. No video stream: nothing to render"));
        if (SUCCEEDED(FLastResult) && VideoTarget && !VideoRendererConnected && !noVideoStream) {
            Log(QStringLiteral("V2. Rendering:"));
            try {
                if (VideoOutPin) {
                    // A direct link is tried first, as nothing has to be inserted when the chain
                    // already ends in a format the target takes. After a failed record this
                    // attempt is skipped by setting E_FAIL, which leads to the link that may add a
                    // decoder.
                    FLastResult = UsedFiltersFailed ? E_FAIL : ConnectPinToFilter(VideoOutPin, VideoTarget, true, false, false);
                    if (FAILED(FLastResult))
                        FLastResult = ConnectPinToFilter(VideoOutPin, VideoTarget, false, false, false);
                } else if (SourceOutPin) {
                    FLastResult = ConnectPinToFilter(SourceOutPin, VideoTarget, false, false, false);
                } else {
                    FLastResult = RenderStream(MEDIATYPE_Video, FSubStreamFilter ? FSubStreamFilter : FSource,
                                               VideoCodec, VideoTarget);
                }
            } catch (const std::exception&) {
                FLastResult = E_FAIL;
            }
            LogResult(QStringLiteral("V2."), FLastResult);
            if (FAILED(FLastResult))
                Log(QStringLiteral("V2. The video stream could not be linked to the video output: its format "
                                   "needs a decoder this system lacks (install the GStreamer plug-ins "
                                   "\"good\", \"bad\", \"ugly\" and \"libav\") or the file is damaged."));
        }
        // Dropping the preference lets the next build of this source start without a codec that
        // may have caused the failure.
        if (FAILED(FLastResult))
            Info.Preferred_Codec_Video()->Reset();
        UpdateRendererConnections();
    }

    // Audio chain.
    if (!((RenderAudio || UsedFiltersFailed) && FSubStreamFilter && !AudioRendererConnected))
        return;
    Log(QStringLiteral("A1. Building audio-graph"));
    // The result starts anew for the audio chain, with S_FALSE for "nothing done". How the video
    // chain went is still told by VideoRendererConnected, which the end of this method and
    // Completion ask.
    FLastResult = S_FALSE;
    bool madeOne = false;
    const int32_t count = Info.UsedFiltersCount_Audio();
    for (int32_t i = 0; i < count && Manager; ++i) {
        PZRL_DSFilterID id = Info.GetUsedFilters_Audio(i);
        if (!id || id->Name.isEmpty())
            continue;
        gst::TElementPtr f = Manager->GetFilterFromZRL_DSFilterID(id);
        if (!f)
            continue;
        HRESULT hr = AddFilter(f, QString());
        if (hr == S_OK) {
            if (AudioOutPin) {
                // Direct first, then with converters or decoders in between. Once one record has
                // failed, the later ones skip the direct attempt.
                hr = UsedFiltersFailed ? E_FAIL : ConnectPinToFilter(AudioOutPin, f, true, false, false);
                if (FAILED(hr))
                    hr = ConnectPinToFilter(AudioOutPin, f, false, false, false);
            } else {
                hr = RenderStream(MEDIATYPE_Audio, FSubStreamFilter, AudioCodec, AudioRenderer);
                if (SUCCEEDED(hr))
                    UpdateRendererConnections();
            }
        }
        FLastResult = hr;
        if (SUCCEEDED(hr)) {
            AudioCodec = f;
            madeOne = true;
            FindAudioOutPin(AudioOutPin, true);
        } else {
            UsedFiltersFailed = true;
            RemoveFilter(f);
        }
    }
    // Entered when the records did not lead to the renderer and either the last one failed or none
    // was placed. A last record that was linked leaves the rest to step A2.
    if (!AudioRendererConnected && (FLastResult != S_OK || !madeOne)) {
        Log(QStringLiteral("No \"used\" audio-codec(s)"));
        UsedFiltersFailed = UsedFiltersFailed || count > 0;
        FLastResult = S_OK;
        FindAudioOutPin(AudioOutPin, true);
        gst::TElementPtr f;
        if (Info.Preferred_Codec_Audio()->GetBaseFilterFromFilterName(f) && f) {
            Log(QStringLiteral("A1.1. Using \"preferred\" audio-codec"));
            FLastResult = AddFilter(f, QString());
        } else {
            f.reset();
            Log(QStringLiteral("A1.1. No \"preferred\" audio-codec(s)"));
            if (Manager && !Manager->Default_AudioCodecName().isEmpty()) {
                Log(QStringLiteral("A1.1. Using global \"default\" audio-codec"));
                if (Manager->Default_AudioCodec()->GetBaseFilterFromFilterName(f) && f)
                    FLastResult = AddFilter(f, QString());
                else
                    f.reset();
            }
        }
        if (FLastResult == S_OK) {
            if (AudioOutPin) {
                // Without a codec the stream goes straight to the renderer, where IntelligentLink
                // puts a decoder bin in front if the sound is not decoded yet.
                gst::TElementPtr target = f ? f : AudioRenderer;
                FLastResult = UsedFiltersFailed ? E_FAIL : ConnectPinToFilter(AudioOutPin, target, false, false, false);
                // The second attempt may clear the chain already behind the pin; the first one
                // only extended it.
                if (FAILED(FLastResult))
                    FLastResult = ConnectPinToFilter(AudioOutPin, target, false, true, false);
            } else {
                FLastResult = RenderStream(MEDIATYPE_Audio, FSubStreamFilter, AudioCodec, AudioRenderer);
            }
        }
        LogResult(QStringLiteral("A1.1. "), FLastResult);
        if (SUCCEEDED(FLastResult)) {
            if (f)
                AudioCodec = f;
            FindAudioOutPin(AudioOutPin, true);
        } else {
            UsedFiltersFailed = true;
            if (f)
                RemoveFilter(f);
        }
    }
    UpdateRendererConnections();
    if (!AudioRendererConnected) {
        Log(QStringLiteral("A2. Rendering:"));
        gst::TElementPtr pa = Player ? Player->GetAudioRenderfilter() : nullptr;
        // A player with an audio input of its own gets the sound there. Otherwise a fake sink is
        // provided, and the carrier and the pin are looked up again, because setting up the sink
        // may have taken links apart.
        if (Player && Player->GetAudioRenderfilterPin() && pa && AudioOutPin) {
            FLastResult = UsedFiltersFailed ? E_FAIL : ConnectPinToFilter(AudioOutPin, pa, true, false, false);
            if (FAILED(FLastResult))
                FLastResult = ConnectPinToFilter(AudioOutPin, pa, false, false, false);
        } else {
            SetupAudioRenderer(true);
            FindSubStreamFilter();
            FindAudioOutPin(AudioOutPin, true);
            if (AudioOutPin)
                FLastResult = ConnectPinToFilter(AudioOutPin, AudioRenderer, false, false, false);
            else
                FLastResult = RenderStream(MEDIATYPE_Audio, FSubStreamFilter ? FSubStreamFilter : FSource, AudioCodec,
                                           AudioRenderer);
        }
        LogResult(QStringLiteral("A2. "), FLastResult);
    }
    if (SUCCEEDED(FLastResult))
        UpdateRendererConnections();
    if (FAILED(FLastResult) || !AudioRendererConnected) {
        Info.Preferred_Codec_Audio()->Reset();
        // Missing sound is accepted when there is no player or when pictures reach the renderer: a
        // silent film played with sound and picture ends with S_OK. A player that wants only sound
        // gets E_FAIL for the same file.
        if (!Player || (RenderVideo && VideoRendererConnected)) {
            FLastResult = S_OK;
            Log(QStringLiteral("No audiostream -> continue"));
        } else if (SUCCEEDED(FLastResult)) {
            FLastResult = E_FAIL;
        }
    }
    LogResult(QStringLiteral("A1. "), FLastResult);
}

// ---------------------------------------------------------------------------
// Completion and tidy-up

void TBuild::Completion() {
    if (SUCCEEDED(FLastResult) && VideoRenderer && AdditionalVideoFilter && !Same(VideoRenderer, AdditionalVideoFilter))
        FLastResult = DS_ConnectFilters(Graph, AdditionalVideoFilter, VideoRenderer, false);
    // Catches the ways out that left the result at S_OK without making a source: an empty source
    // name, or a DVB-T build on a system that lacks one of the device categories.
    if (SUCCEEDED(FLastResult) && !FSource)
        FLastResult = E_FAIL;
    // Comes before the stream infos are read, because the final caps and the duration are known
    // only once data has arrived at the sinks.
    if (SUCCEEDED(FLastResult))
        Preroll();
    if (FAILED(FLastResult) && SourceType() == smstFileNameURL)
        Info.Reset_PreferredFilters(false, true, true);
    // The stream infos and the records are normally renewed by a build for both kinds, since a
    // build for one kind does not see the other chain. A failed record, a forced update or a
    // capture with pictures renews them as well.
    const bool kinds = RenderAudio && RenderVideo;
    if (!NoStreamInfoUpdate &&
        (UsedFiltersFailed || ForceStreamInfoUpdate || kinds || (SourceType() == smstCaptureDevice && RenderVideo))) {
        UpdateRendererConnections();
        gst::TPadPtr a, v;
        // Looked up without following the chain: the records are read from the beginning of each
        // stream, not from its end.
        FindAudioOutPin(a, false);
        FindVideoOutPin(v, false);
        // The chain of a stream starts behind its queue.
        auto behindQueue = [this](gst::TPadPtr P) {
            gst::TPadPtr peer = gst::PadPeer(P);
            gst::TElementPtr q = peer ? gst::PadElement(peer) : nullptr;
            if (q && StreamQueues.count(q->Native()))
                return gst::ElementPad(q, QStringLiteral("src"));
            return P;
        };
        ReadStreamInfos();
        if (CheckBuildContinue() || SUCCEEDED(FLastResult)) {
            Info.Reset_UsedFilters(true, false, false);
            Info.AddUsedSourceFilter(FSource, -1);
            if (FSubStreamFilter && !Same(FSubStreamFilter, FSource)) {
                gst::TElementPtr splitter = FSubStreamFilter;
                // The automatic splitter records the demuxer it chose.
                if (splitter->FactoryName() == QLatin1String("parsebin"))
                    for (const gst::TElementPtr& e : gst::BinElements(splitter))
                        if (gst::ElementKlass(e).contains(QLatin1String("Demux"))) {
                            splitter = e;
                            break;
                        }
                Info.AddUsedSourceFilter(splitter, -1);
            }
            Info.Reset_UsedFilters(false, true, false);
            Info.AddUsedAudioFilters(behindQueue(a));
            Info.Reset_UsedFilters(false, false, true);
            Info.AddUsedVideoFilters(behindQueue(v));
        }
        if (RenderAudio && Info.AudioStreamCount() == 0)
            Log(QStringLiteral("Render-Audio: No audio stream found"));
        if (RenderVideo && Info.VideoStreamCount() == 0)
            Log(QStringLiteral("Render-Video: No Video stream found"));
    } else {
        UpdateRendererConnections();
    }
    if (SUCCEEDED(FLastResult) && ((RenderAudio && !RenderVideo && !AudioRendererConnected) ||
                                   (RenderVideo && !RenderAudio && !VideoRendererConnected)))
        FLastResult = SingleKindNotRendered;
    if (SUCCEEDED(FLastResult))
        SelectPreferredStreams();
}

// Replaces the stream infos by one entry per output of the carrier. An entry's number is the
// position among all outputs, whereas the preferred stream numbers count within one kind: with
// outputs video, audio, audio the second sound stream is entry 2 but audio stream 1.
void TBuild::ReadStreamInfos() {
    if (!FSubStreamFilter || FAILED(FLastResult))
        return;
    bool flip = false;
    if (RenderVideo)
        flip = Player ? Player->GetVideoBottomUp() : false;
    Info.SetFlipVideoVertically(flip);
    Info.SetASFReaderUsed(FSource && FSource->FactoryName() == QLatin1String("asfdemux"));
    Info.ClearStreamInfos();
    const int64_t durationNS = gst::PipelineDurationNS(*Graph);
    const std::vector<gst::TPadPtr> pads = OutPads(FSubStreamFilter);
    for (size_t i = 0; i < pads.size(); ++i) {
        auto infos = std::make_unique<TZRL_MediaStreamInfos>(int32_t(i));
        const std::vector<gst::TCapsStructure> caps = gst::ParseCaps(pads[i]->CurrentCaps());
        TZRL_MediaType mt;
        if (!caps.empty())
            CapsToMediaType(caps.front(), mt);
        infos->SetMediaType(mt);
        // Sound is recognised by its wave format, pictures by the major type. An output that is
        // neither still gets an entry, with both marks off, so the numbering stays in step with
        // the pads.
        const bool audio = mt.formattype == FORMAT_WaveFormatEx;
        infos->SetStreamInfo(int32_t(i), QString(), !audio && mt.majortype == MEDIATYPE_Video, audio);
        // Nanoseconds become 100-ns units: 2 seconds are 2,000,000,000 ns and are stored as
        // 20,000,000. An unknown duration is stored as 0.
        infos->SetDuration(durationNS > 0 ? durationNS / 100 : 0);
        infos->CheckStreamInfos();
        Info.AddMediaStreamInfos(std::move(infos));
    }
}

// Without a player the pipeline served only to read the infos and is stopped and emptied. With a
// player the finished chain stays, and only dead ends and sinks that were not asked for are
// removed. In both cases the build gives up its own references at the end.
void TBuild::ReleaseGraphObjects() {
    if (Graph && FSource && SourceType() == smstFileNameURL && Manager)
        Manager->KeepOpenDivX6Filter(Graph, Info.GetSourceName());
    Collector.reset();
    if (!Player) {
        if (Graph) {
            Graph->SetStateAndWait(gst::TPipelineState::Null, 5000);
            if (Manager)
                Manager->DisconnectAndRemoveAllFiltersFromGraph(Graph, nullptr);
            else
                for (const gst::TElementPtr& e : Graph->Elements())
                    Graph->RemoveElement(e);
        }
    } else if (Graph) {
        if (IsBDA()) {
            if (VideoRenderer && (!Same(VideoRenderer, Player->GetVideoRenderfilter()) || !RenderVideo)) {
                gst::TElementPtr v = VideoRenderer;
                DisconnectRemoveAndNilAllFiltersToSplitterOrSource(v, false, true, true);
            }
        } else {
            // Removing an element changes the list being walked and can leave a new dead end, so
            // the search starts over after each removal and stops at the first pass that removes
            // nothing.
            for (int pass = 0; pass < MaxWalk; ++pass) {
                bool removed = false;
                const int32_t before = Graph->ElementCount();
                for (const gst::TElementPtr& e : Graph->Elements()) {
                    // A dead end is an element without outputs that is no renderer. Bins are
                    // spared because a decoder bin gets its output only when data arrives.
                    if (!OutPads(e).empty() || IsRenderer(e) || gst::ElementIsBin(e))
                        continue;
                    // Parked streams stay: they keep the splitter going.
                    if (e->FactoryName() == QLatin1String("fakesink"))
                        continue;
                    gst::TElementPtr x = e;
                    DisconnectRemoveAndNilAllFiltersToSplitterOrSource(x, false, true, false);
                    if (Graph->ElementCount() != before) {
                        removed = true;
                        break;
                    }
                }
                if (!removed)
                    break;
            }
            // A renderer made by the build must leave the player's pipeline here, with the chain
            // leading to it, because the object behind it is destroyed at the end of this method.
            // The player's own renderer is taken out when no pictures were asked for.
            if (VideoRenderer && (!Same(Player->GetVideoRenderfilter(), VideoRenderer) || !RenderVideo)) {
                gst::TElementPtr v = VideoRenderer;
                DisconnectRemoveAndNilAllFiltersToSplitterOrSource(v, false, true, true);
            }
            gst::TElementPtr pa = Player->GetAudioRenderfilter();
            if (AudioRenderer && (!RenderAudio || (pa && !Same(pa, AudioRenderer)))) {
                gst::TElementPtr a = AudioRenderer;
                DisconnectRemoveAndNilAllFiltersToSplitterOrSource(a, false, true, true);
            }
        }
    }
    FSource.reset();
    FSubStreamFilter.reset();
    PrevSubStreamFilter1.reset();
    PrevSubStreamFilter2.reset();
    VideoTarget.reset();
    AdditionalVideoFilter.reset();
    AudioRenderer.reset();
    VideoCodec.reset();
    AudioCodec.reset();
    SourceOutPin.reset();
    VideoOutPin.reset();
    AudioOutPin.reset();
    Pending.clear();
    VideoRenderer.reset();
    // The pipeline goes before the renderer object, so no pipeline of the build still holds the
    // sink when the object behind it is destroyed.
    OwnGraph.reset();
    OwnVideoRenderer.reset();
}

// ---------------------------------------------------------------------------
// Capture devices

void TBuild::CapturePrologue() {
    // Removes the sources of earlier builds together with what is linked to them in both
    // directions. The bound ends the loop should an element of that name refuse to leave the
    // pipeline.
    for (int i = 0; i < 16; ++i) {
        gst::TElementPtr old = ElementNamed(SourceFilterName);
        if (!old)
            break;
        if (Player && Same(old, Player->GetSource()))
            Player->SetSource(nullptr);
        DisconnectRemoveAndNilAllFiltersToSplitterOrSource(old, true, true, true);
    }
    RemoveStaleChain();
}

void TBuild::BuildCapture() {
    TZRL_DShowFilterConfiguration* cfg = Info.Preferred_CaptureDevice();
    if (!Manager) {
        FLastResult = E_NOINTERFACE;
        return;
    }
    // The chosen index below is a position in this list, so the list is read, searched and used
    // for making the device without another refresh in between.
    Manager->Update_DevEnum_CaptureDevices();
    TZRL_SysDevEnum& devices = Manager->DevEnum_CaptureDevices();
    std::vector<TZRL_CaptureDeviceEntry> list;
    for (int32_t i = 0; i < devices.CountFilters(); ++i)
        list.push_back({devices.FilterName(i), devices.FilterCLSID(i)});
    int32_t dup = 0;
    bool byCLSID = false;
    const int32_t index =
        ChooseCaptureDevice(list, cfg->FilterNameDescr(), cfg->FilterCLSID(), cfg->FilterName(), dup, byCLSID);
    gst::TElementPtr device = index >= 0 ? devices.GetBaseFilter(index) : nullptr;
    FLastResult = device ? AddFilter(device, SourceFilterName) : E_NOINTERFACE;
    const QString text = byCLSID ? QStringLiteral("BuildRendergraph.CaptureDevice.Add-Source[") + cfg->FilterNameDescr() +
                                       QStringLiteral("][") + QString::number(dup) + QStringLiteral("] by-CLSID") +
                                       GUIDToText(cfg->FilterCLSID())
                                 : QStringLiteral("BuildRendergraph.CaptureDevice[") + cfg->FilterName() +
                                       QStringLiteral("].Add-Source-by-Name");
    CheckDXResult(FLastResult, false, false, text, true, QStringLiteral("BuildRendergraph"));
    if (FAILED(FLastResult)) {
        device.reset();
        return;
    }
    FSource = device;
    if (Player) {
        Player->SetSource(FSource);
        Player->Check_ReferenceClock(!Info.UseRefClock());
    }
    // The routing switch's chosen input is selected on the capture device
    // itself, before the capture starts reading it.
    TZRL_DShowFilterConfiguration* xbar = Info.Preferred_Crossbar();
    if (xbar->PinIndex_PreferredVideoIn() >= 0)
        Log(ApplyCaptureDeviceInput(FSource, xbar->PinIndex_PreferredVideoIn()));
    // The text above is only logged: an input that could not be selected does not end the build,
    // and the capture goes on with the one the device has.
    FLastResult = S_OK;
    if (!FindSubStreamFilter())
        return;
    if (Info.Preferred_VideoStreamIndex() >= 0 || !Player) {
        const int32_t pin = cfg->PinIndex_PreferredVideoOut();
        // The configured pin first counts all outputs of the device. If there is no such output,
        // the number is used among the video outputs and then among all outputs again. A value of
        // -1 skips the first step and counts as 0 after it, giving the first video output or,
        // without one, the first output at all.
        if (pin >= 0) {
            const std::vector<gst::TPadPtr> outs = OutPads(FSubStreamFilter);
            if (pin < int32_t(outs.size()))
                VideoOutPin = outs[size_t(pin)];
        }
        if (!VideoOutPin)
            VideoOutPin = NthOutPin(FSubStreamFilter, MEDIATYPE_Video, std::max(pin, 0));
        if (!VideoOutPin)
            VideoOutPin = NthOutPin(FSubStreamFilter, TGUID{}, std::max(pin, 0));
    }
    if (!AudioOutPin && (Info.Preferred_AudioStreamIndex() >= 0 || !Player))
        AudioOutPin = NthOutPin(FSubStreamFilter, MEDIATYPE_Audio, std::max(Info.Preferred_AudioStreamIndex(), 0));
    // The preferred format: a caps filter behind the device.
    if (VideoOutPin && cfg->CategoryIndex() >= 0 && cfg->FilterIndex() >= 0 && cfg->MediaFormatIndex_PreferredVideoOut() >= 0) {
        TZRL_VideoStreamConfigCaps caps;
        TZRL_MediaType mt;
        if (DS_GetConfigurationStreamCaps(&devices, cfg, caps, mt)) {
            DS_FitConfigurationToStreamCaps(cfg, caps);
            if (DS_ApplyConfigurationToMediaType(cfg, &mt)) {
                // The format is forced by a caps filter between the device and the rest of the
                // chain. Only when it is made, added and linked does VideoOutPin move behind it;
                // otherwise the pin stays at the device, which then negotiates its own format.
                const QString text = MediaTypeToCaps(mt);
                gst::TElementPtr filter = gst::CreateElement(QStringLiteral("capsfilter"));
                if (!text.isEmpty() && filter && gst::SetElementProperty(filter, QStringLiteral("caps"), text) &&
                    SUCCEEDED(AddFilter(filter, QString())) &&
                    gst::LinkPads(VideoOutPin, gst::ElementPad(filter, QStringLiteral("sink")), false))
                    VideoOutPin = gst::ElementPad(filter, QStringLiteral("src"));
            }
        }
        // A preferred format that could not be applied does not fail the build.
        FLastResult = S_OK;
    }
    if (VideoOutPin && !gst::PadPeer(VideoOutPin) && VideoTarget)
        FLastResult = ConnectPinToFilter(VideoOutPin, VideoTarget, false, true, false);
    if (Player)
        Player->Check_ReferenceClock(!Info.UseRefClock());
}

// ---------------------------------------------------------------------------
// DVB-T

void TBuild::BuildDVBT() {
    if (!Manager)
        return;
    TZRL_SysDevEnum& providers = Manager->DevEnum_BDANetworkProvider();
    TZRL_SysDevEnum& tuners = Manager->DevEnum_BDASourceFilters();
    TZRL_SysDevEnum& receivers = Manager->DevEnum_BDAReceiverComponents();
    TZRL_SysDevEnum& tifs = Manager->DevEnum_BDATransportInformationRenderers();
    // If one of the four device categories is empty, the method returns with the result unchanged.
    // Completion turns this into a failure because no source was set.
    if (providers.CountFilters() == 0 || tuners.CountFilters() == 0 || receivers.CountFilters() == 0 ||
        tifs.CountFilters() == 0)
        return;
    TZRL_DShowFilterConfiguration* cfg = Info.Preferred_Source();
    const int32_t idx = cfg->FilterIndex();
    // The stored index counts only if the provider at that place still has the stored name, since
    // the list may have changed since the configuration was saved.
    if (providers.ValidIndex(idx) && TextEquals(providers.FilterName(idx), cfg->FilterName())) {
        FSource = providers.GetBaseFilter(idx);
        FLastResult = FSource ? AddFilter(FSource, cfg->FilterName()) : E_NOINTERFACE;
        LogResult(QStringLiteral("Add BDA Network provider [") + cfg->FilterName() + QStringLiteral("]: "), FLastResult);
        if (FAILED(FLastResult))
            FSource.reset();
    }
    if (!FSource || FAILED(FLastResult))
        return;
    if (Player)
        Player->SetSource(FSource);
    // Adds the first device of a category and links it behind Up. An empty return means that
    // FLastResult already holds the failure, so the caller just returns.
    auto addChained = [this](TZRL_SysDevEnum& E, const gst::TElementPtr& Up, const QString& AddText,
                             const QString& ConnectText) -> gst::TElementPtr {
        gst::TElementPtr f = E.GetBaseFilter(0);
        const QString name = E.FilterName(0);
        FLastResult = f ? AddFilter(f, name) : E_NOINTERFACE;
        LogResult(AddText + name + QStringLiteral("]: "), FLastResult);
        if (FAILED(FLastResult))
            return nullptr;
        FLastResult = DS_ConnectFilters(Graph, Up, f, true);
        LogResult(ConnectText, FLastResult);
        return SUCCEEDED(FLastResult) ? f : nullptr;
    };
    gst::TElementPtr tuner = addChained(tuners, FSource, QStringLiteral("Add BDA Source filter ["),
                                        QStringLiteral("Connect BDA Network provider to BDA Source filter: "));
    if (!tuner)
        return;
    gst::TElementPtr receiver = addChained(receivers, tuner, QStringLiteral("Add BDA Receiver filter ["),
                                           QStringLiteral("Connect BDA Source filter to BDA Receiver filter: "));
    if (!receiver)
        return;
    // The receiver demultiplexes the transport stream itself.
    FSubStreamFilter = receiver;
    if (Player) {
        const TZRL_DVBTTuningValues values = TZRL_DVBTTuningValues::FromSettings();
        QStringList lines;
        // The base class tunes by itself through element properties, so it serves when no other
        // tuner is installed.
        IZRL_DVBTTuner fallback;
        IZRL_DVBTTuner* t = &fallback;
        {
            std::lock_guard lock(TunerCS);
            if (InstalledTuner)
                t = InstalledTuner;
        }
        const bool tuned = t->Tune(tuner, receiver, values, lines);
        for (const QString& l : lines)
            Log(l);
        // A tuning that failed fails the build: nothing would arrive.
        FLastResult = tuned ? S_OK : E_FAIL;
        LogResult(QStringLiteral("Tuning: "), FLastResult);
        if (FAILED(FLastResult))
            return;
    }
    // Has to follow the tuning: without a tuned channel no data arrives, and the receiver shows no
    // streams.
    ExposeStreams();
    if (SUCCEEDED(FLastResult) && VideoRenderer) {
        VideoOutPin.reset();
        FindVideoOutPin(VideoOutPin, true);
        FLastResult = ConnectPinToFilter(VideoOutPin, VideoRenderer, false, false, false);
        LogResult(QStringLiteral("Connect Videocodec filter to videorenderer: "), FLastResult);
    }
    if (SUCCEEDED(FLastResult) && AudioRenderer) {
        AudioOutPin.reset();
        FindAudioOutPin(AudioOutPin, true);
        FLastResult = ConnectPinToFilter(AudioOutPin, AudioRenderer, false, false, false);
        LogResult(QStringLiteral("Connect Audiocodec filter to audiorenderer: "), FLastResult);
    }
}

} // namespace rendergraph_detail

using namespace rendergraph_detail;

// Entry for all builds. If GStreamer cannot be started, E_FAIL is returned and the informator's
// last result stays as it was. A null player means a build in a pipeline of its own, made to read
// the stream infos.
HRESULT ZRL_BuildRenderGraph(TZRL_MediaInformator& Informator, TZRL_streamingMEDIA_Player_BaseClass* aPlayer,
                             bool RenderAudio, bool RenderVideo, bool NoStreamInfoUpdate, bool ForceStreamInfoUpdate) {
    if (!gst::InitializeGStreamer())
        return E_FAIL;
    TBuild build(Informator, aPlayer, RenderAudio, RenderVideo, NoStreamInfoUpdate, ForceStreamInfoUpdate);
    return build.Run();
}

// Compares ids derived from the factory name, so it finds the first element of a kind, not one
// particular element. Looking for the audio renderer's id matches any fakesink.
gst::TElementPtr FindFilterInGraph(gst::TPipeline* Graph, const TGUID& FilterClassID) {
    if (!Graph)
        return nullptr;
    for (const gst::TElementPtr& e : Graph->Elements())
        if (FactoryClassID(e->FactoryName()) == FilterClassID)
            return e;
    return nullptr;
}

QString BuildResultText(HRESULT Result) {
    // The cast to unsigned gives the usual eight digits for a failure instead of a negative
    // number: E_FAIL reads 80004005, and S_OK gives "OK (0)".
    const QString hex = QString::number(uint32_t(Result), 16).toUpper();
    if (SUCCEEDED(Result))
        return QStringLiteral("OK (") + hex + QLatin1Char(')');
    // The description of the program's error table, without its frame.
    const QString full = DXErrorToStr(Result);
    const int a = full.indexOf(QLatin1Char('"'));
    const int b = full.lastIndexOf(QLatin1Char('"'));
    // Only the text between the first and the last quotation mark is used. No mark, a single one
    // or an empty pair counts as no description.
    if (a < 0 || b <= a + 1)
        return QStringLiteral("ERROR (") + hex + QStringLiteral(" unknown/no description)");
    return QStringLiteral("ERROR (") + hex + QLatin1Char(' ') + full.mid(a + 1, b - a - 1) + QLatin1Char(')');
}

// Returns one line for the build log and no result code, so callers cannot take a refused input
// for a failed build. An element without a "device" property, or with an empty one, is reported as
// not applied.
QString ApplyCaptureDeviceInput(const gst::TElementPtr& Source, int32_t Input) {
    const QString head = QStringLiteral("Capture input ") + QString::number(Input);
    QString device;
    if (!Source || !gst::GetElementProperty(Source, QStringLiteral("device"), device) || device.isEmpty())
        return head + QStringLiteral(": not applied (the capture device has no video4linux device node)");
    QString error;
    if (!gst::SelectCaptureDeviceInput(device, Input, error))
        return head + QStringLiteral(" [") + device + QStringLiteral("]: not applied, ") + error;
    return head + QStringLiteral(" [") + device + QStringLiteral("]: OK");
}

// Turns two pin numbers into a route; the pins of one direction are numbered after all those of
// the other. With 3 inputs and 2 outputs, in 1 and out 4 mean that inputs come first: output 4 - 3
// = 1, input 1. In 3 and out 1 mean that outputs come first: output 1, input 3 - 2 = 1. In 1 and
// out 1 give input -1 and thus false. The two results are written even then, so they may be used
// only after true.
bool CrossbarRouteFromPinIndexes(int32_t PinIndexVideoIn, int32_t PinIndexVideoOut, int32_t InputCount,
                                 int32_t OutputCount, int32_t& OutputIndex, int32_t& InputIndex) {
    if (PinIndexVideoOut > PinIndexVideoIn) {
        OutputIndex = PinIndexVideoOut - InputCount;
        InputIndex = PinIndexVideoIn;
    } else {
        OutputIndex = PinIndexVideoOut;
        InputIndex = PinIndexVideoIn - OutputCount;
    }
    return OutputIndex >= 0 && OutputIndex < OutputCount && InputIndex >= 0 && InputIndex < InputCount;
}

// Finds the configured device in the current list, by class id and description if both are given,
// otherwise or as a fallback by name. Returns -1 if nothing fits. ByCLSID tells which way was
// taken, and DuplicateCount how many devices of the same name were passed to reach the result.
int32_t ChooseCaptureDevice(const std::vector<TZRL_CaptureDeviceEntry>& Devices, const QString& FilterNameDescr,
                            const TGUID& FilterCLSID, const QString& FilterName, int32_t& DuplicateCount,
                            bool& ByCLSID) {
    DuplicateCount = 0;
    ByCLSID = false;
    const int32_t count = int32_t(Devices.size());
    if (!FilterNameDescr.isEmpty() && !IsEmptyGUID(FilterCLSID)) {
        ByCLSID = true;
        int32_t index = -1;
        for (int32_t i = 0; i < count; ++i)
            if (Devices[size_t(i)].CLSID == FilterCLSID) {
                index = i;
                break;
            }
        if (index >= 0) {
            const QString name = Devices[size_t(index)].Name;
            QString descr = FilterNameDescr;
            int cut = 0;
            // Removes a leading list number: "3. USB Camera" becomes "USB Camera".
            while (cut < descr.size() && (descr[cut] == QLatin1Char(' ') || descr[cut] == QLatin1Char('.') || descr[cut].isDigit()))
                ++cut;
            descr = descr.mid(cut);
            // The class id alone is not enough: the description must also begin with the device's
            // name. If it does not, the id now belongs to something else and only the name
            // decides.
            if (!StartsWithKeyword(name, descr, false))
                return FilterName.isEmpty() ? -1 : [&] {
                    ByCLSID = false;
                    for (int32_t i = 0; i < count; ++i)
                        if (SafeCompareText(Devices[size_t(i)].Name, FilterName) == 0)
                            return i;
                    return -1;
                }();
            if (TextEquals(descr, name))
                return index;
            const int n = descr.size();
            if (n >= 2 && descr[n - 1] == QLatin1Char(')') && descr[n - 2].isDigit()) {
                // The digit tells which of several equal devices is meant. With the list USB
                // Camera, Other, USB Camera and the description "USB Camera (Dup 1)", the search
                // starts at 0, passes 1, and at 2 finds the same id and name; dup falls to 0 and 2
                // is returned. If fewer duplicates are plugged in than asked for, the search by
                // name below takes over.
                int32_t dup = descr[n - 2].digitValue();
                const int marker = descr.indexOf(QLatin1String(" (Dup "));
                if (marker >= 0)
                    descr.remove(marker, 10);
                else
                    dup = 0;
                int32_t i = index;
                while (i < count && Devices[size_t(i)].Name != descr)
                    ++i;
                while (dup >= 1 && i < count - 1) {
                    ++i;
                    if (Devices[size_t(i)].CLSID == FilterCLSID && Devices[size_t(i)].Name == descr) {
                        --dup;
                        ++DuplicateCount;
                    }
                }
                if (i < count && dup == 0)
                    return i;
                index = -1;
            } else {
                return index;
            }
        }
    }
    if (!FilterName.isEmpty()) {
        ByCLSID = false;
        for (int32_t i = 0; i < count; ++i)
            if (SafeCompareText(Devices[size_t(i)].Name, FilterName) == 0)
                return i;
    }
    return -1;
}

// The prefix keeps the id of a capture device apart from the id of a plain element made by the
// same factory.
TGUID CaptureDeviceClassID(const QString& FactoryName) { return FactoryClassID(QStringLiteral("device:") + FactoryName); }

TZRL_DVBTTuningValues TZRL_DVBTTuningValues::FromSettings() {
    TZRL_DVBTTuningValues v;
    const QString s = QStringLiteral("Global Settings");
    auto rd = [&](const char* Key, int32_t& Field) {
        // The field's present value is passed as the default, so a key missing from the settings
        // leaves the built-in value in place.
        Field = GlobalSettings_ReadInteger(s, QLatin1String(Key), Field);
    };
    rd("DVBT_Bandwidth", v.Bandwidth);
    rd("DVBT_CarrierFrequency", v.CarrierFrequency);
    rd("DVBT_Modulation", v.Modulation);
    rd("DVBT_InnerFEC", v.InnerFEC);
    rd("DVBT_InnerFECRate", v.InnerFECRate);
    rd("DVBT_OuterFEC", v.OuterFEC);
    rd("DVBT_OuterFECRate", v.OuterFECRate);
    rd("DVBT_SymbolRate", v.SymbolRate);
    rd("DVBT_Mode", v.Mode);
    rd("DVBT_ONID", v.ONID);
    rd("DVBT_TSID", v.TSID);
    rd("DVBT_SID", v.SID);
    return v;
}

// Sets frequency, bandwidth and programme as element properties and stops at the first one that is
// refused. A bandwidth of 0 or less, or a negative SID, is not set at all, so the element keeps
// its own value. The other tuning values are not used here.
bool IZRL_DVBTTuner::Tune(const gst::TElementPtr& Tuner, const gst::TElementPtr& Receiver,
                          const TZRL_DVBTTuningValues& V, QStringList& Log) {
    auto set = [&](const gst::TElementPtr& E, const char* Prefix, const char* Property, int64_t Value) {
        const bool ok = gst::SetElementProperty(E, QLatin1String(Property), QString::number(Value));
        Log << QLatin1String(Prefix) + QString::number(Value) + QStringLiteral(": ") + BuildResultText(ok ? S_OK : E_FAIL);
        return ok;
    };
    // The properties take hertz, the settings hold kilohertz for the frequency and megahertz for
    // the bandwidth: 506000 becomes 506,000,000 and 8 becomes 8,000,000. The multiplication is
    // done in 64 bits.
    bool ok = set(Tuner, "DVBT-Locator put_CarrierFrequency=", "frequency", int64_t(V.CarrierFrequency) * 1000);
    if (ok && V.Bandwidth > 0)
        ok = set(Tuner, "DVBT-Locator put_Bandwidth=", "bandwidth-hz", int64_t(V.Bandwidth) * 1000000);
    if (ok && V.SID >= 0)
        ok = set(Receiver, "aIDVBTuneRequest.put_SID(", "program-numbers", V.SID);
    return ok;
}

// Passing nullptr goes back to tuning through element properties. The tuner is not owned; a build
// that has already picked up the earlier one finishes with it.
void SetDVBTTuner(IZRL_DVBTTuner* Tuner) {
    std::lock_guard lock(TunerCS);
    InstalledTuner = Tuner;
}

} // namespace marlith
