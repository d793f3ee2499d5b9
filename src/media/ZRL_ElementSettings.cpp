/*
 * Keeps the stored property texts per factory in a map, mirrors changes to the settings file and
 * puts the values on elements. Installation loads the map first and then sets a hook that passes
 * elements to ApplyTo. FLock guards the map and is held just for a lookup or replacement, not
 * while the settings file is accessed or an element is changed. A separate lock guards the reload
 * hook.
 */
#include "media/ZRL_ElementSettings.h"

#include "core/Global_Settings.h"
#include "core/ZRLIniFile.h"
#include "media/ZRL_streamingMEDIA_Base.h"

namespace marlith {

namespace {

const QString SectionPrefix = QStringLiteral("ElementSettings_");

std::mutex ReloadHookLock;
TForceReloadHook ReloadHook;

} // namespace

bool TZRL_ElementSettings::IsOfferedProperty(const gst::TElementPropertyInfo& P) {
    if (!P.Readable || !P.Writable || P.ConstructOnly || P.Kind == gst::TPropertyKind::Other)
        return false;
    // The comparison covers the whole name and is case-sensitive, so "device" is refused while
    // "device-name" stays offered.
    for (const char* place : {"location", "uri", "device"})
        if (P.Name == QLatin1String(place))
            return false;
    return true;
}

bool TZRL_ElementSettings::HasOfferedProperties(const gst::TElementPtr& Element) {
    for (const gst::TElementPropertyInfo& p : gst::ElementProperties(Element))
        if (IsOfferedProperty(p))
            return true;
    return false;
}

QString TZRL_ElementSettings::SectionName(const QString& FactoryName) {
    return SectionPrefix + FactoryName;
}

void TZRL_ElementSettings::Load() {
    // Filled aside and moved in at the end, so a concurrent reader finds either the old settings
    // or the complete new ones.
    std::map<QString, TZRL_ElementPropertyValues> loaded;
    {
        TGlobalSettingsAccess ini = GlobalSettings_GetIniFile();
        for (const QString& section : ini->ReadSections()) {
            // A section named by the prefix alone would yield an empty factory name, which
            // StoreFactorySettings also refuses.
            if (!section.startsWith(SectionPrefix) || section.size() == SectionPrefix.size())
                continue;
            TZRL_ElementPropertyValues values;
            for (const QString& key : ini->ReadSection(section))
                values.insert(key, ini->ReadString(section, key, QString()));
            loaded[section.mid(SectionPrefix.size())] = values;
        }
    }
    std::lock_guard<std::mutex> lock(FLock);
    FSettings = std::move(loaded);
}

TZRL_ElementPropertyValues TZRL_ElementSettings::FactorySettings(const QString& FactoryName) const {
    std::lock_guard<std::mutex> lock(FLock);
    auto it = FSettings.find(FactoryName);
    return it == FSettings.end() ? TZRL_ElementPropertyValues() : it->second;
}

void TZRL_ElementSettings::StoreFactorySettings(const QString& FactoryName,
                                                const TZRL_ElementPropertyValues& Values) {
    if (FactoryName.isEmpty())
        return;
    {
        std::lock_guard<std::mutex> lock(FLock);
        if (Values.isEmpty())
            FSettings.erase(FactoryName);
        else
            FSettings[FactoryName] = Values;
    }
    TGlobalSettingsAccess ini = GlobalSettings_GetIniFile();
    const QString section = SectionName(FactoryName);
    // Erased before writing so that properties absent from Values do not survive in the file. With
    // empty Values the loop writes nothing and the section stays gone.
    ini->EraseSection(section);
    for (auto it = Values.cbegin(); it != Values.cend(); ++it)
        ini->WriteString(section, it.key(), it.value());
}

int TZRL_ElementSettings::ApplyTo(const gst::TElementPtr& Element) const {
    if (!Element)
        return 0;
    // Works on a copy, so FLock is free while properties are set on the element.
    const TZRL_ElementPropertyValues values = FactorySettings(Element->FactoryName());
    if (values.isEmpty())
        return 0;
    int applied = 0;
    // Walks the element's own properties, so a stored name the element lacks is passed over.
    // Values that could not be set are not counted.
    for (const gst::TElementPropertyInfo& p : gst::ElementProperties(Element)) {
        auto it = values.constFind(p.Name);
        // A hand-edited file may name anything: only what the dialog offers
        // is set.
        if (it == values.cend() || !IsOfferedProperty(p))
            continue;
        if (gst::SetElementProperty(Element, p.Name, it.value()))
            ++applied;
    }
    return applied;
}

TZRL_ElementSettings& GlobalElementSettings() {
    static TZRL_ElementSettings settings;
    return settings;
}

void InstallElementSettings() {
    // Loaded before the hook is set, so the first element it receives already gets the stored
    // values.
    GlobalElementSettings().Load();
    gst::SetElementSetupHook(
        [](const gst::TElementPtr& Element) { GlobalElementSettings().ApplyTo(Element); });
}

void UninstallElementSettings() {
    gst::SetElementSetupHook({});
}

void SetForceReloadHook(TForceReloadHook Hook) {
    std::lock_guard<std::mutex> lock(ReloadHookLock);
    ReloadHook = std::move(Hook);
}

void ForceReloadPlayersUsing(PZRL_DSFilterID UsedVideoFilter) {
    TForceReloadHook hook;
    {
        std::lock_guard<std::mutex> lock(ReloadHookLock);
        // Copied so that the call below runs without the lock; a hook that itself calls
        // SetForceReloadHook would otherwise deadlock.
        hook = ReloadHook;
    }
    if (!hook) {
        StreamingMediaBaseLog(
            QStringLiteral("Reload of the video players after a decoder setting change: not available"));
        return;
    }
    hook(UsedVideoFilter);
}

} // namespace marlith
