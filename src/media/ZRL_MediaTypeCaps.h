#pragma once

// The one table between GStreamer caps and the program's media types: raw
// and compressed video as FOURCC (or RGB) subtypes with a video info header,
// audio as format-tag subtypes with a wave format block. Stream infos take
// the media types it makes unchanged.

#include "platform/gst/GstPlatform.h"
#include "render/devices/ZRL_Renderer_Types_Formats.h"

#include <QString>

namespace marlith {

// The RGB subtypes, which are not of the FOURCC form.
inline constexpr TGUID MEDIASUBTYPE_RGB4 = {0xe436eb79, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr TGUID MEDIASUBTYPE_RGB8 = {0xe436eb7a, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr TGUID MEDIASUBTYPE_RGB565 = {0xe436eb7b, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr TGUID MEDIASUBTYPE_RGB555 = {0xe436eb7c, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr TGUID MEDIASUBTYPE_RGB24 = {0xe436eb7d, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr TGUID MEDIASUBTYPE_RGB32 = {0xe436eb7e, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
inline constexpr TGUID MEDIASUBTYPE_ARGB32 = {0x773c9ac0, 0x3274, 0x11d0, {0xb7, 0x24, 0x00, 0xaa, 0x00, 0x6c, 0x1a, 0x01}};
inline constexpr TGUID MEDIASUBTYPE_ARGB1555 = {0x297c55af, 0xe209, 0x4cb3, {0xb7, 0x57, 0xc7, 0x6d, 0x6b, 0x9c, 0x88, 0xa8}};
inline constexpr TGUID MEDIASUBTYPE_ARGB4444 = {0x6e6415e6, 0x5c24, 0x425f, {0x93, 0xcd, 0x80, 0x10, 0x2b, 0x3d, 0x1c, 0xca}};

// Fills MediaType from the caps of one stream; false (and an empty media
// type) when the caps are neither video nor audio. Video and audio caps that
// the table does not know keep their major type and get an empty subtype.
bool CapsToMediaType(const gst::TCapsStructure& Caps, TZRL_MediaType& MediaType);
// The caps text of a media type's subtype (with size, rate or channels where
// its format block gives them); empty when the table does not know it.
QString MediaTypeToCaps(const TZRL_MediaType& MediaType);

} // namespace marlith
