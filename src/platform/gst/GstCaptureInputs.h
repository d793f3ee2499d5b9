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

// Switches the video4linux device at DevicePath to input Index (in the
// order of CaptureDeviceInputs) before a capture reads it; the device keeps
// the choice when this call's own handle closes. False with the reason in
// Error when the path is no device node, cannot be opened or refuses the
// input.
bool SelectCaptureDeviceInput(const QString& DevicePath, int32_t Index, QString& Error);

} // namespace marlith::gst
