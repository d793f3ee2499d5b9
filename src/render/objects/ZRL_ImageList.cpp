/*
 * Stores pictures brought to one square size, with optional masks, and paints them with an overlay
 * picture on top. Adding and replacing convert the input before taking the lock, then touch the
 * vector under it; drawing works on copies from ImageAt, so painting runs without the lock. The
 * mutex is not re-entrant, so no method here calls another locking one while holding it. An index
 * is no lasting handle: a deletion moves the later images down, and the overlay table is corrected
 * in the same step.
 */
#include "render/objects/ZRL_ImageList.h"

#include <QPainter>
#include <algorithm>

namespace marlith {

const QImage& ZRL_LinkMarkPicture() {
    // Painted once on the first call; the returned reference stays valid until the program's
    // static objects are destroyed.
    static const QImage picture = [] {
        QImage img(11, 11, QImage::Format_RGB888);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setPen(QColor(40, 40, 40));
        // A one-pixel outline of width 10 covers pixels 0 to 10, which is the full edge of the 11
        // x 11 picture.
        p.drawRect(0, 0, 10, 10);
        p.setPen(QColor(0, 0, 160));
        // An arrow from the lower left to the upper right.
        p.drawLine(2, 8, 8, 2);
        p.drawLine(5, 2, 8, 2);
        p.drawLine(8, 2, 8, 5);
        return img;
    }();
    return picture;
}

TZRLImageListRGB8::TZRLImageListRGB8(int32_t ImageSizePixels, int32_t NumInitialElements, bool Masked)
    : FMasked(Masked), FImageSize(std::max(1, ImageSizePixels)), FInitialSize(NumInitialElements),
      FImageFormat(Masked ? ILC_COLOR24_MASK : ILC_COLOR24) {
    std::fill(std::begin(FOverlay), std::end(FOverlay), -1);
    // The initial element count only reserves room; Count() does not include it, and a negative
    // value reserves nothing.
    FImages.reserve(size_t(std::max(0, NumInitialElements)));
    AddLinkMark();
}

TZRLImageListRGB8::~TZRLImageListRGB8() {
    Clear();
}

void TZRLImageListRGB8::AddLinkMark() {
    QImage bitmap(FImageSize, FImageSize, QImage::Format_RGB888);
    bitmap.fill(Qt::white);
    QImage mask(FImageSize, FImageSize, QImage::Format_Grayscale8);
    // In a masked list white is see-through, so with an image size of 32 only the 11 x 11 corner
    // blacked out below hides the picture under the mark.
    mask.fill(255);
    {
        QPainter p(&bitmap);
        p.drawImage(0, 0, ZRL_LinkMarkPicture());
    }
    {
        QPainter p(&mask);
        p.fillRect(0, 0, 11, 11, Qt::black);
    }
    const int32_t index = AddBitmap_pf24(&bitmap, &mask);
    if (index >= 0)
        FOverlay[1] = index;
}

TZRLImageListRGB8::TEntry TZRLImageListRGB8::MakeEntry(const QImage& Image, const QImage* Mask) const {
    TEntry e;
    const QSize size(FImageSize, FImageSize);
    e.Image = Image.convertToFormat(QImage::Format_RGB888);
    // The aspect ratio is given up to fill the square: 64 x 32 becomes 32 x 32 at image size 32.
    // Fast scaling picks existing pixels, so a black and white mask gains no grey edges.
    if (e.Image.size() != size)
        e.Image = e.Image.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (FMasked && Mask && !Mask->isNull()) {
        e.Mask = Mask->convertToFormat(QImage::Format_Grayscale8);
        if (e.Mask.size() != size)
            e.Mask = e.Mask.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    return e;
}

int32_t TZRLImageListRGB8::AddBitmap_pf24(const QImage* Image, const QImage* Mask) {
    if (!Image || Image->isNull())
        return -1;
    TEntry e = MakeEntry(*Image, Mask);
    if (e.Image.isNull())
        return -1;
    std::lock_guard guard(FLock);
    FImages.push_back(std::move(e));
    return int32_t(FImages.size()) - 1;
}

bool TZRLImageListRGB8::ReplaceBitmap_pf24(int32_t Index, const QImage* Image, const QImage* Mask) {
    if (!Image || Image->isNull())
        return false;
    TEntry e = MakeEntry(*Image, Mask);
    std::lock_guard guard(FLock);
    // The index is checked under the lock, as another thread may have shortened the list during
    // the conversion.
    if (Index < 0 || Index >= int32_t(FImages.size()) || e.Image.isNull())
        return false;
    FImages[size_t(Index)] = std::move(e);
    return true;
}

bool TZRLImageListRGB8::Delete(int32_t Index) {
    std::lock_guard guard(FLock);
    if (Index < -1 || Index >= int32_t(FImages.size()))
        return false;
    if (Index == -1) {
        FImages.clear();
        std::fill(std::begin(FOverlay), std::end(FOverlay), -1);
        return true;
    }
    // With image 2 erased, an overlay that named 2 becomes -1 and one that named 5 becomes 4, so
    // it still names the same picture.
    FImages.erase(FImages.begin() + Index);
    for (int32_t& o : FOverlay)
        if (o == Index)
            o = -1;
        else if (o > Index)
            --o;
    return true;
}

void TZRLImageListRGB8::Clear() {
    Delete(-1);
}

int32_t TZRLImageListRGB8::Count() const {
    std::lock_guard guard(FLock);
    return int32_t(FImages.size());
}

int32_t TZRLImageListRGB8::OverlayImage(int32_t Overlay) const {
    std::lock_guard guard(FLock);
    return Overlay >= 1 && Overlay < 16 ? FOverlay[Overlay] : -1;
}

QImage TZRLImageListRGB8::ImageAt(int32_t Index) const {
    std::lock_guard guard(FLock);
    if (Index < 0 || Index >= int32_t(FImages.size()))
        return QImage();
    const TEntry& e = FImages[size_t(Index)];
    QImage out = e.Image.convertToFormat(QImage::Format_ARGB32);
    // The conversion left every pixel opaque. A mask value of 127 keeps its pixel, 128 makes it
    // fully transparent; the stored entry is not changed.
    if (!e.Mask.isNull())
        for (int y = 0; y < out.height(); ++y) {
            const uchar* m = e.Mask.constScanLine(y);
            auto* px = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < out.width(); ++x)
                if (m[x] >= 128)
                    px[x] = 0;
        }
    return out;
}

bool TZRLImageListRGB8::Draw(QPainter& Painter, const QPoint& At, int32_t Index, uint32_t Style) const {
    const QImage image = ImageAt(Index);
    if (image.isNull())
        return false;
    Painter.drawImage(At, image);
    // Style 0x0100 gives overlay 1, the link mark; 0 means no overlay. An unregistered overlay is
    // skipped and the result is still true.
    const int32_t overlay = int32_t((Style & ILD_OVERLAYMASK) >> 8);
    if (overlay > 0) {
        const QImage mark = ImageAt(OverlayImage(overlay));
        if (!mark.isNull())
            Painter.drawImage(At, mark);
    }
    return true;
}

} // namespace marlith
