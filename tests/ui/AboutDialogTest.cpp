/*
 * Tests the about window in its role as start-up splash: fading, closing, hint and info texts, and
 * the web address. Most tests show it through TAboutMarlith2Dialog or the global splash functions
 * and then drive the fade by hand with RunFade, so nothing waits for a timer. The global flag
 * StartupFinished decides the outcome: while it is false, clicks, keys and close requests have no
 * effect, and once it is true they start the fade-out that hides the window. The fixture resets
 * this flag, the splash and the monitor provider around each test.
 */
#include "core/Global_StartupManager.h"
#include "core/Monitors.h"
#include "core/Global_Settings.h"
#include "ui/UiSettings.h"
#include "ui/WindowFramework.h"
#include "ui/forms/AboutMarlith2_DLG.h"

#include <QApplication>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QSysInfo>
#include <gtest/gtest.h>
#include <memory>

using namespace marlith;

namespace {

// The event is handled before the call returns, so a check may follow on the next line. The global
// position is computed from where W stands at that moment.
void SendMouse(QWidget* W, QEvent::Type Type, const QPoint& Pos, Qt::MouseButton Button, Qt::MouseButtons Buttons)
{
    QMouseEvent E(Type, QPointF(Pos), W->mapToGlobal(QPointF(Pos)), Button, Buttons, Qt::NoModifier);
    QApplication::sendEvent(W, &E);
}
void SendKey(QWidget* W, int Key)
{
    QKeyEvent E(QEvent::KeyPress, Key, Qt::NoModifier);
    QApplication::sendEvent(W, &E);
}

// Runs the fade to its end step by step (as the 10 ms timer would) and
// answers the number of steps and the alpha values seen.
int RunFade(TForm_AboutDialog_Marlith2& Form, std::vector<int>* Alphas = nullptr)
{
    int Steps = 0;
    // The limit ends the loop if a fade never finishes; the step count or the following checks
    // then fail instead of the test hanging.
    while (Form.Fading() && Steps < 1000) {
        Form.FadeStep();
        ++Steps;
        if (Alphas)
            Alphas->push_back(Form.FormAlphaValue());
    }
    return Steps;
}

// A full-HD monitor: the splash is placed where it is told within it.
class TFullHDMonitor final : public TMonitorProvider {
public:
    TMonitorList Monitors() const override { return {TMonitorInfo(QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080))}; }
};

struct SplashFixture : ::testing::Test {
    void SetUp() override
    {
        StartupFinished.store(false);
        SetMonitorProvider(std::make_shared<TFullHDMonitor>());
    }
    void TearDown() override
    {
        // Also needed after a test that stopped at a failed assertion and so never reached its own
        // call to free the splash.
        FreeStartupSplash();
        StartupFinished.store(false);
        SetMonitorProvider(nullptr);
    }
    void Click(QWidget* W)
    {
        SendMouse(W, QEvent::MouseButtonPress, QPoint(400, 100), Qt::LeftButton, Qt::LeftButton);
        SendMouse(W, QEvent::MouseButtonRelease, QPoint(400, 100), Qt::LeftButton, Qt::NoButton);
    }
};

} // namespace

TEST_F(SplashFixture, FadesInByTenAndOutByFifteen)
{
    TAboutMarlith2Dialog Box;
    Box.NoModalShow(-1, -1);
    TForm_AboutDialog_Marlith2& Form = *Box.Form();
    ASSERT_TRUE(Form.isVisible());
    EXPECT_TRUE(Box.Initialize());
    std::vector<int> In;
    // 25 steps of 10 reach 250; the 26th would make 260 and stops at 255.
    EXPECT_EQ(RunFade(Form, &In), 26);
    EXPECT_EQ(In.front(), 10);
    EXPECT_EQ(In[24], 250);
    EXPECT_EQ(In.back(), 255);
    EXPECT_TRUE(Form.Timer_FreeDLG()->isActive());

    StartupFinished.store(true);
    Form.ExitAboutDialog();
    std::vector<int> Out;
    // 255 / 15 is exactly 17, so the first step gives 240 and the last lands on 0, where the
    // window hides.
    EXPECT_EQ(RunFade(Form, &Out), 17);
    EXPECT_EQ(Out.front(), 240);
    EXPECT_EQ(Out.back(), 0);
    EXPECT_FALSE(Form.isVisible());
    EXPECT_FALSE(Form.Timer_FreeDLG()->isActive());
    EXPECT_EQ(Form.ModalResult(), mrOk);
}

TEST_F(SplashFixture, ClicksAndKeysCloseOnlyAfterStartUp)
{
    TAboutMarlith2Dialog Box;
    Box.NoModalShow(-1, -1);
    TForm_AboutDialog_Marlith2& Form = *Box.Form();
    // The fade-in has to be over first; otherwise Fading() would be true anyway and couldn't show
    // whether a click or key had started the fade-out.
    RunFade(Form);
    Click(&Form);
    SendKey(&Form, Qt::Key_Escape);
    Form.close();
    EXPECT_FALSE(Form.Fading());
    EXPECT_TRUE(Form.isVisible());

    // A drag moves the window and is no click.
    StartupFinished.store(true);
    const QPoint Before = Form.pos();
    // From (100, 100) to (130, 110) the pointer moves by (30, 10), and the window has to follow by
    // the same amount. The release then must not count as a click, although start-up has finished
    // and a click would close the window.
    SendMouse(&Form, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
    SendMouse(&Form, QEvent::MouseMove, QPoint(130, 110), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(Form.MoveWindow());
    EXPECT_EQ(Form.pos(), Before + QPoint(30, 10));
    SendMouse(&Form, QEvent::MouseButtonRelease, QPoint(130, 110), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(Form.Fading());

    SendKey(&Form, Qt::Key_Space);
    EXPECT_TRUE(Form.Fading());
    RunFade(Form);
    EXPECT_FALSE(Form.isVisible());
}

TEST_F(SplashFixture, HintTextOnlyWhileShowingAndASecondShowChangesNothing)
{
    TAboutMarlith2Dialog Box;
    Box.UpdateHintText(QStringLiteral("no window yet"));
    // The window is created by the first show; a hint that comes earlier is dropped and doesn't
    // create it.
    EXPECT_EQ(Box.Form(), nullptr);
    Box.NoModalShow(10, 20);
    TForm_AboutDialog_Marlith2& Form = *Box.Form();
    // Stops in the middle of the fade, at alpha 50, so that a second show which started over or
    // moved the window would be noticed.
    for (int i = 0; i < 5; ++i)
        Form.FadeStep();
    const int Alpha = Form.FormAlphaValue();
    Box.NoModalShow(-1, -1);
    EXPECT_EQ(Form.FormAlphaValue(), Alpha);
    EXPECT_EQ(Form.pos(), QPoint(10, 20));
    RunFade(Form);
    Box.UpdateHintText(QStringLiteral("Loading..."));
    EXPECT_EQ(Form.HintText(), QStringLiteral("Loading..."));

    StartupFinished.store(true);
    Box.Close();
    RunFade(Form);
    ASSERT_FALSE(Form.isVisible());
    // An empty text proves two things: the new hint was not taken, and "Loading..." is gone since
    // the window was hidden.
    Box.UpdateHintText(QStringLiteral("while hidden"));
    EXPECT_TRUE(Form.HintText().isEmpty());
}

TEST_F(SplashFixture, StartUpLogLinesReachTheHintLineAndCloseRequestsCloseIt)
{
    ShowStartupSplash();
    ASSERT_NE(StartupSplash(), nullptr);
    EXPECT_TRUE(TAboutMarlith2Dialog::Showing());
    TForm_AboutDialog_Marlith2& Form = *StartupSplash()->Form();
    RunFade(Form);
    EXPECT_TRUE(ShowSplashHint(QStringLiteral("[Global] Creating forms...")));
    EXPECT_EQ(Form.HintText(), QStringLiteral("[Global] Creating forms..."));
    EXPECT_EQ(Form.VersionText(), QStringLiteral("Version: 5.30"));
    EXPECT_TRUE(Form.CompilationText().startsWith(QStringLiteral("Compilation date: ")));
    EXPECT_EQ(Form.size(), QSize(840, 560));
    // The content is transparent near its corner, so whatever lies behind the window shows through
    // there.
    EXPECT_EQ(Form.RenderContent().pixelColor(2, 2).alpha(), 0);

    // Before start-up has finished the close request is ignored, too.
    CloseSplashIfShowing();
    EXPECT_FALSE(Form.Fading());
    StartupFinished.store(true);
    CloseSplashIfShowing();
    EXPECT_TRUE(Form.Fading());
    RunFade(Form);
    // Showing() already answers false once the fade-out has hidden the window, before the splash
    // is freed. After that ShowSplashHint returns false, since there is no window to take the
    // text.
    EXPECT_FALSE(TAboutMarlith2Dialog::Showing());
    FreeStartupSplash();
    EXPECT_FALSE(ShowSplashHint(QStringLiteral("after")));
}

// "starting..." only while the program starts: afterwards the info line
// names the system the program runs on and the hint line is empty.
TEST_F(SplashFixture, StartingShowsOnlyWhileTheProgramStarts)
{
    const struct {
        bool Finished;
        QString Info;
        QString Hint;
    } cases[] = {{false, QStringLiteral("starting..."), QStringLiteral("starting...")},
                 {true, TForm_AboutDialog_Marlith2::AboutSystemText(), QString()}};
    for (const auto& c : cases) {
        // Must be set before the form is built, as the constructor chooses its texts by this flag;
        // hence a new form for each case.
        StartupFinished.store(c.Finished);
        TForm_AboutDialog_Marlith2 Form;
        EXPECT_EQ(Form.InfoText(), c.Info);
        EXPECT_EQ(Form.HintText(), c.Hint);
    }
    EXPECT_TRUE(TForm_AboutDialog_Marlith2::AboutSystemText().contains(QSysInfo::kernelVersion()));
    // qVersion() names the Qt library loaded at run time, which may differ from the one the
    // program was built with.
    EXPECT_TRUE(TForm_AboutDialog_Marlith2::AboutSystemText().endsWith(QStringLiteral("Qt ") + QString::fromLatin1(qVersion())));

    // The splash shown during the start-up says it no more once shown
    // after it.
    StartupFinished.store(false);
    TAboutMarlith2Dialog Box;
    Box.NoModalShow(-1, -1);
    RunFade(*Box.Form());
    EXPECT_EQ(Box.Form()->InfoText(), QStringLiteral("starting..."));
    StartupFinished.store(true);
    Box.Close();
    // The fade-out has to run to its end: a show while the window is still visible changes
    // nothing, so the texts would not be renewed.
    RunFade(*Box.Form());
    Box.NoModalShow(-1, -1);
    EXPECT_EQ(Box.Form()->InfoText(), TForm_AboutDialog_Marlith2::AboutSystemText());
    EXPECT_TRUE(Box.Form()->HintText().isEmpty());
}

TEST_F(SplashFixture, WebAddressComesFromTheSettingsAndHidesWhenEmpty)
{
    const QString Section = QLatin1String(GlobalSettingsSection);
    const QString Key = QLatin1String(TForm_AboutDialog_Marlith2::WebAddressKey);
    // Starts from a known empty value, whatever the settings held before.
    UiSettings().WriteString(Section, Key, QString());
    {
        TForm_AboutDialog_Marlith2 Form;
        EXPECT_FALSE(Form.WebAddressVisible());
    }
    UiSettings().WriteString(Section, Key, QStringLiteral("https://example.org/"));
    // A new form is made after the address is written, because the test expects it to be picked up
    // when the form is built.
    TForm_AboutDialog_Marlith2 Form;
    EXPECT_TRUE(Form.WebAddressVisible());
    EXPECT_EQ(Form.WebAddress(), QStringLiteral("https://example.org/"));
    // Emptied again, so that later tests don't find this address in the shared settings.
    UiSettings().WriteString(Section, Key, QString());
}
