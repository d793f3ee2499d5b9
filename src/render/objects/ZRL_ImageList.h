#pragma once

// A list of square 24-bit pictures with an optional 1-bit mask each, the
// store behind the thumbnail lists of the file views. Each new list starts
// with the link mark as image 0, registered as overlay image 1, so that a
// picture can be drawn with the mark of a link over it.

#include <QImage>
#include <QPoint>
#include <cstdint>
#include <mutex>
#include <vector>

class QPainter;

namespace marlith {

// Creation flags of a list: 24-bit colour, and 24-bit with a mask.
inline constexpr int32_t ILC_COLOR24 = 0x18;
inline constexpr int32_t ILC_COLOR24_MASK = 0x19;
// Drawing style bits that name an overlay image (index << 8).
inline constexpr uint32_t ILD_OVERLAYMASK = 0x0F00;

// The link-mark picture (11 x 11, 24 bits per pixel): an arrow in a white
// box with a dark frame.
const QImage& ZRL_LinkMarkPicture();

class TZRLImageListRGB8 {
public:
    TZRLImageListRGB8(int32_t ImageSizePixels, int32_t NumInitialElements, bool Masked);
    virtual ~TZRLImageListRGB8();
    TZRLImageListRGB8(const TZRLImageListRGB8&) = delete;
    TZRLImageListRGB8& operator=(const TZRLImageListRGB8&) = delete;

    // The new index; -1 for a null image or when the list refused it. The
    // mask counts only in a masked list.
    int32_t AddBitmap_pf24(const QImage* Image, const QImage* Mask);
    bool ReplaceBitmap_pf24(int32_t Index, const QImage* Image, const QImage* Mask);
    // -1 removes every image.
    bool Delete(int32_t Index);
    void Clear();

    int32_t Count() const;
    // The image as drawn: 32-bit with alpha, transparent where its mask is
    // white; null for an index out of range.
    QImage ImageAt(int32_t Index) const;
    // The index registered as overlay image Overlay (1 ... 15), -1 when none.
    int32_t OverlayImage(int32_t Overlay) const;
    // Draws image Index at At; overlay bits in Style draw that overlay image
    // over it. False for an index out of range.
    bool Draw(QPainter& Painter, const QPoint& At, int32_t Index, uint32_t Style) const;

    bool Masked() const { return FMasked; }
    int32_t ImageSize() const { return FImageSize; }
    int32_t ImageFormat() const { return FImageFormat; }
    int32_t InitialSize() const { return FInitialSize; }

private:
    struct TEntry {
        QImage Image;
        QImage Mask;
    };
    TEntry MakeEntry(const QImage& Image, const QImage* Mask) const;
    void AddLinkMark();

    mutable std::mutex FLock;
    std::vector<TEntry> FImages;
    int32_t FOverlay[16];
    bool FMasked;
    int32_t FImageSize;
    int32_t FInitialSize;
    int32_t FImageFormat;
};

} // namespace marlith
