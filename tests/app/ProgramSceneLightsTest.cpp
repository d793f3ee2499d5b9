// The running program on the X display with a show whose object carries a
// spot light: the light device follows its commands in the program's
// frames, a screenshot through the program's screen target is a JPEG of the
// frame the output window shows (and leaves a file of the same name with
// another extension alone), and saving the project writes its thumbnail.

#include "app/ProgramScreenTarget.h"
#include "app/RemoteCommandsWiring.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/frame/ZRL_D3D_Renderer_SceneStates.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_Manager.h"
#include "support/ProgramOutputFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <type_traits>

namespace marlith {
namespace programscenelights {

using test::TProgramHarness;

constexpr int64_t Second = 10000000;

// The mean difference per channel of two pictures of one size (255: not
// comparable).
double MeanDifference(const QImage& A, const QImage& B) {
    if (A.size() != B.size() || A.isNull())
        return 255.0;
    const QImage a = A.convertToFormat(QImage::Format_RGB32), b = B.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

class TProgramSceneLightsTest : public test::TProgramOutputTest {};

TEST_F(TProgramSceneLightsTest, ALitShowIsPhotographedAndItsThumbnailSaved) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());

    // One picture object at address 3.
    const QString folder = ShowFolder(QStringLiteral("lights"));
    constexpr int32_t Address = 3;
    const QString pictureFile =
        TProgramHarness::PlainPicture(folder + QStringLiteral("/p.png"), qRgba(200, 120, 40, 255));
    ASSERT_FALSE(pictureFile.isEmpty());
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(
        OpenShow(folder + QStringLiteral("/Lights.KTR_Project_Quovanta_Veldt"),
                 {{QStringLiteral("TQuovantaObjectSpurControl"), 80}},
                 {TProgramHarness::PictureLoadCommand(pictureFile, Address, 61, 0, 20 * Second)}, commands));
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();

    // The light of the object's address: a spot hanging on the object
    // itself, coloured orange.
    {
        TCommandListAccessGuard access(commands, true, 10000);
        ASSERT_TRUE(access.Granted());
        auto* mode = AddCommand<TQuovantaLightSetParametersCommand>(commands, Address, 0, 20 * Second);
        mode->SetLightType(ltSpot);
        mode->SetConnectedToObject(0);
        AddCommand<TQuovantaLightFadeColorCommand>(commands, Address, 0, 0, {1.0f, 0.5f, 0.25f});
        CommandsEdited(commands);
    }
    gmm->SetPlayPosition(Second);
    TQuovanta_LightDevice* light = Scene->GetQuovanta_LightDevice(Address);
    ASSERT_NE(light, nullptr);
    // The program's frames run the light's pass with the object's (its
    // status read while the frame holds off its updates).
    std::remove_cvref_t<decltype(light->Status)> status{};
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] {
            WhileFrameHeld([&] { status = light->Status; });
            return status.LightType == ltSpot && status.ConnectedToObject_Nr == Address &&
                   status.DiffuseColor.g == 0.5f;
        },
        20000))
        << "light type " << int(status.LightType) << ", connected " << status.ConnectedToObject_Nr;
    EXPECT_EQ(status.SpecularColor.b, 0.25f);
    EXPECT_EQ(status.AmbientColor.a, 0.0f);

    TZRL_D3D_Image* image = Scene->GetQuovanta_ObjectDevice(Address)->QuovantaDrawer()->ScreenImage();
    test::EndStartLogo(*Renderer);
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return image->ObjectLoaded() && Renderer->TimeForInfosToFadeOut.load() == ZRL_LogoFadeIdle; },
        40000))
        << "the object was not loaded";
    // The play position set above passes the show through "Stopped"; its
    // former status returns once the renderer is no longer busy, and the
    // status text drawn in the frame changes with it.
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->NextStartPlaybackTime() == 0; }, 20000))
        << "the transport did not settle";

    // A screenshot as the main window's screen target takes it: JPEG by its
    // name, with a user's file of the same name beside it left as it was.
    const QString shots = ShowFolder(QStringLiteral("shots"));
    const QString bmp = shots + QStringLiteral("/x.bmp"), jpg = shots + QStringLiteral("/x.jpg");
    {
        QFile user(bmp);
        ASSERT_TRUE(user.open(QIODevice::WriteOnly));
        user.write("the user's own file");
    }
    app::TProgramScreenTarget* screen = app::RemoteCommandsScreenTarget();
    ASSERT_NE(screen, nullptr);
    screen->MakeAScreenShot(jpg);
    ASSERT_TRUE(QFileInfo::exists(jpg)) << "no screenshot";
    QImageReader reader(jpg);
    EXPECT_EQ(reader.format(), QByteArrayLiteral("jpeg"));
    const QImage shot = reader.read();
    ASSERT_FALSE(shot.isNull());
    {
        QFile user(bmp);
        ASSERT_TRUE(user.open(QIODevice::ReadOnly));
        EXPECT_EQ(user.readAll(), QByteArrayLiteral("the user's own file"));
    }
    // The frame the output window shows, read back from the X server. The
    // screenshot is taken from the frame before it is presented, so the
    // window may still show the one before it for a moment.
    const auto shows = [](const QImage& Expected) {
        return [&Expected](const QImage& Shown, QString* Report) {
            const double difference = MeanDifference(Expected, Shown);
            if (Report)
                *Report = QStringLiteral("mean difference %1, sizes %2x%3 and %4x%5")
                              .arg(difference)
                              .arg(Expected.width())
                              .arg(Expected.height())
                              .arg(Shown.width())
                              .arg(Shown.height());
            return difference < 4.0;
        };
    };
    QString report;
    EXPECT_TRUE(OutputShows(shows(shot), report)) << "the screenshot is not the frame shown: " << report.toStdString();

    // Saving the project writes its thumbnail beside it.
    TMehrSpurProjekt* projekt = Main->ActiveProjekt();
    ASSERT_NE(projekt, nullptr);
    TMehrSpurControlView* view = nullptr;
    ASSERT_TRUE(Main->AssignedMehrSpurControl(view));
    ASSERT_TRUE(projekt->SaveProjekt(view)) << "the save was refused";
    const QString thumbnail = folder + QStringLiteral("/KTR thumbnails/Lights.KTR_Project_Quovanta_Veldt.jpg");
    ASSERT_TRUE(QFileInfo::exists(thumbnail)) << thumbnail.toStdString();
    const QImage thumb(thumbnail);
    ASSERT_FALSE(thumb.isNull());
    EXPECT_TRUE(OutputShows(shows(thumb), report)) << "the thumbnail is not the frame shown: " << report.toStdString();
}

} // namespace programscenelights
} // namespace marlith
