// The show lines of an ML1 slideshow file: a generated file is imported into
// a project's command lists, and the commands made, their times, values and
// groups are checked line by line.

#include "devices/Import_Manager.h"
#include "core/Datei_SectionItem.h"
#include "devices/DVex_Commands.h"
#include "devices/DVex_DeviceHooks.h"
#include "model/commands/Curve_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Class.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/ModelFakes.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using namespace marlith;
using namespace marlith::test;

namespace ml1showtest {

constexpr int64_t MS = 10'000;

struct TLine {
    int Befehl;
    int StartZeit;
    int Dauer;
    int ZielHelligkeit;
    int BlKurve;
    int Marke;
    const char* Adressen;
    int MCIDevTyp = 0;
    const char* MusikDatei = "";
    int vonZeit = 0;
    int bisZeit = 0;
};

// A show of three projectors.
struct ThreeDevices : TDVEXDeviceHooks {
    int32_t DeviceCount() const override { return 3; }
};

class ML1SlideshowImportTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        SetDVEXDeviceHooks(&Devices);
        // The curves the lines name are made in the test's folder.
        OldDir = QDir::currentPath();
        QDir::setCurrent(Dir.path());
        TCurveManagerHooks hooks;
        hooks.FileNotFound = [](QString&) { return true; };
        SetCurveManagerHooks(std::move(hooks));
        SetCommandListAccessManagerForTesting(&TestAccessManager());
        SetShowModelServices(&Services);
        RegisterDVEXCommandClasses();
        Project.Timeline = &Timeline;
        Manager = std::make_unique<TCommandListmanager>(&Project);
    }
    void TearDown() override {
        Manager.reset();
        SetShowModelServices(nullptr);
        Finalize_Curve_Manager();
        SetCurveManagerHooks({});
        QDir::setCurrent(OldDir);
        SetDVEXDeviceHooks(nullptr);
        SetML1WaveClipMaker({});
    }
    void WriteShow(const std::vector<TLine>& Lines) {
        File.SetDateiName(Dir.path() + QStringLiteral("/show"));
        File.SetMode(pdmWriting);
        File.WriteInteger(QStringLiteral("Globales"), QStringLiteral("Adressen"), 3);
        int n = 1;
        for (const TLine& l : Lines) {
            const QString s = QStringLiteral("Zeile_%1").arg(n++);
            File.WriteInteger(s, QStringLiteral("Befehl"), l.Befehl);
            File.WriteInteger(s, QStringLiteral("StartZeit"), l.StartZeit);
            File.WriteInteger(s, QStringLiteral("Dauer"), l.Dauer);
            File.WriteInteger(s, QStringLiteral("ZielHelligkeit"), l.ZielHelligkeit);
            File.WriteInteger(s, QStringLiteral("BlKurve"), l.BlKurve);
            File.WriteInteger(s, QStringLiteral("Marke"), l.Marke);
            File.WriteItem(s, QStringLiteral("Adressen"), QLatin1String(l.Adressen));
            if (*l.MusikDatei) {
                File.WriteInteger(s, QStringLiteral("MCIDevTyp"), l.MCIDevTyp);
                File.WriteItem(s, QStringLiteral("MusikDatei"), QLatin1String(l.MusikDatei));
                File.WriteInteger(s, QStringLiteral("vonZeit"), l.vonZeit);
                File.WriteInteger(s, QStringLiteral("bisZeit"), l.bisZeit);
            }
        }
        File.SetMode(pdmIdle);
        File.SetMode(pdmReading);
    }
    // The commands of a class at an address, one text each.
    std::vector<std::string> Commands(TCommandClass Class, int32_t Address) {
        std::vector<std::string> result;
        TCommandList* list = Manager->GetCommandList(Class, Address, false);
        for (int32_t i = 0; list && i < list->CommandCount(); ++i) {
            TCustomCommand* c = list->GetCommand(i);
            QString t = QString::number(c->StartZeit() / MS);
            if (auto* f = dynamic_cast<TDVEXFlashCommand*>(c))
                t += QStringLiteral(" flash %1 %2 %3 %4 %5")
                         .arg(f->Dauer())
                         .arg(f->EndHelligkeit())
                         .arg(f->Period() / MS)
                         .arg(f->FlashUpCurveName(), f->FlashDownCurveName());
            else if (auto* l = dynamic_cast<TDVEXLampCommand*>(c))
                t += QStringLiteral(" fade %1 %2 %3").arg(l->Dauer() / MS).arg(l->EndHelligkeit()).arg(l->CurveName());
            else if (auto* r = dynamic_cast<TDVEXTransportCommand*>(c))
                t += r->IsRelativeTransport() ? QStringLiteral(" step %1").arg(r->SlideSteps())
                                              : QStringLiteral(" slide %1").arg(r->SlideNr());
            else
                t += QStringLiteral(" shutter %1").arg(c->Dauer());
            result.push_back(t.trimmed().toStdString());
        }
        return result;
    }
    TCustomCommand* At(TCommandClass Class, int32_t Address, int32_t Index) {
        TCommandList* list = Manager->GetCommandList(Class, Address, false);
        return list && Index < list->CommandCount() ? list->GetCommand(Index) : nullptr;
    }

    QTemporaryDir Dir;
    QString OldDir;
    ThreeDevices Devices;
    TSectionItemDatei File;
    TFakeTimeline Timeline;
    TFakeProject Project;
    TFakeServices Services;
    std::unique_ptr<TCommandListmanager> Manager;
};

using V = std::vector<std::string>;

TEST_F(ML1SlideshowImportTest, LinesBecomeCommandsWithTheirTimesValuesAndGroups) {
    WriteShow({
        {3, 1000, 500, 255, 2, 1, "1,3,"},  // fades up on 0 and 2
        {4, 3000, 200, 128, 0, 1, "1,3"},   // address 0 only; its lamp is on: down
        {4, 4000, 200, 128, 0, 3, "1,"},    // up again; closes the group of marks
        {6, 4500, 0, 1, 0, 0, "1,"},        // slide 1 rounds to brightness 0: nothing
        {6, 5000, 0, 12, 0, 0, ""},         // every address to slide 12
        {5, 6000, 1000, 255, 0, 0, "1,2,"}, // 0 is on: down and a step; 1 up
        {16, 8000, 0, 0, 0, 0, "2,"},       // closes 1's shutter
        {30, 9500, 0, 0, 0, 0, "2,"},       // opens it: the close ends here
        {9, 10000, 250, 204, 3, 0, "3,"},   // flash on 2
        {1, 11000, 0, 0, 0, 0, "2,3,"},
        {2, 11500, 0, 0, 0, 0, "3,"},
        {8, 12000, 2000, 255, 0, 0, "", 522, "music.wav", 1500, 61500},
        {8, 13000, 0, 3, 0, 0, "", 521, "cd.mid", 0, 0}, // not waveform audio
        {7, 20000, 0, 0, 0, 0, ""},         // project length
        {0, 0, 0, 0, 0, 0, ""},             // end of the show
        {3, 30000, 0, 255, 0, 0, "1,"},
    });
    std::vector<std::string> clips;
    SetML1WaveClipMaker([&clips](TCommandListmanager*, int32_t Address, int64_t Start, const QString& File,
                                 int64_t From, int64_t To) -> TCustomCommand* {
        clips.push_back(QStringLiteral("%1 %2 %3 %4 %5").arg(Address).arg(Start / MS).arg(File).arg(From / MS).arg(To / MS).toStdString());
        return nullptr;
    });
    const std::optional<int64_t> length = TImportML1DiaSchau().ImportLines(Manager.get(), File, 2);
    ASSERT_TRUE(length.has_value());
    EXPECT_EQ(*length, 20000 * MS);
    // The music line's clip starts after its delay; its wave address is the
    // converted brightness.
    EXPECT_EQ(clips, (V{"100 14000 music.wav 1500 61500"}));

    const TCommandClass lamp = TDVEXLampCommand::Class();
    const TCommandClass transport = TDVEXTransportCommand::Class();
    const TCommandClass shutter = TDVEXShutterCommand::Class();
    EXPECT_EQ(Commands(lamp, 0), (V{"1000 fade 500 100 Fade2.CRV", "3000 fade 200 0", "4000 fade 200 50", "6000 fade 1000 0"}));
    EXPECT_EQ(Commands(lamp, 1), (V{"6000 fade 1000 100"}));
    // Flashes share the lamps' list; their open end lies on the 50 ms raster.
    EXPECT_EQ(Commands(lamp, 2),
              (V{"1000 fade 500 100 Fade2.CRV", "10000 flash 2147500000 80 250 FlashUp3.CRV FlashDown3.CRV"}));
    EXPECT_EQ(Commands(transport, 0), (V{"5000 slide 12", "7000 step 1"}));
    EXPECT_EQ(Commands(transport, 1), (V{"5000 slide 12", "11000 step 1"}));
    EXPECT_EQ(Commands(transport, 2), (V{"5000 slide 12", "11000 step 1", "11500 step -1"}));
    EXPECT_EQ(Commands(shutter, 1), (V{"8000 shutter 15000000"}));

    // The lines' commands are grouped; the marks group line 1 with line 2.
    TCustomCommand* line1 = At(lamp, 0, 0);
    TCustomCommand* line2 = At(lamp, 0, 1);
    TCustomCommand* line3 = At(lamp, 0, 2);
    ASSERT_TRUE(line1 && line2 && line3);
    EXPECT_NE(line1->TopGroupID(), -1);
    EXPECT_EQ(line1->TopGroupID(), At(lamp, 2, 0)->TopGroupID());
    EXPECT_EQ(line1->TopGroupID(), line2->TopGroupID());
    EXPECT_NE(line3->TopGroupID(), line1->TopGroupID());
    EXPECT_EQ(At(transport, 0, 0)->TopGroupID(), At(transport, 2, 0)->TopGroupID());
    EXPECT_EQ(Manager->SelectedCommandsCount(), 0);
}

// The project's own shutter commands stay as they are: an opening line ends
// only the close the show made itself, and an opening without one changes
// nothing.
TEST_F(ML1SlideshowImportTest, OpeningLinesLeaveTheProjectsShuttersAlone) {
    auto* existing = NewCommand<TDVEXShutterCommand>(Manager.get());
    existing->SetAddress(1);
    existing->SetStartZeit(20000 * MS);
    existing->SetDauer(100 * MS);
    auto* other = NewCommand<TDVEXShutterCommand>(Manager.get());
    other->SetAddress(2);
    other->SetStartZeit(500 * MS);
    other->SetDauer(200 * MS);
    WriteShow({
        {16, 1000, 0, 0, 0, 0, "2,"},  // closes 1's shutter
        {15, 9500, 0, 0, 0, 0, "2,"},  // opens it: the close ends here
        {15, 12000, 0, 0, 0, 0, "2,"}, // opens an open shutter: the close stays
        {15, 4000, 0, 0, 0, 0, "3,"},  // 2's shutter was never closed by the show
    });
    TImportML1DiaSchau().ImportLines(Manager.get(), File, 2);
    const TCommandClass shutter = TDVEXShutterCommand::Class();
    EXPECT_EQ(Commands(shutter, 1), (V{"1000 shutter 85000000", "20000 shutter 1000000"}));
    EXPECT_EQ(Commands(shutter, 2), (V{"500 shutter 2000000"}));
}

TEST(ML1SlideshowImport, AddressTexts) {
    const struct {
        const char* Text;
        std::vector<int> Addresses;
    } cases[] = {{"1,3,", {0, 2}}, {"1,3", {0}}, {"", {}}, {"3", {}}, {"257,", {0}}, {"256,2,", {1, 255}}};
    for (const auto& c : cases) {
        const TML1AddressSet set = ML1AddressSet(QLatin1String(c.Text));
        std::vector<int> got;
        for (int i = 0; i < 256; ++i)
            if (set[size_t(i)])
                got.push_back(i);
        EXPECT_EQ(got, c.Addresses) << c.Text;
    }
}

} // namespace ml1showtest
