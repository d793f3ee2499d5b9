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

} // namespace mainwindowscreen
using namespace mainwindowscreen;

class TMainWindowScreenTest : public TMainWindowOnScreenTest {
protected:
    void SetUp() override {
        TMainWindowOnScreenTest::SetUp();
        if (IsSkipped())
            return;
        SetLogHook(&ScreenTestLog);
        ScreenLog.clear();
        ShowMain(QSize(900, 420));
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
