// Opening and saving a project with 100,000 commands: the time of each and the
// peak memory it takes (the process's resident high-water mark, reset before
// each run, reported in MB beside the memory the show held before).
#include "core/Datei_SectionItem.h"
#include "core/Global_StartupManager.h"
#include "core/Global_SyncThreadAccessManager.h"
#include "model/CommandList_Manager.h"
#include "model/CommandList_Manager_Projekt.h"
#include "model/GlobalMedia_Manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using namespace marlith;

constexpr int32_t ProjektBenchCommandCount = 100000;

// The control command: a text and a number of its own.
class TProjektBenchControl : public TCustomMoveDauerAndStartZeitWithOthersCommand {
public:
    using TCustomMoveDauerAndStartZeitWithOthersCommand::TCustomMoveDauerAndStartZeitWithOthersCommand;
    static TCommandClass Class() {
        static const TCommandClassInfo Info = TCommandClassInfo::Derive<TProjektBenchControl>(
            "TControlCommand", TCustomMoveDauerAndStartZeitWithOthersCommand::Class(),
            [](TCommandClassFacts& F) {
                F.CommandClass_GUID = 9;
                F.CommandName = "Control-command";
                F.MAXAddress = 3;
            });
        return &Info;
    }
    void WriteData(TSectionItemDatei& F, const QString& Section) override {
        TCustomMoveDauerAndStartZeitWithOthersCommand::WriteData(F, Section);
        F.WriteText(Section, QStringLiteral("Text"), FText);
    }
    bool LoadData(TSectionItemDatei& F, const QString& Section) override {
        if (!TCustomMoveDauerAndStartZeitWithOthersCommand::LoadData(F, Section))
            return false;
        FText = F.ReadText(Section, QStringLiteral("Text"), QString());
        return true;
    }
    QString FText;
};

// The wave volume point: channels and a volume.
class TProjektBenchVolume : public TCustomMoveDauerAndStartZeitWithOthersCommand {
public:
    using TCustomMoveDauerAndStartZeitWithOthersCommand::TCustomMoveDauerAndStartZeitWithOthersCommand;
    static TCommandClass Class() {
        static const TCommandClassInfo Info = TCommandClassInfo::Derive<TProjektBenchVolume>(
            "TWaveVolumeCommand", TCustomMoveDauerAndStartZeitWithOthersCommand::Class(),
            [](TCommandClassFacts& F) {
                F.CommandClass_GUID = 3;
                F.CommandName = "Volume-point";
                F.UsesChannels = true;
                F.Channel_MAX = 7;
                F.MAXAddress = 7;
            });
        return &Info;
    }
    void WriteData(TSectionItemDatei& F, const QString& Section) override {
        TCustomMoveDauerAndStartZeitWithOthersCommand::WriteData(F, Section);
        F.WriteFloat(Section, QStringLiteral("Volume"), FVolume);
    }
    bool LoadData(TSectionItemDatei& F, const QString& Section) override {
        if (!TCustomMoveDauerAndStartZeitWithOthersCommand::LoadData(F, Section))
            return false;
        FVolume = F.ReadFloat(Section, QStringLiteral("Volume"), 1.0);
        return true;
    }
    double FVolume = 1.0;
};

// The timeline as far as the project file needs it.
class TProjektBenchTimeline final : public TMehrSpurControlView {
public:
    void InvalidateArea_TracksOfClassAndAddress(int64_t, int64_t, TSpurControlClass, int32_t,
                                                TCommandClass) override {}
    void Invalidate_TracksOfClassAndAddress(TSpurControlClass, int32_t) override {}
    void Invalidate_HeaderPanelsOfClassAndAddress(TSpurControlClass, int32_t) override {}
    void ForceInvalidateInIdleAction_TracksOfClassAndAddress(TSpurControlClass, int32_t) override {}
    void NeedsUpdateBothScrollbars(bool) override {}
    void ContainsSelectedCommandsUpdate() override {}
    TSpurControlView* TrackOfClassAndAddress(TSpurControlClass, int32_t, bool) override { return nullptr; }
    TSpurControlView* AddTrack(int32_t, TSpurControlClass, bool, bool) override { return nullptr; }
    void SetActualSpurControl(TSpurControlView*) override {}
    bool Visible() const override { return true; }
    void SetVisible(bool) override {}
    void RelayoutTrackPanels() override {}
};

// The process's resident memory now and its high-water mark since the last
// reset, in kB (from /proc/self/status).
int64_t ProjektBenchStatusKB(const char* Key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(Key))
            return line.mid(static_cast<int>(qstrlen(Key))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}
void ProjektBenchResetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

struct TProjektBench {
    TProjektBench() {
        SetCommandListAccessManagerForTesting(&AccessManager);
        SetPlaybackAccessManagerForTesting(&AccessManager);
        ApplicationInactive.store(false);
        RegisterCommandClasses();
        RegisterCommandClass(TProjektBenchControl::Class());
        RegisterCommandClass(TProjektBenchVolume::Class());
        FileName = Folder.path() + QStringLiteral("/Bench.KTR_Project_Quovanta_Veldt");
        Projekt = std::make_unique<TMehrSpurProjekt>(nullptr);
        Projekt->SetProjektDateiName(FileName);
        Projekt->ConnectToMehrSpurControl(&Timeline);
        TCommandListmanager* m = Projekt->CommandListManager();
        m->Enter_CS_CommandListManager(true);
        m->SetUpdateCommands_Mode(false);
        for (int32_t i = 0; i < ProjektBenchCommandCount; ++i) {
            TCustomCommand* c;
            if (i % 2 == 0) {
                auto* k = NewCommand<TProjektBenchControl>(m);
                k->FText = QStringLiteral("Cue %1").arg(i);
                c = k;
            } else {
                auto* v = NewCommand<TProjektBenchVolume>(m);
                v->SetChannelNr(i % 8);
                v->FVolume = (i % 100) / 100.0;
                c = v;
            }
            c->SetAddress(i % 4);
            c->SetStartZeit(int64_t(i) * 10000000);
            c->SetDauer(5000000);
        }
        m->SetUpdateCommands_Mode(true);
        m->Leave_CS_CommandListManager(true);
        Saved = Projekt->SaveProjekt(&Timeline);
    }
    QTemporaryDir Folder;
    TSyncThreadAccessManager AccessManager;
    TProjektBenchTimeline Timeline;
    std::unique_ptr<TMehrSpurProjekt> Projekt;
    QString FileName;
    bool Saved = false;
};

TProjektBench& ProjektBench() {
    static TProjektBench* bench = new TProjektBench();
    return *bench;
}

void ProjektBenchReport(benchmark::State& State, int64_t BaseKB) {
    State.counters["PeakMB"] = double(ProjektBenchStatusKB("VmHWM:")) / 1024.0;
    State.counters["ShowMB"] = double(BaseKB) / 1024.0;
    State.counters["Commands"] = ProjektBenchCommandCount;
}

void BM_SaveProject100kCommands(benchmark::State& State) {
    TProjektBench& bench = ProjektBench();
    if (!bench.Saved) {
        State.SkipWithError("the project was not saved");
        return;
    }
    const int64_t base = ProjektBenchStatusKB("VmRSS:");
    ProjektBenchResetPeak();
    for (auto _ : State)
        if (!bench.Projekt->SaveProjekt(&bench.Timeline))
            State.SkipWithError("save failed");
    ProjektBenchReport(State, base);
    State.counters["FileMB"] = double(QFile(bench.FileName).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_SaveProject100kCommands)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenProject100kCommands(benchmark::State& State) {
    TProjektBench& bench = ProjektBench();
    const int64_t base = ProjektBenchStatusKB("VmRSS:");
    ProjektBenchResetPeak();
    for (auto _ : State) {
        auto projekt = std::make_unique<TMehrSpurProjekt>(nullptr);
        TProjektBenchTimeline timeline;
        projekt->SetProjektDateiName(bench.FileName);
        if (!projekt->OpenProjekt(&timeline) ||
            projekt->CommandListManager()->CommandsCount() != ProjektBenchCommandCount)
            State.SkipWithError("open failed");
        State.PauseTiming();
        projekt.reset();
        State.ResumeTiming();
    }
    ProjektBenchReport(State, base);
}
BENCHMARK(BM_OpenProject100kCommands)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// The program's folders (the undo folder among them) lie in a temporary
// home, never in the user's.
int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toLocal8Bit());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
