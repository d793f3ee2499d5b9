#pragma once

// Compares a rendered picture with a reference picture within the tolerance
// every picture test shares: a pixel differs when a channel is off by more
// than 40; at most 0.1 % of the pixels may differ (text rendering of other
// font builds) and the mean difference stays below 1. On a difference the
// rendered picture is saved into the temporary folder and the report names
// it.

#include <QDir>
#include <QImage>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace marlith::test {

inline bool PicturesMatch(const QImage& Actual, const QImage& Reference, const QString& Name, QString* Report) {
    if (Reference.isNull()) {
        if (Report)
            *Report = QStringLiteral("missing reference picture for ") + Name;
        return false;
    }
    if (Actual.size() != Reference.size()) {
        if (Report)
            *Report = QStringLiteral("size %1x%2, reference %3x%4")
                          .arg(Actual.width())
                          .arg(Actual.height())
                          .arg(Reference.width())
                          .arg(Reference.height());
        return false;
    }
    const QImage a = Actual.convertToFormat(QImage::Format_RGB32);
    const QImage r = Reference.convertToFormat(QImage::Format_RGB32);
    int64_t differing = 0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lr = reinterpret_cast<const QRgb*>(r.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d =
                std::max({std::abs(qRed(la[x]) - qRed(lr[x])), std::abs(qGreen(la[x]) - qGreen(lr[x])),
                          std::abs(qBlue(la[x]) - qBlue(lr[x]))});
            sum += d;
            if (d > 40)
                ++differing;
        }
    }
    const double pixels = double(a.width()) * a.height();
    const bool same = differing <= pixels * 0.001 && sum / pixels < 1.0;
    if (!same && Report) {
        const QString out = QDir::tempPath() + QLatin1Char('/') + Name + QStringLiteral("_actual.png");
        Actual.save(out);
        *Report = QStringLiteral("%1 pixels differ (mean %2); rendered picture: %3")
                      .arg(differing)
                      .arg(sum / pixels)
                      .arg(out);
    }
    return same;
}

// The pixels of Img (every second one in each direction) within 6 of
// Colour in each channel.
inline int PixelsOf(const QImage& Img, QRgb Colour) {
    int n = 0;
    for (int y = 0; y < Img.height(); y += 2)
        for (int x = 0; x < Img.width(); x += 2) {
            const QRgb c = Img.pixel(x, y);
            if (std::abs(qRed(c) - qRed(Colour)) <= 6 && std::abs(qGreen(c) - qGreen(Colour)) <= 6 &&
                std::abs(qBlue(c) - qBlue(Colour)) <= 6)
                ++n;
        }
    return n;
}

} // namespace marlith::test
