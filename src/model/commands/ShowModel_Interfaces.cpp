/*
 * Supplies the answers the show model falls back on while no higher subsystem has installed its
 * own, and holds the install points for the services object and the multitrack control factory.
 * ShowModelServices hands out the installed object or a built-in default, so callers need no null
 * test. Several defaults ask the media manager first and cope with there being none.
 */
#include "model/commands/ShowModel_Interfaces.h"

#include "core/Globale_Definitionen_Designtime.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/clock/GlobalMedia_Manager.h"

#include <atomic>

namespace marlith {

bool TSpurControlClassInfo::InheritsFrom(const TSpurControlClassInfo* AClass) const {
    if (!AClass)
        return false;
    for (const TSpurControlClassInfo* c = this; c; c = c->ClassParent())
        if (c == AClass)
            return true;
    return false;
}

// Only the pointers are kept, so the strings and the parent must outlive this object; string
// literals do.
TSpurControlClassFacts::TSpurControlClassFacts(const char* AClassName, const TSpurControlClassInfo* AParent,
                                               int32_t AMinAddress, int32_t AMaxAddress,
                                               const char* ASpurTypeDescription)
    : fClassName(AClassName), fParent(AParent), fMinAddress(AMinAddress), fMaxAddress(AMaxAddress),
      fSpurTypeDescription(ASpurTypeDescription) {}

QString TSpurControlClassFacts::ClassName() const {
    return QString::fromLatin1(fClassName);
}

QString TSpurControlClassFacts::SpurTypeDescription() const {
    return QString::fromUtf8(fSpurTypeDescription);
}

// The static object gives the class one fixed address, which matters because InheritsFrom compares
// pointers.
TSpurControlClass CustomSpurControlClass() {
    static const TSpurControlClassFacts Info("TCustomSpurControl", nullptr, 0, 0, "Custom-track");
    return &Info;
}

bool TShowModelServices::IsProjectLoading() const {
    if (MehrSpurProjekt_OpenRunning())
        return true;
    TGlobalMediaManager* media = GlobalMediaManager();
    return media && media->GetIsProjectLoading();
}

int64_t TShowModelServices::SampleToPosition(int64_t Sample, int32_t SampleRate) const {
    // A play position counts 100 ns: 10,000,000 per second.
    const int64_t rate = SampleRate > 0 ? SampleRate : ShowModelDefaultSampleRate;
    // The product is formed in 128 bits, since 64 bits would overflow from about 922 billion
    // samples on. The division cuts toward zero: at 44100, one sample gives 226 and 22050 samples
    // give 5,000,000.
    const __int128 pos = static_cast<__int128>(Sample) * 10000000 / rate;
    if (pos > INT64_MAX)
        return INT64_MAX;
    if (pos < INT64_MIN)
        return INT64_MIN;
    return static_cast<int64_t>(pos);
}

TModifierKeys TShowModelServices::ModifierKeys() const {
    // Bit 15 of the key state is set while the key is down.
    auto down = [](int Key) { return (GetAsyncKeyStateIfActive(Key) & 0x8000) != 0; };
    TModifierKeys keys;
    keys.Shift = down(0x10);
    keys.Ctrl = down(0x11);
    keys.Alt = down(0x12);
    return keys;
}

bool TShowModelServices::IsMacroLoading() const {
    TGlobalMediaManager* media = GlobalMediaManager();
    return media && media->IsMacroLoading();
}

QString TShowModelServices::PositionToTimeStr(int64_t Position) const {
    if (TGlobalMediaManager* media = GlobalMediaManager())
        return media->PositionToTimeStr(Position);
    return MSToDurationStr(RefTimeToMS(Position), 0);
}

namespace {
TShowModelServices ShowModelDefaultServices;
std::atomic<TShowModelServices*> ShowModelInstalledServices{nullptr};
} // namespace

TShowModelServices& ShowModelServices() {
    // The acquire pairs with the release store in SetShowModelServices, so a thread that sees the
    // new pointer also sees what was written to the object before it was installed.
    TShowModelServices* s = ShowModelInstalledServices.load(std::memory_order_acquire);
    return s ? *s : ShowModelDefaultServices;
}

void SetShowModelServices(TShowModelServices* Services) {
    ShowModelInstalledServices.store(Services, std::memory_order_release);
}

namespace {
TMehrSpurControlFactory InstalledMehrSpurControlFactory = nullptr;
}

// Passing nullptr removes the factory, and CreateMehrSpurControl then answers nullptr again.
void SetMehrSpurControlFactory(TMehrSpurControlFactory Factory) {
    InstalledMehrSpurControlFactory = Factory;
}

TMehrSpurControlView* CreateMehrSpurControl(QWidget* TabSheet) {
    return InstalledMehrSpurControlFactory ? InstalledMehrSpurControlFactory(TabSheet) : nullptr;
}

} // namespace marlith
