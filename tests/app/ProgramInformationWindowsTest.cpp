// The program's information windows in the running program on the X
// display: the codec scan of the Functions menu given up with Escape held on
// the keyboard (the key asked of the X server, as the scan's key events wait
// in the queue meanwhile), the progress window's share of the work done, its
// texts shown whole and its close box reaching the work, and the about box's
// lines after the start-up, and the log window's "Log data in- / output"
// box, which switches nothing.

#include "ProgramCommandMenus.h"
#include "app/ProgramForms.h"
#include "core/forms/Form_Info.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/MessageBox.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "support/BoxRecorder.h"
#include "support/ProgramFixture.h"
#include "support/XTestInput.h"
#include "ui/forms/AboutMarlith2_DLG.h"
#include "ui/forms/Progress_Dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace marlith {
namespace programinformationwindows {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units
constexpr uint32_t EscapeKeySym = 0xff1b;

class TProgramInformationWindowsTest : public test::TProgramTest {
protected:
    void TearDown() override {
        // The program's own hook is back before it shuts down.
        Boxes.reset();
        test::TProgramTest::TearDown();
    }
    // The boxes the program showed while a test ran, answered with their
    // default button (Yes for the scan's question).
    std::optional<test::TBoxRecorder> Boxes;
};

// With Escape held the scan asks after the first of the two clips and,
// answered Yes, says that it was cancelled there; without it, it checks
// both and says it finished.
TEST_F(TProgramInformationWindowsTest, EscapeHeldOnTheKeyboardCancelsTheCodecScan) {
    test::TXDisplayInput X;
    ASSERT_TRUE(X.Usable()) << "no X display with XTEST";
    // The key's events go to no window: the program learns of the key only
    // by asking the server, as it does while the scan keeps it busy.
    X.Focus(0);
    const bool wasActive = ApplicationActive.exchange(true);
    struct TRestore {
        test::TXDisplayInput& X;
        bool WasActive;
        ~TRestore() {
            X.Key(EscapeKeySym, false);
            ApplicationActive.store(WasActive);
        }
    } restore{X, wasActive};

    const QString clip = MakeShowClip(QStringLiteral("infowincodecs"), 100);
    ASSERT_FALSE(clip.isEmpty());
    std::vector<QStringList> commands;
    for (const int32_t guid : {81, 82})
        commands.push_back({QStringLiteral("Type=13"), QStringLiteral("CommandGUID=%1").arg(guid),
                            QStringLiteral("Address=5"),
                            QStringLiteral("StartTime=%1").arg((guid - 81) * 20 * Second + 2 * Second),
                            QStringLiteral("Duration=%1").arg(10 * Second)});
    const QString project = ShowFolder(QStringLiteral("infowincodecs")) + QStringLiteral("/Clips.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 60 * Second,
                                                  {{QStringLiteral("TQuovantaObjectSpurControl"), 80, 5}}, commands));
    QString error;
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    for (const int32_t guid : {81, 82}) {
        auto* c = test::ProgramCommandByGUID<TQuovantaObjectLoadObjectCommand>(Timeline(), guid);
        ASSERT_NE(c, nullptr) << "command " << guid << " was not read";
        c->StreamingMediaDataObject()->SetSourceType(smstFileNameURL);
        c->StreamingMediaDataObject()->SetSourceName(clip);
        c->SetStreamAudio(true);
        c->SetVideoPlayback(0, true);
        c->Reload(false, true);
    }
    QAction* scan = Entry("Action_EditMode_Function_CheckFiltergraphs");
    ASSERT_NE(scan, nullptr);
    Boxes.emplace(test::TBoxRecorder::TAnswer::DefaultButton);

    const struct {
        bool Escape;
        std::vector<QString> Captions;
        QString Result;
    } cases[] = {
        {false, {QStringLiteral("Checking used codecs finished")}, QStringLiteral("0 of 2 stream-configurations changed")},
        {true,
         {QStringLiteral("You pressed escape..."), QStringLiteral("Checking used codecs cancelled")},
         QStringLiteral("0 of 1 stream-configurations changed (cancelled after command 1 of 2)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Escape ? "Escape held" : "no key held");
        Boxes->Clear();
        ASSERT_TRUE(X.Key(EscapeKeySym, c.Escape));
        ASSERT_EQ(GetAsyncKeyStateIfActive(0x1B) < 0, c.Escape) << "the program does not see the key as it is";
        scan->trigger();
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] { return size_t(Boxes->Captions.size()) >= c.Captions.size(); }, 30000))
            << "no result box came";
        ASSERT_EQ(size_t(Boxes->Captions.size()), c.Captions.size());
        for (size_t i = 0; i < c.Captions.size(); ++i)
            EXPECT_EQ(Boxes->Captions[qsizetype(i)], c.Captions[i]);
        EXPECT_EQ(Boxes->Texts.back(), c.Result);
    }
}

// The progress window reads 100 % only when the work is done: a share just
// short of it is cut, not rounded up.
TEST_F(TProgramInformationWindowsTest, TheProgressWindowReadsAHundredPercentOnlyWhenDoneAndShowsItsTextsWhole) {
    TProgressDialog* progress = KTRProgressDialog();
    ASSERT_NE(progress, nullptr);
    ASSERT_NE(progress->ProgressWindow(), nullptr);
    auto* percent = progress->ProgressWindow()->findChild<QLabel*>(QStringLiteral("Label_Progress"));
    ASSERT_NE(percent, nullptr);
    ProgressDialog().SetTitel(QStringLiteral("Exporting"));
    ProgressDialog().Show();
    ProgressDialog().SetMaxProgress(200000);
    const struct {
        int64_t Progress;
        const char* Shown;
    } steps[] = {{1, "0.00% "}, {100000, "50.00% "}, {199999, "99.99% "}, {200000, "100.00% "}};
    for (const auto& s : steps) {
        ProgressDialog().SetProgress(s.Progress);
        EXPECT_EQ(percent->text(), QString::fromLatin1(s.Shown)) << s.Progress;
    }
    EXPECT_TRUE(progress->ProgressWindow()->isVisible());

    // A long file name widens the window so that it and the calculator's
    // row show whole.
    auto* line = progress->ProgressWindow()->findChild<QLabel*>(QStringLiteral("Panel1"));
    auto* row = progress->ProgressWindow()->findChild<QWidget*>(QStringLiteral("Panel_Bottom"));
    ASSERT_NE(line, nullptr);
    ASSERT_NE(row, nullptr);
    const QString file = QStringLiteral("Exporting: /home/operator/shows/the season's opening night/export/show.mkv");
    ProgressDialog().SetText1(file);
    EXPECT_EQ(line->text(), file);
    EXPECT_LT(line->fontMetrics().horizontalAdvance(file), progress->ProgressWindow()->width());
    EXPECT_GE(progress->ProgressWindow()->width(), row->sizeHint().width()) << "the calculator's row is overdrawn";
    ProgressDialog().Hide();
    EXPECT_FALSE(progress->ProgressWindow()->isVisible());
}

// The progress window's close box reaches the operation as Escape does (the
// long work asks the key's state): once per click, and a click no
// operation took does not stop the next one.
TEST_F(TProgramInformationWindowsTest, TheProgressWindowsCloseBoxReachesTheWorkAsEscape) {
    TProgressDialog* progress = KTRProgressDialog();
    ASSERT_NE(progress, nullptr);
    QWidget* window = progress->ProgressWindow();
    ASSERT_NE(window, nullptr);
    const bool wasActive = ApplicationActive.exchange(true);
    struct TRestore {
        bool WasActive;
        ~TRestore() { ApplicationActive.store(WasActive); }
    } restore{wasActive};
    auto escape = [] { return GetAsyncKeyStateIfActive(0x1B) < 0; };
    ProgressDialog().Show();
    ASSERT_TRUE(window->isVisible());
    EXPECT_FALSE(escape());
    window->close();
    EXPECT_TRUE(window->isVisible()) << "the close box closed the window instead of asking the work to stop";
    EXPECT_TRUE(escape()) << "the work does not learn of the close box";
    EXPECT_FALSE(escape());
    window->close();
    ProgressDialog().Hide();
    ProgressDialog().Show();
    EXPECT_FALSE(escape()) << "the earlier operation's click stops the next";
    ProgressDialog().Hide();
}

// Help > About after the start-up: the box names the system the program
// runs on, and says "starting..." nowhere.
TEST_F(TProgramInformationWindowsTest, TheAboutBoxNamesTheSystemAndNoLongerSaysStarting) {
    QAction* about = Entry("Action_AboutMarlith2");
    ASSERT_NE(about, nullptr);
    QStringList texts;
    bool seen = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<TForm_AboutDialog_Marlith2*>(w);
            if (seen || !box || !box->isVisible())
                continue;
            seen = true;
            for (QLabel* l : box->findChildren<QLabel*>())
                if (!l->isHidden())
                    texts << l->text();
            box->ExitAboutDialog();
        }
    });
    watch.start(20);
    about->trigger();
    ASSERT_TRUE(seen) << "no about box showed";
    EXPECT_TRUE(texts.contains(TForm_AboutDialog_Marlith2::AboutSystemText())) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("starting..."))) << texts.join(QLatin1Char('|')).toStdString();
}

// The log window's "Log data in- / output" box: no connection of the
// program logs its data there, so the box is not offered (a click leaves it
// as it was) and its hint says why.
TEST_F(TProgramInformationWindowsTest, TheLogWindowDoesNotOfferADataLogItCannotWrite) {
    TFormInfos* log = app::ProgramForms().FormInfos;
    ASSERT_NE(log, nullptr);
    // The Window menu's "Log" entry brings the window up.
    auto* entry = Main->menuBar()->findChild<QAction*>(QStringLiteral("MI_Window_Log"));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return log->isVisible(); }, 5000));
    auto* box = log->findChild<QCheckBox*>(QStringLiteral("CheckBox_Log_InputOutput"));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return box->isVisible(); }, 5000));
    EXPECT_FALSE(box->isEnabled());
    EXPECT_TRUE(box->toolTip().startsWith(QStringLiteral("Not available"))) << box->toolTip().toStdString();
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(box->isChecked()) << "a click switched the box";
}

} // namespace programinformationwindows
} // namespace marlith
