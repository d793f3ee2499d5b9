#pragma once

#include <QString>
#include <cstdint>

namespace marlith {

// The drop shadow of a window: overall opacity, how far it reaches beyond
// the window on each side, the diameter of its corner arcs, and two colours
// carried along with the settings.
struct TKTRFormShadowSettings {
    uint8_t Alpha = 100;
    uint8_t Width = 8;
    uint8_t Rounding = 16;
    uint32_t Color_Center = 0;
    uint32_t Color_Outer = 0;
    bool operator==(const TKTRFormShadowSettings&) const = default;
};

// The program-wide shadow settings (alpha 100, rounding 16, width 8). The
// setters only store; callers re-apply the shadows of all windows.
TKTRFormShadowSettings GlobalShadowSettings();
void SetGlobalShadowSettings(const TKTRFormShadowSettings& Settings);
uint8_t GetGlobalShadowAlpha();
void SetGlobalShadowAlpha(uint8_t Value);
uint8_t GetGlobalShadowRounding();
void SetGlobalShadowRounding(uint8_t Value);
uint8_t GetGlobalShadowWidth();
void SetGlobalShadowWidth(uint8_t Value);

// Reads and writes the three shadow values under the keys KeyPrefix +
// "Alpha", "Rounding" and "Width" of Section (the window settings); each
// read defaults to the value in Settings.
void ReadShadowSettings(const QString& Section, const QString& KeyPrefix, TKTRFormShadowSettings& Settings);
void WriteShadowSettings(const QString& Section, const QString& KeyPrefix,
                         const TKTRFormShadowSettings& Settings);

// The rounding a shadow image of Width x Height is drawn with: the settings'
// rounding, reduced to the smaller side when larger.
int CorrectedShadowRounding(int Rounding, int Width, int Height);

} // namespace marlith
