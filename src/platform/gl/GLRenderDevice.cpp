/*
 * Carries out Direct3D 9 style calls on OpenGL 4.5 core, with contexts from EGL on an X11 display
 * or without any window system. CreateGLRenderDevice builds the device, and Open takes the shared
 * display, makes the main context and caches the driver's answers about formats. Handles are ids
 * into tables under FLock, and the GL objects behind them are shared by all contexts, while
 * bindings, render state and vertex arrays belong to one record per context. State setters store
 * and apply at once; layout, streams and index buffer are only stored, and PrepareDraw turns them
 * into a cached vertex array before a draw.
 */
#include "platform/gl/GLRenderDevice.h"
#include "platform/gl/GLFormatNames.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <epoxy/egl.h>
// Xlib after EGL: its macros (None, Bool, Status) must not reach the code above.
#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status
#undef Success
#undef Always
#include <epoxy/gl.h>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace marlith::gl {

namespace {

// ---------------------------------------------------------------------------
// Format mapping: how each of the program's formats is held in OpenGL.

enum : uint8_t {
    // The flags are single bits that combine in one byte: a depth format with stencil carries 1 |
    // 2 = 3 and a DXT format 4 | 16 = 20. Test them with a mask, not by comparing the whole byte.
    GLFmtDepth = 1,
    GLFmtStencil = 2,
    // Rows with this flag have 0 as upload format and upload type, so code that handles them has
    // to take the compressed GL calls, which work with the internal format instead.
    GLFmtCompressed = 4,
    GLFmtNoRender = 8, // sampled through a swizzle, so rendering would write the wrong channel
    GLFmtSRGB = 16,    // has an sRGB counterpart
};

// One row tells how texels are stored (Internal) and how the program's bytes are laid out
// (UploadFormat with UploadType). The two orders may differ: D3DFMT_A8R8G8B8 lies in memory as
// blue, green, red, alpha, so it is stored as GL_RGBA8 but transferred as GL_BGRA, and the driver
// reorders the bytes in both directions.
struct TGLFormatEntry {
    D3DFORMAT Format;
    GLenum Internal;
    GLenum UploadFormat;
    GLenum UploadType;
    // CreateTexture sets this on the texture. It acts when a shader samples, not on uploads,
    // read-back or rendering, and that is why formats with moved channels cannot be render
    // targets.
    std::array<GLint, 4> Swizzle; // GL_RED .. GL_ALPHA, GL_ZERO, GL_ONE
    uint8_t Flags;
};

// The four entries name the stored channel that a shader receives as red, green, blue and alpha,
// in this order.
constexpr std::array<GLint, 4> GLSwzIdentity{GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
// For the X formats: the fourth byte holds no meaning, so a shader reads alpha as 1 whatever was
// uploaded there.
constexpr std::array<GLint, 4> GLSwzNoAlpha{GL_RED, GL_GREEN, GL_BLUE, GL_ONE};
// The single byte of an alpha format lives in the red channel of a GL_R8 texture: a stored 128 is
// sampled as (0, 0, 0, 0.502).
constexpr std::array<GLint, 4> GLSwzAlpha{GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
// The one stored channel is spread over three: a stored byte of 128 is sampled as (0.502, 0.502,
// 0.502, 1).
constexpr std::array<GLint, 4> GLSwzLuminance{GL_RED, GL_RED, GL_RED, GL_ONE};
// Luminance is the first byte and alpha the second, held as red and green: the bytes 51 and 255
// are sampled as (0.2, 0.2, 0.2, 1).
constexpr std::array<GLint, 4> GLSwzLuminanceAlpha{GL_RED, GL_RED, GL_RED, GL_GREEN};

// Each program format has one row, though several rows may share an internal format, as DXT2 and
// DXT3 do. The packed _REV types put the first component into the lowest bits, which matches
// Direct3D names that are read from the highest bits down. Open asks the driver about every row,
// so a new row needs no other registration for the format checks, but GLInternalFormatName wants
// its internal format too if the name is to be shown in words. The upload columns must agree with
// FormatRowPitch, since uploads use both.
const TGLFormatEntry GLFormatTable[] = {
    {D3DFMT_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, GLSwzIdentity, GLFmtSRGB},
    {D3DFMT_X8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, GLSwzNoAlpha, GLFmtSRGB},
    {D3DFMT_A8B8G8R8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GLSwzIdentity, GLFmtSRGB},
    {D3DFMT_X8B8G8R8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GLSwzNoAlpha, GLFmtSRGB},
    {D3DFMT_R8G8B8, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, GLSwzIdentity, 0},
    {D3DFMT_R5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, GLSwzIdentity, 0},
    {D3DFMT_A1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, GLSwzIdentity, 0},
    {D3DFMT_X1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, GLSwzNoAlpha, 0},
    {D3DFMT_A4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, GLSwzIdentity, 0},
    {D3DFMT_X4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, GLSwzNoAlpha, 0},
    {D3DFMT_A2R10G10B10, GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, GLSwzIdentity, 0},
    {D3DFMT_A2B10G10R10, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, GLSwzIdentity, 0},
    {D3DFMT_G16R16, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, GLSwzIdentity, 0},
    {D3DFMT_A16B16G16R16, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, GLSwzIdentity, 0},
    {D3DFMT_A8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, GLSwzAlpha, GLFmtNoRender},
    {D3DFMT_L8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, GLSwzLuminance, GLFmtNoRender},
    {D3DFMT_A8L8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, GLSwzLuminanceAlpha, GLFmtNoRender},
    {D3DFMT_L16, GL_R16, GL_RED, GL_UNSIGNED_SHORT, GLSwzLuminance, GLFmtNoRender},
    {D3DFMT_V8U8, GL_RG8_SNORM, GL_RG, GL_BYTE, GLSwzIdentity, 0},
    {D3DFMT_Q8W8V8U8, GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, GLSwzIdentity, 0},
    {D3DFMT_V16U16, GL_RG16_SNORM, GL_RG, GL_SHORT, GLSwzIdentity, 0},
    {D3DFMT_Q16W16V16U16, GL_RGBA16_SNORM, GL_RGBA, GL_SHORT, GLSwzIdentity, 0},
    {D3DFMT_R16F, GL_R16F, GL_RED, GL_HALF_FLOAT, GLSwzIdentity, 0},
    {D3DFMT_G16R16F, GL_RG16F, GL_RG, GL_HALF_FLOAT, GLSwzIdentity, 0},
    {D3DFMT_A16B16G16R16F, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, GLSwzIdentity, 0},
    {D3DFMT_R32F, GL_R32F, GL_RED, GL_FLOAT, GLSwzIdentity, 0},
    {D3DFMT_G32R32F, GL_RG32F, GL_RG, GL_FLOAT, GLSwzIdentity, 0},
    {D3DFMT_A32B32G32R32F, GL_RGBA32F, GL_RGBA, GL_FLOAT, GLSwzIdentity, 0},
    {D3DFMT_DXT1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, GLSwzIdentity, GLFmtCompressed | GLFmtSRGB},
    {D3DFMT_DXT2, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, GLSwzIdentity, GLFmtCompressed | GLFmtSRGB},
    {D3DFMT_DXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, GLSwzIdentity, GLFmtCompressed | GLFmtSRGB},
    {D3DFMT_DXT4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, GLSwzIdentity, GLFmtCompressed | GLFmtSRGB},
    {D3DFMT_DXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, GLSwzIdentity, GLFmtCompressed | GLFmtSRGB},
    {D3DFMT_D16, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, GLSwzIdentity, GLFmtDepth},
    {D3DFMT_D16_LOCKABLE, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, GLSwzIdentity,
     GLFmtDepth},
    {FOURCC_DF16, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, GLSwzIdentity, GLFmtDepth},
    {D3DFMT_D24X8, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, GLSwzIdentity, GLFmtDepth},
    {FOURCC_DF24, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, GLSwzIdentity, GLFmtDepth},
    {D3DFMT_D32, GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, GLSwzIdentity, GLFmtDepth},
    {D3DFMT_D32F_LOCKABLE, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, GLSwzIdentity, GLFmtDepth},
    {D3DFMT_D24S8, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GLSwzIdentity,
     GLFmtDepth | GLFmtStencil},
    {D3DFMT_D24X4S4, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GLSwzIdentity,
     GLFmtDepth | GLFmtStencil},
    {D3DFMT_D24FS8, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GLSwzIdentity,
     GLFmtDepth | GLFmtStencil},
    {FOURCC_INTZ, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GLSwzIdentity,
     GLFmtDepth | GLFmtStencil},
    {FOURCC_RAWZ, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GLSwzIdentity,
     GLFmtDepth | GLFmtStencil},
};

// The answer points into a constant table that lives as long as the program, so texture records
// may keep it. A format without a row gives nullptr, which callers have to test before they look
// at flags.
const TGLFormatEntry* FindGLFormat(D3DFORMAT Format) {
    for (const auto& e : GLFormatTable)
        if (e.Format == Format)
            return &e;
    return nullptr;
}

// What the driver answered for one format at device creation.
struct TGLFormatSupport {
    // While this is false the other answers keep their defaults, because Open asks no further
    // questions about an unsupported format.
    bool Supported = false;
    bool Renderable = false;
    bool Filterable = false;
    bool Mipmappable = false;
    std::vector<GLint> SampleCounts; // above 1, descending
};

// The switch has no default, so a compiler can warn when an enumerator is left out. A value
// outside the enumeration falls through to GL_ALWAYS, a test that lets everything pass.
GLenum GLCompare(D3DCMPFUNC Func) {
    switch (Func) {
    case D3DCMP_NEVER:
        return GL_NEVER;
    case D3DCMP_LESS:
        return GL_LESS;
    case D3DCMP_EQUAL:
        return GL_EQUAL;
    case D3DCMP_LESSEQUAL:
        return GL_LEQUAL;
    case D3DCMP_GREATER:
        return GL_GREATER;
    case D3DCMP_NOTEQUAL:
        return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL:
        return GL_GEQUAL;
    case D3DCMP_ALWAYS:
        return GL_ALWAYS;
    }
    return GL_ALWAYS;
}

// Serves colour and alpha factors alike. In the alpha position OpenGL takes the alpha part of a
// colour factor, so D3DBLEND_SRCCOLOR acts there as source alpha. An unknown value gives GL_ONE.
GLenum GLBlendFactor(D3DBLEND Blend) {
    switch (Blend) {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_ONE:
        return GL_ONE;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    // For colour the factor is the smaller of source alpha and one minus target alpha: 0.7 and 0.6
    // give min(0.7, 0.4) = 0.4. For alpha it is 1.
    case D3DBLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    // The constant is the colour that ApplyBlend hands to glBlendColor from the same state record.
    case D3DBLEND_BLENDFACTOR:
        return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR:
        return GL_ONE_MINUS_CONSTANT_COLOR;
    }
    return GL_ONE;
}

// Subtract is source minus target and the reverse form target minus source, in both interfaces.
// With factors of one, a source of 0.3 and a target of 0.5, the reverse form gives 0.2, while
// plain subtract goes below zero and is clamped to 0 in a normalised target. Min and max ignore
// the factors.
GLenum GLBlendOp(D3DBLENDOP Op) {
    switch (Op) {
    case D3DBLENDOP_ADD:
        return GL_FUNC_ADD;
    case D3DBLENDOP_SUBTRACT:
        return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT:
        return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN:
        return GL_MIN;
    case D3DBLENDOP_MAX:
        return GL_MAX;
    }
    return GL_FUNC_ADD;
}

GLenum GLStencilOp(D3DSTENCILOP Op) {
    switch (Op) {
    case D3DSTENCILOP_KEEP:
        return GL_KEEP;
    case D3DSTENCILOP_ZERO:
        return GL_ZERO;
    case D3DSTENCILOP_REPLACE:
        return GL_REPLACE;
    // The names cross over here. Direct3D's INCRSAT stops at the largest value, which OpenGL calls
    // GL_INCR, while Direct3D's INCR wraps round, which is GL_INCR_WRAP. In an 8-bit stencil
    // buffer 255 stays 255 with the first and becomes 0 with the second.
    case D3DSTENCILOP_INCRSAT:
        return GL_INCR;
    case D3DSTENCILOP_DECRSAT:
        return GL_DECR;
    case D3DSTENCILOP_INVERT:
        return GL_INVERT;
    case D3DSTENCILOP_INCR:
        return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR:
        return GL_DECR_WRAP;
    }
    return GL_KEEP;
}

GLenum GLAddress(D3DTEXTUREADDRESS Address) {
    switch (Address) {
    case D3DTADDRESS_WRAP:
        return GL_REPEAT;
    case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    // Clamping goes to the outermost texel, so the border colour of a sampler plays no part here;
    // it is used with D3DTADDRESS_BORDER.
    case D3DTADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    // Mirrors once around zero and then clamps: the coordinate -0.25 reads the same texel as 0.25,
    // and -1.5 reads the edge at 1.
    case D3DTADDRESS_MIRRORONCE:
        return GL_MIRROR_CLAMP_TO_EDGE;
    }
    return GL_REPEAT;
}

// The draw calls use this mode together with PrimitiveVertexCount for the same type, so a type
// added here needs a vertex count there as well.
GLenum GLPrimitive(D3DPRIMITIVETYPE Type) {
    switch (Type) {
    case D3DPT_POINTLIST:
        return GL_POINTS;
    case D3DPT_LINELIST:
        return GL_LINES;
    case D3DPT_LINESTRIP:
        return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST:
        return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP:
        return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN:
        return GL_TRIANGLE_FAN;
    }
    return GL_TRIANGLES;
}

// Component count, type and normalisation of a vertex element type.
struct TGLAttribFormat {
    GLint Size;
    GLenum Type;
    // Decides whether integers are scaled: an unsigned byte of 255 reaches the shader as 1.0 when
    // true and as 255.0 when false.
    GLboolean Normalized;
};

// False means that the type cannot feed an attribute, and Out is left as it was.
// CreateVertexLayout refuses such elements, and for that reason VertexArrayFor can ask again later
// without looking at the answer.
bool GLVertexFormat(D3DDECLTYPE Type, TGLAttribFormat& Out) {
    switch (Type) {
    case D3DDECLTYPE_FLOAT1:
        Out = {1, GL_FLOAT, GL_FALSE};
        return true;
    case D3DDECLTYPE_FLOAT2:
        Out = {2, GL_FLOAT, GL_FALSE};
        return true;
    case D3DDECLTYPE_FLOAT3:
        Out = {3, GL_FLOAT, GL_FALSE};
        return true;
    case D3DDECLTYPE_FLOAT4:
        Out = {4, GL_FLOAT, GL_FALSE};
        return true;
    // GL_BGRA takes the place of the component count and tells OpenGL that a colour's bytes lie as
    // blue, green, red, alpha. OpenGL accepts it for unsigned bytes only together with
    // normalisation, so the three values belong together.
    case D3DDECLTYPE_D3DCOLOR:
        Out = {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE};
        return true;
    case D3DDECLTYPE_UBYTE4:
        Out = {4, GL_UNSIGNED_BYTE, GL_FALSE};
        return true;
    case D3DDECLTYPE_UBYTE4N:
        Out = {4, GL_UNSIGNED_BYTE, GL_TRUE};
        return true;
    case D3DDECLTYPE_SHORT2:
        Out = {2, GL_SHORT, GL_FALSE};
        return true;
    case D3DDECLTYPE_SHORT4:
        Out = {4, GL_SHORT, GL_FALSE};
        return true;
    case D3DDECLTYPE_SHORT2N:
        Out = {2, GL_SHORT, GL_TRUE};
        return true;
    case D3DDECLTYPE_SHORT4N:
        Out = {4, GL_SHORT, GL_TRUE};
        return true;
    case D3DDECLTYPE_USHORT2N:
        Out = {2, GL_UNSIGNED_SHORT, GL_TRUE};
        return true;
    case D3DDECLTYPE_USHORT4N:
        Out = {4, GL_UNSIGNED_SHORT, GL_TRUE};
        return true;
    case D3DDECLTYPE_FLOAT16_2:
        Out = {2, GL_HALF_FLOAT, GL_FALSE};
        return true;
    case D3DDECLTYPE_FLOAT16_4:
        Out = {4, GL_HALF_FLOAT, GL_FALSE};
        return true;
    }
    return false;
}

// Types without an enumerator of their own, such as GL_FLOAT_MAT2, become Other. CreateProgram
// still lists such a uniform, but SetUniform refuses the type because GLUniformElementBytes gives
// it no size.
TUniformType UniformTypeFromGL(GLenum Type) {
    switch (Type) {
    case GL_FLOAT:
        return TUniformType::Float;
    case GL_FLOAT_VEC2:
        return TUniformType::Vec2;
    case GL_FLOAT_VEC3:
        return TUniformType::Vec3;
    case GL_FLOAT_VEC4:
        return TUniformType::Vec4;
    case GL_INT:
        return TUniformType::Int;
    case GL_INT_VEC2:
        return TUniformType::IVec2;
    case GL_INT_VEC3:
        return TUniformType::IVec3;
    case GL_INT_VEC4:
        return TUniformType::IVec4;
    case GL_BOOL:
        return TUniformType::Bool;
    case GL_UNSIGNED_INT:
        return TUniformType::UInt;
    case GL_FLOAT_MAT3:
        return TUniformType::Mat3;
    case GL_FLOAT_MAT4:
        return TUniformType::Mat4;
    case GL_SAMPLER_2D:
        return TUniformType::Sampler2D;
    case GL_SAMPLER_CUBE:
        return TUniformType::SamplerCube;
    case GL_SAMPLER_3D:
        return TUniformType::Sampler3D;
    case GL_SAMPLER_2D_SHADOW:
        return TUniformType::Sampler2DShadow;
    case GL_SAMPLER_2D_MULTISAMPLE:
        return TUniformType::Sampler2DMS;
    default:
        return TUniformType::Other;
    }
}

// Tells CreateProgram which uniforms have a texture unit to read back. A new sampler type has to
// be added here, in UniformTypeFromGL, in GLUniformElementBytes and in GLSendUniform together.
bool IsSamplerUniform(TUniformType Type) {
    return Type == TUniformType::Sampler2D || Type == TUniformType::SamplerCube ||
           Type == TUniformType::Sampler3D || Type == TUniformType::Sampler2DShadow ||
           Type == TUniformType::Sampler2DMS;
}

// A D3DCOLOR holds alpha in its top byte, then red, green and blue, while Out is in the order red,
// green, blue, alpha. 0x80FF4000 becomes {1.0, 0.251, 0.0, 0.502}.
void D3DColorToFloats(D3DCOLOR Colour, float Out[4]) {
    Out[0] = static_cast<float>((Colour >> 16) & 0xFF) / 255.0f;
    Out[1] = static_cast<float>((Colour >> 8) & 0xFF) / 255.0f;
    Out[2] = static_cast<float>(Colour & 0xFF) / 255.0f;
    Out[3] = static_cast<float>((Colour >> 24) & 0xFF) / 255.0f;
}

// Meant for one glGetError after a group of calls. Callers run DrainGLErrors before the group,
// since an error left by earlier work would otherwise be taken for theirs.
HRESULT GLErrorToResult(GLenum Error) {
    switch (Error) {
    case GL_NO_ERROR:
        return D3D_OK;
    case GL_OUT_OF_MEMORY:
        return D3DERR_OUTOFVIDEOMEMORY;
    default:
        return D3DERR_INVALIDCALL;
    }
}

// OpenGL may hold several error flags, and each glGetError gives back and clears one. The limit of
// 16 keeps the loop finite even when the driver goes on answering with an error.
void DrainGLErrors() {
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// Has to be called directly after the EGL call that failed: eglGetError speaks of the thread's
// latest EGL call and resets the error. The code is written as four hexadecimal digits, so 12289
// appears as 0x3001.
QString EGLErrorText(const char* What) {
    return QStringLiteral("%1 failed (EGL error 0x%2)")
        .arg(QLatin1String(What))
        .arg(eglGetError(), 4, 16, QLatin1Char('0'));
}

// The EGL display is shared by every device of the process; it is
// terminated when the last device goes.
std::mutex GLDisplayLock;
// This and the two variables below are used under GLDisplayLock. GLDisplay is valid exactly while
// GLDisplayUsers is above 0, and GLXDisplay is set only when the display was opened on an X
// server.
EGLDisplay GLDisplay = EGL_NO_DISPLAY;
Display* GLXDisplay = nullptr; // the X connection of an X11-platform display
int GLDisplayUsers = 0;

// Answers the process's display and counts one more user, or gives EGL_NO_DISPLAY with ErrorText
// filled and the count unchanged. X11 is tried first; if the server cannot be opened, EGL does not
// start on it or the needed extensions are absent, the surfaceless platform is tried instead. The
// first user decides which kind it is, and later ones join it until the count is back at 0. Every
// success needs one ReleaseGLDisplay.
EGLDisplay AcquireGLDisplay(QString& ErrorText) {
    std::lock_guard<std::mutex> lock(GLDisplayLock);
    if (GLDisplayUsers > 0) {
        ++GLDisplayUsers;
        return GLDisplay;
    }
    EGLDisplay display = EGL_NO_DISPLAY;
    // On a running X display contexts and window surfaces share the
    // display's platform; without one the device is headless.
    const char* xdisplay = std::getenv("DISPLAY");
    // An empty DISPLAY counts as none. Either extension name will do, because both stand for the
    // same platform value.
    if (xdisplay && *xdisplay &&
        (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_KHR_platform_x11") ||
         epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_x11"))) {
        if (Display* x = XOpenDisplay(nullptr)) {
            display = eglGetPlatformDisplayEXT(EGL_PLATFORM_X11_KHR, x, nullptr);
            EGLint major = 0, minor = 0;
            // Besides starting, the display must allow contexts without a surface and without a
            // configuration: CreateContext passes EGL_NO_CONFIG_KHR and MakeCurrent binds
            // EGL_NO_SURFACE.
            if (display != EGL_NO_DISPLAY && eglInitialize(display, &major, &minor) &&
                epoxy_has_egl_extension(display, "EGL_KHR_surfaceless_context") &&
                (epoxy_has_egl_extension(display, "EGL_KHR_no_config_context") ||
                 epoxy_has_egl_extension(display, "EGL_MESA_configless_context"))) {
                GLDisplay = display;
                GLXDisplay = x;
                GLDisplayUsers = 1;
                return display;
            }
            // EGL is shut down before the connection is closed, because the display still works
            // through that connection.
            if (display != EGL_NO_DISPLAY)
                eglTerminate(display);
            XCloseDisplay(x);
            display = EGL_NO_DISPLAY;
        }
    }
    // Reached when there is no X display or it did not qualify. A failed X11 attempt leaves
    // ErrorText empty, so the caller hears the reason of the surfaceless attempt.
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
        ErrorText = QStringLiteral("EGL has no surfaceless platform (EGL_MESA_platform_surfaceless missing)");
        return EGL_NO_DISPLAY;
    }
    display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        ErrorText = EGLErrorText("eglGetPlatformDisplayEXT(surfaceless)");
        return EGL_NO_DISPLAY;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        ErrorText = EGLErrorText("eglInitialize");
        return EGL_NO_DISPLAY;
    }
    if (!epoxy_has_egl_extension(display, "EGL_KHR_surfaceless_context") ||
        !(epoxy_has_egl_extension(display, "EGL_KHR_no_config_context") ||
          epoxy_has_egl_extension(display, "EGL_MESA_configless_context"))) {
        ErrorText = QStringLiteral("EGL display cannot make contexts without surface and configuration");
        // This display was initialised here and is not handed out, so nobody else would terminate
        // it.
        eglTerminate(display);
        return EGL_NO_DISPLAY;
    }
    GLDisplay = display;
    GLDisplayUsers = 1;
    return display;
}

// Undoes one AcquireGLDisplay. With two devices the first release takes the count from 2 to 1 and
// the display works on; the second takes it to 0 and terminates it, and a later acquire starts
// afresh. A device has to destroy its contexts and surfaces before it calls this.
void ReleaseGLDisplay() {
    std::lock_guard<std::mutex> lock(GLDisplayLock);
    if (GLDisplayUsers > 0 && --GLDisplayUsers == 0) {
        eglTerminate(GLDisplay);
        GLDisplay = EGL_NO_DISPLAY;
        if (GLXDisplay) {
            XCloseDisplay(GLXDisplay);
            GLXDisplay = nullptr;
        }
    }
}

// ---------------------------------------------------------------------------
// Records of the device's objects.

struct TGLTextureRec {
    GLuint Name = 0;
    GLenum Target = GL_TEXTURE_2D;
    // As asked for at creation, but with depth and level count resolved: a request for 0 levels is
    // stored as the number of levels the full chain has, and the depth of a 2D or cube texture is
    // stored as 1.
    TTextureDesc Desc;
    const TGLFormatEntry* Format = nullptr;
    // 0 means no multisampling. Uploads, read-back, rectangle clears, mipmap generation and
    // presenting refuse a texture with more.
    GLsizei Samples = 0;
    // The creator holds the first reference. Counting happens on the record in the table under
    // FLock; the count in a copy from LookupTexture is already old and must not be used.
    uint32_t References = 1;
};

struct TGLBufferRec {
    GLuint Name = 0;
    TBufferDesc Desc;
    // True between LockBuffer and UnlockBuffer. Meanwhile a second lock and UpdateBuffer are
    // refused.
    bool Mapped = false;
};

struct TGLProgramRec {
    GLuint Name = 0;
    // Filled once after linking, without the members of uniform blocks. The texture unit noted for
    // a sampler is the one the program started with; SetUniform does not update it.
    std::vector<TProgramUniform> Uniforms;
    // The value last given to each uniform location (by location; empty:
    // none yet), with its form in the first byte. Uniform values belong to
    // the program, not to a context, so one record serves every context.
    std::vector<std::vector<uint8_t>> UniformValues;
    // The context that last bound the program (nullptr: none, or another
    // context set a uniform since). A context keeps its own copy of a
    // program's uniforms and does not see what another context set
    // meanwhile; a value skipped as unchanged (here or by the driver) would
    // leave it the stale one, so a context that takes the program over
    // refreshes its copy first (GLRefreshUniforms).
    const void* Context = nullptr;
    // For each location of an array of more than one element: the location
    // of its first element and the array's length (elements lie at
    // consecutive locations).
    struct TArrayPlace {
        int32_t First = -1;
        int32_t Length = 0;
    };
    // Indexed by location. Single uniforms and gaps hold the defaults {-1, 0}, and the list may
    // end before the highest location, which means the same.
    std::vector<TArrayPlace> ArrayPlaces;
};

// Locations above this are set without remembering their value.
constexpr int32_t GLRememberedUniformLocations = 4096;

// Bytes of one element of a uniform type; 0 for types the device cannot set.
uint32_t GLUniformElementBytes(TUniformType Type) {
    switch (Type) {
    case TUniformType::Float:
    case TUniformType::Int:
    case TUniformType::Bool:
    case TUniformType::UInt:
    case TUniformType::Sampler2D:
    case TUniformType::SamplerCube:
    case TUniformType::Sampler3D:
    case TUniformType::Sampler2DShadow:
    case TUniformType::Sampler2DMS:
        // Booleans and samplers travel as 32-bit integers, so the caller's data needs four bytes
        // for each element even for a bool.
        return 4;
    case TUniformType::Vec2:
    case TUniformType::IVec2:
        return 8;
    case TUniformType::Vec3:
    case TUniformType::IVec3:
        return 12;
    case TUniformType::Vec4:
    case TUniformType::IVec4:
        return 16;
    // Nine tightly packed floats, without the padding to four floats per column that a uniform
    // block would have.
    case TUniformType::Mat3:
        return 36;
    case TUniformType::Mat4:
        return 64;
    case TUniformType::Other:
        break;
    }
    return 0;
}

// Whether Bytes of Data in form Form differ from what location Location of
// the program holds; remembers them as its value when they do. A frame sets
// the same lights, fog and material for every object of an effect: only
// the values that changed go to the driver.
// Count elements from Location on, which may lie in an array: a value is
// remembered only for a whole uniform, set from its first location; setting
// a part of an array forgets the array's value.
bool GLUniformChanged(TGLProgramRec& Program, int32_t Location, uint32_t Count, uint8_t Form,
                      const void* Data, size_t Bytes) {
    // Such a location is reported as changed each time. That costs an upload but can never leave a
    // wrong value in place.
    if (Location < 0 || Location >= GLRememberedUniformLocations)
        return true;
    auto& values = Program.UniformValues;
    const auto& places = Program.ArrayPlaces;
    // Locations past the end of the list are treated like a uniform that is not an array.
    const TGLProgramRec::TArrayPlace place = static_cast<size_t>(Location) < places.size()
                                                 ? places[static_cast<size_t>(Location)]
                                                 : TGLProgramRec::TArrayPlace{};
    // For an array of 4 at location 5, setting two elements from 5 on or one element at 7 ends up
    // here: the value kept at 5 is cleared and the data goes to the driver. Without clearing, a
    // later set of the whole array equal to the old kept value would be skipped although some
    // elements had changed in between.
    if (place.First >= 0 && (place.First != Location || Count < static_cast<uint32_t>(place.Length))) {
        if (static_cast<size_t>(place.First) < values.size())
            values[static_cast<size_t>(place.First)].clear();
        return true;
    }
    if (place.First < 0 && Count > 1)
        return true; // not an array the program told of
    if (values.size() <= static_cast<size_t>(Location))
        values.resize(static_cast<size_t>(Location) + 1);
    std::vector<uint8_t>& kept = values[static_cast<size_t>(Location)];
    // The size includes the form byte, so a Vec4 is kept in 17 bytes. The bytes are compared and
    // not the numbers: 0.0 and -0.0 count as different, and the result is merely one more upload.
    if (kept.size() == Bytes + 1 && kept[0] == Form && std::memcmp(kept.data() + 1, Data, Bytes) == 0)
        return false;
    // The new value is noted before the driver has it, so a caller that gets true must send the
    // data. Otherwise the next identical call would be skipped while the program still holds the
    // old value.
    kept.resize(Bytes + 1);
    kept[0] = Form;
    std::memcpy(kept.data() + 1, Data, Bytes);
    return true;
}

// The overloads let TakeForDelete read the GL name from a table of records as well as from the
// sampler table, which holds plain names.
GLuint GLNameOf(const TGLBufferRec& Rec) {
    return Rec.Name;
}
GLuint GLNameOf(const TGLProgramRec& Rec) {
    return Rec.Name;
}
GLuint GLNameOf(GLuint Name) {
    return Name;
}

// An event query uses Sync and an occlusion query uses Query; the other field stays empty.
// ContextId matters because OpenGL shares sync objects between the contexts of a group but not
// query objects.
struct TGLQueryRec {
    TQueryKind Kind = TQueryKind::Event;
    uint32_t ContextId = 0;
    GLuint Query = 0;
    GLsync Sync = nullptr;
    // Turns true when the query is first ended. Before that GetQueryData answers at once with 0,
    // since there is nothing to wait for.
    bool Issued = false;
};

// What SetVertexBuffer was told for one stream. It holds the device's handle rather than the GL
// name, and nothing is bound in OpenGL until a draw builds or finds the vertex array.
struct TGLStreamBinding {
    TBufferHandle Buffer;
    uint32_t Offset = 0;
    uint32_t Stride = 0;
};

// OpenGL 4.5 promises at least 16 vertex buffer binding points. The streams also serve as bit
// numbers in 32-bit masks, which leaves bits 0 to 15 in use.
constexpr uint32_t GLMaxStreams = 16;
// The size of the fixed target arrays. Open caps the reported number of render targets at this
// value, so a count that SetRenderTargets accepts fits into them.
constexpr uint32_t GLMaxColourTargets = 8;

// What a vertex array is bound to: its layout and, for each stream the
// layout reads, the buffer, offset and stride (the draw from memory binds
// the context's stream buffer to stream 0 with its stride).
struct TGLVertexArrayKey {
    uint32_t Layout = 0;
    uint32_t StreamBuffer = 0; // 1: the context's stream buffer on stream 0
    uint32_t UsedStreams = 0;  // bit per stream the layout reads
    // Stream 2, for example, takes the places 6, 7 and 8. Unused places have to stay 0, because
    // the comparison looks at all 48 numbers while the hash visits the used streams only.
    std::array<uint32_t, GLMaxStreams * 3> Streams{}; // buffer id, offset, stride; 0 where unused
    bool operator==(const TGLVertexArrayKey&) const = default;
};

struct TGLVertexArrayKeyHash {
    // Passing over unused streams keeps the rule that equal keys have equal hashes: equal keys
    // have the same mask, so the same places are visited. Keys with equal hashes are still told
    // apart by the full comparison.
    size_t operator()(const TGLVertexArrayKey& K) const noexcept {
        uint64_t h = 1469598103934665603ull;
        const auto mix = [&h](uint64_t V) { h = (h ^ V) * 1099511628211ull; };
        mix(K.Layout);
        mix(K.StreamBuffer);
        mix(K.UsedStreams);
        for (uint32_t m = K.UsedStreams, s = 0; m; m >>= 1, ++s)
            if (m & 1u)
                for (uint32_t k = 0; k < 3; ++k)
                    mix(K.Streams[s * 3 + k]);
        return static_cast<size_t>(h);
    }
};

// In OpenGL the element buffer is part of a vertex array's state, but here it is not part of the
// key. One array can so serve draws with different index buffers, and PrepareDraw swaps the buffer
// when the recorded id differs.
struct TGLVertexArray {
    GLuint Name = 0;
    // The device's id of the element buffer it holds now (ids are never
    // reused, unlike the driver's names); 0 for none.
    uint32_t IndexBuffer = 0;
};

// Thread, IsCurrent and ReleasedBuffers are used under the device's lock, because other threads
// reach them. The bindings, state copies and vertex array caches are used without it by the thread
// that has the context current. The record is held through a unique_ptr, so a pointer to it in a
// thread's slot stays valid while the table of contexts grows.
struct TGLContextRec {
    uint32_t Id = 0;
    EGLContext Context = EGL_NO_CONTEXT;
    QString Name;
    std::thread::id Thread; // where it is current
    bool IsCurrent = false;
    // GL objects can be made only while the context is current, so the first MakeCurrent makes
    // them and sets this flag.
    bool Prepared = false;
    // Per-context objects (not shared between contexts).
    GLuint DrawFBO = 0;
    // The two blit framebuffers are separate from DrawFBO, so StretchRect and PresentToWindow can
    // attach images without disturbing the render targets of the context.
    GLuint BlitReadFBO = 0;
    GLuint BlitDrawFBO = 0;
    // Holds the vertices of DrawPrimitiveUP. Each such draw gives it a new store under the same
    // name, so vertex arrays that refer to it stay usable.
    GLuint StreamBuffer = 0;
    // One vertex array for each layout and set of stream bindings, bound
    // once when it is made: a vertex array re-bound for every object makes
    // a driver that merges the streams of a steady array change how it
    // fetches the vertices after a few re-bindings, and a software
    // rasteriser then builds every vertex program it draws anew, in the
    // middle of a show.
    std::unordered_map<TGLVertexArrayKey, TGLVertexArray, TGLVertexArrayKeyHash> VertexArrays;
    // The streams each layout reads (bit per stream), learnt when its first
    // vertex array is made.
    std::unordered_map<uint32_t, uint32_t> LayoutStreams;
    // Buffers released while another context was current: the vertex arrays
    // of this context that hold them go at its next draw (under the
    // device's lock; the flag tells without it).
    std::vector<uint32_t> ReleasedBuffers;
    std::atomic<bool> HasReleasedBuffers{false};
    // Set by the context's thread when it makes its first vertex array:
    // contexts that never draw are told of no buffers.
    std::atomic<bool> HasVertexArrays{false};
    // What is bound.
    TSurfaceRef Colours[GLMaxColourTargets];
    uint32_t ColourCount = 0;
    TSurfaceRef DepthStencil;
    // From here on the fields mirror what was set in the context. Clear, StretchRect and
    // PresentToWindow change some of that GL state for a moment and use these copies to put it
    // back without asking the driver.
    TViewport Viewport;
    TRect Scissor;
    TBlendState Blend;
    TDepthStencilState DepthState;
    TRasterizerState Raster;
    TVertexLayoutHandle Layout;
    TGLStreamBinding Streams[GLMaxStreams];
    // Only remembered here: the element buffer belongs to the vertex array, so PrepareDraw
    // attaches it once the array for the draw is known.
    TBufferHandle IndexBuffer;
    D3DFORMAT IndexFormat = D3DFMT_INDEX16;
};

// Each thread keeps one slot per device whose context it has made current,
// keyed by the device's serial number (never reused, unlike its address).
struct TGLThreadCurrent {
    uint64_t DeviceSerial = 0;
    TGLContextRec* Context = nullptr;
};
// A device destroyed at exit (a static owner) runs after the main thread's
// thread-local objects are gone: the flag, trivially destructible and so
// readable to the thread's very end, tells it the slots no longer exist.
thread_local bool GLThreadSlotsGone = false;
struct TGLThreadSlots {
    std::vector<TGLThreadCurrent> Slots;
    ~TGLThreadSlots() { GLThreadSlotsGone = true; }
};
thread_local TGLThreadSlots GLThreadSlots;
// Counting starts at 1, so the default serial 0 of an empty slot belongs to no device.
std::atomic<uint64_t> GLNextDeviceSerial{1};

// The EGL context bound on this thread. Every binding of the process goes
// through GLBindContext, so a device call can tell whether its context is
// still the thread's without asking EGL: the dispatch library answers that
// question with a system call (its fork check), which costs more than the
// GL call itself when a frame sets a few thousand uniforms.
thread_local EGLContext GLThreadBoundContext = EGL_NO_CONTEXT;

// The one surface serves for drawing and for reading. EGL_NO_SURFACE together with a context binds
// the context without a window, and EGL_NO_CONTEXT frees the thread.
bool GLBindContext(EGLDisplay Display, EGLSurface Surface, EGLContext Context) {
    const bool bound = eglMakeCurrent(Display, Surface, Surface, Context);
    // A failed binding may or may not have kept the old one: ask once.
    GLThreadBoundContext = bound ? Context : eglGetCurrentContext();
    return bound;
}

// Answers a pointer into the thread's vector, which the next GLSetThreadSlot may move or erase, so
// it is for immediate use only. The end-of-thread flag is tested first, since touching the vector
// after its destruction would be undefined.
TGLThreadCurrent* GLThreadSlotOf(uint64_t Serial) {
    if (GLThreadSlotsGone)
        return nullptr;
    for (TGLThreadCurrent& slot : GLThreadSlots.Slots)
        if (slot.DeviceSerial == Serial)
            return &slot;
    return nullptr;
}

// Adds, replaces or, with nullptr, erases the calling thread's slot for one device. Erasing a slot
// that does not exist does nothing, so callers need not ask first.
void GLSetThreadSlot(uint64_t Serial, TGLContextRec* Context) {
    if (GLThreadSlotsGone)
        return;
    std::vector<TGLThreadCurrent>& slots = GLThreadSlots.Slots;
    if (TGLThreadCurrent* slot = GLThreadSlotOf(Serial)) {
        if (Context)
            slot->Context = Context;
        else
            slots.erase(slots.begin() + (slot - slots.data()));
        return;
    }
    if (Context)
        slots.push_back({Serial, Context});
}

// ---------------------------------------------------------------------------

class TGLRenderDevice final : public TRenderDevice {
public:
    explicit TGLRenderDevice(const TGLRenderDeviceOptions& Options) : FOptions(Options) {}
    ~TGLRenderDevice() override;

    bool Open(QString& ErrorText);

    TRenderDeviceInfo Info() const override { return FInfo; }
    uint64_t AvailableVideoMemory() override {
        // Offered by some drivers only (GL_NVX_gpu_memory_info), in KiB.
        constexpr GLenum CurrentAvailableVidMem = 0x9049;
        if (!Current() || !epoxy_has_gl_extension("GL_NVX_gpu_memory_info"))
            return 0;
        GLint kib = 0;
        glGetIntegerv(CurrentAvailableVidMem, &kib);
        // The value is widened before it is multiplied: 4194304 KiB are 4294967296 bytes, which no
        // longer fit into 32 bits. 0 stands for unknown.
        return kib > 0 ? static_cast<uint64_t>(kib) * 1024u : 0u;
    }
    HRESULT CheckDeviceFormat(uint32_t Usage, D3DRESOURCETYPE ResourceType, D3DFORMAT Format) const override;
    HRESULT CheckDeviceMultiSampleType(D3DFORMAT Format, D3DMULTISAMPLE_TYPE Type,
                                       uint32_t* QualityLevels) const override;
    HRESULT CheckDeviceFormatConversion(D3DFORMAT Source, D3DFORMAT Target) const override;

    TContextHandle MainContext() const override { return TContextHandle{FMainContextId}; }
    HRESULT CreateContext(const QString& Name, TContextHandle& Context) override;
    HRESULT MakeCurrent(TContextHandle Context) override;
    TContextHandle CurrentContext() const override;
    HRESULT ReleaseContext(TContextHandle Context) override;

    HRESULT CreateTexture(const TTextureDesc& Desc, TTextureHandle& Texture) override;
    HRESULT GetTextureDesc(TTextureHandle Texture, TTextureDesc& Desc) const override;
    void AddRefTexture(TTextureHandle Texture) override;
    void ReleaseTexture(TTextureHandle Texture) override;
    HRESULT CreateBuffer(const TBufferDesc& Desc, const void* InitialData, TBufferHandle& Buffer) override;
    void ReleaseBuffer(TBufferHandle Buffer) override;
    HRESULT CreateVertexLayout(const std::vector<TVertexElement>& Elements,
                               TVertexLayoutHandle& Layout) override;
    void ReleaseVertexLayout(TVertexLayoutHandle Layout) override;
    HRESULT CreateProgram(const TProgramSource& Source, TProgramHandle& Program, QString& ErrorLog) override;
    std::vector<TProgramUniform> ProgramUniforms(TProgramHandle Program) const override;
    void ReleaseProgram(TProgramHandle Program) override;
    HRESULT CreateSampler(const TSamplerDesc& Desc, TSamplerHandle& Sampler) override;
    void ReleaseSampler(TSamplerHandle Sampler) override;

    HRESULT CreateQuery(TQueryKind Kind, TQueryHandle& Query) override;
    void ReleaseQuery(TQueryHandle Query) override;
    HRESULT IssueQuery(TQueryHandle Query, bool Begin) override;
    HRESULT GetQueryData(TQueryHandle Query, bool Flush, uint64_t* Result) override;
    HRESULT WaitQueryOnGPU(TQueryHandle Query) override;

    HRESULT UpdateSurface(const TSurfaceRef& Target, const TRect& Rect, const void* Data,
                          uint32_t Pitch) override;
    HRESULT ReadSurface(const TSurfaceRef& Source, const TRect& Rect, void* Data, uint32_t Pitch) override;
    HRESULT GenerateMipSubLevels(TTextureHandle Texture) override;
    HRESULT UpdateBuffer(TBufferHandle Buffer, uint32_t Offset, uint32_t Size, const void* Data) override;
    HRESULT LockBuffer(TBufferHandle Buffer, uint32_t Offset, uint32_t Size, uint32_t Flags,
                       void** Data) override;
    HRESULT UnlockBuffer(TBufferHandle Buffer) override;
    HRESULT StretchRect(const TSurfaceRef& Source, const TRect* SourceRect, const TSurfaceRef& Target,
                        const TRect* TargetRect, D3DTEXTUREFILTERTYPE Filter) override;

    HRESULT SetRenderTargets(const TSurfaceRef* Colours, uint32_t Count,
                             const TSurfaceRef& DepthStencil) override;
    HRESULT Clear(uint32_t Flags, D3DCOLOR Colour, float Z, uint32_t Stencil, const TRect* Rects,
                  uint32_t RectCount) override;
    HRESULT SetViewport(const TViewport& Viewport) override;
    TViewport GetViewport() const override;
    HRESULT SetScissorRect(const TRect& Rect) override;
    HRESULT SetBlendState(const TBlendState& State) override;
    HRESULT SetDepthStencilState(const TDepthStencilState& State) override;
    HRESULT SetRasterizerState(const TRasterizerState& State) override;
    HRESULT SetProgram(TProgramHandle Program) override;
    HRESULT SetUniform(TProgramHandle Program, int32_t Location, TUniformType Type, uint32_t Count,
                       const void* Data) override;
    HRESULT SetUniformMatrix4(TProgramHandle Program, int32_t Location, uint32_t Count, const float* Data,
                              bool Transpose) override;
    HRESULT SetUniformBuffer(uint32_t Binding, TBufferHandle Buffer, uint32_t Offset, uint32_t Size) override;
    HRESULT SetTexture(uint32_t Unit, TTextureHandle Texture) override;
    HRESULT SetSampler(uint32_t Unit, TSamplerHandle Sampler) override;
    HRESULT SetVertexLayout(TVertexLayoutHandle Layout) override;
    HRESULT SetVertexBuffer(uint32_t Stream, TBufferHandle Buffer, uint32_t Offset, uint32_t Stride) override;
    HRESULT SetIndexBuffer(TBufferHandle Buffer, D3DFORMAT Format) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE Type, uint32_t StartVertex, uint32_t PrimitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE Type, int32_t BaseVertex, uint32_t StartIndex,
                                 uint32_t PrimitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE Type, uint32_t PrimitiveCount, const void* Vertices,
                            uint32_t Stride) override;
    void Flush() override;
    void Finish() override;
    HRESULT CreateWindowSurface(uintptr_t NativeWindow, TWindowSurfaceHandle& Surface) override;
    void ReleaseWindowSurface(TWindowSurfaceHandle Surface) override;
    HRESULT PresentToWindow(TWindowSurfaceHandle Surface, const TSurfaceRef& Source, const TRect& SourceRect,
                            uint32_t WindowWidth, uint32_t WindowHeight, uint32_t SyncInterval) override;
    HRESULT ResetStatus() const override;
    HRESULT ClearSurfaceRect(const TSurfaceRef& Target, const TRect& Rect) override;

private:
    // The calling thread's context of this device, or nullptr.
    TGLContextRec* Current() const {
        const TGLThreadCurrent* slot = GLThreadSlotOf(FSerial);
        // Another device may have taken the thread's EGL binding since.
        if (!slot || !slot->Context || GLThreadBoundContext != slot->Context->Context)
            return nullptr;
        return slot->Context;
    }
    const uint64_t FSerial = GLNextDeviceSerial.fetch_add(1);
    // Creates the context's own objects and fixed state on its first use.
    void PrepareContext(TGLContextRec& Ctx);
    void ApplyBlend(const TBlendState& State);
    void ApplyDepthStencil(const TDepthStencilState& State);
    void ApplyRaster(const TRasterizerState& State);
    // Names of GL objects released while no context was current; deleted
    // by the next call that has one.
    void DeletePending();
    void QueueDelete(std::vector<GLuint>& List, GLuint Name);
    // Removes object Id from its table; answers its GL name when the caller
    // is to delete it now, 0 when it was unknown or is queued for later.
    template <typename TRec>
    GLuint TakeForDelete(std::unordered_map<uint32_t, TRec>& Table, uint32_t Id,
                         std::vector<GLuint>& Pending) {
        // Once the entry is erased under the lock, no thread can find the object by its handle any
        // more, even if the GL name itself is deleted later.
        std::lock_guard<std::mutex> lock(FLock);
        const auto it = Table.find(Id);
        if (it == Table.end())
            return 0;
        const GLuint name = GLNameOf(it->second);
        Table.erase(it);
        // OpenGL needs a current context to delete anything. These objects belong to the whole
        // share group, so any context will do, and DeletePending clears the queue at the next
        // switch of context on whatever thread that happens.
        if (!Current()) {
            QueueDelete(Pending, name);
            return 0;
        }
        return name;
    }

    bool LookupTexture(TTextureHandle Handle, TGLTextureRec& Out) const;
    bool LookupBuffer(TBufferHandle Handle, TGLBufferRec& Out) const;
    // Attaches one image to Attachment of a framebuffer.
    static void AttachSurface(GLuint Framebuffer, GLenum Attachment, const TGLTextureRec& Texture,
                              const TSurfaceRef& Surface);
    // Each level halves the size, rounded down, and stops at 1: 300 texels are 37 at level 3, and
    // 16 texels at level 5 would be 0 and become 1. The level must be checked first, as
    // ValidSurface does, because a shift by 32 or more is undefined.
    static uint32_t LevelExtent(uint32_t Size, uint32_t Level) {
        return std::max<uint32_t>(1, Size >> Level);
    }
    bool ValidSurface(const TSurfaceRef& Surface, TGLTextureRec& Texture) const;
    // Binds the vertex array of the current layout with the current streams.
    HRESULT PrepareDraw(TGLContextRec& Ctx, bool UseStreamBuffer, uint32_t UPStride);
    // The vertex array of Key, made and bound to its buffers on first use; 0
    // when the layout or one of the buffers is unknown.
    GLuint VertexArrayFor(TGLContextRec& Ctx, const TGLVertexArrayKey& Key, TGLVertexArray*& Entry);
    // Deletes Ctx's vertex arrays that hold one of the buffers (Ctx is current).
    static void ForgetVertexArraysOf(TGLContextRec& Ctx, const std::vector<uint32_t>& Buffers);

    // PrepareContext hands the driver the address of the message handler inside this copy. It
    // therefore has to stay in place as long as the contexts exist; the destructor destroys them
    // in its body, before the fields go.
    TGLRenderDeviceOptions FOptions;
    EGLDisplay FDisplay = EGL_NO_DISPLAY;
    // Keeps the destructor from giving back a share of the display that Open never got.
    bool FDisplayAcquired = false;
    TRenderDeviceInfo FInfo;
    bool FHasS3TC = false;
    bool FHasAnisotropy = false;
    // Filled by Open and only read afterwards, so the format checks use it without the lock.
    std::unordered_map<D3DFORMAT, TGLFormatSupport> FFormatSupport;

    // Guards the object tables, the id counter, the lists of pending deletions and the parts of a
    // context record that other threads reach. It is not recursive: LookupTexture, LookupBuffer
    // and ValidSurface take it themselves and must be called without it.
    mutable std::mutex FLock;
    // One counter serves all kinds of object. It starts at 1, which leaves 0 free to mean none, as
    // in a vertex array key or its index buffer field.
    uint32_t FNextId = 1;
    uint32_t FMainContextId = 0;
    std::unordered_map<uint32_t, std::unique_ptr<TGLContextRec>> FContexts;
    std::unordered_map<uint32_t, TGLTextureRec> FTextures;
    std::unordered_map<uint32_t, TGLBufferRec> FBuffers;
    std::unordered_map<uint32_t, std::vector<TVertexElement>> FLayouts;
    std::unordered_map<uint32_t, TGLProgramRec> FPrograms;
    std::unordered_map<uint32_t, GLuint> FSamplers;
    std::unordered_map<uint32_t, TGLQueryRec> FQueries;
    std::vector<GLuint> FPendingTextures, FPendingBuffers, FPendingPrograms, FPendingSamplers;
    struct TGLWindowSurfaceRec {
        EGLSurface Surface = EGL_NO_SURFACE;
        uintptr_t Window = 0;
    };
    std::unordered_map<uint32_t, TGLWindowSurfaceRec> FWindowSurfaces;
};

// User is the address of the handler that PrepareContext registered. Synchronous debug output is
// not switched on, so the driver may call this from a thread of its own, and the handler has to
// cope with that. Notifications are dropped because they report no problem.
void GLAPIENTRY GLDebugCallback(GLenum, GLenum, GLuint, GLenum Severity, GLsizei Length,
                                const GLchar* Message, const void* User) {
    if (Severity == GL_DEBUG_SEVERITY_NOTIFICATION)
        return;
    const auto* handler = static_cast<const std::function<void(const QString&)>*>(User);
    if (handler && *handler)
        (*handler)(QString::fromUtf8(Message, Length));
}

// To be called once after construction. The steps build on each other: display, main context,
// making it current, limits, formats. After a failure ErrorText names the step and the device is
// only fit to be destroyed, which the destructor can do from any of these stages. After success
// the main context stays current on the calling thread.
bool TGLRenderDevice::Open(QString& ErrorText) {
    FDisplay = AcquireGLDisplay(ErrorText);
    if (FDisplay == EGL_NO_DISPLAY)
        return false;
    FDisplayAcquired = true;

    TContextHandle main;
    // FMainContextId is still 0 here, so this context is created without a partner to share with
    // and becomes the root of the share group.
    if (FAILED(CreateContext(FOptions.MainContextName, main))) {
        ErrorText = EGLErrorText("eglCreateContext(OpenGL 4.5 core)");
        return false;
    }
    // From now on CreateContext shares with this context and ReleaseContext refuses to give it up.
    FMainContextId = main.Id;
    if (FAILED(MakeCurrent(main))) {
        ErrorText = EGLErrorText("eglMakeCurrent");
        return false;
    }

    FInfo.Vendor = QString::fromLatin1(reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
    FInfo.Renderer = QString::fromLatin1(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    FInfo.Version = QString::fromLatin1(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    FInfo.ShadingLanguageVersion =
        QString::fromLatin1(reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION)));
    // epoxy gives the version as 45 for OpenGL 4.5, the first core version with the glNamed and
    // glTexture calls used throughout. The strings are read before this test so that the message
    // can name what the driver offers.
    if (epoxy_gl_version() < 45) {
        ErrorText = QStringLiteral("OpenGL 4.5 core is needed, the driver gives ") + FInfo.Version;
        return false;
    }
    GLint v = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
    FInfo.MaxTextureWidth = FInfo.MaxTextureHeight = static_cast<uint32_t>(v);
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &v);
    FInfo.MaxVolumeExtent = static_cast<uint32_t>(v);
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &v);
    FInfo.MaxTextureUnits = static_cast<uint32_t>(v);
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &v);
    FInfo.MaxRenderTargets = std::min<uint32_t>(static_cast<uint32_t>(v), GLMaxColourTargets);
    glGetIntegerv(GL_MAX_SAMPLES, &v);
    FInfo.MaxSamples = static_cast<uint32_t>(v);
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &v);
    FInfo.MaxVertexAttributes = static_cast<uint32_t>(v);
    FHasS3TC = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    // Anisotropic filtering is core from OpenGL 4.6 on and an extension before; the constants have
    // the same values in all three cases.
    FHasAnisotropy = epoxy_gl_version() >= 46 ||
                     epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                     epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
    if (FHasAnisotropy) {
        GLfloat a = 1.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &a);
        FInfo.MaxAnisotropy = a;
    }

    // Ask the driver once about every format, so the checks need no context.
    for (const auto& e : GLFormatTable) {
        TGLFormatSupport s;
        // Without S3TC the format is entered with every answer false, so the checks refuse it
        // without the driver being asked.
        if ((e.Flags & GLFmtCompressed) && !FHasS3TC) {
            FFormatSupport[e.Format] = s;
            continue;
        }
        GLint answer = GL_FALSE;
        // The question is put for 2D textures, and the answer is used for cube and volume textures
        // too. CheckDeviceFormat adds the further limits of volumes itself.
        glGetInternalformativ(GL_TEXTURE_2D, e.Internal, GL_INTERNALFORMAT_SUPPORTED, 1, &answer);
        s.Supported = answer == GL_TRUE;
        if (s.Supported) {
            answer = GL_NONE;
            glGetInternalformativ(GL_TEXTURE_2D, e.Internal, GL_FRAMEBUFFER_RENDERABLE, 1, &answer);
            // Only full support counts. An answer of support with caveats is treated as no
            // support, here and for filtering and mipmaps below. Formats whose channels are moved
            // by the swizzle are excluded even if the driver could render to them.
            s.Renderable = answer == GL_FULL_SUPPORT && !(e.Flags & (GLFmtNoRender | GLFmtCompressed));
            answer = GL_NONE;
            glGetInternalformativ(GL_TEXTURE_2D, e.Internal, GL_FILTER, 1, &answer);
            s.Filterable = answer == GL_FULL_SUPPORT;
            answer = GL_NONE;
            glGetInternalformativ(GL_TEXTURE_2D, e.Internal, GL_MIPMAP, 1, &answer);
            s.Mipmappable = answer == GL_FULL_SUPPORT;
            if (s.Renderable || (e.Flags & GLFmtDepth)) {
                // Asked in two steps, first how many sample counts there are and then their
                // values, which OpenGL lists from the largest down, for instance 8, 4, 2.
                // CreateTexture relies on this order.
                GLint count = 0;
                glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, e.Internal, GL_NUM_SAMPLE_COUNTS, 1, &count);
                if (count > 0) {
                    s.SampleCounts.resize(static_cast<size_t>(count));
                    glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, e.Internal, GL_SAMPLES, count,
                                          s.SampleCounts.data());
                }
            }
        }
        FFormatSupport[e.Format] = s;
    }
    DrainGLErrors();
    return true;
}

TGLRenderDevice::~TGLRenderDevice() {
    // Destroying every context of the share group frees all shared objects
    // with it; contexts still current on other threads go when released there.
    if (Current())
        GLBindContext(FDisplay, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    // Done even when another device has taken the thread's EGL binding meanwhile: then Current()
    // is nullptr, but the slot with a pointer into FContexts still exists.
    GLSetThreadSlot(FSerial, nullptr);
    // A context still current on another thread is only marked for deletion
    // by EGL and goes when that thread releases it; the thread's slot names
    // this device's serial, which no later device has.
    for (auto& [id, ctx] : FContexts)
        if (ctx->Context != EGL_NO_CONTEXT)
            eglDestroyContext(FDisplay, ctx->Context);
    FContexts.clear();
    for (auto& [id, surface] : FWindowSurfaces)
        eglDestroySurface(FDisplay, surface.Surface);
    FWindowSurfaces.clear();
    // Comes last. If this device is the display's last user the call terminates the display, and
    // the contexts and surfaces above need it for their own destruction.
    if (FDisplayAcquired)
        ReleaseGLDisplay();
}

// ---------------------------------------------------------------------------
// Format questions.

HRESULT TGLRenderDevice::CheckDeviceFormat(uint32_t Usage, D3DRESOURCETYPE ResourceType,
                                           D3DFORMAT Format) const {
    // Answers from what Open cached, so it needs neither a context nor the lock. Each usage bit
    // that is asked for has to pass its own test below: where the driver supports D3DFMT_L8, for
    // example, it passes as a plain texture but is refused with D3DUSAGE_RENDERTARGET, because its
    // channels are moved when sampled.
    if (ResourceType == D3DRTYPE_VERTEXBUFFER)
        return Format == D3DFMT_VERTEXDATA ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (ResourceType == D3DRTYPE_INDEXBUFFER)
        return (Format == D3DFMT_INDEX16 || Format == D3DFMT_INDEX32) ? D3D_OK : D3DERR_NOTAVAILABLE;
    const TGLFormatEntry* entry = FindGLFormat(Format);
    const auto it = FFormatSupport.find(Format);
    if (!entry || it == FFormatSupport.end() || !it->second.Supported)
        return D3DERR_NOTAVAILABLE;
    const TGLFormatSupport& s = it->second;
    const bool depth = (entry->Flags & GLFmtDepth) != 0;
    if (ResourceType != D3DRTYPE_SURFACE && ResourceType != D3DRTYPE_TEXTURE &&
        ResourceType != D3DRTYPE_CUBETEXTURE && ResourceType != D3DRTYPE_VOLUMETEXTURE &&
        ResourceType != D3DRTYPE_VOLUME)
        return D3DERR_NOTAVAILABLE;
    // Volumes are limited to uncompressed colour formats, whatever usage is asked for.
    if ((ResourceType == D3DRTYPE_VOLUMETEXTURE || ResourceType == D3DRTYPE_VOLUME) &&
        (depth || (entry->Flags & GLFmtCompressed)))
        return D3DERR_NOTAVAILABLE;
    if ((Usage & D3DUSAGE_DEPTHSTENCIL) && !depth)
        return D3DERR_NOTAVAILABLE;
    if ((Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING)) && !s.Renderable)
        return D3DERR_NOTAVAILABLE;
    if ((Usage & D3DUSAGE_QUERY_FILTER) && !s.Filterable)
        return D3DERR_NOTAVAILABLE;
    if ((Usage & D3DUSAGE_AUTOGENMIPMAP) && !s.Mipmappable)
        return D3DERR_NOTAVAILABLE;
    if ((Usage & (D3DUSAGE_QUERY_SRGBREAD | D3DUSAGE_QUERY_SRGBWRITE)) && !(entry->Flags & GLFmtSRGB))
        return D3DERR_NOTAVAILABLE;
    if (Usage & D3DUSAGE_QUERY_LEGACYBUMPMAP)
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

// For the non-maskable type the number of quality levels is the number of sample counts: with 8, 4
// and 2 samples there are three, and CreateTexture makes quality 0 to 2 mean 2, 4 and 8 samples. A
// numbered type has to match a count exactly, so type 4 has one level here and type 3 is refused.
// On every refusal the level count is 0; the pointer may be null.
HRESULT TGLRenderDevice::CheckDeviceMultiSampleType(D3DFORMAT Format, D3DMULTISAMPLE_TYPE Type,
                                                    uint32_t* QualityLevels) const {
    if (QualityLevels)
        *QualityLevels = 0;
    const auto it = FFormatSupport.find(Format);
    if (it == FFormatSupport.end() || !it->second.Supported)
        return D3DERR_NOTAVAILABLE;
    const auto& counts = it->second.SampleCounts;
    if (Type == D3DMULTISAMPLE_NONE) {
        if (QualityLevels)
            *QualityLevels = 1;
        return D3D_OK;
    }
    if (Type == D3DMULTISAMPLE_NONMASKABLE) {
        if (counts.empty())
            return D3DERR_NOTAVAILABLE;
        if (QualityLevels)
            *QualityLevels = static_cast<uint32_t>(counts.size());
        return D3D_OK;
    }
    if (Type > 16 || std::find(counts.begin(), counts.end(), static_cast<GLint>(Type)) == counts.end())
        return D3DERR_NOTAVAILABLE;
    if (QualityLevels)
        *QualityLevels = 1;
    return D3D_OK;
}

// A colour conversion ends in a render target, so the target format has to be renderable, while
// for the source it is enough that the device supports it as a surface. Depth on either side is
// refused.
HRESULT TGLRenderDevice::CheckDeviceFormatConversion(D3DFORMAT Source, D3DFORMAT Target) const {
    if (IsDepthFormat(Source) || IsDepthFormat(Target) || IsCompressedFormat(Target))
        return D3DERR_NOTAVAILABLE;
    if (FAILED(CheckDeviceFormat(0, D3DRTYPE_SURFACE, Source)))
        return D3DERR_NOTAVAILABLE;
    return CheckDeviceFormat(D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, Target);
}

// ---------------------------------------------------------------------------
// Contexts.

HRESULT TGLRenderDevice::CreateContext(const QString& Name, TContextHandle& Context) {
    // The new context is neither current nor prepared afterwards; its first MakeCurrent does the
    // rest. Context stays nil when anything fails.
    Context = {};
    if (!eglBindAPI(EGL_OPENGL_API))
        return E_FAIL;
    std::vector<EGLint> attribs{EGL_CONTEXT_MAJOR_VERSION,       4,
                                EGL_CONTEXT_MINOR_VERSION,       5,
                                EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT};
    // A debug context is asked for only when there is a handler to receive its messages. The list
    // has to end with EGL_NONE, so optional pairs are added before it.
    if (FOptions.DebugMessageHandler) {
        attribs.push_back(EGL_CONTEXT_OPENGL_DEBUG);
        attribs.push_back(EGL_TRUE);
    }
    attribs.push_back(EGL_NONE);
    EGLContext share = EGL_NO_CONTEXT;
    {
        std::lock_guard<std::mutex> lock(FLock);
        // Contexts after the first share textures, buffers, programs, samplers and sync objects
        // with the main one. Framebuffers, vertex arrays and query objects stay private to each
        // context. The lookup cannot miss, because the main context is never released before the
        // device.
        if (FMainContextId != 0)
            share = FContexts.at(FMainContextId)->Context;
    }
    EGLContext created = eglCreateContext(FDisplay, EGL_NO_CONFIG_KHR, share, attribs.data());
    if (created == EGL_NO_CONTEXT)
        return E_FAIL;
    auto rec = std::make_unique<TGLContextRec>();
    rec->Context = created;
    rec->Name = Name;
    std::lock_guard<std::mutex> lock(FLock);
    rec->Id = FNextId++;
    Context = TContextHandle{rec->Id};
    FContexts.emplace(rec->Id, std::move(rec));
    return D3D_OK;
}

// Binds a context of this device to the calling thread, or frees the thread when the handle is
// nil. A context may be current on one thread at a time; asking for one that another thread holds
// is refused. The switch is made in EGL first and recorded only when it worked, so a failure
// leaves the records of both contexts as they were.
HRESULT TGLRenderDevice::MakeCurrent(TContextHandle Context) {
    TGLContextRec* old = Current();
    if (Context.IsNil()) {
        // If another device holds the thread's EGL binding, old is nullptr and that binding is
        // left alone. The slot below is still cleared, which lets another thread take the context.
        if (old)
            GLBindContext(FDisplay, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (TGLThreadCurrent* slot = GLThreadSlotOf(FSerial)) {
            std::lock_guard<std::mutex> lock(FLock);
            slot->Context->IsCurrent = false;
            GLSetThreadSlot(FSerial, nullptr);
        }
        return D3D_OK;
    }
    TGLContextRec* ctx = nullptr;
    {
        std::lock_guard<std::mutex> lock(FLock);
        const auto it = FContexts.find(Context.Id);
        if (it == FContexts.end())
            return D3DERR_INVALIDCALL;
        ctx = it->second.get();
        if (ctx == old)
            return D3D_OK;
        if (ctx->IsCurrent && ctx->Thread != std::this_thread::get_id())
            return D3DERR_INVALIDCALL; // current on another thread
    }
    // EGL keeps the chosen API per thread and starts each one with OpenGL ES, so it is set on
    // every thread that binds a context.
    if (!eglBindAPI(EGL_OPENGL_API) ||
        !GLBindContext(FDisplay, EGL_NO_SURFACE, ctx->Context))
        return E_FAIL;
    {
        std::lock_guard<std::mutex> lock(FLock);
        // The context this thread had of this device is free again, also
        // when another device took the thread's binding meanwhile.
        if (TGLThreadCurrent* slot = GLThreadSlotOf(FSerial); slot && slot->Context != ctx)
            slot->Context->IsCurrent = false;
        ctx->IsCurrent = true;
        ctx->Thread = std::this_thread::get_id();
    }
    GLSetThreadSlot(FSerial, ctx);
    // Both steps below issue GL calls, so they have to wait until the context is bound.
    if (!ctx->Prepared)
        PrepareContext(*ctx);
    DeletePending();
    return D3D_OK;
}

TContextHandle TGLRenderDevice::CurrentContext() const {
    const TGLContextRec* ctx = Current();
    return ctx ? TContextHandle{ctx->Id} : TContextHandle{};
}

// The main context is refused because all others are created in its share group and CreateContext
// looks it up by id. A context that is current on another thread is refused too, since that thread
// works on the record without the lock.
HRESULT TGLRenderDevice::ReleaseContext(TContextHandle Context) {
    if (Context.IsNil() || Context.Id == FMainContextId)
        return D3DERR_INVALIDCALL;
    TGLContextRec* ctx = nullptr;
    {
        std::lock_guard<std::mutex> lock(FLock);
        const auto it = FContexts.find(Context.Id);
        if (it == FContexts.end())
            return D3DERR_INVALIDCALL;
        ctx = it->second.get();
        if (ctx->IsCurrent && ctx->Thread != std::this_thread::get_id())
            return D3DERR_INVALIDCALL;
    }
    // Its own objects go with it; queries made there are of no use any more.
    if (Current() == ctx)
        MakeCurrent({});
    {
        std::lock_guard<std::mutex> lock(FLock);
        // Erasing the records makes later calls with these handles fail as unknown instead of
        // using GL names that died with the context.
        for (auto it = FQueries.begin(); it != FQueries.end();) {
            if (it->second.ContextId == Context.Id)
                it = FQueries.erase(it);
            else
                ++it;
        }
    }
    // The record is erased after this call, because ctx points into the table and is still read
    // here.
    eglDestroyContext(FDisplay, ctx->Context);
    std::lock_guard<std::mutex> lock(FLock);
    FContexts.erase(Context.Id);
    return D3D_OK;
}

// Sets what no later call changes, makes the private objects and then pushes the default state
// records through the same functions the setters use. From then on the copies in the record and
// the GL state agree, which Clear and StretchRect count on when they restore state.
void TGLRenderDevice::PrepareContext(TGLContextRec& Ctx) {
    Ctx.Prepared = true;
    if (FOptions.DebugMessageHandler) {
        glEnable(GL_DEBUG_OUTPUT);
        glDebugMessageCallback(GLDebugCallback, &FOptions.DebugMessageHandler);
    }
    // Direct3D's depth range and row order: clip depth 0..1, row 0 on top.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glFrontFace(GL_CW);
    // Rows are packed without padding. Three texels of 3 bytes take 9 bytes; with OpenGL's default
    // alignment of 4 the driver would look for the next row at byte 12.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    glCreateFramebuffers(1, &Ctx.DrawFBO);
    glCreateFramebuffers(1, &Ctx.BlitReadFBO);
    glCreateFramebuffers(1, &Ctx.BlitDrawFBO);
    glCreateBuffers(1, &Ctx.StreamBuffer);
    // DrawFBO is the framebuffer that stays bound between calls. Whoever binds another one, as
    // PresentToWindow does, has to bind it again.
    glBindFramebuffer(GL_FRAMEBUFFER, Ctx.DrawFBO);
    ApplyBlend(Ctx.Blend);
    ApplyDepthStencil(Ctx.DepthState);
    ApplyRaster(Ctx.Raster);
}

// The caller holds FLock. A name of 0 stands for no object and is dropped.
void TGLRenderDevice::QueueDelete(std::vector<GLuint>& List, GLuint Name) {
    if (Name != 0)
        List.push_back(Name);
}

// The lists are swapped out under the lock and deleted after it is released. Other threads are so
// not held up by the driver, and each name is taken by exactly one caller.
void TGLRenderDevice::DeletePending() {
    std::vector<GLuint> textures, buffers, programs, samplers;
    {
        std::lock_guard<std::mutex> lock(FLock);
        textures.swap(FPendingTextures);
        buffers.swap(FPendingBuffers);
        programs.swap(FPendingPrograms);
        samplers.swap(FPendingSamplers);
    }
    if (!textures.empty())
        glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    if (!buffers.empty())
        glDeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
    for (GLuint p : programs)
        glDeleteProgram(p);
    if (!samplers.empty())
        glDeleteSamplers(static_cast<GLsizei>(samplers.size()), samplers.data());
}

// ---------------------------------------------------------------------------
// Share-group objects.

bool TGLRenderDevice::LookupTexture(TTextureHandle Handle, TGLTextureRec& Out) const {
    // Copies the record, so the caller can work with it after the lock is gone. The copy takes no
    // reference: another thread that releases the last one can delete the GL texture meanwhile, so
    // whoever passes the handle has to hold a reference for the duration of the call.
    std::lock_guard<std::mutex> lock(FLock);
    const auto it = FTextures.find(Handle.Id);
    if (it == FTextures.end())
        return false;
    Out = it->second;
    return true;
}

// Out is a snapshot of the record, including its Mapped flag, and does not keep the buffer alive.
bool TGLRenderDevice::LookupBuffer(TBufferHandle Handle, TGLBufferRec& Out) const {
    std::lock_guard<std::mutex> lock(FLock);
    const auto it = FBuffers.find(Handle.Id);
    if (it == FBuffers.end())
        return false;
    Out = it->second;
    return true;
}

// Checks format, size, levels and samples before any GL call, then allocates storage whose size
// and format can no longer change, sets the sampling defaults and enters the record. The handle
// stays nil on every failure, and a GL texture made by then is deleted again.
HRESULT TGLRenderDevice::CreateTexture(const TTextureDesc& Desc, TTextureHandle& Texture) {
    Texture = {};
    if (!Current())
        return D3DERR_INVALIDCALL;
    const TGLFormatEntry* entry = FindGLFormat(Desc.Format);
    const D3DRESOURCETYPE rtype = Desc.Kind == TTextureKind::TextureCube ? D3DRTYPE_CUBETEXTURE
                                  : Desc.Kind == TTextureKind::Texture3D ? D3DRTYPE_VOLUMETEXTURE
                                                                         : D3DRTYPE_TEXTURE;
    // Only the render target and depth bits are passed on, so other usage bits in the description
    // do not make creation fail.
    if (!entry || FAILED(CheckDeviceFormat(Desc.Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL),
                                           rtype, Desc.Format)))
        return D3DERR_INVALIDCALL;
    const uint32_t maxSize =
        Desc.Kind == TTextureKind::Texture3D ? FInfo.MaxVolumeExtent : FInfo.MaxTextureWidth;
    const uint32_t depth = Desc.Kind == TTextureKind::Texture3D ? Desc.Depth : 1;
    if (Desc.Width == 0 || Desc.Height == 0 || depth == 0 || Desc.Width > maxSize || Desc.Height > maxSize ||
        depth > maxSize || (Desc.Kind == TTextureKind::TextureCube && Desc.Width != Desc.Height))
        return D3DERR_INVALIDCALL;
    // The chain runs down to a single texel along the largest side. For 300 by 200, log2(300) is
    // about 8.2, so there are 1 + 8 = 9 levels with widths 300, 150, 75, 37, 18, 9, 4, 2 and 1.
    const uint32_t fullChain =
        1 + static_cast<uint32_t>(std::floor(std::log2(std::max({Desc.Width, Desc.Height, depth}))));
    TTextureDesc desc = Desc;
    desc.Depth = depth;
    // 0 asks for the full chain, and too large a number is cut down rather than refused: for 300
    // by 200 both 0 and 20 give 9 levels.
    desc.Levels = Desc.Levels == 0 ? fullChain : std::min(Desc.Levels, fullChain);

    TGLTextureRec rec;
    rec.Format = entry;
    if (Desc.MultiSampleType != D3DMULTISAMPLE_NONE) {
        const auto& counts = FFormatSupport.at(Desc.Format).SampleCounts;
        // The level count has been resolved by now, so a request for 0 levels with multisampling
        // passes only for a 1 by 1 texture; others have to ask for exactly 1.
        if (Desc.Kind != TTextureKind::Texture2D || desc.Levels != 1 || counts.empty())
            return D3DERR_INVALIDCALL;
        if (Desc.MultiSampleType == D3DMULTISAMPLE_NONMASKABLE) {
            // The counts run from the largest down, so the quality counts from the end of the
            // list: with 8, 4, 2 the quality 0 picks index 2 (2 samples) and quality 2 picks index
            // 0 (8 samples). The test keeps the index from running below 0.
            if (Desc.MultiSampleQuality >= counts.size())
                return D3DERR_INVALIDCALL;
            // Quality 0 is the lightest mode.
            rec.Samples = counts[counts.size() - 1 - Desc.MultiSampleQuality];
        } else {
            if (std::find(counts.begin(), counts.end(), static_cast<GLint>(Desc.MultiSampleType)) ==
                counts.end())
                return D3DERR_INVALIDCALL;
            rec.Samples = static_cast<GLsizei>(Desc.MultiSampleType);
        }
        rec.Target = GL_TEXTURE_2D_MULTISAMPLE;
    } else {
        rec.Target = Desc.Kind == TTextureKind::TextureCube ? GL_TEXTURE_CUBE_MAP
                     : Desc.Kind == TTextureKind::Texture3D ? GL_TEXTURE_3D
                                                            : GL_TEXTURE_2D;
    }
    DrainGLErrors();
    glCreateTextures(rec.Target, 1, &rec.Name);
    const auto w = static_cast<GLsizei>(desc.Width), h = static_cast<GLsizei>(desc.Height);
    // A cube map goes through the plain 2D call, which allocates all six faces at once. A volume
    // needs the 3D call with its depth.
    if (rec.Target == GL_TEXTURE_2D_MULTISAMPLE)
        glTextureStorage2DMultisample(rec.Name, rec.Samples, entry->Internal, w, h, GL_TRUE);
    else if (rec.Target == GL_TEXTURE_3D)
        glTextureStorage3D(rec.Name, static_cast<GLsizei>(desc.Levels), entry->Internal, w, h,
                           static_cast<GLsizei>(depth));
    else
        glTextureStorage2D(rec.Name, static_cast<GLsizei>(desc.Levels), entry->Internal, w, h);
    const HRESULT hr = GLErrorToResult(glGetError());
    if (FAILED(hr)) {
        glDeleteTextures(1, &rec.Name);
        return hr;
    }
    // Filter settings do not exist for multisample textures, and setting one is a GL error.
    if (rec.Target != GL_TEXTURE_2D_MULTISAMPLE) {
        glTextureParameteriv(rec.Name, GL_TEXTURE_SWIZZLE_RGBA, entry->Swizzle.data());
        glTextureParameteri(rec.Name, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(desc.Levels - 1));
        // These filters apply while no sampler object is bound to the texture unit; a bound
        // sampler replaces them.
        glTextureParameteri(rec.Name, GL_TEXTURE_MIN_FILTER,
                            desc.Levels > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        glTextureParameteri(rec.Name, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    rec.Desc = desc;
    std::lock_guard<std::mutex> lock(FLock);
    const uint32_t id = FNextId++;
    FTextures.emplace(id, rec);
    Texture = TTextureHandle{id};
    return D3D_OK;
}

HRESULT TGLRenderDevice::GetTextureDesc(TTextureHandle Texture, TTextureDesc& Desc) const {
    TGLTextureRec rec;
    if (!LookupTexture(Texture, rec))
        return D3DERR_INVALIDCALL;
    Desc = rec.Desc;
    return D3D_OK;
}

// An unknown handle is ignored. Each call that finds the texture needs one more ReleaseTexture
// later.
void TGLRenderDevice::AddRefTexture(TTextureHandle Texture) {
    std::lock_guard<std::mutex> lock(FLock);
    const auto it = FTextures.find(Texture.Id);
    if (it != FTextures.end())
        ++it->second.References;
}

// With two references the first call only lowers the count; the second erases the record and
// deletes the GL texture, or queues it when the thread has no context. Further calls find no
// record and do nothing, as ids are not handed out again.
void TGLRenderDevice::ReleaseTexture(TTextureHandle Texture) {
    GLuint name = 0;
    {
        std::lock_guard<std::mutex> lock(FLock);
        const auto it = FTextures.find(Texture.Id);
        if (it == FTextures.end())
            return;
        if (--it->second.References > 0)
            return;
        name = it->second.Name;
        FTextures.erase(it);
        if (!Current()) {
            QueueDelete(FPendingTextures, name);
            return;
        }
    }
    // Runs without the lock: the record is gone, so no other call can reach the name any more.
    glDeleteTextures(1, &name);
}

HRESULT TGLRenderDevice::CreateBuffer(const TBufferDesc& Desc, const void* InitialData,
                                      TBufferHandle& Buffer) {
    Buffer = {};
    if (!Current() || Desc.Size == 0)
        return D3DERR_INVALIDCALL;
    TGLBufferRec rec;
    rec.Desc = Desc;
    DrainGLErrors();
    glCreateBuffers(1, &rec.Name);
    glNamedBufferData(rec.Name, Desc.Size, InitialData, Desc.Dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    const HRESULT hr = GLErrorToResult(glGetError());
    if (FAILED(hr)) {
        glDeleteBuffers(1, &rec.Name);
        return hr;
    }
    std::lock_guard<std::mutex> lock(FLock);
    const uint32_t id = FNextId++;
    FBuffers.emplace(id, rec);
    Buffer = TBufferHandle{id};
    return D3D_OK;
}

void TGLRenderDevice::ReleaseBuffer(TBufferHandle Buffer) {
    if (Buffer.IsNil())
        return;
    // The table entry goes before the contexts are told. A thread that is just building a vertex
    // array then either no longer finds the buffer, or has raised its flag early enough for the id
    // to be queued for it below.
    if (const GLuint name = TakeForDelete(FBuffers, Buffer.Id, FPendingBuffers))
        glDeleteBuffers(1, &name);
    // A vertex array keeps its buffer's store alive: those of the calling
    // thread's context go now, those of the others at their next draw.
    TGLContextRec* current = Current();
    {
        std::lock_guard<std::mutex> lock(FLock);
        for (auto& [id, ctx] : FContexts)
            if (ctx.get() != current && ctx->HasVertexArrays.load(std::memory_order_acquire)) {
                ctx->ReleasedBuffers.push_back(Buffer.Id);
                ctx->HasReleasedBuffers.store(true, std::memory_order_release);
            }
    }
    if (current)
        ForgetVertexArraysOf(*current, {Buffer.Id});
}

// A released index buffer is only detached, because the array can go on with another one. A vertex
// buffer is part of the key, and since ids are not reused no later draw could match such an array,
// so it is deleted.
void TGLRenderDevice::ForgetVertexArraysOf(TGLContextRec& Ctx, const std::vector<uint32_t>& Buffers) {
    const auto released = [&Buffers](uint32_t Id) { return std::find(Buffers.begin(), Buffers.end(), Id) != Buffers.end(); };
    for (auto it = Ctx.VertexArrays.begin(); it != Ctx.VertexArrays.end();) {
        const TGLVertexArrayKey& k = it->first;
        // An element buffer that went is let go as well.
        if (it->second.IndexBuffer != 0 && released(it->second.IndexBuffer)) {
            glVertexArrayElementBuffer(it->second.Name, 0);
            it->second.IndexBuffer = 0;
        }
        bool holds = false;
        // Walks the mask bit by bit: a mask of 5 (binary 101) tests the buffer ids of streams 0
        // and 2, at the places 0 and 6. Arrays on the context's stream buffer are passed over,
        // because their key holds no buffer id.
        for (uint32_t m = k.UsedStreams, s = 0; m && !holds && !k.StreamBuffer; m >>= 1, ++s)
            holds = (m & 1u) && released(k.Streams[s * 3]);
        if (holds) {
            glDeleteVertexArrays(1, &it->second.Name);
            it = Ctx.VertexArrays.erase(it);
        } else {
            ++it;
        }
    }
}

// Checks every element here, so that building a vertex array later can rely on valid streams,
// types and attribute locations. No GL object is made, which is why no current context is needed.
HRESULT TGLRenderDevice::CreateVertexLayout(const std::vector<TVertexElement>& Elements,
                                            TVertexLayoutHandle& Layout) {
    Layout = {};
    if (Elements.empty())
        return D3DERR_INVALIDCALL;
    for (const auto& e : Elements) {
        TGLAttribFormat f;
        if (e.Stream >= GLMaxStreams || VertexAttributeLocation(e.Usage, e.UsageIndex) < 0 ||
            !GLVertexFormat(e.Type, f))
            return D3DERR_INVALIDCALL;
    }
    std::lock_guard<std::mutex> lock(FLock);
    const uint32_t id = FNextId++;
    FLayouts.emplace(id, Elements);
    Layout = TVertexLayoutHandle{id};
    return D3D_OK;
}

void TGLRenderDevice::ReleaseVertexLayout(TVertexLayoutHandle Layout) {
    std::lock_guard<std::mutex> lock(FLock);
    // Ids are not reused, so vertex arrays that other contexts keep for this layout cannot be
    // mistaken for those of a newer one.
    FLayouts.erase(Layout.Id);
    // The vertex array of the calling thread's context goes now; those of
    // other contexts go with their context.
    if (TGLContextRec* ctx = Current()) {
        for (auto it = ctx->VertexArrays.begin(); it != ctx->VertexArrays.end();) {
            if (it->first.Layout == Layout.Id) {
                glDeleteVertexArrays(1, &it->second.Name);
                it = ctx->VertexArrays.erase(it);
            } else {
                ++it;
            }
        }
        ctx->LayoutStreams.erase(Layout.Id);
        if (ctx->Layout == Layout)
            ctx->Layout = {};
    }
}

namespace {
// The length OpenGL reports includes the closing zero and is 0 when there is no log. At least one
// zero byte is allocated, so the text is valid then too, and reading through c_str() cuts it at
// the terminator.
QString GLShaderLog(GLuint Shader) {
    GLint length = 0;
    glGetShaderiv(Shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetShaderInfoLog(Shader, length, nullptr, log.data());
    return QString::fromUtf8(log.c_str());
}

// Appends to ErrorLog instead of replacing it. CreateProgram compiles both stages before it looks
// at the results, so one failed attempt reports the errors of both. On failure nothing is left to
// delete and 0 is returned.
GLuint GLCompileShader(GLenum Stage, const std::string& Source, QString& ErrorLog) {
    const GLuint shader = glCreateShader(Stage);
    const GLchar* text = Source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        ErrorLog += (Stage == GL_VERTEX_SHADER ? QStringLiteral("vertex shader: ")
                                               : QStringLiteral("fragment shader: ")) +
                    GLShaderLog(shader);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}
} // namespace

// Compiles, links and then reads the list of active uniforms once; ProgramUniforms answers from
// that list, and GLUniformChanged uses the array places noted along with it. On failure ErrorLog
// says whether a stage or the linking went wrong, and no GL object stays behind. After success the
// log is empty.
HRESULT TGLRenderDevice::CreateProgram(const TProgramSource& Source, TProgramHandle& Program,
                                       QString& ErrorLog) {
    Program = {};
    ErrorLog.clear();
    if (!Current())
        return D3DERR_INVALIDCALL;
    const GLuint vs = GLCompileShader(GL_VERTEX_SHADER, Source.VertexShader, ErrorLog);
    const GLuint fs = GLCompileShader(GL_FRAGMENT_SHADER, Source.FragmentShader, ErrorLog);
    if (!vs || !fs) {
        if (vs)
            glDeleteShader(vs);
        if (fs)
            glDeleteShader(fs);
        return E_FAIL;
    }
    TGLProgramRec rec;
    rec.Name = glCreateProgram();
    glAttachShader(rec.Name, vs);
    glAttachShader(rec.Name, fs);
    glLinkProgram(rec.Name);
    // The linked program keeps its own code, so the shader objects are let go at once, before the
    // result is known, and both outcomes are covered.
    glDetachShader(rec.Name, vs);
    glDetachShader(rec.Name, fs);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(rec.Name, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetProgramiv(rec.Name, GL_INFO_LOG_LENGTH, &length);
        std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
        glGetProgramInfoLog(rec.Name, length, nullptr, log.data());
        ErrorLog += QStringLiteral("link: ") + QString::fromUtf8(log.c_str());
        glDeleteProgram(rec.Name);
        return E_FAIL;
    }
    GLint count = 0;
    glGetProgramInterfaceiv(rec.Name, GL_UNIFORM, GL_ACTIVE_RESOURCES, &count);
    // The order fixes the places in values: 0 is the name length, 1 the type, 2 the location, 3
    // the array size and 4 the block index.
    const GLenum props[] = {GL_NAME_LENGTH, GL_TYPE, GL_LOCATION, GL_ARRAY_SIZE, GL_BLOCK_INDEX};
    for (GLint i = 0; i < count; ++i) {
        GLint values[5] = {};
        glGetProgramResourceiv(rec.Name, GL_UNIFORM, static_cast<GLuint>(i), 5, props, 5, nullptr, values);
        if (values[4] != -1)
            continue; // member of a uniform block
        std::string name(static_cast<size_t>(std::max(values[0], 1)), '\0');
        glGetProgramResourceName(rec.Name, GL_UNIFORM, static_cast<GLuint>(i), values[0], nullptr,
                                 name.data());
        name.resize(std::strlen(name.c_str()));
        // OpenGL names an array by its first element. "Lights[0]" is cut from nine to six
        // characters, so that it can be found as "Lights". Only an ending is cut, so
        // "Lights[0].Colour" stays whole.
        if (name.size() > 3 && name.compare(name.size() - 3, 3, "[0]") == 0)
            name.resize(name.size() - 3);
        TProgramUniform u;
        u.Name = name;
        u.Type = UniformTypeFromGL(static_cast<GLenum>(values[1]));
        u.Location = values[2];
        u.ArraySize = values[3];
        // Reads the unit the shader text itself asks for with a binding qualifier; without one it
        // is 0.
        if (IsSamplerUniform(u.Type) && u.Location >= 0)
            glGetUniformiv(rec.Name, u.Location, &u.TextureUnit);
        if (u.ArraySize > 1 && u.Location >= 0 && u.Location < GLRememberedUniformLocations) {
            // Every location of the array points back to its start: an array of 4 at location 5
            // ends before 9, and the entries 5 to 8 all become {5, 4}. Locations at or above the
            // limit are not noted, because their values are not remembered either.
            const int32_t end = std::min(u.Location + u.ArraySize, GLRememberedUniformLocations);
            if (rec.ArrayPlaces.size() < static_cast<size_t>(end))
                rec.ArrayPlaces.resize(static_cast<size_t>(end));
            for (int32_t l = u.Location; l < end; ++l)
                rec.ArrayPlaces[static_cast<size_t>(l)] = {u.Location, u.ArraySize};
        }
        rec.Uniforms.push_back(std::move(u));
    }
    std::lock_guard<std::mutex> lock(FLock);
    const uint32_t id = FNextId++;
    FPrograms.emplace(id, std::move(rec));
    Program = TProgramHandle{id};
    return D3D_OK;
}

std::vector<TProgramUniform> TGLRenderDevice::ProgramUniforms(TProgramHandle Program) const {
    std::lock_guard<std::mutex> lock(FLock);
    const auto it = FPrograms.find(Program.Id);
    return it == FPrograms.end() ? std::vector<TProgramUniform>{} : it->second.Uniforms;
}

// The linked code may still be in use on another context; OpenGL then only marks the program and
// frees it when it is no longer current anywhere.
void TGLRenderDevice::ReleaseProgram(TProgramHandle Program) {
    if (const GLuint name = TakeForDelete(FPrograms, Program.Id, FPendingPrograms))
        glDeleteProgram(name);
}

HRESULT TGLRenderDevice::CreateSampler(const TSamplerDesc& Desc, TSamplerHandle& Sampler) {
    Sampler = {};
    if (!Current())
        return D3DERR_INVALIDCALL;
    GLuint name = 0;
    glCreateSamplers(1, &name);
    // OpenGL has no anisotropic filter mode: anisotropic counts as linear, and its degree is set
    // separately further down.
    const bool linearMin = Desc.MinFilter == D3DTEXF_LINEAR || Desc.MinFilter == D3DTEXF_ANISOTROPIC;
    GLenum minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
    // OpenGL folds the filter within a level and the one between levels into a single value:
    // linear with a point mip filter gives GL_LINEAR_MIPMAP_NEAREST. Without a mip filter the
    // plain value stays, and then only the base level is read.
    if (Desc.MipFilter == D3DTEXF_POINT)
        minFilter = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else if (Desc.MipFilter == D3DTEXF_LINEAR || Desc.MipFilter == D3DTEXF_ANISOTROPIC)
        minFilter = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    const bool linearMag = Desc.MagFilter == D3DTEXF_LINEAR || Desc.MagFilter == D3DTEXF_ANISOTROPIC;
    glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, linearMag ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(name, GL_TEXTURE_WRAP_S, static_cast<GLint>(GLAddress(Desc.AddressU)));
    glSamplerParameteri(name, GL_TEXTURE_WRAP_T, static_cast<GLint>(GLAddress(Desc.AddressV)));
    glSamplerParameteri(name, GL_TEXTURE_WRAP_R, static_cast<GLint>(GLAddress(Desc.AddressW)));
    float border[4];
    D3DColorToFloats(Desc.BorderColor, border);
    glSamplerParameterfv(name, GL_TEXTURE_BORDER_COLOR, border);
    glSamplerParameterf(name, GL_TEXTURE_LOD_BIAS, Desc.MipLODBias);
    // Direct3D's MaxMipLevel names the most detailed level that may be used, so it becomes the
    // lower limit here: a value of 2 keeps levels 0 and 1 from being sampled.
    glSamplerParameterf(name, GL_TEXTURE_MIN_LOD, static_cast<float>(Desc.MaxMipLevel));
    // The request is kept between 1 and what the driver allows: 0 becomes 1, and 32 becomes 16
    // where the limit is 16.
    if (FHasAnisotropy && Desc.MinFilter == D3DTEXF_ANISOTROPIC)
        glSamplerParameterf(name, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                            std::clamp(static_cast<float>(Desc.MaxAnisotropy), 1.0f, FInfo.MaxAnisotropy));
    // With this a shadow sampler in the shader gets the result of the comparison, 1 where the
    // reference is not farther than the stored depth, instead of the depth itself.
    if (Desc.DepthCompare) {
        glSamplerParameteri(name, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glSamplerParameteri(name, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    std::lock_guard<std::mutex> lock(FLock);
    const uint32_t id = FNextId++;
    FSamplers.emplace(id, name);
    Sampler = TSamplerHandle{id};
    return D3D_OK;
}

void TGLRenderDevice::ReleaseSampler(TSamplerHandle Sampler) {
    if (const GLuint name = TakeForDelete(FSamplers, Sampler.Id, FPendingSamplers))
        glDeleteSamplers(1, &name);
}

// ---------------------------------------------------------------------------
// Queries.

HRESULT TGLRenderDevice::CreateQuery(TQueryKind Kind, TQueryHandle& Query) {
    // The query belongs to the context that is current now. An occlusion query gets its GL object
    // here, while an event gets its fence each time it is issued.
    Query = {};
    TGLContextRec* ctx = Current();
    if (!ctx)
        return D3DERR_INVALIDCALL;
    TGLQueryRec rec;
    rec.Kind = Kind;
    rec.ContextId = ctx->Id;
    if (Kind == TQueryKind::Occlusion)
        glCreateQueries(GL_SAMPLES_PASSED, 1, &rec.Query);
    std::lock_guard<std::mutex> lock(FLock);
    const uint32_t id = FNextId++;
    FQueries.emplace(id, rec);
    Query = TQueryHandle{id};
    return D3D_OK;
}

void TGLRenderDevice::ReleaseQuery(TQueryHandle Query) {
    TGLQueryRec rec;
    {
        std::lock_guard<std::mutex> lock(FLock);
        const auto it = FQueries.find(Query.Id);
        if (it == FQueries.end())
            return;
        rec = it->second;
        FQueries.erase(it);
    }
    // A fence may be deleted from any context of the share group, a query object only from the one
    // that made it, hence the two different tests.
    const TGLContextRec* ctx = Current();
    if (rec.Sync && ctx)
        glDeleteSync(rec.Sync);
    if (rec.Query && ctx && ctx->Id == rec.ContextId)
        glDeleteQueries(1, &rec.Query);
}

// For an event only the end counts: it drops the fence of an earlier round and puts a new one into
// the command stream. An occlusion query has to be begun and ended in pairs, on the context that
// made it.
HRESULT TGLRenderDevice::IssueQuery(TQueryHandle Query, bool Begin) {
    TGLContextRec* ctx = Current();
    if (!ctx)
        return D3DERR_INVALIDCALL;
    // The lock is held while the fence is replaced, so WaitQueryOnGPU, which takes it as well,
    // sees either the old fence or the new one and not a deleted one.
    std::unique_lock<std::mutex> lock(FLock);
    const auto it = FQueries.find(Query.Id);
    if (it == FQueries.end() || it->second.ContextId != ctx->Id)
        return D3DERR_INVALIDCALL;
    TGLQueryRec& rec = it->second;
    if (rec.Kind == TQueryKind::Event) {
        if (Begin)
            return D3D_OK;
        if (rec.Sync)
            glDeleteSync(rec.Sync);
        rec.Sync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        rec.Issued = true;
        lock.unlock();
        // Other contexts may wait on it only once it has reached the GPU.
        glFlush();
        return D3D_OK;
    }
    if (Begin) {
        glBeginQuery(GL_SAMPLES_PASSED, rec.Query);
    } else {
        // The end names the kind of query and not the object, so it closes whichever occlusion
        // query is running. OpenGL allows one of that kind at a time in a context.
        glEndQuery(GL_SAMPLES_PASSED);
        rec.Issued = true;
    }
    return D3D_OK;
}

// Polls without waiting: S_OK means the result is there, S_FALSE that it is not yet. An event
// delivers 1 and an occlusion query the number of samples that passed. Result may be null when
// only the state matters.
HRESULT TGLRenderDevice::GetQueryData(TQueryHandle Query, bool Flush, uint64_t* Result) {
    TGLContextRec* ctx = Current();
    if (!ctx)
        return D3DERR_INVALIDCALL;
    TGLQueryRec rec;
    {
        std::lock_guard<std::mutex> lock(FLock);
        const auto it = FQueries.find(Query.Id);
        if (it == FQueries.end())
            return D3DERR_INVALIDCALL;
        rec = it->second;
    }
    if (!rec.Issued) {
        if (Result)
            *Result = 0;
        return S_OK;
    }
    if (rec.Kind == TQueryKind::Event) {
        // The timeout of 0 makes this a mere look at the fence. The flush bit sends commands off
        // that are still queued; without it a fence that was not submitted yet could never be
        // reached.
        const GLenum state = glClientWaitSync(rec.Sync, Flush ? GL_SYNC_FLUSH_COMMANDS_BIT : 0, 0);
        if (state == GL_WAIT_FAILED)
            return D3DERR_DEVICELOST;
        if (state == GL_TIMEOUT_EXPIRED)
            return S_FALSE;
        if (Result)
            *Result = 1;
        return S_OK;
    }
    // An event can be asked about from any context, but query objects are not shared, so a sample
    // count can only be read where it was made.
    if (ctx->Id != rec.ContextId)
        return D3DERR_INVALIDCALL;
    if (Flush)
        glFlush();
    GLuint available = GL_FALSE;
    // Availability is asked first, because reading the result before it is ready would block the
    // thread until the GPU has caught up.
    glGetQueryObjectuiv(rec.Query, GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available)
        return S_FALSE;
    GLuint64 samples = 0;
    glGetQueryObjectui64v(rec.Query, GL_QUERY_RESULT, &samples);
    if (Result)
        *Result = samples;
    return S_OK;
}

// Makes the GPU hold back later commands of the current context until the fence is reached, while
// the calling thread goes on. This orders work between contexts, for instance drawing in one and
// sampling in another. An event that was never issued has no fence and causes no wait.
HRESULT TGLRenderDevice::WaitQueryOnGPU(TQueryHandle Query) {
    if (!Current())
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(FLock);
    const auto it = FQueries.find(Query.Id);
    if (it == FQueries.end() || it->second.Kind != TQueryKind::Event)
        return D3DERR_INVALIDCALL;
    if (it->second.Sync)
        glWaitSync(it->second.Sync, 0, GL_TIMEOUT_IGNORED);
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Uploads, read-back and copies.

bool TGLRenderDevice::ValidSurface(const TSurfaceRef& Surface, TGLTextureRec& Texture) const {
    if (!LookupTexture(Surface.Texture, Texture))
        return false;
    if (Surface.Level >= Texture.Desc.Levels)
        return false;
    // The number of layers depends on the kind: a cube map has 6 faces, and a volume has as many
    // slices as the level is deep, so a depth of 16 leaves 4 at level 2. Anything else has one
    // layer.
    const uint32_t layers = Texture.Desc.Kind == TTextureKind::TextureCube ? 6
                            : Texture.Desc.Kind == TTextureKind::Texture3D
                                ? LevelExtent(Texture.Desc.Depth, Surface.Level)
                                : 1;
    return Surface.Layer < layers;
}

namespace {
// Right and bottom lie just outside the rectangle, so {0, 0, 256, 256} fits a level of 256 by 256.
// Empty rectangles are refused. Negative edges are ruled out first, since they would turn into
// huge numbers in the casts to unsigned.
bool RectInside(const TRect& Rect, uint32_t Width, uint32_t Height) {
    return Rect.Left >= 0 && Rect.Top >= 0 && Rect.Right > Rect.Left && Rect.Bottom > Rect.Top &&
           static_cast<uint32_t>(Rect.Right) <= Width && static_cast<uint32_t>(Rect.Bottom) <= Height;
}
} // namespace

// Uploads one rectangle into one level and layer. Data holds rows that are Pitch bytes apart, in
// the program's format; for compressed formats a row is a row of 4 by 4 blocks.
HRESULT TGLRenderDevice::UpdateSurface(const TSurfaceRef& Target, const TRect& Rect, const void* Data,
                                       uint32_t Pitch) {
    TGLTextureRec tex;
    if (!Current() || !Data || !ValidSurface(Target, tex) || tex.Samples > 0)
        return D3DERR_INVALIDCALL;
    const uint32_t w = LevelExtent(tex.Desc.Width, Target.Level),
                   h = LevelExtent(tex.Desc.Height, Target.Level);
    if (!RectInside(Rect, w, h))
        return D3DERR_INVALIDCALL;
    const auto rw = static_cast<uint32_t>(Rect.Width()), rh = static_cast<uint32_t>(Rect.Height());
    const bool compressed = (tex.Format->Flags & GLFmtCompressed) != 0;
    const uint32_t rowBytes = FormatRowPitch(tex.Desc.Format, rw);
    // Ten texel rows of a compressed format make (10 + 3) / 4 = 3 rows of blocks, the last of them
    // only partly inside the rectangle.
    const uint32_t rows = compressed ? (rh + 3) / 4 : rh;
    if (Pitch < rowBytes)
        return D3DERR_INVALIDCALL;
    // Rows further apart than a row's bytes: the driver reads them at the
    // data's pitch when it is a whole number of texels (the unpack
    // alignment is 1), else they are repacked first.
    std::vector<uint8_t> packed;
    const void* pixels = Data;
    GLint rowLength = 0;
    if (Pitch != rowBytes) {
        // With texels of 4 bytes a pitch of 512 becomes a row length of 128 texels, and a pitch of
        // 510 has to be repacked. The 0 for compressed formats sends them to the repacking, as
        // OpenGL's row length counts texels and not blocks.
        const uint32_t texel = compressed ? 0 : FormatRowPitch(tex.Desc.Format, 1);
        if (texel > 0 && Pitch % texel == 0 && Pitch / texel <= static_cast<uint32_t>(INT32_MAX)) {
            rowLength = static_cast<GLint>(Pitch / texel);
        } else {
            packed.resize(static_cast<size_t>(rowBytes) * rows);
            for (uint32_t r = 0; r < rows; ++r)
                std::memcpy(packed.data() + static_cast<size_t>(r) * rowBytes,
                            static_cast<const uint8_t*>(Data) + static_cast<size_t>(r) * Pitch, rowBytes);
            pixels = packed.data();
        }
    }
    DrainGLErrors();
    if (rowLength > 0)
        glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    const auto level = static_cast<GLint>(Target.Level);
    // Cube maps and volumes are addressed through the 3D calls, with the face or slice as the
    // third coordinate and a depth of 1.
    const bool layered = tex.Target != GL_TEXTURE_2D;
    if (compressed) {
        const auto size = static_cast<GLsizei>(rowBytes * rows);
        if (layered)
            glCompressedTextureSubImage3D(tex.Name, level, Rect.Left, Rect.Top,
                                          static_cast<GLint>(Target.Layer), static_cast<GLsizei>(rw),
                                          static_cast<GLsizei>(rh), 1, tex.Format->Internal, size, pixels);
        else
            glCompressedTextureSubImage2D(tex.Name, level, Rect.Left, Rect.Top, static_cast<GLsizei>(rw),
                                          static_cast<GLsizei>(rh), tex.Format->Internal, size, pixels);
    } else if (layered) {
        glTextureSubImage3D(tex.Name, level, Rect.Left, Rect.Top, static_cast<GLint>(Target.Layer),
                            static_cast<GLsizei>(rw), static_cast<GLsizei>(rh), 1, tex.Format->UploadFormat,
                            tex.Format->UploadType, pixels);
    } else {
        glTextureSubImage2D(tex.Name, level, Rect.Left, Rect.Top, static_cast<GLsizei>(rw),
                            static_cast<GLsizei>(rh), tex.Format->UploadFormat, tex.Format->UploadType,
                            pixels);
    }
    // Read before the row length is put back, so the answer speaks of the upload.
    const GLenum error = glGetError();
    // The row length is state of the context and not of this call. Left in place it would shift
    // the rows of each later upload.
    if (rowLength > 0)
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return GLErrorToResult(error);
}

HRESULT TGLRenderDevice::ClearSurfaceRect(const TSurfaceRef& Target, const TRect& Rect) {
    TGLTextureRec tex;
    if (!Current() || !ValidSurface(Target, tex) || tex.Samples > 0)
        return D3DERR_INVALIDCALL;
    const uint32_t w = LevelExtent(tex.Desc.Width, Target.Level),
                   h = LevelExtent(tex.Desc.Height, Target.Level);
    if (!RectInside(Rect, w, h))
        return D3DERR_INVALIDCALL;
    // OpenGL cannot clear part of a compressed texture this way. The separate result lets a caller
    // tell this case from wrong arguments.
    if (tex.Format->Flags & GLFmtCompressed)
        return D3DERR_NOTAVAILABLE;
    if (Rect.Width() == 0 || Rect.Height() == 0)
        return D3D_OK;
    DrainGLErrors();
    const bool layered = tex.Target != GL_TEXTURE_2D;
    // No data: every component becomes zero.
    glClearTexSubImage(tex.Name, static_cast<GLint>(Target.Level), Rect.Left, Rect.Top,
                       layered ? static_cast<GLint>(Target.Layer) : 0, Rect.Width(), Rect.Height(), 1,
                       tex.Format->UploadFormat, tex.Format->UploadType, nullptr);
    return GLErrorToResult(glGetError());
}

// Reads into a tightly packed copy first and spreads the rows at the caller's pitch afterwards. If
// the driver refuses, the caller's memory is untouched, and after success the bytes between the
// rows still hold what they did before.
HRESULT TGLRenderDevice::ReadSurface(const TSurfaceRef& Source, const TRect& Rect, void* Data,
                                     uint32_t Pitch) {
    TGLTextureRec tex;
    if (!Current() || !Data || !ValidSurface(Source, tex) || tex.Samples > 0)
        return D3DERR_INVALIDCALL;
    const uint32_t w = LevelExtent(tex.Desc.Width, Source.Level),
                   h = LevelExtent(tex.Desc.Height, Source.Level);
    if (!RectInside(Rect, w, h))
        return D3DERR_INVALIDCALL;
    // For a compressed level 10 texels wide the right edge may thus be 4, 8 or 10, but not 9.
    const bool compressed = (tex.Format->Flags & GLFmtCompressed) != 0;
    // Compressed levels are read as their blocks: the rectangle starts on
    // a block and ends on one or at the level's edge.
    if (compressed && ((Rect.Left | Rect.Top) & 3 ||
                       ((Rect.Right & 3) && static_cast<uint32_t>(Rect.Right) != w) ||
                       ((Rect.Bottom & 3) && static_cast<uint32_t>(Rect.Bottom) != h)))
        return D3DERR_INVALIDCALL;
    const auto rw = static_cast<uint32_t>(Rect.Width()), rh = static_cast<uint32_t>(Rect.Height());
    const uint32_t rowBytes = FormatRowPitch(tex.Desc.Format, rw);
    const uint32_t rows = compressed ? (rh + 3) / 4 : rh;
    if (Pitch < rowBytes)
        return D3DERR_INVALIDCALL;
    // The size passed to the driver is that of this copy, so the driver reports an error rather
    // than writing past its end.
    std::vector<uint8_t> packed(static_cast<size_t>(rowBytes) * rows);
    DrainGLErrors();
    if (compressed)
        glGetCompressedTextureSubImage(tex.Name, static_cast<GLint>(Source.Level), Rect.Left, Rect.Top,
                                       static_cast<GLint>(Source.Layer), static_cast<GLsizei>(rw),
                                       static_cast<GLsizei>(rh), 1, static_cast<GLsizei>(packed.size()),
                                       packed.data());
    else
        glGetTextureSubImage(tex.Name, static_cast<GLint>(Source.Level), Rect.Left, Rect.Top,
                             static_cast<GLint>(Source.Layer), static_cast<GLsizei>(rw), static_cast<GLsizei>(rh),
                             1, tex.Format->UploadFormat, tex.Format->UploadType,
                             static_cast<GLsizei>(packed.size()), packed.data());
    const HRESULT hr = GLErrorToResult(glGetError());
    if (FAILED(hr))
        return hr;
    for (uint32_t r = 0; r < rows; ++r)
        std::memcpy(static_cast<uint8_t*>(Data) + static_cast<size_t>(r) * Pitch,
                    packed.data() + static_cast<size_t>(r) * rowBytes, rowBytes);
    return D3D_OK;
}

// Fills the levels below the base level from it. A texture with one level has nothing to fill and
// counts as done.
HRESULT TGLRenderDevice::GenerateMipSubLevels(TTextureHandle Texture) {
    TGLTextureRec tex;
    if (!Current() || !LookupTexture(Texture, tex) || tex.Samples > 0)
        return D3DERR_INVALIDCALL;
    if (tex.Desc.Levels > 1)
        glGenerateTextureMipmap(tex.Name);
    return D3D_OK;
}

// The range is added up in 64 bits: an offset of 4294967295 with a size of 2 would wrap round to 1
// in 32 bits and pass. The Mapped test is there because OpenGL refuses to update a buffer that is
// mapped.
HRESULT TGLRenderDevice::UpdateBuffer(TBufferHandle Buffer, uint32_t Offset, uint32_t Size,
                                      const void* Data) {
    TGLBufferRec buf;
    if (!Current() || !Data || !LookupBuffer(Buffer, buf) || buf.Mapped ||
        static_cast<uint64_t>(Offset) + Size > buf.Desc.Size)
        return D3DERR_INVALIDCALL;
    glNamedBufferSubData(buf.Name, Offset, Size, Data);
    return D3D_OK;
}

// Maps a range for the caller, who may use the pointer until UnlockBuffer. Read-only wins over the
// other flags. The lock is held throughout, so two threads cannot both find the buffer unmapped.
// On every failure the pointer is null, provided that Data itself is not.
HRESULT TGLRenderDevice::LockBuffer(TBufferHandle Buffer, uint32_t Offset, uint32_t Size, uint32_t Flags,
                                    void** Data) {
    if (!Data)
        return D3DERR_INVALIDCALL;
    *Data = nullptr;
    if (!Current())
        return D3DERR_INVALIDCALL;
    std::unique_lock<std::mutex> lock(FLock);
    const auto it = FBuffers.find(Buffer.Id);
    if (it == FBuffers.end() || it->second.Mapped)
        return D3DERR_INVALIDCALL;
    TGLBufferRec& buf = it->second;
    // A size of 0 means the rest of the buffer: an offset of 200 into 1000 bytes maps 800. An
    // offset at or past the end is refused first, because the subtraction would otherwise give 0
    // or wrap round.
    if (Size == 0) {
        if (Offset >= buf.Desc.Size)
            return D3DERR_INVALIDCALL;
        Size = buf.Desc.Size - Offset;
    }
    if (static_cast<uint64_t>(Offset) + Size > buf.Desc.Size)
        return D3DERR_INVALIDCALL;
    GLbitfield access = 0;
    if (Flags & D3DLOCK_READONLY) {
        access = GL_MAP_READ_BIT;
    } else {
        access = GL_MAP_WRITE_BIT;
        // Discard gives up the old contents of the mapped range, so the driver need not keep them.
        // No-overwrite drops the synchronisation altogether, and the caller then has to stay away
        // from bytes the GPU may still be reading.
        if (Flags & D3DLOCK_DISCARD)
            access |= GL_MAP_INVALIDATE_RANGE_BIT;
        if (Flags & D3DLOCK_NOOVERWRITE)
            access |= GL_MAP_UNSYNCHRONIZED_BIT;
    }
    void* p = glMapNamedBufferRange(buf.Name, Offset, Size, access);
    if (!p)
        return D3DERR_INVALIDCALL;
    buf.Mapped = true;
    *Data = p;
    return D3D_OK;
}

// The buffer counts as unmapped whatever the driver answers. A false answer means that the
// contents were lost while it was mapped and have to be written again, which is reported as a lost
// device.
HRESULT TGLRenderDevice::UnlockBuffer(TBufferHandle Buffer) {
    if (!Current())
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(FLock);
    const auto it = FBuffers.find(Buffer.Id);
    if (it == FBuffers.end() || !it->second.Mapped)
        return D3DERR_INVALIDCALL;
    it->second.Mapped = false;
    return glUnmapNamedBuffer(it->second.Name) ? D3D_OK : D3DERR_DEVICELOST;
}

// A cube face or a slice of a volume is attached on its own. Attaching such a texture as a whole
// would make a layered framebuffer, in which the layer is chosen by the shader instead.
void TGLRenderDevice::AttachSurface(GLuint Framebuffer, GLenum Attachment, const TGLTextureRec& Texture,
                                    const TSurfaceRef& Surface) {
    if (Texture.Target == GL_TEXTURE_2D || Texture.Target == GL_TEXTURE_2D_MULTISAMPLE)
        glNamedFramebufferTexture(Framebuffer, Attachment, Texture.Name, static_cast<GLint>(Surface.Level));
    else
        glNamedFramebufferTextureLayer(Framebuffer, Attachment, Texture.Name,
                                       static_cast<GLint>(Surface.Level), static_cast<GLint>(Surface.Layer));
}

// Copies, scales or resolves through the context's two blit framebuffers, without touching the
// current render targets. A missing rectangle stands for the whole level. Both sides have to be
// colour or both depth, and compressed surfaces are refused on either side, as they cannot be
// attached to a framebuffer.
HRESULT TGLRenderDevice::StretchRect(const TSurfaceRef& Source, const TRect* SourceRect,
                                     const TSurfaceRef& Target, const TRect* TargetRect,
                                     D3DTEXTUREFILTERTYPE Filter) {
    TGLContextRec* ctx = Current();
    TGLTextureRec src, dst;
    if (!ctx || !ValidSurface(Source, src) || !ValidSurface(Target, dst))
        return D3DERR_INVALIDCALL;
    const uint32_t sw = LevelExtent(src.Desc.Width, Source.Level),
                   sh = LevelExtent(src.Desc.Height, Source.Level);
    const uint32_t dw = LevelExtent(dst.Desc.Width, Target.Level),
                   dh = LevelExtent(dst.Desc.Height, Target.Level);
    const TRect sr =
        SourceRect ? *SourceRect : TRect{0, 0, static_cast<int32_t>(sw), static_cast<int32_t>(sh)};
    const TRect dr =
        TargetRect ? *TargetRect : TRect{0, 0, static_cast<int32_t>(dw), static_cast<int32_t>(dh)};
    if (!RectInside(sr, sw, sh) || !RectInside(dr, dw, dh))
        return D3DERR_INVALIDCALL;
    const bool srcDepth = (src.Format->Flags & GLFmtDepth) != 0,
               dstDepth = (dst.Format->Flags & GLFmtDepth) != 0;
    if (srcDepth != dstDepth || (dst.Format->Flags & GLFmtCompressed) ||
        (src.Format->Flags & GLFmtCompressed))
        return D3DERR_INVALIDCALL;
    const bool sameSize = sr.Width() == dr.Width() && sr.Height() == dr.Height();
    // Depth copies and multisample resolves cannot scale.
    if ((srcDepth || src.Samples > 0 || dst.Samples > 0) && !sameSize)
        return D3DERR_INVALIDCALL;
    GLbitfield mask = GL_COLOR_BUFFER_BIT;
    GLenum attachment = GL_COLOR_ATTACHMENT0;
    if (srcDepth) {
        // Stencil goes along only when both sides have it; otherwise depth alone is copied. The
        // mask and the attachment have to name the same parts.
        const bool stencil = (src.Format->Flags & GLFmtStencil) && (dst.Format->Flags & GLFmtStencil);
        mask = GL_DEPTH_BUFFER_BIT | (stencil ? GL_STENCIL_BUFFER_BIT : 0);
        attachment = stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    }
    DrainGLErrors();
    AttachSurface(ctx->BlitReadFBO, attachment, src, Source);
    AttachSurface(ctx->BlitDrawFBO, attachment, dst, Target);
    if (!srcDepth) {
        glNamedFramebufferReadBuffer(ctx->BlitReadFBO, GL_COLOR_ATTACHMENT0);
        glNamedFramebufferDrawBuffer(ctx->BlitDrawFBO, GL_COLOR_ATTACHMENT0);
    } else {
        glNamedFramebufferReadBuffer(ctx->BlitReadFBO, GL_NONE);
        glNamedFramebufferDrawBuffer(ctx->BlitDrawFBO, GL_NONE);
    }
    // A scissor of the current render state would clip the copy.
    const bool scissor = ctx->Raster.ScissorEnable;
    if (scissor)
        glDisable(GL_SCISSOR_TEST);
    // Copies of equal size use the nearest texel, so the values arrive unblended. Depth must use
    // it in any case, because OpenGL refuses linear filtering for a depth blit.
    const GLenum filter =
        (!srcDepth && !sameSize && (Filter == D3DTEXF_LINEAR || Filter == D3DTEXF_ANISOTROPIC)) ? GL_LINEAR
                                                                                                : GL_NEAREST;
    glBlitNamedFramebuffer(ctx->BlitReadFBO, ctx->BlitDrawFBO, sr.Left, sr.Top, sr.Right, sr.Bottom, dr.Left,
                           dr.Top, dr.Right, dr.Bottom, mask, filter);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    // The images are detached at once, since a framebuffer that still holds a texture keeps its
    // storage alive after the texture is deleted.
    glNamedFramebufferTexture(ctx->BlitReadFBO, attachment, 0, 0);
    glNamedFramebufferTexture(ctx->BlitDrawFBO, attachment, 0, 0);
    // The blit framebuffers read and draw colour again: the window's
    // present reads colour through the same framebuffer, and with no read
    // buffer its blit would copy nothing.
    if (srcDepth) {
        glNamedFramebufferReadBuffer(ctx->BlitReadFBO, GL_COLOR_ATTACHMENT0);
        glNamedFramebufferDrawBuffer(ctx->BlitDrawFBO, GL_COLOR_ATTACHMENT0);
    }
    return GLErrorToResult(glGetError());
}

// ---------------------------------------------------------------------------
// Drawing.

HRESULT TGLRenderDevice::SetRenderTargets(const TSurfaceRef* Colours, uint32_t Count,
                                          const TSurfaceRef& DepthStencil) {
    // Checks all surfaces before it changes anything, so a refusal up to that point leaves the old
    // targets in place. Only when the driver finds the combination incomplete does the call fail
    // after the change. On success the viewport is reset to the new size.
    TGLContextRec* ctx = Current();
    if (!ctx || Count > FInfo.MaxRenderTargets || (Count > 0 && !Colours))
        return D3DERR_INVALIDCALL;
    TGLTextureRec colourTex[GLMaxColourTargets];
    TGLTextureRec depthTex;
    uint32_t width = 0, height = 0;
    // Nil entries are allowed and leave a gap: targets 0 and 2 may be set without 1. The first
    // real colour surface gives the size for the viewport, and the depth surface does so when
    // there is none.
    for (uint32_t i = 0; i < Count; ++i) {
        if (Colours[i].IsNil())
            continue;
        if (!ValidSurface(Colours[i], colourTex[i]) || (colourTex[i].Format->Flags & GLFmtDepth) ||
            !(colourTex[i].Desc.Usage & D3DUSAGE_RENDERTARGET))
            return D3DERR_INVALIDCALL;
        if (width == 0) {
            width = LevelExtent(colourTex[i].Desc.Width, Colours[i].Level);
            height = LevelExtent(colourTex[i].Desc.Height, Colours[i].Level);
        }
    }
    if (!DepthStencil.IsNil()) {
        if (!ValidSurface(DepthStencil, depthTex) || !(depthTex.Format->Flags & GLFmtDepth))
            return D3DERR_INVALIDCALL;
        if (width == 0) {
            width = LevelExtent(depthTex.Desc.Width, DepthStencil.Level);
            height = LevelExtent(depthTex.Desc.Height, DepthStencil.Level);
        }
    }
    GLenum drawBuffers[GLMaxColourTargets];
    // Runs over all eight places and not just Count, so that targets of an earlier call with more
    // entries are detached.
    for (uint32_t i = 0; i < GLMaxColourTargets; ++i) {
        const GLenum att = GL_COLOR_ATTACHMENT0 + i;
        if (i < Count && !Colours[i].IsNil()) {
            AttachSurface(ctx->DrawFBO, att, colourTex[i], Colours[i]);
            drawBuffers[i] = att;
            ctx->Colours[i] = Colours[i];
        } else {
            if (!ctx->Colours[i].IsNil())
                glNamedFramebufferTexture(ctx->DrawFBO, att, 0, 0);
            drawBuffers[i] = GL_NONE;
            ctx->Colours[i] = {};
        }
    }
    // Depth and stencil are both cleared first. Attaching a format without stencil sets the depth
    // part alone and would leave the stencil image of the previous target behind.
    glNamedFramebufferTexture(ctx->DrawFBO, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
    if (!DepthStencil.IsNil())
        AttachSurface(ctx->DrawFBO,
                      (depthTex.Format->Flags & GLFmtStencil) ? GL_DEPTH_STENCIL_ATTACHMENT
                                                              : GL_DEPTH_ATTACHMENT,
                      depthTex, DepthStencil);
    ctx->ColourCount = Count;
    ctx->DepthStencil = DepthStencil;
    // The list is in the order of the attachments, so output i of the fragment shader goes to
    // target i. With no colour target the single entry is GL_NONE, and no colour is written.
    glNamedFramebufferDrawBuffers(ctx->DrawFBO, static_cast<GLsizei>(std::max<uint32_t>(Count, 1)),
                                  drawBuffers);
    glBindFramebuffer(GL_FRAMEBUFFER, ctx->DrawFBO);
    if (width == 0)
        return D3D_OK; // nothing bound
    if (glCheckNamedFramebufferStatus(ctx->DrawFBO, GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return D3DERR_INVALIDCALL;
    // As with Direct3D, a new target gets a viewport of its whole size.
    TViewport vp;
    vp.Width = width;
    vp.Height = height;
    return SetViewport(vp);
}

// Clears the chosen parts within the viewport, the scissor and the optional rectangles. Since
// glClear obeys write masks and the scissor, the masks are opened first and the area is set
// through the scissor; the stored state is put back at the end. Depth and stencil flags are
// ignored while no depth surface is bound.
HRESULT TGLRenderDevice::Clear(uint32_t Flags, D3DCOLOR Colour, float Z, uint32_t Stencil, const TRect* Rects,
                               uint32_t RectCount) {
    TGLContextRec* ctx = Current();
    if (!ctx || (RectCount > 0 && !Rects))
        return D3DERR_INVALIDCALL;
    GLbitfield mask = 0;
    if (Flags & D3DCLEAR_TARGET) {
        float c[4];
        D3DColorToFloats(Colour, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if ((Flags & D3DCLEAR_ZBUFFER) && !ctx->DepthStencil.IsNil()) {
        glClearDepth(std::clamp(Z, 0.0f, 1.0f));
        glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if ((Flags & D3DCLEAR_STENCIL) && !ctx->DepthStencil.IsNil()) {
        glClearStencil(static_cast<GLint>(Stencil));
        glStencilMask(0xFFFFFFFF);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // The cleared area is the viewport, cut down by the scissor when it is on
    // and by each rectangle when rectangles are given.
    TRect area{static_cast<int32_t>(ctx->Viewport.X), static_cast<int32_t>(ctx->Viewport.Y),
               static_cast<int32_t>(ctx->Viewport.X + ctx->Viewport.Width),
               static_cast<int32_t>(ctx->Viewport.Y + ctx->Viewport.Height)};
    if (ctx->Raster.ScissorEnable)
        area = {std::max(area.Left, ctx->Scissor.Left), std::max(area.Top, ctx->Scissor.Top),
                std::min(area.Right, ctx->Scissor.Right), std::min(area.Bottom, ctx->Scissor.Bottom)};
    glEnable(GL_SCISSOR_TEST);
    // Without rectangles a single pass clears the whole area. If no flag had an effect the mask is
    // 0 and the loop does not run, but the state is still restored.
    const uint32_t passes = RectCount > 0 ? RectCount : 1;
    for (uint32_t i = 0; i < passes && mask != 0; ++i) {
        TRect r = area;
        // Each rectangle is cut to the area: with a viewport from 0 to 640, one from 600 to 700
        // clears 600 to 640.
        if (RectCount > 0)
            r = {std::max(area.Left, Rects[i].Left), std::max(area.Top, Rects[i].Top),
                 std::min(area.Right, Rects[i].Right), std::min(area.Bottom, Rects[i].Bottom)};
        // A rectangle that lies outside would leave a negative width or height, which glScissor
        // treats as an error, and the scissor of the previous pass would then be cleared again.
        if (r.Right <= r.Left || r.Bottom <= r.Top)
            continue;
        glScissor(r.Left, r.Top, r.Width(), r.Height());
        glClear(mask);
    }
    // Back to the render state.
    glScissor(ctx->Scissor.Left, ctx->Scissor.Top, ctx->Scissor.Width(), ctx->Scissor.Height());
    // The scissor was switched on above for every clear, so it goes off again unless the stored
    // state wants it.
    if (!ctx->Raster.ScissorEnable)
        glDisable(GL_SCISSOR_TEST);
    ApplyBlend(ctx->Blend);
    ApplyDepthStencil(ctx->DepthState);
    return D3D_OK;
}

// Y is passed on as it is, because PrepareContext makes row 0 the top row, as in Direct3D. The
// stored copy also bounds Clear and is restored by PresentToWindow.
HRESULT TGLRenderDevice::SetViewport(const TViewport& Viewport) {
    TGLContextRec* ctx = Current();
    if (!ctx)
        return D3DERR_INVALIDCALL;
    ctx->Viewport = Viewport;
    glViewport(static_cast<GLint>(Viewport.X), static_cast<GLint>(Viewport.Y),
               static_cast<GLsizei>(Viewport.Width), static_cast<GLsizei>(Viewport.Height));
    glDepthRangef(Viewport.MinZ, Viewport.MaxZ);
    return D3D_OK;
}

TViewport TGLRenderDevice::GetViewport() const {
    const TGLContextRec* ctx = Current();
    return ctx ? ctx->Viewport : TViewport{};
}

// Stored and passed on even while the scissor test is off; it takes effect when SetRasterizerState
// switches the test on. An empty rectangle is allowed and then clips everything away.
HRESULT TGLRenderDevice::SetScissorRect(const TRect& Rect) {
    TGLContextRec* ctx = Current();
    if (!ctx || Rect.Right < Rect.Left || Rect.Bottom < Rect.Top)
        return D3DERR_INVALIDCALL;
    ctx->Scissor = Rect;
    glScissor(Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
    return D3D_OK;
}

void TGLRenderDevice::ApplyBlend(const TBlendState& State) {
    if (State.Enable)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    // Without separate alpha the colour's factors and operation serve for alpha too. OpenGL is
    // always given both sets.
    const D3DBLEND srcA = State.SeparateAlpha ? State.SrcAlpha : State.Src;
    const D3DBLEND dstA = State.SeparateAlpha ? State.DestAlpha : State.Dest;
    const D3DBLENDOP opA = State.SeparateAlpha ? State.OpAlpha : State.Op;
    glBlendFuncSeparate(GLBlendFactor(State.Src), GLBlendFactor(State.Dest), GLBlendFactor(srcA),
                        GLBlendFactor(dstA));
    glBlendEquationSeparate(GLBlendOp(State.Op), GLBlendOp(opA));
    float f[4];
    D3DColorToFloats(State.BlendFactor, f);
    glBlendColor(f[0], f[1], f[2], f[3]);
    // The write mask works whether blending is on or off. Clear opens it for a moment, which is
    // why it calls this function again afterwards.
    glColorMask((State.WriteMask & D3DCOLORWRITEENABLE_RED) != 0,
                (State.WriteMask & D3DCOLORWRITEENABLE_GREEN) != 0,
                (State.WriteMask & D3DCOLORWRITEENABLE_BLUE) != 0,
                (State.WriteMask & D3DCOLORWRITEENABLE_ALPHA) != 0);
}

// While the depth test is off OpenGL writes no depth either, whatever the write flag says. To
// write depth without comparing, keep the test on with a function that always passes.
void TGLRenderDevice::ApplyDepthStencil(const TDepthStencilState& State) {
    if (State.DepthEnable)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glDepthMask(State.DepthWrite ? GL_TRUE : GL_FALSE);
    glDepthFunc(GLCompare(State.DepthFunc));
    if (State.StencilEnable)
        glEnable(GL_STENCIL_TEST);
    else
        glDisable(GL_STENCIL_TEST);
    glStencilFunc(GLCompare(State.StencilFunc), static_cast<GLint>(State.StencilRef), State.StencilReadMask);
    glStencilOp(GLStencilOp(State.StencilFail), GLStencilOp(State.StencilDepthFail),
                GLStencilOp(State.StencilPass));
    glStencilMask(State.StencilWriteMask);
}

void TGLRenderDevice::ApplyRaster(const TRasterizerState& State) {
    // Front faces are clockwise (glFrontFace at context creation), so
    // culling counter-clockwise faces culls back faces.
    if (State.Cull == D3DCULL_NONE) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        // Culling clockwise faces means culling the front faces here, because clockwise was made
        // the front.
        glCullFace(State.Cull == D3DCULL_CCW ? GL_BACK : GL_FRONT);
    }
    glPolygonMode(GL_FRONT_AND_BACK, State.Fill == D3DFILL_POINT       ? GL_POINT
                                     : State.Fill == D3DFILL_WIREFRAME ? GL_LINE
                                                                       : GL_FILL);
    if (State.ScissorEnable)
        glEnable(GL_SCISSOR_TEST);
    else
        glDisable(GL_SCISSOR_TEST);
    // OpenGL switches the offset separately for filled, line and point drawing, so all three
    // follow the state and the bias also works with wireframe. A depth bias of 0.0001 becomes
    // about 1678 units.
    if (State.DepthBias != 0.0f || State.SlopeScaleDepthBias != 0.0f) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glEnable(GL_POLYGON_OFFSET_LINE);
        glEnable(GL_POLYGON_OFFSET_POINT);
        // The bias is in depth units; OpenGL counts steps of a 24-bit buffer.
        glPolygonOffset(State.SlopeScaleDepthBias, State.DepthBias * 16777216.0f);
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_POLYGON_OFFSET_LINE);
        glDisable(GL_POLYGON_OFFSET_POINT);
    }
    if (State.MultisampleEnable)
        glEnable(GL_MULTISAMPLE);
    else
        glDisable(GL_MULTISAMPLE);
    // OpenGL reports an error for a point size of 0 or less, so smaller values are raised to 1.
    glPointSize(std::max(State.PointSize, 1.0f));
}

HRESULT TGLRenderDevice::SetBlendState(const TBlendState& State) {
    TGLContextRec* ctx = Current();
    if (!ctx)
        return D3DERR_INVALIDCALL;
    ctx->Blend = State;
    ApplyBlend(State);
    return D3D_OK;
}

HRESULT TGLRenderDevice::SetDepthStencilState(const TDepthStencilState& State) {
    TGLContextRec* ctx = Current();
    if (!ctx)
        return D3DERR_INVALIDCALL;
    ctx->DepthState = State;
    ApplyDepthStencil(State);
    return D3D_OK;
}

// Gives the driver Count elements of a uniform of program P.
void GLSendUniform(GLuint P, int32_t Location, TUniformType Type, bool Transpose, uint32_t Count,
                   const void* Data) {
    // The glProgramUniform calls write into the named program without binding it, so the program
    // in use stays the same.
    const auto n = static_cast<GLsizei>(Count);
    const auto* f = static_cast<const GLfloat*>(Data);
    const auto* i = static_cast<const GLint*>(Data);
    switch (Type) {
    case TUniformType::Float:
        glProgramUniform1fv(P, Location, n, f);
        break;
    case TUniformType::Vec2:
        glProgramUniform2fv(P, Location, n, f);
        break;
    case TUniformType::Vec3:
        glProgramUniform3fv(P, Location, n, f);
        break;
    case TUniformType::Vec4:
        glProgramUniform4fv(P, Location, n, f);
        break;
    case TUniformType::Int:
    case TUniformType::Bool:
    case TUniformType::Sampler2D:
    case TUniformType::SamplerCube:
    case TUniformType::Sampler3D:
    case TUniformType::Sampler2DShadow:
    case TUniformType::Sampler2DMS:
        glProgramUniform1iv(P, Location, n, i);
        break;
    // Unsigned values need their own call, because OpenGL refuses the signed one for an unsigned
    // uniform.
    case TUniformType::UInt:
        glProgramUniform1uiv(P, Location, n, static_cast<const GLuint*>(Data));
        break;
    case TUniformType::IVec2:
        glProgramUniform2iv(P, Location, n, i);
        break;
    case TUniformType::IVec3:
        glProgramUniform3iv(P, Location, n, i);
        break;
    case TUniformType::IVec4:
        glProgramUniform4iv(P, Location, n, i);
        break;
    // Goes out untransposed whatever Transpose says. SetUniform passes false, and
    // SetUniformMatrix4, which can transpose, works on 4 by 4 matrices alone.
    case TUniformType::Mat3:
        glProgramUniformMatrix3fv(P, Location, n, GL_FALSE, f);
        break;
    case TUniformType::Mat4:
        glProgramUniformMatrix4fv(P, Location, n, Transpose ? GL_TRUE : GL_FALSE, f);
        break;
    case TUniformType::Other:
        break;
    }
}

// Makes the current context take every value the program holds. A context
// keeps its own copy of a program's uniforms and refreshes it only for a
// value it sees change, so a value another context set meanwhile to what
// this one gives now (skipped as unchanged, here or by the driver) would
// stay the old one: each remembered value goes to the driver once changed
// in its lowest bit and then as it is.
void GLRefreshUniforms(const TGLProgramRec& Program) {
    for (size_t location = 0; location < Program.UniformValues.size(); ++location) {
        const std::vector<uint8_t>& kept = Program.UniformValues[location];
        // An empty entry is a location whose value was never set or was forgotten after part of an
        // array was set; there is nothing to repeat for it.
        if (kept.size() < 2)
            continue;
        // The form byte holds the transpose mark in bit 7 and the uniform type below it, as
        // SetUniformMatrix4 puts them together. The number of enumerators of TUniformType has to
        // stay within 7 bits for this.
        const bool transpose = (kept[0] & 0x80u) != 0;
        const auto type = static_cast<TUniformType>(kept[0] & 0x7Fu);
        const uint32_t element = GLUniformElementBytes(type);
        const size_t bytes = kept.size() - 1;
        if (element == 0 || bytes % element != 0)
            continue;
        // The element count is not stored but follows from the size: 64 bytes kept as Vec4 are 4
        // elements.
        const auto count = static_cast<uint32_t>(bytes / element);
        std::vector<uint8_t> changed(kept.begin() + 1, kept.end());
        // On a little-endian machine 1.0f is 00 00 80 3F; with the lowest bit turned it is 01 00
        // 80 3F, the next larger float. One differing byte is enough to make the whole upload
        // count as a change, and the second upload sets the true value.
        changed[0] ^= 1u;
        GLSendUniform(Program.Name, static_cast<int32_t>(location), type, transpose, count, changed.data());
        GLSendUniform(Program.Name, static_cast<int32_t>(location), type, transpose, count, kept.data() + 1);
    }
}

HRESULT TGLRenderDevice::SetRasterizerState(const TRasterizerState& State) {
    TGLContextRec* ctx = Current();
    if (!ctx)
        return D3DERR_INVALIDCALL;
    ctx->Raster = State;
    ApplyRaster(State);
    return D3D_OK;
}

// A nil handle unbinds the program. Otherwise the refresh and the note of the new context happen
// under one lock, so no other thread can set a uniform between the two.
HRESULT TGLRenderDevice::SetProgram(TProgramHandle Program) {
    if (!Current())
        return D3DERR_INVALIDCALL;
    if (Program.IsNil()) {
        glUseProgram(0);
        return D3D_OK;
    }
    GLuint name = 0;
    {
        std::lock_guard<std::mutex> lock(FLock);
        const auto it = FPrograms.find(Program.Id);
        if (it != FPrograms.end()) {
            name = it->second.Name;
            // Used last by another context: this one takes what the program
            // holds now.
            if (name && it->second.Context != Current())
                GLRefreshUniforms(it->second);
            it->second.Context = Current();
        }
    }
    if (!name)
        return D3DERR_INVALIDCALL;
    glUseProgram(name);
    return D3D_OK;
}

// Data holds Count tightly packed elements of Type. D3D_OK is also the answer when nothing was
// sent, because the program does not use the uniform or holds the value already. The program need
// not be the one in use.
HRESULT TGLRenderDevice::SetUniform(TProgramHandle Program, int32_t Location, TUniformType Type,
                                    uint32_t Count, const void* Data) {
    if (!Current() || !Data || Count == 0)
        return D3DERR_INVALIDCALL;
    // The value is remembered and given to the driver under the lock, so
    // that what is remembered is what the program holds.
    std::lock_guard<std::mutex> lock(FLock);
    const auto it = FPrograms.find(Program.Id);
    if (it == FPrograms.end() || !it->second.Name)
        return D3DERR_INVALIDCALL;
    const GLuint p = it->second.Name;
    // Set from another context than the one that bound it last: every
    // context takes the program's values again when it binds it next.
    if (it->second.Context != Current())
        it->second.Context = nullptr;
    if (Location < 0)
        return D3D_OK; // not used by the program
    const uint32_t element = GLUniformElementBytes(Type);
    if (element == 0)
        return D3DERR_INVALIDCALL;
    // For an array, Count has to cover all of its elements if the value is to be remembered.
    // Setting it in parts is allowed but goes to the driver each time.
    if (!GLUniformChanged(it->second, Location, Count, static_cast<uint8_t>(Type), Data,
                          size_t(element) * Count))
        return D3D_OK;
    GLSendUniform(p, Location, Type, false, Count, Data);
    return D3D_OK;
}

HRESULT TGLRenderDevice::SetUniformMatrix4(TProgramHandle Program, int32_t Location, uint32_t Count,
                                           const float* Data, bool Transpose) {
    if (!Current() || !Data || Count == 0)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(FLock);
    const auto it = FPrograms.find(Program.Id);
    if (it == FPrograms.end() || !it->second.Name)
        return D3DERR_INVALIDCALL;
    if (it->second.Context != Current())
        it->second.Context = nullptr;
    // A transposed upload is another value than the same floats untransposed.
    const uint8_t form = static_cast<uint8_t>(TUniformType::Mat4) | (Transpose ? 0x80u : 0u);
    // A matrix has 16 floats, hence 64 bytes each. A negative location is accepted and ignored, as
    // in SetUniform.
    if (Location >= 0 && GLUniformChanged(it->second, Location, Count, form, Data, size_t(Count) * 64))
        glProgramUniformMatrix4fv(it->second.Name, Location, static_cast<GLsizei>(Count),
                                  Transpose ? GL_TRUE : GL_FALSE, Data);
    return D3D_OK;
}

// A nil buffer clears the binding point. A size of 0 binds the rest of the buffer: an offset of
// 256 into 1000 bytes binds 744. OpenGL wants the offset to be a multiple of its uniform buffer
// alignment, and that is left to the caller.
HRESULT TGLRenderDevice::SetUniformBuffer(uint32_t Binding, TBufferHandle Buffer, uint32_t Offset,
                                          uint32_t Size) {
    if (!Current())
        return D3DERR_INVALIDCALL;
    if (Buffer.IsNil()) {
        glBindBufferBase(GL_UNIFORM_BUFFER, Binding, 0);
        return D3D_OK;
    }
    TGLBufferRec buf;
    if (!LookupBuffer(Buffer, buf) || static_cast<uint64_t>(Offset) + Size > buf.Desc.Size)
        return D3DERR_INVALIDCALL;
    glBindBufferRange(GL_UNIFORM_BUFFER, Binding, buf.Name, Offset,
                      Size == 0 ? buf.Desc.Size - Offset : Size);
    return D3D_OK;
}

// Nil unbinds the unit. An unknown handle is refused before any GL call, so the unit keeps the
// texture it had.
HRESULT TGLRenderDevice::SetTexture(uint32_t Unit, TTextureHandle Texture) {
    if (!Current() || Unit >= FInfo.MaxTextureUnits)
        return D3DERR_INVALIDCALL;
    if (Texture.IsNil()) {
        glBindTextureUnit(Unit, 0);
        return D3D_OK;
    }
    TGLTextureRec tex;
    if (!LookupTexture(Texture, tex))
        return D3DERR_INVALIDCALL;
    glBindTextureUnit(Unit, tex.Name);
    return D3D_OK;
}

// A nil sampler binds 0, and the unit then uses the filter settings that CreateTexture gave the
// texture itself.
HRESULT TGLRenderDevice::SetSampler(uint32_t Unit, TSamplerHandle Sampler) {
    if (!Current() || Unit >= FInfo.MaxTextureUnits)
        return D3DERR_INVALIDCALL;
    GLuint name = 0;
    if (!Sampler.IsNil()) {
        std::lock_guard<std::mutex> lock(FLock);
        const auto it = FSamplers.find(Sampler.Id);
        if (it == FSamplers.end())
            return D3DERR_INVALIDCALL;
        name = it->second;
    }
    glBindSampler(Unit, name);
    return D3D_OK;
}

// Only stores the handle: the layout becomes a vertex array together with the streams, so nothing
// can be set up before the next draw.
HRESULT TGLRenderDevice::SetVertexLayout(TVertexLayoutHandle Layout) {
    TGLContextRec* ctx = Current();
    if (!ctx)
        return D3DERR_INVALIDCALL;
    if (!Layout.IsNil()) {
        std::lock_guard<std::mutex> lock(FLock);
        if (!FLayouts.count(Layout.Id))
            return D3DERR_INVALIDCALL;
    }
    ctx->Layout = Layout;
    return D3D_OK;
}

// Makes no GL call. A binding for a stream that the layout does not read is kept but does not
// enter the vertex array key, so it leads to no new array.
HRESULT TGLRenderDevice::SetVertexBuffer(uint32_t Stream, TBufferHandle Buffer, uint32_t Offset,
                                         uint32_t Stride) {
    TGLContextRec* ctx = Current();
    if (!ctx || Stream >= GLMaxStreams)
        return D3DERR_INVALIDCALL;
    if (!Buffer.IsNil()) {
        TGLBufferRec buf;
        if (!LookupBuffer(Buffer, buf) || buf.Desc.Kind != TBufferKind::Vertex)
            return D3DERR_INVALIDCALL;
    }
    ctx->Streams[Stream] = {Buffer, Offset, Stride};
    return D3D_OK;
}

// The format is checked first, so a nil buffer needs a valid index format as well. The format is
// used by DrawIndexedPrimitive and is not part of the vertex array.
HRESULT TGLRenderDevice::SetIndexBuffer(TBufferHandle Buffer, D3DFORMAT Format) {
    TGLContextRec* ctx = Current();
    if (!ctx || (Format != D3DFMT_INDEX16 && Format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    if (!Buffer.IsNil()) {
        TGLBufferRec buf;
        if (!LookupBuffer(Buffer, buf) || buf.Desc.Kind != TBufferKind::Index)
            return D3DERR_INVALIDCALL;
    }
    ctx->IndexBuffer = Buffer;
    ctx->IndexFormat = Format;
    return D3D_OK;
}

// Entry is set only when a name is returned. It points into the map, whose elements stay in place
// when others are added, so it is valid until that array is erased. The layout and buffer names
// are copied under the lock and the GL calls are made without it.
GLuint TGLRenderDevice::VertexArrayFor(TGLContextRec& Ctx, const TGLVertexArrayKey& Key, TGLVertexArray*& Entry) {
    const auto it = Ctx.VertexArrays.find(Key);
    if (it != Ctx.VertexArrays.end()) {
        Entry = &it->second;
        return it->second.Name;
    }
    std::vector<TVertexElement> elements;
    std::array<GLuint, GLMaxStreams> names{};
    // Set before the buffers are looked up under the lock, so that a buffer
    // released meanwhile is either not found here or reported to this
    // context.
    Ctx.HasVertexArrays.store(true, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(FLock);
        const auto l = FLayouts.find(Key.Layout);
        if (l == FLayouts.end())
            return 0;
        elements = l->second;
        // Skipped for draws from memory, where the key stands for the context's own stream buffer,
        // which has no entry in the table.
        for (uint32_t m = Key.UsedStreams, s = 0; m && !Key.StreamBuffer; m >>= 1, ++s) {
            const uint32_t id = Key.Streams[s * 3];
            if (!(m & 1u) || id == 0)
                continue;
            const auto b = FBuffers.find(id);
            if (b == FBuffers.end())
                return 0;
            names[s] = b->second.Name;
        }
    }
    GLuint vao = 0;
    glCreateVertexArrays(1, &vao);
    // An attribute gets its format by location and is tied to a binding point with the number of
    // its stream. The buffers are attached to those binding points below, so several attributes of
    // one stream share a single buffer binding.
    for (const auto& e : elements) {
        TGLAttribFormat f{};
        GLVertexFormat(e.Type, f);
        const auto loc = static_cast<GLuint>(VertexAttributeLocation(e.Usage, e.UsageIndex));
        glEnableVertexArrayAttrib(vao, loc);
        glVertexArrayAttribFormat(vao, loc, f.Size, f.Type, f.Normalized, e.Offset);
        glVertexArrayAttribBinding(vao, loc, e.Stream);
    }
    if (Key.StreamBuffer) {
        // The place 2 is the stride of stream 0, which PrepareDraw fills with the stride of the
        // draw call.
        glVertexArrayVertexBuffer(vao, 0, Ctx.StreamBuffer, 0, static_cast<GLsizei>(Key.Streams[2]));
    } else {
        for (uint32_t m = Key.UsedStreams, s = 0; m; m >>= 1, ++s)
            if (m & 1u)
                glVertexArrayVertexBuffer(vao, s, names[s], Key.Streams[s * 3 + 1],
                                          static_cast<GLsizei>(Key.Streams[s * 3 + 2]));
    }
    // The new array starts without an index buffer, which the 0 records; PrepareDraw attaches one
    // if the context has it set.
    Entry = &Ctx.VertexArrays.emplace(Key, TGLVertexArray{vao, 0}).first->second;
    return vao;
}

// Comes before every draw. It drops arrays of released buffers, learns which streams the layout
// reads, builds the key, gets the array for it, brings its index buffer up to date and binds it.
// Any draw that fails here has issued no drawing command.
HRESULT TGLRenderDevice::PrepareDraw(TGLContextRec& Ctx, bool UseStreamBuffer, uint32_t UPStride) {
    if (Ctx.Layout.IsNil())
        return D3DERR_INVALIDCALL;
    if (Ctx.HasReleasedBuffers.load(std::memory_order_acquire)) {
        std::vector<uint32_t> released;
        {
            std::lock_guard<std::mutex> lock(FLock);
            released.swap(Ctx.ReleasedBuffers);
            // Lowered under the same lock as the swap. An id that another thread queues afterwards
            // raises the flag again and is handled at the next draw.
            Ctx.HasReleasedBuffers.store(false, std::memory_order_relaxed);
        }
        ForgetVertexArraysOf(Ctx, released);
    }
    // A layout does not change once it is made, so its mask is worked out once for each context.
    // Elements on the streams 0 and 2 give 1 | 4 = 5.
    auto streams = Ctx.LayoutStreams.find(Ctx.Layout.Id);
    if (streams == Ctx.LayoutStreams.end()) {
        uint32_t mask = 0;
        {
            std::lock_guard<std::mutex> lock(FLock);
            const auto l = FLayouts.find(Ctx.Layout.Id);
            if (l == FLayouts.end())
                return D3DERR_INVALIDCALL;
            for (const auto& e : l->second)
                mask |= 1u << e.Stream;
        }
        streams = Ctx.LayoutStreams.emplace(Ctx.Layout.Id, mask).first;
    }
    TGLVertexArrayKey key;
    key.Layout = Ctx.Layout.Id;
    // The key holds the layout and the stride but nothing of the streams set by SetVertexBuffer.
    // Repeated draws from memory with the same layout and stride share one array, although the
    // contents of the buffer change each time.
    if (UseStreamBuffer) {
        key.StreamBuffer = 1;
        key.UsedStreams = 1;
        key.Streams[2] = UPStride;
    } else {
        key.UsedStreams = streams->second;
        for (uint32_t m = key.UsedStreams, s = 0; m; m >>= 1, ++s)
            if (m & 1u) {
                const TGLStreamBinding& b = Ctx.Streams[s];
                key.Streams[s * 3] = b.Buffer.Id;
                key.Streams[s * 3 + 1] = b.Offset;
                key.Streams[s * 3 + 2] = b.Stride;
            }
    }
    TGLVertexArray* entry = nullptr;
    const GLuint vao = VertexArrayFor(Ctx, key, entry);
    if (!vao)
        return D3DERR_INVALIDCALL;
    // The array keeps its element buffer between draws, so it is touched only when another one is
    // wanted. If the buffer is not found, 0 is recorded, and the next draw looks for it again.
    if (entry->IndexBuffer != Ctx.IndexBuffer.Id) {
        GLuint index = 0;
        TGLBufferRec buf;
        if (!Ctx.IndexBuffer.IsNil() && LookupBuffer(Ctx.IndexBuffer, buf))
            index = buf.Name;
        glVertexArrayElementBuffer(vao, index);
        entry->IndexBuffer = index ? Ctx.IndexBuffer.Id : 0;
    }
    glBindVertexArray(vao);
    return D3D_OK;
}

// A count of 0 vertices is a success without any GL call, and it is tested before the layout, so
// such a draw succeeds even when no layout is set.
HRESULT TGLRenderDevice::DrawPrimitive(D3DPRIMITIVETYPE Type, uint32_t StartVertex, uint32_t PrimitiveCount) {
    TGLContextRec* ctx = Current();
    if (!ctx)
        return D3DERR_INVALIDCALL;
    const uint32_t count = PrimitiveVertexCount(Type, PrimitiveCount);
    if (count == 0)
        return D3D_OK;
    const HRESULT hr = PrepareDraw(*ctx, false, 0);
    if (FAILED(hr))
        return hr;
    glDrawArrays(GLPrimitive(Type), static_cast<GLint>(StartVertex), static_cast<GLsizei>(count));
    return D3D_OK;
}

HRESULT TGLRenderDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE Type, int32_t BaseVertex, uint32_t StartIndex,
                                              uint32_t PrimitiveCount) {
    TGLContextRec* ctx = Current();
    if (!ctx || ctx->IndexBuffer.IsNil())
        return D3DERR_INVALIDCALL;
    const uint32_t count = PrimitiveVertexCount(Type, PrimitiveCount);
    if (count == 0)
        return D3D_OK;
    const HRESULT hr = PrepareDraw(*ctx, false, 0);
    if (FAILED(hr))
        return hr;
    const bool wide = ctx->IndexFormat == D3DFMT_INDEX32;
    // OpenGL takes the start as a byte offset into the element buffer, passed as a pointer: index
    // 100 lies at byte 200 with 16-bit indices and at 400 with 32-bit ones. BaseVertex is added to
    // each index after it has been read.
    const uintptr_t offset = static_cast<uintptr_t>(StartIndex) * (wide ? 4u : 2u);
    glDrawElementsBaseVertex(GLPrimitive(Type), static_cast<GLsizei>(count),
                             wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(offset), BaseVertex);
    return D3D_OK;
}

// Copies the vertices into the context's stream buffer, so the caller's memory is free again on
// return. The streams set by SetVertexBuffer are not altered and apply again at the next ordinary
// draw. Vertices has to hold the vertex count times Stride bytes.
HRESULT TGLRenderDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE Type, uint32_t PrimitiveCount, const void* Vertices,
                                         uint32_t Stride) {
    TGLContextRec* ctx = Current();
    if (!ctx || !Vertices || Stride == 0)
        return D3DERR_INVALIDCALL;
    const uint32_t count = PrimitiveVertexCount(Type, PrimitiveCount);
    if (count == 0)
        return D3D_OK;
    // A fresh store each time, so the driver need not wait for the last draw.
    glNamedBufferData(ctx->StreamBuffer, static_cast<GLsizeiptr>(count) * Stride, Vertices, GL_STREAM_DRAW);
    const HRESULT hr = PrepareDraw(*ctx, true, Stride);
    if (FAILED(hr))
        return hr;
    glDrawArrays(GLPrimitive(Type), 0, static_cast<GLsizei>(count));
    return D3D_OK;
}

// Sends queued commands to the GPU without waiting for them, whereas Finish below returns only
// when they are done. Without a current context both do nothing.
void TGLRenderDevice::Flush() {
    if (Current())
        glFlush();
}

void TGLRenderDevice::Finish() {
    if (Current())
        glFinish();
}

} // namespace

// ---------------------------------------------------------------------------
// Window surfaces.

HRESULT TGLRenderDevice::CreateWindowSurface(uintptr_t NativeWindow, TWindowSurfaceHandle& Surface) {
    Surface = {};
    Display* x;
    {
        std::lock_guard<std::mutex> lock(GLDisplayLock);
        // The X connection exists only if the shared display was opened on an X server. It stays
        // open after the lock is released, because this device counts as one of the display's
        // users until it is destroyed.
        x = GLDisplay == FDisplay ? GLXDisplay : nullptr;
    }
    // The surfaceless display has no windows.
    if (!x || NativeWindow == 0)
        return D3DERR_NOTAVAILABLE;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x, static_cast<Window>(NativeWindow), &attributes) || !attributes.visual)
        return D3DERR_INVALIDCALL;
    // The surface has to use a configuration with the same visual as the window, so the window
    // itself is asked rather than a default being assumed.
    const auto visual = static_cast<EGLint>(XVisualIDFromVisual(attributes.visual));
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                             EGL_RED_SIZE,     8,              EGL_GREEN_SIZE,      8,
                             EGL_BLUE_SIZE,    8,              EGL_NONE};
    EGLint count = 0;
    // A null list asks for the number of matching configurations only; the second call fetches
    // them.
    eglChooseConfig(FDisplay, wanted, nullptr, 0, &count);
    std::vector<EGLConfig> configs(static_cast<size_t>(std::max(count, 0)));
    if (count > 0)
        eglChooseConfig(FDisplay, wanted, configs.data(), count, &count);
    // Of the configurations of the window's visual the one without alpha
    // and without buffers of its own (depth, stencil, samples): the window
    // only receives finished pictures, and without alpha it shows them
    // opaque whatever alpha they carry (a compositing X server would
    // otherwise blend a window of an alpha visual with what lies below).
    EGLConfig config = nullptr;
    EGLint best = 0;
    for (EGLConfig c : configs) {
        EGLint id = 0;
        if (!eglGetConfigAttrib(FDisplay, c, EGL_NATIVE_VISUAL_ID, &id) || id != visual)
            continue;
        EGLint alpha = 0, depth = 0, stencil = 0, samples = 0;
        eglGetConfigAttrib(FDisplay, c, EGL_ALPHA_SIZE, &alpha);
        eglGetConfigAttrib(FDisplay, c, EGL_DEPTH_SIZE, &depth);
        eglGetConfigAttrib(FDisplay, c, EGL_STENCIL_SIZE, &stencil);
        eglGetConfigAttrib(FDisplay, c, EGL_SAMPLES, &samples);
        // The alpha penalty of 1048576 outweighs whatever the other parts add up to. Without alpha
        // but with 24 bits of depth and 8 of stencil a configuration scores 32 and still beats one
        // with alpha and nothing else. Of equal scores the first one found stays.
        const EGLint extra = (alpha > 0 ? 1 << 20 : 0) + depth + stencil + samples;
        if (!config || extra < best) {
            config = c;
            best = extra;
        }
    }
    if (!config)
        return D3DERR_NOTAVAILABLE;
    // The X11 platform call wants the address of the window id and not the id itself, hence the
    // variable.
    Window window = static_cast<Window>(NativeWindow);
    EGLSurface created = eglCreatePlatformWindowSurfaceEXT(FDisplay, config, &window, nullptr);
    if (created == EGL_NO_SURFACE)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(FLock);
    const uint32_t id = FNextId++;
    FWindowSurfaces[id] = TGLWindowSurfaceRec{created, NativeWindow};
    Surface = TWindowSurfaceHandle{id};
    return D3D_OK;
}

void TGLRenderDevice::ReleaseWindowSurface(TWindowSurfaceHandle Surface) {
    EGLSurface surface = EGL_NO_SURFACE;
    {
        std::lock_guard<std::mutex> lock(FLock);
        const auto it = FWindowSurfaces.find(Surface.Id);
        if (it == FWindowSurfaces.end())
            return;
        surface = it->second.Surface;
        FWindowSurfaces.erase(it);
    }
    // EGL frees a surface that is current somewhere once it is released.
    eglDestroySurface(FDisplay, surface);
}

// Binds the window's surface to the current context, blits the picture into its back buffer,
// swaps, and goes back to having no surface. The context stays the same throughout, so the
// thread's slot needs no change. Multisample sources are refused, so they have to be resolved with
// StretchRect first.
HRESULT TGLRenderDevice::PresentToWindow(TWindowSurfaceHandle Surface, const TSurfaceRef& Source,
                                         const TRect& SourceRect, uint32_t WindowWidth, uint32_t WindowHeight,
                                         uint32_t SyncInterval) {
    TGLContextRec* ctx = Current();
    if (!ctx)
        return D3DERR_INVALIDCALL;
    EGLSurface surface = EGL_NO_SURFACE;
    TGLTextureRec texture;
    {
        std::lock_guard<std::mutex> lock(FLock);
        const auto it = FWindowSurfaces.find(Surface.Id);
        if (it == FWindowSurfaces.end())
            return D3DERR_INVALIDCALL;
        surface = it->second.Surface;
    }
    if (!ValidSurface(Source, texture) || texture.Samples > 0)
        return D3DERR_INVALIDCALL;
    if (!GLBindContext(FDisplay, surface, ctx->Context))
        return D3DERR_DEVICELOST;
    AttachSurface(ctx->BlitReadFBO, GL_COLOR_ATTACHMENT0, texture, Source);
    glNamedFramebufferReadBuffer(ctx->BlitReadFBO, GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, ctx->BlitReadFBO);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The context may last have drawn to another surface's buffer.
    glDrawBuffer(GL_BACK);
    // The scissor of the render state would clip the blit into the window; it is switched on again
    // at the end if the state asks for it.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, static_cast<GLsizei>(WindowWidth), static_cast<GLsizei>(WindowHeight));
    // Row 0 of the image is its top row; the window's row 0 is its bottom.
    glBlitFramebuffer(SourceRect.Left, SourceRect.Top, SourceRect.Right, SourceRect.Bottom, 0,
                      static_cast<GLint>(WindowHeight), static_cast<GLint>(WindowWidth), 0, GL_COLOR_BUFFER_BIT,
                      GL_LINEAR);
    // The interval applies to the surface that is current on the thread, so it is set after the
    // binding. 0 shows the picture without waiting, and 1 waits for a refresh of the screen.
    eglSwapInterval(FDisplay, static_cast<EGLint>(SyncInterval));
    // The outcome is kept and answered at the end, so the context gets its own state back after a
    // failed swap as well.
    const bool shown = eglSwapBuffers(FDisplay, surface);
    {
        // The picture goes out through the device's own X connection.
        std::lock_guard<std::mutex> lock(GLDisplayLock);
        if (GLXDisplay && GLDisplay == FDisplay)
            XFlush(GLXDisplay);
    }
    GLBindContext(FDisplay, EGL_NO_SURFACE, ctx->Context);
    // Give the context its own state back.
    glBindFramebuffer(GL_FRAMEBUFFER, ctx->DrawFBO);
    glViewport(static_cast<GLint>(ctx->Viewport.X), static_cast<GLint>(ctx->Viewport.Y),
               static_cast<GLsizei>(ctx->Viewport.Width), static_cast<GLsizei>(ctx->Viewport.Height));
    if (ctx->Raster.ScissorEnable)
        glEnable(GL_SCISSOR_TEST);
    return shown ? D3D_OK : D3DERR_DEVICELOST;
}

// The driver can be asked only through a current context; a thread without one gets D3D_OK.
HRESULT TGLRenderDevice::ResetStatus() const {
    if (!Current())
        return D3D_OK;
    return glGetGraphicsResetStatus() == GL_NO_ERROR ? D3D_OK : D3DERR_DEVICELOST;
}

// The caller owns the device and has its main context current on the calling thread. If opening
// fails, the half-built device is destroyed here, its destructor undoes the steps already taken,
// and ErrorText tells the reason.
std::unique_ptr<TRenderDevice> CreateGLRenderDevice(const TGLRenderDeviceOptions& Options,
                                                    QString& ErrorText) {
    ErrorText.clear();
    auto device = std::make_unique<TGLRenderDevice>(Options);
    if (!device->Open(ErrorText))
        return nullptr;
    return device;
}

QString GLInternalFormatName(D3DFORMAT Format) {
    const TGLFormatEntry* entry = FindGLFormat(Format);
    if (!entry)
        return {};
    switch (entry->Internal) {
// The # operator takes its argument as written and does not expand it, so the text is the
// constant's name, while the case label above it uses the constant's value.
#define MARLITH_GL_NAME(N)                                                                                      \
    case N:                                                                                                    \
        return QStringLiteral(#N);
        MARLITH_GL_NAME(GL_RGBA8)
        MARLITH_GL_NAME(GL_RGB8)
        MARLITH_GL_NAME(GL_RGBA4)
        MARLITH_GL_NAME(GL_RGB5_A1)
        MARLITH_GL_NAME(GL_RGB565)
        MARLITH_GL_NAME(GL_RGB10_A2)
        MARLITH_GL_NAME(GL_RGBA16)
        MARLITH_GL_NAME(GL_RGBA16F)
        MARLITH_GL_NAME(GL_RGBA32F)
        MARLITH_GL_NAME(GL_RGBA8_SNORM)
        MARLITH_GL_NAME(GL_RGBA16_SNORM)
        MARLITH_GL_NAME(GL_R8)
        MARLITH_GL_NAME(GL_R16)
        MARLITH_GL_NAME(GL_R16F)
        MARLITH_GL_NAME(GL_R32F)
        MARLITH_GL_NAME(GL_RG8)
        MARLITH_GL_NAME(GL_RG16)
        MARLITH_GL_NAME(GL_RG16F)
        MARLITH_GL_NAME(GL_RG32F)
        MARLITH_GL_NAME(GL_RG8_SNORM)
        MARLITH_GL_NAME(GL_RG16_SNORM)
        MARLITH_GL_NAME(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT)
        MARLITH_GL_NAME(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT)
        MARLITH_GL_NAME(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT)
        MARLITH_GL_NAME(GL_DEPTH24_STENCIL8)
        MARLITH_GL_NAME(GL_DEPTH_COMPONENT16)
        MARLITH_GL_NAME(GL_DEPTH_COMPONENT24)
        MARLITH_GL_NAME(GL_DEPTH_COMPONENT32)
        MARLITH_GL_NAME(GL_DEPTH_COMPONENT32F)
#undef MARLITH_GL_NAME
    default:
        // For an internal format without a line above, the number itself is shown in hexadecimal
        // capitals: 0x8c43 gives "GL 0x8C43". The list so stays readable when the format table
        // gains a row first.
        return QStringLiteral("GL 0x") + QString::number(entry->Internal, 16).toUpper();
    }
}

} // namespace marlith::gl
