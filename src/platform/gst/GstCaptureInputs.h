#pragma once

// The inputs a capture device offers to switch between (a TV card's tuner,
// composite and S-Video sockets), the part of a capture source that a
// routing switch of the device stands for. Only video4linux devices name
// their inputs; every other element offers none.

#include "platform/gst/GstPlatform.h"

#include <QStringList>

namespace marlith::gst {

// The names of the device's inputs in the device's order; empty when the
// element reads no video4linux device or the device cannot be asked.
QStringList CaptureDeviceInputs(const TElementPtr& Element);
// The same for a device node ("/dev/video0").
QStringList CaptureDeviceInputs(const QString& DevicePath);

} // namespace marlith::gst
