#pragma once

// The OpenGL 4.5 core render device. Headless devices live on Mesa's EGL
// surfaceless platform and draw into their own textures; window surfaces
// (one per display head) join the same share group later through the
// window side of the program.

#include "platform/gl/RenderDevice.h"

#include <QString>
#include <functional>
#include <memory>

namespace marlith::gl {

struct TGLRenderDeviceOptions {
    // Name of the context made at creation (current on the creating thread).
    QString MainContextName = QStringLiteral("Main");
    // With a handler, contexts are debug contexts and the driver's messages
    // reach it (from the thread that caused them).
    std::function<void(const QString& Message)> DebugMessageHandler;
};

// Creates a device with its main context current on the calling thread.
// Answers nullptr and a reason in ErrorText when no OpenGL 4.5 core context
// can be made (no EGL surfaceless platform, too old a driver).
std::unique_ptr<TRenderDevice> CreateGLRenderDevice(const TGLRenderDeviceOptions& Options,
                                                    QString& ErrorText);

} // namespace marlith::gl
