#pragma once

// Counts the pixels of a part of a picture that stand out from the colour
// seen most often there: whether an arrow is drawn on its button, a mark in
// its box.

#include <QHash>
#include <QImage>
#include <QRect>
#include <cstdlib>

namespace marlith::test {

// The pixels of Rect in Image whose red, green and blue together differ by
// more than 120 from the colour seen most often in Rect.
inline int StandingOut(const QImage& Image, const QRect& Rect) {
    const QImage part = Image.copy(Rect).convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x)
            ++counts[part.pixel(x, y)];
    QRgb ground = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(ground, -1))
            ground = it.key();
    int count = 0;
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x) {
            const QRgb c = part.pixel(x, y);
            if (std::abs(qRed(c) - qRed(ground)) + std::abs(qGreen(c) - qGreen(ground)) +
                    std::abs(qBlue(c) - qBlue(ground)) > 120)
                ++count;
        }
    return count;
}

} // namespace marlith::test
