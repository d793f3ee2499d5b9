// The web server's tool window: stored settings, following "Enabled", the
// caption, the client list and the 100-line log memo.

#include "control/forms/Form_KTR_HTTP_Server.h"
#include "core/Global_Settings.h"
#include "core/ZRLIniFile.h"
#include "support/TestEnv.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QWebSocket>
#include <gtest/gtest.h>
#include <memory>

using namespace marlith;

namespace httpserverwindowtest {

bool WaitFor(const std::function<bool()>& Done) {
    QElapsedTimer t;
    t.start();
    while (!Done() && t.elapsed() < marlith::test::ScaledTimeOutMS(5000))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return Done();
}

} // namespace httpserverwindowtest

using namespace httpserverwindowtest;

TEST(HTTPServerWindow, FollowsEnabledShowsClientsAndKeepsTheLastHundredLines) {
    GlobalSettings_GetIniFile()->EraseSection(QLatin1String(KTRWebServerSection));
    GlobalSettings_WriteString(QLatin1String(KTRWebServerSection), QStringLiteral("Port"), QStringLiteral("0"));
    GlobalSettings_WriteBool(QLatin1String(KTRWebServerSection), QStringLiteral("Enabled"), true);
    GlobalSettings_WriteBool(QLatin1String(KTRWebServerSection), QStringLiteral("Logging"), true);
    auto* w = new TFormKTR_HTTP_Server();
    w->Server().SetHooks({});
    int64_t t = 1000;
    w->IdleAction(t); // loads the settings
    EXPECT_TRUE(w->CheckBox_Enabled->isChecked());
    EXPECT_EQ(w->Edit_ListenAddress->text(), QStringLiteral("127.0.0.1"));
    w->IdleAction(t += 10);
    ASSERT_TRUE(w->Server().Active());
    EXPECT_TRUE(w->CheckBox_Active->isChecked());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("KTR-Web Server (ON)"));

    QWebSocket ws;
    ws.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(w->Server().ServerPort())));
    ASSERT_TRUE(WaitFor([&] { return w->Server().ConnectionCount() == 1; }));
    w->IdleAction(t += 10);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("KTR-Web Server (ON 1)"));
    EXPECT_EQ(w->ListBox_ClientList->count(), 1);

    for (int i = 0; i < 150; ++i)
        w->Server().WebServerLog(QStringLiteral("line %1").arg(i));
    w->IdleAction(t += 300);
    EXPECT_EQ(w->scMemo_Log->document()->blockCount(), 100);
    EXPECT_TRUE(w->scMemo_Log->toPlainText().contains(QStringLiteral(": line 149")));

    w->CheckBox_Enabled->setChecked(false);
    w->IdleAction(t += 5001);
    EXPECT_FALSE(w->Server().Active());
    w->IdleAction(t += 300);
    const QString log = w->scMemo_Log->toPlainText();
    for (const char* s : {"Server.CloseAll", "Server.Stopping...", "Server.Stopping...OK", "Server shutdown"})
        EXPECT_TRUE(log.contains(QLatin1String(s))) << s;
    EXPECT_EQ(w->windowTitle(), QStringLiteral("KTR-Web Server"));
    EXPECT_EQ(w->ListBox_ClientList->count(), 0);

    w->FormWillBeClosed();
    delete w;
    EXPECT_FALSE(GlobalSettings_ReadBool(QLatin1String(KTRWebServerSection), QStringLiteral("Enabled"), true));
    EXPECT_EQ(GlobalSettings_ReadString(QLatin1String(KTRWebServerSection), QStringLiteral("Port"), QString()),
              QStringLiteral("0"));
}

// A field reaches the server only when it is confirmed: a half typed or
// emptied address never becomes the address the server checks logins by.
TEST(HTTPServerWindow, AFieldIsAppliedOnlyWhenConfirmed) {
    GlobalSettings_GetIniFile()->EraseSection(QLatin1String(KTRWebServerSection));
    GlobalSettings_WriteString(QLatin1String(KTRWebServerSection), QStringLiteral("Port"), QStringLiteral("0"));
    GlobalSettings_WriteBool(QLatin1String(KTRWebServerSection), QStringLiteral("Enabled"), true);
    auto w = std::make_unique<TFormKTR_HTTP_Server>();
    w->Server().SetHooks({});
    int64_t t = 1000;
    w->IdleAction(t);
    w->IdleAction(t += 10);
    ASSERT_TRUE(w->Server().Active());
    const uint16_t port = w->Server().ServerPort();
    for (const QString& typed : {QString(), QStringLiteral("0.0."), QStringLiteral("0.0.0.0")}) {
        SCOPED_TRACE(typed.toStdString());
        w->Edit_ListenAddress->setText(typed);
        w->IdleAction(t += 5001);
        EXPECT_EQ(w->Server().Settings().ListenAddress, QStringLiteral("127.0.0.1"));
        EXPECT_TRUE(w->Server().Active());
        EXPECT_EQ(w->Server().ServerPort(), port);
        EXPECT_FALSE(w->Server().RemoteAccess());
    }
    // Confirmed, an address that is no address stops the server.
    w->Edit_ListenAddress->setText(QStringLiteral("0.0."));
    Q_EMIT w->Edit_ListenAddress->editingFinished();
    EXPECT_EQ(w->Server().Settings().ListenAddress, QStringLiteral("0.0."));
    EXPECT_FALSE(w->Server().Active());
    // Closing saves what was confirmed, not what stands half typed.
    w->Edit_ListenAddress->setText(QStringLiteral("127.0.0.1"));
    Q_EMIT w->Edit_ListenAddress->editingFinished();
    w->Edit_Port->setText(QStringLiteral("80"));
    w->FormWillBeClosed();
    EXPECT_EQ(GlobalSettings_ReadString(QLatin1String(KTRWebServerSection), QStringLiteral("Port"), QString()),
              QStringLiteral("0"));
    EXPECT_EQ(GlobalSettings_ReadString(QLatin1String(KTRWebServerSection), QStringLiteral("ListenAddress"),
                                        QString()),
              QStringLiteral("127.0.0.1"));
}
