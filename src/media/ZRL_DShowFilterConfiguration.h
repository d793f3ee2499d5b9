#pragma once

// The stored choice of one filter (a GStreamer element) for one role: the
// filter category and the filter within it (by index, friendly name and class
// ID), a descriptive name, the preferred pins and a preferred video output
// format. A configuration may belong to a media description: changing the
// filter, pins or format asks the description's player to pick the change up,
// and for the capture-device configuration of a capture source the filter
// name and index are the description's source name and index.
//
// Calls into the description and its player are made after the
// configuration's lock is left (the lock order is description first), once
// the outermost holder of the lock leaves it.

#include "media/ZRL_streamingMEDIA_Types.h"
#include "platform/gst/GstPlatform.h"

#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace marlith {

class TSectionItemDatei;
class TZRLFileStream;
class TZRL_StreamingMediaDataObject_Base;

class TZRL_DShowFilterConfiguration {
public:
    explicit TZRL_DShowFilterConfiguration(TZRL_StreamingMediaDataObject_Base* _Assigned_StreamingMediaDataObject = nullptr);
    ~TZRL_DShowFilterConfiguration();
    TZRL_DShowFilterConfiguration(const TZRL_DShowFilterConfiguration&) = delete;
    TZRL_DShowFilterConfiguration& operator=(const TZRL_DShowFilterConfiguration&) = delete;

    TZRL_StreamingMediaDataObject_Base* Assigned_StreamingMediaDataObject() const { return FAssigned_StreamingMediaDataObject; }

    TGUID CategoryCLSID();
    int32_t CategoryIndex();
    QString CategoryName();
    int32_t FilterIndex();
    QString FilterName();
    QString FilterNameDescr();
    TGUID FilterCLSID();
    int32_t PinIndex_PreferredVideoIn();
    int32_t PinIndex_PreferredVideoOut();
    int32_t MediaFormatIndex_PreferredVideoOut();
    int32_t MediaFormatPreferredVideoOut_SourceX();
    int32_t MediaFormatPreferredVideoOut_SourceY();
    int32_t MediaFormatPreferredVideoOut_DestX();
    int32_t MediaFormatPreferredVideoOut_DestY();
    int32_t MediaFormatPreferredVideoOut_Frametime();

    void SetCategoryCLSID(const TGUID& Value);
    void SetCategoryIndex(int32_t Value);
    void SetCategoryName(const QString& Value);
    void SetFilterIndex(int32_t Value);
    void SetFilterName(const QString& Value);
    void SetFilterNameDescr(const QString& Value);
    void SetFilterCLSID(const TGUID& Value);
    void SetPinIndex_PreferredVideoIn(int32_t Value);
    void SetPinIndex_PreferredVideoOut(int32_t Value);
    void SetMediaFormatIndex_PreferredVideoOut(int32_t Value);
    void SetMediaFormatPreferredVideoOut_SourceX(int32_t Value);
    void SetMediaFormatPreferredVideoOut_SourceY(int32_t Value);
    void SetMediaFormatPreferredVideoOut_DestX(int32_t Value);
    void SetMediaFormatPreferredVideoOut_DestY(int32_t Value);
    void SetMediaFormatPreferredVideoOut_Frametime(int32_t Value);

    // Brackets a group of changes: one notification at the outermost end.
    void BeginUpdate();
    void EndUpdate();

    // Clears the choice (the category class ID stays); always false. The
    // preferred source of a file or URL description is set up again for an
    // "ndi://" source.
    bool Reset();
    // The same, with SourceName in place of the description's source name
    // (a description whose name is about to change).
    bool ResetForSourceName(const QString& SourceName);
    bool CopyDataFrom(TZRL_DShowFilterConfiguration* FSource);
    // Filter and category indexes are not compared; names ignore case.
    bool SameDataAs(TZRL_DShowFilterConfiguration* FSource);

    // Keys: the key name followed by IndexStr, or with Prefix IndexStr
    // followed by the key name.
    void LoadData(TSectionItemDatei& ZielDatei, const QString& Section, const QString& IndexStr, bool Prefix);
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section, const QString& IndexStr, bool Prefix);
    void LoadData(TSectionItemDatei& ZielDatei, const QString& Section, int32_t Index);
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section, int32_t Index);
    void BinaryReadData(TZRLFileStream& Datei);
    void BinaryWriteData(TZRLFileStream& Datei);

    // Creates the chosen filter by name through the manager; its class ID and
    // index are taken from what was found.
    bool GetBaseFilterFromFilterName(gst::TElementPtr& BaseFilter);
    // The same for a capture device or, in the network-provider category,
    // for the provider of the stored class ID; a created element is added to
    // the pipeline when one is given.
    bool GetBaseFilterFromCaptureFilterName(gst::TElementPtr& BaseFilter, gst::TPipeline* aGraphToAddFilterTo);
    // Whether the chosen filter exists at its stored category and index under
    // its stored names and has settings the user could change.
    bool ReadPropertysFromFilter();
    bool WritePropertysToFilter();

private:
    class TLock;
    void EnterLock();
    void LeaveLock();
    // Queues a call for when the outermost lock holder leaves.
    void AfterUnlock(std::function<void()> Call);
    void NotifyConfigurationChanged();
    void ApplyCaptureRule(bool NameChanged, int32_t Index, const QString& Name);
    bool SetIntField(int32_t& Field, int32_t Value);

    std::recursive_mutex FAccessCS;
    int32_t FLockDepth = 0; // changed only by the holder of FAccessCS
    std::vector<std::function<void()>> FPendingCalls;
    std::atomic<int32_t> FUpdateCounter{0};
    TZRL_StreamingMediaDataObject_Base* FAssigned_StreamingMediaDataObject;

    TGUID FCategoryCLSID;
    int32_t FCategoryIndex = -1;
    QString FCategoryName;
    int32_t FFilterIndex = -1;
    QString FFilterName;
    QString FFilterNameDescr;
    TGUID FFilterCLSID;
    int32_t FPinIndex_PreferredVideoIn = -1;
    int32_t FPinIndex_PreferredVideoOut = -1;
    int32_t FMediaFormatIndex_PreferredVideoOut = -1;
    int32_t FMediaFormatPreferredVideoOut_DestX = 0;
    int32_t FMediaFormatPreferredVideoOut_DestY = 0;
    int32_t FMediaFormatPreferredVideoOut_SourceY = 0;
    int32_t FMediaFormatPreferredVideoOut_SourceX = 0;
    int32_t FMediaFormatPreferredVideoOut_Frametime = 0;
};

// Sets a configuration up for an "ndi://" source name: the filter "NDI
// Source" of the filter category. Other names leave it alone.
// True when it did.
bool CheckNDISourceConfiguration(TZRL_DShowFilterConfiguration* Config, const QString& SourceName);

} // namespace marlith
