// The web server's tool window: stored settings, following "Enabled", the
// caption, the client list and the 100-line log memo.

#include "control/forms/Form_KTR_HTTP_Server.h"
#include "core/Global_Settings.h"
#include "core/ZRLIniFile.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QWebSocket>
#include <gtest/gtest.h>

using namespace marlith;

namespace httpserverwindowtest {

bool WaitFor(const std::function<bool()>& Done) {
    QElapsedTimer t;
    t.start();
    while (!Done() && t.elapsed() < 5000)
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
