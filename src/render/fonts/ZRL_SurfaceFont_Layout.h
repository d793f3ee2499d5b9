#pragma once

// The layout of surface-font text in 3D space, apart from any device: from
// the letters' advances and the font's line metrics to one world matrix and
// one colour per drawn letter. Lines go towards negative y; positions are
// in the letters' outline units and every matrix is scaled by
// 1 / max(szx, szy) before the caller's world matrix.
//
// The autoscroller shifts the text by the seconds of a slave clock, wraps
// the shift by the text's period and repeats the text below itself.

#include "render/devices/ZRL_Renderer_Types.h"
#include "render/fonts/ZRL_SurfaceFont_Format.h"
#include "render/objects/ZRL_D3D_ImageValues.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace marlith {


// What the layout needs of one letter; nullptr from the lookup means the
// letter is not drawn and does not advance.
struct TZRL_SurfaceFont_LayoutLetter {
    float CellIncX = 0.0f;
    bool HasMesh = false;
};
using TZRL_SurfaceFont_LetterLookup = std::function<const TZRL_SurfaceFont_LayoutLetter*(char16_t Letter)>;

struct TZRL_SurfaceFont_LayoutSettings {
    float LineHeight = 0.0f;
    float BaseLineY = 0.0f;
    TZRL_SurfaceFontAlignment_X AlignX = sfaxCentered;
    TZRL_SurfaceFontAlignment_Y AlignY = sfayCentered;
    float MaxLineWidth = 0.0f;
    float LineSpacing = 1.0f;
    float CharacterSpacing = 1.0f;
    float BlankSpacing = 1.0f;
    int32_t ScalingType = 10;
};

// Measured extents, kept by the font between calls.
struct TZRL_SurfaceFont_Extents {
    bool NeedsUpdate = true;
    float szx = 0.0f, szy = 0.0f, sTextSizeFactor = 0.0f;
    float TotalX = 0.0f, TotalY = 0.0f;
};

// The four values of the object device and the slave clock.
struct TZRL_SurfaceFont_AutoscrollerValues {
    float Offset = 0.0f;
    float Repeats = 0.0f;
    float LimitLo = 0.0f;
    float LimitHi = 0.0f;
    std::optional<double> ClockSeconds; // none: the slave clock does not exist
};
// The repeats are capped here: a huge value from show data must not keep
// the frame thread drawing copies.
inline constexpr int32_t ZRL_SurfaceFont_MaxAutoscrollerRepeats = 1000;

// The autoscroller values of an object address; false when no object
// device has that address.
using TZRL_SurfaceFont_AutoscrollerSource =
    std::function<bool(int32_t Address, TZRL_SurfaceFont_AutoscrollerValues& Values)>;

// The object devices' side of the autoscroller, installed once by the scene
// manager: the fade parameters of the object device with that address
// (its Autoscroller_ values) and the position of the slave live clock
// "AS" + address. Without a hook (the default) no text scrolls.
struct TQuovanta_FadeParametersStatus;
struct TZRL_SurfaceFont_ObjectDeviceHook {
    // False when no object device has the address.
    std::function<bool(int32_t Address, TQuovanta_FadeParametersStatus& Values)> FadeParameters;
    // The slave clock's position in 100 ns units; empty when it does not exist.
    std::function<std::optional<int64_t>(const QString& SlaveName)> SlaveClockPosition;
};
void SetSurfaceFontObjectDeviceHook(TZRL_SurfaceFont_ObjectDeviceHook Hook);
// The autoscroller source built on the installed hook.
TZRL_SurfaceFont_AutoscrollerSource SurfaceFontAutoscrollerFromObjectDevices();
// The slave clock's name for an address: "AS" + the address.
QString ZRL_SurfaceFont_AutoscrollerClockName(int32_t Address);

struct TZRL_SurfaceFont_LetterPlacement {
    char16_t Letter = 0;
    float X = 0.0f, Y = 0.0f; // pen position and line position, layout units
    float TextScale = 1.0f;
    int32_t Pass = 0; // 0 for the first copy of the text
    TD3DMatrix World{};
};

// The drawing side: styles set the material's ambient colour (the kept
// material's ambient times the style colour); letters with a mesh inside
// the band are drawn. A failing draw (its result) ends the layout.
class TZRL_SurfaceFont_LayoutSink {
public:
    virtual ~TZRL_SurfaceFont_LayoutSink() = default;
    virtual void SetStyleColor(const D3DCOLORVALUE& Color) = 0;
    virtual HRESULT DrawLetter(const TZRL_SurfaceFont_LetterPlacement& Letter) = 0;
};

struct TZRL_SurfaceFont_LayoutInput {
    QString Text;
    TZRL_SurfaceFont_LayoutSettings Settings;
    const TZRL_SurfaceFont_XMLFormatData* Tags = nullptr;
    TZRL_SurfaceFont_TextStyle DefaultStyle;
    TD3DMatrix World{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    int32_t AutoscrollerAddress = -1;
    TZRL_SurfaceFont_AutoscrollerSource Autoscroller;
};

// Lays the text out (measuring first when Extents.NeedsUpdate) and hands
// each letter to Sink. S_OK, or the failing draw's result.
HRESULT ZRL_SurfaceFont_Layout(const TZRL_SurfaceFont_LayoutInput& Input, const TZRL_SurfaceFont_LetterLookup& Lookup,
                               TZRL_SurfaceFont_Extents& Extents, TZRL_SurfaceFont_LayoutSink& Sink);

// The width of the line that starts at Pos, with copies of the style and
// the stack.
float ZRL_SurfaceFont_MeasureLine(const QString& Text, int Pos, const TZRL_SurfaceFont_LayoutSettings& Settings,
                                  const TZRL_SurfaceFont_XMLFormatData& Tags, const TZRL_SurfaceFont_TextStyle& Current,
                                  const TZRL_SurfaceFont_TextStyle_Stack& Stack,
                                  const TZRL_SurfaceFont_LetterLookup& Lookup);

// Wraps an autoscroller position into [L, L + Period) with
// L = Period / 2 * (Repeats + 1) (negated for LineSpacing <= 0).
float ZRL_SurfaceFont_WrapScroll(float Y, float Period, float Repeats, float LineSpacing);

} // namespace marlith
