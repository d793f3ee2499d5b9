// The running program shows 3D models from X files: the load command of an
// opened project brings a hand-written model to its object, which the
// program's object loader loads with its mesh; and a model object drawn by
// the program's renderer shows its picture on the output window, grabbed
// from the screen, where its faces lie.

#include "app/QuovantaManagerSeed.h"
#include "core/Global_Log.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_D3D_Renderer_Unit.h"
#include "render/devices/ZRL_Renderer_Types_Math.h"
#include "render/frame/ZRL_D3D_Renderer_SceneStates.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Image_Model.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "scene/Quovanta_Manager.h"
#include "support/PictureObjects.h"
#include "support/ProgramFixture.h"
#include "support/XTestInput.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>

namespace marlith {
namespace programmodelcontent {

using test::TestHome;
using test::TProgramHarness;

constexpr int64_t Second = 10000000;
constexpr int32_t ObjectAddress = 9;
const std::array<QRgb, 4> Quarters{qRgb(204, 51, 51), qRgb(51, 204, 51), qRgb(51, 51, 204), qRgb(230, 230, 77)};

// A square over the middle half of clip space, clockwise on screen, with the
// picture's corners as its coordinates.
const char* SquareX = R"(xof 0303txt 0032
Mesh Square {
 4;
 -0.5;-0.5;0.0;, -0.5;0.5;0.0;, 0.5;0.5;0.0;, 0.5;-0.5;0.0;;
 2;
 3;0,1,2;, 3;0,2,3;;
 MeshTextureCoords { 4; 0.0;1.0;, 0.0;0.0;, 1.0;0.0;, 1.0;1.0;; }
}
)";

class TProgramModelContentTest : public test::TProgramTest {
public:
    // The model and the picture in Folder; the model's path.
    static QString WriteModelAndPicture(const QString& Folder, QString& Picture) {
        QFile f(Folder + QStringLiteral("/square.x"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(SquareX);
        f.close();
        QImage picture(256, 256, QImage::Format_ARGB32);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                picture.setPixel(x, y, Quarters[size_t((y >= 128 ? 2 : 0) + (x >= 128 ? 1 : 0))]);
        Picture = Folder + QStringLiteral("/quarters.png");
        EXPECT_TRUE(picture.save(Picture, "PNG"));
        return f.fileName();
    }
};

TEST_F(TProgramModelContentTest, TheLoadCommandOfAModelLoadsItsMesh) {
    TQuovantaManager* manager = Harness.Program().QuovantaManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return manager->Renderer()->Renderer_Initialized(); }, 30000))
        << "the program's renderer did not initialise";
    QString picture;
    const QString model = WriteModelAndPicture(ShowFolder(QStringLiteral("models")), picture);
    const QString project = ShowFolder(QStringLiteral("models")) + QStringLiteral("/Models.KTR_Project_Quovanta_Veldt");
    const QStringList load{
        QStringLiteral("Type=13"),
        QStringLiteral("CommandGUID=51"),
        QStringLiteral("Address=%1").arg(ObjectAddress),
        QStringLiteral("StartTime=%1").arg(Second),
        QStringLiteral("Duration=%1").arg(20 * Second),
        QStringLiteral("PreloadTime=0"),
        QStringLiteral("LayoutType=1"),
        QStringLiteral("ThreeDeeModelFile=") + model,
        QStringLiteral("ImageFile=") + picture,
    };
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 60 * Second,
                                                  {{QStringLiteral("TQuovantaObjectSpurControl"), 80}}, {load}));
    QString error;
    ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    ASSERT_NE(gmm, nullptr);
    TQuovanta_ObjectDevice* device = manager->GetQuovanta_ObjectDevice(ObjectAddress);
    ASSERT_NE(device, nullptr);
    ASSERT_NE(device->QuovantaDrawer(), nullptr);
    TZRL_D3D_Image* image = device->QuovantaDrawer()->ScreenImage();

    gmm->SetPlayPosition(2 * Second);
    gmm->SetStatus(msPlaying);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return image->ObjectLoaded(); }, 30000))
        << "the model object did not load\n" << Get_Log().right(4000).toStdString();
    gmm->SetStatus(msStopped);
    ASSERT_TRUE(device->QuovantaDrawer()->ObjectAccessArea_Enter(5000));
    const std::shared_ptr<TZRL_ModelMesh> mesh = image->FModel;
    const TQuovantaObjectLayoutType layout = image->FLayoutType;
    device->QuovantaDrawer()->ObjectAccessArea_Leave();
    EXPECT_EQ(layout, qvlt3DModel);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->NumFaces(), 2u);
    EXPECT_TRUE(mesh->VertexBuffer && mesh->IndexBuffer);
    EXPECT_TRUE(Get_Log().contains(QStringLiteral("3D-Model [square.x]"))) << "the loader's text of the load";
    bool listed = false;
    QString id, type, commands, comment;
    device->KTR_WEB_Server_GetData(listed, id, type, commands, comment);
    EXPECT_EQ(type, QStringLiteral("[3DModel]"));
}

TEST_F(TProgramModelContentTest, TheOutputWindowShowsTheModelWithItsPicture) {
    TZRL_D3D_Renderer* renderer = Harness.Program().Renderer();
    ASSERT_NE(renderer, nullptr);
    TQuovantaManager* sceneManager = app::ProgramSceneManager();
    QWindow* output = sceneManager ? sceneManager->OutputWindow() : nullptr;
    ASSERT_NE(output, nullptr) << "no output window on this display";
    test::TXDisplayInput x;
    ASSERT_TRUE(x.Usable()) << "no X display";
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return renderer->Renderer_Initialized(); }, 30000))
        << "the program's renderer did not initialise";

    QString file;
    const QString model = WriteModelAndPicture(TestHome(), file);
    TZRL_Bitmap source;
    ASSERT_TRUE(test::ReadPictureBitmap(file, source));
    TQuovanta_CompleteObjectDeviceStatus status = test::PictureObjectStatus(24);
    D3DMatrixTranslation(status.Actual_WorldMatrix, 0, 0, 0.5f);
    TQuovanta_CompleteSceneDeviceStatus scene;
    auto drawer = std::make_unique<TZRL_Object_Drawer>(renderer, 24, &status, &scene);
    TZRL_D3D_Image& image = *drawer->ScreenImage();
    TZRL_D3D_ImageValues values = test::StillPictureValues(&source, 256, 2);
    values.LayoutType = qvlt3DModel;
    values.ThreeDeeModelFile = model;
    image.SetNext_Values(values);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return image.ObjectLoaded() && image.FPreparedForDrawing; }, 30000))
        << "the program's object loader did not load and prepare the model object";

    // An identity camera on the output's head: clip space is the model's
    // space.
    ASSERT_TRUE(drawer->ObjectAccessArea_Enter(5000));
    TZRL_ObjectDrawer_PerHeadDrawData& head = drawer->GetPerHeadData(0);
    head.DrawObject = true;
    for (auto& m : head.Actual_Camera_View_Matrix)
        D3DMatrixIdentity(m);
    for (auto& m : head.Actual_Camera_Projection_Matrix)
        D3DMatrixIdentity(m);
    drawer->DrawObject = true;
    drawer->ObjectAccessArea_Leave();

    std::atomic<int> drawn{0};
    ASSERT_TRUE(renderer->Renderer_Rendering_Mutex->Enter(5000));
    renderer->EvRenderScene = [&](void*) {
        drawer->PreparePerFrameData();
        drawer->Draw();
        ++drawn;
    };
    renderer->Renderer_Rendering_Mutex->Leave();
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return drawn.load() > 2 && renderer->TimeForInfosToFadeOut.load() == ZRL_LogoFadeIdle; }, 40000));

    const auto grab = [&] {
        const QRect r = x.WindowRect(uint32_t(output->winId()));
        return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
    };
    // The square covers the middle half of the window: each quarter of the
    // picture lies around a point three eighths in from the window's edges.
    const auto matches = [&](const QImage& Img, QString* Report) {
        if (Img.width() < 16 || Img.height() < 16)
            return false;
        for (int q = 0; q < 4; ++q) {
            const QPoint at(Img.width() * ((q % 2) ? 5 : 3) / 8, Img.height() * ((q / 2) ? 5 : 3) / 8);
            const QRgb got = Img.pixel(at), want = Quarters[size_t(q)];
            if (std::abs(qRed(got) - qRed(want)) > 3 || std::abs(qGreen(got) - qGreen(want)) > 3 ||
                std::abs(qBlue(got) - qBlue(want)) > 3) {
                if (Report)
                    *Report = QStringLiteral("quarter %1 at %2,%3 shows %4").arg(q).arg(at.x()).arg(at.y()).arg(
                        QString::number(got & 0xFFFFFF, 16));
                return false;
            }
        }
        // Outside the square none of the picture shows.
        const QRgb corner = Img.pixel(Img.width() / 16, Img.height() / 16);
        for (QRgb q : Quarters)
            if (std::abs(qRed(corner) - qRed(q)) <= 3 && std::abs(qGreen(corner) - qGreen(q)) <= 3 &&
                std::abs(qBlue(corner) - qBlue(q)) <= 3) {
                if (Report)
                    *Report = QStringLiteral("the picture shows outside the model");
                return false;
            }
        return true;
    };
    QString report;
    const bool shown = TProgramHarness::RunUntil([&] { return matches(grab(), nullptr); }, 20000);
    if (!shown)
        matches(grab(), &report);
    EXPECT_TRUE(shown) << report.toStdString();

    ASSERT_TRUE(renderer->Renderer_Rendering_Mutex->Enter(5000));
    renderer->EvRenderScene = nullptr;
    renderer->Renderer_Rendering_Mutex->Leave();
    image.Assign_Nil();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !image.ObjectLoaded() && image.IDsEqual(); }, 30000));
    drawer.reset();
}

} // namespace programmodelcontent
} // namespace marlith
