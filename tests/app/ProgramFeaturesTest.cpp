// The program started in this process and worked as the operator works it:
// an element's settings opened from the global settings,
// the master clock's speed rate typed in the global settings, a control
// track shown at its standard height, and the web server's window
// turning on remote access, after which nothing gets in without the login.

#include "control/KTR_WebServer.h"
#include "control/forms/Form_KTR_HTTP_Server.h"
#include "app/ProgramForms.h"
#include "audio/WaveMixer.h"
#include "core/Global_Settings.h"
#include "core/Global_StartupManager.h"
#include "core/HighPerformanceTimer.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/settings/GlobalSettings_DLG.h"
#include "media/forms/ZRL_ElementSettings_DLG.h"
#include "ProgramSettingsDialogs.h"
#include "support/ProgramFixture.h"
#include "timeline/forms/MehrSpurControl.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTcpSocket>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <gtest/gtest.h>

namespace marlith {
namespace programfeatures {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units

class TProgramFeaturesTest : public test::TProgramTest {
protected:
    void SetUp() override {
        Folder = ShowFolder(QStringLiteral("features"));
        TProgramTest::SetUp();
    }

    QString Folder;
};

// The global settings' "Filters and codecs" page, opened from the menu,
// opens an element's settings on a double-click on its name.
TEST_F(TProgramFeaturesTest, GlobalSettingsOpenAnElementsSettingsOnADoubleClick) {
    // "Global settings..." from the menu bar, its "Filters and codecs" page.
    QAction* settings =
        TProgramHarness::MenuEntry(Main->menuBar(), Main->Actions().Action(QStringLiteral("Action_Project_GlobalSettings")));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->text(), QStringLiteral("Global settings..."));
    settings->trigger();
    TForm_GlobalSettingsDLG* dialog = nullptr;
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return (dialog = OpenWindow<TForm_GlobalSettingsDLG>()) != nullptr; }, 10000));
    QTabWidget* pages = dialog->PageControl_GlobalSettings;
    int filtersPage = -1;
    for (int i = 0; i < pages->count(); ++i)
        if (pages->tabText(i) == QLatin1String("Filters and codecs"))
            filtersPage = i;
    ASSERT_GE(filtersPage, 0) << "no page \"Filters and codecs\"";
    pages->setCurrentIndex(filtersPage);

    // The operator double-clicks "audiotestsrc" in the list it is in; the
    // element's settings open for it and are left with Cancel.
    QPlainTextEdit* memo = nullptr;
    int line = -1;
    for (QPlainTextEdit* m : {dialog->Memo_AvailableFilters, dialog->Memo_AvailableSourceFilters, dialog->Memo_UnusedFilters})
        for (QTextBlock b = m->document()->begin(); b.isValid() && !memo; b = b.next())
            if (b.text() == QLatin1String("audiotestsrc")) {
                memo = m;
                line = b.blockNumber();
            }
    ASSERT_NE(memo, nullptr) << "\"audiotestsrc\" is in none of the element lists";
    QTextCursor caret(memo->document()->findBlockByNumber(line));
    caret.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 2);
    memo->setTextCursor(caret);
    memo->ensureCursorVisible();
    QString title;
    std::function<void()> whenShown = [&] {
        if (auto* d = OpenWindow<TForm_ZRL_ElementSettingsDLG>(); d && d->isModal()) {
            title = d->windowTitle();
            EXPECT_NE(d->PropertyEdit(QStringLiteral("freq")), nullptr);
            d->Button_CANCEL->click();
            return;
        }
        QTimer::singleShot(10, whenShown);
    };
    QTimer::singleShot(0, whenShown);
    QTest::mouseDClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, memo->cursorRect().center());
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return !title.isEmpty(); }, 10000)) << "no element settings opened";
    EXPECT_EQ(title, QStringLiteral("audiotestsrc"));
    dialog->close();
}

// The master clock's speed rate on the global settings' "System" page takes
// only a finite rate above 0: "Set" with a text that is none, or with a rate
// that would stop or reverse the clock, leaves the program's clock and the
// settings file as they were; a usable rate reaches both.
TEST_F(TProgramFeaturesTest, TheGlobalSettingsTakeOnlyAFiniteClockSpeedRateAboveZero) {
    QAction* settings =
        TProgramHarness::MenuEntry(Main->menuBar(), Main->Actions().Action(QStringLiteral("Action_Project_GlobalSettings")));
    ASSERT_NE(settings, nullptr);
    settings->trigger();
    TForm_GlobalSettingsDLG* dialog = nullptr;
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return (dialog = OpenWindow<TForm_GlobalSettingsDLG>()) != nullptr; }, 10000));
    const QString section = QStringLiteral("Global Settings"), key = QStringLiteral("RealtimeClockSpeedRate");
    const double rate = GetMasterClockSpeedRate();
    const QString stored = GlobalSettings_ReadString(section, key, QString());
    for (const char* text : {"nan", "inf", "0", "-1"}) {
        SCOPED_TRACE(text);
        dialog->MouseUpDownEdit_PCClockSpeedRate->setText(QLatin1String(text));
        // The refusal is told in the program's message box, answered here.
        const QStringList told = test::ClickAndAnswer(dialog->Button_Set);
        ASSERT_EQ(told.size(), 1) << told.join(u'|').toStdString();
        EXPECT_TRUE(told[0].contains(QStringLiteral("The master speed rate \"%1\" is no number above 0")
                                         .arg(QLatin1String(text))))
            << told[0].toStdString();
        EXPECT_EQ(GetMasterClockSpeedRate(), rate);
        EXPECT_EQ(GlobalSettings_ReadString(section, key, QString()), stored);
    }
    dialog->MouseUpDownEdit_PCClockSpeedRate->setText(QStringLiteral("1.0005"));
    EXPECT_EQ(test::ClickAndAnswer(dialog->Button_Set), QStringList{});
    EXPECT_DOUBLE_EQ(GetMasterClockSpeedRate(), 1.0005);
    EXPECT_DOUBLE_EQ(GlobalSettings_ReadFloat(section, key, 0.0), 1.0005);
    SetMasterClockSpeedRate(rate);
    dialog->close();
}

// A show of one control track, opened from the menu, shows the track at its
// standard height (two rows of 25 pixels) and leaves the rest of the
// timeline empty: the track is not stretched to the window.
TEST_F(TProgramFeaturesTest, TheOnlyControlTrackComesUpAtItsStandardHeight) {
    const QString project = Folder + QStringLiteral("/Control Show.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(
        TProgramHarness::WriteProjectFile(project, 60 * Second, {{QStringLiteral("TControlSpurControl"), 50}}, {}));
    QString error;
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    TMehrSpurControl* timeline = Timeline();
    ASSERT_NE(timeline, nullptr);
    ASSERT_EQ(timeline->GetTrackCount(), 1);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return timeline->isVisible() && timeline->height() > 200; }, 10000))
        << "timeline height " << timeline->height();
    // The layout's passes.
    TProgramHarness::RunUntil(
        [&] {
            return timeline->TrackPanels(0)->height() == 50 &&
                   timeline->MehrSpurPanel()->height() < timeline->height() / 2;
        },
        5000);
    EXPECT_EQ(timeline->TrackPanels(0)->height(), 50);
    EXPECT_LT(timeline->MehrSpurPanel()->height(), timeline->height() / 2);
}

// The Modes menu's "LBE (Last Bit Encoding)" switches the wave mixer's
// encoding of D-VEX data into the sound's lowest bit on and off again, only
// while a show is open.
TEST_F(TProgramFeaturesTest, TheModesMenusLastBitEncodingSwitchesTheMixersEncoding) {
    QAction* lbe = Entry("Action_Modes_DVEX_LBE");
    ASSERT_NE(lbe, nullptr) << "no LBE entry in the menus";
    EXPECT_EQ(lbe->text(), QStringLiteral("LBE (Last Bit Encoding)"));
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    auto* mixer = dynamic_cast<TWaveMixer*>(gmm->WaveMixer());
    ASSERT_NE(mixer, nullptr);
    ASSERT_FALSE(mixer->EncodeToLastBitEnabled());
    lbe->trigger();
    EXPECT_FALSE(mixer->EncodeToLastBitEnabled()) << "switched on without a show";

    const QString project = Folder + QStringLiteral("/LBE Show.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(
        TProgramHarness::WriteProjectFile(project, 60 * Second, {{QStringLiteral("TWaveSpurControl"), 50}}, {}));
    QString error;
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    const TMediaStatus status = gmm->Status();
    for (const bool on : {true, false}) {
        lbe->trigger();
        EXPECT_EQ(mixer->EncodeToLastBitEnabled(), on);
        EXPECT_EQ(int(gmm->Status()), int(status)) << "the transport was not given back as it was";
    }
}

// The status code of the answer to Request sent raw to 127.0.0.1:Port (0:
// no answer); what follows the head is left unread.
int RawStatus(uint16_t Port, const QByteArray& Request) {
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), Port);
    if (!s.waitForConnected(3000))
        return 0;
    s.write(Request);
    QByteArray answer;
    TProgramHarness::RunUntil(
        [&] {
            answer += s.readAll();
            return answer.contains("\r\n\r\n") || s.state() != QAbstractSocket::ConnectedState;
        },
        10000);
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

// A masked WebSocket text frame (client to server) carrying Text.
QByteArray TextFrame(const QByteArray& Text) {
    QByteArray f;
    f += char(0x81);
    f += char(0x80 | Text.size());
    const char mask[4] = {0x11, 0x22, 0x33, 0x44};
    f.append(mask, 4);
    for (int i = 0; i < Text.size(); ++i)
        f += char(Text[i] ^ mask[i % 4]);
    return f;
}

// The web server's window: enabled on 127.0.0.1 a WebSocket gets in without
// a login; given a password and the address 0.0.0.0 in its fields (each
// confirmed with Return), the page and the WebSocket upgrade are answered
// 401 without the login cookie, and a command sent behind the refused
// upgrade does not run.
// The wave mixer mixes its tracks, and its sound players play, only while
// the program runs: once a close is accepted (the program inactive, as
// while it starts up) the mixer answers that the program is not ready.
TEST_F(TProgramFeaturesTest, TheWaveMixerRestsWhileTheProgramIsNotRunning) {
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    auto* mixer = dynamic_cast<TWaveMixer*>(gmm->WaveMixer());
    ASSERT_NE(mixer, nullptr);
    const TWavePlayerHost& players = *mixer;
    EXPECT_FALSE(players.ApplicationNotReady()) << "the mixer rests in the running program";
    struct TInactive {
        TInactive() { ApplicationInactive.store(true); }
        ~TInactive() { ApplicationInactive.store(false); }
    };
    {
        TInactive closing;
        EXPECT_TRUE(players.ApplicationNotReady()) << "the mixer goes on mixing while the program closes";
    }
    EXPECT_FALSE(players.ApplicationNotReady());
}

TEST_F(TProgramFeaturesTest, TheWebServerWindowTurnsOnRemoteAccessBehindTheLogin) {
    TKTRWebServer* server = Harness.Program().WebServer();
    ASSERT_NE(server, nullptr);
    TFormKTR_HTTP_Server* form = Harness.Program().Forms()->FormKTR_HTTP_Server;
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(&form->Server(), server);
    form->show();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return form->IsInitialized(); }, 10000));
    const auto confirm = [](QLineEdit* Edit, const QString& Text) {
        Edit->setFocus();
        Edit->setText(Text);
        QTest::keyClick(Edit, Qt::Key_Return);
    };
    if (!form->CheckBox_Logging->isChecked())
        form->CheckBox_Logging->click();
    confirm(form->Edit_Port, QStringLiteral("0")); // a free port
    confirm(form->Edit_ListenAddress, QStringLiteral("127.0.0.1"));
    if (!form->CheckBox_Enabled->isChecked())
        form->CheckBox_Enabled->click();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return server->Active(); }, 10000)) << "the server did not start";
    EXPECT_FALSE(server->RemoteAccess());

    const auto upgrade = [&](uint16_t Port) {
        return "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(Port) +
               "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
               "Sec-WebSocket-Version: 13\r\n\r\n";
    };
    const auto page = [&](uint16_t Port) {
        return "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(Port) + "\r\nConnection: close\r\n\r\n";
    };
    // On this computer only, no login is asked.
    EXPECT_EQ(RawStatus(server->ServerPort(), upgrade(server->ServerPort())), 101);
    EXPECT_NE(RawStatus(server->ServerPort(), page(server->ServerPort())), 401);

    // A password, then every address.
    form->Edit_Password->setText(QStringLiteral("stage door"));
    form->Button_SetPassword->click();
    EXPECT_TRUE(form->Edit_Password->text().isEmpty());
    confirm(form->Edit_ListenAddress, QStringLiteral("0.0.0.0"));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return server->Active() && server->RemoteAccess(); }, 10000))
        << "the server did not restart with remote access";
    const uint16_t port = server->ServerPort();
    EXPECT_EQ(RawStatus(port, page(port)), 401);
    EXPECT_EQ(RawStatus(port, upgrade(port) + TextFrame(".STOP")), 401);
    TProgramHarness::RunFor(500); // a command would have run by now
    EXPECT_EQ(server->ConnectionCount(), 0);
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return form->scMemo_Log->toPlainText().contains(QStringLiteral("Login required: WebSocket")); }, 5000))
        << form->scMemo_Log->toPlainText().toStdString();
    EXPECT_FALSE(form->scMemo_Log->toPlainText().contains(QStringLiteral("Command execution[")));
    EXPECT_FALSE(form->scMemo_Log->toPlainText().contains(QStringLiteral("stage door")));
    form->CheckBox_Enabled->click();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return !server->Active(); }, 5000));
}

} // namespace programfeatures
} // namespace marlith
