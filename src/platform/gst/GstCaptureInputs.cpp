/*
 * Lists the inputs of a V4L2 capture device by name and switches the device to one of them. Each
 * call opens the device node for itself and closes it again, so no descriptor is kept between
 * calls. A name's place in the list is the index that SelectCaptureDeviceInput takes.
 */
#include "platform/gst/GstCaptureInputs.h"

#include "platform/gst/GstElementProperties.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace marlith::gst {

// Any failure to open gives an empty list, as does a path outside /dev/.
QStringList CaptureDeviceInputs(const QString& DevicePath) {
    QStringList out;
    if (!DevicePath.startsWith(QStringLiteral("/dev/")))
        return out;
    const int fd = ::open(DevicePath.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return out;
    // A device lists its inputs from index 0 until it answers EINVAL; the
    // bound keeps a misbehaving driver from holding the window.
    for (uint32_t index = 0; index < 64; ++index) {
        v4l2_input input{};
        input.index = index;
        int r = 0;
        // A signal can interrupt the call; it is then repeated rather than taken for the end of
        // the list.
        do {
            r = ::ioctl(fd, VIDIOC_ENUMINPUT, &input);
        } while (r < 0 && errno == EINTR);
        if (r < 0)
            break;
        const auto* name = reinterpret_cast<const char*>(input.name);
        // The name is a fixed-size field, so the length stops at its first zero byte or at the
        // field's end.
        out << QString::fromUtf8(name, int(qstrnlen(name, sizeof(input.name))));
    }
    ::close(fd);
    return out;
}

bool SelectCaptureDeviceInput(const QString& DevicePath, int32_t Index, QString& Error) {
    const auto reason = [](int Code) { return QString::fromLocal8Bit(std::strerror(Code)); };
    if (Index < 0) {
        Error = QStringLiteral("no input index");
        return false;
    }
    if (!DevicePath.startsWith(QStringLiteral("/dev/"))) {
        Error = QStringLiteral("not a device node");
        return false;
    }
    const int fd = ::open(DevicePath.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Error = QStringLiteral("open failed: ") + reason(errno);
        return false;
    }
    int input = Index;
    int r = 0;
    do {
        r = ::ioctl(fd, VIDIOC_S_INPUT, &input);
    } while (r < 0 && errno == EINTR);
    // Saved before close, which may overwrite errno.
    const int code = errno;
    ::close(fd);
    if (r < 0) {
        Error = QStringLiteral("VIDIOC_S_INPUT failed: ") + reason(code);
        return false;
    }
    // An empty Error goes with success, so text from an earlier try does not linger.
    Error.clear();
    return true;
}

// Takes the path from the element's "device" property; without an element or that property the
// list is empty.
QStringList CaptureDeviceInputs(const TElementPtr& Element) {
    QString device;
    if (!Element || !GetElementProperty(Element, QStringLiteral("device"), device))
        return {};
    return CaptureDeviceInputs(device);
}

} // namespace marlith::gst
