#pragma once

// For the sources of this folder that define elements of the program's
// own: registers such an element's plugin with the process's registry.
// Includes GStreamer: never include it from a header.

#include "platform/gst/GstPlatform.h"

#include <gst/gst.h>

namespace marlith::gst {

// Call once per plugin (a function-local static in the caller).
inline bool RegisterStaticPlugin(const char* Name, const char* Description, GstPluginInitFunc Init) {
    return InitializeGStreamer() && gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, Name, Description,
                                                               Init, "1.0", "Proprietary", "marlith", "marlith",
                                                               "marlith");
}

} // namespace marlith::gst
