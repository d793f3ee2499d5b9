#pragma once

// What reading older projects and macros needs of the scene's command
// classes: fields of the load-object, modifier and set-parameters commands
// that the show model does not know. The scene's unit installs one object
// when it binds its command classes; until then no such commands can be
// loaded, and projects whose conversion would need them are refused (see
// ProjektLayoutConvertible).

#include <QString>
#include <cstdint>

namespace marlith {

class TCustomCommand;

class TQuovantaCommandConversion {
public:
    virtual ~TQuovantaCommandConversion() = default;
    // Load-object command: the image file of slot Index (0..2), empty when
    // none; the index of the object drawn; the preload time (positions).
    virtual QString GetImageFile(TCustomCommand* LoadObject, int32_t Index) const = 0;
    virtual int32_t IndexObjectToDraw(TCustomCommand* LoadObject) const = 0;
    virtual void SetPreloadTime(TCustomCommand* LoadObject, int64_t Value) = 0;
    // Modifier load-object command: its image file, empty when none.
    virtual QString ModifierImageFile(TCustomCommand* ModifierLoadObject) const = 0;
    // Set-parameters command: whether its parameter record equals the
    // default record, and replacing the record by the default.
    virtual bool HasDefaultParameters(TCustomCommand* SetParameters) const = 0;
    virtual void SetDefaultParameters(TCustomCommand* SetParameters) = 0;
    // The load-object command of the same address that the set-parameters
    // command belongs to; nullptr when none.
    virtual TCustomCommand* FindReferenceLoadObjectCommand(TCustomCommand* SetParameters) = 0;
};

// The installed conversion, nullptr while the scene's classes are not bound.
TQuovantaCommandConversion* QuovantaCommandConversion();
void SetQuovantaCommandConversion(TQuovantaCommandConversion* Conversion);

// The class IDs the conversions work on.
inline constexpr int32_t ConversionLoadObjectClassID = 13;
inline constexpr int32_t ConversionFadeColorRGBClassID = 14;
inline constexpr int32_t ConversionFadeColorAClassID = 17;
inline constexpr int32_t ConversionSetParametersClassID = 27;
inline constexpr int32_t ConversionModifierLoadObjectClassID = 37;

// Whether a project or macro of that layout version can be read into memory
// as it was meant: false when a conversion it needs touches command classes
// that are bound while the conversion for them is not installed.
bool ProjektLayoutConvertible(double Version);

} // namespace marlith
