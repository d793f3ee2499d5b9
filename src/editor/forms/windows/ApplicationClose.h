#pragma once

// The main window's close question and the ordered shutdown that follows a
// yes. The shutdown is a list of named steps, each logged and each guarded
// on its own: a step that throws is logged and the next one still runs.

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QWidget;

namespace marlith {

class TApplicationClose {
public:
    // What the close question asks of the program; empty hooks answer the
    // safe way (not initialised: no close; tabs and windows: may close).
    std::function<bool()> MediaManagerInitialized;
    std::function<bool()> SheetOpening;
    // The show plays: an unanswered exit question then answers Cancel.
    std::function<bool()> ShowPlaying;
    // The project tabs' and the other windows' close questions.
    std::function<bool()> TabsCloseQuery;
    std::function<bool()> WindowsCloseQuery;
    // The program clock in milliseconds (the program's by default).
    std::function<int64_t()> Clock;
    // The log routine (the main window's by default).
    std::function<void(const QString&)> Log;

    // May the program end? Sets the program-wide close flags to the answer.
    bool CloseQuery();
    bool QueryRunning() const { return FInQuery; }

    // A step of the shutdown. A named step is logged as
    // "Shutting down... (" + Name + ")..." before and the same + "DONE" after;
    // an unnamed one only when it fails.
    void AddStep(const QString& Name, std::function<void()> Run);
    void ClearSteps() { FSteps.clear(); }
    // Runs the shutdown once; false when it already ran or runs.
    bool Shutdown();
    bool ShutdownDone() const { return FShutdownDone; }

    // "Shutting down... good bye... tschuess... nearly done now [Took 12.345ms until now]..."
    static QString FinalLine(int64_t ElapsedMS);
    static QString ExitQuestionText();
    static constexpr int ExitQuestionTimeOutMS = 10000;

private:
    void Write(const QString& Text) const;
    int64_t Now() const;
    struct TStep {
        QString Name;
        std::function<void()> Run;
    };
    std::vector<TStep> FSteps;
    bool FInQuery = false;
    bool FInShutdown = false;
    bool FShutdownDone = false;
};

class TFormMehrspurEditor;
class TForm_Editor;
class TWindowManager;

// The file editor's part of the close question: every open file tab, in
// page order, is asked whether it may close (a modified project asks to be
// saved); false at the first no, and the later tabs are not asked.
bool AskFileTabsToClose(TForm_Editor& Editor);

// The other windows' part: every visible top-level window of the program
// but Main is asked its own close question; false at the first no, and the
// later windows are not asked.
bool AskOpenWindowsToClose(const QWidget* Main);

// The close of the running program (nil until the program installs one:
// the main window then closes without a question).
TApplicationClose* InstalledApplicationClose();
void InstallApplicationClose(TApplicationClose* Close);

// The parts of the program beyond the main window that the shutdown winds
// down. A part the program does not have stays empty and its step is left
// out of the sequence.
struct TShutdownServices {
    // The wave editor's player and recorder stop with playback.
    std::function<void()> StopWaveEditor;
    // "Prepare streamingMEDIA manager": its settings and filter lists saved.
    std::function<void()> PrepareStreamingManager;
    // "Shutdown KTR NET client": the show-network client disconnects.
    std::function<void()> ShutDownNETClient;
    // "Saving explorer cache" and "Saving texture cache".
    std::function<void()> SaveExplorerCache;
    std::function<void()> SaveTextureCache;
    // After the window list is cleared: the texture cache stops sending hints.
    std::function<void()> DisconnectTextureCacheHints;
};

// The main window's shutdown in its order: the bottom bar hidden, playback
// stopped, dialogs released, the window arrangement stored, the media and
// streaming managers prepared, the projects closed, the show-network client
// shut down, the caches saved, every window storing its settings (the last
// first), the windows hidden and floated, and the media manager released.
void AddMainWindowShutdownSteps(TApplicationClose& Close, TFormMehrspurEditor& Main, TWindowManager* Wm,
                                const TShutdownServices& Services = {});

// Ends the modal loop of every open dialog (the last opened first) and
// releases it, so no question outlives the shutdown.
void ReleaseOpenDialogs();

// A modal loop runs on the main thread now: a dialog or message box waits
// for its answer, a popup menu is open, or a run handles the events while it
// works (TEventHandlingRun: an export, a download). The code after such a
// loop still uses what the dialog edits or the run works with, so the
// shutdown never runs inside one.
bool ModalLoopRunning();
// Gives every dialog and message box that waits its safe answer, breaks the
// runs off and closes open popup menus: their loops end once control returns
// to them.
void EndModalLoops();

} // namespace marlith
