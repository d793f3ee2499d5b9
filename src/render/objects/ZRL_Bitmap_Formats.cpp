// Conversion of prepared 32-bit pixels into the surface formats the image
// cache files hold: the plain RGB and alpha layouts and the block-compressed
// DXT formats (one 4 x 4 block at a time, end points from the block's range).

#include "render/objects/ZRL_Bitmap_Class.h"

#include "render/devices/ZRL_Renderer_Types_Formats.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace marlith {

namespace {

// One source pixel in the byte order that QImage::Format_ARGB32 has in memory on a little-endian
// machine, blue first and alpha last. PixelAt fills it from four consecutive bytes by position, so
// the order of the fields must not change.
struct TPix {
    uint8_t B, G, R, A;
};

// Gives transparent black past Width or Height, which lets a block hang over the right or bottom
// edge of the picture. With Width 10 the third block covers X 8 to 11, and columns 10 and 11 come
// back as zeros. Only the upper bounds are tested, so X and Y must not be negative.
TPix PixelAt(const QImage& Src, int32_t Width, int32_t Height, int32_t X, int32_t Y) {
    if (X >= Width || Y >= Height)
        return {0, 0, 0, 0};
    const uint8_t* p = Src.constScanLine(Y) + size_t(X) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Bytes per pixel of the uncompressed surface formats the cache files hold;
// 0 for any other format.
uint32_t PlainBytesPerPixel(D3DFORMAT Format) {
    // The 0 doubles as the refusal: both the conversion and the decoding below give up on it
    // before they divide or multiply by the pixel size. A format added here also needs a case in
    // their two switches.
    switch (Format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_Q8W8V8U8:
    case D3DFMT_V16U16:
        return 4;
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8L8:
    case D3DFMT_V8U8:
        return 2;
    case D3DFMT_A8:
    case D3DFMT_L8:
        return 1;
    default:
        return 0;
    }
}

// Each channel is rounded to the nearest step, not cut off: 128 gives (128 * 31 + 127) / 255 = 16
// in five bits. The inputs must lie within 0 to 255, since a larger value would run into the
// neighbouring field.
uint16_t To565(int R, int G, int B) {
    return uint16_t(((R * 31 + 127) / 255) << 11 | ((G * 63 + 127) / 255) << 5 | ((B * 31 + 127) / 255));
}

// Widens to 0 to 255 so that the full field value gives exactly 255; the division rounds down. A
// red of 128, stored as 16, comes back as 16 * 255 / 31 = 131.
void From565(uint16_t C, int& R, int& G, int& B) {
    R = ((C >> 11) & 31) * 255 / 31;
    G = ((C >> 5) & 63) * 255 / 63;
    B = (C & 31) * 255 / 31;
}

void PutLE16(uint8_t* At, uint16_t V) {
    At[0] = uint8_t(V);
    At[1] = uint8_t(V >> 8);
}

// The colour part of a DXT block (8 bytes). ThreeColour with transparent
// pixels: DXT1's mode in which index 3 is transparent black.
void EncodeColourBlock(const TPix (&Block)[16], bool AllowTransparent, uint8_t* Out) {
    // The range starts inverted so that the first counted pixel sets both ends. If every pixel is
    // skipped as transparent, the minimum stays above the maximum, and the test after the loop
    // turns the range into black.
    int minR = 255, minG = 255, minB = 255, maxR = 0, maxG = 0, maxB = 0;
    bool transparent = false;
    for (const TPix& p : Block) {
        // Transparent pixels stay out of the range, so a colour nobody sees does not pull the end
        // points away from the visible ones.
        if (AllowTransparent && p.A < 128) {
            transparent = true;
            continue;
        }
        minR = std::min<int>(minR, p.R), minG = std::min<int>(minG, p.G), minB = std::min<int>(minB, p.B);
        maxR = std::max<int>(maxR, p.R), maxG = std::max<int>(maxG, p.G), maxB = std::max<int>(maxB, p.B);
    }
    if (minR > maxR)
        minR = minG = minB = maxR = maxG = maxB = 0;
    uint16_t c0 = To565(maxR, maxG, maxB), c1 = To565(minR, minG, minB);
    int pal[4][3];
    // A DXT1 reader tells the two modes apart only by the order of the end points: c0 above c1
    // means four colours, anything else three colours plus transparent black. The order has to be
    // settled before the palette is built, because the indices chosen below refer to palette
    // positions.
    if (transparent) {
        if (c0 > c1)
            std::swap(c0, c1);
        From565(c0, pal[0][0], pal[0][1], pal[0][2]);
        From565(c1, pal[1][0], pal[1][1], pal[1][2]);
        for (int c = 0; c < 3; ++c)
            pal[2][c] = (pal[0][c] + pal[1][c]) / 2, pal[3][c] = 0;
    } else {
        if (c0 < c1)
            std::swap(c0, c1);
        From565(c0, pal[0][0], pal[0][1], pal[0][2]);
        From565(c1, pal[1][0], pal[1][1], pal[1][2]);
        for (int c = 0; c < 3; ++c) {
            // The two mixed colours lie a third of the way from either end: for red end points 255
            // and 0 they are 170 and 85.
            pal[2][c] = (2 * pal[0][c] + pal[1][c]) / 3;
            pal[3][c] = (pal[0][c] + 2 * pal[1][c]) / 3;
        }
    }
    uint32_t indices = 0;
    for (int i = 0; i < 16; ++i) {
        const TPix& p = Block[i];
        // Index 0 also serves blocks whose end points are equal. Such a block reads as
        // three-colour in DXT1, where index 3 would be transparent, while index 0 means c0 in both
        // modes.
        uint32_t best = 0;
        if (transparent && p.A < 128) {
            best = 3;
        } else if (c0 != c1) {
            int bestD = INT32_MAX;
            // In the three-colour mode index 3 is no candidate, or a dark opaque pixel could match
            // its black and become transparent.
            const int candidates = transparent ? 3 : 4;
            for (int k = 0; k < candidates; ++k) {
                // Nearest palette entry by squared distance, at most 3 * 255 * 255 = 195075, so an
                // int holds it. On a tie the lower index stays.
                const int dr = p.R - pal[k][0], dg = p.G - pal[k][1], db = p.B - pal[k][2];
                const int d = dr * dr + dg * dg + db * db;
                if (d < bestD)
                    bestD = d, best = uint32_t(k);
            }
        }
        // Two bits per pixel, row by row from the lowest bits upward: pixel 5, the second of the
        // second row, takes bits 10 and 11.
        indices |= best << (2 * i);
    }
    PutLE16(Out, c0);
    PutLE16(Out + 2, c1);
    for (int i = 0; i < 4; ++i)
        Out[4 + i] = uint8_t(indices >> (8 * i));
}

void EncodeExplicitAlpha(const TPix (&Block)[16], uint8_t* Out) {
    for (int i = 0; i < 8; ++i) {
        // Four bits of alpha per pixel, rounded to the nearest multiple of 17: 128 gives (128 + 8)
        // / 17 = 8, which decodes to 136. The pixel with the even index goes into the low half of
        // the byte.
        const int a0 = (Block[2 * i].A + 8) / 17, a1 = (Block[2 * i + 1].A + 8) / 17;
        Out[i] = uint8_t(std::min(a0, 15) | std::min(a1, 15) << 4);
    }
}

void EncodeInterpolatedAlpha(const TPix (&Block)[16], uint8_t* Out) {
    int lo = 255, hi = 0;
    for (const TPix& p : Block)
        lo = std::min<int>(lo, p.A), hi = std::max<int>(hi, p.A);
    // Writing the larger alpha first selects the mode with six values between the end points.
    // DecodeInterpolatedAlpha makes the same choice by comparing these two bytes.
    Out[0] = uint8_t(hi);
    Out[1] = uint8_t(lo);
    int pal[8];
    pal[0] = hi, pal[1] = lo;
    // Fills entries 2 to 7, falling from hi towards lo in sevenths: for 255 and 0, entry 2 is 218
    // and entry 7 is 36.
    for (int k = 1; k <= 6; ++k)
        pal[k + 1] = ((7 - k) * hi + k * lo) / 7;
    // Sixteen indices of three bits make 48 bits, hence the 64-bit collector and the six bytes
    // written at the end. With equal end points all indices stay 0, which reads as hi in either
    // mode.
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        uint64_t best = 0;
        if (hi != lo) {
            int bestD = INT32_MAX;
            for (int k = 0; k < 8; ++k) {
                const int d = std::abs(Block[i].A - pal[k]);
                if (d < bestD)
                    bestD = d, best = uint64_t(k);
            }
        }
        bits |= best << (3 * i);
    }
    for (int i = 0; i < 6; ++i)
        Out[2 + i] = uint8_t(bits >> (8 * i));
}

} // namespace

bool ZRL_IsDXTFormat(D3DFORMAT Format) {
    return Format == D3DFMT_DXT1 || Format == D3DFMT_DXT2 || Format == D3DFMT_DXT3 || Format == D3DFMT_DXT4 ||
           Format == D3DFMT_DXT5;
}

// Describes how a surface is stored line by line; for DXT a line is a whole row of blocks. A 10 x
// 6 picture in DXT1 has 3 x 2 blocks, so 2 lines of 24 bytes and a surface of 12 x 8. Negative
// sizes count as 0. WriteCacheData takes its line counts and lengths from here, so they have to
// agree with the pitch of ZRL_ConvertToSurfaceFormat.
TZRL_StoredLineLayout ZRL_StoredLineLayout(D3DFORMAT Format, int32_t Width, int32_t Height) {
    TZRL_StoredLineLayout l;
    Width = std::max(0, Width);
    Height = std::max(0, Height);
    if (ZRL_IsDXTFormat(Format)) {
        const int32_t blocksX = (Width + 3) / 4, blocksY = (Height + 3) / 4;
        l.Lines = blocksY;
        l.BytesPerLine = blocksX * (Format == D3DFMT_DXT1 ? 8 : 16);
        l.SurfaceWidth = blocksX * 4;
        l.SurfaceHeight = blocksY * 4;
    } else {
        l.Lines = Height;
        l.BytesPerLine = int32_t(std::lround(double(Width) * D3DFormatBytesPerPixel(Format)));
        l.SurfaceWidth = Width;
        l.SurfaceHeight = Height;
    }
    return l;
}

// Src must hold four bytes per pixel in the order of TPix; its format is not checked here. On
// false the surface is empty and the pitch 0. On true the surface has the full requested size, and
// whatever the picture does not cover was encoded from, or left as, zeros.
bool ZRL_ConvertToSurfaceFormat(const QImage& Src, int32_t Width, int32_t Height, D3DFORMAT Format,
                                int32_t SurfaceWidth, int32_t SurfaceHeight, std::vector<uint8_t>& Surface,
                                uint32_t& Pitch) {
    Surface.clear();
    Pitch = 0;
    if (SurfaceWidth <= 0 || SurfaceHeight <= 0 || Src.isNull())
        return false;
    // The copied area is the overlap of request, surface and source, so no loop reads past the
    // picture or writes past the surface.
    Width = std::min({Width, SurfaceWidth, int32_t(Src.width())});
    Height = std::min({Height, SurfaceHeight, int32_t(Src.height())});
    if (ZRL_IsDXTFormat(Format)) {
        const int32_t bw = (SurfaceWidth + 3) / 4, bh = (SurfaceHeight + 3) / 4;
        const uint32_t blockBytes = Format == D3DFMT_DXT1 ? 8 : 16;
        Pitch = uint32_t(bw) * blockBytes;
        Surface.assign(size_t(Pitch) * size_t(bh), 0);
        for (int32_t by = 0; by < bh; ++by)
            for (int32_t bx = 0; bx < bw; ++bx) {
                TPix block[16];
                for (int i = 0; i < 16; ++i)
                    block[i] = PixelAt(Src, Width, Height, bx * 4 + i % 4, by * 4 + i / 4);
                uint8_t* out = Surface.data() + size_t(by) * Pitch + size_t(bx) * blockBytes;
                switch (Format) {
                case D3DFMT_DXT1:
                    EncodeColourBlock(block, true, out);
                    break;
                case D3DFMT_DXT2:
                case D3DFMT_DXT3:
                    // The 16-byte formats put the eight alpha bytes first and the colour block
                    // after them. Their colours are always read in four-colour mode, so
                    // transparency must not switch EncodeColourBlock to the other one.
                    EncodeExplicitAlpha(block, out);
                    EncodeColourBlock(block, false, out + 8);
                    break;
                default:
                    EncodeInterpolatedAlpha(block, out);
                    EncodeColourBlock(block, false, out + 8);
                    break;
                }
            }
        return true;
    }
    const uint32_t bpp = PlainBytesPerPixel(Format);
    if (bpp == 0)
        return false;
    Pitch = uint32_t(SurfaceWidth) * bpp;
    Surface.assign(size_t(Pitch) * size_t(SurfaceHeight), 0);
    for (int32_t y = 0; y < Height; ++y) {
        const uint8_t* s = Src.constScanLine(y);
        uint8_t* d = Surface.data() + size_t(y) * Pitch;
        // The source bytes already have this layout, so the row is copied whole.
        if (Format == D3DFMT_A8R8G8B8) {
            std::memcpy(d, s, size_t(Width) * 4);
            continue;
        }
        for (int32_t x = 0; x < Width; ++x, s += 4, d += bpp) {
            const int B = s[0], G = s[1], R = s[2], A = s[3];
            // Luminance with weights that add up to 10000, so white stays at 255; the 5000 rounds
            // to nearest. Pure green gives (255 * 7152 + 5000) / 10000 = 182.
            const int L = (R * 2126 + G * 7152 + B * 722 + 5000) / 10000;
            switch (Format) {
            case D3DFMT_X8R8G8B8:
                d[0] = uint8_t(B), d[1] = uint8_t(G), d[2] = uint8_t(R), d[3] = 0xFF;
                break;
            case D3DFMT_A8B8G8R8:
                d[0] = uint8_t(R), d[1] = uint8_t(G), d[2] = uint8_t(B), d[3] = uint8_t(A);
                break;
            case D3DFMT_X8B8G8R8:
                d[0] = uint8_t(R), d[1] = uint8_t(G), d[2] = uint8_t(B), d[3] = 0xFF;
                break;
            case D3DFMT_R8G8B8:
                d[0] = uint8_t(B), d[1] = uint8_t(G), d[2] = uint8_t(R);
                break;
            case D3DFMT_R5G6B5:
                PutLE16(d, To565(R, G, B));
                break;
            case D3DFMT_X1R5G5B5:
            case D3DFMT_A1R5G5B5: {
                // One bit of alpha: 128 and above count as opaque, the same threshold as for DXT1
                // blocks. The X format sets the bit regardless.
                const int a = Format == D3DFMT_X1R5G5B5 || A >= 128 ? 1 : 0;
                PutLE16(d, uint16_t(a << 15 | ((R * 31 + 127) / 255) << 10 | ((G * 31 + 127) / 255) << 5 |
                                    ((B * 31 + 127) / 255)));
                break;
            }
            case D3DFMT_A4R4G4B4:
            case D3DFMT_X4R4G4B4: {
                const int a = Format == D3DFMT_X4R4G4B4 ? 15 : (A + 8) / 17;
                PutLE16(d, uint16_t(a << 12 | ((R + 8) / 17) << 8 | ((G + 8) / 17) << 4 | ((B + 8) / 17)));
                break;
            }
            case D3DFMT_A8L8:
                d[0] = uint8_t(L), d[1] = uint8_t(A);
                break;
            case D3DFMT_A8:
                d[0] = uint8_t(A);
                break;
            // Bump maps: red and green (blue, alpha) are displacements
            // around 128, stored signed.
            case D3DFMT_V8U8:
                // Shifts the middle value to zero: 128 becomes 0, 255 becomes 127 and 0 becomes
                // -128.
                d[0] = uint8_t(int8_t(R - 128)), d[1] = uint8_t(int8_t(G - 128));
                break;
            case D3DFMT_Q8W8V8U8:
                d[0] = uint8_t(int8_t(R - 128)), d[1] = uint8_t(int8_t(G - 128));
                d[2] = uint8_t(int8_t(B - 128)), d[3] = uint8_t(int8_t(A - 128));
                break;
            case D3DFMT_V16U16:
                // The same shift, widened to 16 bits: 255 gives 127 * 256 = 32512 and 0 gives
                // -32768, so the range of int16_t is not exceeded.
                PutLE16(d, uint16_t(int16_t((R - 128) * 256)));
                PutLE16(d + 2, uint16_t(int16_t((G - 128) * 256)));
                break;
            case D3DFMT_L8:
                d[0] = uint8_t(L);
                break;
            default:
                break;
            }
        }
    }
    return true;
}

namespace {

uint16_t GetLE16(const uint8_t* At) {
    return uint16_t(At[0] | At[1] << 8);
}

// The parts are shifted without masking, so each must be within 0 to 255.
uint32_t ARGB(int A, int R, int G, int B) {
    return uint32_t(A) << 24 | uint32_t(R) << 16 | uint32_t(G) << 8 | uint32_t(B);
}

// The 16 colours of a DXT colour block; FourColour forces the four-colour
// mode (DXT2 to DXT5).
void DecodeColourBlock(const uint8_t* In, bool FourColour, uint32_t (&Out)[16]) {
    const uint16_t c0 = GetLE16(In), c1 = GetLE16(In + 2);
    int r[4], g[4], b[4], a[4] = {255, 255, 255, 255};
    From565(c0, r[0], g[0], b[0]);
    From565(c1, r[1], g[1], b[1]);
    // The counterpart of the end point order in EncodeColourBlock. Equal end points of a DXT1
    // block take the second branch, where index 3 is transparent.
    if (FourColour || c0 > c1) {
        r[2] = (2 * r[0] + r[1]) / 3, g[2] = (2 * g[0] + g[1]) / 3, b[2] = (2 * b[0] + b[1]) / 3;
        r[3] = (r[0] + 2 * r[1]) / 3, g[3] = (g[0] + 2 * g[1]) / 3, b[3] = (b[0] + 2 * b[1]) / 3;
    } else {
        r[2] = (r[0] + r[1]) / 2, g[2] = (g[0] + g[1]) / 2, b[2] = (b[0] + b[1]) / 2;
        r[3] = g[3] = b[3] = a[3] = 0;
    }
    const uint32_t bits = uint32_t(In[4]) | uint32_t(In[5]) << 8 | uint32_t(In[6]) << 16 | uint32_t(In[7]) << 24;
    for (int i = 0; i < 16; ++i) {
        const int k = int(bits >> (2 * i)) & 3;
        Out[i] = ARGB(a[k], r[k], g[k], b[k]);
    }
}

void ApplyAlpha(uint32_t (&Pixels)[16], const uint8_t (&Alpha)[16]) {
    for (int i = 0; i < 16; ++i)
        Pixels[i] = (Pixels[i] & 0x00FFFFFFu) | uint32_t(Alpha[i]) << 24;
}

void DecodeExplicitAlpha(const uint8_t* In, uint8_t (&Alpha)[16]) {
    // The low half of each byte belongs to the even pixel. Multiplying by 17 spreads 0 to 15 over
    // the full range, so 15 becomes 255.
    for (int i = 0; i < 16; ++i)
        Alpha[i] = uint8_t(((In[i / 2] >> (4 * (i % 2))) & 15) * 17);
}

void DecodeInterpolatedAlpha(const uint8_t* In, uint8_t (&Alpha)[16]) {
    int a[8];
    a[0] = In[0], a[1] = In[1];
    // With the first alpha larger, six values are interpolated. Otherwise there are four, and
    // entries 6 and 7 are fixed at 0 and 255; end points 0 and 100 then give 20, 40, 60 and 80 in
    // between.
    if (a[0] > a[1]) {
        for (int k = 1; k < 7; ++k)
            a[k + 1] = ((7 - k) * a[0] + k * a[1]) / 7;
    } else {
        for (int k = 1; k < 5; ++k)
            a[k + 1] = ((5 - k) * a[0] + k * a[1]) / 5;
        a[6] = 0, a[7] = 255;
    }
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(In[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
        Alpha[i] = uint8_t(a[(bits >> (3 * i)) & 7]);
}

} // namespace

// Lines counts stored lines, which are block rows for DXT, and the caller must provide Lines *
// Pitch readable bytes. Out is emptied first and assigned only at the end, so it is null after any
// false. A surface smaller than Width x Height still succeeds, and the pixels it does not reach
// stay transparent.
bool ZRL_DecodeSurfaceToARGB32(const uint8_t* Surface, uint32_t Pitch, int32_t Lines, D3DFORMAT Format,
                               int32_t Width, int32_t Height, QImage& Out) {
    Out = QImage();
    if (!Surface || Width <= 0 || Height <= 0 || Lines <= 0)
        return false;
    QImage image(Width, Height, QImage::Format_ARGB32);
    if (image.isNull())
        return false;
    image.fill(0);
    // Drops the pixels of edge blocks that lie beyond the picture, as its size need not be a
    // multiple of four.
    auto put = [&](int32_t X, int32_t Y, uint32_t C) {
        if (X < Width && Y < Height)
            reinterpret_cast<uint32_t*>(image.scanLine(Y))[X] = C;
    };
    if (ZRL_IsDXTFormat(Format)) {
        const uint32_t blockBytes = Format == D3DFMT_DXT1 ? 8 : 16;
        // Limited by the blocks that fit into the pitch, so a short line does not run into the
        // next one.
        const int32_t blocksX = std::min<int32_t>((Width + 3) / 4, int32_t(Pitch / blockBytes));
        const int32_t blocksY = std::min<int32_t>((Height + 3) / 4, Lines);
        for (int32_t by = 0; by < blocksY; ++by)
            for (int32_t bx = 0; bx < blocksX; ++bx) {
                const uint8_t* in = Surface + size_t(by) * Pitch + size_t(bx) * blockBytes;
                uint32_t pixels[16];
                uint8_t alpha[16];
                switch (Format) {
                case D3DFMT_DXT1:
                    DecodeColourBlock(in, false, pixels);
                    break;
                case D3DFMT_DXT2:
                case D3DFMT_DXT3:
                    DecodeColourBlock(in + 8, true, pixels);
                    DecodeExplicitAlpha(in, alpha);
                    ApplyAlpha(pixels, alpha);
                    break;
                default:
                    DecodeColourBlock(in + 8, true, pixels);
                    DecodeInterpolatedAlpha(in, alpha);
                    ApplyAlpha(pixels, alpha);
                    break;
                }
                for (int i = 0; i < 16; ++i)
                    put(bx * 4 + i % 4, by * 4 + i / 4, pixels[i]);
            }
        Out = image;
        return true;
    }
    // Bump-map formats hold displacements, not colours.
    const uint32_t bpp = PlainBytesPerPixel(Format);
    // After this test L8 is the one format left for the default case of the switch below.
    if (bpp == 0 || Format == D3DFMT_V8U8 || Format == D3DFMT_Q8W8V8U8 || Format == D3DFMT_V16U16)
        return false;
    const int32_t columns = std::min<int32_t>(Width, int32_t(Pitch / bpp));
    for (int32_t y = 0; y < std::min(Height, Lines); ++y) {
        const uint8_t* s = Surface + size_t(y) * Pitch;
        for (int32_t x = 0; x < columns; ++x, s += bpp) {
            uint32_t c = 0;
            switch (Format) {
            case D3DFMT_A8R8G8B8:
                c = ARGB(s[3], s[2], s[1], s[0]);
                break;
            case D3DFMT_X8R8G8B8:
                c = ARGB(255, s[2], s[1], s[0]);
                break;
            case D3DFMT_A8B8G8R8:
                c = ARGB(s[3], s[0], s[1], s[2]);
                break;
            case D3DFMT_X8B8G8R8:
                c = ARGB(255, s[0], s[1], s[2]);
                break;
            case D3DFMT_R8G8B8:
                c = ARGB(255, s[2], s[1], s[0]);
                break;
            case D3DFMT_R5G6B5: {
                int r, g, b;
                From565(GetLE16(s), r, g, b);
                c = ARGB(255, r, g, b);
                break;
            }
            case D3DFMT_X1R5G5B5:
            case D3DFMT_A1R5G5B5: {
                const uint16_t v = GetLE16(s);
                const int a = Format == D3DFMT_X1R5G5B5 || (v >> 15) ? 255 : 0;
                c = ARGB(a, ((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
                break;
            }
            case D3DFMT_A4R4G4B4:
            case D3DFMT_X4R4G4B4: {
                const uint16_t v = GetLE16(s);
                const int a = Format == D3DFMT_X4R4G4B4 ? 255 : ((v >> 12) & 15) * 17;
                c = ARGB(a, ((v >> 8) & 15) * 17, ((v >> 4) & 15) * 17, (v & 15) * 17);
                break;
            }
            case D3DFMT_A8L8:
                c = ARGB(s[1], s[0], s[0], s[0]);
                break;
            case D3DFMT_A8:
                // An alpha-only surface has no colour, so it is shown as black with the stored
                // alpha.
                c = ARGB(s[0], 0, 0, 0);
                break;
            default: // L8
                c = ARGB(255, s[0], s[0], s[0]);
                break;
            }
            put(x, y, c);
        }
    }
    Out = image;
    return true;
}

} // namespace marlith
