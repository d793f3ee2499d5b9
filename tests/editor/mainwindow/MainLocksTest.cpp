// The tool-window lock with its retry question, undo beside an open command
// editor and the files the program opens.

#include "core/Globale_Definitionen.h"
#include "core/MessageBox.h"
#include "editor/forms/mainwindow/MainLocks.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>

using namespace marlith;

namespace {

// Lives at namespace scope because the message box hooks are plain functions and cannot capture
// anything. SetUp sets it back to zero for each test.
int BoxesShown = 0;
// Stands for a box that nobody answers: the result is worked out from the box's own flags, so each
// question falls back to its unattended answer.
int UnansweredLockBox(const QString&, const QString&, uint32_t Flags, int) {
    ++BoxesShown;
    return MessageBoxUnattendedResult(Flags);
}
int OkLockBox(const QString&, const QString&, uint32_t, int) {
    ++BoxesShown;
    return IDOK;
}

// Scripted answers of the input box; the texts it started with.
struct TScriptedInput {
    explicit TScriptedInput(std::vector<std::pair<bool, QString>> A = {}) : Answers(std::move(A)) {}
    std::vector<std::pair<bool, QString>> Answers;
    QStringList Started;
    // The returned function captures this, so the script object must outlive it. Each call notes
    // the text the box started with and then uses up the front answer. When the answers run out it
    // returns false and leaves Value alone, which acts as a cancel and ends a loop that keeps
    // asking.
    TLockInputQuery Query() {
        return [this](const QString&, const QString&, QString& Value) {
            Started << Value;
            if (Answers.empty())
                return false;
            auto [ok, text] = Answers.front();
            Answers.erase(Answers.begin());
            Value = text;
            return ok;
        };
    }
};

class MainLocksTest : public ::testing::Test {
protected:
    // The lock flag and its password are global to the process. They are reset before and after
    // each test, so no test starts locked or with the password of the one before.
    void SetUp() override {
        BoxesShown = 0;
        SetMessageBoxHook(&UnansweredLockBox);
        ToolWindowsLocked.store(false);
        SetToolWindowLockPassword(QString());
    }
    void TearDown() override {
        SetMessageBoxHook(nullptr);
        ToolWindowsLocked.store(false);
        SetToolWindowLockPassword(QString());
    }
};

TEST_F(MainLocksTest, AWrongToolPasswordAsksAgainAfterTheTimeOut) {
    TScriptedInput lock({{true, QStringLiteral("Stage")}});
    ASSERT_TRUE(Tools_Lock(lock.Query()));
    EXPECT_TRUE(ToolWindowsLocked.load());
    // What is kept must not be the typed word itself.
    EXPECT_NE(ToolWindowLockPasswordHash(), QStringLiteral("Stage"));

    TScriptedInput unlock({{true, QStringLiteral("stage1")}, {true, QStringLiteral("stage2")}, {true, QStringLiteral("Stage")}});
    EXPECT_TRUE(Tools_UnLock(unlock.Query()));
    EXPECT_FALSE(ToolWindowsLocked.load());
    // Nobody answered the retry question twice: asked again each time, with
    // the last typed text.
    EXPECT_EQ(BoxesShown, 2);
    // Three boxes were opened: the first empty, the second with "stage1", the third with "stage2".
    // The third answer matches, so only the two wrong ones led to a retry question.
    EXPECT_EQ(unlock.Started, (QStringList{QString(), QStringLiteral("stage1"), QStringLiteral("stage2")}));

    // Sets the flag directly instead of locking again, since only the reaction to a cancelled
    // input box matters here.
    ToolWindowsLocked.store(true);
    TScriptedInput cancelled({{false, QString()}});
    EXPECT_FALSE(Tools_UnLock(cancelled.Query()));
    EXPECT_TRUE(ToolWindowsLocked.load());
}

TEST_F(MainLocksTest, WithoutAPasswordAnUnansweredQuestionKeepsTheLock) {
    TScriptedInput lock({{true, QString()}});
    ASSERT_TRUE(Tools_Lock(lock.Query()));
    // An empty password still locks, but unlocking then goes through a message box instead of the
    // input box. The script has no answers, and Started staying empty at the end shows that the
    // input box was never opened.
    TScriptedInput none;
    EXPECT_FALSE(Tools_UnLock(none.Query()));
    EXPECT_TRUE(ToolWindowsLocked.load());
    SetMessageBoxHook(&OkLockBox);
    EXPECT_TRUE(Tools_UnLock(none.Query()));
    EXPECT_FALSE(ToolWindowsLocked.load());
    EXPECT_TRUE(none.Started.isEmpty());
}

struct TFakeCommandEditor : TOpenCommandEditor {
    QStringList Calls;
    bool Disabled = false;
    void SetDisableUpdateToProject(bool V) override {
        Disabled = V;
        Calls << (V ? QStringLiteral("disable") : QStringLiteral("enable"));
    }
    void SavePages() override { Calls << QStringLiteral("save"); }
    void ClearActiveControl() override { Calls << QStringLiteral("clear"); }
    void RestorePages() override { Calls << QStringLiteral("restore"); }
    void Alles_Anzeigen() override { Calls << QStringLiteral("show"); }
    void UndoRedo_DoneAction() override { Calls << QStringLiteral("done"); }
};

TEST_F(MainLocksTest, UndoBesideAnOpenCommandEditor) {
    TGlobalMediaManagerOptions options;
    // No worker thread, so the manager does nothing on a thread of its own while the call order is
    // being recorded.
    options.StartWorkerThread = false;
    auto media = std::make_unique<TGlobalMediaManager>(false, options);
    SetGlobalMediaManager(media.get());
    TMehrSpurProjekt projekt(nullptr);
    TFakeCommandEditor editor;
    SetOpenCommandEditor(&editor);
    for (const bool redo : {false, true}) {
        editor.Calls.clear();
        Edit_UndoRedo(&projekt, redo);
        // Undo and redo must take the same road. Updates to the project are disabled before the
        // pages are saved and enabled only after they are restored and shown, and "done" comes
        // last, when updates are on again.
        EXPECT_EQ(editor.Calls, (QStringList{QStringLiteral("disable"), QStringLiteral("save"), QStringLiteral("clear"),
                                             QStringLiteral("restore"), QStringLiteral("show"), QStringLiteral("enable"),
                                             QStringLiteral("done")}));
        EXPECT_FALSE(editor.Disabled);
    }
    // Nothing while a macro loads or without a project.
    editor.Calls.clear();
    // Project and editor are the ones that just worked, so the macro flag alone accounts for the
    // refusal.
    media->SetIsMacroLoading(true);
    EXPECT_FALSE(Edit_UndoRedo(&projekt, false));
    media->SetIsMacroLoading(false);
    EXPECT_FALSE(Edit_UndoRedo(nullptr, false));
    EXPECT_TRUE(editor.Calls.isEmpty());
    // Both globals point at objects owned by this function, so they are cleared before those
    // objects are destroyed.
    SetOpenCommandEditor(nullptr);
    SetGlobalMediaManager(nullptr);
}

TEST_F(MainLocksTest, OpenableFiles) {
    const QString dir = marlith::test::TestHome() + QStringLiteral("/openable/");
    QDir().mkpath(dir);
    // The files are created empty, so a positive answer cannot depend on what is in them.
    for (const char* name : {"show.KTR_Project_Gorran", "sound.wav", "fade.crv", "notes.txt"}) {
        QFile f(dir + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("show.KTR_Project_Gorran"), dir + QStringLiteral("link.KTR_Project_Gorran")));
    // gone.wav is never created. The link has an accepted ending but leads nowhere and must be
    // refused, while the link to the existing project is accepted.
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("gone.wav"), dir + QStringLiteral("dangling.wav")));
    struct TCase {
        const char* Name;
        bool Openable;
    };
    for (const TCase c : {TCase{"show.KTR_Project_Gorran", true}, TCase{"sound.wav", true}, TCase{"fade.crv", true},
                          TCase{"link.KTR_Project_Gorran", true}, TCase{"notes.txt", false},
                          TCase{"missing.wav", false}, TCase{"dangling.wav", false}})
        EXPECT_EQ(IsOpenableFile(dir + QLatin1String(c.Name)), c.Openable) << c.Name;
}

} // namespace
