#pragma once

// What the main window's picture tests share: a fixed look (style, palette,
// font), waiting until a window is on screen, the texts masked in a
// picture because they differ from build to build or from run to run
// (build date, passing hint, update rate), and the main window over a media
// manager on a test clock without its worker.

#include "EditorFixture.h"
#include "core/Global_Log.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <cstdlib>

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

// The build date is masked in a picture, but its text's width (from "Dec 31
// 2026" to "Jan  1 2027") still moved the label and its mask: the window's
// pictures show a fixed date of the same form.
inline void FixBuildDate(QWidget* Main) {
    auto* label = Main->findChild<QLabel*>(QStringLiteral("Label_VersionInfo"));
    if (!label)
        return;
    const QString text = label->text();
    const QString key = QStringLiteral("Compilation date: ");
    if (const qsizetype at = text.indexOf(key); at >= 0)
        label->setText(text.left(at + key.size()) + QStringLiteral("Jan 01 2000"));
}

inline void MaskChangingTexts(QImage& Image, QWidget* Main) {
    QPainter p(&Image);
    for (const char* name : {"Label_VersionInfo", "StatusPanel_Hint", "ZRLMultiValueInformator_IDLE"})
        if (auto* w = Main->findChild<QWidget*>(QLatin1String(name)); w && w->isVisible())
            p.fillRect(QRect(w->mapTo(Main, QPoint(0, 0)), w->size()), Qt::magenta);
}

// The main window, made but not shown; a derived fixture installs what it
// needs first (BeforeMainWindow) and shows the window at its size.
class TMainWindowOnScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("MARLITH_NO_X_DISPLAY"))
            GTEST_SKIP() << "no X display";
        FixScreenLook();
        InstallWindowFramework();
        ApplicationInactive.store(false);
        ApplicationTerminating.store(false);
        StartupFinished.store(true);
        SetCommandListAccessManagerForTesting(&Access);
        SetPlaybackAccessManagerForTesting(&Access);
        TGlobalMediaManagerOptions options;
        options.StartWorkerThread = false;
        options.Factory = &MediaFactory;
        options.Clock = &ScreenClock;
        Media = std::make_unique<TGlobalMediaManager>(true, options);
        SetGlobalMediaManager(Media.get());
        List = std::make_unique<TGlobalMehrspurProjektDateiManager>();
        SetGlobalMehrspurProjektDateiManager(List.get());
        SetShowModelServices(&Services);
        BeforeMainWindow();
        Main = std::make_unique<TFormMehrspurEditor>();
    }
    void TearDown() override {
        Main.reset();
        SetMehrSpurControlFactory(nullptr);
        SetShowModelServices(nullptr);
        SetGlobalMehrspurProjektDateiManager(nullptr);
        List.reset();
        SetGlobalMediaManager(nullptr);
        Media.reset();
        SetPlaybackAccessManagerForTesting(nullptr);
        SetCommandListAccessManagerForTesting(nullptr);
        StartupFinished.store(false);
        SetLogHook(&LogMessage);
    }
    virtual void BeforeMainWindow() {}
    void ShowMain(QSize Size) {
        FixBuildDate(Main.get());
        Main->setFixedSize(Size);
        Main->show();
        ASSERT_TRUE(WaitExposed(Main.get()));
    }
    // A few idle passes, so the action update and the bottom bar have run.
    virtual void Passes() {
        for (int i = 0; i < 3; ++i) {
            Now += 250;
            bool done = false;
            Main->Application_UpdateMainProcessing(done);
            QApplication::processEvents();
        }
    }
    QImage Screen() {
        Passes();
        // The main window paints at the screen's pace: what the passes
        // changed reaches the display within one refresh.
        QElapsedTimer refresh;
        refresh.start();
        while (refresh.elapsed() < 50)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        QApplication::sync();
        QImage image = QGuiApplication::primaryScreen()->grabWindow(Main->winId()).toImage();
        MaskChangingTexts(image, Main.get());
        return image;
    }

    static inline int64_t Now = 1'000'000;
    static int64_t ScreenClock() { return Now; }

    TSyncThreadAccessManager Access;
    editortest::TTabsMediaFactory MediaFactory;
    QTemporaryDir Temp;
    TMainWindowShowModelServices Services;
    std::unique_ptr<TGlobalMediaManager> Media;
    std::unique_ptr<TGlobalMehrspurProjektDateiManager> List;
    std::unique_ptr<TFormMehrspurEditor> Main;
};

} // namespace marlith::test
