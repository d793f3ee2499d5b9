// Comparisons of the shared render records. They are defined here, out of
// line, so that each record's comparison exists once in the program.

#include "render/devices/ZRL_Renderer_Types_Records.h"

namespace marlith {

// Compares field by field rather than as raw bytes, because the padding after SizeType has no
// defined content.
bool TZRL_RendertargettextureData::Compare(const TZRL_RendertargettextureData& D1,
                                           const TZRL_RendertargettextureData& D2) {
    return D1.Format == D2.Format && D1.SizeType == D2.SizeType && D1.SizeX == D2.SizeX &&
           D1.SizeY == D2.SizeY;
}
// Goes through Compare so that both forms give the same answer; a field added to the record must
// be added there by hand.
bool TZRL_RendertargettextureData::operator==(const TZRL_RendertargettextureData& Other) const {
    return Compare(*this, Other);
}

// The defaulted comparisons from here on take in each member of their record, including one added
// later.
bool TZRL_BitmapProperties::operator==(const TZRL_BitmapProperties&) const = default;
bool TZRL_DeviceConnection::operator==(const TZRL_DeviceConnection&) const = default;
bool TZRL_LightConnection::operator==(const TZRL_LightConnection&) const = default;
// All 10 entries count, even those past ModifiersCount, so stale unused entries make two arrays
// unequal.
bool TZRL_ModifiersArray::operator==(const TZRL_ModifiersArray&) const = default;
bool TZRL_LightsArray::operator==(const TZRL_LightsArray&) const = default;
bool TZRL_ShaderMaskLevel_SetParametersStatus::operator==(const TZRL_ShaderMaskLevel_SetParametersStatus&) const =
    default;
// SetParametersStatusChanged is compared too, so records differing only in that flag are unequal.
bool TZRL_SetParametersStatus::operator==(const TZRL_SetParametersStatus&) const = default;
bool TZRL_ShaderSetParameter::operator==(const TZRL_ShaderSetParameter&) const = default;
bool TZRL_ShaderSetParametersStatus::operator==(const TZRL_ShaderSetParametersStatus&) const = default;

TZRL_ShaderSetParametersStatus::TZRL_ShaderSetParametersStatus() {
    for (size_t i = 0; i < ShaderTrackAssignedToShaderVar.size(); ++i)
        ShaderTrackAssignedToShaderVar[i] = TZRL_ShaderSetParameter{uint8_t(i), 0, 1};
}

} // namespace marlith
