// The project file: one section text file with the header section, the
// project settings, "Global_Settings", one "TrackInfos_<n>" section per track,
// "Project_Globals" and one "Command_<n>" section per command, written and read
// in that order.

#include "core/Datei_SectionItem.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "core/MessageBox.h"
#include "core/PasswordHash.h"
#include "core/ProgressDialog_Hook.h"
#include "core/Versions_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_Conversion.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/project/ProjektSettings.h"
#include "model/project/Undo_Manager.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace marlith {

namespace {

// Only one project opens at a time in the program.
std::atomic<bool> ProjektDateiOpenRunning{false};

constexpr int ProjektDateiVkEscape = 0x1B;
constexpr int64_t ProjektDateiRendererWaitMS = 30000;
constexpr uint32_t ProjektDateiPlaybackWaitMS = 10000;
// Files of this layout version and older store times as samples.
constexpr double ProjektDateiLastSampleTimesVersion = 4.53;
// Files before this layout store their commands per class and address.
constexpr double ProjektDateiFirstCommandSectionsVersion = 4.14;
// Files before these layouts hold scene commands of an older meaning.
constexpr double ProjektDateiFirstRebuiltLoadObjectVersion = 4.09;
constexpr double ProjektDateiFirstNewDefaultsVersion = 5.1;
// Files of this layout and older number the D-VEX devices otherwise.
constexpr double ProjektDateiLastOldDVEXVersion = 1.3;
// The smallest command section ("[Command_0]", "Type=0"): a count that the
// file cannot hold is damaged.
constexpr int64_t ProjektDateiMinSectionBytes = 20;
// Windows file time of 1970-01-01 (100-ns units since 1601-01-01).
constexpr int64_t ProjektDateiUnixEpochFileTime = 116444736000000000LL;
// Long writes move the progress window at most this often.
constexpr int64_t ProjektDateiProgressEveryMS = 500;

const QString ProjektDateiGlobals = QStringLiteral("Global_Settings");

QString ProjektDateiHeader() {
    return QLatin1String(ProjektDateiHeaderSection);
}

// The Escape key is down or was pressed since the last query.
bool ProjektDateiEscapePressed() {
    return (GetAsyncKeyStateIfActive(ProjektDateiVkEscape) & 0x8001) != 0;
}

// "Command_" + the index, made without formatting (every command of a
// project is read and written under its own section), into Name: a name
// no other string shares keeps its memory.
void ProjektDateiCommandSection(int64_t Index, QString& Name) {
    constexpr qsizetype prefix = 8;
    char digits[24] = {};
    const qsizetype n = std::to_chars(digits, digits + sizeof digits, Index).ptr - digits;
    // The name before mostly has as many digits: no new size then.
    if (Name.size() != prefix + n || !Name.isDetached())
        Name.resize(prefix + n);
    char16_t* out = reinterpret_cast<char16_t*>(Name.data());
    std::memcpy(out, u"Command_", prefix * sizeof(char16_t));
    for (qsizetype i = 0; i < n; ++i)
        out[prefix + i] = char16_t(digits[i]);
}

QString ProjektDateiCommandSection(int64_t Index) {
    QString name;
    ProjektDateiCommandSection(Index, name);
    return name;
}

// Whether the file's last bytes end a line, as every file the program
// writes does (UTF-16 and 8-bit files alike); a file cut while it was
// written or copied ends inside a line.
bool ProjektDateiEndsWithLineBreak(const QString& FileName) {
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly) || f.size() == 0)
        return true;
    const qint64 n = std::min<qint64>(f.size(), 2);
    if (!f.seek(f.size() - n))
        return true;
    const QByteArray tail = f.read(n);
    const auto lineBreak = [](char C) { return C == '\r' || C == '\n'; };
    return (tail.size() == 2 && tail.at(1) == '\0' && lineBreak(tail.at(0))) || lineBreak(tail.back());
}

int64_t ProjektDateiNowAsFileTime() {
    return QDateTime::currentMSecsSinceEpoch() * 10000 + ProjektDateiUnixEpochFileTime;
}

// A save's commands go in batches of this many; the threads that build
// their sections are at most this many besides the saving one.
constexpr int32_t ProjektDateiSaveBatch = 256;
constexpr unsigned ProjektDateiMaxSaveWorkers = 4;
// The section written just before the first command's.
const QString ProjektDateiProjectGlobals = QStringLiteral("Project_Globals");

std::atomic<int> ProjektDateiSaveWorkersForTesting{-1};
std::atomic<int64_t> ProjektDateiPiecesOfLastSave{0};

// None on a machine of one core.
int ProjektDateiSaveWorkers() {
    const int forced = ProjektDateiSaveWorkersForTesting.load();
    if (forced >= 0)
        return std::min(forced, int(ProjektDateiMaxSaveWorkers));
    const unsigned cores = std::thread::hardware_concurrency();
    return cores <= 1 ? 0 : int(std::min(cores - 1, ProjektDateiMaxSaveWorkers));
}

// The section the command before First ends in when it writes only its
// own (the project's globals before the first command).
QString ProjektDateiSectionBefore(int32_t First) {
    return First == 0 ? ProjektDateiProjectGlobals : ProjektDateiCommandSection(First - 1);
}

// The sections of a save's commands built on worker threads while the
// saving thread adds them to the file in order: each batch of consecutive
// commands goes into a piece of its own (a section file in memory), begun
// as if the command before it had written its own section last. The
// saving thread writes itself the batches no worker may take (a deleted
// command, a class whose lines are written on the saving thread only), the
// next one when no worker has begun it yet, and any whose piece began
// after another section than the file's. At most
// Window pieces are ahead of the file. The commands are only read, under
// the saving thread's hold of the command lists, which it keeps until End
// has returned (no worker is in a batch then).
//
// One set of threads and pieces serves every save of the process, one
// save at a time: the pieces keep their memory, so that a save fills no
// fresh pages, and a thread waits for the next save for a second before it
// ends (saves in a row start no threads; none stays once the program is
// at rest).
class TProjektSaveBuilders {
public:
    struct TSlot {
        TSectionItemDatei Piece;
        size_t Batch = SIZE_MAX; // the batch whose piece is ready in it
        std::exception_ptr Error;
    };
    static constexpr size_t Window = size_t(ProjektDateiMaxSaveWorkers) * 4;
    static constexpr std::chrono::milliseconds IdleEnd{1000};

    // Never destroyed: a thread may still be waiting when the process ends.
    static TProjektSaveBuilders& Shared() {
        static TProjektSaveBuilders* builders = new TProjektSaveBuilders();
        return *builders;
    }
    TProjektSaveBuilders(const TProjektSaveBuilders&) = delete;
    TProjektSaveBuilders& operator=(const TProjektSaveBuilders&) = delete;

    // Takes the builders for one save (false while another save has them)
    // and sets Workers of them to build the batches OnWorker marks.
    bool Begin(const std::vector<TCustomCommand*>& Commands, const std::vector<char>& OnWorker, int Workers,
               bool NoteSections) {
        if (!fInUse.try_lock())
            return false;
        {
            std::lock_guard guard(fLock);
            try {
                for (; fThreads < Workers; ++fThreads)
                    std::thread([this] { Run(); }).detach();
            } catch (const std::system_error&) {
                // No more threads now: the save goes on with those there are.
            }
            if (fThreads == 0) {
                fInUse.unlock();
                return false;
            }
            for (TSlot& slot : fSlots) {
                slot.Batch = SIZE_MAX;
                slot.Error = nullptr;
            }
            fCommands = &Commands;
            fOnWorker = &OnWorker;
            fWorkers = std::min(Workers, fThreads);
            fNoteSections = NoteSections;
            fNext = 0;
            fAppended = 0;
            fTaken = 0;
        }
        fChanged.notify_all();
        return true;
    }
    // Batch B's piece once built (B is one the workers take), or nullptr
    // when no worker has begun it yet: the saving thread then writes it
    // itself rather than wait (once the workers have taken a batch each,
    // so that every worker has a part in the save).
    TSlot* WaitOrTake(size_t B) {
        TSlot& slot = fSlots[B % Window];
        std::unique_lock guard(fLock);
        if (fNext == B && slot.Batch != B && fTaken >= fWorkers) {
            ++fNext;
            return nullptr;
        }
        fChanged.wait(guard, [&] { return slot.Batch == B; });
        return &slot;
    }
    // Batch B is in the file: its slot is free for a later one.
    void Done(size_t B) {
        {
            std::lock_guard guard(fLock);
            fAppended = B + 1;
        }
        fChanged.notify_all();
    }
    // Ends the save's use: waits until no worker is in a batch any more.
    void End() {
        {
            std::unique_lock guard(fLock);
            fCommands = nullptr;
            fOnWorker = nullptr;
            fChanged.wait(guard, [&] { return fBusy == 0; });
        }
        for (TSlot& slot : fSlots)
            slot.Piece.EndPiece();
        fInUse.unlock();
    }

private:
    TProjektSaveBuilders() = default;
    // The next batch a worker may take, or SIZE_MAX.
    size_t NextBatch() {
        if (!fOnWorker || fBusy >= fWorkers)
            return SIZE_MAX;
        const std::vector<char>& onWorker = *fOnWorker;
        while (fNext < onWorker.size() && !onWorker[fNext])
            ++fNext;
        return fNext < onWorker.size() && fNext < fAppended + Window ? fNext : SIZE_MAX;
    }
    void Run() {
        QString names[2];
        std::unique_lock guard(fLock);
        for (;;) {
            if (!fChanged.wait_for(guard, IdleEnd, [&] { return NextBatch() != SIZE_MAX; })) {
                // Only between saves: the thread of a save's batches does
                // not end before the save has ended.
                if (!fOnWorker) {
                    --fThreads;
                    return;
                }
                continue;
            }
            const size_t b = fNext++;
            ++fBusy;
            ++fTaken;
            const std::vector<TCustomCommand*>& commands = *fCommands;
            const bool noteSections = fNoteSections;
            guard.unlock();
            TSlot& slot = fSlots[b % Window];
            const int32_t first = int32_t(b) * ProjektDateiSaveBatch;
            const int32_t end = std::min<int32_t>(first + ProjektDateiSaveBatch, int32_t(commands.size()));
            slot.Piece.BeginPiece(ProjektDateiSectionBefore(first), noteSections);
            std::exception_ptr error;
            try {
                for (int32_t k = first; k < end; ++k) {
                    QString& name = names[k & 1];
                    ProjektDateiCommandSection(k, name);
                    commands[size_t(k)]->WriteData(slot.Piece, name);
                }
            } catch (...) {
                error = std::current_exception();
            }
            guard.lock();
            slot.Error = error;
            slot.Batch = b;
            --fBusy;
            fChanged.notify_all();
        }
    }

    std::mutex fInUse;
    std::mutex fLock;
    std::condition_variable fChanged;
    TSlot fSlots[Window];
    const std::vector<TCustomCommand*>* fCommands = nullptr;
    const std::vector<char>* fOnWorker = nullptr;
    int fWorkers = 0;
    bool fNoteSections = false;
    size_t fNext = 0;
    size_t fAppended = 0;
    int fBusy = 0;
    int fTaken = 0; // batches the workers took in this save
    int fThreads = 0;
};

// The save's use of the shared builders, ended however the save ends.
class TProjektSaveBuildersUse {
public:
    TProjektSaveBuildersUse() = default;
    ~TProjektSaveBuildersUse() { End(); }
    TProjektSaveBuildersUse(const TProjektSaveBuildersUse&) = delete;
    TProjektSaveBuildersUse& operator=(const TProjektSaveBuildersUse&) = delete;
    bool Begin(const std::vector<TCustomCommand*>& Commands, const std::vector<char>& OnWorker, int Workers,
               bool NoteSections) {
        fBuilders = TProjektSaveBuilders::Shared().Begin(Commands, OnWorker, Workers, NoteSections)
                        ? &TProjektSaveBuilders::Shared()
                        : nullptr;
        return fBuilders != nullptr;
    }
    void End() {
        if (fBuilders)
            std::exchange(fBuilders, nullptr)->End();
    }
    TProjektSaveBuilders* operator->() const { return fBuilders; }
    explicit operator bool() const { return fBuilders != nullptr; }

private:
    TProjektSaveBuilders* fBuilders = nullptr;
};

// The release steps of an open, in reverse order of the takes.
class TProjektOpenFlag {
public:
    TProjektOpenFlag() : fOwned(!ProjektDateiOpenRunning.exchange(true)) {}
    ~TProjektOpenFlag() {
        if (fOwned)
            ProjektDateiOpenRunning.store(false);
    }
    TProjektOpenFlag(const TProjektOpenFlag&) = delete;
    TProjektOpenFlag& operator=(const TProjektOpenFlag&) = delete;
    bool Owned() const { return fOwned; }

private:
    bool fOwned;
};

} // namespace

bool MehrSpurProjekt_OpenRunning() {
    return ProjektDateiOpenRunning.load();
}

void SetProjektSaveWorkersForTesting(int Count) {
    ProjektDateiSaveWorkersForTesting.store(Count);
}

int64_t ProjektSavePiecesForTesting() {
    return ProjektDateiPiecesOfLastSave.load();
}

// ---------------------------------------------------------------------------
// Open

bool TMehrSpurProjekt::OpenProjekt(TMehrSpurControlView* Control) {
    TGlobalMediaManager* media = GlobalMediaManager();
    if (ProjektDateiOpenRunning.load() || (media && (media->IsMacroLoading() || media->IsProjectSaving())))
        return false;
    // One open at a time, for the whole open: its questions included, so
    // that nothing the program does meanwhile takes the half-read project
    // for a whole one.
    TProjektOpenFlag openFlag;
    if (!openFlag.Owned())
        return false;
    const int64_t t0 = ProgramClockMS();
    const QString name = DataFileName();
    CommandListManager_Log(QStringLiteral("OpenProject: ") + name + QStringLiteral("..."));
    bool result = false;
    // A new project's tracks are asked before the locks are taken.
    if (!FNewProjektAsked && !FileExistsFollowLink(FProjektDatei->DateiName()) && Control &&
        Control->IsMehrSpurControl())
        AskNewProjektTracks();
    // The open under its locks; a question it needs is asked after they are
    // given back, and the open then runs again with the answer (or, for a
    // question while the commands are read, goes on where it stopped).
    FReadWithoutVersion.reset();
    FReadWithoutVersionDue = false;
    FOpenRefusedNotice.clear();
    FCommandReading.reset();
    FLoadQuestion = TOpenLoadQuestion();
    FGoOnPastErrorsUpTo = -1;
    const bool callerAsks = CallerAsksOpenQuestions(FReadWithoutVersion, FGoOnPastErrorsUpTo);
    FLoadQuestionsToCaller = callerAsks;
    // Resume: the command reading goes on. False when the locks were not had.
    auto openLocked = [&](bool Resume) {
        bool ran = false;
        if (TGlobalMediaManager::EnterCriticalSection_Playback(true, ProjektDateiPlaybackWaitMS)) {
            TShowModelServices& services = ShowModelServices();
            FKTR_NET_Client_Mode = services.NETClientEnabled();
            if (media)
                media->SetUpdateDevices(false);
            std::unique_lock projektDatei(CS_ProjektDateiAccess, ProjektDateiAccessWait);
            if (projektDatei.owns_lock()) {
                if (media) {
                    if (!Resume)
                        media->SetIsModifiedWhileLoading(false);
                    media->SetIsProjectLoading(true);
                }
                if (FCommandListManager->Enter_CS_CommandListManager(true)) {
                    ran = true;
                    if (Resume) {
                        result = OpenProjekt_ReadCommands_Locked(Control);
                    } else {
                        double version = 0.0;
                        result = OpenProjekt_Locked(Control, t0, version);
                    }
                    FCommandListManager->UpdateLists(false, true);
                    FCommandListManager->Leave_CS_CommandListManager(true);
                }
                projektDatei.unlock();
                if (media) {
                    media->SetIsProjectLoading(false);
                    media->Reset_Actuals(false);
                }
            } else {
                CommandListManager_Log(QStringLiteral("OpenProject: ") + name +
                                       QStringLiteral("...refused: the project file is in use"));
            }
            TGlobalMediaManager::LeaveCriticalSection_Playback(true);
            if (media)
                media->SetUpdateDevices(true);
            if (result) {
                FCommandListManager->SetCommandsAddressesChanged(true);
                SetFileDirty(media && media->IsModifiedWhileLoading());
                FKeptUndoPlace = UndoPlace();
                if (services.NETClientEnabled())
                    services.Request_DevicesONOFFStatus();
            }
            if (media && !CommandReadingAsks()) {
                if (result)
                    FLoadReport.FilesFoundElsewhere = media->FilesFoundElsewhereWhileLoading();
                media->SetIsModifiedWhileLoading(false);
            }
        }
        return ran;
    };
    openLocked(false);
    if (callerAsks) {
        HandOpenQuestionsToCaller(std::exchange(FReadWithoutVersionDue, false),
                                  std::exchange(FOpenRefusedNotice, QString()),
                                  std::exchange(FLoadQuestion, TOpenLoadQuestion()));
    } else if (std::exchange(FReadWithoutVersionDue, false)) {
        FReadWithoutVersion = AskReadWithoutVersion();
        openLocked(false);
    }
    // The questions of the command reading, each asked with no lock held.
    while (CommandReadingAsks()) {
        FCommandReading->Aborted = !AskOpenLoadQuestion(std::exchange(FLoadQuestion, TOpenLoadQuestion())) ||
                                   ApplicationInactive.load() || ApplicationTerminating.load();
        if (!openLocked(true)) {
            // Without its locks the reading cannot go on: it ends as
            // aborted, under the command lists alone.
            CommandListManager_Log(QStringLiteral("OpenProject: ") + name +
                                   QStringLiteral("...aborted: the locks were not had again after the question"));
            FCommandReading->Aborted = true;
            if (FCommandListManager->Enter_CS_CommandListManager(true)) {
                result = OpenProjekt_ReadCommands_Locked(Control);
                FCommandListManager->Leave_CS_CommandListManager(true);
            }
            FCommandReading.reset();
        }
    }
    FCommandReading.reset();
    // Escape in the older per-class layout ends its open (that reading
    // cannot go on where it stopped); only the project list opens again.
    FLoadQuestion = TOpenLoadQuestion();
    FReadWithoutVersion.reset();
    if (!FOpenRefusedNotice.isEmpty())
        ShowOpenRefusedNotice(std::exchange(FOpenRefusedNotice, QString()));
    // Answers the open did not use (it did not get its locks) are not kept.
    FNewProjektAsked = false;
    FNewProjektAnswers.reset();
    CommandListManager_Log(QStringLiteral("OpenProject: ") + name + QStringLiteral("...OK (in ") +
                           ProjektElapsedText(ProgramClockMS() - t0) + QLatin1Char(')'));
    return result;
}

bool TMehrSpurProjekt::CommandReadingAsks() const {
    return FCommandReading && FLoadQuestion.Kind != TOpenLoadQuestionKind::None;
}

bool TMehrSpurProjekt::OpenProjekt_Locked(TMehrSpurControlView* Control, int64_t T0, double& Version) {
    TShowModelServices& services = ShowModelServices();
    TGlobalMediaManager* media = GlobalMediaManager();
    TSectionItemDatei& file = *FProjektDatei;
    const QString name = DataFileName();
    ProjektDateiEscapePressed();
    if (!Control || !Control->IsMehrSpurControl())
        return false;

    TCursorScope cursor(crHourGlass);
    TBusyScope busy;
    bool result = true;
    FNETEdit_BaseLevelEndungsIndex = 0;
    FNETEdit_BaseLevelUndoCount = 0;
    ConnectToMehrSpurControl(Control);
    TProjektSettingsClass* settings = Control->ProjektSettings();

    auto finish = [&](bool Result) { return OpenProjekt_Finish_Locked(Control, Result, Version); };

    FLoadReport.Clear();
    FContainsTracksNotLoaded = false;
    FDamagedFileName.clear();
    const bool exists = FileExistsFollowLink(file.DateiName());
    if (!file.PrepareReading()) {
        // A file that is there but cannot be read is not taken for a new,
        // empty project: saving that would overwrite the show.
        if (exists) {
            CommandListManager_Log(QStringLiteral("OpenProject: ") + name +
                                   QStringLiteral("...the file cannot be read"));
            return finish(false);
        }
        return finish(true);
    }
    FIsLoadingCommands.store(true);
    file.ShowProgressBar_Mode = true;
    Control->SetVisible(false);
    FLoadReport.EndsMidLine = !ProjektDateiEndsWithLineBreak(file.DateiName());
    // Whatever the reading leaves out, a file found damaged is not written
    // over without a question (see SaveProjekt).
    struct TDamageNote {
        TMehrSpurProjekt& P;
        ~TDamageNote() {
            if (P.FLoadReport.Damaged())
                P.FDamagedFileName = P.DataFileName();
        }
    } damageNote{*this};

    const QString versionText =
        file.ReadString(ProjektDateiHeader(), QStringLiteral("Version"), QStringLiteral("0"));
    Version = 0.0;
    if (!TSectionItemDatei::TextToFloat(versionText, Version)) {
        CommandListManager_Log(QStringLiteral("OpenProject[") + name +
                               QStringLiteral("].ReadProjectVersion exception: '") + versionText +
                               QStringLiteral("' is not a valid floating point value"));
        Version = 0.0;
    }
    file.Version_Merker = Version;
    if (Version == 0.0) {
        // Whether to read it anyway is asked without the open's locks: this
        // pass ends here, and the open comes again with the answer. Nobody
        // answering reads nothing: the project then stays empty, and the
        // file is not written over without a question.
        if (!FKTR_NET_Client_Mode && !FReadWithoutVersion) {
            FReadWithoutVersionDue = true;
            Control->SetVisible(true);
            return finish(false);
        }
        const bool read = !FKTR_NET_Client_Mode && FReadWithoutVersion.value_or(false);
        FLoadReport.NotAProject = true;
        FLoadReport.Read = read;
        if (!read) {
            Control->SetVisible(true);
            return finish(true);
        }
    }
    // A layout whose commands this program cannot yet convert is not read:
    // opened empty, a save would write over the show. (A file without a
    // version is read only when the user said so above.)
    if (Version > 0.0 && !ProjektLayoutConvertible(Version)) {
        CommandListManager_Log(QStringLiteral("OpenProject: ") + name + QStringLiteral("...layout version ") +
                               versionText + QStringLiteral(" refused: its conversion is not available"));
        FOpenRefusedNotice = QStringLiteral("The project ") + name + QStringLiteral(" has the layout version ") +
                             versionText +
                             QStringLiteral(", whose conversion this program does not have. It was not opened "
                                            "and the file stays as it is.");
        Control->SetVisible(true);
        return finish(false);
    }

    if (media)
        media->IgnoreAspectRatioNextIdleAction.store(0);
    if (settings) {
        settings->LoadValues(file);
        settings->Activate(false);
    }
    const int64_t waitStart = ProgramClockMS();
    while (services.Renderer_WaitingForDevice() && ProgramClockMS() - waitStart < ProjektDateiRendererWaitMS)
        services.Renderer_IdleAction(ProgramClockMS());

    // Every opened project starts locked; leaving the lock asks for the
    // stored password when there is one.
    FEnableEditPassword = QLatin1String(EditLockSentinel);
    Control->SetSpurBearbeitungsModus(SBM_Locked);
    const QString stored =
        file.ReadString(ProjektDateiGlobals, QStringLiteral("EnableEditPassword"), QString());
    // Files of older versions keep the password in clear.
    FEnableEditPassword = stored.isEmpty() || IsPasswordHash(stored) ? stored : MakePasswordHash(stored);

    const bool sampleTimes = Version <= ProjektDateiLastSampleTimesVersion + 1e-9;
    auto position = [&](const QString& Key, int64_t Default) {
        const int64_t v = file.ReadInteger(ProjektDateiGlobals, Key, Default);
        return sampleTimes && v != Default ? services.SampleToPosition(v, 0) : v;
    };
    // Sample-count layouts default to 441000 samples.
    const int64_t length =
        sampleTimes ? services.SampleToPosition(
                          file.ReadInteger(ProjektDateiGlobals, QStringLiteral("Length"), 441000), 0)
                    : position(QStringLiteral("Length"), ProjektMSToPosition(30000));
    FProjectLastSaveDateTime =
        file.ReadInteger(ProjektDateiGlobals, QStringLiteral("ProjectLastSaveDateTime"), 0);
    const int64_t areaStart = position(QStringLiteral("Area_Start"), 0);
    const int64_t areaStop = position(QStringLiteral("Area_Stop"), 0);
    const int64_t headerWidth = file.ReadInteger(ProjektDateiGlobals, QStringLiteral("TrackHeaderPanelWidth"),
                                                 Control->HeaderPanelWidth());
    int64_t trackCount = file.ReadInteger(ProjektDateiGlobals, QStringLiteral("TrackCount"), 0);
    const int64_t fileSize = QFileInfo(file.DateiName()).size();
    if (trackCount < 0 || trackCount > fileSize / ProjektDateiMinSectionBytes) {
        CommandListManager_Log(QStringLiteral("OpenProject: ") + name +
                               QStringLiteral("...TrackCount %1 refused").arg(trackCount));
        trackCount = 0;
        FLoadReport.CountsRefused = true;
    }

    FLoadReport.TrackSlots = trackCount;
    for (int64_t i = 0; i < trackCount; ++i) {
        const QString section = QStringLiteral("TrackInfos_%1").arg(i);
        const QString type =
            OldLayoutTrackClassName(file.ReadString(section, QStringLiteral("Type"), QString()), Version);
        if (TSpurControlView* track = Control->CreateAndAddTrack(-1, type, section, file, false, false)) {
            track->LoadData(file, section);
            track->SpurBearbeitungsModusChanged();
            ++FLoadReport.TracksLoaded;
        } else if (type.isEmpty()) {
            ++FLoadReport.TracksLost;
            FLoadReport.SectionLost(section);
        } else if (const QString kind = NotLoadedTrackKind(type); !kind.isEmpty()) {
            ++FLoadReport.TracksNotLoaded[kind];
            FContainsTracksNotLoaded = true;
        } else {
            ++FLoadReport.TracksOfUnknownKinds;
            FContainsTracksNotLoaded = true;
        }
    }
    Control->SetHeight(Control->Height() + 1);
    Control->SetHeaderPanelWidth(
        static_cast<int32_t>(std::clamp<int64_t>(headerWidth, INT32_MIN, INT32_MAX)));
    Control->SetVisible(true);
    Control->Update();

    TCommandListmanager* m = FCommandListManager.get();
    m->SetUpdateCommands_Mode(false);
    // Layouts before 4.14 keep their commands in sections per class and
    // address; the loop below then has nothing to read.
    const bool oldCommandLayout = Version < ProjektDateiFirstCommandSectionsVersion - 1e-9;
    const bool oldCommandLayoutRead = !oldCommandLayout || OldLayout_ReadCommands(file);
    ProjektDateiEscapePressed();
    int64_t count = oldCommandLayout ? 0
                                     : file.ReadInteger(QStringLiteral("Project_Globals"),
                                                        QStringLiteral("CommandCount"), -1);
    if (!oldCommandLayout)
        CommandListManager_Log(QStringLiteral("OpenProject: ") + name + QStringLiteral("...begin reading ") +
                               QString::number(count) + QStringLiteral(" commands..."));
    if (count > fileSize / ProjektDateiMinSectionBytes) {
        CommandListManager_Log(QStringLiteral("OpenProject: ") + name +
                               QStringLiteral("...CommandCount %1 is more than the file holds").arg(count));
        count = fileSize / ProjektDateiMinSectionBytes;
        FLoadReport.CountsRefused = true;
    }
    // Every project file of this layout counts its commands, none or more.
    FLoadReport.CommandListMissing = !oldCommandLayout && count < 0 && Version > 0.0;
    FLoadReport.CommandSlots = std::max<int64_t>(count, 0);
    FCommandReading.emplace();
    TCommandReading& reading = *FCommandReading;
    reading.Count = count;
    reading.OldCommandLayout = oldCommandLayout;
    reading.Length = length;
    reading.AreaStart = areaStart;
    reading.AreaStop = areaStop;
    reading.Version = Version;
    reading.T0 = T0;
    reading.Result = result;
    reading.HandToCaller = FLoadQuestionsToCaller;
    reading.GoOnPastErrorsUpTo = FGoOnPastErrorsUpTo;
    reading.Aborted = !oldCommandLayoutRead;
    if (!reading.Aborted) {
        TCommandListBulkHold hold(m);
        m->ReserveForCommands(count);
    }
    return OpenProjekt_ReadCommands_Locked(Control);
}

// The commands from the one the reading stopped at. A question stops the
// reading: it returns false with the question noted, and the open asks it
// once its locks are given back and calls again with the answer; when the
// caller asks, the reading ends there as aborted with the question noted.
bool TMehrSpurProjekt::OpenProjekt_ReadCommands_Locked(TMehrSpurControlView* Control) {
    TCommandReading& reading = *FCommandReading;
    TSectionItemDatei& file = *FProjektDatei;
    TCommandListmanager* m = FCommandListManager.get();
    const QString name = DataFileName();
    struct TDamageNote {
        TMehrSpurProjekt& P;
        ~TDamageNote() {
            if (P.FLoadReport.Damaged())
                P.FDamagedFileName = P.DataFileName();
        }
    } damageNote{*this};
    {
        // One exclusive hold for every command read: creating and loading a
        // command otherwise brackets each of its steps on its own.
        TCommandListBulkHold hold(m);
        // The section names take turns in two strings: the file keeps the
        // name of the section read last, and the other one is free to be
        // written over without new memory.
        QString sections[2];
        while (reading.Next < reading.Count && !reading.Aborted) {
            const int64_t k = reading.Next++;
            QString& section = sections[k & 1];
            ProjektDateiCommandSection(k, section);
            try {
                if (TCustomCommand::CreateLoadData(m, file, section)) {
                    ++FLoadReport.CommandsLoaded;
                    reading.LastPresent = k;
                } else {
                    FContainsUnknownCommands = true;
                    if (ReportUnloadedCommand(file, section))
                        reading.LastPresent = k;
                    else
                        reading.Missing.push_back(k);
                }
            } catch (const std::exception& e) {
                ++FLoadReport.CommandsLost;
                FLoadReport.SectionLost(section);
                CommandListManager_Log(QStringLiteral("OpenProject: ") + name + QStringLiteral("...") + section +
                                       QStringLiteral(" exception: ") + QString::fromUtf8(e.what()));
                if (k <= reading.GoOnPastErrorsUpTo)
                    continue;
                FLoadQuestion = {TOpenLoadQuestionKind::LoadError, k, QString::fromUtf8(e.what())};
                if (!reading.HandToCaller)
                    return false;
                reading.Aborted = true;
                continue;
            }
            if (ApplicationInactive.load()) {
                reading.Aborted = true;
            } else if (ProjektDateiEscapePressed()) {
                FLoadQuestion = {TOpenLoadQuestionKind::Escape, k, QString()};
                if (!reading.HandToCaller)
                    return false;
                reading.Aborted = true;
            }
        }
        for (const int64_t k : reading.Missing)
            if (FLoadReport.EndsMidLine && k > reading.LastPresent) {
                ++FLoadReport.CommandsLost;
                FLoadReport.SectionLost(ProjektDateiCommandSection(k));
            }
        // What the reading gave defaults for, the settings and tracks read
        // before the commands included.
        FLoadReport.ValuesDamaged = file.DamagedValueCount();
        FLoadReport.DamagedValues = file.DamagedValueNames();
    }
    const TCommandReading done = std::move(reading);
    FCommandReading.reset();
    const double version = done.Version;
    if (done.Aborted) {
        m->ForceRecalcAllCommandPositions();
        m->SetUpdateCommands_Mode(true);
        Control->SetVisible(true);
        return OpenProjekt_Finish_Locked(Control, false, version);
    }
    // The per-class layout logs no count line.
    if (!done.OldCommandLayout && FContainsUnknownCommands)
        CommandListManager_Log(QStringLiteral("OpenProject: ") + name + QStringLiteral("...reading ") +
                               QString::number(done.Count) +
                               QStringLiteral(" commands...FAILED caused by unkonwn command type(s)"));
    else if (!done.OldCommandLayout)
        CommandListManager_Log(QStringLiteral("OpenProject: ") + name + QStringLiteral("...reading ") +
                               QString::number(done.Count) + QStringLiteral(" commands...OK (in ") +
                               ProjektElapsedText(ProgramClockMS() - done.T0) + QLatin1Char(')'));
    m->ForceRecalcAllCommandPositions();
    m->SetUpdateCommands_Mode(true);

    if (version < ProjektDateiFirstRebuiltLoadObjectVersion - 1e-9)
        OldLayout_RebuildLoadObjectCommands();
    if (version < ProjektDateiFirstNewDefaultsVersion - 1e-9)
        OldLayout_SetNewDefaultParameters(version, false, false);
    {
        // The rebuild's steps for every command under one hold as well.
        TCommandListBulkHold hold(m);
        m->UpdateLists(false, true);
    }
    // A file whose length ends before its last command is lengthened to
    // cover it: the project then differs from its file, which the operator
    // is told and which a close asks to save.
    if (SetProjektLengthAsRead(done.Length)) {
        FLoadReport.LengthAsStored = std::clamp<int64_t>(done.Length, 1, MaxCommandPosition);
        FLoadReport.LengthenedTo = FProjektLength.load();
        if (TGlobalMediaManager* media = GlobalMediaManager())
            media->SetIsModifiedWhileLoading(true);
    }
    Control->SetScrollBarMax(FProjektLength.load());
    Control->SetScrollBarPosition(0);
    Control->SetScrollBarBereich(Control->ScrollBarMax());
    Control->SetScrollBarLocator(0);
    Control->SetAreaStart(done.AreaStart);
    Control->SetAreaStop(done.AreaStop);
    Control->SetVisible(true);
    return OpenProjekt_Finish_Locked(Control, done.Result, version);
}

bool TMehrSpurProjekt::OpenProjekt_Finish_Locked(TMehrSpurControlView* Control, bool Result, double Version) {
    FProjektDatei->ResetMode();
    FIsLoadingCommands.store(false);
    if (!Result)
        return false;
    TShowModelServices& services = ShowModelServices();
    Control->CalcSamplesPerPixel();
    if (TProjektSettingsClass* settings = Control->ProjektSettings())
        settings->Activate(true);
    Control->CopyFromGMM();
    services.LoadEffects(false);
    for (int32_t i = 0; i < Control->GetTrackCount(); ++i)
        if (TSpurControlView* track = Control->GetTrack(i))
            track->Calculate_SubTrackSettings(true, true);
    if (Version > 0.0 && Version <= ProjektDateiLastOldDVEXVersion + 1e-9)
        OldLayout_ConvertDVEXAddresses();
    return true;
}

bool TMehrSpurProjekt::ReportUnloadedCommand(TSectionItemDatei& File, const QString& Section) {
    // A section whose type is no number was damaged; a type of a kind this
    // program knows but does not load, or cannot make (a newer program's),
    // is a kind not loaded; a command of a kind it makes that did not load
    // was damaged.
    if (File.SectionItems(Section).empty())
        return false;
    const int64_t id = File.ReadInteger(Section, QStringLiteral("Type"), -1);
    if (id >= 0 && id <= INT32_MAX && !CommandClassFromID(int32_t(id), nullptr)) {
        for (int32_t i = 0; i < UnknownCommandClassTableCount(); ++i)
            if (UnknownCommandClassTableEntry(i).CommandClass_GUID == id) {
                const QString kind =
                    NotLoadedTrackKind(QLatin1String(UnknownCommandClassTableEntry(i).SpurControlClassName));
                ++FLoadReport.CommandsNotLoaded[kind.isEmpty() ? QStringLiteral("older") : kind];
                return true;
            }
        ++FLoadReport.CommandsOfUnknownKinds;
        return true;
    }
    ++FLoadReport.CommandsLost;
    FLoadReport.SectionLost(Section);
    return true;
}

// ---------------------------------------------------------------------------
// Save

bool TMehrSpurProjekt::SaveProjekt(TMehrSpurControlView* Control) {
    // The questions come first, while no lock is held: they need only what
    // the open found.
    const bool overDamagedFile = !FDamagedFileName.isEmpty() && FDamagedFileName == DataFileName();
    // A name this save gave the project (the new name beside a damaged
    // file, the regular name of a backup): a write that fails gives it back,
    // so that the project is not named after a file that does not hold it.
    QString renamedTo;
    if (overDamagedFile) {
        // Its question says what saving over the file loses.
        const QString old = DataFileName();
        if (!SaveProjekt_AskForDamagedFile())
            return false;
        if (DataFileName() != old)
            renamedTo = DataFileName();
    } else if (FContainsUnknownCommands || FContainsTracksNotLoaded) {
        // A track the open did not load is gone from the project as well as
        // a command: saving over the file it came from asks for both.
        if (ApplicationInactive.load())
            return false;
        const QString notLoaded = FLoadReport.NotLoadedText();
        if (KTRMessageBox(
                QStringLiteral("This project holds tracks or commands that this program cannot represent") +
                    (notLoaded.isEmpty() ? QString() : QStringLiteral(" (") + notLoaded + QLatin1Char(')')) +
                    QStringLiteral(". Saving to this file will remove all of them from it.\r\n\r\nDo you "
                                   "want to continue?"),
                QStringLiteral("Incompatible commands within projectfile detected"), MB_YESNO | MB_DEFBUTTON2,
                DefaultMessageBoxTimeOutMS) != IDYES)
            return false;
    }
    TCommandListmanager* m = FCommandListManager.get();
    if (!m->Enter_CS_CommandListManager(false))
        return false;
    bool result = false;
    TGlobalMediaManager* media = GlobalMediaManager();
    TShowModelServices& services = ShowModelServices();
    ChangeBusyCount(true);
    bool saving = false;
    auto end = [&](bool Result) {
        if (media && saving)
            media->SetIsProjectSaving(false);
        ChangeBusyCount(false);
        m->Leave_CS_CommandListManager(false);
        if (!Result && !renamedTo.isEmpty() && DataFileName() == renamedTo && RenameProjektBack())
            CommandListManager_Log(QStringLiteral("Saving project: ") + renamedTo +
                                   QStringLiteral(" was not written; the project keeps the name ") +
                                   DataFileName());
        return Result;
    };

    const int64_t t = ProgramClockMS();

    if (IsProjectBackupFile(DataFileName()) || IsReadOnlyProjectFile(DataFileName())) {
        const QString old = DataFileName();
        const QString ext = ExtractFileExtAny(old);
        const QString newName = old.left(old.size() - ext.size()) + ProjectFileType().Ending;
        // The sheet of the file saved to goes first; its closing may ask to
        // save its own changes, so the shared hold is given back before it.
        // The rename needs the hold given back too (it unselects), and it
        // runs before the media manager is told that a save runs: a rename
        // is refused while a project is being saved.
        m->Leave_CS_CommandListManager(false);
        services.Sheet_Close(newName);
        const bool renamed = RenameProjekt(newName);
        if (!m->Enter_CS_CommandListManager(false)) {
            ChangeBusyCount(false);
            return false;
        }
        if (!renamed)
            return end(false);
        renamedTo = DataFileName();
    }
    if (media) {
        media->SetIsProjectSaving(true);
        saving = true;
    }
    const QString name = DataFileName();
    CommandListManager_Log(QStringLiteral("Saving project: ") + name + QStringLiteral("..."));
    if (media && media->MehrSpurProjekt() == static_cast<TMediaProjekt*>(this))
        SaveThumbnail(name);

    std::unique_lock projektDatei(CS_ProjektDateiAccess, ProjektDateiAccessWait);
    if (!projektDatei.owns_lock()) {
        CommandListManager_Log(QStringLiteral("Saving project: ") + name +
                               QStringLiteral("...FAILED: the project file is in use"));
        return end(false);
    }
    {
        TCursorScope cursor(crHourGlass);
        if (Control && Control->IsMehrSpurControl())
            result = SaveProjekt_Write(Control);
    }
    projektDatei.unlock();
    if (result) {
        FContainsUnknownCommands = false;
        FContainsTracksNotLoaded = false;
        FDamagedFileName.clear();
        if (std::exchange(FUndoResetOnSave, false)) {
            FUndoManager->Reset();
            FNETEdit_BaseLevelEndungsIndex = FUndoManager->EndungsIndex();
            FNETEdit_BaseLevelUndoCount = FUndoManager->UndoCount();
        }
        if (EvProjectSaved)
            EvProjectSaved(this, DataFileName());
        CommandListManager_Log(QStringLiteral("Saving project: ") + name + QStringLiteral("...OK (in ") +
                               ProjektElapsedText(ProgramClockMS() - t) + QLatin1Char(')'));
    } else {
        CommandListManager_Log(QStringLiteral("Saving project: ") + name +
                               QStringLiteral("...FAILED: the previous file is kept"));
    }
    return end(result);
}

namespace {

// A name beside Name for the project saved from a damaged file: the regular
// project ending, " (recovered)" before it and a number when that is taken
// (by a file or an open project).
QString ProjektDateiRecoveredName(const QString& Name, const TDataFileList* OpenProjects) {
    const QString ext = ExtractFileExtAny(Name);
    const QString stem = Name.left(Name.size() - ext.size());
    const QString ending =
        IsProjectBackupFile(Name) || IsReadOnlyProjectFile(Name) ? ProjectFileType().Ending : ext;
    for (int n = 1;; ++n) {
        const QString candidate = stem + (n == 1 ? QStringLiteral(" (recovered)")
                                                 : QStringLiteral(" (recovered %1)").arg(n)) +
                                  ending;
        if (!FileExistsFollowLink(candidate) && !(OpenProjects && OpenProjects->FindDataFile(candidate)))
            return candidate;
    }
}

} // namespace

bool TMehrSpurProjekt::SaveProjekt_AskForDamagedFile() {
    const QString old = DataFileName();
    const QString newName = ProjektDateiRecoveredName(old, ParentFileList());
    const QString lost = FLoadReport.LostText();
    // Nobody answering keeps the damaged file: the project goes under the
    // new name.
    const int answer = KTRMessageBox(
        QStringLiteral("This project was opened from the damaged file\r\n") + old + QStringLiteral("\r\n\r\n") +
            (lost.isEmpty() ? QString() : lost + QStringLiteral("\r\n\r\n")) +
            QStringLiteral("Saving over that file removes for good what could not be read from it.\r\n\r\n"
                           "Yes: save the project under the new name\r\n") +
            newName +
            QStringLiteral("\r\n(the damaged file stays as it is)\r\nNo: save over the damaged file\r\n"
                           "Cancel: do not save"),
        QStringLiteral("Project opened from a damaged file"),
        MB_YESNOCANCEL | MB_ICONWARNING | MessageBoxSafeAnswer(IDYES), DefaultMessageBoxTimeOutMS);
    if (answer == IDNO)
        return true;
    if (answer != IDYES)
        return false;
    CommandListManager_Log(QStringLiteral("Saving project: ") + old +
                           QStringLiteral(" was opened damaged; saving it as ") + newName);
    return RenameProjekt(newName) && DataFileName() == newName;
}

bool TMehrSpurProjekt::SaveProjekt_Write(TMehrSpurControlView* Control) {
    TSectionItemDatei& file = *FProjektDatei;
    SetMehrSpurControlPointer(Control);
    // Everything goes into the saving file first; the project file and its
    // backups change only once that is complete.
    const int64_t saveTime = ProjektDateiNowAsFileTime();
    TGlobalMediaManager* media = GlobalMediaManager();
    if (!SaveProjekt_WriteIntoOrAbandon(file, Control, saveTime, media && media->Status() == msPlaying))
        return false;

    // Only a complete saving file replaces the project file; the previous
    // file becomes the newest backup as a copy, so it stays in place when the
    // replace fails.
    const bool complete = !file.WriteFailed();
    FLastSaveKeptNoBackup = false;
    if (complete && QFileInfo(DataFileName()).isFile() && !FVersionsManager->SaveCopy(DataFileName())) {
        // The save goes on (the file is replaced whole or not at all), and
        // the operator is told that the previous file is not kept.
        FLastSaveKeptNoBackup = true;
        CommandListManager_Log(QStringLiteral("Saving project: ") + DataFileName() +
                               QStringLiteral("...no backup of the previous file could be made (") +
                               TVersions_Manager::BackupFileName(DataFileName(), 0) + QLatin1Char(')'));
    }
    // While the show plays a failed save is logged and reported by the save
    // itself: a modal box would hold the main thread (markers, the loop, the
    // remote commands) until it timed out.
    file.LogSaveFailureOnly = media && media->Status() == msPlaying;
    file.SetMode(pdmIdle);
    if (!complete || !file.LastSaveSucceeded())
        return false;
    FProjectLastSaveDateTime = saveTime;
    SetFileDirty(false);
    FKeptUndoPlace = UndoPlace();
    FNETEdit_BaseLevelEndungsIndex = FUndoManager->EndungsIndex();
    FNETEdit_BaseLevelUndoCount = FUndoManager->UndoCount();
    return true;
}

bool TMehrSpurProjekt::SaveProjekt_WriteIntoOrAbandon(TSectionItemDatei& file, TMehrSpurControlView* Control,
                                                      int64_t saveTime, bool LogFailureOnly) {
    // A command or track whose writing throws (no memory) ends the save as
    // failed: what was written so far never replaces the file, and every
    // hold the save took is given back.
    QString error;
    try {
        return SaveProjekt_WriteInto(file, Control, saveTime);
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        error = QStringLiteral("unknown exception");
    }
    CommandListManager_Log(QStringLiteral("Saving project: ") + file.DateiName() +
                           QStringLiteral("...FAILED while writing: ") + error);
    file.LogSaveFailureOnly = LogFailureOnly;
    file.AbandonWriting();
    return false;
}

bool TMehrSpurProjekt::SaveProjekt_WriteInto(TSectionItemDatei& file, TMehrSpurControlView* Control,
                                             int64_t saveTime) {
    TGlobalMediaManager* media = GlobalMediaManager();
    TProjektSettingsClass* settings = Control->ProjektSettings();
    if (settings && media && media->MehrSpurControl() != dynamic_cast<TMediaMehrSpurControl*>(Control))
        settings->Activate(false);
    if (!file.PrepareWriting()) {
        CommandListManager_Log(QStringLiteral("Saving project: ") + file.DateiName() +
                               QStringLiteral("...the file cannot be written"));
        return false;
    }
    file.ShowProgressBar_Mode = true;
    file.WriteString(ProjektDateiHeader(), QStringLiteral("Version"), QStringLiteral("5.30"));
    if (settings)
        settings->SaveValues(file);

    file.WriteInteger(ProjektDateiGlobals, QStringLiteral("Length"), FProjektLength.load());
    file.WriteInteger(ProjektDateiGlobals, QStringLiteral("ProjectLastSaveDateTime"), saveTime);
    file.WriteString(ProjektDateiGlobals, QStringLiteral("EnableEditPassword"),
                     FEnableEditPassword == QLatin1String(EditLockSentinel) ? QString()
                                                                            : FEnableEditPassword);
    file.WriteInteger(ProjektDateiGlobals, QStringLiteral("Area_Start"), Control->AreaStart());
    file.WriteInteger(ProjektDateiGlobals, QStringLiteral("Area_Stop"), Control->AreaStop());
    const int32_t trackCount = Control->GetTrackCount();
    file.WriteInteger(ProjektDateiGlobals, QStringLiteral("TrackCount"), trackCount);
    file.WriteInteger(ProjektDateiGlobals, QStringLiteral("TrackHeaderPanelWidth"),
                      Control->HeaderPanelWidth());
    for (int32_t i = 0; i < trackCount; ++i) {
        const QString section = QStringLiteral("TrackInfos_%1").arg(i);
        TSpurControlView* track = Control->GetTrack(i);
        file.WriteString(section, QStringLiteral("Type"),
                         track ? track->SpurControlClass()->ClassName() : QString());
        if (track)
            track->WriteData(file, section);
    }

    TCommandListmanager* m = FCommandListManager.get();
    TCommandsSearchStruct walk;
    if (m->InitCommandsAccess(walk, false)) {
        // Given back however the walk ends, a throw included.
        const auto release = qScopeGuard([&] { m->ReleaseCommandsAccess(walk, false); });
        const int32_t count = m->CommandsCount();
        TProgressDialogHook& progress = ProgressDialog();
        progress.SetMaxProgress(count - 1);
        progress.SetProgress(0);
        int64_t lastProgress = ProgramClockMS();
        file.WriteInteger(ProjektDateiProjectGlobals, QStringLiteral("CommandCount"), count);
        std::vector<TCustomCommand*> commands(size_t(std::max(count, 0)));
        for (int32_t k = 0; k < count; ++k)
            commands[size_t(k)] = m->Commands(k, walk);
        // The section names take turns in two strings: the file keeps the
        // last command's name as its current section (sharing its text), so
        // the other one is free to be rewritten in place, with no new string
        // for every command.
        QString names[2];
        const auto writeHere = [&](int32_t First, int32_t End) {
            for (int32_t k = First; k < End; ++k) {
                TCustomCommand* c = commands[size_t(k)];
                if (!c || c->CommandDeleted()) {
                    CommandListManager_Log(QStringLiteral("Commands(%1): Deleted...").arg(k));
                } else {
                    QString& name = names[k & 1];
                    ProjektDateiCommandSection(k, name);
                    c->WriteData(file, name);
                }
            }
        };
        // The batches the workers may build: no deleted command, and every
        // class may write on another thread.
        const size_t batches = size_t((int64_t(commands.size()) + ProjektDateiSaveBatch - 1) / ProjektDateiSaveBatch);
        const int workers = batches >= 2 ? ProjektDateiSaveWorkers() : 0;
        std::vector<char> onWorker(workers > 0 ? batches : 0, 1);
        for (size_t k = 0; k < commands.size() && workers > 0; ++k) {
            const TCustomCommand* c = commands[k];
            if (!c || c->CommandDeleted() || !c->WritesDataOnAnyThread())
                onWorker[k / ProjektDateiSaveBatch] = 0;
        }
        TProjektSaveBuildersUse builders;
        if (workers > 0 && std::find(onWorker.begin(), onWorker.end(), 1) != onWorker.end())
            builders.Begin(commands, onWorker, workers, file.ShowProgressBar_Mode);
        int64_t pieces = 0;
        for (size_t b = 0; b < batches; ++b) {
            const int32_t first = int32_t(b) * ProjektDateiSaveBatch;
            const int32_t end = std::min(first + ProjektDateiSaveBatch, count);
            bool added = false;
            if (builders && onWorker[b]) {
                if (TProjektSaveBuilders::TSlot* slot = builders->WaitOrTake(b)) {
                    added = file.AppendPiece(slot->Piece, ProjektDateiSectionBefore(first));
                    pieces += added ? 1 : 0;
                    // What the commands wrote before one of them failed is
                    // in the file, as when they write there themselves.
                    if (added && slot->Error)
                        std::rethrow_exception(slot->Error);
                }
            }
            if (!added)
                writeHere(first, end);
            if (builders)
                builders->Done(b);
            // The clock is read after every whole batch (256 commands) only.
            if (end % ProjektDateiSaveBatch != 0)
                continue;
            if (const int64_t now = ProgramClockMS(); now - lastProgress >= ProjektDateiProgressEveryMS) {
                lastProgress = now;
                progress.SetProgress(end - 1);
            }
        }
        builders.End();
        ProjektDateiPiecesOfLastSave.store(pieces);
    }
    return true;
}

std::array<int32_t, 3> TMehrSpurProjekt::UndoPlace() const {
    return FUndoManager ? std::array<int32_t, 3>{FUndoManager->EndungsIndex(), FUndoManager->UndoCount(),
                                                 FUndoManager->RedoCount()}
                        : std::array<int32_t, 3>{-1, -1, -1};
}

bool TMehrSpurProjekt::HoldsEditsNotKept() const {
    if (!FileDirty())
        return false;
    if (!FUndoManager || !FUndoManager->Enabled() || FUndoManager->MaxUndo() <= 0)
        return true;
    return UndoPlace() != FKeptUndoPlace;
}

QString TMehrSpurProjekt::SaveRecoveryCopy() {
    TMehrSpurControlView* control = FMehrSpurControl;
    if (!control || !control->IsMehrSpurControl())
        return QString();
    const QString name = DataFileName();
    const std::array<int32_t, 3> edits = UndoPlace();
    if (FUndoManager && !FRecoveryCopy.isEmpty() && edits == FRecoveryCopyEdits && QFileInfo::exists(FRecoveryCopy)) {
        CommandListManager_Log(QStringLiteral("Recovery copy of project: ") + name + QStringLiteral(" -> ") +
                               FRecoveryCopy + QStringLiteral(" holds these edits already"));
        return FRecoveryCopy;
    }
    TCommandListmanager* m = FCommandListManager.get();
    if (!m->Enter_CS_CommandListManager(false))
        return QString();
    std::unique_lock projektDatei(CS_ProjektDateiAccess, ProjektDateiAccessWait);
    bool written = false;
    QString recovery;
    if (projektDatei.owns_lock()) {
        // The newest backup of the project, so that the program lists and
        // opens it like any other backup; the project file stays as it is.
        recovery = FVersionsManager->FreeNewestBackup(name);
        TSectionItemDatei file;
        file.SetDateiName(recovery);
        written = SaveProjekt_WriteIntoOrAbandon(file, control, ProjektDateiNowAsFileTime(),
                                                 FRecoveryCopyFailureShown) &&
                  !file.WriteFailed();
        file.LogSaveFailureOnly = FRecoveryCopyFailureShown;
        file.SetMode(pdmIdle);
        written = written && file.LastSaveSucceeded();
        QFile::remove(file.SavingDateiName());
        FRecoveryCopyFailureShown = !written;
    }
    m->Leave_CS_CommandListManager(false);
    CommandListManager_Log(QStringLiteral("Recovery copy of project: ") + name + QStringLiteral(" -> ") +
                           recovery + (written ? QStringLiteral("...OK") : QStringLiteral("...FAILED")));
    FRecoveryCopy = written ? recovery : QString();
    FRecoveryCopyEdits = edits;
    if (written)
        FKeptUndoPlace = edits;
    return FRecoveryCopy;
}

} // namespace marlith
