// A real browser drives the show: the headless shell loads index.html from
// the server, its script subscribes to "PlaybackStatus" over the WebSocket
// and sends ".START"; when the page receives "Playing" it fetches a report
// file, which the server logs.

#include "WebServerFixture.h"

#include <QProcess>
#include <QStandardPaths>
#include <csignal>
#include <unistd.h>

using namespace marlith;
using namespace marlith::test;

namespace chromiumpagetest {

const char* const PageText = R"(<!DOCTYPE html><html><body><script>
const ws = new WebSocket("ws://" + location.host + "/");
let id = 0;
function call(method, params) {
  ws.send(JSON.stringify({jsonrpc: "2.0", id: ++id, method: method, params: params}));
}
ws.onopen = () => call("subscribe", {channel: "PlaybackStatus"});
ws.onmessage = (e) => {
  const m = JSON.parse(e.data);
  if (m.id === 1 && m.result) call("message", {message: ".START"});
  if (m.method === "publish" && m.params.channel === "PlaybackStatus" && m.params.message === "Playing")
    fetch("/reported-" + m.params.message + ".txt");
};
</script></body></html>)";

} // namespace chromiumpagetest

TEST_F(WebServerTest, HeadlessBrowserStartsPlaybackAndSeesPlaying) {
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("chromium-headless-shell"));
    if (shell.isEmpty())
        GTEST_SKIP() << "chromium-headless-shell is not installed";
    WriteFile(QStringLiteral("index.html"), chromiumpagetest::PageText);
    WriteFile(QStringLiteral("reported-Playing.txt"), "ok");
    ASSERT_TRUE(Start());
    Server->PublishPass(); // offers the channels
    QProcess browser;
    browser.setProgram(shell);
    browser.setArguments({QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                          QStringLiteral("--no-first-run"),
                          QStringLiteral("--user-data-dir=") + Dir.filePath(QStringLiteral("browser")),
                          QStringLiteral("http://127.0.0.1:%1/").arg(Server->ServerPort())});
    browser.setStandardOutputFile(QProcess::nullDevice());
    browser.setStandardErrorFile(QProcess::nullDevice());
    // Its own process group, so that the browser's helpers end with it.
    browser.setChildProcessModifier([] { ::setpgid(0, 0); });
    browser.start();
    ASSERT_TRUE(browser.waitForStarted(5000));
    // The publish pass runs as the idle pass would, every 50 ms of program time.
    int64_t clock = 0;
    const bool reported = WaitUntil(
        [&] {
            Server->IdleAction(clock += 60);
            return Log->Contains(QStringLiteral("OnCommandGet(/reported-Playing.txt) -> Serving"));
        },
        20000);
    ::kill(-static_cast<pid_t>(browser.processId()), SIGKILL);
    browser.waitForFinished(5000);
    EXPECT_EQ(Manager->Status(), msPlaying);
    EXPECT_TRUE(Log->Contains(QStringLiteral("Command execution[.START (Handled=True)]")));
    EXPECT_TRUE(reported);
}
