/*
 * Keeps the process-wide list of open projects, opens a project by name through search, questions
 * and the playback lock, and hands out project numbers. Open projects are found by scanning the
 * list; when no match exists, the open goes through the show model services and the list is
 * scanned again for the result. Commands are copied, cut and pasted through one macro file on
 * disk, so that file's existence is the clipboard's state. The list has to be initialized before
 * use and finalized at the end; in between it is reached through an atomic pointer that can be
 * null.
 */
#include "model/project/CommandList_Manager_ProjektDateiManager.h"

#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "model/commands/CommandList_Manager.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/clock/GlobalMedia_Manager.h"

#include <QFile>
#include <QFileInfo>
#include <exception>

namespace marlith {

namespace {

// Null until a list is initialized or set, and null again after finalizing, so users have to test
// what they load.
std::atomic<TGlobalMehrspurProjektDateiManager*> ProjektListInstance{nullptr};
// Projects made without the list (tests, tools) count here.
std::atomic<int32_t> ProjektListOwnIDCounter{0};

// Longest wait for the playback lock, per attempt. When it runs out, that attempt neither selects
// nor opens anything.
constexpr uint32_t ProjektListPlaybackWaitMS = 10000;

// The termination flag is tested first, so the services are not asked once it is set.
bool ProjektListClosing() {
    return ApplicationTerminating.load() || ShowModelServices().MainWindowClosing();
}

// Raises a counter for the scope.
class TProjektListNesting {
public:
    explicit TProjektListNesting(std::atomic<int32_t>& Counter) : fCounter(Counter) {
        // fetch_add returns the value before the increment: the first scope sees 0 and is
        // outermost, a second one entered meanwhile sees 1 and is not. The counter is shared, so
        // an overlapping call from another thread counts as nested too.
        fOutermost = fCounter.fetch_add(1) == 0;
    }
    ~TProjektListNesting() { fCounter.fetch_sub(1); }
    // A copy would lower the counter a second time without having raised it.
    TProjektListNesting(const TProjektListNesting&) = delete;
    TProjektListNesting& operator=(const TProjektListNesting&) = delete;
    bool Outermost() const { return fOutermost; }

private:
    std::atomic<int32_t>& fCounter;
    bool fOutermost;
};

} // namespace

TGlobalMehrspurProjektDateiManager* GlobalMehrspurProjektDateiManager() {
    return ProjektListInstance.load();
}

void SetGlobalMehrspurProjektDateiManager(TGlobalMehrspurProjektDateiManager* Manager) {
    ProjektListInstance.store(Manager);
}

void Initialize_MehrspurProjektDateiManager() {
    // A list that is already set stays in place, so a repeated call does not replace it.
    if (!ProjektListInstance.load())
        ProjektListInstance.store(new TGlobalMehrspurProjektDateiManager());
}

void Finalize_MehrspurProjektDateiManager() {
    // The pointer is emptied before the destructor runs, so code reached from there finds no list
    // instead of one half destroyed.
    delete ProjektListInstance.exchange(nullptr);
}

int32_t MehrSpurProjekt_PeekNextProjectID() {
    if (TGlobalMehrspurProjektDateiManager* list = GlobalMehrspurProjektDateiManager())
        return list->PeekNextProjectID();
    // Shows the number without using it up: with the counter at 0 this gives 1 on each call until
    // a number is taken.
    return ProjektListOwnIDCounter.load() + 1;
}

int32_t MehrSpurProjekt_TakeNextProjectID(TDataFileList* Owner) {
    // The owner's own numbering comes first. The cast gives null for a null owner or another kind
    // of list, and then the global list is tried, and last the separate counter.
    if (auto* owner = dynamic_cast<TGlobalMehrspurProjektDateiManager*>(Owner))
        return owner->TakeNextProjectID();
    if (TGlobalMehrspurProjektDateiManager* list = GlobalMehrspurProjektDateiManager())
        return list->TakeNextProjectID();
    // The old value plus one matches what peeking showed: a counter at 0 yields 1 and is left at
    // 1. Adding and reading are one atomic step, so two callers cannot get the same number here.
    return ProjektListOwnIDCounter.fetch_add(1) + 1;
}

// ---------------------------------------------------------------------------

TGlobalMehrspurProjektDateiManager::TGlobalMehrspurProjektDateiManager() {
    DataFileClass = [](TDataFileList* AOwner) -> TDataFile* { return new TMehrSpurProjekt(AOwner); };
}

TGlobalMehrspurProjektDateiManager::~TGlobalMehrspurProjektDateiManager() {
    // The clipboard is a file and would otherwise outlive the list.
    ClearClipboard();
    // The tabs own the projects: they only leave the list here.
    while (GetDataFileCount() > 0)
        RemoveDataFile(GetDataFile(GetDataFileCount() - 1));
}

// Judges by the extension alone, ignoring case; the file is not opened and need not exist.
bool TGlobalMehrspurProjektDateiManager::IsSupportedFile(const QString& AFileName) const {
    const QString ext = ExtractFileExtAny(AFileName);
    if (ext.isEmpty())
        return false;
    for (const TFileTypeDescr& row : KnownFileTypes())
        if (row.Attributes.Contains(ftaIsProject) && !row.Ending.isEmpty() &&
            row.Ending.compare(ext, Qt::CaseInsensitive) == 0)
            return true;
    // The macro type is accepted here even if its row does not carry the project attribute.
    return MacroFileType().Ending.compare(ext, Qt::CaseInsensitive) == 0;
}

// Gives null for an entry that is not a TMehrSpurProjekt, which is why the loops below test each
// pointer.
TMehrSpurProjekt* TGlobalMehrspurProjektDateiManager::Projekt(int Index) const {
    return dynamic_cast<TMehrSpurProjekt*>(GetDataFile(Index));
}

// Compares the whole stored name, ignoring case but without normalizing paths: a bare file name
// does not match an entry stored with its folder.
TMehrSpurProjekt* TGlobalMehrspurProjektDateiManager::FindOpenProjekt(const QString& FileName) const {
    for (int i = 0; i < GetDataFileCount(); ++i)
        if (TMehrSpurProjekt* p = Projekt(i);
            p && p->DataFileName().compare(FileName, Qt::CaseInsensitive) == 0)
            return p;
    return nullptr;
}

// Compares file names without their folders. On a match DateiName is overwritten with the open
// project's stored name: "b/Song.x" finds an open "a/song.x" and becomes "a/song.x". Without a
// match it stays as passed.
bool TGlobalMehrspurProjektDateiManager::IsProjectNameOpened(QString& DateiName) const {
    // A path ending in a slash has no file name part; the whole text is compared then.
    const QString bare =
        QFileInfo(DateiName).fileName().isEmpty() ? DateiName : QFileInfo(DateiName).fileName();
    for (int i = 0; i < GetDataFileCount(); ++i) {
        TMehrSpurProjekt* p = Projekt(i);
        if (p && QFileInfo(p->DataFileName()).fileName().compare(bare, Qt::CaseInsensitive) == 0) {
            DateiName = p->DataFileName();
            return true;
        }
    }
    return false;
}

// Returns the open project or null on cancel, failure or closing. It first settles the name, then
// opens it under the playback lock, repeating the open when an answered question allows it.
TMehrSpurProjekt* TGlobalMehrspurProjektDateiManager::Get_MehrSpurProjektDatei(const QString& DateiName,
                                                                               bool SearchTheFile,
                                                                               bool CreateTheFile,
                                                                               bool SearchKTRNETMode,
                                                                               bool* WasOpenedWithThisCall) {
    TProjektListNesting nesting(Get_MehrSpurProjektDatei_Rekursion);
    // Leaves before the busy count, loading flag or WasOpenedWithThisCall is touched, so a nested
    // call does not disturb the outer one and the caller's flag keeps its value.
    if (!nesting.Outermost() || ProjektListClosing())
        return nullptr;
    TShowModelServices& services = ShowModelServices();
    TGlobalMediaManager* media = GlobalMediaManager();
    QString name = DateiName;
    TMehrSpurProjekt* result = nullptr;
    if (media)
        media->SetIsProjectLoading(true);
    const int64_t t0 = ProgramClockMS();
    CommandListManager_Log(QStringLiteral("Opening project [") + name + QStringLiteral("]..."));
    ChangeBusyCount(true);
    if (WasOpenedWithThisCall)
        *WasOpenedWithThisCall = false;
    if (!SearchKTRNETMode)
        services.SearchKTRNETMode_Disable(true);
    // Nothing inside returns directly: the search mode, busy count and loading flag set above are
    // put back after the catch.
    try {
        bool cancelled = false;
        for (;;) {
            services.SetFirstSearchPath(name);
            services.FileNotFound_ClearCanceledFilesList();
            if (SearchTheFile && !FileExistsFollowLink(name))
                services.SearchFile(name, SearchKTRNETMode);
            // An open project counts as found even if its file is missing on disk.
            result = FindOpenProjekt(name);
            if (result || !SearchTheFile || FileExistsFollowLink(name))
                break;
            // Without a visible main window nobody can be asked, so a missing file ends the call
            // as cancelled.
            if (!services.MainWindowVisible() ||
                !services.FileNotFound_ExecuteProject(name, CreateTheFile, SearchTheFile)) {
                cancelled = true;
                break;
            }
            // Still missing after the question, but not cancelled: the open goes on and can create
            // the file if CreateTheFile is set. If the file now exists, another pass checks
            // whether it is already open.
            if (!FileExistsFollowLink(name))
                break;
        }
        if (!cancelled) {
            if (!ProjektListClosing()) {
                if (media)
                    media->SetStatus(msStopped);
                if (media && media->QuovantaManager())
                    media->QuovantaManager()->BeginGlobalFreezeScreenIfEnabled();
            }
            // A new project's tracks are asked before the playback lock is
            // taken, its screen settings after it is given back.
            const bool isNew = CreateTheFile && !FileExistsFollowLink(name) && !FindOpenProjekt(name);
            if (isNew)
                HandOverNewProjektAnswers(name, AskNewMPSettings());
            // The open's questions are asked here once the playback lock is
            // given back; the file is opened again after a question whose
            // answer lets it (a file without a version read anyway, the
            // reading of the commands going on after an error or Escape).
            std::optional<bool> readWithoutVersion;
            // -1 means no error has been passed over yet; after an accepted load error it holds
            // that error's index for the next attempt.
            int64_t goOnPastErrorsUpTo = -1;
            for (;;) {
                BeginOpenQuestionsByCaller(name, readWithoutVersion, goOnPastErrorsUpTo);
                if (TGlobalMediaManager::EnterCriticalSection_Playback(true, ProjektListPlaybackWaitMS)) {
                    // If the selection succeeds no sheet is opened, and result stays as the search
                    // above left it.
                    if (!services.SelectDatei(name)) {
                        if (CreateTheFile || FileExistsFollowLink(name)) {
                            services.Sheet_Open(name, true);
                            result = FindOpenProjekt(name);
                            if (WasOpenedWithThisCall)
                                *WasOpenedWithThisCall = true;
                        }
                    }
                    TGlobalMediaManager::LeaveCriticalSection_Playback(true);
                }
                TOpenLoadQuestion load;
                const bool versionDue = EndOpenQuestionsByCaller(name, &load);
                if (result)
                    break;
                // has_value makes this a one-time question: an answer of false also counts as
                // answered, so the loop cannot ask it again.
                if (versionDue && !readWithoutVersion.has_value()) {
                    readWithoutVersion = AskReadWithoutVersion();
                    continue;
                }
                // None is tested first so that no empty question is shown. The application flags
                // come after the question because they can change while it is waiting for an
                // answer.
                if (load.Kind == TOpenLoadQuestionKind::None || !AskOpenLoadQuestion(load) ||
                    ApplicationInactive.load() || ApplicationTerminating.load())
                    break;
                if (load.Kind == TOpenLoadQuestionKind::LoadError)
                    goOnPastErrorsUpTo = load.Index;
            }
            if (isNew) {
                // Takes back answers the open did not use, so they do not wait for a later project
                // of the same name.
                std::optional<TNewMPSettings> unused;
                TakeHandedOverNewProjektAnswers(name, unused);
                if (result)
                    result->AskNewProjektSettings();
            }
            if (!ProjektListClosing() && media)
                media->SetStatus(msPaused);
        }
    } catch (const std::exception& e) {
        CommandListManager_Log(
            QStringLiteral("TGlobalMehrspurProjektDateiManager.Get_MehrSpurProjektDatei(") + name +
            QStringLiteral(") exception: ") + QString::fromUtf8(e.what()));
        // The caller gets null even if the project was found before the exception.
        result = nullptr;
    }
    if (!SearchKTRNETMode)
        services.SearchKTRNETMode_Disable(false);
    ChangeBusyCount(false);
    if (result)
        CommandListManager_Log(QStringLiteral("Opening project OK [") + name + QStringLiteral("] (in ") +
                               ProjektElapsedText(ProgramClockMS() - t0) + QLatin1Char(')'));
    else
        CommandListManager_Log(QStringLiteral("Opening project FAILED [") + name + QLatin1Char(']'));
    if (media)
        media->SetIsProjectLoading(false);
    return result;
}

// ---------------------------------------------------------------------------
// Clipboard

QString TGlobalMehrspurProjektDateiManager::CommandsClipboardFileName() {
    return ClipboardMacroFileName();
}

void TGlobalMehrspurProjektDateiManager::ClearClipboard() {
    const QString name = CommandsClipboardFileName();
    if (QFileInfo::exists(name))
        QFile::remove(name);
}

// Tests that the file exists, not what it contains.
bool TGlobalMehrspurProjektDateiManager::CanClear() const {
    return QFileInfo::exists(CommandsClipboardFileName());
}

bool TGlobalMehrspurProjektDateiManager::CanCopy(TMehrSpurProjekt* MehrSpurProjekt) const {
    // The null test has to come first, as the command list is reached through the project.
    return MehrSpurProjekt && MehrSpurProjekt->CommandListManager()->SelectedCommandsCount() > 0;
}

bool TGlobalMehrspurProjektDateiManager::CanPaste(TMehrSpurProjekt* MehrSpurProjekt) const {
    return MehrSpurProjekt && QFileInfo::exists(CommandsClipboardFileName());
}

bool TGlobalMehrspurProjektDateiManager::CopySelectedCommandsToClipboard(TMehrSpurProjekt* MehrSpurProjekt) {
    // Also rejects a null project, so callers need no test of their own.
    if (!CanCopy(MehrSpurProjekt))
        return false;
    CommandListManager_Log(QStringLiteral("copying selected commands to clipboard..."));
    const bool result = MehrSpurProjekt->SaveMacro(CommandsClipboardFileName());
    CommandListManager_Log(result ? QStringLiteral("copying selected commands to clipboard...OK")
                                  : QStringLiteral("copying selected commands to clipboard...FAILED"));
    return result;
}

bool TGlobalMehrspurProjektDateiManager::CutSelectedCommandsToClipboard(TMehrSpurProjekt* MehrSpurProjekt) {
    const bool result = CopySelectedCommandsToClipboard(MehrSpurProjekt);
    // Deletes only after the macro was saved, so a failed copy loses no commands. A true result
    // also means the project is not null.
    if (result)
        MehrSpurProjekt->CommandListManager()->DeleteAllSelected(false, true);
    return result;
}

bool TGlobalMehrspurProjektDateiManager::PasteCommandsFromClipboard(TMehrSpurProjekt* MehrSpurProjekt,
                                                                    int64_t Dest_Position,
                                                                    int32_t Dest_Address,
                                                                    TSpurControlView* Dest_Track) {
    if (!CanPaste(MehrSpurProjekt))
        return false;
    CommandListManager_Log(QStringLiteral("pasting selected commands from clipboard..."));
    const bool result =
        MehrSpurProjekt->LoadMacro(CommandsClipboardFileName(), Dest_Position, Dest_Address, Dest_Track,
                                   false, ShowModelServices().AbsoluteConnectionChecked(), true);
    // A failed load records no undo step.
    if (result) {
        // The pasted commands are the selection: undoing removes them again.
        const QString text = QStringLiteral("Paste clipboard");
        MehrSpurProjekt->UndoManager_Merken(text, true, true, true);
        MehrSpurProjekt->UndoManager_Merken(text, false, true, false);
    }
    return result;
}

} // namespace marlith
