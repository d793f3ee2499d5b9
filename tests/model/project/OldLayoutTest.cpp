// Projects of older layouts: one hand-written file per threshold opens with
// its tracks, commands, length and flags converted, and saved again it is a
// project of the current layout with the same content. A layout whose
// conversion is missing is refused and left untouched.

#include "model/ProjektFakes.h"
#include "model/SceneFakes.h"
#include "core/MessageBox.h"

#include <QFile>

using namespace marlith;
using namespace marlith::test;

namespace marlith::test {

// A D-VEX manager with two devices whose virtual addresses are 3 and 20.
class TOldLayoutDVex final : public TMediaDVexManager {
public:
    void SetOnEmergencyStop(std::function<void()>) override {}
    int32_t DeviceCount() const override { return 2; }
    int32_t GetvDVEXAddressForDevNr(int32_t DevNr) const override { return DevNr == 0 ? 3 : 20; }
    // Each call is recorded before the range is checked, so refused values show up in FSets too.
    // Values from 0 to 31 are accepted.
    bool SetvDVEXAddressForDevNr(int32_t DevNr, int32_t Value) override {
        FSets.append(QStringLiteral("%1=%2").arg(DevNr).arg(Value));
        return Value >= 0 && Value <= 31;
    }
    // One "device=address" text per call: "0=3" means that device 0 was given the address 3.
    QStringList FSets;
};

class TOldLayoutFactory final : public TMediaManagerFactory {
public:
    std::unique_ptr<TMediaDVexManager> CreateDVexManager() override {
        auto d = std::make_unique<TOldLayoutDVex>();
        // The manager's owner gets the unique_ptr, and this plain pointer lets the test look
        // inside. It is valid only as long as that owner keeps the manager.
        DVex = d.get();
        return d;
    }
    TOldLayoutDVex* DVex = nullptr;
};

struct TOldLayoutBoxes {
    QStringList Captions;
    QStringList Texts;
};
inline TOldLayoutBoxes& OldLayoutBoxes() {
    static TOldLayoutBoxes b;
    return b;
}
inline int OldLayoutMessageBox(const QString& Text, const QString& Caption, uint32_t, int) {
    OldLayoutBoxes().Captions.append(Caption);
    OldLayoutBoxes().Texts.append(Text);
    // Questions are answered with yes, so a box raised while a project opens does not stop the
    // test.
    return IDYES;
}

} // namespace marlith::test

class OldLayoutTest : public TProjektTest {
protected:
    void SetUp() override {
        TProjektTest::SetUp();
        // The base class has set up a media manager of its own. It is taken out of the global
        // pointer before it is destroyed, and a new one is built with this test's factory.
        SetGlobalMediaManager(nullptr);
        Media.reset();
        TGlobalMediaManagerOptions options;
        options.StartWorkerThread = false;
        options.Factory = &Factory;
        Media = std::make_unique<TGlobalMediaManager>(false, options);
        SetGlobalMediaManager(Media.get());
        Timeline.FSettings = std::make_unique<TProjektSettingsClass>();
        // The settings refer back to their timeline. The timelines created inside the tests are
        // linked in the same way before a project is opened.
        Timeline.FSettings->FMehrSpurControl = &Timeline;
        RegisterSceneFakeCommandClasses();
        // Installed for every test here; the test of the missing conversion takes it out again.
        SetQuovantaCommandConversion(&Conversion);
        OldLayoutBoxes() = TOldLayoutBoxes();
        SetMessageBoxHook(&OldLayoutMessageBox);
    }
    void TearDown() override {
        SetMessageBoxHook(nullptr);
        // Conversion is a member of the fixture, so it is unregistered before the fixture goes
        // away.
        SetQuovantaCommandConversion(nullptr);
        TProjektTest::TearDown();
    }

    // Tracks, commands (class, address, start and duration in ms, and what
    // the conversions touch) and length of an opened project.
    static QString Content(TMehrSpurProjekt& P, TFakeMehrSpurControl& T) {
        QStringList tracks;
        // Tracks keep the order of FTracks while commands are sorted below. The order in which
        // tracks are created is therefore part of the comparison, and that of the commands is not.
        for (const auto& t : T.FTracks)
            tracks.append(t->FClass->ClassName() + QStringLiteral("@%1").arg(t->FAddress));
        TCommandListmanager* m = P.CommandListManager();
        m->UpdateLists(false, true);
        QStringList commands;
        TCustomCommand* c = nullptr;
        for (int32_t i = 0; m->Commands(i, c); ++i) {
            // 10,000 units make one millisecond. The division drops fractions, so a start of
            // 100,090,000 prints as 10009.
            QString text = c->CommandClass()->ClassName() + QStringLiteral("@%1 %2+%3")
                                                                .arg(c->Address())
                                                                .arg(c->StartZeit() / 10000)
                                                                .arg(c->Dauer() / 10000);
            // Only commands of these two classes carry an extra value, the preload time in
            // milliseconds or the parameters. The rest end after the duration.
            if (auto* lo = dynamic_cast<TSceneLoadObjectCommand*>(c))
                text += QStringLiteral(" pre=%1").arg(lo->FPreloadTime / 10000);
            if (auto* sp = dynamic_cast<TSceneSetParametersCommand*>(c))
                text += QStringLiteral(" p=%1").arg(sp->FParams);
            commands.append(text);
        }
        commands.sort();
        return tracks.join(QLatin1Char(' ')) + QStringLiteral(" | ") + commands.join(QStringLiteral("; ")) +
               QStringLiteral(" | %1 ms").arg(P.ProjektLength() / 10000);
    }

    TOldLayoutFactory Factory;
    TSceneConversion Conversion;
};

// Each file is opened, compared, saved under another name and opened once more. The second opening
// must give the same content with no conversion left to do.
TEST_F(OldLayoutTest, EachOlderLayoutOpensConvertedAndSavesAsTheCurrentOne) {
    struct TCase {
        const char* File;
        const char* Content;
        bool Unknown;
        bool Dirty;
        const char* DVexSets;
    };
    // In a row, "TControlCommand@0 1000+2000" is a command at address 0 that starts at 1000 ms and
    // lasts 2000 ms. An empty DVexSets means that opening the file must not set any device
    // address.
    const TCase cases[] = {
        {"Layout10", // all three track renames; control commands under their older name
         "TQuovantaObjectSpurControl@0 TControlSpurControl@0 | TControlCommand@0 1000+2000; "
         "TControlCommand@0 4000+1000 | 600000 ms",
         true, false, "0=3"},
        {"Layout13", // a list of a class this program does not build is flagged
         "TWaveSpurControl@1 | TWaveVolumeCommand@1 2000+0; TWaveVolumeCommand@1 3000+0 | 600000 ms", true,
         false, "0=3"},
        {"Layout30",
         "TQuovantaObjectSpurControl@0 TControlSpurControl@2 | TControlCommand@2 10000+5000 | 600000 ms",
         false, false, ""},
        {"Layout408", // load-object commands rebuilt (the project opens modified), the D-VEX commands only
                      // flagged
         "TQuovantaObjectSpurControl@0 TControlSpurControl@0 | TControlCommand@0 20000+2000; "
         "TQuovantaModifierLoadObjectCommand@0 1000+5000; TQuovantaObjectFadeColorACommand@0 2000+0; "
         "TQuovantaObjectFadeColorRGBCommand@0 3000+0; TQuovantaObjectLoadObjectCommand@0 2000+3000 "
         "pre=1000; "
         "TQuovantaObjectLoadObjectCommand@0 8000+14000 pre=0 | 600000 ms",
         true, true, ""},
        {"Layout413", // "TSpeakerSupportCommand" from the first address on; DMX flagged
         "TControlSpurControl@0 TControlSpurControl@1 | TControlCommand@0 1000+1000; TControlCommand@1 "
         "2000+1000 "
         "| 600000 ms",
         true, false, ""},
        {"Layout414", "TControlSpurControl@0 | TControlCommand@0 7000+1000 | 600000 ms", false, false, ""},
        {"Layout453",
         "TControlSpurControl@0 TWaveSpurControl@0 | TControlCommand@0 30000+3000; TWaveVolumeCommand@0 "
         "1500+0 | "
         "600000 ms",
         false, false, ""},
        {"Layout50", // 9 ms after the load-object end: defaults; 10 ms: kept
         "TQuovantaObjectSpurControl@0 TQuovantaObjectSpurControl@1 | "
         "TQuovantaObjectLoadObjectCommand@0 0+10000 pre=0; TQuovantaObjectLoadObjectCommand@1 0+10000 "
         "pre=0; "
         "TQuovantaObjectSetParametersCommand@0 10009+0 p=0; TQuovantaObjectSetParametersCommand@1 10010+0 "
         "p=7 | "
         "600000 ms",
         false, true, ""},
    };
    const QString folder = Folder(QStringLiteral("layouts"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        // All cases share one D-VEX manager, so the calls recorded for the previous file are
        // dropped first.
        Factory.DVex->FSets.clear();
        // The test works on a copy in its own folder, so the fixture itself is not touched by
        // opening or saving.
        const QString file =
            CopyFixture(QLatin1String(c.File) + QStringLiteral(".KTR_Project_Quovanta_Veldt"), folder);
        TFakeMehrSpurControl timeline;
        timeline.FSettings->FMehrSpurControl = &timeline;
        auto p = NewProjekt(file, timeline);
        ASSERT_TRUE(p->OpenProjekt(&timeline));
        const QString content = Content(*p, timeline);
        EXPECT_EQ(content, QLatin1String(c.Content));
        EXPECT_EQ(p->ContainsUnknownCommands(), c.Unknown);
        EXPECT_EQ(p->FileDirty(), c.Dirty);
        EXPECT_EQ(Factory.DVex->FSets.join(QLatin1Char(' ')), QLatin1String(c.DVexSets));

        const QString saved = folder + QStringLiteral("/Saved_") + QLatin1String(c.File) +
                              QStringLiteral(".KTR_Project_Quovanta_Veldt");
        // The new name sends the save to a second file, which is then read on its own.
        ASSERT_TRUE(p->RenameProjekt(saved));
        ASSERT_TRUE(p->SaveProjekt(&timeline));
        EXPECT_EQ(SectionValue(ReadFileSections(saved), QStringLiteral("KTR Marlith 2 Multitrack Project"),
                               QStringLiteral("Version")),
                  QStringLiteral("5.30"));
        // A timeline of its own makes sure that the tracks compared below come from the saved file
        // and not from the first opening.
        TFakeMehrSpurControl timeline2;
        timeline2.FSettings->FMehrSpurControl = &timeline2;
        auto reopened = NewProjekt(saved, timeline2);
        ASSERT_TRUE(reopened->OpenProjekt(&timeline2));
        EXPECT_EQ(Content(*reopened, timeline2), content);
        // Also expected where the first opening reported unknown commands: the saved project no
        // longer brings them along.
        EXPECT_FALSE(reopened->ContainsUnknownCommands());
        EXPECT_FALSE(reopened->FileDirty());
        // Both timelines outlive the projects declared after them, so their references are cleared
        // before the projects are destroyed.
        timeline.FProjekt = nullptr;
        timeline2.FProjekt = nullptr;
    }
}

TEST_F(OldLayoutTest, ALayoutWhoseConversionIsMissingIsRefusedAndLeftAsItIs) {
    // Undoes what SetUp installed. The two layouts tried here are those that open modified when
    // the conversion is present.
    SetQuovantaCommandConversion(nullptr);
    const QString folder = Folder(QStringLiteral("gate"));
    for (const char* name : {"Layout408", "Layout50"}) {
        SCOPED_TRACE(name);
        OldLayoutBoxes() = TOldLayoutBoxes();
        const QString file =
            CopyFixture(QLatin1String(name) + QStringLiteral(".KTR_Project_Quovanta_Veldt"), folder);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        // Closed before the project is opened, so the test's own handle cannot get in the way of
        // the load.
        f.close();
        TFakeMehrSpurControl timeline;
        timeline.FSettings->FMehrSpurControl = &timeline;
        auto p = NewProjekt(file, timeline);
        EXPECT_FALSE(p->OpenProjekt(&timeline));
        // The refusal has to come before commands are inserted, not after a part of them.
        EXPECT_EQ(p->CommandListManager()->CommandsCount(), 0);
        ASSERT_EQ(OldLayoutBoxes().Captions, QStringList{QStringLiteral("Project not loadable...")});
        // Cutting the six letters of "Layout" leaves "408" or "50", which the message must show as
        // 4.08 or 5.0.
        const QString version = QString::fromLatin1(name).mid(6) == QLatin1String("408")
                                    ? QStringLiteral("4.08")
                                    : QStringLiteral("5.0");
        EXPECT_TRUE(OldLayoutBoxes().Texts[0].contains(file));
        EXPECT_TRUE(OldLayoutBoxes().Texts[0].contains(version));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Reopening starts at the beginning again, so the whole file is compared byte for byte
        // with what it held before the attempt.
        EXPECT_EQ(f.readAll(), before);
        timeline.FProjekt = nullptr;
    }
}
