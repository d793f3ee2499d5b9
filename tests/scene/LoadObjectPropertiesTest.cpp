// The load command's properties: each setter's clamp, file-name check and
// coupling; both stored forms read back through those setters (values out
// of range come back clamped, whatever form carried them); sections of
// older versions converted and missing keys read as their defaults; the
// defaults of a new command's slots; which media may be looked for; and
// what reaches the renderer's permanent objects and the object devices.

#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/ModelFakes.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "scene/Quovanta_CommandClassLists.h"
#include "scene/Quovanta_LoadObjectCommand.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <utility>
#include <vector>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace loadobjectprops {

// The devices and the renderer as the commands see them, with what the
// commands asked of them.
class TRecordingHooks final : public TQuovantaCommandHooks {
public:
    // A ratio of 0 means that source has none to offer. With both left at 0, the fallback for the
    // world aspect ratio runs through to 1. Tests that expect another ratio set these fields
    // before they create the command, since a new command reads them too.
    float Project = 0.0f, World = 0.0f;
    // With these defaults the local-heads restriction is off and listed heads count as visible, so
    // a test that leaves them alone meets no download limit.
    bool DownloadOnlyLocal = false, HeadVisible = true;
    QStringList Removed;
    // Addresses in call order, repeats included, so a test can check both which device was flagged
    // and how often.
    std::vector<int32_t> DeviceUpdates;
    float WorldAspectRatio() override { return World; }
    float ProjectAspectRatio() override { return Project; }
    // Appends without looking for duplicates, so a second removal of the same key would show up in
    // the list's size.
    void RemovePermanentObject(const QString& IDString) override { Removed << IDString; }
    bool DownloadOnlyFilesUsedInLocalHeads() override { return DownloadOnlyLocal; }
    // An empty list is answered with true whatever HeadVisible says, because a command without
    // heads belongs to all heads. The media test relies on this: its last row sets HeadVisible to
    // false and still expects true.
    bool IsAVisibleHeadInList(const std::vector<int32_t>& Heads) override { return Heads.empty() || HeadVisible; }
    // Records the address and drops the flag, so tests can tell which device was updated but not
    // with which flag.
    void ForceUpdateToDevice(int32_t Address, bool) override { DeviceUpdates.push_back(Address); }
};

// Gives each test its own recording hooks and temporary folder, plus helpers that send a command
// through the keyed section form or the binary form. GoogleTest builds a new fixture per test, so
// neither recorded calls nor files carry over from one test to the next.
class LoadObjectPropertiesTest : public TModelTest {
protected:
    void SetUp() override {
        TModelTest::SetUp();
        // A fatal failure here leaves SetUp at once and GoogleTest skips the test body. TearDown
        // still runs, so it has to cope with hooks that were never installed.
        ASSERT_TRUE(Dir.isValid());
        RegisterCommandClasses();
        RegisterQuovantaCommandClasses();
        // Hands out the address of a fixture member. The pointer has to be withdrawn before the
        // fixture is destroyed, which TearDown does.
        SetQuovantaCommandHooks(&Hooks);
    }
    void TearDown() override {
        // Withdrawn before the base class tears down, so that nothing released there can still
        // call into Hooks.
        SetQuovantaCommandHooks(nullptr);
        TModelTest::TearDown();
        RegisterCommandClasses();
    }
    // Creates a command through its class object and the manager, then gives it an address, a
    // start and a duration. Tests keep the raw pointer and don't delete it. The setters called
    // here may already reach the hooks, so a test that counts device updates clears the list
    // afterwards.
    TQuovantaObjectLoadObjectCommand* New(int32_t Address = 3) {
        auto* c = static_cast<TQuovantaObjectLoadObjectCommand*>(
            TQuovantaObjectLoadObjectCommand::Class()->Create(Manager.get()));
        c->SetAddress(Address);
        c->SetStartZeit(50000000);
        c->SetDauer(20000000);
        return c;
    }
    QString File(const QString& Name) const { return Dir.path() + QLatin1Char('/') + Name; }
    // Stores the command under the section "Cmd", the same name that ReadKeyed and Section use; a
    // different name here would make the reader miss the data.
    void WriteKeyed(TQuovantaObjectLoadObjectCommand* C, const QString& Name) {
        TSectionItemDatei f;
        f.SetDateiName(File(Name));
        f.SetMode(pdmWriting);
        // Equal to ReadKeyed's default version, and newer than the last version with a conversion
        // in these tests (5.2), so a plain round trip converts nothing.
        f.Version_Merker = 5.30;
        C->WriteData(f, QStringLiteral("Cmd"));
        // Leaves writing mode before returning, because callers go on to open the same file with a
        // second TSectionItemDatei.
        f.SetMode(pdmIdle);
    }
    QString KeyedText(const QString& Name) {
        QFile file(File(Name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray b = file.readAll();
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(b.constData()), b.size() / 2);
    }
    // Reads the section into a new command, or into the one given as Into. Passing a prepared
    // command shows what reading does to values already held, such as a missing key replacing them
    // with a default. The command comes back even when loading fails, so the caller's own check
    // still runs and reports as well.
    TQuovantaObjectLoadObjectCommand* ReadKeyed(const QString& Name, TQuovantaObjectLoadObjectCommand* Into = nullptr,
                                                double Version = 5.30) {
        TSectionItemDatei f;
        f.SetDateiName(File(Name));
        f.SetMode(pdmReading);
        // The version is set on the reader and is not taken from the file. That lets a section
        // written by Section be read as any older version.
        f.Version_Merker = Version;
        TQuovantaObjectLoadObjectCommand* c = Into ? Into : New();
        EXPECT_TRUE(c->LoadData(f, QStringLiteral("Cmd")));
        return c;
    }
    // Writes the command to a binary file and reads it into a new command. Returns null when
    // reading fails, so callers have to test the result before using it.
    TQuovantaObjectLoadObjectCommand* BinaryCopy(TQuovantaObjectLoadObjectCommand* C, const QString& Name) {
        {
            // The inner block destroys the writing stream, and so closes the file, before the same
            // file is opened for reading below.
            TZRLFileStream s(File(Name), fmCreate);
            C->BinaryWriteData(s);
        }
        TZRLFileStream s(File(Name), fmOpenRead);
        TQuovantaObjectLoadObjectCommand* c = New();
        return c->BinaryReadData(s) ? c : nullptr;
    }
    // Writes just the given keys, which lets a test leave keys out or store values that no setter
    // would accept. With an empty list no key is written at all; reading such a file is still
    // expected to succeed and to yield the defaults.
    void Section(const QString& Name, const std::vector<std::pair<QString, QString>>& Keys) {
        TSectionItemDatei f;
        f.SetDateiName(File(Name));
        f.SetMode(pdmWriting);
        for (const auto& [k, v] : Keys)
            f.WriteString(QStringLiteral("Cmd"), k, v);
        f.SetMode(pdmIdle);
    }

    TRecordingHooks Hooks;
    // The folder and the files in it are removed when the fixture is destroyed.
    QTemporaryDir Dir;
};

} // namespace loadobjectprops

using namespace loadobjectprops;

// Runs a table of setter rules. Act makes the calls under test and Holds checks the state they
// leave. The rows cover clamping, refused input and the coupling between video slots, files and
// streaming.
TEST_F(LoadObjectPropertiesTest, SettersClampRefuseAndCoupleAsTheirRulesSay) {
    using C = TQuovantaObjectLoadObjectCommand;
    struct Row {
        const char* Rule;
        std::function<void(C*)> Act;
        std::function<bool(C*)> Holds;
    };
    // Returns a reference into the command's settings, so a check sees the current slot without
    // copying it. Valid for 0 to 2; the row that passes slot index 3 gives it to the setter and
    // not to this helper.
    const auto slot = [](C* c, int k) -> const TQuovantaObjectLoadObject_ImageSlot& {
        return c->Settings().ImageData[size_t(k)];
    };
    // In the heads row, "1, 3;3,x12" holds the digit runs 1, 3, 3 and 12; the second 3 is dropped,
    // leaving "1,3,12". In the overflow row the oversized run is dropped whole while its
    // neighbours 4 and 5 stay. The row with slot index 3 compares with 9, the size index both
    // masks start with.
    const Row rows[] = {
        {"texture size index above 15 is 15", [](C* c) { c->SetImageTextureSize_Index(1, 20); },
         [&](C* c) { return slot(c, 1).ImageTextureSize_Index == 15; }},
        {"texture size index below 0 is 0", [](C* c) { c->SetImageTextureSize_Index(0, -1); },
         [&](C* c) { return slot(c, 0).ImageTextureSize_Index == 0; }},
        {"a slot index outside 0..2 changes nothing", [](C* c) { c->SetImageTextureSize_Index(3, 4); },
         [&](C* c) { return slot(c, 1).ImageTextureSize_Index == 9 && slot(c, 2).ImageTextureSize_Index == 9; }},
        {"alpha method above 12 is 12", [](C* c) { c->SetImageAlphaCalcMethod(2, 200); },
         [&](C* c) { return slot(c, 2).ImageInfos.ImageAlphaCalcMethod == TAlphaCalcMethod(12); }},
        {"image form above 23 is 23", [](C* c) { c->SetImageForm(30); },
         [](C* c) { return c->Settings().ImageForm == 23; }},
        {"sub-quads below 0 are 0", [](C* c) { c->SetNumSubQuadratsPerTextureX(-5); },
         [](C* c) { return c->Settings().NumSubQuadratsPerTextureX == 0; }},
        {"sub-quads above 100000 are 100000", [](C* c) { c->SetNumSubQuadratsPerTextureY(200000); },
         [](C* c) { return c->Settings().NumSubQuadratsPerTextureY == 100000; }},
        {"five shader masks are three", [](C* c) { c->SetShaderMaskCount(5); },
         [](C* c) { return c->ShaderMaskCount() == 3 && c->ShaderMasks(2) && !c->ShaderMasks(3); }},
        {"seven blend files are three empty ones", [](C* c) { c->SetThreeDeeModelFile_Blend_Count(7); },
         [](C* c) {
             // Setting the count to 7 stops at three entries. Reading a stored list can end with
             // four, as the test of stored values shows, so the two limits must not be taken for
             // one.
             return c->Settings().ThreeDeeModelFile_Blend == QStringList({QString(), QString(), QString()});
         }},
        {"reading blend file 2 of an empty list makes three", [](C* c) { c->ThreeDeeModelFile_Blend(2); },
         [](C* c) { return c->ThreeDeeModelFile_Blend_Count() == 3; }},
        {"heads: digit runs, anything else ends one, a head found before is left out",
         [](C* c) { c->SetLoadOnHeadsString(QStringLiteral("1, 3;3,x12")); },
         [](C* c) { return c->LoadOnHeadsString() == QStringLiteral("1,3,12"); }},
        {"heads: a run beyond 32 bits is left out",
         [](C* c) { c->SetLoadOnHeadsString(QStringLiteral("4,12345678901234567890,5")); },
         [](C* c) { return c->Settings().LoadOnHeadsList == std::vector<int32_t>({4, 5}); }},
        {"only image files are taken", [](C* c) { c->SetImageFile(0, QStringLiteral("/media/notes.txt")); },
         [&](C* c) { return slot(c, 0).ImageInfos.RGBFileName.isEmpty(); }},
        {"a name differing only in case is not taken",
         [](C* c) {
             // The first name has to be accepted for this row to mean anything. The second differs
             // in case alone, so the setter treats it as the same file and keeps the spelling it
             // holds.
             c->SetImageAlphaFile(1, QStringLiteral("/media/Alpha.png"));
             c->SetImageAlphaFile(1, QStringLiteral("/media/alpha.PNG"));
         },
         [&](C* c) { return slot(c, 1).ImageInfos.AlphaFileName == QStringLiteral("/media/Alpha.png"); }},
        {"the depth image takes image names only",
         [](C* c) {
             // Starts with an accepted name, to show that a refused one leaves the old value
             // standing and doesn't empty it.
             c->SetZImageFile(QStringLiteral("/media/relief.png"));
             c->SetZImageFile(QStringLiteral("/media/relief.wav"));
         },
         [](C* c) { return c->Settings().ZImageFile == QStringLiteral("/media/relief.png"); }},
        {"video on a mask empties its file and streams video from stream 0",
         [](C* c) {
             // The mask gets a file first, so that its disappearance can be put down to switching
             // video on.
             c->SetImageFile(1, QStringLiteral("/media/mask.png"));
             c->SetVideoPlayback(1, true);
         },
         [&](C* c) {
             return slot(c, 1).ImageInfos.RGBFileName.isEmpty() && c->StreamVideo() &&
                    c->StreamingMediaDataObject()->VideoSourceIndex() == 0;
         }},
        {"video streaming off keeps the image's video flag and clears the masks'",
         [](C* c) {
             // Both kinds of slot play video before streaming stops, which brings out the
             // difference: slot 0 keeps its flag, while mask slot 2 loses it.
             c->SetVideoPlayback(0, true);
             c->SetVideoPlayback(2, true);
             c->SetStreamVideo(false);
         },
         [&](C* c) { return slot(c, 0).VideoPlayback && !slot(c, 2).VideoPlayback && !c->StreamVideo(); }},
        {"video streaming on without a video slot plays it on the image",
         [](C* c) { c->SetStreamVideo(true); }, [&](C* c) { return slot(c, 0).VideoPlayback; }},
        {"the last video slot switched off stops video streaming",
         [](C* c) {
             // Switching video on for slot 2 also starts streaming. As it is the one video slot,
             // switching it off again leaves none and streaming has to end.
             c->SetVideoPlayback(2, true);
             c->SetVideoPlayback(2, false);
         },
         [](C* c) { return !c->StreamVideo(); }},
        {"not drawn stops video streaming",
         [](C* c) {
             c->SetVideoPlayback(0, true);
             c->SetDrawObject(false);
         },
         [](C* c) { return !c->StreamVideo(); }},
        {"a world aspect ratio of 1000 stays", [](C* c) { c->SetImageWorldAspectRatio(1000.0f); },
         [](C* c) { return c->Settings().ImageWorldAspectRatio == 1000.0f; }},
        {"a world aspect ratio of 0.001 stays", [](C* c) { c->SetImageWorldAspectRatio(0.001f); },
         [](C* c) { return c->Settings().ImageWorldAspectRatio == 0.001f; }},
        {"a text without text has something to draw", [](C* c) { c->SetLayoutType(qvltText); },
         [](C* c) { return c->HasVisibleDataToDraw(); }},
        {"an image without file or video has nothing to draw", [](C*) {},
         [](C* c) { return !c->HasVisibleDataToDraw(); }},
    };
    for (const Row& r : rows) {
        // A new command for each row, so that one rule's changes can't help or spoil the next. The
        // check doesn't abort the loop, and a failure prints the rule's text.
        C* c = New();
        r.Act(c);
        EXPECT_TRUE(r.Holds(c)) << r.Rule;
    }
}

// Checks the order of the fallbacks. With 5000 given, a project ratio of 1.5 and a renderer ratio
// of 2, the value is above 1000 and the project's 1.5 wins. With -3 given and both ratios 0, both
// sources are passed over and the result is 1.
TEST_F(LoadObjectPropertiesTest, TheWorldAspectRatioFallsBackToTheProjectThenTheRendererThenOne) {
    struct Row {
        const char* Rule;
        float Project, World, Set, Expected;
    };
    for (const Row& r : {
             Row{"below 0.001: the project's", 1.5f, 2.0f, 0.0f, 1.5f},
             Row{"above 1000: the project's", 1.5f, 2.0f, 5000.0f, 1.5f},
             Row{"no project ratio: the renderer's", 0.0f, 2.0f, 0.0f, 2.0f},
             Row{"neither: 1", 0.0f, 0.0f, -3.0f, 1.0f},
             Row{"inside the bounds: as given", 1.5f, 2.0f, 0.75f, 0.75f},
         }) {
        // Set before New, because the constructor's starting value comes from the same fallback.
        Hooks.Project = r.Project;
        Hooks.World = r.World;
        TQuovantaObjectLoadObjectCommand* c = New();
        c->SetImageWorldAspectRatio(r.Set);
        EXPECT_FLOAT_EQ(c->Settings().ImageWorldAspectRatio, r.Expected) << r.Rule;
    }
    // A new command starts from the fallback.
    Hooks.Project = 0.0f;
    // The loop's last row left other ratios in the hooks, so both are set again. No setter for the
    // ratio is called this time: 1.25 has to come from creating the command.
    Hooks.World = 1.25f;
    EXPECT_FLOAT_EQ(New()->Settings().ImageWorldAspectRatio, 1.25f);
}

TEST_F(LoadObjectPropertiesTest, ANewCommandsSlotsStartAsTheDesignSays) {
    TQuovantaObjectLoadObjectCommand* c = New();
    for (int k = 0; k < 3; ++k) {
        const TQuovantaObjectLoadObject_ImageSlot& s = c->Settings().ImageData[size_t(k)];
        EXPECT_EQ(s.ImageInfos.ImageAlphaCalcMethod, acmOne) << "slot " << k;
        EXPECT_EQ(s.ImageInfos.MaxWidth, 0u) << "slot " << k;
        EXPECT_EQ(s.ImageInfos.MaxHeight, 0u) << "slot " << k;
        EXPECT_EQ(s.ImageInfos.Format, D3DFMT_UNKNOWN) << "slot " << k;
        EXPECT_FALSE(s.ImageInfos.StretchToExtends || s.ImageInfos.MirrorBordersRGB ||
                     s.ImageInfos.ModulateAlphaImageWithRGB)
            << "slot " << k;
        EXPECT_EQ(s.ImageMipmapCount, 1) << "slot " << k;
        EXPECT_FLOAT_EQ(s.ImageAspectRatio, 1.0f) << "slot " << k;
        // Slot 0, the image, starts bordered; the two masks don't. Reading a section without an
        // ImageBordered key gives the image the same default.
        EXPECT_EQ(s.ImageBordered, k == 0) << "slot " << k;
        EXPECT_TRUE(s.RenderTarget_DefaultSize) << "slot " << k;
        // Joined with a bitwise or, the three formats give 0 only if each one is 0, so a single
        // check covers them.
        EXPECT_EQ(s.RenderTarget_TextureFormat | s.RenderTarget_MotionBlurTextureFormat |
                      s.RenderTarget_DepthBufferFormat,
                  0)
            << "slot " << k;
    }
    // The masks start at size index 9, the index that a size of 512 pixels converts to in old
    // sections (2 to the power of 9 is 512).
    EXPECT_EQ(c->Settings().ImageData[1].ImageTextureSize_Index, 9);
    EXPECT_EQ(c->Settings().ImageData[2].ImageTextureSize_Index, 9);
    EXPECT_TRUE(c->Settings().DrawObject);
    EXPECT_EQ(c->PreloadTime(), 30000000);
}

// Sends bad values through both stored forms and expects the setters' rules on the way back in.
// The stored command itself keeps the bad value; the check is made on the copies that were read.
TEST_F(LoadObjectPropertiesTest, OutOfRangeValuesComeBackClampedFromBothStoredForms) {
    // Each row stores a value past its setter's rule (as an older or a
    // damaged file holds it) and names what reading makes of it.
    using S = TQuovantaLoadObjectSettings;
    struct Row {
        const char* Rule;
        std::function<void(S&)> Store;
        // Takes a const command, so a check can't repair or change the state it is judging.
        std::function<bool(const TQuovantaObjectLoadObjectCommand*)> Holds;
    };
    const Row rows[] = {
        {"texture size index 0..15", [](S& s) { s.ImageData[0].ImageTextureSize_Index = 20; },
         [](auto* c) { return c->Settings().ImageData[0].ImageTextureSize_Index == 15; }},
        {"mask size index 0..15", [](S& s) { s.ImageData[1].ImageTextureSize_Index = -3; },
         [](auto* c) { return c->Settings().ImageData[1].ImageTextureSize_Index == 0; }},
        {"alpha method at most 12", [](S& s) { s.ImageData[2].ImageInfos.ImageAlphaCalcMethod = TAlphaCalcMethod(40); },
         [](auto* c) { return c->Settings().ImageData[2].ImageInfos.ImageAlphaCalcMethod == TAlphaCalcMethod(12); }},
        {"image form at most 23", [](S& s) { s.ImageForm = 30; },
         [](auto* c) { return c->Settings().ImageForm == 23; }},
        {"sub-quads 0..100000",
         [](S& s) {
             s.NumSubQuadratsPerTextureX = -5;
             s.NumSubQuadratsPerTextureY = 200000;
         },
         [](auto* c) {
             return c->Settings().NumSubQuadratsPerTextureX == 0 && c->Settings().NumSubQuadratsPerTextureY == 100000;
         }},
        {"world aspect ratio outside 0.001..1000 takes the project's", [](S& s) { s.ImageWorldAspectRatio = 5000.0f; },
         [](auto* c) { return c->Settings().ImageWorldAspectRatio == 1.5f; }},
        {"heads found before are left out", [](S& s) { s.LoadOnHeadsList = {2, 7, 2}; },
         [](auto* c) { return c->Settings().LoadOnHeadsList == std::vector<int32_t>({2, 7}); }},
        {"image files only", [](S& s) { s.ImageData[1].ImageInfos.RGBFileName = QStringLiteral("/media/cue.wav"); },
         [](auto* c) { return c->Settings().ImageData[1].ImageInfos.RGBFileName.isEmpty(); }},
        {"a video slot holds no file",
         [](S& s) {
             // A file and the video flag on one mask can't be reached through SetVideoPlayback,
             // which empties the file, so both are put straight into the settings. Reading has to
             // empty the file again and start streaming.
             s.ImageData[1].ImageInfos.RGBFileName = QStringLiteral("/media/mask.png");
             s.ImageData[1].VideoPlayback = true;
         },
         [](auto* c) { return c->Settings().ImageData[1].ImageInfos.RGBFileName.isEmpty() && c->StreamVideo(); }},
        {"blend files 0..3 (index 3 still grows the list)",
         [](S& s) {
             // Stores b0 to b5. Indexes 0 to 3 are taken when read and 4 and 5 are left out, so
             // four names come back.
             for (int i = 0; i < 6; ++i)
                 s.ThreeDeeModelFile_Blend << QStringLiteral("/models/b%1.x").arg(i);
         },
         [](auto* c) {
             return c->Settings().ThreeDeeModelFile_Blend ==
                    QStringList({QStringLiteral("/models/b0.x"), QStringLiteral("/models/b1.x"),
                                 QStringLiteral("/models/b2.x"), QStringLiteral("/models/b3.x")});
         }},
    };
    // Gives the aspect-ratio row a project value to fall back to: the stored 5000 is above 1000
    // and reads back as 1.5.
    Hooks.Project = 1.5f;
    int n = 0;
    for (const Row& r : rows) {
        TQuovantaObjectLoadObjectCommand* stored = New();
        // EditSettings gives direct access to the settings and so bypasses the setters. Storing
        // through a setter would clamp the value before it ever reached the file.
        r.Store(stored->EditSettings());
        // Numbered per row, so a row can't pick up a file that an earlier one left behind.
        const QString name = QStringLiteral("clamp%1").arg(n++);
        WriteKeyed(stored, name + QStringLiteral(".ini"));
        EXPECT_TRUE(r.Holds(ReadKeyed(name + QStringLiteral(".ini")))) << "section: " << r.Rule;
        TQuovantaObjectLoadObjectCommand* binary = BinaryCopy(stored, name + QStringLiteral(".bin"));
        // Stops the test before Holds would use a null pointer. Rows after this one are then not
        // run, unlike after a failed EXPECT.
        ASSERT_NE(binary, nullptr) << r.Rule;
        EXPECT_TRUE(r.Holds(binary)) << "binary: " << r.Rule;
    }
}

// Each row writes a few keys, reads them as a chosen version and checks the outcome. This covers
// conversions that depend on the version as well as the defaults for keys that are absent.
TEST_F(LoadObjectPropertiesTest, OlderAndPartialSectionsReadAsTheirVersionAndTheMissingKeysSay) {
    using C = TQuovantaObjectLoadObjectCommand;
    using TKeys = std::vector<std::pair<QString, QString>>;
    struct Row {
        const char* Rule;
        double Version;
        TKeys Keys;
        std::function<bool(const C*)> Holds;
        // Optional step that changes the command before reading. It shows whether reading
        // overwrites a held value or keeps it; rows without it leave the function empty.
        std::function<void(C*)> Before = {};
    };
    const auto k = [](const char* Key, const QString& Value) { return std::pair{QString::fromLatin1(Key), Value}; };
    // The returned check holds Expected by value, because it is called long after this helper has
    // returned.
    const auto eyes = [](uint8_t Expected) {
        return [Expected](const C* c) { return c->Settings().MultiheadVisibility == Expected; };
    };
    // Builds a check for one slot's size index and, like eyes, copies its arguments into the
    // lambda.
    const auto maskSize = [](int Slot, int32_t Expected) {
        return [Slot, Expected](const C* c) {
            return c->Settings().ImageData[size_t(Slot)].ImageTextureSize_Index == Expected;
        };
    };
    // Several rows sit right on a limit: 2.06 already counts as new for the mask size, while 4.4,
    // 5.0 and 5.2 still count as old. The same number can change meaning between versions: eye
    // choice 9 keeps the held value at 4.45 but is the direct left eye at 4.8. For load-ahead
    // times, 144000 samples * 10000000 / 48000 gives 30000000, whereas from 4.54 on 144000 stays
    // as it is.
    const Row rows[] = {
        {"before 2.06 mask 1's size is in pixels: 512 is index 9", 2.05, {k("MaskSize", "512")}, maskSize(1, 9)},
        {"before 2.06 a mask size of 1 is index 0", 2.05, {k("MaskSize", "1")}, maskSize(1, 0)},
        {"before 2.06 a mask size of 0 is index 0", 2.05, {k("MaskSize", "0")}, maskSize(1, 0)},
        {"from 2.06 the mask size is the index", 2.06, {k("MaskSize", "7")}, maskSize(1, 7)},
        {"mask 2's size is never converted", 2.05, {k("MaskSize_2", "12")}, maskSize(2, 12)},
        {"up to 4.53 the load-ahead time counts samples at the mixer's rate", 4.3, {k("PreloadTime", "144000")},
         [](const C* c) { return c->WantedPreloadTime() == 30000000; }},
        {"before 4.2 as well", 4.1, {k("PreloadTime", "48000")},
         [](const C* c) { return c->WantedPreloadTime() == 10000000; }},
        {"after 4.53 the times are positions", 4.54, {k("PreloadTime", "144000")},
         [](const C* c) { return c->WantedPreloadTime() == 144000; }},
        {"up to 4.5 eye choices 6 to 8 are direct both eyes", 4.45, {k("MultiheadVisibility", "7")},
         eyes(mvDirectBothEyes)},
        {"up to 4.5 eye choice 9 keeps the current one", 4.45, {k("MultiheadVisibility", "9")}, eyes(mvRightEye),
         [](C* c) { c->SetMultiheadVisibility(mvRightEye); }},
        {"up to 4.94 eye choice 6 is both eyes", 4.8, {k("MultiheadVisibility", "6")}, eyes(mvBothEyes)},
        {"up to 4.94 eye choice 9 is the direct left eye", 4.8, {k("MultiheadVisibility", "9")},
         eyes(mvDirectLeftEye)},
        {"up to 4.94 eye choices 10 to 13 are direct both eyes", 4.8, {k("MultiheadVisibility", "12")},
         eyes(mvDirectBothEyes)},
        {"newer files keep the eye choice as stored", 5.30, {k("MultiheadVisibility", "4")}, eyes(mvDirectLeftEye)},
        {"up to 4.4 the stereo visibility is the eye choice", 4.4, {k("StereoVisibility", "2")}, eyes(mvRightEye)},
        {"no ImageBordered key: bordered", 5.30, {}, [](const C* c) { return c->Settings().ImageData[0].ImageBordered; },
         [](C* c) { c->SetImageBordered(false); }},
        {"no line spacing key: 1 whatever was held", 5.30, {},
         [](const C* c) { return c->Settings().SurfaceFont_LineSpacing == 1.0f; },
         [](C* c) { c->SetSurfaceFont_LineSpacing(3.0f); }},
        {"heads: 1, semicolon, x, 3 are the heads 1 and 3", 5.30, {k("LoadOnHeadsString", "1;x3")},
         [](const C* c) { return c->Settings().LoadOnHeadsList == std::vector<int32_t>({1, 3}); }},
        {"the third swapped-eyes key has no effect", 5.30, {k("Stereo3DSwappedEyes_2", "1")},
         [](const C* c) { return !c->Settings().Stereo3DSwappedEyes[2]; }},
        {"the characters 12 and 11 of a text are a line break", 5.30,
         {k("SurfaceFont_Text", QStringLiteral("one") + QChar(12) + QChar(11) + QStringLiteral("two"))},
         [](const C* c) { return c->Settings().SurfaceFont_Text == QStringLiteral("one\r\ntwo"); }},
        {"up to 5.2 a negative texture width with maximum sizes clears the image's sizes", 5.2,
         {k("ImageTextureSizeX_0", "-1"), k("ImageTextureSizeY_0", "300"), k("ImageTextureSize_Index", "7"),
          k("MaxImageWidth", "2"), k("MaxImageHeight", "2")},
         [](const C* c) {
             // The section stores -1, 300 and 7, so three zeros prove that all three values were
             // cleared and not just the negative width.
             const auto& i = c->Settings().ImageData[0];
             return i.ImageTextureSize_Index == 0 && i.ImageTextureSizeX == 0 && i.ImageTextureSizeY == 0;
         }},
        {"after 5.2 a negative texture width stays", 5.30,
         {k("ImageTextureSizeX_0", "-1"), k("MaxImageWidth", "2"), k("MaxImageHeight", "2")},
         [](const C* c) { return c->Settings().ImageData[0].ImageTextureSizeX == -1; }},
        {"up to 5.0 a render target without size takes the maximum sizes", 5.0,
         {k("Rendertarget_0", "1"), k("ImageTextureSizeX_0", "0"), k("ImageTextureSizeY_0", "0"),
          k("MaxImageWidth", "640"), k("MaxImageHeight", "480")},
         [](const C* c) {
             // The stored size is 0 by 0 and the slot is a render target, so the maximum sizes 640
             // and 480 step in as its size.
             const auto& i = c->Settings().ImageData[0];
             return i.ImageTextureSizeX == 640 && i.ImageTextureSizeY == 480;
         }},
    };
    int n = 0;
    for (const Row& r : rows) {
        const QString name = QStringLiteral("older%1.ini").arg(n++);
        Section(name, r.Keys);
        C* c = New();
        // Runs after creation and before reading, so that what it sets is the held state the
        // section meets. The test for an empty function is needed: calling one throws
        // std::bad_function_call.
        if (r.Before)
            r.Before(c);
        EXPECT_TRUE(r.Holds(ReadKeyed(name, c, r.Version))) << r.Rule;
    }
}

// Checks that a mask's video and its chosen stream survive both stored forms, then reads two
// sections written by hand for cases that a written command wouldn't hold.
TEST_F(LoadObjectPropertiesTest, ReadingKeepsTheSlotsVideoCouplingAndTheStoredStream) {
    // Video on mask 2 only, from stream 1 of the medium.
    TQuovantaObjectLoadObjectCommand* c = New();
    c->SetImageFile(0, QStringLiteral("/media/back.png"));
    c->StreamingMediaDataObject()->SetSourceName(QStringLiteral("/media/clip.mkv"));
    // Has to come before the stream is chosen: switching video on for a mask selects stream 0,
    // which would undo an index set earlier.
    c->SetVideoPlayback(2, true);
    c->StreamingMediaDataObject()->SetVideoSourceIndex(1);
    // Makes sure that stream 1 was accepted. Were it still 0, the checks below could not tell a
    // restored index from a reset one.
    ASSERT_EQ(c->StreamingMediaDataObject()->VideoSourceIndex(), 1);
    WriteKeyed(c, QStringLiteral("video.ini"));
    // Both copies are made while this list is built, before the first pass of the loop. The binary
    // one may be null, hence the check inside the loop.
    for (const auto& [form, back] :
         {std::pair{"section", ReadKeyed(QStringLiteral("video.ini"))},
          std::pair{"binary", BinaryCopy(c, QStringLiteral("video.bin"))}}) {
        SCOPED_TRACE(form);
        ASSERT_NE(back, nullptr);
        const TQuovantaObjectLoadObject_ImageData& slots = back->Settings().ImageData;
        // Streaming switched on with no video slot puts the video on the image. Reading must
        // therefore not leave slot 0 flagged when the stored video belongs to mask 2, and the
        // image must keep its file.
        EXPECT_FALSE(slots[0].VideoPlayback);
        EXPECT_EQ(slots[0].ImageInfos.RGBFileName, QStringLiteral("/media/back.png"));
        EXPECT_TRUE(slots[2].VideoPlayback);
        // Reading applies the setters' rules, and switching a mask to video picks stream 0. The
        // stored index 1 has to hold in spite of that.
        EXPECT_EQ(back->StreamingMediaDataObject()->VideoSourceIndex(), 1);
    }

    // A section written by hand: video on mask 1 clears the mask's file.
    Section(QStringLiteral("hand.ini"), {{QStringLiteral("MaskImageFile"), QStringLiteral("/media/m.png")},
                                         {QStringLiteral("VideoPlayback_1"), QStringLiteral("1")},
                                         {QStringLiteral("ImageFile"), QStringLiteral("/media/readme.txt")}});
    // Three rules meet here: mask 1's file gives way to its video, the slot's flag alone starts
    // streaming, and a text file is refused as the image.
    TQuovantaObjectLoadObjectCommand* hand = ReadKeyed(QStringLiteral("hand.ini"));
    EXPECT_TRUE(hand->Settings().ImageData[1].ImageInfos.RGBFileName.isEmpty());
    EXPECT_TRUE(hand->StreamVideo());
    EXPECT_TRUE(hand->Settings().ImageData[0].ImageInfos.RGBFileName.isEmpty()) << "not an image file";

    // Read again into a command holding the same picture in other case:
    // the held name stays.
    Section(QStringLiteral("case.ini"), {{QStringLiteral("ImageFile"), QStringLiteral("/media/back.png")}});
    TQuovantaObjectLoadObjectCommand* held = New();
    held->SetImageFile(0, QStringLiteral("/media/Back.PNG"));
    // The result isn't needed, since ReadKeyed returns the same command that was passed in.
    ReadKeyed(QStringLiteral("case.ini"), held);
    EXPECT_EQ(held->Settings().ImageData[0].ImageInfos.RGBFileName, QStringLiteral("/media/Back.PNG"));
}

// A permanent object is known by the key that ReferenceIDString returns. When that key changes, or
// the command stops being permanent, the object under the old key has to be removed, and
// Hooks.Removed shows which keys went and in what order.
TEST_F(LoadObjectPropertiesTest, PermanentObjectsGoWhenTheirKeyChangesOrTheyStopBeingPermanent) {
    TQuovantaObjectLoadObjectCommand* c = New();
    // Taken before the name is set, because the key is built from the name once there is one and
    // the old key could not be asked for afterwards.
    const QString byGUID = c->ReferenceIDString();
    c->SetPermanent(true);
    EXPECT_TRUE(Hooks.Removed.isEmpty()) << "switched on: nothing goes";
    c->SetMasterReferenceName(QStringLiteral("Stage"));
    EXPECT_EQ(Hooks.Removed, QStringList({byGUID})) << "the key by GUID went when the name came";
    c->SetMasterReferenceName(QStringLiteral("STAGE"));
    EXPECT_EQ(Hooks.Removed.size(), 1) << "a name differing only in case is the same";
    EXPECT_EQ(c->Settings().MasterReferenceName, QStringLiteral("Stage"));
    // Taken while the command is still permanent, to compare with the key removed when that is
    // switched off.
    const QString byName = c->ReferenceIDString();
    EXPECT_TRUE(byName.endsWith(QStringLiteral("mrStage")));
    c->SetPermanent(false);
    EXPECT_EQ(Hooks.Removed, QStringList({byGUID, byName}));
    c->SetPermanent(false);
    EXPECT_EQ(Hooks.Removed.size(), 2) << "unchanged: nothing more";
}

// Each row combines the project's setting, the visibility of the heads and the command's own head
// list. The first row shows that with the setting off, a list without a visible head makes no
// difference.
TEST_F(LoadObjectPropertiesTest, MediaAreLookedForOnlyForLocalHeadsWhenTheProjectSaysSo) {
    struct Row {
        const char* Rule;
        bool OnlyLocal, Visible;
        const char* Heads;
        bool Expected;
    };
    for (const Row& r : {
             Row{"the setting off: always", false, false, "2", true},
             Row{"on, a visible head listed", true, true, "2", true},
             Row{"on, no visible head listed", true, false, "2", false},
             Row{"on, no heads: all heads", true, false, "", true},
         }) {
        Hooks.DownloadOnlyLocal = r.OnlyLocal;
        Hooks.HeadVisible = r.Visible;
        TQuovantaObjectLoadObjectCommand* c = New();
        // An empty string gives an empty head list, which stands for all heads and not for none.
        c->SetLoadOnHeadsString(QString::fromLatin1(r.Heads));
        EXPECT_EQ(c->DownloadableFilesUsedInLocalMultiheadPreset(), r.Expected) << r.Rule;
    }
}

// Checks first that a live command flags its device on a real change, so that the silence after
// deletion means something.
TEST_F(LoadObjectPropertiesTest, ADeletedCommandChangesNoDevice) {
    // Uses 7, not New's default of 3, so that the address recorded below clearly comes from this
    // command.
    TQuovantaObjectLoadObjectCommand* c = New(7);
    // Drops whatever the setters in New have recorded.
    Hooks.DeviceUpdates.clear();
    c->SetIndexObjectToDraw(0);
    EXPECT_TRUE(Hooks.DeviceUpdates.empty()) << "an unchanged value flags no device";
    c->SetIndexObjectToDraw(2);
    EXPECT_EQ(Hooks.DeviceUpdates, std::vector<int32_t>({7}));
    // Held, so that the lists keep the deleted command until the checks
    // are done (they free it when the outermost hold ends).
    TCommandListAccessGuard hold(Manager.get(), true);
    c->DeleteCommand();
    // Cleared after the deletion, so that an update sent by DeleteCommand itself isn't counted
    // against the calls that follow.
    Hooks.DeviceUpdates.clear();
    // The setter must refuse the value altogether, not just skip the device: the index is expected
    // to stay at 2 below.
    c->SetIndexObjectToDraw(4);
    c->ForceUpdateToDevice(true);
    c->Reload(false, true);
    EXPECT_TRUE(Hooks.DeviceUpdates.empty());
    EXPECT_EQ(c->Settings().IndexObjectToDraw, 2);
    EXPECT_FALSE(c->StreamVideo());
    EXPECT_FALSE(c->StreamAudio());
}
