#pragma once

// Shared types of the streaming media layer: source types, filter-category
// identities, the identity of a used filter, and GUID texts.

#include "render/devices/ZRL_Renderer_Types_Formats.h"

#include <QString>
#include <cstdint>

namespace marlith {

enum TZRL_StreamingMediaSourceType : uint8_t { smstFileNameURL = 0, smstCaptureDevice = 1 };

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in capitals, as stored files carry it.
QString GUIDToText(const TGUID& Guid);
// The GUID between the first "{" and the last "}"; the empty GUID when it is
// missing or broken.
TGUID TextToTGUID(const QString& Text);
bool IsEmptyGUID(const TGUID& Guid);

// The filter categories, with the identities stored files carry.
inline constexpr TGUID CLSID_LegacyAmFilterCategory = {0x083863F1, 0x70DE, 0x11D0, {0xBD, 0x40, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};       // all elements
inline constexpr TGUID CLSID_VideoInputDeviceCategory = {0x860BB310, 0x5D01, 0x11D0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};     // capture devices
inline constexpr TGUID AM_KSCATEGORY_CROSSBAR = {0xA799A801, 0xA46D, 0x11D0, {0xA1, 0x8C, 0x00, 0xA0, 0x24, 0x01, 0xDC, 0xD4}};             // none on this platform
inline constexpr TGUID CLSID_VideoCompressorCategory = {0x33D9A760, 0x90C8, 0x11D0, {0xBD, 0x43, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};      // video encoders
inline constexpr TGUID CLSID_AudioCompressorCategory = {0x33D9A761, 0x90C8, 0x11D0, {0xBD, 0x43, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};      // audio encoders
inline constexpr TGUID KSCATEGORY_BDA_NETWORK_PROVIDER = {0x71985F4B, 0x1CA1, 0x11D3, {0x9C, 0xC8, 0x00, 0xC0, 0x4F, 0x79, 0x71, 0xE0}};
inline constexpr TGUID KSCATEGORY_BDA_NETWORK_TUNER = {0x71985F48, 0x1CA1, 0x11D3, {0x9C, 0xC8, 0x00, 0xC0, 0x4F, 0x79, 0x71, 0xE0}};
inline constexpr TGUID KSCATEGORY_BDA_RECEIVER_COMPONENT = {0xFD0A5AF4, 0xB41D, 0x11D2, {0x9C, 0x95, 0x00, 0xC0, 0x4F, 0x79, 0x71, 0xE0}};
inline constexpr TGUID KSCATEGORY_BDA_TRANSPORT_INFORMATION = {0xA2E3074F, 0x6C3D, 0x11D3, {0xB6, 0x53, 0x00, 0xC0, 0x4F, 0x79, 0x49, 0x8E}};
// The wrapper identity under which wrapped DSP objects are found by name.
inline constexpr TGUID CLSID_DMOWrapperFilter = {0x94297043, 0xBD82, 0x4DFD, {0xB0, 0xDE, 0x81, 0x77, 0x73, 0x9C, 0x6D, 0x20}};
inline constexpr TGUID CLSID_AviSplitter = {0x1B544C20, 0xFD0B, 0x11CE, {0x8C, 0x63, 0x00, 0xAA, 0x00, 0x44, 0xB5, 0x1E}};

// The identity of one filter a built graph used.
struct TZRL_DSFilterID {
    QString Name;
    TGUID CLSID;
    int32_t DevEnumIndex = -1;
    TGUID MajorType;
    TGUID SubType;
};
using PZRL_DSFilterID = const TZRL_DSFilterID*;

} // namespace marlith
