#pragma once

// The one global object of the streaming media layer: the installed filters
// by category with sorted name and class-ID lists, lookups by name, class ID
// or list index, the three default codecs of the global settings, the list of
// living media descriptions, the gate that spaces out graph building, the
// capture-device use list and the players' running-object-table hooks.

#include "media/ZRL_DShowFilterConfiguration.h"
#include "media/ZRL_FilterRegistry.h"
#include "media/ZRL_streamingMEDIA_Types.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace marlith {

class TZRL_StreamingMediaDataObject_Base;
class TZRL_streamingMEDIA_Player_BaseClass;

// HRESULT, S_OK, S_FALSE and E_FAIL come with the media types (render types).
inline constexpr uint32_t INFINITE = 4294967295u;

// An event as the gate and the use list need it: manual or automatic reset.
class TZRL_MediaEvent {
public:
    TZRL_MediaEvent(bool ManualReset, bool InitialState) : FManualReset(ManualReset), FSignalled(InitialState) {}
    void SetEvent();
    void ResetEvent();
    // Takes the signal without waiting (an automatic-reset event clears).
    bool TryWait();
    // Waits at most TimeoutMS; true when signalled.
    bool WaitFor(int32_t TimeoutMS);

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    const bool FManualReset;
    bool FSignalled;
};

// Time and the settings the gate reads; replaced in tests.
class TStreamingMediaEnvironment {
public:
    virtual ~TStreamingMediaEnvironment() = default;
    // The program clock in ms.
    virtual int64_t NowMS();
    virtual void SleepMS(int32_t MS);
    virtual bool WaitForEvent(TZRL_MediaEvent& Event, int32_t TimeoutMS);
    // The video engine's pause after graph building: "Global Settings" /
    // "SleepTime_VideoLoaderSerializer", default 100, -1..1000.
    virtual int32_t SleepTime_VideoLoaderSerializer();
    // "SleepTime_forVideoThread_PerFrame_InPreloadArea", default 100, -1..1000.
    virtual int32_t SleepTime_forVideoThread_PerFrame_InPreloadArea();
    // Writes one of the two sleep times to "Global Settings".
    virtual void WriteVideoSleepTime(const QString& Key, int32_t Value);
    virtual bool IsProjectLoading();
};

// Names with their filter index, sorted (case-sensitive) after every
// rebuild; duplicates are kept.
class TZRL_NamedIndexList {
public:
    void Clear() { FItems.clear(); }
    void Add(const QString& Name, int32_t Index) { FItems.emplace_back(Name, Index); }
    void Sort();
    // The index stored with the first exact match; false when none.
    bool Find(const QString& Name, int32_t& Index) const;
    int32_t Count() const { return int32_t(FItems.size()); }
    const QString& Name(int32_t I) const { return FItems[size_t(I)].first; }
    int32_t Index(int32_t I) const { return FItems[size_t(I)].second; }

private:
    std::vector<std::pair<QString, int32_t>> FItems;
};

class TGlobal_streamingMEDIAObjectsManager {
public:
    // Without a catalogue the GStreamer registry is used; without an
    // environment the program clock and the global settings.
    explicit TGlobal_streamingMEDIAObjectsManager(std::unique_ptr<TZRL_FilterCatalogue> Catalogue = nullptr,
                                                  std::shared_ptr<TStreamingMediaEnvironment> Environment = nullptr);
    ~TGlobal_streamingMEDIAObjectsManager();
    TGlobal_streamingMEDIAObjectsManager(const TGlobal_streamingMEDIAObjectsManager&) = delete;
    TGlobal_streamingMEDIAObjectsManager& operator=(const TGlobal_streamingMEDIAObjectsManager&) = delete;

    // Saves the settings and the unused-filter list.
    void BeforeShutDown();

    // ----- media descriptions -----
    void AddExistingStreamingMediaObject(TZRL_StreamingMediaDataObject_Base* aObject);
    void RemoveExistingStreamingMediaObject(TZRL_StreamingMediaDataObject_Base* aObject);
    // True when no description is registered under that serial at that
    // address (never created, or destroyed even if its address is in use
    // again); true for nullptr.
    bool IsAlreadyFreedStreamingMediaObject(const TZRL_StreamingMediaDataObject_Base* aObject, uint64_t Serial);
    void FreeReleasedStreamingMediaObjects(bool FreeAll);
    // A description was released: the next pass looks for released ones.
    void SetNeedsCheckReleasedMediaObjects() { FNeedsCheckReleasedMediaObjects.store(true); }

    // ----- graph building and players -----
    void EnterSerialBuildRenderGraph_CS();
    void LeaveSerialBuildRenderGraph_CS();
    bool CurrentlyUsedCaptureDevList_WaitForAndAdd(const QString& DevDesc, uint32_t WaitTime);
    void CurrentlyUsedCaptureDevList_Remove(const QString& DevDesc);
    // There is no running-object table on this platform: nothing registers.
    HRESULT AddToROT(void* pUnkGraph, int32_t& ROT_RegistrationID, const QString& Descr);
    void RemoveFromROT(int32_t& ROT_RegistrationID);

    // ----- pipeline teardown -----
    // Adds the element under that name unless it is in a pipeline already.
    HRESULT CheckAddFilterToGraph(gst::TPipeline* aGraph, const gst::TElementPtr& aFilter,
                                  const QString& aFilterNameDescr);
    // Unlinks and removes every element; the player's own sinks stay (or
    // are put back), unlinked.
    void DisconnectAndRemoveAllFiltersFromGraph(gst::TPipeline* Graph, TZRL_streamingMEDIA_Player_BaseClass* aPlayer);
    // Removes StartFilter and everything linked to it, up- and downstream.
    void DisconnectAndRemoveAllFiltersFromFilter(const gst::TElementPtr& StartFilter,
                                                 TZRL_streamingMEDIA_Player_BaseClass* aPlayer);

    // ----- filter registry -----
    void UpdateFromDirectShow(bool Refresh);
    bool Update_DevEnum_CaptureDevices();
    bool FindFilterGUIDAndIndexByName_DSFilters(const QString& FilterName, gst::TElementPtr& Filter, TGUID& CLSID,
                                                int32_t& DevEnumIndex);
    bool FindFilterGUIDAndIndexByName_CaptureFilters(const QString& FilterName, gst::TElementPtr& Filter, TGUID& CLSID,
                                                     int32_t& DevEnumIndex);
    bool FindFilterNameGUIDAndIndexByFilter_DSFilters(const gst::TElementPtr& Filter, QString& FilterName, TGUID& CLSID,
                                                      int32_t& DevEnumIndex);
    gst::TElementPtr GetFilterFromZRL_DSFilterID(PZRL_DSFilterID aZRL_DSFilterID);
    bool CheckFilterFromZRL_DSFilterID(PZRL_DSFilterID aZRL_DSFilterID);
    // The network provider of that class ID; nullptr when there is none.
    gst::TElementPtr CreateBDANetworkProvider(const TGUID& CLSID);
    // The filter at a position of a category, when the category and the
    // filter there carry those names (ignoring case).
    gst::TElementPtr CreateFilterAtCategoryPosition(int32_t CategoryIndex, const QString& CategoryName,
                                                    int32_t FilterIndex, const QString& FilterName);

    // ----- default codecs -----
    bool SetDefault_SourceCodec(const QString& CodecName);
    bool SetDefault_AudioCodec(const QString& CodecName);
    bool SetDefault_VideoCodec(const QString& CodecName);
    TZRL_DShowFilterConfiguration* Default_SourceCodec() const { return FDefault_SourceCodec.get(); }
    TZRL_DShowFilterConfiguration* Default_AudioCodec() const { return FDefault_AudioCodec.get(); }
    TZRL_DShowFilterConfiguration* Default_VideoCodec() const { return FDefault_VideoCodec.get(); }
    QString Default_SourceCodecName() const;
    QString Default_AudioCodecName() const;
    QString Default_VideoCodecName() const;

    // ----- filter scan, exclusions, merits, kept-open decoder -----
    void ScanDirectShowFilters(TZRL_SysDevEnum* DevEnum, TZRL_NamedIndexList* SourceList,
                               TZRL_NamedIndexList* SplitterList, bool Refresh);
    bool IsNotForbiddenFilter(const QString& FilterName, bool CheckForNonUsableExportFilters);
    // The user's list of filters never to use ("Unused_Codecs.txt"); names
    // compare ignoring case. Changed by the scan and the settings dialog,
    // read from any thread.
    void AddToUnusedFilters(const QString& FilterName, bool SaveListInstantly);
    void RemoveFromUnusedFilters(const QString& FilterName, bool SaveListInstantly);
    void SetUnusedFilters(const QStringList& Value);
    // A merit is the element factory's rank, kept in this process only.
    HRESULT ReadFilterMerit(const QString& FriendlyCLSID, uint32_t& Merit);
    HRESULT WriteFilterMerit(const QString& FriendlyCLSID, uint32_t Merit);
    // Elements come from plugins: there is no library to register.
    void RegisterFilters(const QString& Lib, bool Register);
    void KeepOpenDivX6Filter(gst::TPipeline* Graph, const QString& Filename);

    // ----- compatible-filter lists for the filter choosers -----
    // Lists get "index.  name" texts (or plain names) with the filter index
    // of the all-elements enumerator as object. SourceName does not change
    // the lists.
    void AddSourceFiltersToStrings(TZRL_NamedIndexList& Strings, const QString& SourceName = QString());
    void AddSplitterFiltersToStrings(TZRL_NamedIndexList& Strings, const QString& SourceName = QString());
    // The registered elements whose pad templates meet the media type: with
    // ListSources sources that give it (or any byte stream for an empty
    // major type), otherwise elements that take it; sorted, each name once.
    void AddCompatibleFiltersForMediaMajortype_ToStrings(TZRL_NamedIndexList& Strings, const TGUID& Majortype,
                                                         const TGUID& Subtype, bool ListSources);
    // The elements of DevEnum with a sink pad that accepts MediaType (each
    // is made and asked).
    void AddMediaFormatCompatibleFiltersToStrings(const TZRL_MediaType* MediaType, TZRL_SysDevEnum* DevEnum,
                                                  TZRL_NamedIndexList* Strings);
    // Video processing elements, by name only.
    void AddUncompressedVideoInOutFiltersToStrings(TZRL_SysDevEnum* DevEnum, TZRL_NamedIndexList* Strings);
    void Update_AudioVideoCodecsByIndexList_MediaMajorTypeGUIDs_DSFilters();
    const TZRL_NamedIndexList& FilterByIndexList_MediaMajorTypeGUIDs_DSFilters() const {
        return FFilterByIndexList_MediaMajorTypeGUIDs_DSFilters;
    }
    // Whether a pad of the direction takes (OutputPin false) or gives the
    // media type; an audio format tag must match the wave format's.
    static bool FilterSupportsFormat(const gst::TElementPtr& aFilter, const TGUID& MediaType, const TGUID& MediaSubType,
                                     uint32_t FormatTag, bool OutputPin);

    // ----- lists and enumerators -----
    QStringList UnusedFilters() const;
    const TZRL_NamedIndexList& SortedFilterGUIDs_DSFilters() const { return FSortedFilterGUIDs_DSFilters; }
    const TZRL_NamedIndexList& SortedFilterNAMEs_DSFilters() const { return FSortedFilterNAMEs_DSFilters; }
    const TZRL_NamedIndexList& SourceFilters_DSFilters() const { return FSourceFilters_DSFilters; }
    const TZRL_NamedIndexList& SplitterFilters_DSFilters() const { return FSplitterFilters_DSFilters; }
    const TZRL_NamedIndexList& SortedFilterGUIDs_CaptureFilters() const { return FSortedFilterGUIDs_CaptureFilters; }
    const TZRL_NamedIndexList& SortedFilterNAMEs_CaptureFilters() const { return FSortedFilterNAMEs_CaptureFilters; }
    // The filter text of the media-file open dialog.
    const QString& OpenDialog_MediaFileFilter() const { return FOpenDialog_MediaFileFilter; }

    TZRL_SysDevEnum& DevEnum_VideoCodecs() { return *FDevEnum_VideoCodecs; }
    TZRL_SysDevEnum& DevEnum_AudioCodecs() { return *FDevEnum_AudioCodecs; }
    TZRL_SysDevEnum& DevEnum_DirectShowFilters() { return *FDevEnum_DirectShowFilters; }
    TZRL_SysDevEnum& DevEnum_CaptureDevices() { return *FDevEnum_CaptureDevices; }
    TZRL_SysDevEnum& DevEnum_Crossbars() { return *FDevEnum_Crossbars; }
    TZRL_SysDevEnum& DevEnum_BDANetworkProvider() { return *FDevEnum_BDANetworkProvider; }
    TZRL_SysDevEnum& DevEnum_BDASourceFilters() { return *FDevEnum_BDASourceFilters; }
    TZRL_SysDevEnum& DevEnum_BDAReceiverComponents() { return *FDevEnum_BDAReceiverComponents; }
    TZRL_SysDevEnum& DevEnum_BDATransportInformationRenderers() { return *FDevEnum_BDATransportInformationRenderers; }
    int32_t CategoryIndex_DevEnum_VideoCodecs() const { return FCategoryIndex_DevEnum_VideoCodecs; }
    int32_t CategoryIndex_DevEnum_AudioCodecs() const { return FCategoryIndex_DevEnum_AudioCodecs; }
    int32_t CategoryIndex_DevEnum_DirectShowFilters() const { return FCategoryIndex_DevEnum_DirectShowFilters; }
    int32_t CategoryIndex_DevEnum_CaptureDevices() const { return FCategoryIndex_DevEnum_CaptureDevices; }
    int32_t CategoryIndex_DevEnum_Crossbars() const { return FCategoryIndex_DevEnum_Crossbars; }

    // Where the enumerators take their filters from; the configuration
    // frames and the configurator make their own enumerators over it.
    TZRL_FilterCatalogue& Catalogue() { return *FCatalogue; }

    // The access lock of the enumerators and their lists (re-entrant).
    std::recursive_mutex& DSAccessCS() { return FDSAccessCS; }

private:
    bool SetDefaultCodec(TZRL_DShowFilterConfiguration& Config, const QString& CodecName, const char* DefaultDescr);
    bool FindByName(TZRL_SysDevEnum& Enum, const TZRL_NamedIndexList& Names, const QString& FilterName,
                    gst::TElementPtr& Filter, TGUID& CLSID, int32_t& DevEnumIndex);
    // The filter at Index, when a stored name may create it.
    gst::TElementPtr CreateFromStoredName(TZRL_SysDevEnum& Enum, int32_t Index);
    void LoadUnusedFilters();
    // Durable: written to a temporary file, synced and renamed. Otherwise
    // written and renamed without waiting for the disk (the crash guard of
    // the scan saves twice per probed filter).
    void SaveUnusedFilters(bool Durable = true);
    // The factory of a class ID in the filter list; empty when none.
    QString FactoryNameOfCLSID(const QString& FriendlyCLSID);

    std::shared_ptr<TStreamingMediaEnvironment> FEnvironment;
    std::unique_ptr<TZRL_FilterCatalogue> FCatalogue;

    std::map<uint64_t, TZRL_StreamingMediaDataObject_Base*> FExistingStreamingMediaObjects;
    bool FExistingStreamingMediaObjects_Within = false;
    std::recursive_mutex FExistingStreamingMediaObjects_CS;
    std::atomic<uint64_t> FLastRegistrationSerial{0};

    std::unique_ptr<TZRL_SysDevEnum> FDevEnum_VideoCodecs, FDevEnum_AudioCodecs, FDevEnum_DirectShowFilters,
        FDevEnum_CaptureDevices, FDevEnum_Crossbars, FDevEnum_BDANetworkProvider, FDevEnum_BDASourceFilters,
        FDevEnum_BDAReceiverComponents, FDevEnum_BDATransportInformationRenderers;
    int32_t FCategoryIndex_DevEnum_VideoCodecs = 0;
    int32_t FCategoryIndex_DevEnum_AudioCodecs = 0;
    int32_t FCategoryIndex_DevEnum_DirectShowFilters = 0;
    int32_t FCategoryIndex_DevEnum_CaptureDevices = 0;
    int32_t FCategoryIndex_DevEnum_Crossbars = 0;

    std::mutex FCaptureDevicesCurrentlyInUse_CS;
    TZRL_MediaEvent FCaptureDevicesCurrentlyInUse_Event{false, true};
    QStringList FCaptureDevicesCurrentlyInUse; // compared ignoring case

    mutable std::mutex FUnusedFiltersCS;
    QStringList FUnusedFilters; // sorted ignoring case, no two equal ignoring case

    TZRL_NamedIndexList FSortedFilterGUIDs_DSFilters, FSortedFilterNAMEs_DSFilters;
    TZRL_NamedIndexList FSourceFilters_DSFilters, FSplitterFilters_DSFilters;
    TZRL_NamedIndexList FFilterByIndexList_MediaMajorTypeGUIDs_DSFilters;
    QStringList FSavedList_DirectShowFilters;
    TZRL_NamedIndexList FSortedFilterGUIDs_CaptureFilters, FSortedFilterNAMEs_CaptureFilters;
    QString FOpenDialog_MediaFileFilter;

    std::mutex FOpenedFilters_CS;
    QString FOpenedDivXFileName;

    uint32_t Merit_AviSplitterQUARTZ = 0;
    uint32_t Merit_AviSplitterTarvin = 0;

    std::unique_ptr<TZRL_DShowFilterConfiguration> FDefault_AudioCodec, FDefault_VideoCodec, FDefault_SourceCodec;

    std::recursive_mutex FDSAccessCS;
    std::mutex FSerialBuildRenderGraph_CS;
    TZRL_MediaEvent FSerialBuildRenderGraph_Event{true, true};
    std::atomic<int32_t> FSerialBuildRenderGraph_Counter{0};
    uint32_t FNextTimeToBuildRenderGraphForPlayer = 0;
    std::atomic<bool> FNeedsCheckReleasedMediaObjects{false};
    HRESULT LastResult = 0;
};

TGlobal_streamingMEDIAObjectsManager* GlobalStreamingMediaObjectsManager();

// Joins an output pad to an element. When the pad already leads (through a
// chain) to DestFilter nothing changes; with RemoveOthers the element behind
// the pad is removed first, otherwise DestFilter is appended at the end of
// the chain. Direct: a link whose caps must agree; otherwise a link, else
// through a decoder bin (compressed data) or a converter (raw data).
HRESULT DS_ConnectPinToFilter(gst::TPipeline* Graph, const gst::TPadPtr& OutPin, const gst::TElementPtr& DestFilter,
                              bool Direct, bool RemoveOthers);
// Tries one link between a free output of UpFilter and an input of
// DownFilter, pairing the input's caps structures with outputs that can give
// them; E_FAIL when no pair was found.
HRESULT DS_ConnectFilters(gst::TPipeline* Graph, const gst::TElementPtr& UpFilter, const gst::TElementPtr& DownFilter,
                          bool Direct);
// The "intelligent" link of the two routines.
HRESULT IntelligentConnect(gst::TPipeline* Graph, const gst::TPadPtr& Source, const gst::TPadPtr& Sink);

// A filter merit as an element rank and back: do-not-use is none, unlikely
// marginal, normal secondary, preferred primary, linear in between.
uint32_t FilterMeritToRank(uint32_t Merit);
uint32_t FilterRankToMerit(uint32_t Rank);

// The unit gate: in the first instance it starts GStreamer and creates the
// shared empty stream infos and the manager; the end frees both.
void Initialize_streamingMEDIA();
void Finalize_streamingMEDIA();

} // namespace marlith
