#pragma once

// The one table between GStreamer caps and the program's media types: raw
// and compressed video as FOURCC (or RGB) subtypes with a video info header,
// audio as format-tag subtypes with a wave format block. Stream infos take
// the media types it makes unchanged.

#include "platform/gst/GstPlatform.h"
#include "render/devices/ZRL_Renderer_Types_Formats.h"

#include <QString>

namespace marlith {

// Fills MediaType from the caps of one stream; false (and an empty media
// type) when the caps are neither video nor audio. Video and audio caps that
// the table does not know keep their major type and get an empty subtype.
bool CapsToMediaType(const gst::TCapsStructure& Caps, TZRL_MediaType& MediaType);
// The caps text of a media type's subtype (with size, rate or channels where
// its format block gives them); empty when the table does not know it.
QString MediaTypeToCaps(const TZRL_MediaType& MediaType);

} // namespace marlith
