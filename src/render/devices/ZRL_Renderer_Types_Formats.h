#pragma once

// Names and pixel sizes of surface formats, display names of multisampling
// types and of media types. All names are display texts for settings
// dialogs, overlays, logs and media information lists.

#include "platform/gl/RenderTypes.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace marlith {

QString D3DFormatToStr(D3DFORMAT Format);
// Everything up to and including the first "D3DFMT_" is ignored; the rest
// is compared without regard to case. 0 for an unknown name.
D3DFORMAT D3DFormatFromStr(const QString& Name);
QString DXGIFormatToStr(uint32_t Format);
QString MultiSampleTypeToStr(uint32_t Type, bool Short);
float D3DFormatBytesPerPixel(D3DFORMAT Format);

// A globally unique identifier as media types use them.
struct TGUID {
    uint32_t D1 = 0;
    uint16_t D2 = 0;
    uint16_t D3 = 0;
    uint8_t D4[8] = {};
    friend bool operator==(const TGUID&, const TGUID&) = default;
};
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
QString GUIDToString(const TGUID& Guid);
// The identifier of a four-character code or format tag.
TGUID FourCCMediaSubType(uint32_t Code);

// A media type: major type, subtype, format type and its format block.
struct TZRL_MediaType {
    TGUID majortype;
    TGUID subtype;
    TGUID formattype;
    QByteArray pbFormat;
};

// Typed views into the format block of a media type (nil when not there).
// They point into the media type's block and live as long as it does.
struct TZRL_MediaInfoTypePointers {
    const uint8_t* FVideoInfoHeader = nullptr;
    const uint8_t* FVideoInfoHeader2 = nullptr;
    const uint8_t* FMPEG1VideoInfo = nullptr;
    const uint8_t* FMPEG2VideoInfo = nullptr;
    const uint8_t* FbmiHeader = nullptr;
    const uint8_t* FWaveFormatExtensible = nullptr;
    const uint8_t* FWaveFormatEx = nullptr;
};

// Fills the views that the media type's format block is big enough for;
// true when any was set.
bool GetMediaInfoTypePointers(const TZRL_MediaType* MediaType, TZRL_MediaInfoTypePointers& Pointers);
QString MediaSubTypeToStr(const TGUID& SubType, bool Short);
QString MediaTypeToStr(const TZRL_MediaType& MediaType, bool Short);

// Identifiers the media layer uses to build media types.
extern const TGUID MEDIATYPE_Video;
extern const TGUID MEDIATYPE_Audio;
extern const TGUID MEDIATYPE_Stream;
extern const TGUID FORMAT_VideoInfo;
extern const TGUID FORMAT_VideoInfo2;
extern const TGUID FORMAT_WaveFormatEx;
extern const TGUID FORMAT_MPEGVideo;
extern const TGUID FORMAT_MPEG2Video;

} // namespace marlith
