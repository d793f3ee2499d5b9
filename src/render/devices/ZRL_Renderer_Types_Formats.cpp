#include "render/devices/ZRL_Renderer_Types_Formats.h"

#include <cstring>

namespace marlith {

namespace {

// ---------------------------------------------------------------------------
// Surface formats.

struct TFormatsD3DName {
    D3DFORMAT Format;
    const char* Name;
};

const TFormatsD3DName FormatsD3DNames[] = {
    {D3DFMT_R8G8B8, "R8G8B8"},
    {D3DFMT_A8R8G8B8, "A8R8G8B8"},
    {D3DFMT_X8R8G8B8, "X8R8G8B8"},
    {D3DFMT_R5G6B5, "R5G6B5"},
    {D3DFMT_X1R5G5B5, "X1R5G5B5"},
    {D3DFMT_A1R5G5B5, "A1R5G5B5"},
    {D3DFMT_A4R4G4B4, "A4R4G4B4"},
    {D3DFMT_R3G3B2, "R3G3B2"},
    {D3DFMT_A8, "A8"},
    {D3DFMT_A8R3G3B2, "A8R3G3B2"},
    {D3DFMT_X4R4G4B4, "X4R4G4B4"},
    {D3DFMT_A2B10G10R10, "A2B10G10R10"},
    {D3DFMT_A8B8G8R8, "A8B8G8R8"},
    {D3DFMT_X8B8G8R8, "X8B8G8R8"},
    {D3DFMT_G16R16, "G16R16"},
    {D3DFMT_A2R10G10B10, "A2R10G10B10"},
    {D3DFMT_A16B16G16R16, "A16B16G16R16"},
    {D3DFMT_A8P8, "A8P8"},
    {D3DFMT_P8, "P8"},
    {D3DFMT_L8, "L8"},
    {D3DFMT_A8L8, "A8L8"},
    {D3DFMT_A4L4, "A4L4"},
    {D3DFMT_V8U8, "V8U8"},
    {D3DFMT_L6V5U5, "L6V5U5"},
    {D3DFMT_X8L8V8U8, "X8L8V8U8"},
    {D3DFMT_Q8W8V8U8, "Q8W8V8U8"},
    {D3DFMT_V16U16, "V16U16"},
    {D3DFMT_A2W10V10U10, "A2W10V10U10"},
    {D3DFMT_D16_LOCKABLE, "D16_LOCKABLE"},
    {D3DFMT_D32, "D32"},
    {D3DFMT_D15S1, "D15S1"},
    {D3DFMT_D24S8, "D24S8"},
    {D3DFMT_D24X8, "D24X8"},
    {D3DFMT_D24X4S4, "D24X4S4"},
    {D3DFMT_D16, "D16"},
    {D3DFMT_L16, "L16"},
    {D3DFMT_D32F_LOCKABLE, "D32F_LOCKABLE"},
    {D3DFMT_D24FS8, "D24FS8"},
    {D3DFMT_VERTEXDATA, "VERTEXDATA"},
    {D3DFMT_INDEX16, "INDEX16"},
    {D3DFMT_INDEX32, "INDEX32"},
    {D3DFMT_Q16W16V16U16, "Q16W16V16U16"},
    {D3DFMT_R16F, "R16F"},
    {D3DFMT_G16R16F, "G16R16F"},
    {D3DFMT_A16B16G16R16F, "A16B16G16R16F"},
    {D3DFMT_R32F, "R32F"},
    {D3DFMT_G32R32F, "G32R32F"},
    {D3DFMT_A32B32G32R32F, "A32B32G32R32F"},
    {D3DFMT_CxV8U8, "CxV8U8"},
    {D3DFMT_MULTI2_ARGB8, "MULTI2_ARGB8"},
    {D3DFMT_DXT1, "DXT1"},
    {D3DFMT_DXT2, "DXT2"},
    {D3DFMT_DXT3, "DXT3"},
    {D3DFMT_DXT4, "DXT4"},
    {D3DFMT_DXT5, "DXT5"},
    {D3DFMT_YUY2, "YUY2"},
    {D3DFMT_UYVY, "UYVY"},
    {D3DFMT_R8G8_B8G8, "R8G8_B8G8"},
    {D3DFMT_G8R8_G8B8, "G8R8_G8B8"},
    {FOURCC_NULL, "FOURCC_NULL"},
    {FOURCC_RESZ, "FOURCC_RESZ"},
    {FOURCC_INTZ, "FOURCC_INTZ"},
    {FOURCC_RAWZ, "FOURCC_RAWZ"},
    {FOURCC_DF16, "FOURCC_DF16"},
    {FOURCC_DF24, "FOURCC_DF24"},
};

const char* const DXGIFormatNames[] = {
    "R32G32B32A32_TYPELESS",
    "R32G32B32A32_FLOAT",
    "R32G32B32A32_UINT",
    "R32G32B32A32_SINT",
    "R32G32B32_TYPELESS",
    "R32G32B32_FLOAT",
    "R32G32B32_UINT",
    "R32G32B32_SINT",
    "R16G16B16A16_TYPELESS",
    "R16G16B16A16_FLOAT",
    "R16G16B16A16_UNORM",
    "R16G16B16A16_UINT",
    "R16G16B16A16_SNORM",
    "R16G16B16A16_SINT",
    "R32G32_TYPELESS",
    "R32G32_FLOAT",
    "R32G32_UINT",
    "R32G32_SINT",
    "R32G8X24_TYPELESS",
    "D32_FLOAT_S8X24_UINT",
    "R32_FLOAT_X8X24_TYPELESS",
    "X32_TYPELESS_G8X24_UINT",
    "R10G10B10A2_TYPELESS",
    "R10G10B10A2_UNORM",
    "R10G10B10A2_UINT",
    "R11G11B10_FLOAT",
    "R8G8B8A8_TYPELESS",
    "R8G8B8A8_UNORM",
    "R8G8B8A8_UNORM_SRGB",
    "R8G8B8A8_UINT",
    "R8G8B8A8_SNORM",
    "R8G8B8A8_SINT",
    "R16G16_TYPELESS",
    "R16G16_FLOAT",
    "R16G16_UNORM",
    "R16G16_UINT",
    "R16G16_SNORM",
    "R16G16_SINT",
    "R32_TYPELESS",
    "D32_FLOAT",
    "R32_FLOAT",
    "R32_UINT",
    "R32_SINT",
    "R24G8_TYPELESS",
    "D24_UNORM_S8_UINT",
    "R24_UNORM_X8_TYPELESS",
    "X24_TYPELESS_G8_UINT",
    "R8G8_TYPELESS",
    "R8G8_UNORM",
    "R8G8_UINT",
    "R8G8_SNORM",
    "R8G8_SINT",
    "R16_TYPELESS",
    "R16_FLOAT",
    "D16_UNORM",
    "R16_UNORM",
    "R16_UINT",
    "R16_SNORM",
    "R16_SINT",
    "R8_TYPELESS",
    "R8_UNORM",
    "R8_UINT",
    "R8_SNORM",
    "R8_SINT",
    "A8_UNORM",
    "R1_UNORM",
    "R9G9B9E5_SHAREDEXP",
    "R8G8_B8G8_UNORM",
    "G8R8_G8B8_UNORM",
    "BC1_TYPELESS",
    "BC1_UNORM",
    "BC1_UNORM_SRGB",
    "BC2_TYPELESS",
    "BC2_UNORM",
    "BC2_UNORM_SRGB",
    "BC3_TYPELESS",
    "BC3_UNORM",
    "BC3_UNORM_SRGB",
    "BC4_TYPELESS",
    "BC4_UNORM",
    "BC4_SNORM",
    "BC5_TYPELESS",
    "BC5_UNORM",
    "BC5_SNORM",
    "B5G6R5_UNORM",
    "B5G5R5A1_UNORM",
    "B8G8R8A8_UNORM",
    "B8G8R8X8_UNORM",
    "R10G10B10_XR_BIAS_A2_UNORM",
    "B8G8R8A8_TYPELESS",
    "B8G8R8A8_UNORM_SRGB",
    "B8G8R8X8_TYPELESS",
    "B8G8R8X8_UNORM_SRGB",
    "BC6H_TYPELESS",
    "BC6H_UF16",
    "BC6H_SF16",
    "BC7_TYPELESS",
    "BC7_UNORM",
    "BC7_UNORM_SRGB",
    "AYUV",
    "Y410",
    "Y416",
    "NV12",
    "P010",
    "P016",
    "420_OPAQUE",
    "YUY2",
    "Y210",
    "Y216",
    "NV11",
    "AI44",
    "IA44",
    "P8",
    "A8P8",
    "B4G4R4A4_UNORM",
};
static_assert(sizeof(DXGIFormatNames) / sizeof(DXGIFormatNames[0]) == 115);

// ---------------------------------------------------------------------------
// Media types.

constexpr uint8_t FormatsHexDigit(char C) {
    return static_cast<uint8_t>(C >= '0' && C <= '9'   ? C - '0'
                                : C >= 'a' && C <= 'f' ? C - 'a' + 10
                                : C >= 'A' && C <= 'F' ? C - 'A' + 10
                                                       : 0);
}

constexpr uint64_t FormatsHexValue(const char* Text, int Count) {
    uint64_t v = 0;
    for (int i = 0; i < Count; ++i)
        v = (v << 4) | FormatsHexDigit(Text[i]);
    return v;
}

// An identifier from its text "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx".
constexpr TGUID FormatsGuid(const char* Text) {
    TGUID g;
    g.D1 = static_cast<uint32_t>(FormatsHexValue(Text, 8));
    g.D2 = static_cast<uint16_t>(FormatsHexValue(Text + 9, 4));
    g.D3 = static_cast<uint16_t>(FormatsHexValue(Text + 14, 4));
    g.D4[0] = static_cast<uint8_t>(FormatsHexValue(Text + 19, 2));
    g.D4[1] = static_cast<uint8_t>(FormatsHexValue(Text + 21, 2));
    for (int i = 0; i < 6; ++i)
        g.D4[2 + i] = static_cast<uint8_t>(FormatsHexValue(Text + 24 + 2 * i, 2));
    return g;
}

constexpr TGUID FormatsFourCC(uint32_t Code) {
    TGUID g;
    g.D1 = Code;
    g.D2 = 0x0000;
    g.D3 = 0x0010;
    const uint8_t tail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    for (int i = 0; i < 8; ++i)
        g.D4[i] = tail[i];
    return g;
}

constexpr TGUID FormatsFourCC(const char (&Code)[5]) {
    return FormatsFourCC(MAKEFOURCC(Code[0], Code[1], Code[2], Code[3]));
}

bool FormatsIsFourCCForm(const TGUID& Guid) {
    const TGUID f = FormatsFourCC(Guid.D1);
    return Guid == f;
}

struct TFormatsSubTypeName {
    TGUID Guid;
    const char* Short;
    const char* Long; // nullptr: as the short form
};

const TFormatsSubTypeName FormatsSubTypeNames[] = {
    {FormatsFourCC("CLPL"), "CLPL", nullptr},
    {FormatsFourCC("YUYV"), "YUYV", nullptr},
    {FormatsFourCC("IYUV"), "IYUV", nullptr},
    {FormatsFourCC("YVU9"), "YVU9", nullptr},
    {FormatsFourCC("Y411"), "Y411", nullptr},
    {FormatsFourCC("Y41P"), "Y41P", nullptr},
    {FormatsFourCC("YUY2"), "YUY2", nullptr},
    {FormatsFourCC("YVYU"), "YVYU", nullptr},
    {FormatsFourCC("UYVY"), "UYVY", nullptr},
    {FormatsFourCC("Y211"), "Y211", nullptr},
    {FormatsFourCC("YV12"), "YV12", nullptr},
    {FormatsFourCC("CLJR"), "CLJR", nullptr},
    {FormatsFourCC("IF09"), "IF09", nullptr},
    {FormatsFourCC("CPLA"), "CPLA", nullptr},
    {FormatsFourCC("MJPG"), "MJPG", nullptr},
    {FormatsFourCC("TVMJ"), "TVMJ", nullptr},
    {FormatsFourCC("WAKE"), "WAKE", nullptr},
    {FormatsFourCC("CFCC"), "CFCC", nullptr},
    {FormatsFourCC("IJPG"), "IJPG", nullptr},
    {FormatsFourCC("Plum"), "Plum", nullptr},
    {FormatsFourCC("DVCS"), "DVCS", nullptr},
    {FormatsFourCC("DVSD"), "DVSD", nullptr},
    {FormatsFourCC("MDVF"), "MDVF", nullptr},
    {FormatsGuid("e436eb78-524f-11ce-9f53-0020af0ba770"), "RGB1", nullptr},
    {FormatsGuid("e436eb79-524f-11ce-9f53-0020af0ba770"), "RGB4", nullptr},
    {FormatsGuid("e436eb7a-524f-11ce-9f53-0020af0ba770"), "RGB8", nullptr},
    {FormatsGuid("e436eb7b-524f-11ce-9f53-0020af0ba770"), "RGB565", nullptr},
    {FormatsGuid("e436eb7c-524f-11ce-9f53-0020af0ba770"), "RGB555", nullptr},
    {FormatsGuid("e436eb7d-524f-11ce-9f53-0020af0ba770"), "RGB24", nullptr},
    {FormatsGuid("e436eb7e-524f-11ce-9f53-0020af0ba770"), "RGB32", nullptr},
    {FormatsGuid("773c9ac0-3274-11d0-b724-00aa006c1a01"), "ARGB32", nullptr},
    {FormatsGuid("6e6415e6-5c24-425f-93cd-80102b3d1cca"), "ARGB4444", nullptr},
    {FormatsGuid("2f8bb76d-b644-4550-acf3-d30caa65d5c5"), "A2R10G10B10", nullptr},
    {FormatsGuid("576f7893-bdf6-48c4-875f-ae7b81834567"), "A2B10G10R10", nullptr},
    {FormatsFourCC("AYUV"), "AYUV", nullptr},
    {FormatsFourCC("9R32"), "RGB32_D3D_DX9_RT", nullptr},
    {FormatsFourCC("9R16"), "RGB16_D3D_DX9_RT", nullptr},
    {FormatsFourCC("9A88"), "ARGB32_D3D_DX9_RT", nullptr},
    {FormatsFourCC("9A44"), "ARGB4444_D3D_DX9_RT", nullptr},
    {FormatsFourCC("9A15"), "ARGB1555_D3D_DX9_RT", nullptr},
    {FormatsGuid("e436eb7f-524f-11ce-9f53-0020af0ba770"), "Overlay", nullptr},
    {FormatsGuid("e436eb80-524f-11ce-9f53-0020af0ba770"), "MPEG1Packet", nullptr},
    {FormatsGuid("e436eb81-524f-11ce-9f53-0020af0ba770"), "MPEG1Payload", nullptr},
    {FormatsFourCC(0x0050), "MPEG1AudioPayload", nullptr},
    {FormatsGuid("e436eb84-524f-11ce-9f53-0020af0ba770"), "MPEG1System", nullptr},
    {FormatsGuid("e436eb85-524f-11ce-9f53-0020af0ba770"), "MPEG1VideoCD", nullptr},
    {FormatsGuid("e436eb86-524f-11ce-9f53-0020af0ba770"), "MPEG1Video", nullptr},
    {FormatsGuid("e436eb87-524f-11ce-9f53-0020af0ba770"), "MPEG1Audio", nullptr},
    {FormatsGuid("e436eb88-524f-11ce-9f53-0020af0ba770"), "Avi", nullptr},
    {FormatsGuid("3db80f90-9412-11d1-aded-0000f8754b99"), "Asf", nullptr},
    {FormatsGuid("e436eb89-524f-11ce-9f53-0020af0ba770"), "QTMovie", nullptr},
    {FormatsFourCC("rpza"), "QTRpza", nullptr},
    {FormatsFourCC("smc "), "QTSmc", nullptr},
    {FormatsFourCC("rle "), "QTRle", nullptr},
    {FormatsFourCC("jpeg"), "QTJpeg", nullptr},
    {FormatsGuid("e436eb8a-524f-11ce-9f53-0020af0ba770"), "PCMAudio_Obsolete", nullptr},
    {FormatsFourCC(0x0001), "PCM", nullptr},
    {FormatsGuid("e436eb8b-524f-11ce-9f53-0020af0ba770"), "WAVE", nullptr},
    {FormatsGuid("e436eb8c-524f-11ce-9f53-0020af0ba770"), "AU", nullptr},
    {FormatsGuid("e436eb8d-524f-11ce-9f53-0020af0ba770"), "AIFF", nullptr},
    {FormatsFourCC("dvhd"), "dvhd", nullptr},
    {FormatsFourCC("dvsl"), "dvsl", nullptr},
    {FormatsGuid("6e8d4a22-310c-11d0-b79a-00aa003767a7"), "Line21_BytePair", nullptr},
    {FormatsGuid("6e8d4a23-310c-11d0-b79a-00aa003767a7"), "Line21_GOPPacket", nullptr},
    {FormatsGuid("370689e7-b226-4f67-978d-f10bc1a9c6ae"), "Line21_VBIRawData", nullptr},
    {FormatsFourCC(0x0009), "DRM_Audio", nullptr},
    {FormatsFourCC(0x0003), "IEEE_FLOAT", nullptr},
    {FormatsFourCC(0x0092), "DOLBY_AC3_SPDIF", nullptr},
    {FormatsFourCC(0x0240), "RAW_SPORT", nullptr},
    {FormatsFourCC(0x0241), "SPDIF_TAG_241h", nullptr},
    {FormatsGuid("a0af4f81-e163-11d0-bad9-00609744111a"), "DssVideo", nullptr},
    {FormatsGuid("a0af4f82-e163-11d0-bad9-00609744111a"), "DssAudio", nullptr},
    {FormatsGuid("5a9b6a40-1a22-11d1-bad9-00609744111a"), "VPVideo", nullptr},
    {FormatsGuid("5a9b6a41-1a22-11d1-bad9-00609744111a"), "VPVBI", nullptr},
    {FormatsGuid("0482dde2-7817-11cf-8a03-00aa006ecb65"), "AnalogVideo_NTSC_M", nullptr},
    {FormatsGuid("0482dde5-7817-11cf-8a03-00aa006ecb65"), "AnalogVideo_PAL_B", nullptr},
    {FormatsGuid("0482dde6-7817-11cf-8a03-00aa006ecb65"), "AnalogVideo_PAL_D", nullptr},
    {FormatsGuid("0482dde7-7817-11cf-8a03-00aa006ecb65"), "AnalogVideo_PAL_G", nullptr},
    {FormatsGuid("0482dde8-7817-11cf-8a03-00aa006ecb65"), "AnalogVideo_PAL_H", nullptr},
    {FormatsGuid("0482dde9-7817-11cf-8a03-00aa006ecb65"), "AnalogVideo_PAL_I", nullptr},
    {FormatsGuid("0482ddea-7817-11cf-8a03-00aa006ecb65"), "AnalogVideo_PAL_M", nullptr},
    {FormatsGuid("0482ddeb-7817-11cf-8a03-00aa006ecb65"), "AnalogVideo_PAL_N", nullptr},
    {FormatsGuid("0482ddec-7817-11cf-8a03-00aa006ecb65"), "AnalogVideo_PAL_N_COMBO", nullptr},
    {FormatsGuid("0482ddf0-7817-11cf-8a03-00aa006ecb65"), "AnalogVideo_SECAM_B", nullptr},
    {FormatsGuid("0482ddf1-7817-11cf-8a03-00aa006ecb65"), "AnalogVideo_SECAM_D", nullptr},
    {FormatsGuid("0482ddf2-7817-11cf-8a03-00aa006ecb65"), "AnalogVideo_SECAM_G", nullptr},
    {FormatsGuid("0482ddf3-7817-11cf-8a03-00aa006ecb65"), "AnalogVideo_SECAM_H", nullptr},
    {FormatsGuid("0482ddf4-7817-11cf-8a03-00aa006ecb65"), "AnalogVideo_SECAM_K", nullptr},
    {FormatsGuid("0482ddf5-7817-11cf-8a03-00aa006ecb65"), "AnalogVideo_SECAM_K1", nullptr},
    {FormatsGuid("0482ddf6-7817-11cf-8a03-00aa006ecb65"), "AnalogVideo_SECAM_L", nullptr},
    {FormatsGuid("e06d8026-db46-11cf-b4d1-00805f6cbbea"), "MPEG2_VIDEO", nullptr},
    {FormatsGuid("e06d8022-db46-11cf-b4d1-00805f6cbbea"), "MPEG2_PROGRAM", nullptr},
    {FormatsGuid("e06d8023-db46-11cf-b4d1-00805f6cbbea"), "MPEG2_TRANSPORT", nullptr},
    {FormatsGuid("e06d802b-db46-11cf-b4d1-00805f6cbbea"), "MPEG2_AUDIO", nullptr},
    {FormatsGuid("e06d802c-db46-11cf-b4d1-00805f6cbbea"), "DOLBY_AC3", nullptr},
    {FormatsGuid("e06d802d-db46-11cf-b4d1-00805f6cbbea"), "DVD_SUBPICTURE", nullptr},
    {FormatsGuid("e06d8032-db46-11cf-b4d1-00805f6cbbea"), "DVD_LPCM_AUDIO", nullptr},
    {FormatsGuid("e06d8033-db46-11cf-b4d1-00805f6cbbea"), "DTS", nullptr},
    {FormatsGuid("e06d8034-db46-11cf-b4d1-00805f6cbbea"), "SDDS", nullptr},
    {FormatsGuid("e06d802f-db46-11cf-b4d1-00805f6cbbea"), "PCI", nullptr},
    {FormatsGuid("e06d8030-db46-11cf-b4d1-00805f6cbbea"), "DSI", nullptr},
    {FormatsGuid("e06d8031-db46-11cf-b4d1-00805f6cbbea"), "PROVIDER", nullptr},
    // Texts that differ from the constant's name.
    {FormatsGuid("297c55af-e209-4cb3-b757-c76d6b9c88a8"), "ARGB155", nullptr},
    {FormatsFourCC("dvsd"), "dvsd_", nullptr},
    {FormatsFourCC("MP42"), "MS-MPEG4", nullptr},
    {FormatsFourCC("DIVX"), "DIVX", nullptr},
    {FormatsFourCC(0x0075), "VOXWARE_MetaSound", nullptr},
    // Windows Media subtypes.
    {FormatsFourCC(0x0000), "(WM)Base", nullptr},
    {FormatsFourCC("I420"), "(WM)I420", nullptr},
    {FormatsFourCC("MP43"), "(WM)MP43", nullptr},
    {FormatsFourCC("MP4S"), "(WM)MP4S", nullptr},
    {FormatsFourCC(0x0163), "WM Audio Lossless", nullptr},
    {FormatsFourCC(0x0162), "WM Audio 9", nullptr},
    {FormatsFourCC(0x0161), "WM Audio 8", nullptr},
    {FormatsFourCC(0x0130), "(WM)ACELPnet", nullptr},
    {FormatsFourCC("WMV1"), "WM Video 7 (WMV1)", "Windows Media Video 7 (WMV1)"},
    {FormatsFourCC("WMV2"), "WM Video 8 (WMV2)", "Windows Media Video 8 (WMV2)"},
    {FormatsFourCC("WMV3"), "WM Video 9 (WMV3)", "Windows Media Video 9 (WMV3)"},
    {FormatsFourCC("MSS1"), "WM Screen 9 (MSS1)", "Windows Media Screen 9 (MSS1)"},
    {FormatsFourCC("MSS2"), "WM Screen 9v2 (MSS2)", "Windows Media Screen 9v2 (MSS2)"},
    {FormatsFourCC("WMVP"), "WM Image 9 (WMVP)", "Windows Media Image 9 (WMVP)"},
    {FormatsFourCC("WVP2"), "WM Image 9v2 (WVP2)", "Windows Media Image 9v2 (WVP2)"},
    {FormatsFourCC("WMVA"), "WM Video Adv. (WMVA)", "WM Video Advanced (WMVA)"},
    {FormatsFourCC(0x000A), "WM Speech (WMSP1)", "Windows Media Speech (WMSP1)"},
};

struct TFormatsWaveTagName {
    uint16_t Tag;
    const char* Name;
};

// Names of the wave format tags.
const TFormatsWaveTagName FormatsWaveTagNames[] = {
    {0x0001, "PCM"},
    {0x0002, "ADPCM"},
    {0x0003, "IEEE_FLOAT"},
    {0x0004, "VSELP"},
    {0x0005, "IBM_CVSD"},
    {0x0006, "ALAW"},
    {0x0007, "MULAW"},
    {0x0008, "DTS"},
    {0x0010, "OKI_ADPCM"},
    {0x0011, "DVI_ADPCM"},
    {0x0012, "MEDIASPACE_ADPCM"},
    {0x0013, "SIERRA_ADPCM"},
    {0x0014, "G723_ADPCM"},
    {0x0015, "DIGISTD"},
    {0x0016, "DIGIFIX"},
    {0x0017, "DIALOGIC_OKI_ADPCM"},
    {0x0018, "MEDIAVISION_ADPCM"},
    {0x0019, "CU_CODEC"},
    {0x0020, "YAMAHA_ADPCM"},
    {0x0021, "SONARC"},
    {0x0022, "DSPGROUP_TRUESPEECH"},
    {0x0023, "ECHOSC1"},
    {0x0024, "AUDIOFILE_AF36"},
    {0x0025, "APTX"},
    {0x0026, "AUDIOFILE_AF10"},
    {0x0027, "PROSODY_1612"},
    {0x0028, "LRC"},
    {0x0030, "DOLBY_AC2"},
    {0x0031, "GSM610"},
    {0x0032, "MSNAUDIO"},
    {0x0033, "ANTEX_ADPCME"},
    {0x0034, "CONTROL_RES_VQLPC"},
    {0x0035, "DIGIREAL"},
    {0x0036, "DIGIADPCM"},
    {0x0037, "CONTROL_RES_CR10"},
    {0x0038, "NMS_VBXADPCM"},
    {0x0039, "CS_IMAADPCM"},
    {0x003A, "ECHOSC3"},
    {0x003B, "ROCKWELL_ADPCM"},
    {0x003C, "ROCKWELL_DIGITALK"},
    {0x003D, "XEBEC"},
    {0x0040, "G721_ADPCM"},
    {0x0041, "G728_CELP"},
    {0x0042, "MSG723"},
    {0x0050, "MPEG"},
    {0x0052, "RT24"},
    {0x0053, "PAC"},
    {0x0055, "MPEGLAYER3"},
    {0x0059, "LUCENT_G723"},
    {0x0060, "CIRRUS"},
    {0x0061, "ESPCM"},
    {0x0062, "VOXWARE"},
    {0x0063, "CANOPUS_ATRAC"},
    {0x0064, "G726_ADPCM"},
    {0x0065, "G722_ADPCM"},
    {0x0066, "DSAT"},
    {0x0067, "DSAT_DISPLAY"},
    {0x0069, "VOXWARE_BYTE_ALIGNED"},
    {0x0070, "VOXWARE_AC8"},
    {0x0071, "VOXWARE_AC10"},
    {0x0072, "VOXWARE_AC16"},
    {0x0073, "VOXWARE_AC20"},
    {0x0074, "VOXWARE_RT24"},
    {0x0075, "VOXWARE_RT29"},
    {0x0076, "VOXWARE_RT29HW"},
    {0x0077, "VOXWARE_VR12"},
    {0x0078, "VOXWARE_VR18"},
    {0x0079, "VOXWARE_TQ40"},
    {0x007A, "VOXWARE_SC3"},
    {0x007B, "VOXWARE_SC3_1"},
    {0x0080, "SOFTSOUND"},
    {0x0081, "VOXWARE_TQ60"},
    {0x0082, "MSRT24"},
    {0x0083, "G729A"},
    {0x0084, "MVI_MVI2"},
    {0x0085, "DF_G726"},
    {0x0086, "DF_GSM610"},
    {0x0088, "ISIAUDIO"},
    {0x0089, "ONLIVE"},
    {0x0091, "SBC24"},
    {0x0092, "DOLBY_AC3_SPDIF"},
    {0x0093, "MEDIASONIC_G723"},
    {0x0094, "PROSODY_8KBPS"},
    {0x0097, "ZYXEL_ADPCM"},
    {0x0098, "PHILIPS_LPCBB"},
    {0x0099, "PACKED"},
    {0x00A0, "MALDEN_PHONYTALK"},
    {0x0100, "RHETOREX_ADPCM"},
    {0x0101, "IRAT"},
    {0x0111, "VIVO_G723"},
    {0x0112, "VIVO_SIREN"},
    {0x0123, "DIGITAL_G723"},
    {0x0125, "SANYO_LD_ADPCM"},
    {0x0130, "SIPROLAB_ACEPLNET"},
    {0x0131, "SIPROLAB_ACELP4800"},
    {0x0132, "SIPROLAB_ACELP8V3"},
    {0x0133, "SIPROLAB_G729"},
    {0x0134, "SIPROLAB_G729A"},
    {0x0135, "SIPROLAB_KELVIN"},
    {0x0140, "G726ADPCM"},
    {0x0150, "QUALCOMM_PUREVOICE"},
    {0x0151, "QUALCOMM_HALFRATE"},
    {0x0155, "TUBGSM"},
    {0x0160, "MSAUDIO1"},
    {0x0161, "WMAUDIO2"},
    {0x0162, "WMAUDIO3"},
    {0x0163, "WMAUDIO_LOSSLESS"},
    {0x0200, "CREATIVE_ADPCM"},
    {0x0202, "CREATIVE_FASTSPEECH8"},
    {0x0203, "CREATIVE_FASTSPEECH10"},
    {0x0210, "UHER_ADPCM"},
    {0x0220, "QUARTERDECK"},
    {0x0230, "ILINK_VC"},
    {0x0240, "RAW_SPORT"},
    {0x0250, "IPI_HSX"},
    {0x0251, "IPI_RPELP"},
    {0x0260, "CS2"},
    {0x0270, "SONY_SCX"},
    {0x0300, "FM_TOWNS_SND"},
    {0x0400, "BTV_DIGITAL"},
    {0x0450, "QDESIGN_MUSIC"},
    {0x0680, "VME_VMPCM"},
    {0x0681, "TPC"},
    {0x1000, "OLIGSM"},
    {0x1001, "OLIADPCM"},
    {0x1002, "OLICELP"},
    {0x1003, "OLISBC"},
    {0x1004, "OLIOPR"},
    {0x1100, "LH_CODEC"},
    {0x1400, "NORRIS"},
    {0x1500, "SOUNDSPACE_MUSICOMPRESS"},
    {0x2000, "DVM"},
};

const char* FormatsWaveTagName(uint32_t Tag) {
    for (const auto& e : FormatsWaveTagNames)
        if (e.Tag == Tag)
            return e.Name;
    return nullptr;
}

// The tags the wave-format text of a media type names (others as numbers).
bool FormatsWaveTagNamedInFormatText(uint32_t Tag) {
    return (Tag >= 0x0001 && Tag <= 0x0007) || (Tag >= 0x0010 && Tag <= 0x0018) ||
           (Tag >= 0x0020 && Tag <= 0x0026) || (Tag >= 0x0030 && Tag <= 0x003D) || Tag == 0x0040 ||
           Tag == 0x0041 || Tag == 0x0050 || Tag == 0x0055 || (Tag >= 0x0060 && Tag <= 0x0067) ||
           Tag == 0x0075 || Tag == 0x0080 || Tag == 0x0100 || Tag == 0x0200 || Tag == 0x0202 ||
           Tag == 0x0203 || Tag == 0x0220 || Tag == 0x0300 || Tag == 0x0400 ||
           (Tag >= 0x1000 && Tag <= 0x1004) || Tag == 0x1100 || Tag == 0x1400;
}

QString FormatsWaveTagFormatText(uint32_t Tag) {
    if (Tag == 0x0075)
        return QStringLiteral("VOXWARE");
    if (FormatsWaveTagNamedInFormatText(Tag))
        if (const char* name = FormatsWaveTagName(Tag))
            return QString::fromLatin1(name);
    return QString::number(Tag);
}

QString FormatsCompressionName(uint32_t Code) {
    switch (Code) {
    case 0:
        return QStringLiteral("RGB");
    case 1:
        return QStringLiteral("RLE8");
    case 2:
        return QStringLiteral("RLE4");
    case 3:
        return QStringLiteral("BITFIELDS");
    default: {
        const char chars[4] = {static_cast<char>(Code & 0xFF), static_cast<char>((Code >> 8) & 0xFF),
                               static_cast<char>((Code >> 16) & 0xFF),
                               static_cast<char>((Code >> 24) & 0xFF)};
        return QString::fromLatin1(chars, 4);
    }
    }
}

template <typename T> T FormatsReadLE(const uint8_t* P) {
    T v{};
    std::memcpy(&v, P, sizeof(T));
    return v;
}

// Fields of a bitmap header, a wave format header.
struct TFormatsBitmapFields {
    int32_t Width, Height;
    uint16_t BitCount;
    uint32_t Compression;
};
TFormatsBitmapFields FormatsReadBitmapHeader(const uint8_t* P) {
    return {FormatsReadLE<int32_t>(P + 4), FormatsReadLE<int32_t>(P + 8), FormatsReadLE<uint16_t>(P + 14),
            FormatsReadLE<uint32_t>(P + 16)};
}

const TGUID MEDIATYPE_AnalogAudio_ = FormatsGuid("0482dee1-7817-11cf-8a03-00aa006ecb65");
const TGUID MEDIATYPE_AnalogVideo_ = FormatsGuid("0482dde1-7817-11cf-8a03-00aa006ecb65");
const TGUID MEDIATYPE_AUXLine21Data_ = FormatsGuid("670aea80-3a82-11d0-b79b-00aa003767a7");
const TGUID MEDIATYPE_File_ = FormatsFourCC("file");
const TGUID MEDIATYPE_Interleaved_ = FormatsFourCC("iavs");
const TGUID MEDIATYPE_LMRT_ = FormatsFourCC("lmrt");
const TGUID MEDIATYPE_Midi_ = FormatsFourCC("mids");
const TGUID MEDIATYPE_MPEG2_PES_ = FormatsGuid("e06d8020-db46-11cf-b4d1-00805f6cbbea");
const TGUID MEDIATYPE_ScriptCommand_ = FormatsFourCC("scmd");
const TGUID MEDIATYPE_Text_ = FormatsFourCC("txts");
const TGUID MEDIATYPE_Timecode_ = FormatsGuid("0482dee3-7817-11cf-8a03-00aa006ecb65");
const TGUID MEDIATYPE_URL_STREAM_ = FormatsFourCC("urls");
const TGUID FORMAT_MPEGStreams_ = FormatsGuid("05589f83-c356-11ce-bf01-00aa0055595a");
const TGUID FORMAT_DvInfo_ = FormatsGuid("05589f84-c356-11ce-bf01-00aa0055595a");
const TGUID FORMAT_DolbyAC3_ = FormatsGuid("e06d80e4-db46-11cf-b4d1-00805f6cbbea");
const TGUID FORMAT_MPEG2Audio_ = FormatsGuid("e06d80e5-db46-11cf-b4d1-00805f6cbbea");
const TGUID FORMAT_DVD_LPCMAudio_ = FormatsGuid("e06d80e6-db46-11cf-b4d1-00805f6cbbea");
const TGUID WMFORMAT_Script_ = FormatsGuid("5c8510f2-debe-4ca7-bba5-f07a104f8dff");
const TGUID WMFORMAT_WebStream_ = FormatsGuid("da1e6b13-8359-4050-b398-388e965bf00c");

QString FormatsMajorTypeName(const TGUID& Major) {
    struct TMajor {
        const TGUID* Guid;
        const char* Name;
    };
    const TMajor majors[] = {
        {&MEDIATYPE_AnalogAudio_, "AnalogAudio"},
        {&MEDIATYPE_AnalogVideo_, "Analogvideo"},
        {&MEDIATYPE_Audio, "Audio"},
        {&MEDIATYPE_Video, "Video"},
        {&MEDIATYPE_AUXLine21Data_, "AUXLine21Data"},
        {&MEDIATYPE_File_, "File"},
        {&MEDIATYPE_Interleaved_, "Interleaved"},
        {&MEDIATYPE_LMRT_, "LMRT"},
        {&MEDIATYPE_Midi_, "Midi"},
        {&MEDIATYPE_MPEG2_PES_, "MPEG2_PES"},
        {&MEDIATYPE_ScriptCommand_, "ScriptCommand"},
        {&MEDIATYPE_Stream, "Stream"},
        {&MEDIATYPE_Text_, "Text"},
        {&MEDIATYPE_Timecode_, "Timecode"},
        {&MEDIATYPE_URL_STREAM_, "URL_STREAM"},
    };
    for (const auto& m : majors)
        if (*m.Guid == Major)
            return QString::fromLatin1(m.Name);
    return QStringLiteral("UnKnown ");
}

} // namespace

const TGUID MEDIATYPE_Video = FormatsFourCC("vids");
const TGUID MEDIATYPE_Audio = FormatsFourCC("auds");
const TGUID MEDIATYPE_Stream = FormatsGuid("e436eb83-524f-11ce-9f53-0020af0ba770");
const TGUID FORMAT_VideoInfo = FormatsGuid("05589f80-c356-11ce-bf01-00aa0055595a");
const TGUID FORMAT_VideoInfo2 = FormatsGuid("f72a76a0-eb0a-11d0-ace4-0000c0cc16ba");
const TGUID FORMAT_WaveFormatEx = FormatsGuid("05589f81-c356-11ce-bf01-00aa0055595a");
const TGUID FORMAT_MPEGVideo = FormatsGuid("05589f82-c356-11ce-bf01-00aa0055595a");
const TGUID FORMAT_MPEG2Video = FormatsGuid("e06d80e3-db46-11cf-b4d1-00805f6cbbea");

// ---------------------------------------------------------------------------

QString D3DFormatToStr(D3DFORMAT Format) {
    if (Format == D3DFMT_UNKNOWN)
        return QStringLiteral("unknown (off)");
    for (const auto& e : FormatsD3DNames)
        if (e.Format == Format)
            return QString::fromLatin1(e.Name);
    return QStringLiteral("unknown");
}

D3DFORMAT D3DFormatFromStr(const QString& Name) {
    QString name = Name;
    const qsizetype prefix = name.indexOf(QStringLiteral("D3DFMT_"));
    if (prefix >= 0)
        name.remove(0, prefix + 7);
    if (name.isEmpty())
        return D3DFMT_UNKNOWN;
    for (const auto& e : FormatsD3DNames)
        if (name.compare(QLatin1String(e.Name), Qt::CaseInsensitive) == 0)
            return e.Format;
    if (name.compare(QStringLiteral("RGBG"), Qt::CaseInsensitive) == 0)
        return D3DFMT_R8G8_B8G8;
    if (name.compare(QStringLiteral("GRGB"), Qt::CaseInsensitive) == 0)
        return D3DFMT_G8R8_G8B8;
    return D3DFMT_UNKNOWN;
}

QString DXGIFormatToStr(uint32_t Format) {
    if (Format == 0)
        return QStringLiteral("unknown (off)");
    if (Format >= 1 && Format <= 115)
        return QStringLiteral("DXGI_FORMAT_") + QLatin1String(DXGIFormatNames[Format - 1]);
    if (Format >= 130 && Format <= 132) {
        static const char* const extra[] = {"P208", "V208", "V408"};
        return QStringLiteral("DXGI_FORMAT_") + QLatin1String(extra[Format - 130]);
    }
    return QStringLiteral("unknown(") + QString::number(Format) + QLatin1Char(')');
}

QString MultiSampleTypeToStr(uint32_t Type, bool Short) {
    if (Type == 0)
        return Short ? QStringLiteral("off") : QStringLiteral("NONE (Off)");
    if (Type == 1)
        return Short ? QStringLiteral("NM") : QStringLiteral("NONMASKABLE");
    if (Type <= 16)
        return QString::number(Type) + (Short ? QStringLiteral("S") : QStringLiteral("_SAMPLES"));
    return Short ? QStringLiteral("??") : QStringLiteral("Multisampling Type unknown");
}

float D3DFormatBytesPerPixel(D3DFORMAT Format) {
    switch (Format) {
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_P8:
    case D3DFMT_L8:
    case D3DFMT_A4L4:
    case D3DFMT_CxV8U8:
        return 1.0f;
    case MAKEFOURCC('N', 'V', '1', '2'):
    case MAKEFOURCC('Y', 'V', '1', '2'):
    case MAKEFOURCC('Y', 'V', '2', '4'):
    case MAKEFOURCC('4', '4', '4', 'P'):
        return 1.5f;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8P8:
    case D3DFMT_A8L8:
    case D3DFMT_V8U8:
    case D3DFMT_L6V5U5:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
    case D3DFMT_D16:
    case D3DFMT_L16:
    case D3DFMT_INDEX16:
    case D3DFMT_R16F:
    case D3DFMT_DXT1:
    case D3DFMT_YUY2:
    case D3DFMT_UYVY:
        return 2.0f;
    case D3DFMT_R8G8B8:
    case MAKEFOURCC('P', '0', '1', '0'):
    case MAKEFOURCC('P', '0', '1', '6'):
    case MAKEFOURCC('Y', '2', '1', '0'):
    case MAKEFOURCC('Y', '2', '1', '6'):
    case MAKEFOURCC('P', '2', '1', '0'):
    case MAKEFOURCC('P', '2', '1', '6'):
        return 3.0f;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_G16R16:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_X8L8V8U8:
    case D3DFMT_Q8W8V8U8:
    case D3DFMT_V16U16:
    case D3DFMT_A2W10V10U10:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D32F_LOCKABLE:
    case D3DFMT_D24FS8:
    case D3DFMT_INDEX32:
    case D3DFMT_G16R16F:
    case D3DFMT_R32F:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
    case D3DFMT_R8G8_B8G8:
    case D3DFMT_G8R8_G8B8:
    case MAKEFOURCC('Y', '4', '1', '0'):
    case MAKEFOURCC('A', 'Y', 'U', 'V'):
    case MAKEFOURCC('v', '2', '1', '0'):
    case MAKEFOURCC('v', '4', '1', '0'):
        return 4.0f;
    case D3DFMT_D24X4S4:
    case MAKEFOURCC('R', 'G', 'B', '0'):
        return 6.0f;
    case D3DFMT_A16B16G16R16:
    case D3DFMT_Q16W16V16U16:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_G32R32F:
    case MAKEFOURCC('Y', '4', '1', '6'):
        return 8.0f;
    case D3DFMT_A32B32G32R32F:
        return 16.0f;
    default:
        return 0.0f;
    }
}

QString GUIDToString(const TGUID& Guid) {
    return QStringLiteral("{%1-%2-%3-%4%5-%6%7%8%9%10%11}")
        .arg(Guid.D1, 8, 16, QLatin1Char('0'))
        .arg(Guid.D2, 4, 16, QLatin1Char('0'))
        .arg(Guid.D3, 4, 16, QLatin1Char('0'))
        .arg(Guid.D4[0], 2, 16, QLatin1Char('0'))
        .arg(Guid.D4[1], 2, 16, QLatin1Char('0'))
        .arg(Guid.D4[2], 2, 16, QLatin1Char('0'))
        .arg(Guid.D4[3], 2, 16, QLatin1Char('0'))
        .arg(Guid.D4[4], 2, 16, QLatin1Char('0'))
        .arg(Guid.D4[5], 2, 16, QLatin1Char('0'))
        .arg(Guid.D4[6], 2, 16, QLatin1Char('0'))
        .arg(Guid.D4[7], 2, 16, QLatin1Char('0'))
        .toUpper();
}

TGUID FourCCMediaSubType(uint32_t Code) {
    return FormatsFourCC(Code);
}

bool GetMediaInfoTypePointers(const TZRL_MediaType* MediaType, TZRL_MediaInfoTypePointers& Pointers) {
    Pointers = {};
    if (!MediaType || MediaType->pbFormat.isEmpty())
        return false;
    const auto* block = reinterpret_cast<const uint8_t*>(MediaType->pbFormat.constData());
    const qsizetype size = MediaType->pbFormat.size();
    if (MediaType->majortype == MEDIATYPE_Video) {
        if (MediaType->formattype == FORMAT_VideoInfo && size >= 88) {
            Pointers.FVideoInfoHeader = block;
            Pointers.FbmiHeader = block + 48;
        } else if (MediaType->formattype == FORMAT_VideoInfo2 && size >= 112) {
            Pointers.FVideoInfoHeader2 = block;
            Pointers.FbmiHeader = block + 72;
        } else if (MediaType->formattype == FORMAT_MPEGVideo && size >= 104) {
            Pointers.FMPEG1VideoInfo = block;
            Pointers.FVideoInfoHeader = block;
            Pointers.FbmiHeader = block + 48;
        } else if (MediaType->formattype == FORMAT_MPEG2Video && size >= 136) {
            Pointers.FMPEG2VideoInfo = block;
            Pointers.FVideoInfoHeader2 = block;
            Pointers.FbmiHeader = block + 72;
        }
    } else if ((MediaType->majortype == MEDIATYPE_Audio || MediaType->majortype == MEDIATYPE_Stream) &&
               MediaType->formattype == FORMAT_WaveFormatEx) {
        if (size >= 40) {
            Pointers.FWaveFormatExtensible = block;
            Pointers.FWaveFormatEx = block;
        } else if (size >= 18) {
            Pointers.FWaveFormatEx = block;
        }
    }
    return Pointers.FVideoInfoHeader || Pointers.FVideoInfoHeader2 || Pointers.FMPEG1VideoInfo ||
           Pointers.FMPEG2VideoInfo || Pointers.FbmiHeader || Pointers.FWaveFormatExtensible ||
           Pointers.FWaveFormatEx;
}

QString MediaSubTypeToStr(const TGUID& SubType, bool Short) {
    for (const auto& e : FormatsSubTypeNames)
        if (e.Guid == SubType)
            return QString::fromLatin1(Short || !e.Long ? e.Short : e.Long);
    if (!FormatsIsFourCCForm(SubType))
        return QStringLiteral("UnKnown ") + GUIDToString(SubType);
    if (SubType.D1 < 0xFFFF) {
        if (SubType.D1 == 0)
            return QStringLiteral("UNKNOWN");
        if (SubType.D1 == 0xFFFE)
            return QStringLiteral("EXTENSIBLE");
        if (const char* name = FormatsWaveTagName(SubType.D1))
            return QString::fromLatin1(name);
        return QString();
    }
    return FormatsCompressionName(SubType.D1);
}

QString MediaTypeToStr(const TZRL_MediaType& MediaType, bool Short) {
    const QString major = FormatsMajorTypeName(MediaType.majortype);
    QString format;
    const auto* block = reinterpret_cast<const uint8_t*>(MediaType.pbFormat.constData());
    const qsizetype size = MediaType.pbFormat.size();
    const TGUID& ft = MediaType.formattype;
    const auto videoText = [&](qsizetype BitmapOffset, bool WithCompression) {
        // The block is read only when it holds the whole bitmap header.
        if (size < BitmapOffset + 40)
            return QString();
        const TFormatsBitmapFields b = FormatsReadBitmapHeader(block + BitmapOffset);
        const QString dims = QStringLiteral("%1x%2, %3 bits").arg(b.Width).arg(b.Height).arg(b.BitCount);
        return WithCompression ? FormatsCompressionName(b.Compression) + QLatin1Char(' ') + dims : dims;
    };
    if (ft == FORMAT_VideoInfo) {
        format = (Short ? QStringLiteral("VI: ") : QStringLiteral("VideoInfo ")) + videoText(48, !Short);
    } else if (ft == FORMAT_VideoInfo2) {
        format = (Short ? QStringLiteral("VI2: ") : QStringLiteral("VideoInfo2 ")) + videoText(72, !Short);
    } else if (ft == FORMAT_WaveFormatEx) {
        if (size >= 18) {
            const uint16_t tag = FormatsReadLE<uint16_t>(block);
            const uint16_t channels = FormatsReadLE<uint16_t>(block + 2);
            const uint32_t rate = FormatsReadLE<uint32_t>(block + 4);
            const uint16_t bits = FormatsReadLE<uint16_t>(block + 14);
            if (Short)
                format = QStringLiteral("(%1Hz, %2)").arg(rate).arg(channels);
            else
                format = QStringLiteral(" WaveFormatTag: ") + FormatsWaveTagFormatText(tag) +
                         QStringLiteral("(%1 Hertz, %2 Bits, %3 Channels)").arg(rate).arg(bits).arg(channels);
        } else if (!Short) {
            format = QStringLiteral(" WaveFormatTag: ");
        }
    } else if (ft == FORMAT_MPEGVideo) {
        format = QStringLiteral("MPEGVideo ") + videoText(48, true);
    } else if (ft == FORMAT_MPEG2Video) {
        format = QStringLiteral("MPEGStreams ") + videoText(72, true);
    } else if (ft == FORMAT_DvInfo_) {
        format = QStringLiteral("DvInfo");
    } else if (ft == FORMAT_MPEGStreams_) {
        format = QStringLiteral("MPEGStreams");
    } else if (ft == FORMAT_DolbyAC3_) {
        format = QStringLiteral("DolbyAC3");
    } else if (ft == FORMAT_MPEG2Audio_) {
        format = QStringLiteral("MPEG2Audio");
    } else if (ft == FORMAT_DVD_LPCMAudio_) {
        format = QStringLiteral("DVD_LPCMAudio");
    } else if (ft == WMFORMAT_Script_) {
        format = QStringLiteral("WM_Script");
    } else if (ft == WMFORMAT_WebStream_) {
        format = QStringLiteral("WM_WebStream");
    } else if (ft == TGUID{}) {
        format.clear();
    } else {
        format = QStringLiteral("Unknown format");
    }
    if (!Short)
        return QStringLiteral("Major Type: ") + major + QStringLiteral(" - Sub Type: ") +
               MediaSubTypeToStr(MediaType.subtype, false) + QStringLiteral(", Format: ") + format;
    QString text;
    if (MediaType.majortype != MEDIATYPE_Audio && MediaType.majortype != MEDIATYPE_Video)
        text = major;
    if (!text.isEmpty())
        text += QLatin1Char('@');
    return text + MediaSubTypeToStr(MediaType.subtype, true) + QLatin1Char(' ') + format;
}

} // namespace marlith
