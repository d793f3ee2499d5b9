/*
 * Runs the shared object behind streaming media: it keeps the filter enumerators and their sorted
 * lookup lists, the registered media descriptions, the graph-building gate, the capture devices in
 * use and the default codecs. Initialize_streamingMEDIA starts GStreamer and creates the manager,
 * whose constructor fills the enumerators and lists before it looks up the stored codec names.
 * Lookups by name or class ID search a sorted list for an index and then ask the matching
 * enumerator for the element, under FDSAccessCS. Descriptions register and unregister themselves
 * through TheManager. BeforeShutDown saves the settings, and Finalize_streamingMEDIA takes
 * everything down again.
 */
#include "media/Global_streamingMEDIAObjectsManager.h"

#include "core/Datei_Stream.h"
#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "media/ZRL_ElementSettings.h"
#include "media/ZRL_MediaStreamInfos.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/ZRL_StreamingMediaDataObject_Base.h"
#include "model/commands/ShowModel_Interfaces.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>
#include <chrono>
#include <thread>

namespace marlith {

namespace smom_detail {

// Set by the manager's constructor and cleared by its destructor, so it is null outside that span
// and users have to test it.
TGlobal_streamingMEDIAObjectsManager* TheManager = nullptr;
// Created and deleted by the unit gate; SetEmptyMediaStreamInfos only gets the pointer passed on
// and is given nullptr before the object is deleted.
TZRL_MediaStreamInfos* TheEmptyStreamInfos = nullptr;
// True only between a completed Initialize and the next Finalize, so that Finalize deletes nothing
// it did not create.
bool UnitCreatedObjects = false;

const char* const UnusedCodecsFileName = "Unused_Codecs.txt";
// A wait without a limit of its own ends after this long with a logged failure.
constexpr uint32_t LongestCaptureDeviceWaitMS = 600000;

void MediaBaseLog(const QString& Text) { GlobalLog(Text, true, false, QStringLiteral("streamingMEDIA base")); }

bool ContainsIgnoringCase(const QStringList& List, const QString& Name) {
    return List.contains(Name, Qt::CaseInsensitive);
}

} // namespace smom_detail

using namespace smom_detail;

TGlobal_streamingMEDIAObjectsManager* GlobalStreamingMediaObjectsManager() { return TheManager; }

// ---------------------------------------------------------------------------
// Event, environment, lists

void TZRL_MediaEvent::SetEvent() {
    {
        // The lock ends before the waiters are notified, so a woken thread does not run straight
        // into a mutex that is still held here.
        std::lock_guard lock(FLock);
        FSignalled = true;
    }
    FChanged.notify_all();
}

void TZRL_MediaEvent::ResetEvent() {
    std::lock_guard lock(FLock);
    FSignalled = false;
}

bool TZRL_MediaEvent::TryWait() {
    std::lock_guard lock(FLock);
    if (!FSignalled)
        return false;
    // An automatic-reset event hands its signal to one taker: clearing it under the same lock as
    // the test keeps two threads from both taking it.
    if (!FManualReset)
        FSignalled = false;
    return true;
}

// The predicate covers both a signal set before the wait began and wake-ups without a signal.
// SetEvent wakes every waiter, but with automatic reset the first to get the lock clears the flag
// and the others go on waiting for the rest of their time. A negative timeout counts as 0 and just
// asks for the present state.
bool TZRL_MediaEvent::WaitFor(int32_t TimeoutMS) {
    std::unique_lock lock(FLock);
    if (!FChanged.wait_for(lock, std::chrono::milliseconds(std::max(TimeoutMS, 0)), [this] { return FSignalled; }))
        return false;
    if (!FManualReset)
        FSignalled = false;
    return true;
}

int64_t TStreamingMediaEnvironment::NowMS() { return ProgramClockMS(); }

void TStreamingMediaEnvironment::SleepMS(int32_t MS) {
    if (MS > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(MS));
}

bool TStreamingMediaEnvironment::WaitForEvent(TZRL_MediaEvent& Event, int32_t TimeoutMS) {
    return Event.WaitFor(TimeoutMS);
}

int32_t TStreamingMediaEnvironment::SleepTime_VideoLoaderSerializer() {
    // A stored value outside the range is pulled to its edge: 5000 becomes 1000 and -7 becomes -1.
    // LeaveSerialBuildRenderGraph_CS takes a negative value as no pause.
    return std::clamp(GlobalSettings_ReadInteger(QLatin1String(GlobalSettingsSection), QStringLiteral("SleepTime_VideoLoaderSerializer"), 100),
                      -1, 1000);
}

int32_t TStreamingMediaEnvironment::SleepTime_forVideoThread_PerFrame_InPreloadArea() {
    return std::clamp(GlobalSettings_ReadInteger(QLatin1String(GlobalSettingsSection),
                                                 QStringLiteral("SleepTime_forVideoThread_PerFrame_InPreloadArea"), 100),
                      -1, 1000);
}

void TStreamingMediaEnvironment::WriteVideoSleepTime(const QString& Key, int32_t Value) {
    GlobalSettings_WriteInteger(QLatin1String(GlobalSettingsSection), Key, Value);
}

bool TStreamingMediaEnvironment::IsProjectLoading() { return ShowModelServices().IsProjectLoading(); }

void TZRL_NamedIndexList::Sort() {
    // The stable sort keeps equal names in the order they were added, which decides the one that
    // Find returns.
    std::stable_sort(FItems.begin(), FItems.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
}

bool TZRL_NamedIndexList::Find(const QString& Name, int32_t& Index) const {
    // The binary search needs a list sorted since its last Add. It lands on the first of several
    // equal names: if one name was added with index 3 and then 7, the result is 3. Index is left
    // untouched when nothing matches, so callers can try a second name with the same variable.
    auto it = std::lower_bound(FItems.begin(), FItems.end(), Name,
                               [](const std::pair<QString, int32_t>& Item, const QString& N) { return Item.first < N; });
    if (it == FItems.end() || it->first != Name)
        return false;
    Index = it->second;
    return true;
}

// ---------------------------------------------------------------------------
// Description base: registration for its lifetime

TZRL_StreamingMediaDataObject_Base::TZRL_StreamingMediaDataObject_Base() {
    // A description made while there is no manager is not registered, so
    // FreeReleasedStreamingMediaObjects will never delete it.
    if (TheManager)
        TheManager->AddExistingStreamingMediaObject(this);
}

TZRL_StreamingMediaDataObject_Base::~TZRL_StreamingMediaDataObject_Base() {
    if (TheManager)
        TheManager->RemoveExistingStreamingMediaObject(this);
}

// ---------------------------------------------------------------------------
// Create and destroy

TGlobal_streamingMEDIAObjectsManager::TGlobal_streamingMEDIAObjectsManager(
    std::unique_ptr<TZRL_FilterCatalogue> Catalogue, std::shared_ptr<TStreamingMediaEnvironment> Environment)
    : FEnvironment(Environment ? std::move(Environment) : std::make_shared<TStreamingMediaEnvironment>()),
      FCatalogue(Catalogue ? std::move(Catalogue) : CreateGStreamerFilterCatalogue(nullptr)) {
    // Comes first, because descriptions and other code reach the manager through this pointer,
    // even while the rest of the constructor is still running.
    TheManager = this;
    InitializeGlobals();

    // An older installation kept the unused-filter list beside the program:
    // move it once (an existing list in the configuration folder wins).
    const QString configured = Path_Configuration() + QLatin1Char('/') + QLatin1String(UnusedCodecsFileName);
    const QString old = Path_Program() + QLatin1Char('/') + QLatin1String(UnusedCodecsFileName);
    if (QFile::exists(old) && !QFile::exists(configured))
        QFile::rename(old, configured);
    // Follows the move above, so that a list moved just now is already the one being read.
    LoadUnusedFilters();

    // All nine enumerators must exist before UpdateFromDirectShow, which uses them without a null
    // test. The class declares FCatalogue ahead of them, so they are destroyed before the
    // catalogue they were made over; keep that order of declaration.
    FDevEnum_DirectShowFilters = std::make_unique<TZRL_SysDevEnum>(CLSID_LegacyAmFilterCategory, *FCatalogue);
    FDevEnum_CaptureDevices = std::make_unique<TZRL_SysDevEnum>(CLSID_VideoInputDeviceCategory, *FCatalogue);
    FDevEnum_Crossbars = std::make_unique<TZRL_SysDevEnum>(AM_KSCATEGORY_CROSSBAR, *FCatalogue);
    FDevEnum_VideoCodecs = std::make_unique<TZRL_SysDevEnum>(CLSID_VideoCompressorCategory, *FCatalogue);
    FDevEnum_AudioCodecs = std::make_unique<TZRL_SysDevEnum>(CLSID_AudioCompressorCategory, *FCatalogue);
    FDevEnum_BDANetworkProvider = std::make_unique<TZRL_SysDevEnum>(KSCATEGORY_BDA_NETWORK_PROVIDER, *FCatalogue);
    FDevEnum_BDASourceFilters = std::make_unique<TZRL_SysDevEnum>(KSCATEGORY_BDA_NETWORK_TUNER, *FCatalogue);
    FDevEnum_BDAReceiverComponents = std::make_unique<TZRL_SysDevEnum>(KSCATEGORY_BDA_RECEIVER_COMPONENT, *FCatalogue);
    FDevEnum_BDATransportInformationRenderers =
        std::make_unique<TZRL_SysDevEnum>(KSCATEGORY_BDA_TRANSPORT_INFORMATION, *FCatalogue);

    // The media-file open dialog: all endings first, then one entry per type.
    QStringList endings;
    QString perType;
    // Rows without an ending are left out. The others all join the first entry, but get an entry
    // of their own only with the streaming attribute. With the endings .avi and .wmv the first
    // pattern is "*.avi;*.wmv", followed by pairs such as "|description|*.avi".
    for (const TFileTypeDescr& row : StreamingMediaFileTypes()) {
        if (row.Ending.isEmpty())
            continue;
        endings << QLatin1Char('*') + row.Ending;
        if (row.Attributes.Contains(ftaIsStreamingMedia))
            perType += QLatin1Char('|') + row.Descr + QStringLiteral("|*") + row.Ending;
    }
    FOpenDialog_MediaFileFilter =
        QStringLiteral("streamingMEDIA files (*.avi, *.wmv ...)|") + endings.join(QLatin1Char(';')) + perType;

    // Has to run before the default codecs are set below, since their names are looked up in the
    // lists built here.
    UpdateFromDirectShow(false);

    FOpenedDivXFileName =
        GlobalSettings_ReadString(QLatin1String(GlobalSettingsSection), QStringLiteral("KeepOpenedDivX6FileName"), FOpenedDivXFileName);
    KeepOpenDivX6Filter(nullptr, FOpenedDivXFileName);

    // Each configuration is created before its setter runs, because the setter dereferences it. An
    // empty or unknown stored name leaves the configuration reset.
    FDefault_SourceCodec = std::make_unique<TZRL_DShowFilterConfiguration>(nullptr);
    SetDefault_SourceCodec(GlobalSettings_ReadString(QLatin1String(GlobalSettingsSection), QStringLiteral("Default_SourceCodec"), QString()));
    FDefault_AudioCodec = std::make_unique<TZRL_DShowFilterConfiguration>(nullptr);
    SetDefault_AudioCodec(GlobalSettings_ReadString(QLatin1String(GlobalSettingsSection), QStringLiteral("Default_AudioCodec"), QString()));
    FDefault_VideoCodec = std::make_unique<TZRL_DShowFilterConfiguration>(nullptr);
    SetDefault_VideoCodec(GlobalSettings_ReadString(QLatin1String(GlobalSettingsSection), QStringLiteral("Default_VideoCodec"), QString()));
}

TGlobal_streamingMEDIAObjectsManager::~TGlobal_streamingMEDIAObjectsManager() {
    // The stream addresses' looks hold copies of descriptions registered
    // here: they end first.
    StopStreamChecks();
    FDefault_SourceCodec.reset();
    FDefault_AudioCodec.reset();
    FDefault_VideoCodec.reset();
    // Deletes the descriptions that are still registered, released or not. TheManager still points
    // here at this moment, so their destructors can unregister themselves.
    FreeReleasedStreamingMediaObjects(true);
    // Puts back the merit that UpdateFromDirectShow lowered. The member still holds the value read
    // first, and the condition is true just in the case where the lowering took place.
    if (Merit_AviSplitterQUARTZ > 0 && Merit_AviSplitterTarvin > 0 && Merit_AviSplitterTarvin > Merit_AviSplitterQUARTZ)
        WriteFilterMerit(QStringLiteral("{9736D831-9D6C-4E72-B6E7-560EF9181001}"), Merit_AviSplitterTarvin);
    if (TheManager == this)
        TheManager = nullptr;
}

// The destructor saves none of this, so it has to be called while the manager and its default
// codecs still exist; otherwise changes made during the run are lost.
void TGlobal_streamingMEDIAObjectsManager::BeforeShutDown() {
    GlobalSettings_WriteString(QLatin1String(GlobalSettingsSection), QStringLiteral("KeepOpenedDivX6FileName"), FOpenedDivXFileName);
    SaveUnusedFilters();
    GlobalSettings_WriteString(QLatin1String(GlobalSettingsSection), QStringLiteral("Default_SourceCodec"), Default_SourceCodecName());
    GlobalSettings_WriteString(QLatin1String(GlobalSettingsSection), QStringLiteral("Default_AudioCodec"), Default_AudioCodecName());
    GlobalSettings_WriteString(QLatin1String(GlobalSettingsSection), QStringLiteral("Default_VideoCodec"), Default_VideoCodecName());
}

// One name a line; files of older installations are in the 8-bit code page,
// a byte-order mark names any other encoding.
void TGlobal_streamingMEDIAObjectsManager::LoadUnusedFilters() {
    // This mutex is not re-entrant: calling UnusedFilters() or another method that takes it from
    // inside this block would deadlock.
    std::lock_guard lock(FUnusedFiltersCS);
    FUnusedFilters.clear();
    QFile file(Path_Configuration() + QLatin1Char('/') + QLatin1String(UnusedCodecsFileName));
    // A list that is absent or cannot be opened counts as an empty one, since the names were
    // cleared before.
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray data = file.readAll();
    QString text;
    // Without a byte-order mark nothing is detected and the text is read as Windows-1252.
    if (auto encoding = QStringConverter::encodingForData(data)) {
        QStringDecoder decoder(*encoding);
        text = decoder(data);
    } else {
        text = DecodeWindows1252(data.constData(), data.size());
    }
    for (QString line : text.split(QLatin1Char('\n'))) {
        // Splitting at the line feed leaves a carriage return on lines with Windows endings; left
        // in place, it would keep the name from ever matching a filter.
        line.remove(QLatin1Char('\r'));
        if (!line.isEmpty() && !ContainsIgnoringCase(FUnusedFilters, line))
            FUnusedFilters << line;
    }
    std::sort(FUnusedFilters.begin(), FUnusedFilters.end(),
              [](const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) < 0; });
}

// Returns a copy made under the lock, so the caller can walk through it while another thread
// changes the list.
QStringList TGlobal_streamingMEDIAObjectsManager::UnusedFilters() const {
    std::lock_guard lock(FUnusedFiltersCS);
    return FUnusedFilters;
}

// ---------------------------------------------------------------------------
// Media descriptions

void TGlobal_streamingMEDIAObjectsManager::AddExistingStreamingMediaObject(TZRL_StreamingMediaDataObject_Base* aObject) {
    if (!aObject)
        return;
    std::lock_guard lock(FExistingStreamingMediaObjects_CS);
    // Serials start at 1 and are not reused, so a new description at the address of a destroyed
    // one can still be told from it. The map is ordered by serial and thus by age.
    const uint64_t serial = ++FLastRegistrationSerial;
    aObject->FRegistrationSerial.store(serial);
    FExistingStreamingMediaObjects[serial] = aObject;
}

void TGlobal_streamingMEDIAObjectsManager::RemoveExistingStreamingMediaObject(TZRL_StreamingMediaDataObject_Base* aObject) {
    if (!aObject)
        return;
    std::lock_guard lock(FExistingStreamingMediaObjects_CS);
    // The entry goes only if both serial and address agree, so removing an unregistered
    // description, or the same one twice, does nothing.
    auto it = FExistingStreamingMediaObjects.find(aObject->FRegistrationSerial.load());
    if (it != FExistingStreamingMediaObjects.end() && it->second == aObject)
        FExistingStreamingMediaObjects.erase(it);
}

// Searches by the serial the caller noted earlier and only compares the address. The object itself
// is never read, so the question may be asked about a pointer whose object is gone.
bool TGlobal_streamingMEDIAObjectsManager::IsAlreadyFreedStreamingMediaObject(
    const TZRL_StreamingMediaDataObject_Base* aObject, uint64_t Serial) {
    if (!aObject)
        return true;
    std::lock_guard lock(FExistingStreamingMediaObjects_CS);
    auto it = FExistingStreamingMediaObjects.find(Serial);
    return it == FExistingStreamingMediaObjects.end() || it->second != aObject;
}

void TGlobal_streamingMEDIAObjectsManager::FreeReleasedStreamingMediaObjects(bool FreeAll) {
    // The mutex must be re-entrant: deleting a description below runs its base destructor, which
    // calls RemoveExistingStreamingMediaObject on this same thread.
    std::lock_guard lock(FExistingStreamingMediaObjects_CS);
    // Fetching and clearing the request flag in one step means that a release reported during the
    // pass sets it again and is handled by the next pass. FreeAll skips the test and leaves the
    // flag as it is.
    if (!FreeAll && !FNeedsCheckReleasedMediaObjects.exchange(false))
        return;
    FExistingStreamingMediaObjects_Within = true;
    try {
        // Goes from the newest description to the oldest by position, not by iterator, because a
        // deletion can take out several entries and leave a stored iterator invalid.
        int64_t pos = int64_t(FExistingStreamingMediaObjects.size()) - 1;
        while (pos >= 0) {
            // A destructor may have removed more than its own entry.
            pos = std::min<int64_t>(pos, int64_t(FExistingStreamingMediaObjects.size()) - 1);
            if (pos < 0)
                break;
            auto it = std::next(FExistingStreamingMediaObjects.begin(), pos);
            // Noted before the deletion, because afterwards neither the iterator nor the object
            // may be read.
            const uint64_t serial = it->first;
            TZRL_StreamingMediaDataObject_Base* object = it->second;
            if (FreeAll || object->Released()) {
                delete object;
                // Its destructor unregisters it; make sure no dangling entry stays.
                auto left = FExistingStreamingMediaObjects.find(serial);
                if (left != FExistingStreamingMediaObjects.end() && left->second == object)
                    FExistingStreamingMediaObjects.erase(left);
            }
            --pos;
        }
    } catch (...) {
        FExistingStreamingMediaObjects_Within = false;
        throw;
    }
    FExistingStreamingMediaObjects_Within = false;
}

// ---------------------------------------------------------------------------
// Graph-building gate, capture-device use list, running-object table

void TGlobal_streamingMEDIAObjectsManager::EnterSerialBuildRenderGraph_CS() {
    std::lock_guard lock(FSerialBuildRenderGraph_CS);
    // Only the call that raises the counter from 0 to 1 waits; calls that find it higher pass on.
    // While the first one waits, later callers are held at the mutex.
    if (FSerialBuildRenderGraph_Counter.fetch_add(1) + 1 == 1) {
        // The event starts out signalled, so the very first entry passes at once. Leave lowers the
        // counter before it sets the event, so a caller arriving between the two steps finds 0 and
        // waits here for the signal, for 5 seconds at most.
        FEnvironment->WaitForEvent(FSerialBuildRenderGraph_Event, 5000);
        FSerialBuildRenderGraph_Event.ResetEvent();
    }
}

void TGlobal_streamingMEDIAObjectsManager::LeaveSerialBuildRenderGraph_CS() {
    const int32_t sleep = FEnvironment->SleepTime_VideoLoaderSerializer();
    // The pause comes before the counter drops, so the gate still counts as occupied while it
    // lasts. It is left out while a project loads, and for a negative setting.
    if (sleep >= 0 && !FEnvironment->IsProjectLoading())
        FEnvironment->SleepMS(sleep);
    FSerialBuildRenderGraph_Counter.fetch_sub(1);
    FSerialBuildRenderGraph_Event.SetEvent();
}

// Reserves a device name for the caller, waiting until it is free or the time is up. Only a caller
// that got true may later call CurrentlyUsedCaptureDevList_Remove; after false the entry belongs
// to someone else. A WaitTime of 0 tests once without waiting.
bool TGlobal_streamingMEDIAObjectsManager::CurrentlyUsedCaptureDevList_WaitForAndAdd(const QString& DevDesc,
                                                                                      uint32_t WaitTime) {
    // An endless wait ends after a long while with a logged failure.
    const bool endless = WaitTime == INFINITE;
    const uint32_t limit = endless ? LongestCaptureDeviceWaitMS : WaitTime;
    // Unsigned 32-bit arithmetic keeps the elapsed time right when the clock wraps: from
    // 4294967290 to 10 gives 16 ms.
    const uint32_t start = static_cast<uint32_t>(FEnvironment->NowMS());
    std::unique_lock lock(FCaptureDevicesCurrentlyInUse_CS);
    while (ContainsIgnoringCase(FCaptureDevicesCurrentlyInUse, DevDesc)) {
        if (static_cast<uint32_t>(FEnvironment->NowMS()) - start >= limit)
            break;
        // The lock is given up during the wait, as Remove needs it to take the device off the
        // list. The list is looked at again after 500 ms at the latest, so the limit is only kept
        // to that step: without a signal, a limit of 1200 ms ends after about 1500.
        lock.unlock();
        FEnvironment->WaitForEvent(FCaptureDevicesCurrentlyInUse_Event, 500);
        lock.lock();
    }
    // The loop ends either with a free device or with the time used up, and this second test tells
    // which. The lock is held from here through the append, so two threads cannot both reserve the
    // same name.
    if (ContainsIgnoringCase(FCaptureDevicesCurrentlyInUse, DevDesc)) {
        if (endless)
            MediaBaseLog(QStringLiteral("Capture device still in use after %1 ms: ").arg(limit) + DevDesc);
        return false;
    }
    FCaptureDevicesCurrentlyInUse << DevDesc;
    return true;
}

void TGlobal_streamingMEDIAObjectsManager::CurrentlyUsedCaptureDevList_Remove(const QString& DevDesc) {
    std::lock_guard lock(FCaptureDevicesCurrentlyInUse_CS);
    // Takes out one match, ignoring case as the reservation does, and returns at once because the
    // indexes behind it have shifted. An unknown name changes nothing.
    for (qsizetype i = 0; i < FCaptureDevicesCurrentlyInUse.size(); ++i)
        if (FCaptureDevicesCurrentlyInUse[i].compare(DevDesc, Qt::CaseInsensitive) == 0) {
            FCaptureDevicesCurrentlyInUse.removeAt(i);
            return;
        }
}

// S_FALSE is a success code, so a caller testing only for failure carries on. The registration ID
// is not written.
HRESULT TGlobal_streamingMEDIAObjectsManager::AddToROT(void* /*pUnkGraph*/, int32_t& /*ROT_RegistrationID*/,
                                                       const QString& /*Descr*/) {
    return S_FALSE;
}

void TGlobal_streamingMEDIAObjectsManager::RemoveFromROT(int32_t& ROT_RegistrationID) { ROT_RegistrationID = 0; }

// ---------------------------------------------------------------------------
// Filter registry

void TGlobal_streamingMEDIAObjectsManager::UpdateFromDirectShow(bool Refresh) {
    // Held for the whole rebuild, because the name and class-ID lists store positions in the
    // enumerators and a lookup must not see new positions with old lists.
    std::lock_guard lock(FDSAccessCS);
    for (TZRL_SysDevEnum* e : {FDevEnum_DirectShowFilters.get(), FDevEnum_CaptureDevices.get(), FDevEnum_Crossbars.get(),
                               FDevEnum_VideoCodecs.get(), FDevEnum_AudioCodecs.get(),
                               FDevEnum_BDANetworkProvider.get(), FDevEnum_BDASourceFilters.get(),
                               FDevEnum_BDAReceiverComponents.get(), FDevEnum_BDATransportInformationRenderers.get()})
        e->SelectGUIDCategory(e->CategoryCLSID());

    TZRL_SysDevEnum& ds = *FDevEnum_DirectShowFilters;
    // Notes where the categories stand within the all-elements enumerator. A category that is not
    // found keeps its earlier index, which is 0 at the start.
    for (int32_t i = 0; i < ds.CountCategories(); ++i) {
        const TGUID c = ds.CategoryGUID(i);
        if (c == CLSID_LegacyAmFilterCategory)
            FCategoryIndex_DevEnum_DirectShowFilters = i;
        else if (c == CLSID_VideoInputDeviceCategory)
            FCategoryIndex_DevEnum_CaptureDevices = i;
        else if (c == AM_KSCATEGORY_CROSSBAR)
            FCategoryIndex_DevEnum_Crossbars = i;
        else if (c == CLSID_VideoCompressorCategory)
            FCategoryIndex_DevEnum_VideoCodecs = i;
        else if (c == CLSID_AudioCompressorCategory)
            FCategoryIndex_DevEnum_AudioCodecs = i;
    }

    FSourceFilters_DSFilters.Clear();
    FSplitterFilters_DSFilters.Clear();
    try {
        // If the scan throws, the entries collected so far stay and the lists below are still
        // built. Sorting comes after it in either case, since Find depends on it.
        ScanDirectShowFilters(&ds, &FSourceFilters_DSFilters, &FSplitterFilters_DSFilters, Refresh);
    } catch (...) {
    }
    FSourceFilters_DSFilters.Sort();
    FSplitterFilters_DSFilters.Sort();

    FSortedFilterGUIDs_DSFilters.Clear();
    FSortedFilterNAMEs_DSFilters.Clear();
    for (int32_t i = 0; i < ds.CountFilters(); ++i) {
        const TGUID clsid = ds.FilterCLSID(i);
        const QString clsidText = GUIDToText(clsid);
        FSortedFilterGUIDs_DSFilters.Add(clsidText, i);
        FSortedFilterNAMEs_DSFilters.Add(ds.FilterName(i), i);
        // The merit is read only while it is still 0, so a later refresh does not mistake the
        // lowered value written below for the original one.
        if (Merit_AviSplitterQUARTZ == 0 && clsid == CLSID_AviSplitter)
            ReadFilterMerit(clsidText, Merit_AviSplitterQUARTZ);
        if (Merit_AviSplitterTarvin == 0 && clsidText == QLatin1String("{9736D831-9D6C-4E72-B6E7-560EF9181001}"))
            ReadFilterMerit(clsidText, Merit_AviSplitterTarvin);
    }
    FSortedFilterGUIDs_DSFilters.Sort();
    FSortedFilterNAMEs_DSFilters.Sort();
    // Ranks the second splitter just below the first. With merits 500 and 800 it is written as
    // 499, while the member keeps 800 for the destructor to restore. A refresh finds the same
    // condition true and writes 499 again.
    if (Merit_AviSplitterQUARTZ > 0 && Merit_AviSplitterTarvin > Merit_AviSplitterQUARTZ)
        WriteFilterMerit(QStringLiteral("{9736D831-9D6C-4E72-B6E7-560EF9181001}"), Merit_AviSplitterQUARTZ - 1);

    FSortedFilterGUIDs_CaptureFilters.Clear();
    FSortedFilterNAMEs_CaptureFilters.Clear();
    TZRL_SysDevEnum& cap = *FDevEnum_CaptureDevices;
    for (int32_t i = 0; i < cap.CountFilters(); ++i) {
        FSortedFilterGUIDs_CaptureFilters.Add(GUIDToText(cap.FilterCLSID(i)), i);
        FSortedFilterNAMEs_CaptureFilters.Add(cap.FilterName(i), i);
    }
    FSortedFilterGUIDs_CaptureFilters.Sort();
    FSortedFilterNAMEs_CaptureFilters.Sort();
}

bool TGlobal_streamingMEDIAObjectsManager::Update_DevEnum_CaptureDevices() {
    std::lock_guard lock(FDSAccessCS);
    try {
        // Only the number of devices is compared, so true means that there are more or fewer than
        // before. An exception is reported as no change.
        const int32_t before = FDevEnum_CaptureDevices->CountFilters();
        FDevEnum_CaptureDevices->SelectGUIDCategory(CLSID_VideoInputDeviceCategory);
        return FDevEnum_CaptureDevices->CountFilters() != before;
    } catch (...) {
        return false;
    }
}

// The common way from a stored name to an element: it gives nullptr for an invalid index, an
// excluded name, a kind of filter not allowed here, or a creation that throws. Callers thus need
// only a null test.
gst::TElementPtr TGlobal_streamingMEDIAObjectsManager::CreateFromStoredName(TZRL_SysDevEnum& Enum, int32_t Index) {
    const TZRL_FilterEntry* entry = Enum.Entry(Index);
    if (!entry)
        return nullptr;
    if (!IsNotForbiddenFilter(entry->Name, false) || !IsCreatableFromStoredName(*entry)) {
        MediaBaseLog(QStringLiteral("Filter [") + entry->Name +
                     QStringLiteral("] is not created from a stored name (excluded, or not a source, demuxer, "
                                    "parser, decoder, converter or effect)"));
        return nullptr;
    }
    try {
        return Enum.GetBaseFilter(Index);
    } catch (...) {
        return nullptr;
    }
}

// All outputs are cleared first. After false, DevEnumIndex still tells the cases apart: -1 means
// the name was not found, any other value that it was found but no element could be made. On
// success Filter holds a newly created element, even if the caller only wanted the IDs.
bool TGlobal_streamingMEDIAObjectsManager::FindByName(TZRL_SysDevEnum& Enum, const TZRL_NamedIndexList& Names,
                                                      const QString& FilterName, gst::TElementPtr& Filter, TGUID& CLSID,
                                                      int32_t& DevEnumIndex) {
    Filter.reset();
    CLSID = TGUID{};
    DevEnumIndex = -1;
    if (FilterName.isEmpty())
        return false;
    std::lock_guard lock(FDSAccessCS);
    int32_t index = -1;
    // The factory name belonging to the stored name is tried first, then the name as it stands, so
    // both spellings can be found.
    if (!Names.Find(FactoryNameForStoredIdentity(FilterName), index) && !Names.Find(FilterName, index))
        return false;
    DevEnumIndex = index;
    if (!Enum.ValidIndex(index))
        return false;
    Filter = CreateFromStoredName(Enum, index);
    if (!Filter)
        return false;
    CLSID = Enum.FilterCLSID(index);
    return true;
}

bool TGlobal_streamingMEDIAObjectsManager::FindFilterGUIDAndIndexByName_DSFilters(const QString& FilterName,
                                                                                 gst::TElementPtr& Filter, TGUID& CLSID,
                                                                                 int32_t& DevEnumIndex) {
    return FindByName(*FDevEnum_DirectShowFilters, FSortedFilterNAMEs_DSFilters, FilterName, Filter, CLSID, DevEnumIndex);
}

bool TGlobal_streamingMEDIAObjectsManager::FindFilterGUIDAndIndexByName_CaptureFilters(const QString& FilterName,
                                                                                      gst::TElementPtr& Filter,
                                                                                      TGUID& CLSID, int32_t& DevEnumIndex) {
    return FindByName(*FDevEnum_CaptureDevices, FSortedFilterNAMEs_CaptureFilters, FilterName, Filter, CLSID,
                      DevEnumIndex);
}

// The opposite direction: from a living element through its factory name to the class ID, and from
// its text to the list index. CLSID is filled in as soon as the factory is known, so it can be set
// even when the result is false.
bool TGlobal_streamingMEDIAObjectsManager::FindFilterNameGUIDAndIndexByFilter_DSFilters(const gst::TElementPtr& Filter,
                                                                                       QString& FilterName, TGUID& CLSID,
                                                                                       int32_t& DevEnumIndex) {
    FilterName.clear();
    CLSID = TGUID{};
    DevEnumIndex = -1;
    if (!Filter)
        return false;
    std::lock_guard lock(FDSAccessCS);
    TZRL_SysDevEnum& ds = *FDevEnum_DirectShowFilters;
    const QString factory = Filter->FactoryName();
    if (factory.isEmpty())
        return false;
    CLSID = FactoryClassID(factory);
    int32_t index = -1;
    if (FSortedFilterGUIDs_DSFilters.Find(GUIDToText(CLSID), index)) {
        DevEnumIndex = index;
        if (ds.ValidIndex(index)) {
            FilterName = ds.FilterName(index);
            return true;
        }
    }
    // A wrapped object carries the wrapper's identity: found by its own name.
    if (CLSID == CLSID_DMOWrapperFilter) {
        const QString own = Filter->Name().left(128);
        if (!own.isEmpty() && FSortedFilterNAMEs_DSFilters.Find(own, index) && ds.ValidIndex(index)) {
            DevEnumIndex = index;
            FilterName = ds.FilterName(index);
            return true;
        }
    }
    return false;
}

gst::TElementPtr TGlobal_streamingMEDIAObjectsManager::GetFilterFromZRL_DSFilterID(PZRL_DSFilterID aZRL_DSFilterID) {
    if (!aZRL_DSFilterID || aZRL_DSFilterID->Name.isEmpty())
        return nullptr;
    std::lock_guard lock(FDSAccessCS);
    try {
        TZRL_SysDevEnum& ds = *FDevEnum_DirectShowFilters;
        const int32_t i = aZRL_DSFilterID->DevEnumIndex;
        // The stored index is only a hint, because positions can shift with each rebuild. It
        // counts if class ID and name both still agree; otherwise, or if creation fails there, the
        // search by name below takes over.
        if (ds.ValidIndex(i) && ds.FilterCLSID(i) == aZRL_DSFilterID->CLSID &&
            TextEquals(ds.FilterName(i), aZRL_DSFilterID->Name))
            if (gst::TElementPtr f = CreateFromStoredName(ds, i))
                return f;
        int32_t index = -1;
        const QString factory = FactoryNameForStoredIdentity(aZRL_DSFilterID->Name, aZRL_DSFilterID->CLSID);
        if ((FSortedFilterNAMEs_DSFilters.Find(factory, index) ||
             FSortedFilterNAMEs_DSFilters.Find(aZRL_DSFilterID->Name, index)) &&
            ds.ValidIndex(index))
            return CreateFromStoredName(ds, index);
    } catch (...) {
    }
    return nullptr;
}

// Looks without creating anything and is more lenient than GetFilterFromZRL_DSFilterID: at the
// stored index either the class ID or the name is enough, and exclusions are not considered. True
// therefore does not promise that the other method returns an element.
bool TGlobal_streamingMEDIAObjectsManager::CheckFilterFromZRL_DSFilterID(PZRL_DSFilterID aZRL_DSFilterID) {
    if (!aZRL_DSFilterID || aZRL_DSFilterID->Name.isEmpty())
        return false;
    std::lock_guard lock(FDSAccessCS);
    TZRL_SysDevEnum& ds = *FDevEnum_DirectShowFilters;
    const int32_t i = aZRL_DSFilterID->DevEnumIndex;
    if (ds.ValidIndex(i) &&
        (ds.FilterCLSID(i) == aZRL_DSFilterID->CLSID || TextEquals(ds.FilterName(i), aZRL_DSFilterID->Name)))
        return true;
    int32_t index = -1;
    const QString factory = FactoryNameForStoredIdentity(aZRL_DSFilterID->Name, aZRL_DSFilterID->CLSID);
    return (FSortedFilterNAMEs_DSFilters.Find(factory, index) ||
            FSortedFilterNAMEs_DSFilters.Find(aZRL_DSFilterID->Name, index)) &&
           ds.ValidIndex(index);
}

gst::TElementPtr TGlobal_streamingMEDIAObjectsManager::CreateBDANetworkProvider(const TGUID& CLSID) {
    // Unlike the lookups by stored name, this catches nothing: an exception from GetBaseFilter
    // reaches the caller, and the lock is released on the way.
    std::lock_guard lock(FDSAccessCS);
    TZRL_SysDevEnum& np = *FDevEnum_BDANetworkProvider;
    for (int32_t i = 0; i < np.CountFilters(); ++i)
        if (np.FilterCLSID(i) == CLSID)
            return np.GetBaseFilter(i);
    return nullptr;
}

gst::TElementPtr TGlobal_streamingMEDIAObjectsManager::CreateFilterAtCategoryPosition(int32_t CategoryIndex,
                                                                                      const QString& CategoryName,
                                                                                      int32_t FilterIndex,
                                                                                      const QString& FilterName) {
    if (!TextEquals(FilterCategoryName(CategoryIndex), CategoryName))
        return nullptr;
    // A separate enumerator is used, so the shared ones keep their category and the indexes in the
    // sorted lists stay valid.
    TZRL_SysDevEnum e(FilterCategoryGUID(CategoryIndex), *FCatalogue);
    e.SelectGUIDCategory(FilterCategoryGUID(CategoryIndex));
    // A position alone is not trusted, since installing or removing a filter shifts it: if index 2
    // now carries another name, the result is nullptr.
    if (!e.ValidIndex(FilterIndex) || !TextEquals(e.FilterName(FilterIndex), FilterName))
        return nullptr;
    return e.GetBaseFilter(FilterIndex);
}

// ---------------------------------------------------------------------------
// Default codecs

bool TGlobal_streamingMEDIAObjectsManager::SetDefaultCodec(TZRL_DShowFilterConfiguration& Config,
                                                           const QString& CodecName, const char* DefaultDescr) {
    // Reset comes first, so an empty or unknown name leaves no trace of the previous codec. An
    // empty name is the way to clear a default, although the result is then false.
    Config.Reset();
    if (CodecName.isEmpty())
        return false;
    gst::TElementPtr filter;
    TGUID clsid;
    int32_t index = -1;
    const bool found = FindFilterGUIDAndIndexByName_DSFilters(CodecName, filter, clsid, index);
    // The element was only made to show that the codec can be created; the configuration stores
    // its IDs and name, so it is let go at once.
    filter.reset();
    if (!found) {
        Config.Reset();
        return false;
    }
    Config.SetFilterCLSID(clsid);
    Config.SetFilterIndex(index);
    Config.SetFilterName(CodecName);
    // The category is the one currently selected in the all-elements enumerator. Its name and
    // class ID are filled in only if that index is within range.
    const int32_t category = FDevEnum_DirectShowFilters->SelectedCategory();
    Config.SetCategoryIndex(category);
    if (category >= 0 && category < FDevEnum_DirectShowFilters->CountCategories()) {
        Config.SetCategoryName(FDevEnum_DirectShowFilters->CategoryName(category));
        Config.SetCategoryCLSID(FDevEnum_DirectShowFilters->CategoryGUID(category));
    }
    if (Config.FilterNameDescr().isEmpty())
        Config.SetFilterNameDescr(QLatin1String(DefaultDescr));
    return true;
}

bool TGlobal_streamingMEDIAObjectsManager::SetDefault_SourceCodec(const QString& CodecName) {
    return SetDefaultCodec(*FDefault_SourceCodec, CodecName, "KTR Global default source filter");
}

bool TGlobal_streamingMEDIAObjectsManager::SetDefault_AudioCodec(const QString& CodecName) {
    return SetDefaultCodec(*FDefault_AudioCodec, CodecName, "KTR Global default audio decoder");
}

bool TGlobal_streamingMEDIAObjectsManager::SetDefault_VideoCodec(const QString& CodecName) {
    return SetDefaultCodec(*FDefault_VideoCodec, CodecName, "KTR Global default video decoder");
}

// The null test matters while the manager is being built or destroyed, when the configuration may
// not exist; the name is then empty.
QString TGlobal_streamingMEDIAObjectsManager::Default_SourceCodecName() const {
    return FDefault_SourceCodec ? FDefault_SourceCodec->FilterName() : QString();
}

QString TGlobal_streamingMEDIAObjectsManager::Default_AudioCodecName() const {
    return FDefault_AudioCodec ? FDefault_AudioCodec->FilterName() : QString();
}

QString TGlobal_streamingMEDIAObjectsManager::Default_VideoCodecName() const {
    return FDefault_VideoCodec ? FDefault_VideoCodec->FilterName() : QString();
}

// ---------------------------------------------------------------------------
// Unit gate

void Initialize_streamingMEDIA() {
    // When entry is refused nothing is created and UnitCreatedObjects stays as it was.
    if (!StartupManager_Enter(QStringLiteral("streamingMEDIA")))
        return;
    // Must come before the manager, whose default catalogue is built on GStreamer. A failed start
    // is only logged, and the manager is created all the same.
    if (!gst::InitializeGStreamer())
        MediaBaseLog(QStringLiteral("GStreamer could not be started: no media playback"));
    TheEmptyStreamInfos = new TZRL_MediaStreamInfos(-1);
    SetEmptyMediaStreamInfos(TheEmptyStreamInfos);
    // The pointer is not lost: the constructor stores it in TheManager, from where Finalize
    // deletes it.
    new TGlobal_streamingMEDIAObjectsManager();
    InstallElementSettings();
    UnitCreatedObjects = true;
}

void Finalize_streamingMEDIA() {
    if (UnitCreatedObjects) {
        // The stream addresses' looks are broken off before their
        // descriptions' manager goes.
        StopStreamChecks();
        // Takes down in the reverse order of Initialize: element settings, then the manager, then
        // the empty stream infos, which stay available while the manager deletes its remaining
        // descriptions.
        UninstallElementSettings();
        delete TheManager;
        SetEmptyMediaStreamInfos(nullptr);
        delete TheEmptyStreamInfos;
        TheEmptyStreamInfos = nullptr;
        UnitCreatedObjects = false;
    }
    // Runs even if this unit created nothing, so that the startup manager is told of the end in
    // either case.
    StartupManager_Leave(QStringLiteral("streamingMEDIA"));
}

} // namespace marlith
