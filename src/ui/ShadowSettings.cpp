#include "ui/ShadowSettings.h"

#include "ui/UiSettings.h"

#include <algorithm>
#include <mutex>

namespace marlith {

namespace {
std::mutex ShadowSettingsLock;
TKTRFormShadowSettings ShadowSettingsGlobal;
} // namespace

TKTRFormShadowSettings GlobalShadowSettings() {
    std::lock_guard guard(ShadowSettingsLock);
    return ShadowSettingsGlobal;
}

void SetGlobalShadowSettings(const TKTRFormShadowSettings& Settings) {
    std::lock_guard guard(ShadowSettingsLock);
    ShadowSettingsGlobal = Settings;
}

uint8_t GetGlobalShadowAlpha() {
    return GlobalShadowSettings().Alpha;
}
uint8_t GetGlobalShadowRounding() {
    return GlobalShadowSettings().Rounding;
}
uint8_t GetGlobalShadowWidth() {
    return GlobalShadowSettings().Width;
}

void SetGlobalShadowAlpha(uint8_t Value) {
    std::lock_guard guard(ShadowSettingsLock);
    ShadowSettingsGlobal.Alpha = Value;
}

void SetGlobalShadowRounding(uint8_t Value) {
    std::lock_guard guard(ShadowSettingsLock);
    ShadowSettingsGlobal.Rounding = Value;
}

void SetGlobalShadowWidth(uint8_t Value) {
    std::lock_guard guard(ShadowSettingsLock);
    ShadowSettingsGlobal.Width = Value;
}

void ReadShadowSettings(const QString& Section, const QString& KeyPrefix, TKTRFormShadowSettings& Settings) {
    TUiSettingsStore& store = UiSettings();
    auto read = [&](const char* Name, uint8_t& Value) {
        Value =
            uint8_t(std::clamp(store.ReadInteger(Section, KeyPrefix + QLatin1String(Name), Value), 0, 255));
    };
    read("Alpha", Settings.Alpha);
    read("Rounding", Settings.Rounding);
    read("Width", Settings.Width);
}

void WriteShadowSettings(const QString& Section, const QString& KeyPrefix,
                         const TKTRFormShadowSettings& Settings) {
    TUiSettingsStore& store = UiSettings();
    store.WriteInteger(Section, KeyPrefix + QStringLiteral("Alpha"), Settings.Alpha);
    store.WriteInteger(Section, KeyPrefix + QStringLiteral("Rounding"), Settings.Rounding);
    store.WriteInteger(Section, KeyPrefix + QStringLiteral("Width"), Settings.Width);
}

int CorrectedShadowRounding(int Rounding, int Width, int Height) {
    return std::max(0, std::min(Rounding, std::min(Width, Height)));
}

} // namespace marlith
