#pragma once

// The program's view of GStreamer: initialisation, the element factories of
// the registry with their metadata, element creation, caps as plain data,
// devices and the stream probe of a media file. No GStreamer header is
// included here; elements are held through an opaque owner.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <vector>

namespace marlith::gst {

// Initialises GStreamer once per process (later calls return the first
// answer); false when the library could not start.
bool InitializeGStreamer();

enum class TUriType : uint8_t { None, Sink, Source };

// One pad template of a factory: direction and caps text.
struct TPadTemplateInfo {
    QString Name;
    bool IsSource = false;
    QString Caps;
};

// The metadata of one element factory.
struct TElementFactoryInfo {
    QString Name;       // the factory name ("avidemux")
    QString LongName;   // "Avi demuxer"
    QString Klass;      // "Codec/Demuxer"
    QString Description;
    uint32_t Rank = 0;
    TUriType UriType = TUriType::None;
    QList<TPadTemplateInfo> PadTemplates;
};

// Every element factory of the registry, sorted by name (byte order).
std::vector<TElementFactoryInfo> ElementFactories();
bool ElementFactoryExists(const QString& FactoryName);
// The metadata of one factory; false when there is none of that name.
bool ElementFactoryInfo(const QString& FactoryName, TElementFactoryInfo& Info);
// Sets a factory's rank in this process (autoplugging elements pick by rank);
// false when there is no factory of that name.
bool SetElementFactoryRank(const QString& FactoryName, uint32_t Rank);

// An element owned by the program (one reference; dropped with the object).
class TElement {
public:
    ~TElement();
    TElement(const TElement&) = delete;
    TElement& operator=(const TElement&) = delete;

    QString Name() const;
    // Renames an element that is in no bin yet; false otherwise.
    bool SetName(const QString& Name);
    QString FactoryName() const;
    // Whether the element has a property the user could change (the settings
    // page of the element).
    bool HasWritableProperties() const;
    // The GstElement*, for the other wrappers of this folder.
    void* Native() const { return FElement; }
    // Takes over one reference of a GstElement*.
    static std::shared_ptr<TElement> Adopt(void* Element);

private:
    explicit TElement(void* Element) : FElement(Element) {}
    void* FElement;
};
using TElementPtr = std::shared_ptr<TElement>;

// A pad held by the program (one reference; dropped with the object).
class TPad {
public:
    ~TPad();
    TPad(const TPad&) = delete;
    TPad& operator=(const TPad&) = delete;
    QString Name() const;
    bool IsSource() const;
    // The caps text negotiated on the pad; empty before negotiation.
    QString CurrentCaps() const;
    void* Native() const { return FPad; }
    // Takes over one reference of a GstPad*.
    static std::shared_ptr<TPad> Adopt(void* Pad);

private:
    explicit TPad(void* Pad) : FPad(Pad) {}
    void* FPad;
};
using TPadPtr = std::shared_ptr<TPad>;

// nullptr when the factory does not exist or the element cannot be made.
TElementPtr CreateElement(const QString& FactoryName, const QString& ElementName = QString());

class TPipeline;

// The pads of an element in their order; a named pad (nullptr when none).
std::vector<std::shared_ptr<TPad>> ElementPads(const TElementPtr& Element);
std::shared_ptr<TPad> ElementPad(const TElementPtr& Element, const QString& PadName);
// The element a pad belongs to (a ghost pad: the bin).
TElementPtr PadElement(const std::shared_ptr<TPad>& Pad);
// The pad linked to Pad, seen through bins: a link into a bin leads to the
// pad of the element inside it that takes the data, a link out of a bin to
// the pad outside it. nullptr when Pad is not linked.
std::shared_ptr<TPad> PadPeerThroughBins(const std::shared_ptr<TPad>& Pad);
// The pad linked to Pad (no bins crossed); nullptr when not linked.
std::shared_ptr<TPad> PadPeer(const std::shared_ptr<TPad>& Pad);
// Unlinks Pad from its peer; false when it was not linked.
bool UnlinkPad(const std::shared_ptr<TPad>& Pad);
// Links a source pad to a sink pad. With CheckCaps the two must agree on
// caps (a direct link); without, only the hierarchy is checked.
bool LinkPads(const std::shared_ptr<TPad>& Source, const std::shared_ptr<TPad>& Sink, bool CheckCaps);
// The caps structures a pad can take or give now (its template's or its
// peer-negotiated form), one caps text each.
QStringList PadQueryCapsStructures(const std::shared_ptr<TPad>& Pad);
// Whether a source pad could give the caps text.
bool PadCanProduce(const std::shared_ptr<TPad>& Pad, const QString& Caps);
// Whether a pad would take the caps text now (the pad's accept-caps query).
bool PadAcceptCaps(const std::shared_ptr<TPad>& Pad, const QString& Caps);
// Whether two caps texts have anything in common; false when either cannot
// be parsed.
bool CapsCanIntersect(const QString& A, const QString& B);
// The range of an integer field of one caps structure (a list gives its
// lowest and highest value, a single value both); Step is 0 without one.
// False when the field is missing or not an integer.
bool CapsIntRange(const QString& StructureCaps, const QString& Field, int& Min, int& Max, int& Step);
// The same for a fraction field, as doubles (numerator / denominator).
bool CapsFractionRange(const QString& StructureCaps, const QString& Field, double& Min, double& Max);
// The bin an element is in (nullptr when none).
TElementPtr ElementParent(const TElementPtr& Element);
// Stops the element and takes it out of its bin; false when in none.
bool RemoveElementFromParent(const TElementPtr& Element);
// Whether two holders name the same element.
bool SameElement(const TElementPtr& A, const TElementPtr& B);
// Joins Source to Sink through a new element of the factory, added to the
// pipeline: its static source pad is linked at once, a source pad that
// appears later (a decoder bin) when it appears, while Sink is free. False
// when the element cannot be made or its input not linked.
bool ConnectThroughElement(TPipeline& Pipeline, const std::shared_ptr<TPad>& Source,
                           const std::shared_ptr<TPad>& Sink, const QString& FactoryName);
// Whether the element is a bin (a container of other elements).
bool ElementIsBin(const TElementPtr& Element);

// A pipeline owned by the program; elements added to it stay referenced by
// their owners as well.
enum class TPipelineState : uint8_t { Null, Ready, Paused, Playing };

class TPipeline {
public:
    explicit TPipeline(const QString& Name = QString());
    // A pipeline in launch syntax; nullptr (and the reason in Error) when it
    // cannot be made.
    static std::unique_ptr<TPipeline> FromLaunch(const QString& Description, QString* Error = nullptr);
    ~TPipeline();
    TPipeline(const TPipeline&) = delete;
    TPipeline& operator=(const TPipeline&) = delete;
    bool IsValid() const { return FPipeline != nullptr; }
    // False when the element is missing or already in a bin.
    bool AddElement(const TElementPtr& Element);
    int32_t ElementCount() const;
    // The elements directly in the pipeline, in the bin's order.
    std::vector<TElementPtr> Elements() const;
    // An element of that name anywhere in the pipeline (bins searched).
    TElementPtr ElementByName(const QString& Name) const;
    // Whether the element is directly in this pipeline.
    bool Contains(const TElementPtr& Element) const;
    // Stops the element and takes it out; false when it is not in here.
    bool RemoveElement(const TElementPtr& Element);
    // Changes the state and waits at most TimeoutMS for it to complete;
    // false on an error or when the time ran out.
    bool SetStateAndWait(TPipelineState State, int TimeoutMS);
    void* Native() const { return FPipeline; }

private:
    struct TAdopt {};
    TPipeline(TAdopt, void* Pipeline) : FPipeline(Pipeline) {}
    void* FPipeline = nullptr;
};

// Caps as plain data. Field values: int, double, bool, QString; a fraction is
// a QVariantList of two ints; a list or range gives its first value.
struct TCapsStructure {
    QString Name;
    QMap<QString, QVariant> Fields;
};
std::vector<TCapsStructure> ParseCaps(const QString& CapsText);

// Devices of a class ("Video/Source") through the device monitor.
struct TDeviceInfo {
    QString DisplayName;
    QString DeviceClass;
    QString Caps;
};
std::vector<TDeviceInfo> Devices(const QString& DeviceClass);
// Creates the element of the device with that display name; nullptr when
// there is none.
TElementPtr CreateDeviceElement(const QString& DeviceClass, const QString& DisplayName);

// Runs a pipeline given in launch syntax until its end of stream; false with
// the error text on an error or when TimeoutMS passed (generated media).
bool RunPipelineToEnd(const QString& Description, int TimeoutMS, QString* Error = nullptr);

// One stream of a media file as the probe found it.
struct TDiscoveredStream {
    int32_t Index = 0;
    QString Description;
    bool IsVideo = false;
    bool IsAudio = false;
    TCapsStructure Caps;
};
struct TDiscoveredMedia {
    bool Ok = false;
    QString Error;
    int64_t DurationNS = 0;
    std::vector<TDiscoveredStream> Streams;
};
// Probes a file or URI, waiting at most TimeoutMS.
TDiscoveredMedia DiscoverMedia(const QString& FileOrUri, int TimeoutMS);

} // namespace marlith::gst

namespace marlith::gst {

// Sets a property from its text form; false when the element has none of
// that name.
bool SetElementProperty(const TElementPtr& Element, const QString& Name, const QString& Value);
// The elements directly inside a bin, in the order they were added.
std::vector<TElementPtr> BinElements(const TElementPtr& Bin);
// The factory class of an element ("Codec/Demuxer"); empty when unknown.
QString ElementKlass(const TElementPtr& Element);
// Brings an element added to a running pipeline to the pipeline's state.
bool SyncElementStateWithParent(const TElementPtr& Element);
// The pipeline's duration in nanoseconds; -1 when it cannot tell.
int64_t PipelineDurationNS(TPipeline& Pipeline);
// Starts a state change without waiting; false when it failed at once.
bool PipelineSetStateAsync(TPipeline& Pipeline, TPipelineState State);
// Waits at most TimeoutMS for a pending state change: 1 done, 0 time-out,
// -1 failed (Error gets the bus's first error text when there is one).
int PipelineWaitState(TPipeline& Pipeline, int TimeoutMS, QString* Error = nullptr);
// Makes an autoplugging bin (decodebin, parsebin) try the named factories
// first among those that fit a stream; later calls replace the names. False
// when the element does not autoplug.
bool PreferFactoriesWhenAutoplugging(const TElementPtr& Bin, const QStringList& FactoryNames);
// The state the pipeline is in, or goes to when a change to a higher one is
// under way.
TPipelineState PipelineCurrentState(TPipeline& Pipeline);
// Drops every message waiting on the pipeline's bus.
void PipelineDropMessages(TPipeline& Pipeline);
// The names of the elements (bins searched) that have not completed a state
// change yet, for the log of a time-out.
QStringList PipelineElementsPending(TPipeline& Pipeline);

// The source pads an element creates while data flows (a demuxer's
// streams). Each new pad gets a queue of its own at once; the queue's
// output is held back (data blocked) until Release, so the caller can link
// it first.
class TPadCollector {
public:
    explicit TPadCollector(const TElementPtr& Element);
    ~TPadCollector();
    TPadCollector(const TPadCollector&) = delete;
    TPadCollector& operator=(const TPadCollector&) = delete;
    // Waits at most TimeoutMS for the element to announce its last pad (or
    // for data at a held output, which only comes once a parsing bin has
    // shown all its streams); false on time-out.
    bool WaitForAllPads(int TimeoutMS);
    // The pads so far, in the order they appeared.
    std::vector<TPadPtr> Pads() const;
    // The outputs of their queues.
    std::vector<TPadPtr> QueueOutputs() const;
    // Lets data through every held pad (and the pads still to come).
    void Release();

private:
    struct TImpl;
    std::shared_ptr<TImpl> F;
};

} // namespace marlith::gst

namespace marlith::gst {

// Playback control of a player's pipeline.

// The state now (Current) and whether a change is still under way: 1 the
// change is complete, 0 still under way after TimeoutMS, -1 it failed.
int PipelineGetState(TPipeline& Pipeline, int TimeoutMS, TPipelineState& Current);
// A flushing, accurate seek to StartNS (nanoseconds); with SetStop the
// stream ends at StopNS, otherwise the stop stays as it was.
bool PipelineSeek(TPipeline& Pipeline, int64_t StartNS, bool SetStop, int64_t StopNS);
// Whether the pipeline can seek in time (the seeking query).
bool PipelineQuerySeekable(TPipeline& Pipeline);
// The stream position in nanoseconds; false when the pipeline cannot tell.
bool PipelineQueryPositionNS(TPipeline& Pipeline, int64_t& PositionNS);
// The start times (nanoseconds) of the stream's tracks (those of an audio
// CD, through the "track" format); false when it has none.
bool PipelineQueryTrackStartsNS(TPipeline& Pipeline, std::vector<int64_t>& StartsNS);
// How far a network source has read its file: bytes so far (Current) of the
// whole (Total). False for a local file, an unknown length, or a source that
// cannot tell.
bool SourceQueryDownloadProgress(const TElementPtr& Source, int64_t& TotalBytes, int64_t& CurrentBytes);
// Runs the pipeline without any clock (UseDefault false: the sinks pace
// themselves) or lets it choose its clock again (true).
void PipelineSetDefaultClock(TPipeline& Pipeline, bool UseDefault);
// The clock the pipeline would use now (a GstClock*, held); nullptr when it
// runs without one.
std::shared_ptr<void> PipelineClock(TPipeline& Pipeline);

} // namespace marlith::gst
