#pragma once

// The names of the OpenGL formats the render device holds the program's
// formats in, for the lists an operator chooses from.

#include "platform/gl/RenderTypes.h"

#include <QString>

namespace marlith::gl {

// The OpenGL internal format Format is held in ("GL_RGBA8"); empty for a
// format the device does not map.
QString GLInternalFormatName(D3DFORMAT Format);

} // namespace marlith::gl
