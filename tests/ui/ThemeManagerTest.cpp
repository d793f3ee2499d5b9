/*
 * Tests the theme manager with a temporary folder for theme files and a small fake in place of the
 * program. A theme covers the style name, the table of display colours, the global shadow, the
 * hint window's shadow and two transparencies, and these live in process-wide variables, in a hint
 * form and in the fake host. The tests push the values away from their defaults, activate or save
 * a theme and read the values back from where they live. The final test is separate and checks the
 * setting that names the master volume's mixer device.
 */
#include "core/ZRLIniFile.h"
#include "ui/ApplicationStyles.h"
#include "platform/sound/SystemMasterVolume.h"
#include "ui/ShadowSettings.h"
#include "ui/SystemMasterVolumeSetting.h"
#include "ui/UiSettings.h"
#include "ui/forms/Form_KTRBaseClass.h"
#include "ui/forms/KTR_ThemeManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace marlith;

namespace {

// Holds the two transparencies in public fields, so a test can set and read them without going
// through the manager. The hint window is only pointed to, not owned, and must outlive the host.
class FakeThemeHost : public TThemeManagerHost {
public:
    explicit FakeThemeHost(TFormKTRBaseClass* Hint)
        : FHint(Hint)
    {
    }
    TFormKTRBaseClass* HintWindow() const override { return FHint; }
    bool MediaManagerExists() const override { return true; }
    uint8_t Transparency_Dialogs() const override { return FDialogs; }
    void SetTransparency_Dialogs(uint8_t Value) override { FDialogs = Value; }
    uint8_t Transparency_HintWindow() const override { return FHintWindow; }
    void SetTransparency_HintWindow(uint8_t Value) override { FHintWindow = Value; }
    TFormKTRBaseClass* FHint;
    uint8_t FDialogs = 255;
    uint8_t FHintWindow = 255;
};

struct ThemeFixture : ::testing::Test {
    QTemporaryDir Folder;
    // Declared before Host, which keeps its address: members are destroyed in reverse order, so
    // the form outlives the pointer to it.
    TFormKTRBaseClass Hint{QStringLiteral("Form_ThemeTestHint")};
    FakeThemeHost Host{&Hint};

    void SetUp() override
    {
        // A fatal failure here keeps the test body from running. The resets below are needed
        // because colours and style name are shared with all other tests in the process.
        ASSERT_TRUE(Folder.isValid());
        ResetDisplayColors();
        SetApplicationStyleName(QStringLiteral("Carbon"));
    }
    // Puts every theme value away from its built-in value.
    void ScrambleValues()
    {
        // Every entry gets a colour of its own, 0x04070A, then 0x070C11 and so on, so two keys
        // mixed up when saving or loading would be noticed.
        uint32_t c = 0x010203;
        for (const TDisplayColorEntry& E : DisplayColorTable())
            *E.Value = (c += 0x030507);
        LocatorWindowAlpha = 17;
        SetShowKTRFormWindowShadows(false);
        // The first three numbers are alpha, width and rounding. They differ from those of the
        // hint window below, so neither set can pass for the other.
        SetGlobalShadowSettings(TKTRFormShadowSettings{40, 5, 9, 0, 0});
        Hint.SetShowWindowShadow(false);
        Hint.SetLocal_Shadow_Settings(TKTRFormShadowSettings{30, 3, 7, 0, 0});
        Host.FDialogs = 200;
        Host.FHintWindow = 180;
        SetApplicationStyleName(QStringLiteral("Windows"));
    }
};

} // namespace

TEST_F(ThemeFixture, BuiltInThemeResetsEveryValueAndItsStyle)
{
    TKTR_ThemeManager Manager(&Host, Folder.path());
    ScrambleValues();
    // The leading "> " is part of a built-in theme's name and has to be given.
    ASSERT_TRUE(Manager.ActivateTheme(QStringLiteral("> KTR Charcoal Dark Slate")));
    EXPECT_EQ(ApplicationStyleName(), QStringLiteral("Charcoal Dark Slate"));
    EXPECT_EQ(CmdColor_UnSelected, 0xC0C0C0u);
    // Two entries are left out and checked by themselves: this theme gives CmdColor_UnSelected its
    // own colour, and the subtrack highlight is compared with a separate default. Keys are wrapped
    // in QLatin1String so that their text is compared and not their addresses.
    for (const TDisplayColorEntry& E : DisplayColorTable())
        if (QLatin1String(E.Key) != QLatin1String("CmdColor_UnSelected")
            && QLatin1String(E.Key) != QLatin1String("clFont_InHeaderPanelSubtrackHighlighted")) {
            EXPECT_EQ(*E.Value, E.Default) << E.Key;
        }
    EXPECT_EQ(clFont_InHeaderPanelSubtrackHighlighted, DefaultSubtrackHighlightColor);
    EXPECT_EQ(LocatorWindowAlpha, 255);
    EXPECT_TRUE(ShowKTRFormWindowShadows());
    EXPECT_EQ(GlobalShadowSettings(), TKTRFormShadowSettings{});
    EXPECT_TRUE(Hint.ShowWindowShadow());
    // The hint window has its own built-in shadow of alpha 100, width 8 and rounding 16, and a
    // built-in theme switches it on again.
    EXPECT_EQ(Hint.Local_Shadow_Settings().Alpha, 100);
    EXPECT_EQ(Hint.Local_Shadow_Settings().Width, 8);
    EXPECT_EQ(Hint.Local_Shadow_Settings().Rounding, 16);
    EXPECT_EQ(Host.FDialogs, 255);
    EXPECT_EQ(Host.FHintWindow, 255);
    EXPECT_EQ(Manager.ActiveThemeName(), QStringLiteral("> KTR Charcoal Dark Slate"));

    // Every built-in theme names a style that is built in.
    for (const QString& Name : TKTR_ThemeManager::BuiltInThemeNames()) {
        ASSERT_TRUE(Manager.ActivateTheme(Name)) << Name.toStdString();
        EXPECT_TRUE(StyleManager().IsStyleRegistered(ApplicationStyleName())) << Name.toStdString();
    }
}

TEST_F(ThemeFixture, UserThemeRoundTripsEveryKeyInOrder)
{
    TKTR_ThemeManager Manager(&Host, Folder.path());
    ScrambleValues();
    // Copied by value now, because the table points at the live variables, which the next theme
    // overwrites.
    const std::vector<uint32_t> Colours = [] {
        std::vector<uint32_t> v;
        for (const TDisplayColorEntry& E : DisplayColorTable())
            v.push_back(*E.Value);
        return v;
    }();
    // The extension is taken off the given name: the theme is called Night and its file is
    // Night.ini.
    ASSERT_TRUE(Manager.SaveTheme(QStringLiteral("Night.ini")));
    EXPECT_EQ(Manager.ActiveThemeName(), QStringLiteral("Night"));
    const QString File = QDir(Folder.path()).filePath(QStringLiteral("Night.ini"));

    // The order of keys in the file is part of the check: first the style, then the colours in
    // table order, then both shadows, then the transparencies. A key added to the themes has to be
    // added here at the same place.
    QStringList Expected{QStringLiteral("Application_Style")};
    for (const TDisplayColorEntry& E : DisplayColorTable())
        Expected << QLatin1String(E.Key);
    Expected << QStringLiteral("Global_Shadow_Enabled") << QStringLiteral("Global_Shadow_Alpha")
             << QStringLiteral("Global_Shadow_Rounding") << QStringLiteral("Global_Shadow_Width")
             << QStringLiteral("HintWindow_Shadow_Enabled") << QStringLiteral("HintWindow_Shadow_Alpha")
             << QStringLiteral("HintWindow_Shadow_Rounding") << QStringLiteral("HintWindow_Shadow_Width")
             << QStringLiteral("Transparency_Dialogs") << QStringLiteral("Transparency_HintWindow");
    {
        // The extra block closes this reader before the manager loads the same file.
        TZRLIniFile Ini(File);
        EXPECT_EQ(Ini.ReadSection(QStringLiteral("Global Settings")), Expected);
    }

    // A different theme in between overwrites all values, so what is found afterwards must have
    // come from the file. The lower-case name in the next step still finds the theme, which then
    // reports the spelling it was saved under.
    ASSERT_TRUE(Manager.ActivateTheme(QStringLiteral("> KTR Glow")));
    ASSERT_TRUE(Manager.ActivateTheme(QStringLiteral("night")));
    EXPECT_EQ(Manager.ActiveThemeName(), QStringLiteral("Night"));
    EXPECT_EQ(ApplicationStyleName(), QStringLiteral("Windows"));
    // Runs alongside the table in the same order as the copy above, so each colour meets its own
    // saved value.
    size_t i = 0;
    for (const TDisplayColorEntry& E : DisplayColorTable())
        EXPECT_EQ(*E.Value, Colours[i++]) << E.Key;
    EXPECT_FALSE(ShowKTRFormWindowShadows());
    EXPECT_EQ(GlobalShadowSettings().Alpha, 40);
    EXPECT_EQ(GlobalShadowSettings().Width, 5);
    EXPECT_EQ(GlobalShadowSettings().Rounding, 9);
    EXPECT_FALSE(Hint.ShowWindowShadow());
    EXPECT_EQ(Hint.Local_Shadow_Settings().Alpha, 30);
    EXPECT_EQ(Hint.Local_Shadow_Settings().Width, 3);
    EXPECT_EQ(Hint.Local_Shadow_Settings().Rounding, 7);
    EXPECT_EQ(Host.FDialogs, 200);
    EXPECT_EQ(Host.FHintWindow, 180);
}

TEST_F(ThemeFixture, MissingHintWindowKeysKeepTheHintWindowShadow)
{
    {
        // A theme file with a single colour and no other key.
        TZRLIniFile Ini(QDir(Folder.path()).filePath(QStringLiteral("Plain.ini")));
        Ini.WriteInteger(QStringLiteral("Global Settings"), QStringLiteral("clLocator"), 0x123456);
    }
    TKTR_ThemeManager Manager(&Host, Folder.path());
    Hint.SetShowWindowShadow(false);
    // Differs from the built-in 100, 8 and 16, so a reset to those would be noticed. Keys missing
    // from a user theme leave the hint window's shadow as it is.
    Hint.SetLocal_Shadow_Settings(TKTRFormShadowSettings{33, 4, 6, 0, 0});
    ASSERT_TRUE(Manager.ActivateTheme(QStringLiteral("Plain")));
    EXPECT_EQ(clLocator, 0x123456u);
    EXPECT_FALSE(Hint.ShowWindowShadow());
    EXPECT_EQ(Hint.Local_Shadow_Settings(), (TKTRFormShadowSettings{33, 4, 6, 0, 0}));
}

TEST_F(ThemeFixture, NamesThatCannotLoadAreRefusedOrNotListed)
{
    // Themes are looked for in the folder itself and not in folders below it.
    QDir(Folder.path()).mkdir(QStringLiteral("sub"));
    {
        TZRLIniFile Ini(QDir(Folder.path()).filePath(QStringLiteral("sub/Hidden.ini")));
        Ini.WriteInteger(QStringLiteral("Global Settings"), QStringLiteral("clLocator"), 1);
    }
    TKTR_ThemeManager Manager(&Host, Folder.path());
    QStringList Names;
    Manager.ApplyThemesToStrings(Names);
    // Only the built-in themes are listed, so the valid indexes run from 0 to 3. An index on
    // either side gives an empty string.
    EXPECT_EQ(Names.size(), 4);
    EXPECT_FALSE(Names.contains(QStringLiteral("Hidden")));
    EXPECT_EQ(Manager.GetTheme(-1), QString());
    EXPECT_EQ(Manager.GetTheme(4), QString());

    ASSERT_TRUE(Manager.ActivateTheme(QStringLiteral("> KTR Glow")));
    // A failed activation does not leave the earlier theme marked as active: the active name is
    // cleared.
    EXPECT_FALSE(Manager.ActivateTheme(QStringLiteral("No such theme")));
    EXPECT_TRUE(Manager.ActiveThemeName().isEmpty());
    EXPECT_FALSE(Manager.ActivateTheme(QString()));
}

TEST_F(ThemeFixture, SaveUnderABuiltInNameWritesNothingButActivatesIt)
{
    TKTR_ThemeManager Manager(&Host, Folder.path());
    // Counts as a success because the built-in theme becomes active, although nothing is stored
    // under its name.
    ASSERT_TRUE(Manager.SaveTheme(QStringLiteral("> KTR Amakrits")));
    EXPECT_EQ(Manager.ActiveThemeName(), QStringLiteral("> KTR Amakrits"));
    EXPECT_TRUE(QDir(Folder.path()).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(Manager.SaveTheme(QString()));
}

TEST_F(ThemeFixture, SaveIntoAFolderThatCannotBeWrittenReportsFailure)
{
    // A read-only folder (the superuser writes into those anyway) and a
    // "folder" that is a plain file.
    const QString ReadOnly = QDir(Folder.path()).filePath(QStringLiteral("ro"));
    ASSERT_TRUE(QDir().mkpath(ReadOnly));
    // Mode 0555 allows listing and entering but no new files.
    ASSERT_EQ(chmod(QFile::encodeName(ReadOnly).constData(), 0555), 0);
    const QString PlainFile = QDir(Folder.path()).filePath(QStringLiteral("plain"));
    {
        QFile F(PlainFile);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    }
    QStringList Folders{PlainFile};
    // Permission bits do not stop the superuser, so for that account only the plain file is tried,
    // inside which no file can be created by anyone.
    if (geteuid() != 0)
        Folders << ReadOnly;
    for (const QString& ThemesFolder : Folders) {
        // A fresh manager for each folder. A failed save must neither make the name active nor add
        // it to the list, which stays at the 4 built-in themes.
        TKTR_ThemeManager Manager(&Host, ThemesFolder);
        EXPECT_FALSE(Manager.SaveTheme(QStringLiteral("Locked"))) << ThemesFolder.toStdString();
        EXPECT_NE(Manager.ActiveThemeName(), QStringLiteral("Locked"));
        EXPECT_EQ(Manager.GetThemesCount(), 4);
    }
    // Gives write permission back so that the temporary folder can be removed with anything left
    // inside. The loop has only EXPECT checks, so a failed one does not skip this.
    chmod(QFile::encodeName(ReadOnly).constData(), 0755);
    EXPECT_FALSE(QFile::exists(QDir(ReadOnly).filePath(QStringLiteral("Locked.ini"))));
}

TEST(MasterVolumeSetting, TheSettingNamesTheMixerDevice)
{
    const QString Section = QStringLiteral("Global Settings");
    // Names a sound card that is not expected to exist, so muting has to fail and no mixer may
    // stay open. The real volume of the machine is not touched this way.
    UiSettings().WriteString(Section, QLatin1String(MasterMixerDeviceKey), QStringLiteral("hw:CARD=marlith_none"));
    EXPECT_EQ(LoadMasterMixerDeviceSetting(), QStringLiteral("hw:CARD=marlith_none"));
    EXPECT_FALSE(SetMasterMute(true));
    EXPECT_EQ(OpenMasterMixerCount(), 0);
    // Also clears the made-up device from the settings shared with other tests. Without a device
    // named, the loader gives "default".
    UiSettings().WriteString(Section, QLatin1String(MasterMixerDeviceKey), QString());
    EXPECT_EQ(LoadMasterMixerDeviceSetting(), QStringLiteral("default"));
}
