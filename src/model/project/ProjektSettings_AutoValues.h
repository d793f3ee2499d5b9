#pragma once

// The automatic fade-down and automatic-command values as the global settings
// file keeps them. The media manager's settings and the project settings both
// store them (each in its own section); Values is any record with the AFD_
// and ACC_ fields of those two.

#include "core/Global_Settings.h"

#include <QString>
#include <algorithm>
#include <cstdint>

namespace marlith {

// The maximum length is stored as a 32-bit number.
inline int32_t AutoValuesClampToInt32(int64_t Value) {
    return static_cast<int32_t>(std::clamp<int64_t>(Value, INT32_MIN, INT32_MAX));
}

template <class TValues> void ReadAutoFadeAndCommandValues(const QString& Section, TValues& V) {
    V.AFD_Volume =
        GlobalSettings_ReadInteger(Section, QStringLiteral("AutoFadeDown_VolumeLevel"), V.AFD_Volume);
    V.AFD_FDStart =
        GlobalSettings_ReadInteger(Section, QStringLiteral("AutoFadeDown_FadeDownStart"), V.AFD_FDStart);
    V.AFD_FDEnd =
        GlobalSettings_ReadInteger(Section, QStringLiteral("AutoFadeDown_FadeDownEnd"), V.AFD_FDEnd);
    V.AFD_FUStart =
        GlobalSettings_ReadInteger(Section, QStringLiteral("AutoFadeDown_FadeUpStart"), V.AFD_FUStart);
    V.AFD_FUEnd = GlobalSettings_ReadInteger(Section, QStringLiteral("AutoFadeDown_FadeUpEnd"), V.AFD_FUEnd);
    V.ACC_ImageFadeTime =
        GlobalSettings_ReadInteger(Section, QStringLiteral("ACC_ImageFadeTime"), V.ACC_ImageFadeTime);
    V.ACC_ImageShowTime =
        GlobalSettings_ReadInteger(Section, QStringLiteral("ACC_ImageShowTime"), V.ACC_ImageShowTime);
    V.ACC_FitCommandLengthToVideo = GlobalSettings_ReadBool(
        Section, QStringLiteral("ACC_FitCommandLengthToVideo"), V.ACC_FitCommandLengthToVideo);
    V.ACC_FitCommandLengthToVideo_MaxLength =
        GlobalSettings_ReadInteger(Section, QStringLiteral("ACC_FitCommandLengthToVideo_MaxLength"),
                                   AutoValuesClampToInt32(V.ACC_FitCommandLengthToVideo_MaxLength));
}

// The two groups are written apart: the media manager stores other keys
// between them.
template <class TValues> void WriteAutoFadeValues(const QString& Section, const TValues& V) {
    GlobalSettings_WriteInteger(Section, QStringLiteral("AutoFadeDown_VolumeLevel"), V.AFD_Volume);
    GlobalSettings_WriteInteger(Section, QStringLiteral("AutoFadeDown_FadeDownStart"), V.AFD_FDStart);
    GlobalSettings_WriteInteger(Section, QStringLiteral("AutoFadeDown_FadeDownEnd"), V.AFD_FDEnd);
    GlobalSettings_WriteInteger(Section, QStringLiteral("AutoFadeDown_FadeUpStart"), V.AFD_FUStart);
    GlobalSettings_WriteInteger(Section, QStringLiteral("AutoFadeDown_FadeUpEnd"), V.AFD_FUEnd);
}

template <class TValues> void WriteAutoCommandValues(const QString& Section, const TValues& V) {
    GlobalSettings_WriteInteger(Section, QStringLiteral("ACC_ImageFadeTime"), V.ACC_ImageFadeTime);
    GlobalSettings_WriteInteger(Section, QStringLiteral("ACC_ImageShowTime"), V.ACC_ImageShowTime);
    GlobalSettings_WriteBool(Section, QStringLiteral("ACC_FitCommandLengthToVideo"),
                             V.ACC_FitCommandLengthToVideo);
    GlobalSettings_WriteInteger(Section, QStringLiteral("ACC_FitCommandLengthToVideo_MaxLength"),
                                AutoValuesClampToInt32(V.ACC_FitCommandLengthToVideo_MaxLength));
}

} // namespace marlith
