/*
 * Implements the fakes and file helpers that the media tests share. The fake description probes
 * the configuration's lock on each change of its source, the fake environment moves a counter
 * where real code would wait, and the fake catalogues answer fixed entries by category. The file
 * helpers work below the test home, so fixtures are changed only as copies.
 */
#include "MediaTestSupport.h"

#include "support/TestEnv.h"

#include "render/devices/ZRL_Renderer_Types_Formats.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace marlith::test {

// Counts on through the whole test process unless a test resets it, so compare it with a value
// taken beforehand.
int TFakeDescription::Destroyed = 0;

void TFakeDescription::CheckConfigLockFree() {
    if (!FCaptureConfig)
        return;
    // Another thread must be able to take the configuration's lock now. The
    // thread is detached: were the lock held, it would finish only after the
    // caller left the lock, and waiting for it here would never end.
    auto done = std::make_shared<std::promise<void>>();
    // After a time-out this method returns while the thread may still be blocked. The thread's own
    // shared pointer keeps the promise alive until it is set.
    std::future<void> finished = done->get_future();
    TZRL_DShowFilterConfiguration* config = FCaptureConfig;
    std::thread([config, done] {
        config->CategoryIndex();
        done->set_value();
    }).detach();
    // The flag is set and not cleared again here, so one call made under the lock stays visible to
    // the test's final check.
    if (finished.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
        FCalledUnderConfigLock = true;
}

void TFakeDescription::SetSourceName(const QString& Value) {
    CheckConfigLockFree();
    FSourceName = FNameRule ? FNameRule(Value) : Value;
}

void TFakeDescription::SetSourceIndex(int32_t Value) {
    CheckConfigLockFree();
    FSourceIndex = Value;
}

bool TFakeMediaEnvironment::WaitForEvent(TZRL_MediaEvent& Event, int32_t TimeoutMS) {
    // A signalled event costs no time: the clock stays where it is.
    if (Event.TryWait())
        return true;
    {
        // The lock ends before FAfterWait runs. The callback may read the clock or sleep, which
        // takes the same non-recursive mutex.
        std::lock_guard<std::mutex> lock(FLock);
        FNow += TimeoutMS;
    }
    if (FAfterWait)
        FAfterWait();
    // Stays false even if the callback has just signalled the event; the next wait sees it.
    return false;
}

std::vector<TZRL_FilterEntry> TFakeFilterCatalogue::Entries(const TGUID& Category) {
    std::vector<TZRL_FilterEntry> out;
    if (Category == CLSID_LegacyAmFilterCategory)
        for (const char* name : {"alpha", "beta", "gamma"}) {
            TZRL_FilterEntry e;
            e.Name = e.FactoryName = QLatin1String(name);
            e.Klass = QStringLiteral("Codec/Decoder/Video");
            e.CLSID = FactoryClassID(e.Name);
            out.push_back(e);
        }
    return out;
}

std::vector<TZRL_FilterEntry> TFakeDVBProvider::Entries(const TGUID& Category) {
    std::vector<TZRL_FilterEntry> out;
    TZRL_FilterEntry e;
    if (Category == KSCATEGORY_BDA_NETWORK_PROVIDER)
        e.Name = QStringLiteral("DVB-T Network Provider");
    else if (Category == KSCATEGORY_BDA_NETWORK_TUNER)
        e.Name = QStringLiteral("DVB-T Tuner");
    else
        return out;
    e.FactoryName = QStringLiteral("identity");
    e.Klass = QStringLiteral("Source/DVB");
    // Both entries share the factory identity, so the prefixed name is what gives them different
    // class IDs.
    e.CLSID = FactoryClassID(QStringLiteral("dvb:") + e.Name);
    out.push_back(e);
    return out;
}

gst::TElementPtr TFakeDVBProvider::Create(const TGUID&, const TZRL_FilterEntry& Entry) {
    return gst::CreateElement(Entry.FactoryName);
}

QString MediaTestFile(const QString& Name) {
    const QString path = TestHome() + QStringLiteral("/media/") + Name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    return path;
}

QByteArray MediaReadAll(const QString& FileName) {
    QFile f(FileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QString MediaFixtureCopy(const char* Name) {
    const QString target = MediaTestFile(QStringLiteral("fixtures/") + QLatin1String(Name));
    // QFile::copy does not overwrite, so a copy left by an earlier run would otherwise be kept.
    QFile::remove(target);
    QFile::copy(QStringLiteral(MARLITH_FIXTURES_DIR "/media/") + QLatin1String(Name), target);
    return target;
}

QByteArray MediaFixture(const char* Name) {
    return MediaReadAll(QStringLiteral(MARLITH_FIXTURES_DIR "/media/") + QLatin1String(Name));
}

std::unique_ptr<TZRL_MediaStreamInfos> VideoStream(int32_t Id, int32_t Width, int32_t Height, int64_t Duration) {
    TZRL_MediaType t;
    t.majortype = MEDIATYPE_Video;
    t.subtype = FourCCMediaSubType(0x30323449);
    t.formattype = FORMAT_VideoInfo;
    // A 48-byte video info header followed by a 40-byte bitmap header. Offset 40 holds the frame
    // time, 400,000 units of 100 ns, which is 40 ms or 25 frames a second; the bitmap header's
    // size, width and height start at 48.
    t.pbFormat = QByteArray(88, '\0');
    auto* p = reinterpret_cast<uint8_t*>(t.pbFormat.data());
    qToLittleEndian<int64_t>(400000, p + 40);
    qToLittleEndian<uint32_t>(40, p + 48);
    qToLittleEndian<int32_t>(Width, p + 52);
    qToLittleEndian<int32_t>(Height, p + 56);
    auto s = std::make_unique<TZRL_MediaStreamInfos>(Id);
    s->SetStreamInfo(Id, QStringLiteral("Video"), true, false);
    s->SetMediaType(t);
    s->SetDuration(Duration);
    s->CheckStreamInfos();
    return s;
}


} // namespace marlith::test
