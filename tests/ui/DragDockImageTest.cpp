// The frame shown while a tool window is dragged: caption, flags and
// opacity, following the mouse by the grab offset, snapping to a dock site
// and staying for the same one, and the floating drop at the frame.

#include "core/forms/DragDockObjectEx_AlphaBlend.h"
#include "ui/WindowFramework.h"
#include "ui/forms/Form_KTR_ToolsWindow.h"

#include <QCoreApplication>
#include <QMoveEvent>
#include <gtest/gtest.h>

using namespace marlith;

namespace {

// One dock site on the left of the desktop.
class TFakeDockSites : public TDockSiteSource {
public:
    QObject Site;
    QRect Area{0, 0, 100, 600};
    QRect DockRect{0, 0, 100, 300};
    QObject* DockTargetAt(const QPoint& ScreenPos, QRect& Rect) const override {
        if (!Area.contains(ScreenPos))
            return nullptr;
        Rect = DockRect;
        return const_cast<QObject*>(&Site);
    }
};

class TMoveCounter : public QObject {
public:
    int Moves = 0;
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Move)
            ++Moves;
        return false;
    }
};

} // namespace

TEST(DragDockImage, FrameFollowsSnapsAndAFloatingDropLandsAtIt) {
    ToolWindowDragLockedUntil.store(0);
    TFakeDockSites sites;
    SetDockSiteSource(&sites);
    TFormKTRToolsWindow tools(QStringLiteral("FormDragTools"));
    tools.setWindowTitle(QStringLiteral("Explorer"));
    tools.setGeometry(400, 300, 200, 150);
    tools.show();
    QCoreApplication::processEvents();
    const QPoint grab = tools.frameGeometry().topLeft() + QPoint(30, 10);

    ASSERT_TRUE(tools.FormStartDock(grab));
    TDragDockObjectEx_AlphaBlend* drag = tools.DragObject();
    ASSERT_NE(drag, nullptr);
    QWidget* frame = tools.DragFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Explorer (@Tools drag)"));
    EXPECT_TRUE(frame->windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(frame->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(frame->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(frame->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_NEAR(frame->windowOpacity(), 100.0 / 255.0, 0.01);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(drag->MouseToTopLeftOfFormOffset(), QPoint(30, 10));

    // Floating: the frame's corner keeps the grab offset.
    drag->DragMove(QPoint(700, 500));
    EXPECT_TRUE(drag->Floating());
    EXPECT_EQ(frame->geometry().topLeft(), QPoint(670, 490));
    EXPECT_EQ(frame->geometry().size(), tools.frameGeometry().size());

    // Over the site: the frame takes its rectangle and stays there.
    drag->DragMove(QPoint(50, 100));
    EXPECT_FALSE(drag->Floating());
    EXPECT_EQ(frame->geometry(), sites.DockRect);
    TMoveCounter counter;
    frame->installEventFilter(&counter);
    drag->DragMove(QPoint(60, 120));
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.Moves, 0);
    EXPECT_EQ(frame->geometry(), sites.DockRect);

    // Back over the desktop and dropped: the window lands at the frame.
    drag->DragMove(QPoint(800, 400));
    const QPoint frameAt = frame->geometry().topLeft();
    tools.FormEndDock();
    EXPECT_EQ(tools.DragFrame(), nullptr);
    EXPECT_EQ(tools.pos(), frameAt);
    SetDockSiteSource(nullptr);
}

TEST(DragDockImage, OnlyFormsStartADrag) {
    QObject plain;
    EXPECT_EQ(TDragDockObjectEx_AlphaBlend::StartFormDock(&plain, QPoint()), nullptr);
    EXPECT_EQ(TDragDockObjectEx_AlphaBlend::StartFormDock(nullptr, QPoint()), nullptr);
    QWidget parent;
    auto* child = new QWidget(&parent);
    EXPECT_EQ(TDragDockObjectEx_AlphaBlend::StartFormDock(child, QPoint()), nullptr);
    QWidget form;
    form.setWindowTitle(QStringLiteral("Comments"));
    auto drag = TDragDockObjectEx_AlphaBlend::StartFormDock(&form, QPoint());
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(drag->Frame()->windowTitle(), QStringLiteral("Comments (@Tools drag)"));
}
