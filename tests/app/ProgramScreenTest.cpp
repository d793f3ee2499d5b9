// The real program on an X display, seen as a user sees it: its main window
// is found on the display by its title and grabbed from the screen, then
// compared with a reference picture; the texts that change from run to run
// (build date, clock, update rate, hint line) are masked. A second instance
// hands a project over; the first opens it in a tab.

#include "support/PictureCompare.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QFileInfo>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

using marlith::test::PicturesMatch;
using marlith::test::ReadUtf16File;
using marlith::test::TestHome;
using marlith::test::WaitFor;

namespace programscreen {

QString LogFile() {
    return TestHome() + QStringLiteral("/Documents/KTR/Logs/marlith2_log.txt");
}

bool LogContains(const QString& Text) {
    return ReadUtf16File(LogFile()).contains(Text);
}

QString ReferencePath(const char* Name) {
    return QStringLiteral(MARLITH_FIXTURES_DIR "/app/") + QLatin1String(Name) + QStringLiteral(".png");
}

struct TFreeReply {
    void operator()(void* P) const { std::free(P); }
};
template <typename T>
using TReply = std::unique_ptr<T, TFreeReply>;

QString WindowTitle(xcb_connection_t* C, xcb_window_t W, xcb_atom_t Utf8Name, xcb_atom_t Utf8) {
    TReply<xcb_get_property_reply_t> p(
        xcb_get_property_reply(C, xcb_get_property(C, 0, W, Utf8Name, Utf8, 0, 256), nullptr));
    if (!p || xcb_get_property_value_length(p.get()) <= 0)
        p.reset(xcb_get_property_reply(
            C, xcb_get_property(C, 0, W, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 256), nullptr));
    if (!p)
        return {};
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(p.get())),
                             xcb_get_property_value_length(p.get()));
}

xcb_atom_t Atom(xcb_connection_t* C, const char* Name) {
    TReply<xcb_intern_atom_reply_t> a(
        xcb_intern_atom_reply(C, xcb_intern_atom(C, 0, uint16_t(qstrlen(Name)), Name), nullptr));
    return a ? a->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The screen rectangle of the mapped top-level window whose title starts
// with TitleStart; empty when there is none.
QRect FindWindow(const QString& TitleStart) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return {};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t utf8Name = Atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = Atom(c, "UTF8_STRING");
    TReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t w = children[i];
        TReply<xcb_get_window_attributes_reply_t> attr(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
        if (!attr || attr->map_state != XCB_MAP_STATE_VIEWABLE || attr->override_redirect)
            continue;
        if (!WindowTitle(c, w, utf8Name, utf8).startsWith(TitleStart))
            continue;
        TReply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
        TReply<xcb_translate_coordinates_reply_t> at(
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr));
        if (g && at)
            return QRect(at->dst_x, at->dst_y, g->width, g->height);
    }
    return {};
}

// Rectangles of the main window whose texts change between runs; negative
// coordinates count from the right or bottom edge.
const QList<QRect> ChangingTexts = {
    QRect(460, 598, 240, 18), // "Compilation date: ..." on the empty page
    QRect(0, -26, 4000, 26),  // the last log line and the bottom bar's panels
};

// The main window as the screen shows it, with what changes between runs
// painted over: the build date on the empty page and the bottom line, which
// shows the last log line (paths of the test's home, timings).
QImage MainWindowPicture(const QList<QRect>& AlsoChanging = {}) {
    const QRect r = FindWindow(QStringLiteral("KTR Marlith 2"));
    if (r.isEmpty())
        return {};
    QImage image = QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
    QPainter p(&image);
    for (const QRect& mask : ChangingTexts + AlsoChanging)
        p.fillRect(mask.translated(mask.x() < 0 ? image.width() : 0, mask.y() < 0 ? image.height() : 0), Qt::magenta);
    return image;
}

// Polls the screen until the main window matches the reference (the window
// draws its bars and idle texts over a few passes); reports the last try.
bool MainWindowBecomes(const char* Name, QString* Report, const QList<QRect>& AlsoChanging = {}) {
    const QImage reference(ReferencePath(Name));
    // MARLITH_WRITE_REFERENCES=1 writes the reference pictures instead.
    if (std::getenv("MARLITH_WRITE_REFERENCES")) {
        marlith::test::RunEventsFor(5000); // let the passes draw everything once
        return MainWindowPicture(AlsoChanging).save(ReferencePath(Name));
    }
    bool same = false;
    WaitFor([&] { return same = PicturesMatch(MainWindowPicture(AlsoChanging), reference, QLatin1String(Name), nullptr); },
            30000);
    if (!same)
        PicturesMatch(MainWindowPicture(AlsoChanging), reference, QLatin1String(Name), Report);
    return same;
}

class TProgram {
public:
    explicit TProgram(const QStringList& Args = {}, const QString& Folder = {}) {
        P.setProgram(QStringLiteral(MARLITH2_EXE));
        P.setArguments(Args);
        if (!Folder.isEmpty())
            P.setWorkingDirectory(Folder);
        P.setProcessChannelMode(QProcess::ForwardedChannels);
        P.start();
    }
    ~TProgram() {
        if (P.state() != QProcess::NotRunning) {
            P.terminate();
            if (!P.waitForFinished(60000)) {
                P.kill();
                P.waitForFinished(10000);
            }
        }
    }
    QProcess P;
};

// A project another instance can hand over, in a folder of the test home.
QString CopyFixtureProject(const QString& Name) {
    const QString folder = TestHome() + QStringLiteral("/shows");
    QDir().mkpath(folder);
    const QString target = folder + QLatin1Char('/') + Name;
    QFile::remove(target);
    QFile::copy(QStringLiteral(MARLITH_FIXTURES_DIR "/model/Fixture.KTR_Project_Quovanta_Veldt"), target);
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

const QString ReadyLine = QStringLiteral("Initialize_AfterStartup...OK");
const QString ListeningLine = QStringLiteral("Listening for files handed over by further instances");

class TProgramScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("MARLITH_NO_X_DISPLAY"))
            GTEST_SKIP() << "no X display";
        QFile::remove(LogFile());
    }
};

TEST_F(TProgramScreenTest, MainWindowAndAProjectHandedOverByASecondInstance) {
    const QString project = CopyFixtureProject(QStringLiteral("Relative Show.KTR_Project_Quovanta_Veldt"));
    TProgram first;
    ASSERT_TRUE(first.P.waitForStarted(10000));
    ASSERT_TRUE(WaitFor([] { return LogContains(ReadyLine); }, 60000)) << ReadUtf16File(LogFile()).toStdString();
    QString report;
    EXPECT_TRUE(MainWindowBecomes("program_main_window", &report)) << report.toStdString();

    // A relative name, made absolute against the second instance's folder.
    TProgram second({QStringLiteral("./Relative"), QStringLiteral("Show.KTR_Project_Quovanta_Veldt")},
                    QFileInfo(project).absolutePath());
    ASSERT_TRUE(second.P.waitForFinished(20000));
    EXPECT_EQ(second.P.exitCode(), 0);
    const QString opened = QStringLiteral("Opening project OK [") + project + QLatin1Char(']');
    const QString activated = QStringLiteral("Activating project [") + project + QStringLiteral("]...OK");
    EXPECT_TRUE(WaitFor([&] { return LogContains(opened) && LogContains(activated); }, 30000))
        << ReadUtf16File(LogFile()).toStdString();
    // The opened show's tracks are fitted to the height their sheet has when
    // the project loads, which the window's last layout pass may still change
    // by a bar's height: the picture compares everything above the tracks
    // (the wave track's own picture test covers the rows).
    const QList<QRect> trackRows = {QRect(0, 152, 4000, 4000)};
    EXPECT_TRUE(MainWindowBecomes("program_main_window_project", &report, trackRows)) << report.toStdString();
    EXPECT_EQ(first.P.state(), QProcess::Running);
}

TEST_F(TProgramScreenTest, ProjectHandedOverWhileTheFirstStartsOpensOnceReady) {
    const QString project = CopyFixtureProject(QStringLiteral("Early Show.KTR_Project_Quovanta_Veldt"));
    TProgram first;
    ASSERT_TRUE(first.P.waitForStarted(10000));
    ASSERT_TRUE(WaitFor([] { return LogContains(ListeningLine); }, 60000));
    TProgram second({project});
    ASSERT_TRUE(second.P.waitForFinished(20000));
    EXPECT_EQ(second.P.exitCode(), 0);
    const QString opened = QStringLiteral("Opening project OK [") + project + QLatin1Char(']');
    const QString activated = QStringLiteral("Activating project [") + project + QStringLiteral("]...OK");
    EXPECT_TRUE(WaitFor([&] { return LogContains(opened) && LogContains(activated); }, 60000))
        << ReadUtf16File(LogFile()).toStdString();
    // The project opens once, after the window is ready.
    const QString text = ReadUtf16File(LogFile());
    EXPECT_EQ(text.count(opened), 1);
    EXPECT_LT(text.indexOf(ReadyLine), text.indexOf(opened));
}

} // namespace programscreen
