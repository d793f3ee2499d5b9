/*
 * Supplies compile-time constants and a few constexpr helpers, and holds no state of its own.
 * Results are built from a 16-bit code plus a fixed upper half whose top bit decides between
 * failure and success, and FAILED and SUCCEEDED read that bit as the sign. Formats are plain
 * 32-bit numbers, so small numbers and four-character codes share one type. The enums are unscoped
 * with a fixed underlying type, so their values convert to integers without a cast and a variable
 * can also hold a number that has no name here.
 */
#pragma once

// The render vocabulary of the program: result codes, surface formats, usages
// and the option values of render states. The numbers are those the renderer
// logs and that stored settings and effect files name, so they keep their
// historical values; the render device maps them to OpenGL.

#include <cstdint>

namespace marlith {

// ---------------------------------------------------------------------------
// Result codes. Negative values are failures.
using HRESULT = int32_t;

// Takes the value unsigned because a literal such as 0x80004005 does not fit a signed 32-bit
// integer. The cast keeps the bits, which gives -2147467259 for that literal.
constexpr HRESULT MakeResult(uint32_t Value) {
    return static_cast<HRESULT>(Value);
}
// Tests the sign alone, so a code that has no name here is still sorted correctly.
inline constexpr bool FAILED(HRESULT Result) {
    return Result < 0;
}
// Wider than a comparison with S_OK: S_FALSE (1) and the positive status codes below count as
// success too.
inline constexpr bool SUCCEEDED(HRESULT Result) {
    return Result >= 0;
}

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
// Same number as S_OK, so the two cannot both be case labels of one switch.
inline constexpr HRESULT D3D_OK = 0;
inline constexpr HRESULT E_NOTIMPL = MakeResult(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = MakeResult(0x80004002u);
inline constexpr HRESULT E_POINTER = MakeResult(0x80004003u);
inline constexpr HRESULT E_ABORT = MakeResult(0x80004004u);
inline constexpr HRESULT E_FAIL = MakeResult(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = MakeResult(0x8000FFFFu);
inline constexpr HRESULT E_PENDING = MakeResult(0x8000000Au);
inline constexpr HRESULT E_ACCESSDENIED = MakeResult(0x80070005u);
inline constexpr HRESULT E_HANDLE = MakeResult(0x80070006u);
inline constexpr HRESULT E_OUTOFMEMORY = MakeResult(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = MakeResult(0x80070057u);

// The code must stay below 0x10000, or its bits would run into the fixed upper half. For example
// 2156 is 0x86C and gives 0x8876086C, which is negative.
constexpr HRESULT MakeD3DResult(uint32_t Code) {
    return MakeResult(0x88760000u | Code);
}
// Same layout as MakeD3DResult with the top bit clear: 2159 is 0x86F and gives 0x0876086F, which
// is positive and passes SUCCEEDED.
constexpr HRESULT MakeD3DStatus(uint32_t Code) {
    return MakeResult(0x08760000u | Code);
}

inline constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = MakeD3DResult(2072);
inline constexpr HRESULT D3DERR_UNSUPPORTEDCOLOROPERATION = MakeD3DResult(2073);
inline constexpr HRESULT D3DERR_UNSUPPORTEDCOLORARG = MakeD3DResult(2074);
inline constexpr HRESULT D3DERR_UNSUPPORTEDALPHAOPERATION = MakeD3DResult(2075);
inline constexpr HRESULT D3DERR_UNSUPPORTEDALPHAARG = MakeD3DResult(2076);
inline constexpr HRESULT D3DERR_TOOMANYOPERATIONS = MakeD3DResult(2077);
inline constexpr HRESULT D3DERR_CONFLICTINGTEXTUREFILTER = MakeD3DResult(2078);
inline constexpr HRESULT D3DERR_UNSUPPORTEDFACTORVALUE = MakeD3DResult(2079);
inline constexpr HRESULT D3DERR_CONFLICTINGRENDERSTATE = MakeD3DResult(2081);
inline constexpr HRESULT D3DERR_UNSUPPORTEDTEXTUREFILTER = MakeD3DResult(2082);
inline constexpr HRESULT D3DERR_CONFLICTINGTEXTUREPALETTE = MakeD3DResult(2086);
inline constexpr HRESULT D3DERR_DRIVERINTERNALERROR = MakeD3DResult(2087);
inline constexpr HRESULT D3DERR_NOTFOUND = MakeD3DResult(2150);
inline constexpr HRESULT D3DERR_MOREDATA = MakeD3DResult(2151);
inline constexpr HRESULT D3DERR_DEVICELOST = MakeD3DResult(2152);
inline constexpr HRESULT D3DERR_DEVICENOTRESET = MakeD3DResult(2153);
inline constexpr HRESULT D3DERR_NOTAVAILABLE = MakeD3DResult(2154);
// The number lies outside the 2072 to 2180 run of its neighbours, so a range test over that run
// misses it; 540 further down is the same case.
inline constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = MakeD3DResult(380);
inline constexpr HRESULT D3DERR_INVALIDDEVICE = MakeD3DResult(2155);
inline constexpr HRESULT D3DERR_INVALIDCALL = MakeD3DResult(2156);
inline constexpr HRESULT D3DERR_DRIVERINVALIDCALL = MakeD3DResult(2157);
inline constexpr HRESULT D3DERR_WASSTILLDRAWING = MakeD3DResult(540);
inline constexpr HRESULT D3DERR_DEVICEREMOVED = MakeD3DResult(2160);
inline constexpr HRESULT D3DERR_DEVICEHUNG = MakeD3DResult(2164);
inline constexpr HRESULT D3DERR_UNSUPPORTEDOVERLAY = MakeD3DResult(2171);
inline constexpr HRESULT D3DERR_UNSUPPORTEDOVERLAYFORMAT = MakeD3DResult(2172);
inline constexpr HRESULT D3DERR_CANNOTPROTECTCONTENT = MakeD3DResult(2173);
inline constexpr HRESULT D3DERR_UNSUPPORTEDCRYPTO = MakeD3DResult(2174);
inline constexpr HRESULT D3DERR_PRESENT_STATISTICS_DISJOINT = MakeD3DResult(2180);
// This and the S_ codes after it are successes. A caller that checks FAILED alone does not notice
// them and has to compare with the exact value.
inline constexpr HRESULT D3DOK_NOAUTOGEN = MakeD3DStatus(2159);
inline constexpr HRESULT S_NOT_RESIDENT = MakeD3DStatus(2165);
inline constexpr HRESULT S_RESIDENT_IN_SHARED_MEMORY = MakeD3DStatus(2166);
inline constexpr HRESULT S_PRESENT_MODE_CHANGED = MakeD3DStatus(2167);
inline constexpr HRESULT S_PRESENT_OCCLUDED = MakeD3DStatus(2168);

// The upper half differs from that of MakeD3DResult, so equal codes from the two families stay
// distinct. For example 38 is 0x26 and gives 0x887A0026.
constexpr HRESULT MakeDXGIResult(uint32_t Code) {
    return MakeResult(0x887A0000u | Code);
}
inline constexpr HRESULT DXGI_ERROR_INVALID_CALL = MakeDXGIResult(1);
inline constexpr HRESULT DXGI_ERROR_NOT_FOUND = MakeDXGIResult(2);
inline constexpr HRESULT DXGI_ERROR_MORE_DATA = MakeDXGIResult(3);
inline constexpr HRESULT DXGI_ERROR_UNSUPPORTED = MakeDXGIResult(4);
inline constexpr HRESULT DXGI_ERROR_DEVICE_REMOVED = MakeDXGIResult(5);
inline constexpr HRESULT DXGI_ERROR_DEVICE_HUNG = MakeDXGIResult(6);
inline constexpr HRESULT DXGI_ERROR_DEVICE_RESET = MakeDXGIResult(7);
inline constexpr HRESULT DXGI_ERROR_WAS_STILL_DRAWING = MakeDXGIResult(10);
inline constexpr HRESULT DXGI_ERROR_FRAME_STATISTICS_DISJOINT = MakeDXGIResult(11);
inline constexpr HRESULT DXGI_ERROR_GRAPHICS_VIDPN_SOURCE_IN_USE = MakeDXGIResult(12);
inline constexpr HRESULT DXGI_ERROR_DRIVER_INTERNAL_ERROR = MakeDXGIResult(32);
inline constexpr HRESULT DXGI_ERROR_NONEXCLUSIVE = MakeDXGIResult(33);
inline constexpr HRESULT DXGI_ERROR_NOT_CURRENTLY_AVAILABLE = MakeDXGIResult(34);
inline constexpr HRESULT DXGI_ERROR_REMOTE_CLIENT_DISCONNECTED = MakeDXGIResult(35);
inline constexpr HRESULT DXGI_ERROR_REMOTE_OUTOFMEMORY = MakeDXGIResult(36);
inline constexpr HRESULT DXGI_ERROR_ACCESS_LOST = MakeDXGIResult(38);
inline constexpr HRESULT DXGI_ERROR_WAIT_TIMEOUT = MakeDXGIResult(39);
inline constexpr HRESULT DXGI_ERROR_SESSION_DISCONNECTED = MakeDXGIResult(40);
inline constexpr HRESULT DXGI_ERROR_RESTRICT_TO_OUTPUT_STALE = MakeDXGIResult(41);
inline constexpr HRESULT DXGI_ERROR_CANNOT_PROTECT_CONTENT = MakeDXGIResult(42);
inline constexpr HRESULT DXGI_ERROR_ACCESS_DENIED = MakeDXGIResult(43);
inline constexpr HRESULT DXGI_ERROR_NAME_ALREADY_EXISTS = MakeDXGIResult(44);
inline constexpr HRESULT DXGI_ERROR_SDK_COMPONENT_MISSING = MakeDXGIResult(45);
// Built with MakeResult because MakeDXGIResult would set the top bit and turn it into a failure.
// Its low half equals that of DXGI_ERROR_INVALID_CALL, so the full value has to be compared.
inline constexpr HRESULT DXGI_STATUS_OCCLUDED = MakeResult(0x087A0001u);

// ---------------------------------------------------------------------------
// Surface formats.
using D3DFORMAT = uint32_t;

// The first character lands in the lowest byte, so on a little-endian machine the bytes in memory
// read in text order: 'D','X','T','1' gives 0x31545844. Each char goes through uint8_t first,
// since a negative char would otherwise spread its sign bits over the other characters.
constexpr D3DFORMAT MAKEFOURCC(char A, char B, char C, char D) {
    return static_cast<uint32_t>(static_cast<uint8_t>(A)) |
           (static_cast<uint32_t>(static_cast<uint8_t>(B)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(C)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(D)) << 24);
}

// The plain numbers end at 118, far below any code made of four printable characters (at least
// 0x20202020), so the two kinds cannot collide.
enum : D3DFORMAT {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    // Names list channels from the highest bits to the lowest. In little-endian memory the bytes
    // of this format therefore lie as B, G, R, A, while D3DFMT_A8B8G8R8 lies as R, G, B, A.
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_R3G3B2 = 27,
    D3DFMT_A8 = 28,
    D3DFMT_A8R3G3B2 = 29,
    D3DFMT_X4R4G4B4 = 30,
    D3DFMT_A2B10G10R10 = 31,
    D3DFMT_A8B8G8R8 = 32,
    D3DFMT_X8B8G8R8 = 33,
    D3DFMT_G16R16 = 34,
    D3DFMT_A2R10G10B10 = 35,
    D3DFMT_A16B16G16R16 = 36,
    D3DFMT_A8P8 = 40,
    D3DFMT_P8 = 41,
    D3DFMT_L8 = 50,
    D3DFMT_A8L8 = 51,
    D3DFMT_A4L4 = 52,
    D3DFMT_V8U8 = 60,
    D3DFMT_L6V5U5 = 61,
    D3DFMT_X8L8V8U8 = 62,
    D3DFMT_Q8W8V8U8 = 63,
    D3DFMT_V16U16 = 64,
    D3DFMT_A2W10V10U10 = 67,
    D3DFMT_UYVY = MAKEFOURCC('U', 'Y', 'V', 'Y'),
    // The four-character code is 'RGBG', which does not spell the constant's name; the same goes
    // for D3DFMT_G8R8_G8B8 with 'GRGB'.
    D3DFMT_R8G8_B8G8 = MAKEFOURCC('R', 'G', 'B', 'G'),
    D3DFMT_YUY2 = MAKEFOURCC('Y', 'U', 'Y', '2'),
    D3DFMT_G8R8_G8B8 = MAKEFOURCC('G', 'R', 'G', 'B'),
    D3DFMT_DXT1 = MAKEFOURCC('D', 'X', 'T', '1'),
    D3DFMT_DXT2 = MAKEFOURCC('D', 'X', 'T', '2'),
    D3DFMT_DXT3 = MAKEFOURCC('D', 'X', 'T', '3'),
    D3DFMT_DXT4 = MAKEFOURCC('D', 'X', 'T', '4'),
    D3DFMT_DXT5 = MAKEFOURCC('D', 'X', 'T', '5'),
    D3DFMT_D16_LOCKABLE = 70,
    D3DFMT_D32 = 71,
    D3DFMT_D15S1 = 73,
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    D3DFMT_D24X4S4 = 79,
    D3DFMT_D16 = 80,
    D3DFMT_D32F_LOCKABLE = 82,
    D3DFMT_D24FS8 = 83,
    // A luminance format whose number sits between the depth formats 80 and 82. A test for depth
    // formats by the range 70 to 83 would take it in wrongly.
    D3DFMT_L16 = 81,
    D3DFMT_VERTEXDATA = 100,
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
    D3DFMT_Q16W16V16U16 = 110,
    D3DFMT_MULTI2_ARGB8 = MAKEFOURCC('M', 'E', 'T', '1'),
    D3DFMT_R16F = 111,
    D3DFMT_G16R16F = 112,
    D3DFMT_A16B16G16R16F = 113,
    D3DFMT_R32F = 114,
    D3DFMT_G32R32F = 115,
    D3DFMT_A32B32G32R32F = 116,
    D3DFMT_CxV8U8 = 117,
    D3DFMT_A1 = 118,
};

// Driver formats known by their four-character codes.
inline constexpr D3DFORMAT FOURCC_NULL = MAKEFOURCC('N', 'U', 'L', 'L');
// These codes are separate constants of the same D3DFORMAT type, so they can be compared with the
// enum values and passed wherever a format is expected.
inline constexpr D3DFORMAT FOURCC_RESZ = MAKEFOURCC('R', 'E', 'S', 'Z');
inline constexpr D3DFORMAT FOURCC_INTZ = MAKEFOURCC('I', 'N', 'T', 'Z');
inline constexpr D3DFORMAT FOURCC_RAWZ = MAKEFOURCC('R', 'A', 'W', 'Z');
inline constexpr D3DFORMAT FOURCC_DF16 = MAKEFOURCC('D', 'F', '1', '6');
inline constexpr D3DFORMAT FOURCC_DF24 = MAKEFOURCC('D', 'F', '2', '4');

// Resource usages (flags) and resource types.
enum : uint32_t {
    // Each value is a single bit and none overlap, so usages and query flags can be combined with
    // | in one number.
    D3DUSAGE_RENDERTARGET = 0x1,
    D3DUSAGE_DEPTHSTENCIL = 0x2,
    D3DUSAGE_DYNAMIC = 0x200,
    D3DUSAGE_AUTOGENMIPMAP = 0x400,
    D3DUSAGE_QUERY_LEGACYBUMPMAP = 0x8000,
    D3DUSAGE_QUERY_SRGBREAD = 0x10000,
    D3DUSAGE_QUERY_FILTER = 0x20000,
    D3DUSAGE_QUERY_SRGBWRITE = 0x40000,
    D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING = 0x80000,
    D3DUSAGE_QUERY_VERTEXTEXTURE = 0x100000,
};

using D3DRESOURCETYPE = uint32_t;
// Numbering starts at 1, so a zeroed variable matches none of these types.
enum : D3DRESOURCETYPE {
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_VOLUME = 2,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
};

// Multisampling: 0 none, 1 non-maskable, 2..16 samples.
using D3DMULTISAMPLE_TYPE = uint32_t;
// From 2 upward the value is the sample count itself and can be used as a number; 1 does not mean
// one sample. Counts without a name, such as 6, still fit the type.
enum : D3DMULTISAMPLE_TYPE {
    D3DMULTISAMPLE_NONE = 0,
    D3DMULTISAMPLE_NONMASKABLE = 1,
    D3DMULTISAMPLE_2_SAMPLES = 2,
    D3DMULTISAMPLE_4_SAMPLES = 4,
    D3DMULTISAMPLE_8_SAMPLES = 8,
    D3DMULTISAMPLE_16_SAMPLES = 16,
};

// Clear flags.
enum : uint32_t { D3DCLEAR_TARGET = 1, D3DCLEAR_ZBUFFER = 2, D3DCLEAR_STENCIL = 4 };

// Render-state option values.
enum D3DCMPFUNC : uint32_t {
    // The value minus one is a bit set of less (1), equal (2) and greater (4). LESSEQUAL is 4 - 1
    // = 3, less or equal, and NOTEQUAL is 6 - 1 = 5, less or greater. Reordering the values would
    // break that pattern.
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};

// From 3 to 10 an odd value is a factor and the next one its inverse, as with 14 and 15. The
// numbers 12 and 13 have no name here, so a table indexed by this enum needs 16 slots and must
// cope with the gap.
enum D3DBLEND : uint32_t {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    D3DBLEND_SRCALPHASAT = 11,
    D3DBLEND_BLENDFACTOR = 14,
    D3DBLEND_INVBLENDFACTOR = 15,
};

// SUBTRACT is source minus destination and REVSUBTRACT is destination minus source, so swapping
// them changes the sign before clamping.
enum D3DBLENDOP : uint32_t {
    D3DBLENDOP_ADD = 1,
    D3DBLENDOP_SUBTRACT = 2,
    D3DBLENDOP_REVSUBTRACT = 3,
    D3DBLENDOP_MIN = 4,
    D3DBLENDOP_MAX = 5,
};

// CW and CCW name the winding that is thrown away, not the one that counts as front.
enum D3DCULL : uint32_t { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum D3DFILLMODE : uint32_t { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };

// The SAT forms clamp and the plain ones wrap: with 8 stencil bits, INCRSAT keeps 255 at 255 while
// INCR takes it to 0.
enum D3DSTENCILOP : uint32_t {
    D3DSTENCILOP_KEEP = 1,
    D3DSTENCILOP_ZERO = 2,
    D3DSTENCILOP_REPLACE = 3,
    D3DSTENCILOP_INCRSAT = 4,
    D3DSTENCILOP_DECRSAT = 5,
    D3DSTENCILOP_INVERT = 6,
    D3DSTENCILOP_INCR = 7,
    D3DSTENCILOP_DECR = 8,
};

enum D3DTEXTUREADDRESS : uint32_t {
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
    D3DTADDRESS_BORDER = 4,
    D3DTADDRESS_MIRRORONCE = 5,
};

// Unlike the address and primitive enums this one starts at 0, so a zeroed filter is a valid value
// meaning none.
enum D3DTEXTUREFILTERTYPE : uint32_t {
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
    D3DTEXF_ANISOTROPIC = 3,
};

// The vertex count depends on the kind: ten triangles take 30 vertices as a list, but 12 as a
// strip or a fan.
enum D3DPRIMITIVETYPE : uint32_t {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

// Vertex element types and meanings of a vertex layout.
enum D3DDECLTYPE : uint8_t {
    // The N suffix marks normalized integers: a byte of 255 reaches the shader as 255.0 from
    // UBYTE4 and as 1.0 from UBYTE4N.
    D3DDECLTYPE_FLOAT1 = 0,
    D3DDECLTYPE_FLOAT2 = 1,
    D3DDECLTYPE_FLOAT3 = 2,
    D3DDECLTYPE_FLOAT4 = 3,
    D3DDECLTYPE_D3DCOLOR = 4,
    D3DDECLTYPE_UBYTE4 = 5,
    D3DDECLTYPE_SHORT2 = 6,
    D3DDECLTYPE_SHORT4 = 7,
    D3DDECLTYPE_UBYTE4N = 8,
    D3DDECLTYPE_SHORT2N = 9,
    D3DDECLTYPE_SHORT4N = 10,
    D3DDECLTYPE_USHORT2N = 11,
    D3DDECLTYPE_USHORT4N = 12,
    // The numbers 13 and 14 are left out, so a table indexed by type needs 17 entries with two of
    // them unused.
    D3DDECLTYPE_FLOAT16_2 = 15,
    D3DDECLTYPE_FLOAT16_4 = 16,
};

enum D3DDECLUSAGE : uint8_t {
    D3DDECLUSAGE_POSITION = 0,
    D3DDECLUSAGE_BLENDWEIGHT = 1,
    D3DDECLUSAGE_BLENDINDICES = 2,
    D3DDECLUSAGE_NORMAL = 3,
    D3DDECLUSAGE_PSIZE = 4,
    D3DDECLUSAGE_TEXCOORD = 5,
    D3DDECLUSAGE_TANGENT = 6,
    D3DDECLUSAGE_BINORMAL = 7,
    D3DDECLUSAGE_TESSFACTOR = 8,
    D3DDECLUSAGE_POSITIONT = 9,
    D3DDECLUSAGE_COLOR = 10,
    D3DDECLUSAGE_FOG = 11,
    D3DDECLUSAGE_DEPTH = 12,
    D3DDECLUSAGE_SAMPLE = 13,
};

// Lock flags of buffers and surfaces.
enum : uint32_t { D3DLOCK_READONLY = 0x10, D3DLOCK_NOOVERWRITE = 0x1000, D3DLOCK_DISCARD = 0x2000 };

// Colour channels of the colour write mask.
enum : uint32_t {
    // Red is the lowest bit here, whereas blue is the lowest byte of a D3DCOLOR, so one order
    // cannot be derived by shifting the other. All four channels together give 15.
    D3DCOLORWRITEENABLE_RED = 1,
    D3DCOLORWRITEENABLE_GREEN = 2,
    D3DCOLORWRITEENABLE_BLUE = 4,
    D3DCOLORWRITEENABLE_ALPHA = 8,
};

// A colour as 0xAARRGGBB.
using D3DCOLOR = uint32_t;
// Each channel is cut to its low 8 bits and not clamped, so 256 becomes 0. For example (255, 255,
// 128, 0) gives 0xFFFF8000.
constexpr D3DCOLOR D3DCOLOR_ARGB(uint32_t A, uint32_t R, uint32_t G, uint32_t B) {
    return ((A & 0xFF) << 24) | ((R & 0xFF) << 16) | ((G & 0xFF) << 8) | (B & 0xFF);
}

} // namespace marlith
