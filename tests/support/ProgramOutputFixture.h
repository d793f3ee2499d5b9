#pragma once

// The fixture of the program tests that look at the program's output window
// on the X display as the audience sees it: the program started in the
// test's own process, its renderer initialised, and the output window
// grabbed from the screen (what the X server shows, not what the renderer
// believes it drew).

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/frame/ZRL_D3D_Renderer_SceneStates.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "scene/Quovanta_Manager.h"
#include "support/ImageObjectCamera.h"
#include "support/PictureObjects.h"
#include "support/ProgramFixture.h"
#include "support/StartLogo.h"
#include "support/XTestInput.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

namespace marlith::test {

// Keeps the scene manager's frame from its device updates, object
// preparation and drawing for the guard's life (the hold the object loader
// prepares under): a test reads devices' statuses and objects' grids under
// it as the frame's own threads would.
class TFrameHold : public TFrameUpdatesHold {
public:
    explicit TFrameHold(TQuovantaManager& Manager) : TFrameUpdatesHold(Manager, std::chrono::milliseconds(5000)) {}
};

class TProgramOutputTest : public TProgramTest {
protected:
    using TProgramTest::TProgramTest;

    // Waits for the output window and the program's renderer to be ready;
    // Scene, Renderer and Output are set when it returns without a failure.
    void ShowOutput() {
        Scene = Harness.Program().QuovantaManager();
        ASSERT_NE(Scene, nullptr);
        Renderer = Scene->Renderer();
        ASSERT_NE(Renderer, nullptr);
        Output = Scene->OutputWindow();
        ASSERT_NE(Output, nullptr) << "no output window on this display";
        ASSERT_TRUE(X.Usable()) << "no X display";
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Renderer->Renderer_Initialized(); }, 30000))
            << "the program's renderer did not initialise";
    }
    // The output window's rectangle on the screen as the X server has it.
    QRect OutputRect() { return X.WindowRect(uint32_t(Output->winId())); }
    // What the screen shows inside the output window.
    QImage GrabOutput() {
        const QRect r = OutputRect();
        return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
    }

    // Runs the event loop until Matches holds for what the output window
    // shows; false, with Matches' report of the last grab, when it did not
    // within TimeOutMS.
    bool OutputShows(const std::function<bool(const QImage&, QString*)>& Matches, QString& Report,
                     int TimeOutMS = 20000) {
        if (TProgramHarness::RunUntil([&] { return Matches(GrabOutput(), nullptr); }, TimeOutMS))
            return true;
        Matches(GrabOutput(), &Report);
        return false;
    }
    // Until the devices' render handlers draw the scene, the test's Draw
    // draws on every frame (installed under the rendering lock); returns
    // once a few frames were drawn and the start-up logo, which lies over
    // everything, has faded out.
    void DrawOnOutput(std::function<void()> Draw) {
        Drawn.store(0);
        ASSERT_TRUE(Renderer->Renderer_Rendering_Mutex->Enter(5000));
        Renderer->EvRenderScene = [this, Draw = std::move(Draw)](void*) {
            Draw();
            Drawn.fetch_add(1);
        };
        Renderer->Renderer_Rendering_Mutex->Leave();
        Drawing = true;
        test::EndStartLogo(*Renderer);
        EXPECT_TRUE(TProgramHarness::RunUntil(
            [&] { return Drawn.load() > 2 && Renderer->TimeForInfosToFadeOut.load() == ZRL_LogoFadeIdle; },
            40000));
    }
    void StopDrawingOnOutput() {
        if (!Drawing)
            return;
        ASSERT_TRUE(Renderer->Renderer_Rendering_Mutex->Enter(5000));
        Renderer->EvRenderScene = nullptr;
        Renderer->Renderer_Rendering_Mutex->Leave();
        Drawing = false;
    }

    // Runs Read while the scene manager's frame neither updates the devices'
    // statuses nor prepares or draws objects; false when the frame did not
    // let go in time.
    bool WhileFrameHeld(const std::function<void()>& Read) {
        const TFrameHold hold(*Scene);
        if (hold.Held())
            Read();
        return hold.Held();
    }

    // A drawer of the test's own at Address, outside the show, for the
    // picture File: loaded and prepared by the program's object loader in
    // square tiles of 256 texels under SubQuads x SubQuads cells, its grid
    // laid over the whole head. Drawer and what it shows stay the fixture's
    // until ReleasePictureDrawer (or the end of the test).
    void LoadPictureDrawer(const QString& File, int32_t Address, int32_t SubQuads) {
        ASSERT_TRUE(ReadPictureBitmap(File, PictureSource)) << File.toStdString();
        PictureStatus = PictureObjectStatus(Address);
        Drawer = std::make_unique<TZRL_Object_Drawer>(Renderer, Address, &PictureStatus, &PictureScene);
        TZRL_D3D_Image& image = *Drawer->ScreenImage();
        image.SetNext_Values(StillPictureValues(&PictureSource, 256, SubQuads));
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] { return image.ObjectLoaded() && image.FPreparedForDrawing; }, 30000))
            << "the program's object loader did not load and prepare the picture object";
        ASSERT_TRUE(Drawer->ObjectAccessArea_Enter(5000));
        const bool fitted = FitImageGridToClipRect(*Drawer, -1.0f, -1.0f, 2.0f, 2.0f);
        Drawer->ObjectAccessArea_Leave();
        ASSERT_TRUE(fitted);
    }
    // The test's drawing stops and the drawer's object is unloaded by the
    // program's loader before the drawer goes.
    void ReleasePictureDrawer() {
        StopDrawingOnOutput();
        if (!Drawer)
            return;
        TZRL_D3D_Image& image = *Drawer->ScreenImage();
        image.Assign_Nil();
        EXPECT_TRUE(
            TProgramHarness::RunUntil([&] { return !image.ObjectLoaded() && image.IDsEqual(); }, 30000));
        Drawer.reset();
    }
    void TearDown() override {
        if (Renderer) {
            StopDrawingOnOutput();
            ReleasePictureDrawer();
        }
        TProgramTest::TearDown();
    }

    // A picture of four plain quarters, QuarterColours from the top left in
    // reading order.
    static constexpr std::array<QRgb, 4> QuarterColours{qRgb(204, 51, 51), qRgb(51, 204, 51),
                                                        qRgb(51, 51, 204), qRgb(230, 230, 77)};
    static QString QuartersPicture(const QString& File, int Size = 256) {
        QImage picture(Size, Size, QImage::Format_ARGB32);
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x)
                picture.setPixel(x, y,
                                 QuarterColours[size_t((y >= Size / 2 ? 2 : 0) + (x >= Size / 2 ? 1 : 0))]);
        return picture.save(File) ? File : QString();
    }
    // Whether Img shows the quarters picture over Area: the middle of each
    // quarter of Area within 3 of the quarter's colour in each channel.
    static bool ShowsQuarters(const QImage& Img, const QRect& Area, QString* Report) {
        if (Area.width() < 8 || Area.height() < 8 || !Img.rect().contains(Area))
            return false;
        for (int q = 0; q < 4; ++q) {
            const QPoint at(Area.x() + Area.width() * ((q % 2) ? 3 : 1) / 4,
                            Area.y() + Area.height() * ((q / 2) ? 3 : 1) / 4);
            const QRgb got = Img.pixel(at), want = QuarterColours[size_t(q)];
            if (std::abs(qRed(got) - qRed(want)) > 3 || std::abs(qGreen(got) - qGreen(want)) > 3 ||
                std::abs(qBlue(got) - qBlue(want)) > 3) {
                if (Report)
                    *Report = QStringLiteral("quarter %1 at %2,%3 shows %4")
                                  .arg(q)
                                  .arg(at.x())
                                  .arg(at.y())
                                  .arg(QString::number(got & 0xFFFFFF, 16));
                return false;
            }
        }
        return true;
    }

    TXDisplayInput X;
    TQuovantaManager* Scene = nullptr;
    TZRL_D3D_Renderer* Renderer = nullptr;
    QWindow* Output = nullptr;
    // The frames the test's drawing drew.
    std::atomic<int> Drawn{0};
    bool Drawing = false;
    // LoadPictureDrawer's drawer and what it shows.
    TZRL_Bitmap PictureSource;
    TQuovanta_CompleteObjectDeviceStatus PictureStatus;
    TQuovanta_CompleteSceneDeviceStatus PictureScene;
    std::unique_ptr<TZRL_Object_Drawer> Drawer;
};

} // namespace marlith::test
