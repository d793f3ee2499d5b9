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
#include "support/PictureCompare.h"
#include "support/PictureObjects.h"
#include "ProgramOutputDrawFixture.h"
#include "support/ProgramOutputFixture.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>

namespace marlith {
namespace programmodelcontent {

using test::TestHome;
using test::TProgramOutputDrawTest;
using test::TProgramHarness;

// Play positions and command times count 10000000 units to a second, so 2 * Second is position
// 20000000 and Second / 4 is a quarter of a second.
constexpr int64_t Second = 10000000;
// The object that gets the sound model. The damaged models of the second test take the addresses
// that follow: 10, 11 and 12.
constexpr int32_t ObjectAddress = 9;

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

// The writer is public and static because the drawing test, which is built on another fixture,
// calls it through the class name.
class TProgramModelContentTest : public test::TProgramOutputTest {
public:
    // The model and the picture in Folder; the model's path.
    static QString WriteModelAndPicture(const QString& Folder, QString& Picture) {
        // The checks here are EXPECT, not ASSERT, because a fatal gtest assertion needs a function
        // that returns void. A failed open is therefore reported, but the function still runs on
        // and returns the path.
        QFile f(Folder + QStringLiteral("/square.x"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(SquareX);
        f.close();
        Picture = QuartersPicture(Folder + QStringLiteral("/quarters.png"));
        EXPECT_FALSE(Picture.isEmpty());
        return f.fileName();
    }
};

// Follows one load command through the running program: project, object device, drawer, image,
// mesh. Nothing is drawn or compared on screen here.
TEST_F(TProgramModelContentTest, TheLoadCommandOfAModelLoadsItsMesh) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());
    const QString folder = ShowFolder(QStringLiteral("models"));
    QString picture;
    const QString model = WriteModelAndPicture(folder, picture);
    // The ordinary picture command gets two more keys, the layout and the model file. The layout
    // key has to arrive in the image as qvlt3DModel, which is checked after the load.
    const QStringList load =
        TProgramHarness::PictureLoadCommand(picture, ObjectAddress, 51, Second, 20 * Second) +
        QStringList{QStringLiteral("LayoutType=1"), QStringLiteral("ThreeDeeModelFile=") + model};
    TCommandListmanager* lists = nullptr;
    // A fatal failure inside a helper only returns from that helper. The wrapper ends the test as
    // well, so the code below never uses a scene that was not opened.
    ASSERT_NO_FATAL_FAILURE(OpenShow(folder + QStringLiteral("/Models.KTR_Project_Quovanta_Veldt"),
                                     {{QStringLiteral("TQuovantaObjectSpurControl"), 80}}, {load}, lists));
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    TQuovanta_ObjectDevice* device = Scene->GetQuovanta_ObjectDevice(ObjectAddress);
    ASSERT_NE(device, nullptr);
    ASSERT_NE(device->QuovantaDrawer(), nullptr);
    TZRL_D3D_Image* image = device->QuovantaDrawer()->ScreenImage();

    // The position is set before playback starts, so the show begins past the command's time of
    // Second instead of running up to it.
    gmm->SetPlayPosition(2 * Second);
    gmm->SetStatus(msPlaying);
    // The model is not there as soon as playing starts. The test keeps the program running until
    // the image reports the load, for at most 30000 ms, and a timeout prints the end of the log.
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return image->ObjectLoaded(); }, 30000))
        << "the model object did not load\n" << Get_Log().right(4000).toStdString();
    gmm->SetStatus(msStopped);
    // The image's fields are read only inside the object's access area. The shared pointer keeps
    // the mesh alive after leaving, and the checks come after the leave because a failed ASSERT
    // returns at once and would leave the area entered.
    ASSERT_TRUE(device->QuovantaDrawer()->ObjectAccessArea_Enter(5000));
    const std::shared_ptr<TZRL_ModelMesh> mesh = image->FModel;
    const TQuovantaObjectLayoutType layout = image->FLayoutType;
    device->QuovantaDrawer()->ObjectAccessArea_Leave();
    EXPECT_EQ(layout, qvlt3DModel);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->NumFaces(), 2u);
    EXPECT_TRUE(mesh->VertexBuffer && mesh->IndexBuffer);
    // The file gives no normals: the faces' own ones, towards the viewer.
    for (uint32_t v = 0; v < mesh->NumVertices(); ++v) {
        // Worked out for face 0,1,2: the edges from vertex 0 are (0,1,0) and (1,1,0), and their
        // cross product is (0,0,-1). Face 0,2,3 gives the same, so vertices shared by both faces
        // keep -1 in z too.
        const TD3DVector n = mesh->Normal(v);
        EXPECT_NEAR(n.x, 0.0f, 1e-5f) << "vertex " << v;
        EXPECT_NEAR(n.y, 0.0f, 1e-5f) << "vertex " << v;
        EXPECT_NEAR(n.z, -1.0f, 1e-5f) << "vertex " << v;
    }
    EXPECT_TRUE(Get_Log().contains(QStringLiteral("3D-Model [square.x]"))) << "the loader's text of the load";
    bool listed = false;
    QString id, type, commands, comment;
    // The call fills all five variables, but only the type text matters here: it must name the
    // object as a 3D model.
    device->KTR_WEB_Server_GetData(listed, id, type, commands, comment);
    EXPECT_EQ(type, QStringLiteral("[3DModel]"));
}

// Loads one good and three damaged models in the same show. Each damaged one must stay unloaded,
// hold no mesh and be logged with its reason and file, while playback and the good model carry on.
TEST_F(TProgramModelContentTest, ADamagedModelIsRefusedAndToldWhileTheShowPlaysOn) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());
    const QString folder = ShowFolder(QStringLiteral("damagedmodels"));
    QString picture;
    const QString model = WriteModelAndPicture(folder, picture);
    // Beside the sound model, one object per damaged file.
    const std::string head = "xof 0303txt 0032\nMesh M {\n 4;\n -0.5;-0.5;0;, -0.5;0.5;0;, 0.5;0.5;0;, 0.5;-0.5;0;;\n";
    // Each text breaks at another stage. beyond.x is well formed but uses index 7 where four
    // vertices allow 0 to 3, empty.x has no bytes at all, and cut.x stops in the middle of the
    // second face's indices.
    const struct {
        const char* File;
        std::string Text;
        const char* Reason;
    } damaged[] = {
        {"beyond.x", head + " 2;\n 3;0,1,2;, 3;0,2,7;;\n}\n", "names a vertex the mesh does not have"},
        {"empty.x", "", "XFile is too small"},
        {"cut.x", head + " 2;\n 3;0,1,2;, 3;0,", "Number expected"},
    };
    std::vector<QStringList> loads{
        TProgramHarness::PictureLoadCommand(picture, ObjectAddress, 51, Second, 20 * Second) +
        QStringList{QStringLiteral("LayoutType=1"), QStringLiteral("ThreeDeeModelFile=") + model}};
    // Addresses are handed out in the order of the damaged array. The checking loop at the end
    // counts again from the same start, so both loops must walk the array in the same order.
    int32_t address = ObjectAddress + 1;
    for (const auto& d : damaged) {
        QFile f(folder + QLatin1Char('/') + QLatin1String(d.File));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(d.Text.data(), qint64(d.Text.size()));
        f.close();
        // The identity is derived from the address to keep it unique: addresses 10 to 12 give 62
        // to 64, clear of the sound model's 51.
        loads.push_back(TProgramHarness::PictureLoadCommand(picture, address, 52 + address, Second, 20 * Second) +
                        QStringList{QStringLiteral("LayoutType=1"), QStringLiteral("ThreeDeeModelFile=") + f.fileName()});
        ++address;
    }
    TCommandListmanager* lists = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(folder + QStringLiteral("/DamagedModels.KTR_Project_Quovanta_Veldt"),
                                     {{QStringLiteral("TQuovantaObjectSpurControl"), 80}}, loads, lists));
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    // Gives nullptr when the scene has no device at the address, so callers can test the result
    // instead of dereferencing a missing device.
    const auto drawerAt = [&](int32_t Address) -> TZRL_Object_Drawer* {
        TQuovanta_ObjectDevice* device = Scene->GetQuovanta_ObjectDevice(Address);
        return device ? device->QuovantaDrawer() : nullptr;
    };
    const auto imageAt = [&](int32_t Address) -> TZRL_D3D_Image* {
        TZRL_Object_Drawer* drawer = drawerAt(Address);
        return drawer ? drawer->ScreenImage() : nullptr;
    };
    // The mesh an object holds, read in its access area.
    const auto meshAt = [&](int32_t Address) {
        // The result stays empty when the object has no drawer or its access area cannot be
        // entered within 5000 ms, as well as when it holds no mesh.
        std::shared_ptr<TZRL_ModelMesh> mesh;
        TZRL_Object_Drawer* drawer = drawerAt(Address);
        if (drawer && drawer->ObjectAccessArea_Enter(5000)) {
            mesh = drawer->ScreenImage()->FModel;
            drawer->ObjectAccessArea_Leave();
        }
        return mesh;
    };
    TZRL_D3D_Image* sound = imageAt(ObjectAddress);
    ASSERT_NE(sound, nullptr);
    gmm->SetPlayPosition(2 * Second);
    gmm->SetStatus(msPlaying);
    // The refusal text names the picture first and the model file after it. Including the file
    // name tells the three refusals apart, since all of them use quarters.png.
    const auto told = [&](const char* File) {
        return Get_Log().contains(QStringLiteral("could not be loaded (quarters.png, ") + QLatin1String(File));
    };
    // All four outcomes are awaited together because nothing here fixes the order in which the
    // objects finish. Once this holds, each refusal is in the log and the later checks need no
    // waiting.
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return sound->ObjectLoaded() && told("beyond.x") && told("empty.x") && told("cut.x"); }, 30000))
        << "the sound model did not load or a damaged one was not told\n" << Get_Log().right(4000).toStdString();
    // The show goes on playing past the refusals.
    const int64_t playing = gmm->GetPlayPosition();
    // The start position was read after the last refusal, so moving on by 2500000 units shows that
    // the clock still runs after all three.
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return gmm->GetPlayPosition() > playing + Second / 4; }, 10000))
        << "the show stopped playing";
    gmm->SetStatus(msStopped);
    // One copy of the log, taken after the stop, serves all the checks below, so they judge the
    // same text.
    const QString log = Get_Log();
    address = ObjectAddress + 1;
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.File);
        TZRL_D3D_Image* image = imageAt(address);
        ASSERT_NE(image, nullptr);
        EXPECT_FALSE(image->ObjectLoaded());
        EXPECT_FALSE(meshAt(address)) << "a damaged model kept a mesh";
        // Counted up in step with the array. The remaining checks of this round go by file name
        // and no longer need the address.
        ++address;
        EXPECT_TRUE(log.contains(QLatin1String(d.Reason))) << "the reason is not told";
        EXPECT_TRUE(log.contains(QStringLiteral("D3DXLoadMeshFromXW(") + folder + QLatin1Char('/') +
                                 QLatin1String(d.File)))
            << "the failing file is not named";
        // Exactly one entry is wanted: a further attempt at the same file that was refused and
        // logged again would raise the count.
        EXPECT_EQ(log.count(QStringLiteral("could not be loaded (quarters.png, ") + QLatin1String(d.File)), 1)
            << "the refusal is told once";
    }
    // The sound model must still hold its two faces after its neighbours were refused.
    const std::shared_ptr<TZRL_ModelMesh> mesh = meshAt(ObjectAddress);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->NumFaces(), 2u);
}

// Builds a drawer directly on the renderer, without a show or load command, and judges the result
// by the pixels on the output window.
TEST_F(TProgramOutputDrawTest, TheOutputWindowShowsTheModelWithItsPicture) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());
    QString file;
    const QString model = TProgramModelContentTest::WriteModelAndPicture(TestHome(), file);
    TZRL_Bitmap source;
    ASSERT_TRUE(test::ReadPictureBitmap(file, source));
    TQuovanta_CompleteObjectDeviceStatus status = test::PictureObjectStatus(24);
    // Moves the flat square from z 0 to 0.5, the middle of Direct3D's clip depth of 0 to 1. Its x
    // and y stay as they are in the file.
    D3DMatrixTranslation(status.Actual_WorldMatrix, 0, 0, 0.5f);
    TQuovanta_CompleteSceneDeviceStatus scene;
    // The drawer is given the addresses of status and scene. Both, like the source bitmap, are
    // declared before it and so outlive it even when an ASSERT leaves the test early.
    auto drawer = std::make_unique<TZRL_Object_Drawer>(Renderer, 24, &status, &scene);
    TZRL_D3D_Image& image = *drawer->ScreenImage();
    TZRL_D3D_ImageValues values = test::StillPictureValues(&source, 256, 2);
    values.LayoutType = qvlt3DModel;
    values.ThreeDeeModelFile = model;
    image.SetNext_Values(values);
    // Both conditions are needed before drawing: the loaded object must also have been prepared.
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return image.ObjectLoaded() && image.FPreparedForDrawing; }, 30000))
        << "the program's object loader did not load and prepare the model object";

    // An identity camera on the output's head: clip space is the model's
    // space.
    ASSERT_TRUE(drawer->ObjectAccessArea_Enter(5000));
    // The camera matrices and both draw flags are changed inside the access area. They are set
    // once here, before the first frame.
    TZRL_ObjectDrawer_PerHeadDrawData& head = drawer->GetPerHeadData(0);
    head.DrawObject = true;
    for (auto& m : head.Actual_Camera_View_Matrix)
        D3DMatrixIdentity(m);
    for (auto& m : head.Actual_Camera_Projection_Matrix)
        D3DMatrixIdentity(m);
    drawer->DrawObject = true;
    drawer->ObjectAccessArea_Leave();

    ASSERT_NO_FATAL_FAILURE(DrawOnOutput([&] {
        drawer->PreparePerFrameData();
        drawer->Draw();
    }));
    // The square covers the middle half of the window, where the quarters
    // show; outside it none of the picture shows.
    const auto matches = [](const QImage& Img, QString* Report) {
        // Clip -0.5 to 0.5 maps to a quarter to three quarters of the window. In a 640 x 480
        // picture that is the rectangle at 160,120 with size 320 x 240.
        if (!ShowsQuarters(Img, QRect(Img.width() / 4, Img.height() / 4, Img.width() / 2, Img.height() / 2),
                           Report))
            return false;
        // A sample well outside the square: in a 640 x 480 picture it is pixel 40,30. It counts as
        // picture colour only if red, green and blue all lie within 3 of the same quarter's
        // colour.
        const QRgb corner = Img.pixel(Img.width() / 16, Img.height() / 16);
        for (QRgb q : QuarterColours)
            if (std::abs(qRed(corner) - qRed(q)) <= 3 && std::abs(qGreen(corner) - qGreen(q)) <= 3 &&
                std::abs(qBlue(corner) - qBlue(q)) <= 3) {
                if (Report)
                    *Report = QStringLiteral("the picture shows outside the model");
                return false;
            }
        return true;
    };
    QString report;
    EXPECT_TRUE(OutputShows(matches, report)) << report.toStdString();

    // Drawing stops before the image is emptied, so no frame uses the drawer while its object is
    // released. The drawer goes last, once the unload has been seen.
    ASSERT_NO_FATAL_FAILURE(StopDrawingOnOutput());
    image.Assign_Nil();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !image.ObjectLoaded() && image.IDsEqual(); }, 30000));
    drawer.reset();
}

TEST_F(TProgramModelContentTest, AModelWithAMaskShowsTheMaskWhereItsCoordinatesPutItOnTheMesh) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());
    QString file;
    const QString model = WriteModelAndPicture(TestHome(), file);
    // A white disc on black, moved right by a quarter and shown at half
    // its size: the picture shows through a small disc over the square's
    // right half.
    QImage disc(64, 64, QImage::Format_ARGB32);
    // The centre 31.5 lies midway between pixels 0 and 63, which keeps the disc symmetric. Pixel
    // 31,31 gives 0.5 and is white; pixel 0,0 gives 1984.5, above 24 squared (576), and is black.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            disc.setPixel(x, y, (x - 31.5) * (x - 31.5) + (y - 31.5) * (y - 31.5) < 24.0 * 24.0 ? qRgb(255, 255, 255)
                                                                                              : qRgb(0, 0, 0));
    const QString maskFile = TestHome() + QStringLiteral("/disc.png");
    ASSERT_TRUE(disc.save(maskFile));
    TZRL_Bitmap source, mask;
    ASSERT_TRUE(test::ReadPictureBitmap(file, source));
    ASSERT_TRUE(test::ReadPictureBitmap(maskFile, mask));
    TQuovanta_CompleteObjectDeviceStatus status = test::PictureObjectStatus(24);
    D3DMatrixTranslation(status.Actual_WorldMatrix, 0, 0, 0.5f);
    // Slot 1 belongs to the mask, which is handed over as Image[1] below; the picture itself is
    // the first image.
    TQuovanta_MaskCoordsDeviceStatus& coords = status.Actual_MaskCoordsDeviceStatus[1];
    coords.Pos = {0.25f, 0.0f};
    coords.Scale = {0.5f, 0.5f};
    coords.StatusChanged_MaskCoordsDevice = true;
    TQuovanta_CompleteSceneDeviceStatus scene;
    auto drawer = std::make_unique<TZRL_Object_Drawer>(Renderer, 24, &status, &scene);
    TZRL_D3D_Image& image = *drawer->ScreenImage();
    TZRL_D3D_ImageValues values = test::StillPictureValues(&source, 256, 2);
    values.LayoutType = qvlt3DModel;
    values.ThreeDeeModelFile = model;
    // The square's X file names no texture, so the picture and the mask both come from the values
    // given here.
    values.ThreeDeeModelLoadOwnTextures = false;
    values.Image[1] = &mask;
    // Matches the 64 x 64 disc.
    values.ImageTextureSize_Square[1] = 64;
    values.ImageMipmapCount[1] = 1;
    // The mesh goes through the tangent frame and its optimisation too.
    values.Mesh_PostProcessingData.Enable_Tangents_Binormals = true;
    values.Mesh_PostProcessingData.Mesh_PostProcessing_LengthFactor = 1.0f;
    values.Mesh_PostProcessingData.Mesh_PostProcessing_Optimize = ZRL_MeshOpt_VertexCache | ZRL_MeshOpt_Compact;
    image.SetNext_Values(values);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return image.ObjectLoaded() && image.FPreparedForDrawing; }, 30000))
        << "the program's object loader did not load and prepare the model object";
    ASSERT_TRUE(drawer->ObjectAccessArea_Enter(5000));
    drawer->DrawObject = true;
    drawer->ObjectAccessArea_Leave();
    // An identity camera on the output's head, set again each frame after
    // the preparation: clip space is the model's space.
    ASSERT_NO_FATAL_FAILURE(DrawOnOutput([&] {
        drawer->PreparePerFrameData();
        // The camera is set after PreparePerFrameData and before Draw in every frame, so what the
        // preparation writes to the head does not replace the identity matrices.
        TZRL_ObjectDrawer_PerHeadDrawData& head = drawer->GetPerHeadData(0);
        head.DrawObject = true;
        for (auto& m : head.Actual_Camera_View_Matrix)
            D3DMatrixIdentity(m);
        for (auto& m : head.Actual_Camera_Projection_Matrix)
            D3DMatrixIdentity(m);
        drawer->Draw();
    }));
    const QString reference = QStringLiteral(MARLITH_FIXTURES_DIR "/render/model_with_mask.png");
    // With this variable set, the run first overwrites the reference with the current output. The
    // comparison below then reads that new file, so such a run records a picture and does not test
    // against the earlier one.
    if (!qEnvironmentVariableIsEmpty("MARLITH_WRITE_REFERENCES")) {
        // The back buffer's outline, shown for a while after the output
        // changed, is not part of the picture.
        TProgramHarness::RunUntil([&] { return Renderer->FDrawBackBufferRect_UntilTime.load() == 0; }, 10000);
        // Gives the window another 500 ms of running after the wait for the outline, before the
        // picture is grabbed.
        TProgramHarness::RunFor(500);
        GrabOutput().save(reference);
    }
    QString report;
    EXPECT_TRUE(OutputShows(
        [&](const QImage& Img, QString* Report) {
            // The reference is read from disk on each call, so a file written just above is the
            // one compared.
            return test::PicturesMatch(Img, QImage(reference), QStringLiteral("model_with_mask.png"), Report);
        },
        report))
        << report.toStdString();

    ASSERT_NO_FATAL_FAILURE(StopDrawingOnOutput());
    // Same order as in the test before: stop drawing, empty the image, wait for the unload, then
    // drop the drawer.
    image.Assign_Nil();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !image.ObjectLoaded() && image.IDsEqual(); }, 30000));
    drawer.reset();
}

} // namespace programmodelcontent
} // namespace marlith
