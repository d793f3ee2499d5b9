// The "KTR-NET Adapter" tool window on a real adapter manager (offscreen):
// one page per device, adding and removing adapters, captions by state, the
// column layouts kept in the configuration folder, and the timecode check.

#include "core/Global_Settings.h"
#include "core/Globale_Definitionen.h"
#include "core/MessageBox.h"
#include "core/ZRLIniFile.h"
#include "network/links/ZRL_LAN_Adapter_Manager.h"
#include "network/links/forms/Form_ZRL_LAN_Adapter.h"
#include "network/links/forms/ZRL_LAN_Adapter_Device_Frame.h"
#include "support/FileSizeLimit.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>
#include <memory>

using namespace marlith;

namespace {

// Exercises the adapter window together with a real manager, both rebuilt for each test from
// erased settings and without stored layouts. Adapters added on the manager get their pages in the
// window's idle pass, while the window's own menu handlers change devices and pages together. The
// time is passed to IdleAction by hand, so refresh intervals are tested without waiting; real
// waiting happens only for sockets, with the event loop running. Closing the window writes the
// column layouts, which the next window on the same manager picks up.
class LANAdapterWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The numbered sections and the plain one are erased before the manager is built. Adapters
        // stored by an earlier test would otherwise come back, and the tests count on starting
        // with exactly one.
        for (int i = 0; i < 4; ++i)
            GlobalSettings_GetIniFile()->EraseSection(QLatin1String(LANAdapterSettingsSection) +
                                                      QString::number(i));
        GlobalSettings_GetIniFile()->EraseSection(QLatin1String(LANAdapterSettingsSection));
        QDir().mkpath(Path_Configuration());
        QDir(Path_KTRNETAdapter()).removeRecursively();
        QDir().mkpath(Path_KTRNETAdapter());
        // A layout left from an earlier test would change the column widths that the tests here
        // compare.
        for (int i = 0; i < 4; ++i)
            QFile::remove(TFormKTR_LAN_Adapter_Manager::HeaderFileName(i));
        Adapters = std::make_unique<TZRL_LAN_Adapter_Manager>();
        Window = std::make_unique<TFormKTR_LAN_Adapter_Manager>(nullptr, Adapters.get());
    }
    void TearDown() override {
        // The window works on a plain pointer to the manager, so it has to go first.
        Window.reset();
        Adapters.reset();
    }
    QStringList Captions() const {
        QStringList list;
        for (int i = 0; i < Window->PageControl_Adapters->count(); ++i)
            list << Window->PageControl_Adapters->tabText(i);
        return list;
    }

    std::unique_ptr<TZRL_LAN_Adapter_Manager> Adapters;
    std::unique_ptr<TFormKTR_LAN_Adapter_Manager> Window;
};

} // namespace

TEST_F(LANAdapterWindowTest, PagesFollowTheDevicesAndShowTheirState) {
    Adapters->AddAdapter();
    Adapters->AddAdapter();
    ASSERT_EQ(Adapters->AdaptersCount(), 3);
    // Adding on the manager alone makes no page; the window catches up in its idle passes.
    EXPECT_EQ(Window->FramesCount(), 1);
    Window->IdleAction(1000);
    Window->IdleAction(1100);
    ASSERT_EQ(Window->FramesCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Window->Frame(i)->Assigned_LAN_AdapterDevice(), Adapters->Adapter(i)) << i;
    // The object name counts from one while the frames count from zero, so frame 2 is called
    // Device3.
    EXPECT_EQ(Window->Frame(2)->objectName(), QStringLiteral("Frame_KTR_LAN_Adapter_Device3"));
    EXPECT_EQ(Captions(), QStringList({QStringLiteral("Main-adapter[0]"), QStringLiteral("Adapter[1]"),
                                       QStringLiteral("Adapter[2]")}));

    // Device 2 connects to a box on 127.0.0.1; device 1 finds nobody there.
    QTcpServer box;
    ASSERT_TRUE(box.listen(QHostAddress::LocalHost, 0));
    // Listening on port 0 lets the system choose an unused port. Closing the server again leaves a
    // port number where a connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 nobody = closed.serverPort();
    closed.close();
    // The operator enables the pages.
    const auto enable = [this](int Index, quint16 Port) {
        // Host and port are set before the adapter is enabled, so the connection attempt goes to
        // them. setChecked does not emit clicked, which is why the click handler is called
        // separately.
        Adapters->Adapter(Index)->SetAdapterHostIP(QStringLiteral("127.0.0.1"));
        Adapters->Adapter(Index)->SetAdapterPort(QString::number(Port));
        Window->Frame(Index)->CheckBox_AdapterEnabled->setChecked(true);
        Window->Frame(Index)->CheckBox_AdapterEnabledClick();
    };
    enable(1, nobody);
    enable(2, box.serverPort());
    QElapsedTimer waited;
    waited.start();
    // The client counts as connected while it tries; the refusal clears it.
    while ((!box.hasPendingConnections() || Adapters->Adapter(1)->Connected()) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(Adapters->Adapter(2)->Connected());
    ASSERT_FALSE(Adapters->Adapter(1)->Connected());
    // Captions were last refreshed in the pass at 1000. At 1400 only 400 ms have gone by and the
    // old text stays; at 1500 the full 500 ms are reached, which already counts as due.
    Window->IdleAction(1400);
    EXPECT_EQ(Captions()[1], QStringLiteral("Adapter[1]")) << "refreshed only every 500 ms";
    Window->IdleAction(1500);
    EXPECT_EQ(Captions(),
              QStringList({QStringLiteral("Main-adapter[0]"), QStringLiteral("Adapter[1] (Connecting)"),
                           QStringLiteral("Adapter[2] (ON)")}));
    EXPECT_TRUE(Window->windowTitle().startsWith(QStringLiteral("KTR-NET Adapter")));
    // One adapter that is still connecting decides the end of the title, even though another one
    // is on.
    EXPECT_TRUE(Window->windowTitle().endsWith(QStringLiteral(" (Connecting)")));

    // "Remove adapter" takes the last device's page; the last device stays.
    Window->MI_RemoveadapterClick();
    EXPECT_EQ(Adapters->AdaptersCount(), 2);
    EXPECT_EQ(Window->FramesCount(), 2);
    // Two devices are left here: the first call removes one, and the second must change nothing.
    Window->MI_RemoveadapterClick();
    Window->MI_RemoveadapterClick();
    EXPECT_EQ(Adapters->AdaptersCount(), 1);
    EXPECT_EQ(Window->FramesCount(), 1);
    EXPECT_EQ(Window->Frame(0)->Assigned_LAN_AdapterDevice(), Adapters->Adapter(0));
    // The menu command creates the page at once, with no idle pass in between.
    Window->MI_AddadapterClick();
    ASSERT_EQ(Window->FramesCount(), 2);
    EXPECT_EQ(Window->Frame(1)->Assigned_LAN_AdapterDevice(), Adapters->Adapter(1));
}

// Answers every box with IDOK and drops its text, so that a message raised during the update
// cannot stop the test at a modal dialog.
static int LANAdapterWindowBox(const QString&, const QString&, uint32_t, int) {
    return IDOK;
}

// The driver update waits for the box with the program's events running:
// "Remove adapter" in that time leaves the updating adapter, its device and
// its page in place (the update goes on with them), and removes it once the
// update ended.
TEST_F(LANAdapterWindowTest, AnAdapterThatUpdatesItsDriverIsNotRemoved) {
    SetMessageBoxHook(&LANAdapterWindowBox);
    Adapters->AddAdapter();
    Window->IdleAction(1000);
    ASSERT_EQ(Window->FramesCount(), 2);
    // A box that takes the connection and never answers.
    QTcpServer box;
    ASSERT_TRUE(box.listen(QHostAddress::LocalHost, 0));
    TFrame_KTR_LAN_Adapter_Device* frame = Window->Frame(1);
    TZRL_LAN_Adapter_Device* device = Adapters->Adapter(1);
    device->SetAdapterHostIP(QStringLiteral("127.0.0.1"));
    device->SetAdapterPort(QString::number(box.serverPort()));
    frame->CheckBox_AdapterEnabled->setChecked(true);
    frame->CheckBox_AdapterEnabledClick();
    QElapsedTimer waited;
    waited.start();
    // The pending connection is never taken from the server, so nothing reads from it or replies
    // and the update is bound to run out of patience.
    while (!box.hasPendingConnections() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(device->Connected());

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("box.KTR_LAN_Adapter_Driver0"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("firmware");
    // Closing writes out the buffered bytes before the frame opens the file for the update.
    f.close();
    frame->OpenDialog_Update_LAN_Adapter = [&] { return file; };
    // Minus one means the wait has not been entered yet. It limits the removal attempt to the
    // first call, and a final value of 2 also proves that the callback ran at all.
    int adaptersDuring = -1;
    int framesDuring = -1;
    // Replaces the update's wait. The requested time is ignored and a nested event loop runs for
    // about 1 ms instead, so the test is quick while events are still delivered as in the program.
    frame->UpdateWait = [&](int) {
        if (adaptersDuring < 0) {
            Window->MI_RemoveadapterClick();
            adaptersDuring = Adapters->AdaptersCount();
            framesDuring = Window->FramesCount();
        }
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    };
    EXPECT_TRUE(frame->MI_Update_LAN_AdapterClick().startsWith(
        QStringLiteral("Driver update error: DataFlash:sendstream expected")));
    EXPECT_EQ(adaptersDuring, 2);
    EXPECT_EQ(framesDuring, 2);
    EXPECT_FALSE(frame->Updating());
    // The page must still belong to the same device after the refused removal.
    EXPECT_EQ(frame->Assigned_LAN_AdapterDevice(), device);

    // The same command now succeeds because the update has ended. The local frame and device
    // pointers refer to the removed adapter from here on and must not be used again.
    Window->MI_RemoveadapterClick();
    EXPECT_EQ(Adapters->AdaptersCount(), 1);
    EXPECT_EQ(Window->FramesCount(), 1);
    SetMessageBoxHook(nullptr);
}

TEST_F(LANAdapterWindowTest, ColumnLayoutsSurviveClosing) {
    Adapters->AddAdapter();
    Window->IdleAction(0);
    ASSERT_EQ(Window->FramesCount(), 2);
    // Each page gets a different column and width, so layouts swapped between the two files would
    // be noticed.
    TFormKTR_LAN_Adapter_Manager::InputsList(Window->Frame(0))->header()->resizeSection(0, 211);
    TFormKTR_LAN_Adapter_Manager::InputsList(Window->Frame(1))->header()->resizeSection(1, 177);
    Window->FormWillBeClosed();
    EXPECT_EQ(Window->PageControl_Adapters->count(), 0);
    // The first page's file carries no number and the second page's ends in 2, so the number is
    // the page index plus one, left out for the first.
    EXPECT_TRUE(
        QFile::exists(QDir(Path_Configuration()).filePath(QStringLiteral("KTR_NET_Adapter_Header.cfg"))));
    EXPECT_TRUE(
        QFile::exists(QDir(Path_Configuration()).filePath(QStringLiteral("KTR_NET_Adapter_Header2.cfg"))));
    Window->IdleAction(600); // nothing left to refresh

    // The new window is constructed before the assignment destroys the old one. That works here
    // because the old window has already written its layouts and given up its pages.
    Window = std::make_unique<TFormKTR_LAN_Adapter_Manager>(nullptr, Adapters.get());
    Window->IdleAction(0);
    ASSERT_EQ(Window->FramesCount(), 2);
    EXPECT_EQ(TFormKTR_LAN_Adapter_Manager::InputsList(Window->Frame(0))->header()->sectionSize(0), 211);
    EXPECT_EQ(TFormKTR_LAN_Adapter_Manager::InputsList(Window->Frame(1))->header()->sectionSize(1), 177);
}

// Layouts written on a full disk: the files keep the last layouts whole and
// the next window shows them.
TEST_F(LANAdapterWindowTest, LayoutsThatCannotBeWrittenKeepTheLastOnes) {
    Adapters->AddAdapter();
    Window->IdleAction(0);
    ASSERT_EQ(Window->FramesCount(), 2);
    TFormKTR_LAN_Adapter_Manager::InputsList(Window->Frame(1))->header()->resizeSection(1, 177);
    Window->FormWillBeClosed();
    const QString file = QDir(Path_Configuration()).filePath(QStringLiteral("KTR_NET_Adapter_Header2.cfg"));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray before = saved.readAll();
    saved.close();
    // The stored layout must be longer than the limit used below; a shorter one could be written
    // in full and the test would prove nothing.
    ASSERT_GT(before.size(), 16);

    Window = std::make_unique<TFormKTR_LAN_Adapter_Manager>(nullptr, Adapters.get());
    Window->IdleAction(0);
    // A width other than the stored 177, so a layout that did get written would show both in the
    // file and in the next window.
    TFormKTR_LAN_Adapter_Manager::InputsList(Window->Frame(1))->header()->resizeSection(1, 99);
    {
        test::TFileSizeLimit limit(16);
        Window->FormWillBeClosed();
    }
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Comparing all bytes catches a shortened or half-replaced file as well as a new one.
    EXPECT_EQ(saved.readAll(), before);
    saved.close();
    Window = std::make_unique<TFormKTR_LAN_Adapter_Manager>(nullptr, Adapters.get());
    Window->IdleAction(0);
    ASSERT_EQ(Window->FramesCount(), 2);
    EXPECT_EQ(TFormKTR_LAN_Adapter_Manager::InputsList(Window->Frame(1))->header()->sectionSize(1), 177);
}

TEST_F(LANAdapterWindowTest, AnUnreadableLayoutGivesTheDefaultColumns) {
    QFile f(TFormKTR_LAN_Adapter_Manager::HeaderFileName(0));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a header");
    f.close();
    // The default width is noted before the idle pass and must be unchanged after it, with all
    // three columns still there.
    const int width = TFormKTR_LAN_Adapter_Manager::InputsList(Window->Frame(0))->header()->sectionSize(0);
    Window->IdleAction(0);
    EXPECT_EQ(TFormKTR_LAN_Adapter_Manager::InputsList(Window->Frame(0))->header()->sectionSize(0), width);
    EXPECT_EQ(TFormKTR_LAN_Adapter_Manager::InputsList(Window->Frame(0))->header()->count(), 3);
}
