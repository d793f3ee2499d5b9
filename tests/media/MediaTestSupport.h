#pragma once

// Fakes of the media tests: a media description, the manager's clock and
// settings, a filter catalogue and a DVB provider.

#include "media/Global_streamingMEDIAObjectsManager.h"
#include "media/ZRL_StreamingMediaDataObject_Base.h"
#include "media/ZRL_MediaStreamInfos.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace marlith::test {

// A media description as a configuration sees it.
class TFakeDescription final : public TZRL_StreamingMediaDataObject_Base {
public:
    TZRL_StreamingMediaSourceType FSourceType = smstFileNameURL;
    QString FSourceName;
    int32_t FSourceIndex = -1;
    TZRL_DShowFilterConfiguration* FCaptureConfig = nullptr;
    bool FReleased = false;
    bool FHasPlayer = true;
    int FPlayerTriggers = 0;
    int FUsedFilterResets = 0;
    bool FNeedsUpdateData = false;
    // The description's own form of a source name (the capture device's
    // full name, say); as given when empty.
    std::function<QString(const QString&)> FNameRule;
    // Set when the description was called while the configuration's lock
    // was held by the calling thread.
    bool FCalledUnderConfigLock = false;
    // Counts destructions of every fake.
    static int Destroyed;

    ~TFakeDescription() override { ++Destroyed; }
    TZRL_StreamingMediaSourceType SourceType() const override { return FSourceType; }
    QString SourceName() const override { return FSourceName; }
    void SetSourceName(const QString& Value) override;
    void SetSourceIndex(int32_t Value) override;
    TZRL_DShowFilterConfiguration* CaptureDeviceConfig() const override { return FCaptureConfig; }
    bool Released() const override { return FReleased; }
    bool HasAssignedPlayer() const override { return FHasPlayer; }
    void TriggerUpdateAssignedPlayer() override { ++FPlayerTriggers; }
    void Reset_UsedFilters(bool, bool, bool) override { ++FUsedFilterResets; }
    void SetNeedsUpdateData(bool Value) override { FNeedsUpdateData = Value; }
    bool FWithinUpdate = false;
    double FVideoAspectRatio = -1.0;
    bool WithinUpdate() const override { return FWithinUpdate; }
    void SetVideoAspectRatio_NoNotify(double Value) override { FVideoAspectRatio = Value; }

private:
    void CheckConfigLockFree();
};

// Clock, pauses and settings under the test's control: waiting on an event
// that is not signalled advances the clock by the whole time-out.
class TFakeMediaEnvironment final : public TStreamingMediaEnvironment {
public:
    int64_t FNow = 1000000;
    std::vector<int32_t> FSleeps;
    int32_t FSleepSetting = 100;
    bool FLoading = false;
    // Called after every wait that timed out, with the clock moved on.
    std::function<void()> FAfterWait;

    // Builds on several threads sleep and read the clock at once.
    int64_t NowMS() override {
        std::lock_guard<std::mutex> lock(FLock);
        return FNow;
    }
    void SleepMS(int32_t MS) override {
        std::lock_guard<std::mutex> lock(FLock);
        FSleeps.push_back(MS);
        FNow += MS;
    }
    bool WaitForEvent(TZRL_MediaEvent& Event, int32_t TimeoutMS) override;
    int32_t SleepTime_VideoLoaderSerializer() override { return FSleepSetting; }
    bool IsProjectLoading() override { return FLoading; }

private:
    std::mutex FLock;
};

// A catalogue of named entries that creates nothing, for tests without
// GStreamer.
class TFakeFilterCatalogue final : public TZRL_FilterCatalogue {
public:
    std::vector<TZRL_FilterEntry> Entries(const TGUID& Category) override;
    gst::TElementPtr Create(const TGUID&, const TZRL_FilterEntry&) override { return nullptr; }
};

// One network provider and one tuner, made of plain elements.
class TFakeDVBProvider final : public TZRL_DVBProvider {
public:
    std::vector<TZRL_FilterEntry> Entries(const TGUID& Category) override;
    gst::TElementPtr Create(const TGUID& Category, const TZRL_FilterEntry& Entry) override;
};

// A file below the test home; parent folders are made.
QString MediaTestFile(const QString& Name);
QByteArray MediaReadAll(const QString& FileName);
// The infos of a video stream of a picture size and a duration (100 ns).
std::unique_ptr<TZRL_MediaStreamInfos> VideoStream(int32_t Id, int32_t Width, int32_t Height, int64_t Duration = 0);

// A private copy of a fixture of tests/fixtures/media.
QString MediaFixtureCopy(const char* Name);
QByteArray MediaFixture(const char* Name);

} // namespace marlith::test
