// A project holding commands of the Quovanta tracks: it saves, opens again
// and saves to the same bytes, and an edit of a command undoes.

#include "ProjektFakes.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Conversion.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/project/Undo_Manager.h"
#include "scene/Quovanta_CommandClassLists.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_InteractivityCommands.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/Quovanta_ModifierLoadObjectCommand.h"
#include "scene/Quovanta_SetParametersCommand.h"
#include "scene/Quovanta_ShaderCommands.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace qprojtest {

// Shared by the files saved in this test and the fixtures copied in, so a fixture is found under
// its layout name plus this ending.
const QString ProjectEnding = QStringLiteral(".KTR_Project_Quovanta_Veldt");

// Fixture for projects whose command registry holds the Quovanta classes. The registry and the
// conversion hook outlive a single test, so whatever SetUp installs has to be taken out or
// registered afresh in TearDown.
class QuovantaProjectTest : public TProjektTest {
protected:
    void SetUp() override {
        TProjektTest::SetUp();
        // The project tests bind a stand-in to the load command's entry.
        RegisterCommandClasses();
        // Runs after the plain registration so that the Quovanta entries are the ones left
        // standing when a project creates its commands.
        RegisterQuovantaCommandClasses();
    }
    void TearDown() override {
        // The conversion is a global hook. Clearing it here keeps a later test in the same program
        // from finding it still installed.
        SetQuovantaCommandConversion(nullptr);
        TProjektTest::TearDown();
        // Registering once more after the base teardown leaves the registry filled by the plain
        // registration, not by the Quovanta one.
        RegisterCommandClasses();
    }
};

// The saved file's text without the time of the save.
QString SavedText(const QString& FileName) {
    // A file that cannot be opened yields a marker text. Two such files would compare equal, so a
    // caller must also look at the content, as the check for Type=13 does in the first test.
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    const QByteArray bytes = f.readAll();
    // The file is UTF-16, two bytes to a code unit, hence the byte count is halved; an odd last
    // byte would be dropped.
    QStringList lines =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2)
            .split(u'\n');
    // Two saves a moment apart may differ in this line, so it is taken out before texts are
    // compared. Everything else has to match exactly.
    lines.removeIf([](const QString& L) { return L.startsWith(QStringLiteral("ProjectLastSaveDateTime=")); });
    return lines.join(u'\n');
}

// Creates a command on M and gives it its place in time. Start and Dauer count in units of 100 ns,
// so 40000000 is 4 s. The caller gets a plain pointer and does not delete it.
template <class T> T* Add(TCommandListmanager* M, int32_t Address, int64_t Start, int64_t Dauer) {
    T* c = NewCommand<T>(M);
    c->SetAddress(Address);
    c->SetStartZeit(Start);
    c->SetDauer(Dauer);
    return c;
}

} // namespace qprojtest

using namespace qprojtest;

TEST_F(QuovantaProjectTest, AProjectWithSceneCommandsSavesReopensToTheSameBytesAndUndoesAnEdit) {
    const QString folder = Folder(QStringLiteral("scene"));
    const QString first = folder + QStringLiteral("/Scene") + ProjectEnding;
    auto projekt = NewProjekt(first, Timeline);
    TCommandListmanager* m = projekt->CommandListManager();

    // The load command covers address 2 from 4 s to 14 s. The other commands put on address 2 lie
    // inside that span, for example the rotation from 5 s to 7 s.
    auto* load = Add<TQuovantaObjectLoadObjectCommand>(m, 2, 40000000, 100000000);
    load->EditSettings().ImageData[0].ImageInfos.RGBFileName = QStringLiteral("/media/title.png");
    // A line break inside a value is a hard case for a file made of lines: it must come back as
    // the same text and not split the entry.
    load->EditSettings().SurfaceFont_Text = QStringLiteral("Hello\r\nWorld");
    load->EditSettings().LoadOnHeadsList = {1, 2};
    load->SetComment(QStringLiteral("Titel"));
    auto* rotation = Add<TQuovantaObjectFadeRotationCommand>(m, 2, 50000000, 20000000);
    rotation->SetValue(2, 90.0f);
    auto* alpha = Add<TQuovantaObjectFadeColorACommand>(m, 2, 40000000, 10000000);
    alpha->SetValue(0, 1.0f);
    auto* light = Add<TQuovantaLightSetParametersCommand>(m, 5, 10000000, 0);
    light->SetLightType(ltPoint);
    // The connection is relative to the light's own address, so -3 at address 5 means device 2.
    // The negative sign has to survive the save.
    light->SetConnectedToObject(-3);
    auto* fog = Add<TQuovantaFogSetParametersCommand>(m, 5, 12000000, 0);
    fog->SetFogType(ftLINEAR);
    auto* background = Add<TQuovantaGlobalFadeBackgroundColorCommand>(m, 0, 0, 30000000);
    background->SetValue(1, 0.5f);
    auto* volume = Add<TQuovantaAudioVolumeCommand>(m, 2, 60000000, 0);
    volume->SetValue(1, 2.5f);
    auto* parameters = Add<TQuovantaObjectSetParametersCommand>(m, 2, 41000000, 0);
    parameters->SetParametersStatus.DrawOrder = 4;
    parameters->SetParametersStatus.UsedLights.LightsCount = 1;
    parameters->SetParametersStatus.UsedLights.Lights[0].Address = 3;
    // A shader value on a channel the load command gives three dimensions,
    // and the shader values all at once.
    load->EditSettings().ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[4] = {12, 1, 3};
    auto* shaderValue = Add<TQuovantaShaderFadeValueCommand>(m, 2, 45000000, 5000000);
    shaderValue->SetChannelNr(4);
    auto* shaderAll = Add<TQuovantaShaderFadeAllValuesCommand>(m, 2, 46000000, 5000000);
    // Two indices far apart in the value array, one with a negative number, so that values dropped
    // or shifted in saving change the text or the reopened command.
    shaderAll->SetValue(39, 0.75f);
    shaderAll->SetValue(69, -2.0f);
    auto* interactivity = Add<TQuovantaInteractivitySettingsCommand>(m, 2, 47000000, 1000000);
    interactivity->DataSetOfKind(ivct_Shader)->SetLimit_Max(49, 2.5f);
    interactivity->DataSetOfKind(ivct_Shader)->SetLimit_Description(49, QStringLiteral("last"));
    auto* modifier = Add<TQuovantaModifierLoadObjectCommand>(m, 3, 20000000, 40000000);
    modifier->SetModifierImageFile(QStringLiteral("/media/ripple.png"));
    modifier->SetModifierSource(18);
    modifier->SetImageAddressing(1, qiaMirror);
    // The lists are brought up to date before the shader values are set, because the number of
    // values on channel 4 comes from the load command at the same address.
    m->UpdateLists(true, true);
    for (int32_t i = 0; i < 3; ++i)
        shaderValue->SetValue(i, 0.25f * float(i + 1));
    // The third value is 0.25 * 3 = 0.75. Checking it before the save shows that the channel took
    // three dimensions; otherwise the comparison after opening would prove nothing.
    ASSERT_FLOAT_EQ(shaderValue->GetValue(2), 0.75f);
    ASSERT_TRUE(projekt->SaveProjekt(&Timeline));
    const QString saved = SavedText(first);
    EXPECT_TRUE(saved.contains(QStringLiteral("Type=13"))) << saved.toStdString();

    // Opened into a second timeline: nothing is left out, and saving under
    // another name writes the same text.
    TFakeMehrSpurControl timeline2;
    // The settings point back to their own control, so this second timeline needs the link set by
    // hand before a project uses it.
    timeline2.FSettings->FMehrSpurControl = &timeline2;
    auto reopened = NewProjekt(first, timeline2);
    ASSERT_TRUE(reopened->OpenProjekt(&timeline2));
    EXPECT_FALSE(reopened->ContainsUnknownCommands());
    TCommandListmanager* m2 = reopened->CommandListManager();
    // One for each Add above: twelve commands went in, and twelve must come out.
    EXPECT_EQ(m2->CommandsCount(), 12);
    const QString second = folder + QStringLiteral("/Again") + ProjectEnding;
    // Renaming first sends the save to a new file, so the text compared below comes from the
    // reopened project and not from the first save.
    ASSERT_TRUE(reopened->RenameProjekt(second));
    ASSERT_TRUE(reopened->SaveProjekt(&timeline2));
    EXPECT_EQ(SavedText(second).toStdString(), saved.toStdString());

    // Commands are matched by GUID, which is stored with the project; the pointers of the first
    // project mean nothing in the second.
    auto* loaded = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(m2->CommandOfGUID(load->CommandGUID()));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Settings(), load->Settings());
    auto* loadedParameters =
        dynamic_cast<TQuovantaObjectSetParametersCommand*>(m2->CommandOfGUID(parameters->CommandGUID()));
    ASSERT_NE(loadedParameters, nullptr);
    EXPECT_EQ(loadedParameters->SetParametersStatus, parameters->SetParametersStatus);

    auto* loadedShader =
        dynamic_cast<TQuovantaShaderFadeValueCommand*>(m2->CommandOfGUID(shaderValue->CommandGUID()));
    ASSERT_NE(loadedShader, nullptr);
    EXPECT_EQ(loadedShader->ChannelNr(), 4);
    EXPECT_FLOAT_EQ(loadedShader->GetValue(2), 0.75f);
    auto* loadedSettings =
        dynamic_cast<TQuovantaInteractivitySettingsCommand*>(m2->CommandOfGUID(interactivity->CommandGUID()));
    ASSERT_NE(loadedSettings, nullptr);
    EXPECT_FLOAT_EQ(loadedSettings->DataSetOfKind(ivct_Shader)->GetLimit_Max(49), 2.5f);
    auto* loadedModifier =
        dynamic_cast<TQuovantaModifierLoadObjectCommand*>(m2->CommandOfGUID(modifier->CommandGUID()));
    ASSERT_NE(loadedModifier, nullptr);
    EXPECT_EQ(loadedModifier->ModifierSource(), 18);
    EXPECT_EQ(loadedModifier->ModifierImageFile(), QStringLiteral("/media/ripple.png"));

    // An edit of the rotation undoes to the stored value.
    auto* turned =
        dynamic_cast<TQuovantaObjectFadeRotationCommand*>(m2->CommandOfGUID(rotation->CommandGUID()));
    ASSERT_NE(turned, nullptr);
    TUndo_Manager* undo = reopened->UndoManager();
    m2->Select(turned);
    m2->UpdateLists(false, true);
    // The two Merken calls bracket the edit: the first, with its first flag set, comes before the
    // change and the second, with its second flag set, after it. Both are needed for one undo
    // step.
    undo->Merken(QStringLiteral("Value"), true, false, false);
    turned->SetValue(2, -45.0f);
    undo->Merken(QStringLiteral("Value"), false, true, false);
    ASSERT_TRUE(undo->Undo(1, true));
    // Undo may replace the command object, so it is looked up again by GUID and the old pointer is
    // not read any more. The same holds after Redo.
    auto* restored =
        dynamic_cast<TQuovantaObjectFadeRotationCommand*>(m2->CommandOfGUID(rotation->CommandGUID()));
    ASSERT_NE(restored, nullptr);
    EXPECT_FLOAT_EQ(restored->GetValue(2), 90.0f);
    ASSERT_TRUE(undo->Redo(1));
    restored = dynamic_cast<TQuovantaObjectFadeRotationCommand*>(m2->CommandOfGUID(rotation->CommandGUID()));
    ASSERT_NE(restored, nullptr);
    EXPECT_FLOAT_EQ(restored->GetValue(2), -45.0f);

    // So does an edit of the shader value on its channel.
    auto* shader =
        dynamic_cast<TQuovantaShaderFadeValueCommand*>(m2->CommandOfGUID(shaderValue->CommandGUID()));
    ASSERT_NE(shader, nullptr);
    m2->Select(shader);
    m2->UpdateLists(false, true);
    undo->Merken(QStringLiteral("Value"), true, false, false);
    shader->SetValue(1, -1.5f);
    ASSERT_FLOAT_EQ(shader->GetValue(1), -1.5f);
    undo->Merken(QStringLiteral("Value"), false, true, false);
    ASSERT_TRUE(undo->Undo(1, true));
    shader = dynamic_cast<TQuovantaShaderFadeValueCommand*>(m2->CommandOfGUID(shaderValue->CommandGUID()));
    ASSERT_NE(shader, nullptr);
    // The channel must be back as well, since the values belong to it. Value 1 was stored as 0.25
    // * 2 = 0.5 and returns to that from -1.5.
    EXPECT_EQ(shader->ChannelNr(), 4);
    EXPECT_FLOAT_EQ(shader->GetValue(1), 0.5f);
    // The reopened project is destroyed before timeline2, as locals go in reverse order. Clearing
    // the pointer keeps the timeline from holding a project that is gone.
    timeline2.FProjekt = nullptr;
}

TEST_F(QuovantaProjectTest, OlderLayoutsHoldingSceneCommandsStillOpen) {
    // Their conversion needs the load-object and set-parameters commands,
    // which registering the classes provides.
    ASSERT_NE(QuovantaCommandConversion(), nullptr);
    const QString folder = Folder(QStringLiteral("old"));
    // Each pass has its own timeline and project, so nothing opened from one layout can carry over
    // into the next.
    for (const char* name : {"Layout408", "Layout50"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(ProjektLayoutConvertible(QLatin1String(name) == QLatin1String("Layout408") ? 4.08 : 5.0));
        // Opening works on a copy in the test's own folder, which leaves the fixture as it is.
        const QString file = CopyFixture(QLatin1String(name) + ProjectEnding, folder);
        TFakeMehrSpurControl timeline;
        timeline.FSettings->FMehrSpurControl = &timeline;
        auto p = NewProjekt(file, timeline);
        EXPECT_TRUE(p->OpenProjekt(&timeline));
        timeline.FProjekt = nullptr;
    }
}
