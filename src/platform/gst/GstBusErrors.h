#pragma once

// Within the GStreamer layer only: the text of the first error a pipeline's
// bus holds, taken off the bus (empty when it holds none).

#include <QString>

typedef struct _GstElement GstElement;

namespace marlith::gst {

QString TakeBusErrorText(GstElement* Pipeline);

} // namespace marlith::gst
