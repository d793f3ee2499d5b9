#include "ui/ShadowSettings.h"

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

int CorrectedShadowRounding(int Rounding, int Width, int Height) {
    return std::max(0, std::min(Rounding, std::min(Width, Height)));
}

} // namespace marlith
