#pragma once

// What the main window's picture tests share: a fixed look (style, palette,
// font), waiting until a window is on screen, and the texts masked in a
// picture because they differ from build to build or from run to run
// (build date, passing hint, update rate).

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <QWindow>

namespace marlith::test {

inline void FixScreenLook() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    font.setHintingPreference(QFont::PreferNoHinting);
    QApplication::setFont(font);
}

// True once the window is exposed (5 s at the most).
inline bool WaitExposed(QWidget* W) {
    QElapsedTimer t;
    t.start();
    while (!(W->windowHandle() && W->windowHandle()->isExposed()) && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return W->windowHandle() && W->windowHandle()->isExposed();
}

inline void MaskChangingTexts(QImage& Image, QWidget* Main) {
    QPainter p(&Image);
    for (const char* name : {"Label_VersionInfo", "StatusPanel_Hint", "ZRLMultiValueInformator_IDLE"})
        if (auto* w = Main->findChild<QWidget*>(QLatin1String(name)); w && w->isVisible())
            p.fillRect(QRect(w->mapTo(Main, QPoint(0, 0)), w->size()), Qt::magenta);
}

} // namespace marlith::test
