// Opening and saving projects of 10,000 to 300,000 commands of the program's
// own classes (control markers and volume points), spread over tracks and
// all in one list: the time of each beside reading, and writing,
// syncing and renaming, the same bytes in the same run (the baselines the
// ratios of ./bench.sh refer to), and the peak memory each takes (the
// process's resident high-water mark, reset before each run, in MB beside the
// memory the show held before). An undo step of every command of a project
// of 100,000 commands is written and restored beside writing the bytes of
// its step file and reading them from two files (undoing an edit reads its
// after- and its before-step). With MARLITH_BENCH_QUICK set only the smallest
// project is measured.
//
// The open is also measured against general parsers of the same content:
// every section of the saved file as a JSON object of its keys and values
// (whole numbers as JSON numbers, every other value as a string), read from
// its file and parsed into a RapidJSON document and by simdjson's DOM
// parser. The open's goal is the RapidJSON document's time; simdjson's is
// printed beside it.
#include "audio/WaveCommands.h"
#include "control/Control_Commands.h"
#include "core/Datei_SectionItem.h"
#include "core/Global_StartupManager.h"
#include "core/Global_SyncThreadAccessManager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/project/Undo_Manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <simdjson.h>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace marlith;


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
    TProjektBench(int32_t ACount, bool AOneList) : Count(ACount) {
        FileName = Folder.path() + QStringLiteral("/Bench.KTR_Project_Quovanta_Veldt");
        Projekt = std::make_unique<TMehrSpurProjekt>(nullptr);
        Projekt->SetProjektDateiName(FileName);
        Projekt->ConnectToMehrSpurControl(&Timeline);
        TCommandListmanager* m = Projekt->CommandListManager();
        m->Enter_CS_CommandListManager(true);
        m->SetUpdateCommands_Mode(false);
        // The program's own classes: control markers (their ID a text) and
        // volume points (a volume on both sides). Every command is given
        // channel i % 8, which the markers use (channels of the control
        // track) and the volume points, which have none, leave. A marker has
        // the control track's one address 0; the volume points lie on wave
        // tracks 1 and 3. Neither has a length.
        for (int32_t i = 0; i < Count; ++i) {
            TCustomCommand* c;
            const bool control = AOneList || i % 2 == 0;
            if (control) {
                auto* k = NewCommand<TControlCommand>(m);
                k->SetID(QStringLiteral("Cue %1").arg(i));
                c = k;
            } else {
                auto* v = NewCommand<TWaveVolumeCommand>(m);
                const int32_t volume = (i % 100) * WaveCommandVolume_MAX / 100;
                v->SetVolumeL(volume);
                v->SetVolumeR(volume);
                c = v;
            }
            c->SetChannelNr(i % 8);
            c->SetAddress(control ? 0 : i % 4);
            c->SetStartZeit(int64_t(i) * 10000000);
        }
        m->SetUpdateCommands_Mode(true);
        m->Leave_CS_CommandListManager(true);
        Saved = Projekt->SaveProjekt(&Timeline);
        QFile f(FileName);
        if (f.open(QIODevice::ReadOnly))
            Bytes = f.readAll();
        Json = ProjektBenchJson(Bytes);
        JsonFileName = Folder.path() + QStringLiteral("/Bench.json");
        QFile j(JsonFileName);
        if (!j.open(QIODevice::WriteOnly) || j.write(Json.data(), qint64(Json.size())) != qint64(Json.size()))
            Json.clear();
    }
    // The section file's content as JSON (UTF-8): one object per section,
    // in file order, of its keys and values.
    static std::string ProjektBenchJson(const QByteArray& Utf16) {
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(Utf16.constData()),
                                                Utf16.size() / 2);
        std::string out = "{";
        bool firstSection = true, firstItem = true;
        const auto quoted = [&out](QStringView Text) {
            out += '"';
            for (const char c : Text.toUtf8()) {
                if (c == '"' || c == '\\') {
                    out += '\\';
                    out += c;
                } else if (static_cast<unsigned char>(c) < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
                    out += escape;
                } else {
                    out += c;
                }
            }
            out += '"';
        };
        for (const QStringView line : QStringView(text).split(u"\r\n", Qt::SkipEmptyParts)) {
            if (line.startsWith(u'[')) {
                out += firstSection ? "" : "},";
                firstSection = false;
                firstItem = true;
                quoted(line.mid(1, line.size() - 2));
                out += ":{";
                continue;
            }
            const qsizetype eq = line.indexOf(u'=');
            const QStringView key = eq < 0 ? line : line.left(eq);
            const QStringView value = eq < 0 ? line : line.mid(eq + 1);
            out += firstItem ? "" : ",";
            firstItem = false;
            quoted(key);
            out += ':';
            bool number = false;
            (void)value.toLongLong(&number);
            if (number && !value.startsWith(u'+') && !value.startsWith(u' '))
                out += value.toLatin1().toStdString();
            else
                quoted(value);
        }
        out += firstSection ? "}" : "}}";
        return out;
    }
    int32_t Count;
    QTemporaryDir Folder;
    TProjektBenchTimeline Timeline;
    std::unique_ptr<TMehrSpurProjekt> Projekt;
    QString FileName;
    QByteArray Bytes;
    std::string Json;
    QString JsonFileName;
    bool Saved = false;
};

TSyncThreadAccessManager& ProjektBenchAccess() {
    static TSyncThreadAccessManager* manager = [] {
        auto* m = new TSyncThreadAccessManager();
        SetCommandListAccessManagerForTesting(m);
        SetPlaybackAccessManagerForTesting(m);
        ApplicationInactive.store(false);
        // As the running program binds them: the control manager binds the
        // control track's classes, the wave track the clip and the volume
        // point.
        RegisterCommandClasses();
        RegisterControlCommandClasses();
        RegisterCommandClass(TWaveReferenceCommand::Class());
        RegisterCommandClass(TWaveVolumeCommand::Class());
        return m;
    }();
    return *manager;
}

// The project of the benchmarks now running. Never destroyed at exit: the
// program's statics it uses may be gone by then.
TProjektBench* ProjektBenchCurrent = nullptr;

// One project per size and layout, made when first asked for; only one is
// kept at a time so that the large ones do not add up.
TProjektBench& ProjektBench(int32_t Count, bool OneList) {
    ProjektBenchAccess();
    static bool benchOneList = false;
    TProjektBench*& bench = ProjektBenchCurrent;
    if (!bench || bench->Count != Count || benchOneList != OneList) {
        delete bench;
        bench = new TProjektBench(Count, OneList);
        benchOneList = OneList;
    }
    return *bench;
}

// The folder of the project kept alive goes once the benchmarks have run
// (the project itself stays: it is never destroyed).
void ProjektBenchRemoveFolder() {
    if (ProjektBenchCurrent)
        ProjektBenchCurrent->Folder.remove();
}

QString ProjektBenchName(const char* What, int32_t Count, bool OneList) {
    return QStringLiteral("%1/%2/%3").arg(QLatin1String(What)).arg(Count).arg(OneList ? "one_list" : "tracks");
}

void ProjektBenchReport(benchmark::State& State, int64_t BaseKB, int32_t Count) {
    State.counters["PeakMB"] = double(ProjektBenchStatusKB("VmHWM:")) / 1024.0;
    State.counters["ShowMB"] = double(BaseKB) / 1024.0;
    State.counters["Commands"] = Count;
    State.counters["PerCommand"] =
        benchmark::Counter(double(Count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void ProjektBenchSave(benchmark::State& State, int32_t Count, bool OneList) {
    TProjektBench& bench = ProjektBench(Count, OneList);
    if (!bench.Saved) {
        State.SkipWithError("the project was not saved");
        return;
    }
    State.SetLabel(("baseline=" + ProjektBenchName("WriteSyncRename", Count, OneList) + "@1.2").toStdString());
    const int64_t base = ProjektBenchStatusKB("VmRSS:");
    ProjektBenchResetPeak();
    for (auto _ : State)
        if (!bench.Projekt->SaveProjekt(&bench.Timeline))
            State.SkipWithError("save failed");
    ProjektBenchReport(State, base, Count);
    State.counters["FileMB"] = double(QFile(bench.FileName).size()) / (1024.0 * 1024.0);
}

void ProjektBenchOpen(benchmark::State& State, int32_t Count, bool OneList) {
    TProjektBench& bench = ProjektBench(Count, OneList);
    // The goal: at most the RapidJSON document of the same content.
    State.SetLabel(("baseline=" + ProjektBenchName("RapidJsonDom", Count, OneList) + "@1.0 baseline=" +
                    ProjektBenchName("SimdJsonDom", Count, OneList) + " baseline=" +
                    ProjektBenchName("ReadBytes", Count, OneList))
                       .toStdString());
    const auto open = [&](std::unique_ptr<TMehrSpurProjekt>& Projekt, TProjektBenchTimeline& Timeline) {
        Projekt = std::make_unique<TMehrSpurProjekt>(nullptr);
        Projekt->SetProjektDateiName(bench.FileName);
        return Projekt->OpenProjekt(&Timeline) && Projekt->CommandListManager()->CommandsCount() == Count;
    };
    // One open before the timed ones, as the baselines read and parse once
    // before they are timed: all of them then fill memory they had before.
    {
        std::unique_ptr<TMehrSpurProjekt> projekt;
        TProjektBenchTimeline timeline;
        if (!open(projekt, timeline)) {
            State.SkipWithError("open failed");
            return;
        }
    }
    const int64_t base = ProjektBenchStatusKB("VmRSS:");
    ProjektBenchResetPeak();
    int64_t heldKB = 0;
    for (auto _ : State) {
        std::unique_ptr<TMehrSpurProjekt> projekt;
        TProjektBenchTimeline timeline;
        if (!open(projekt, timeline))
            State.SkipWithError("open failed");
        State.PauseTiming();
        heldKB = std::max(heldKB, ProjektBenchStatusKB("VmRSS:"));
        projekt.reset();
        State.ResumeTiming();
    }
    ProjektBenchReport(State, base, Count);
    // The process's peak during the opens: at most what the opened project
    // holds plus the file's size. Compared as the peak itself, never zero:
    // a peak no higher than what is held is the best an open can do, and a
    // goal is met only by a measured value above zero.
    const double fileMB = double(bench.Bytes.size()) / (1024.0 * 1024.0);
    State.counters["HeldMB"] = double(heldKB) / 1024.0;
    State.counters["OpenPeakMB"] = double(ProjektBenchStatusKB("VmHWM:")) / 1024.0;
    State.counters["FileMB"] = fileMB;
    State.counters["goal_max_OpenPeakMB"] = double(heldKB) / 1024.0 + fileMB;
}

// The baselines: the project's bytes read into memory; the same bytes
// written to a new file, synced and renamed over another, and the folder
// synced (as a save does, so that the rename survives a crash).
// The bytes are read into one buffer kept over the runs and filled once
// before they are timed, as the open reads into blocks it keeps for the next
// file: a new buffer for each read would time the allocator instead (from
// 32 MB on, every read maps fresh pages that the kernel has to clear, which
// costs ten times the copy; below that, only the first read does, which a
// few runs then average in).
// Several files are read one after the other, each into a buffer of its own.
void ProjektBenchReadFiles(benchmark::State& State, const QStringList& FileNames, qsizetype Size) {
    std::vector<QByteArray> buffers(size_t(FileNames.size()), QByteArray(Size, Qt::Uninitialized));
    const auto readAll = [&] {
        for (qsizetype i = 0; i < FileNames.size(); ++i) {
            QByteArray& buffer = buffers[size_t(i)];
            QFile f(FileNames[i]);
            if (!f.open(QIODevice::ReadOnly) || f.read(buffer.data(), buffer.size()) != Size || !f.atEnd())
                return false;
        }
        return true;
    };
    if (!readAll()) {
        State.SkipWithError("read failed");
        return;
    }
    for (auto _ : State)
        if (!readAll())
            State.SkipWithError("read failed");
}
void ProjektBenchReadFile(benchmark::State& State, const QString& FileName, qsizetype Size) {
    ProjektBenchReadFiles(State, QStringList{FileName}, Size);
}

void ProjektBenchReadBytes(benchmark::State& State, int32_t Count, bool OneList) {
    TProjektBench& bench = ProjektBench(Count, OneList);
    ProjektBenchReadFile(State, bench.FileName, bench.Bytes.size());
}

// The JSON form of the project read from its file into a buffer kept over
// the runs and parsed into a RapidJSON document (a new one each time, as the
// open makes a new project).
void ProjektBenchRapidJsonDom(benchmark::State& State, int32_t Count, bool OneList) {
    TProjektBench& bench = ProjektBench(Count, OneList);
    std::vector<char> buffer(bench.Json.size() + 1);
    const QByteArray name = QFile::encodeName(bench.JsonFileName);
    const auto parse = [&] {
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        const ssize_t got = fd >= 0 ? ::read(fd, buffer.data(), bench.Json.size()) : -1;
        if (fd >= 0)
            ::close(fd);
        if (got != ssize_t(bench.Json.size()))
            return size_t(0);
        buffer[size_t(got)] = 0;
        rapidjson::Document document;
        document.Parse(buffer.data(), size_t(got));
        return document.HasParseError() || !document.IsObject() ? size_t(0) : size_t(document.MemberCount());
    };
    if (bench.Json.empty() || parse() == 0) {
        State.SkipWithError("the JSON form was not parsed");
        return;
    }
    for (auto _ : State)
        benchmark::DoNotOptimize(parse());
    State.counters["JsonMB"] = double(bench.Json.size()) / (1024.0 * 1024.0);
}

// The same by simdjson's DOM parser, reused over the runs as it is meant to be.
void ProjektBenchSimdJsonDom(benchmark::State& State, int32_t Count, bool OneList) {
    TProjektBench& bench = ProjektBench(Count, OneList);
    simdjson::padded_string buffer(bench.Json.size());
    simdjson::dom::parser parser;
    const QByteArray name = QFile::encodeName(bench.JsonFileName);
    const auto parse = [&] {
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        const ssize_t got = fd >= 0 ? ::read(fd, buffer.data(), bench.Json.size()) : -1;
        if (fd >= 0)
            ::close(fd);
        if (got != ssize_t(bench.Json.size()))
            return size_t(0);
        simdjson::dom::object root;
        if (parser.parse(buffer).get(root) != simdjson::SUCCESS)
            return size_t(0);
        return root.size();
    };
    if (bench.Json.empty() || parse() == 0) {
        State.SkipWithError("the JSON form was not parsed");
        return;
    }
    for (auto _ : State)
        benchmark::DoNotOptimize(parse());
}

void ProjektBenchWriteSyncRename(benchmark::State& State, int32_t Count, bool OneList) {
    TProjektBench& bench = ProjektBench(Count, OneList);
    const QByteArray temp = QFile::encodeName(bench.Folder.path() + QStringLiteral("/raw.tmp"));
    const QByteArray target = QFile::encodeName(bench.Folder.path() + QStringLiteral("/raw.bin"));
    const QByteArray folder = QFile::encodeName(bench.Folder.path());
    for (auto _ : State) {
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool ok = fd >= 0 && ::write(fd, bench.Bytes.constData(), size_t(bench.Bytes.size())) == bench.Bytes.size();
        ok = fd >= 0 && ::fsync(fd) == 0 && ok;
        if (fd >= 0)
            ::close(fd);
        ok = ok && ::rename(temp.constData(), target.constData()) == 0;
        const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ok = dir >= 0 && ::fsync(dir) == 0 && ok;
        if (dir >= 0)
            ::close(dir);
        if (!ok)
            State.SkipWithError("write failed");
    }
}

// The baselines: the bytes of the newest step file written to a new file and
// closed (steps are not synced), and read back into memory from two files
// (the two steps a restore reads).
QByteArray ProjektBenchUndoStepBytes(TProjektBench& Bench) {
    TUndo_Manager* undo = Bench.Projekt->UndoManager();
    if (undo->CurrentMerkenBeforeFileName().isEmpty() || !QFile::exists(undo->CurrentMerkenBeforeFileName()))
        undo->Merken(QStringLiteral("bench"), true, false, false);
    QFile f(undo->CurrentMerkenBeforeFileName());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An undo step holding every command (nothing is selected, so the step
// takes them all): written as a before- and an after-step, then restored by
// undoing and redoing in turn. One undo or redo of an edit reads both of its
// steps (undo: the after-step, then the before-step; redo the other way
// round), as its raw read does.
void ProjektBenchUndoWrite(benchmark::State& State, int32_t Count) {
    TProjektBench& bench = ProjektBench(Count, false);
    TUndo_Manager* undo = bench.Projekt->UndoManager();
    State.SetLabel(("baseline=" + ProjektBenchName("UndoStepRawWrite", Count, false)).toStdString());
    bool before = true;
    for (auto _ : State) {
        undo->Merken(QStringLiteral("bench"), before, false, false);
        before = !before;
    }
    if (undo->UndoCount() < 2)
        State.SkipWithError("no undo step was recorded");
    State.counters["StepMB"] = double(ProjektBenchUndoStepBytes(bench).size()) / (1024.0 * 1024.0);
}

void ProjektBenchUndoRestore(benchmark::State& State, int32_t Count) {
    TProjektBench& bench = ProjektBench(Count, false);
    TUndo_Manager* undo = bench.Projekt->UndoManager();
    State.SetLabel(("baseline=" + ProjektBenchName("UndoStepRawRead", Count, false) + "@5").toStdString());
    if (!undo->CanUndo()) {
        undo->Merken(QStringLiteral("bench"), true, false, false);
        undo->Merken(QStringLiteral("bench"), false, false, false);
    }
    // One undo and redo before the timed ones, as the raw read fills its
    // buffers once before it is timed: the first restore maps the memory
    // its staged records keep for the next.
    if (!undo->Undo(1, true) || !undo->Redo(1)) {
        State.SkipWithError("the step was not restored");
        return;
    }
    bool undoNext = true;
    for (auto _ : State) {
        if (!(undoNext ? undo->Undo(1, true) : undo->Redo(1)) ||
            bench.Projekt->CommandListManager()->CommandsCount() != Count)
            State.SkipWithError("the step was not restored");
        undoNext = !undoNext;
    }
}

void ProjektBenchUndoRawWrite(benchmark::State& State, int32_t Count) {
    TProjektBench& bench = ProjektBench(Count, false);
    const QByteArray bytes = ProjektBenchUndoStepBytes(bench);
    const QByteArray target = QFile::encodeName(bench.Folder.path() + QStringLiteral("/raw.step"));
    for (auto _ : State) {
        const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool ok = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
        if (fd >= 0)
            ::close(fd);
        if (!ok || bytes.isEmpty())
            State.SkipWithError("write failed");
    }
}

// The bytes of the two steps of an edit, each read from a file of its own.
void ProjektBenchUndoRawRead(benchmark::State& State, int32_t Count) {
    TProjektBench& bench = ProjektBench(Count, false);
    const QByteArray bytes = ProjektBenchUndoStepBytes(bench);
    QStringList targets;
    for (const char* name : {"/raw.before.step", "/raw.after.step"}) {
        targets << bench.Folder.path() + QLatin1String(name);
        QFile out(targets.back());
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
            State.SkipWithError("write failed");
            return;
        }
    }
    ProjektBenchReadFiles(State, targets, bytes.size());
}

void ProjektBenchRegister(bool Quick) {
    const std::vector<int32_t> counts = Quick ? std::vector<int32_t>{2000} : std::vector<int32_t>{10000, 100000, 300000};
    for (const bool oneList : {false, true})
        for (const int32_t count : counts) {
            const auto name = [&](const char* What) { return ProjektBenchName(What, count, oneList).toStdString(); };
            const int64_t iterations = Quick ? 1 : (count >= 300000 ? 2 : 3);
            benchmark::RegisterBenchmark(name("ReadBytes").c_str(), ProjektBenchReadBytes, count, oneList)
                ->Unit(benchmark::kMillisecond)->Iterations(iterations * 3);
            benchmark::RegisterBenchmark(name("RapidJsonDom").c_str(), ProjektBenchRapidJsonDom, count, oneList)
                ->Unit(benchmark::kMillisecond)->Iterations(iterations * 3);
            benchmark::RegisterBenchmark(name("SimdJsonDom").c_str(), ProjektBenchSimdJsonDom, count, oneList)
                ->Unit(benchmark::kMillisecond)->Iterations(iterations * 3);
            benchmark::RegisterBenchmark(name("Open").c_str(), ProjektBenchOpen, count, oneList)
                ->Unit(benchmark::kMillisecond)->Iterations(iterations);
            benchmark::RegisterBenchmark(name("WriteSyncRename").c_str(), ProjektBenchWriteSyncRename, count, oneList)
                ->Unit(benchmark::kMillisecond)->Iterations(iterations * 3);
            benchmark::RegisterBenchmark(name("Save").c_str(), ProjektBenchSave, count, oneList)
                ->Unit(benchmark::kMillisecond)->Iterations(iterations);
        }
    const int32_t undoCount = Quick ? 2000 : 100000;
    const auto undoName = [&](const char* What) { return ProjektBenchName(What, undoCount, false).toStdString(); };
    const int64_t undoIterations = Quick ? 2 : 4;
    benchmark::RegisterBenchmark(undoName("UndoStepWrite").c_str(), ProjektBenchUndoWrite, undoCount)
        ->Unit(benchmark::kMillisecond)->Iterations(undoIterations);
    benchmark::RegisterBenchmark(undoName("UndoStepRawWrite").c_str(), ProjektBenchUndoRawWrite, undoCount)
        ->Unit(benchmark::kMillisecond)->Iterations(undoIterations * 2);
    benchmark::RegisterBenchmark(undoName("UndoStepRestore").c_str(), ProjektBenchUndoRestore, undoCount)
        ->Unit(benchmark::kMillisecond)->Iterations(undoIterations);
    benchmark::RegisterBenchmark(undoName("UndoStepRawRead").c_str(), ProjektBenchUndoRawRead, undoCount)
        ->Unit(benchmark::kMillisecond)->Iterations(undoIterations * 2);
}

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
    ProjektBenchRegister(qEnvironmentVariableIsSet("MARLITH_BENCH_QUICK"));
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ProjektBenchRemoveFolder();
    return 0;
}
