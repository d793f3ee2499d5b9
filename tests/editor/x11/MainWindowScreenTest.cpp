// The main window in a real window on an X display: its look without a
// project and with a handed-over project in a tab, each compared with a
// reference picture. Texts that change from build to build or from run to
// run (build date, update rate, passing hint) are masked.

#include "EditorFixture.h"
#include "ScreenShots.h"
#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/Global_SyncThreadAccessManager.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "model/commands/CommandList_Manager.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/CommandList_Manager_ProjektDateiManager.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "support/PictureCompare.h"
#include "ui/forms/WindowFramework_Install.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWindow>
#include <gtest/gtest.h>
#include <cstdlib>
#include <memory>

namespace marlith::test {

namespace mainwindowscreen {

using namespace marlith::editortest;

QStringList ScreenLog;
void ScreenTestLog(const QString& Text, bool, const QString&, bool) {
    ScreenLog << Text;
}

QString ReferencePath(const char* Name) {
    return QStringLiteral(MARLITH_FIXTURES_DIR "/editor/") + QLatin1String(Name) + QStringLiteral(".png");
}

int64_t ScreenNow = 1'000'000;
int64_t ScreenClock() {
    return ScreenNow;
}

} // namespace mainwindowscreen
using namespace mainwindowscreen;

class TMainWindowScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("MARLITH_NO_X_DISPLAY"))
            GTEST_SKIP() << "no X display";
        FixScreenLook();
        InstallWindowFramework();
        SetLogHook(&ScreenTestLog);
        ScreenLog.clear();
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
        Main = std::make_unique<TFormMehrspurEditor>();
        Main->setFixedSize(900, 420);
        Main->show();
        ASSERT_TRUE(WaitExposed(Main.get()));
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
    // A few passes so the action update and the bottom bar have run.
    void Passes() {
        for (int i = 0; i < 3; ++i) {
            ScreenNow += 250;
            bool done = false;
            Main->Application_UpdateMainProcessing(done);
            QApplication::processEvents();
        }
    }
    QImage Screen() {
        Passes();
        QApplication::sync();
        QImage image = QGuiApplication::primaryScreen()->grabWindow(Main->winId()).toImage();
        MaskChangingTexts(image, Main.get());
        return image;
    }
    bool Logged(const QString& Part) const {
        for (const QString& l : ScreenLog)
            if (l.contains(Part))
                return true;
        return false;
    }
    // Opens a new project through a timeline stand-in, saves and closes it:
    // the file another instance hands over.
    QString MakeProject() {
        const QString name = Temp.path() + QStringLiteral("/Show.KTR_Project_Quovanta_Veldt");
        SetMehrSpurControlFactory(&FakeTimelineFactory);
        EXPECT_TRUE(Main->Sheet_Open(name, true));
        EXPECT_TRUE(Main->Project_Save());
        EXPECT_TRUE(Main->Project_Close());
        SetMehrSpurControlFactory(nullptr);
        ScreenLog.clear();
        return name;
    }
    void Compare(const char* Name) {
        QString report;
        EXPECT_TRUE(PicturesMatch(Screen(), QImage(ReferencePath(Name)), QLatin1String(Name), &report))
            << report.toStdString();
    }

    TSyncThreadAccessManager Access;
    TTabsMediaFactory MediaFactory;
    QTemporaryDir Temp;
    TMainWindowShowModelServices Services;
    std::unique_ptr<TGlobalMediaManager> Media;
    std::unique_ptr<TGlobalMehrspurProjektDateiManager> List;
    std::unique_ptr<TFormMehrspurEditor> Main;
};

TEST_F(TMainWindowScreenTest, WithoutAProjectMatchesTheReference) {
    Compare("main_window");
}

TEST_F(TMainWindowScreenTest, HandedOverProjectOpensInATab) {
    const QString name = MakeProject();
    Main->OpenQueuedFile(name);
    ASSERT_EQ(Main->ProjektSheetCount(), 1);
    EXPECT_TRUE(Logged(QStringLiteral("Activating project [") + name + QStringLiteral("]...OK")));
    Compare("main_window_handed_over");
}

TEST_F(TMainWindowScreenTest, DISABLED_WriteReferences) {
    ASSERT_TRUE(Screen().save(ReferencePath("main_window")));
    Main->OpenQueuedFile(MakeProject());
    ASSERT_TRUE(Screen().save(ReferencePath("main_window_handed_over")));
}

} // namespace marlith::test
