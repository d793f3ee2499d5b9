#include "CoreTestFiles.h"
#include "core/FileNotFound_DLG.h"
#include "core/Globale_Definitionen.h"
#include "core/HeldProgramLocks.h"
#include "core/SearchPath_Manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <utility>
#include <vector>

using namespace marlith;
using namespace marlith::test;

// A form whose answers the test writes down in advance.
struct FileNotFoundScript {
    using TStep = std::function<int(QString& EditedName)>;
    std::deque<TStep> Steps;
    int Created = 0;
    int Shown = 0;
    bool CreateItEnabled = false;
};

class TScriptedFileNotFoundForm final : public TFileNotFoundForm {
public:
    explicit TScriptedFileNotFoundForm(FileNotFoundScript& Script) : S(Script) {}
    void Setup(const QString& Name, bool CanCreateFile) override {
        Edited = Name;
        S.CreateItEnabled = CanCreateFile;
    }
    QString EditedName() const override { return Edited; }
    void SetEditedName(const QString& Name) override { Edited = Name; }
    void CheckEnabledButtons() override {}
    int ShowModal() override {
        ++S.Shown;
        if (S.Steps.empty())
            return FileNotFound_mrCancel;
        auto step = S.Steps.front();
        S.Steps.pop_front();
        return step(Edited);
    }

private:
    FileNotFoundScript& S;
    QString Edited;
};

struct FileNotFoundFixture : ::testing::Test {
    QTemporaryDir Root;
    int64_t Now = 1000;
    std::unique_ptr<TSearchPathManager> Search;
    TFileNotFoundDLG Dlg;
    FileNotFoundScript Script;
    bool Loading = false;

    void SetUp() override {
        QFile::remove(SearchPathFileName());
        Search = std::make_unique<TSearchPathManager>([this] { return Now; });
        QDir().mkpath(P("first"));
        Search->SetMainThreadWaitMS(SearchIndexOtherThreadWaitMS);
        Search->SetFirstSearchPath(P("first/x.kpr"));
        Search->SetSearchPath(P("media"));
        WriteTestFile(P("media/present.avi"));
        Dlg.SetSearchPathManager(Search.get());
        TFileNotFoundHooks hooks;
        hooks.IsProjectLoading = [this] { return Loading; };
        Dlg.SetHooks(hooks);
        SetFileNotFoundFormFactory([this](TFileNotFoundDLG&, const TFileNotFoundOpenDialog&) {
            ++Script.Created;
            return std::unique_ptr<TFileNotFoundForm>(new TScriptedFileNotFoundForm(Script));
        });
    }
    void TearDown() override { SetFileNotFoundFormFactory(nullptr); }
    QString P(const QString& Rel) const { return Root.path() + "/" + Rel; }
    bool Ask(QString& Name, bool CanCreate = false, bool SearchIt = true, bool Show = true) {
        return Dlg.Execute(Name, nullptr, CanCreate, SearchIt, Show, true, false);
    }
};

TEST_F(FileNotFoundFixture, EachRowOfTheResultTable) {
    WriteTestFile(P("elsewhere/pick.avi"));
    auto answer = [](int Result, QString Edit = QString()) {
        return [Result, Edit](QString& Edited) {
            if (!Edit.isEmpty())
                Edited = Edit;
            return Result;
        };
    };
    struct Case {
        const char* Label;
        QString Name;
        bool CanCreate;
        bool Show;
        std::vector<FileNotFoundScript::TStep> Steps;
        bool Result;
        QString After;
        int Shown;
    } cases[] = {
        {"empty", QString(), false, true, {}, false, QString(), 0},
        {"url", "http://host/clip.avi", false, true, {}, true, "http://host/clip.avi", 0},
        {"exists", P("media/present.avi"), false, true, {}, true, P("media/present.avi"), 0},
        {"found by search", "D:\\old\\present.avi", false, true, {}, true, P("media/present.avi"), 0},
        {"ok", P("gone/1.avi"), false, true, {answer(FileNotFound_mrOK, P("elsewhere/pick.avi"))}, true,
         P("elsewhere/pick.avi"), 1},
        {"answer of the earlier OK", P("gone/1.avi"), false, true, {}, true, P("elsewhere/pick.avi"), 0},
        {"create it", P("gone/2.avi"), true, true, {answer(FileNotFound_mrOK, P("new/made.avi"))}, true,
         P("new/made.avi"), 1},
        {"cancel", P("gone/3.avi"), false, true, {answer(FileNotFound_mrCancel)}, false, P("gone/3.avi"), 1},
        {"cancel, may create", P("media/new.avi"), true, true, {answer(FileNotFound_mrCancel)}, true,
         P("media/new.avi"), 1},
        {"cancel, no folder", P("gone/4.avi"), true, true, {answer(FileNotFound_mrCancel)}, false, P("gone/4.avi"), 1},
        {"retry in vain asks again", P("gone/5.avi"), false, true,
         {answer(FileNotFound_mrRetry), answer(FileNotFound_mrCancel)}, false, P("gone/5.avi"), 2},
        {"no dialog", P("gone/6.avi"), false, false, {}, false, P("gone/6.avi"), 0},
        {"no dialog, may create", P("media/new2.avi"), true, false, {}, true, P("media/new2.avi"), 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.Label);
        Script.Steps.assign(c.Steps.begin(), c.Steps.end());
        Script.Shown = 0;
        QString name = c.Name;
        EXPECT_EQ(Ask(name, c.CanCreate, true, c.Show), c.Result);
        EXPECT_EQ(name, c.After);
        EXPECT_EQ(Script.Shown, c.Shown);
    }
}

TEST_F(FileNotFoundFixture, NameCancelledDuringALoadIsNotAskedAgain) {
    Loading = true;
    QString first = P("gone/Clip.avi");
    EXPECT_FALSE(Ask(first));
    EXPECT_EQ(Script.Shown, 1);
    QString again = P("gone/CLIP.AVI");
    EXPECT_FALSE(Ask(again));
    EXPECT_EQ(Script.Shown, 1);
    // Once nothing loads the list is forgotten.
    Loading = false;
    EXPECT_FALSE(Ask(again));
    EXPECT_EQ(Script.Shown, 2);
}

TEST_F(FileNotFoundFixture, CancelForAllSkipsTheEndingForTheRestOfTheLoad) {
    Loading = true;
    Script.Steps.push_back([this](QString&) {
        Dlg.SetCanceled_All(true);
        return FileNotFound_mrCancel;
    });
    QString a = P("gone/a.png");
    EXPECT_FALSE(Ask(a));
    ASSERT_EQ(Script.Shown, 1);
    QString b = P("gone/b.PNG");
    EXPECT_FALSE(Ask(b));
    QString c = P("media/c.png");
    EXPECT_TRUE(Ask(c, true)); // its folder exists
    QString d = P("gone/d.png");
    EXPECT_FALSE(Ask(d, true));
    EXPECT_EQ(Script.Shown, 1);
    QString e = P("gone/e.avi");
    Ask(e);
    EXPECT_EQ(Script.Shown, 2);
    Dlg.SetCanceled_All(false);
    QString f = P("gone/f.png");
    Ask(f);
    EXPECT_EQ(Script.Shown, 3);
}

TEST_F(FileNotFoundFixture, RetryFindsAFileCopiedIntoAnIndexedFolderAtOnce) {
    QString warm = P("gone/none.avi");
    ASSERT_FALSE(Search->SearchFile(warm, true, false, false, false)); // index built, rebuild throttled
    Script.Steps.push_back([this](QString&) {
        WriteTestFile(P("media/late.avi"));
        return FileNotFound_mrRetry;
    });
    QString name = P("gone/late.avi");
    EXPECT_TRUE(Ask(name));
    EXPECT_EQ(name, P("media/late.avi"));
    EXPECT_EQ(Script.Shown, 1);
}

TEST_F(FileNotFoundFixture, NestedAndWorkerThreadCallsAskNothing) {
    bool nested = true;
    Script.Steps.push_back([&](QString&) {
        QString inner = P("gone/inner.avi");
        nested = Ask(inner);
        return FileNotFound_mrCancel;
    });
    QString outer = P("gone/outer.avi");
    Ask(outer);
    EXPECT_FALSE(nested);
    EXPECT_EQ(Script.Created, 1);

    bool fromWorker = true;
    std::thread worker([&] {
        QString name = P("gone/worker.avi");
        fromWorker = Ask(name);
    });
    worker.join();
    EXPECT_FALSE(fromWorker);
    EXPECT_EQ(Script.Created, 1);
}

// Under a program lock nothing is asked: each missing name is put off once
// and asked when the event loop turns with the lock given back; a file
// found then goes to the hook under the name it was missing as.
TEST_F(FileNotFoundFixture, QuestionsUnderAProgramLockComeOnceTheLockIsGivenBack) {
    std::vector<std::pair<QString, QString>> found;
    TFileNotFoundHooks hooks = Dlg.Hooks();
    hooks.FileFoundLater = [&](const QString& Old, const QString& New) { found.emplace_back(Old, New); };
    Dlg.SetHooks(hooks);
    WriteTestFile(P("elsewhere/picked.png"));
    Script.Steps.push_back([this](QString& Edited) {
        Edited = P("elsewhere/picked.png");
        return FileNotFound_mrOK;
    });
    Script.Steps.push_back([](QString&) { return FileNotFound_mrCancel; });

    const auto runEvents = [](const std::function<bool()>& Done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!Done() && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    const QString a = P("gone/a.png"), b = P("media/b.png");
    NoteProgramLockHeld("test lock", true);
    for (const QString& name : {a, P("gone/A.PNG"), b}) {
        QString asked = name;
        // Not even one the caller could create: its creation waits for the
        // operator's answer too.
        EXPECT_FALSE(Ask(asked, name == b)) << name.toStdString();
    }
    EXPECT_EQ(Dlg.DeferredCount(), 2);
    // The event loop turning while the lock is still held asks nothing.
    runEvents([] { return false; });
    EXPECT_EQ(Script.Shown, 0);
    NoteProgramLockHeld("test lock", false);
    runEvents([&] { return Script.Shown == 2; });
    EXPECT_EQ(Script.Shown, 2);
    EXPECT_EQ(Dlg.DeferredCount(), 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].first, a);
    EXPECT_EQ(found[0].second, P("elsewhere/picked.png"));
}

// The files put off that stay missing once the questions are answered
// (cancelled, or passed over by a cancel for their ending) are handed on in
// one list, so the operator reads which ones; a file found is not in it.
TEST_F(FileNotFoundFixture, FilesPutOffThatStayMissingAreHandedOnTogether) {
    std::vector<QStringList> leftMissing;
    TFileNotFoundHooks hooks = Dlg.Hooks();
    hooks.FilesLeftMissing = [&](const QStringList& Names) { leftMissing.push_back(Names); };
    Dlg.SetHooks(hooks);
    WriteTestFile(P("elsewhere/picked.avi"));
    Script.Steps.push_back([this](QString&) {
        Dlg.SetCanceled_All(true);
        return FileNotFound_mrCancel;
    });
    Script.Steps.push_back([this](QString& Edited) {
        Edited = P("elsewhere/picked.avi");
        return FileNotFound_mrOK;
    });
    const QString a = P("gone/a.png"), c = P("gone/c.png"), d = P("gone/d.avi");
    NoteProgramLockHeld("test lock", true);
    for (const QString& name : {a, c, d}) {
        QString asked = name;
        EXPECT_FALSE(Ask(asked)) << name.toStdString();
    }
    NoteProgramLockHeld("test lock", false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((Dlg.DeferredCount() > 0 || leftMissing.empty()) && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(Script.Shown, 2) << "the second picture was asked about after its ending was cancelled";
    ASSERT_EQ(leftMissing.size(), 1u);
    EXPECT_EQ(leftMissing[0], (QStringList{a, c}));
}
