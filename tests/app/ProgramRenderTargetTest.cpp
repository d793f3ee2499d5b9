// The running program on the X display draws a show of two pictures, one
// of which is set to draw into the render target of an address where no
// object is: that one draws nowhere (not on the output either), and the
// other picture shows as before.

#include "core/Global_Log.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_Manager.h"
#include "scene/Quovanta_SetParametersCommand.h"
#include "support/PictureCompare.h"
#include "support/ProgramOutputFixture.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

namespace marlith {
namespace programrendertarget {

using test::TProgramHarness;

constexpr int64_t Second = 10000000;

using test::PixelsOf;

class TProgramRenderTargetTest : public test::TProgramOutputTest {};

TEST_F(TProgramRenderTargetTest, AnObjectDrawingIntoAMissingRenderTargetDrawsNowhereAndTheOthersShow) {
    ASSERT_NO_FATAL_FAILURE(ShowOutput());
    constexpr int32_t Lost = 4, Shown = 6;
    constexpr QRgb LostColour = qRgb(200, 120, 40), ShownColour = qRgb(40, 90, 210);
    const QString folder = ShowFolder(QStringLiteral("missingtarget"));
    const QString lost = TProgramHarness::PlainPicture(folder + QStringLiteral("/lost.png"), LostColour, QSize(64, 64));
    const QString shown =
        TProgramHarness::PlainPicture(folder + QStringLiteral("/shown.png"), ShownColour, QSize(64, 64));
    ASSERT_FALSE(lost.isEmpty() || shown.isEmpty());
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(folder + QStringLiteral("/MissingTarget.KTR_Project_Quovanta_Veldt"),
                                     {{QStringLiteral("TQuovantaObjectSpurControl"), 80}},
                                     {TProgramHarness::PictureLoadCommand(lost, Lost, 61, 0, 60 * Second),
                                      TProgramHarness::PictureLoadCommand(shown, Shown, 62, 0, 60 * Second)},
                                     commands));
    {
        TCommandListAccessGuard access(commands, true, 10000);
        ASSERT_TRUE(access.Granted());
        // Side by side; the first draws into the render target of the
        // address five above its own, where there is no object.
        AddCommand<TQuovantaObjectFadePositionCommand>(commands, Lost, 0, 0, {-0.5f, 0.0f, 0.0f});
        AddCommand<TQuovantaObjectFadePositionCommand>(commands, Shown, 0, 0, {0.5f, 0.0f, 0.0f});
        auto* into = AddCommand<TQuovantaObjectSetParametersCommand>(commands, Lost, 0, 60 * Second);
        into->SetParametersStatus.Rendertarget_RelativeDevice = 5;
        CommandsEdited(commands);
    }
    for (const int32_t a : {Lost, Shown})
        Scene->GetQuovanta_ObjectDevice(a)->SetEnabled(true);
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    gmm->SetPlayPosition(Second);
    test::EndStartLogo(*Renderer);
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            for (const int32_t a : {Lost, Shown})
                if (!Scene->GetQuovanta_ObjectDevice(a)->QuovantaDrawer()->ScreenImage()->ObjectLoaded())
                    return false;
            return Renderer->TimeForInfosToFadeOut.load() == ZRL_LogoFadeIdle;
        },
        40000))
        << "the show's pictures were not loaded\n"
        << Get_Log().right(3000).toStdString();
    gmm->SetStatus(msPlaying);
    QString report;
    EXPECT_TRUE(OutputShows(
        [&](const QImage& Img, QString* Report) {
            const int shownPixels = PixelsOf(Img, ShownColour), lostPixels = PixelsOf(Img, LostColour);
            if (Report)
                *Report = QStringLiteral("%1 pixels of the shown picture, %2 of the one without target")
                              .arg(shownPixels)
                              .arg(lostPixels);
            return shownPixels > 50 && lostPixels == 0;
        },
        report))
        << report.toStdString();
    // Frames later, still so, with the show playing.
    TProgramHarness::RunFor(1000);
    const QImage later = GrabOutput();
    EXPECT_GT(PixelsOf(later, ShownColour), 50);
    EXPECT_EQ(PixelsOf(later, LostColour), 0);
    gmm->SetStatus(msStopped);
}

} // namespace programrendertarget
} // namespace marlith
