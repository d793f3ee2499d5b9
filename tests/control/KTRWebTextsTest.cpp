// The web commands and web control-state texts, golden, and the small
// texts of the channel protocol.

#include "control/Control_Commands.h"
#include "control/KTR_WebServer.h"
#include "control/KTRWeb_Managers.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/MediaManagerFakes.h"
#include "model/ModelFakes.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace marlith;
using namespace marlith::test;

namespace ktrwebtextstest {

// Stands in for the web server as the managers' owner. Tag counts how often a manager reports a
// change, so a test reads it before and after a call to see whether that call counted as one.
class TOwner final : public TKTRWebManagersOwner {
public:
    void KTRWebCommands_LastChangedTag_INC() override { ++Tag; }
    void WebServerLog(const QString& Text) override { Lines << Text; }
    int Tag = 0;
    QStringList Lines;
};

} // namespace ktrwebtextstest

using namespace ktrwebtextstest;

TEST(KTRWebCommands, GoldenTextEscapesValuesKeepsCommandsAndNumbersWithoutGaps) {
    TOwner owner;
    TKTRWebCommands_Manager m(&owner);
    // The markup in the third argument goes out as it is, while the comment is escaped. The
    // expected text has an IA_Object_TriggerStart command ahead of Play that is not in the input:
    // it belongs to this object, whose media type carries [Triggered].
    m.AddOrUpdateObjectByID(QStringLiteral("D[2]"), QStringLiteral("[Video][Triggered]"),
                            QStringLiteral("<Command Type='Play'></Command>"), QStringLiteral("Say \"hi\" <b>"));
    m.AddOrUpdateObjectByID(QStringLiteral("D[1]"), QStringLiteral("[Image]"), QString(), QStringLiteral("empty"));
    // The line break inside the command becomes two blanks, one for the carriage return and one
    // for the line feed. This call fills Comment_IA and leaves the media type and Comment_Object
    // empty.
    m.AddOrUpdateCommandsForObjectByID(QStringLiteral("d[3]"), QStringLiteral("<Command Type='Stop'>\r\n</Command>"),
                                       QStringLiteral("IA's set"));
    // D[1] has no commands and so does not appear in the text below, yet adding it raised the tag
    // like the other two. The numbers in the text count written objects, so d[3] gets Nr 1 and not
    // 2.
    EXPECT_EQ(owner.Tag, 3);
    EXPECT_EQ(m.GetWebCommands(),
              QStringLiteral("<KTRWebCommands_Dynamic>"
                             "<KTRWebObject Nr='0'><ID='D[2]'><MediaType='[Video][Triggered]'>"
                             "<Command Type='IA_Object_TriggerStart'></Command><Command Type='Play'></Command>"
                             "<Comment_Object='Say &quot;hi&quot; &lt;b&gt;'><Comment_IA=''></KTRWebObject>"
                             "<KTRWebObject Nr='1'><ID='d[3]'><MediaType=''><Command Type='Stop'>  </Command>"
                             "<Comment_Object=''><Comment_IA='IA&#39;s set'></KTRWebObject>"
                             "</KTRWebCommands_Dynamic>"));
    // Through the channel the markup's own quotes and line breaks follow the channel's rule.
    EXPECT_EQ(ktrweb::WebCommandsChannelText(QStringLiteral("<G a=\"1\">\r\n"), QStringLiteral("x")),
              QStringLiteral("<G a='1'><br>x"));
    EXPECT_TRUE(m.RemoveCommandByID(QStringLiteral("D[2]")));
    // The first removal took the object out, so the same ID is now unknown and the call reports
    // false.
    EXPECT_FALSE(m.RemoveCommandByID(QStringLiteral("D[2]")));
}

TEST(KTRWebCommands, DevicesReportObjectsInAndOutOfTheList) {
    TOwner owner;
    TKTRWebCommands_Manager m(&owner);
    std::vector<TKTRWebObjectData> devices = {{true, QStringLiteral("D[1]"), QStringLiteral("[Live]"),
                                               QStringLiteral("<C/>"), QStringLiteral("cam")}};
    // The lambda holds devices by reference and returns a copy on each call. The edits to devices
    // further down therefore reach the manager without setting the source again.
    m.SetObjectDevicesSource([&] { return devices; });
    EXPECT_TRUE(m.GetWebCommands().contains(QStringLiteral("<ID='D[1]'><MediaType='[Live]'><C/>")));
    // The change tag tells the server to send the list again: a send that
    // finds its objects as they were is no change (else the list went out
    // on every pass), an edited comment and an object leaving the list are.
    const int sent = owner.Tag;
    // Setting the source and building the first text raise the tag once between them, for D[1]
    // turning up.
    EXPECT_EQ(sent, 1);
    m.GetWebCommands();
    EXPECT_EQ(owner.Tag, sent);
    devices[0].Comment = QStringLiteral("camera 2");
    EXPECT_TRUE(m.GetWebCommands().contains(QStringLiteral("<Comment_Object='camera 2'>")));
    EXPECT_EQ(owner.Tag, sent + 1);
    // An object that is no longer InList drops out of the text. That counts as one change, and the
    // repeated call after it adds none.
    devices[0].InList = false;
    EXPECT_EQ(m.GetWebCommands(), QStringLiteral("<KTRWebCommands_Dynamic></KTRWebCommands_Dynamic>"));
    EXPECT_EQ(owner.Tag, sent + 2);
    m.GetWebCommands();
    EXPECT_EQ(owner.Tag, sent + 2);
}

TEST(KTRWebTexts, SmallProtocolTexts) {
    // Each number is padded to three digits before the point and four after it, so 0.5 reads
    // 000.5000 and the text keeps its width.
    EXPECT_EQ(ktrweb::PlaybackSpeedText(1.0, 0.5, 2.0), QStringLiteral("001.0000 000.5000 002.0000"));
    EXPECT_EQ(ktrweb::StatusText(msPlaying), QStringLiteral("Playing"));
    const QString env = ktrweb::MessageEnvelope();
    EXPECT_EQ(env.size(), 63);
    // Parsed as JSON when it is JSON; otherwise cut as the envelope's rule says.
    EXPECT_EQ(ktrweb::CommandOfMessage(env + QStringLiteral(".A \\\"q\\\" \"}}")), QStringLiteral(".A \"q\" "));
    // This message ends with one brace where the one above ends with two. The same envelope cannot
    // be closed by both, so this tail covers the cut, which drops the closing quote and brace.
    EXPECT_EQ(ktrweb::CommandOfMessage(env + QStringLiteral(".Help\"}")), QStringLiteral(".Help"));
    // Text without the envelope comes back unchanged.
    EXPECT_EQ(ktrweb::CommandOfMessage(QStringLiteral(".START")), QStringLiteral(".START"));
    struct Row {
        const char* Name;
        const char* Type;
    };
    // An empty type means the table gives nothing for that name. In "dir.v/x" the dot belongs to
    // the directory, so the file itself has no extension.
    for (const Row& r : {Row{"a.html", "text/html"}, Row{"a.htm", "text/html"}, Row{"x.js", "text/javascript"},
                         Row{"x.PNG", ""}, Row{"x.jp2", "image/jpeg"}, Row{"x.txt", ""}, Row{"dir.v/x", ""}})
        EXPECT_EQ(ktrweb::MimeTypeFromTable(QLatin1String(r.Name)), QLatin1String(r.Type)) << r.Name;
}

class KTRWebControlStates : public MediaManagerTest {
protected:
    // The base is set up first, and TearDown ends with the base in turn. The access manager, the
    // show services and the command classes are registered before the command list is built.
    void SetUp() override {
        MediaManagerTest::SetUp();
        SetCommandListAccessManagerForTesting(&TestAccessManager());
        SetShowModelServices(&Services);
        RegisterControlCommandClasses();
        Project.Timeline = &ModelTimeline;
        Commands = std::make_unique<TCommandListmanager>(&Project);
        // The timeline gets a bare pointer; the list stays owned by Commands.
        Timeline.FProjekt.FManager = Commands.get();
        Manager->AssignMehrSpurControl(nullptr);
        AssignTimeline();
    }
    // The control is detached before the command list goes, and the list is destroyed while the
    // show services are still set.
    void TearDown() override {
        Manager->AssignMehrSpurControl(nullptr);
        Commands.reset();
        SetShowModelServices(nullptr);
        MediaManagerTest::TearDown();
    }
    TKTRWebControlStateCommand* State(int32_t Channel, int64_t Start) {
        auto* c = NewCommand<TKTRWebControlStateCommand>(Commands.get());
        c->SetAddress(0);
        c->SetChannelNr(Channel);
        c->SetStartZeit(Start);
        // Enters the new command into the manager's lists. Values set later through the returned
        // pointer need no further update: the tests set the ID afterwards and IdleAction still
        // finds it.
        Commands->UpdateLists(true, true);
        return c;
    }
    // Commands points to Project, and Project to ModelTimeline, so both are declared ahead of
    // Commands and outlive it.
    TFakeTimeline ModelTimeline;
    TFakeProject Project;
    TFakeServices Services;
    std::unique_ptr<TCommandListmanager> Commands;
    TOwner Owner;
};

TEST_F(KTRWebControlStates, GoldenTextSkipsEmptyChannelsAndSeesCaseOnlyEdits) {
    TKTRWebControlStates_Manager m(&Owner, Manager.get());
    auto* a = State(0, 0);
    a->SetControlStateID(QStringLiteral("A<1>"));
    // The colour is written as eight hex digits, here 0000FF00. Channel 2 sets none and shows
    // 1FFFFFFF.
    a->SetControlStateColor(0x00FF00);
    // Quotes get a backslash in the command but become &quot; in the comment, where a line break
    // turns into a single <br>.
    a->SetControlStateCommand(QStringLiteral("go \"now\""));
    a->SetComment(QStringLiteral("Line \"one\"\r\ntwo"));
    State(1, 0); // nothing set: contributes nothing
    auto* c = State(2, 0);
    c->SetControlStateID(QStringLiteral("C"));
    Manager->SetPlayPosition(10);
    EXPECT_TRUE(m.IdleAction(nullptr, 0));
    EXPECT_EQ(m.KTRWebControlStates(),
              QStringLiteral("<KTRWebStateCommands_Dynamic>"
                             "<KTRWebStateObject='0'><Channel='0'><ID='A&lt;1&gt;'><Color='0000FF00'>"
                             "<Command>go \\\"now\\\"</Command><Comment>Line &quot;one&quot;<br>two</Comment>"
                             "</KTRWebStateObject>"
                             "<KTRWebStateObject='1'><Channel='2'><ID='C'><Color='1FFFFFFF'>"
                             "<Command></Command><Comment></Comment></KTRWebStateObject>"
                             "</KTRWebStateCommands_Dynamic>"));
    // The count and the names go by channel and include the empty channel 1, whereas the text
    // numbers its two written objects 0 and 1 and gives the channel separately.
    EXPECT_EQ(m.KTRWebControlStateCount(), 3);
    EXPECT_EQ(m.KTRWebControlStateName(1), QString());
    EXPECT_FALSE(m.IdleAction(nullptr, 0));
    // Only the case of "Line" differs, so a comparison that ignored case would miss this edit and
    // browsers would keep the old comment.
    a->SetComment(QStringLiteral("LINE \"one\"\r\ntwo"));
    EXPECT_TRUE(m.IdleAction(nullptr, 0));
}

TEST_F(KTRWebControlStates, WithoutProjectOrWhileLoadingTheTextIsEmpty) {
    TKTRWebControlStates_Manager m(&Owner, Manager.get());
    State(0, 0)->SetControlStateID(QStringLiteral("X"));
    Manager->SetIsProjectLoading(true);
    m.IdleAction(nullptr, 0);
    // The flag is cleared before the text is read, so the empty frame shows what the pass during
    // loading stored and not the state of the flag at reading time.
    Manager->SetIsProjectLoading(false);
    EXPECT_EQ(m.KTRWebControlStates(),
              QStringLiteral("<KTRWebStateCommands_Dynamic></KTRWebStateCommands_Dynamic>"));
}

TEST_F(KTRWebControlStates, ListsLockedTooLongKeepTheStatesBrowsersHave) {
    TKTRWebControlStates_Manager m(&Owner, Manager.get());
    State(0, 0)->SetControlStateID(QStringLiteral("Stage lit"));
    Manager->SetPlayPosition(10);
    ASSERT_TRUE(m.IdleAction(nullptr, 0));
    const QString shown = m.KTRWebControlStates();
    ASSERT_TRUE(shown.contains(QStringLiteral("<ID='Stage lit'>")));
    // Another thread edits the lists for longer than a reader waits.
    SetCommandListAccessMaxWaitForTesting(50);
    std::mutex lock;
    std::condition_variable changed;
    // Both flags are guarded by the mutex. holding tells the test that the editor has made its
    // attempt to enter the lists, release tells the editor to leave them. Waiting on the flags
    // makes early or spurious wake-ups harmless.
    bool holding = false, release = false;
    std::thread editor([&] {
        // holding is set whether or not access was granted, so the test cannot hang here; the
        // lists are left only if they were entered.
        const bool granted = Commands->Enter_CS_CommandListManager(true);
        std::unique_lock l(lock);
        holding = true;
        changed.notify_all();
        changed.wait(l, [&] { return release; });
        l.unlock();
        if (granted)
            Commands->Leave_CS_CommandListManager(true);
    });
    {
        std::unique_lock l(lock);
        changed.wait(l, [&] { return holding; });
    }
    // The result is kept and checked after the join. A fatal assertion in between would return
    // with the thread still joinable, and its destructor would end the program.
    const bool reported = m.IdleAction(nullptr, 0);
    {
        std::lock_guard l(lock);
        release = true;
    }
    changed.notify_all();
    editor.join();
    // TearDown does not touch this limit, so it is put back to 0 here, before the last IdleAction
    // and the tests that follow.
    SetCommandListAccessMaxWaitForTesting(0);
    EXPECT_FALSE(reported) << "states that could not be read went out as changed";
    EXPECT_EQ(m.KTRWebControlStates(), shown);
    // Read again, they are what they were.
    EXPECT_FALSE(m.IdleAction(nullptr, 0));
    EXPECT_EQ(m.KTRWebControlStates(), shown);
}
