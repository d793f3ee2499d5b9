// The control markers and web control-state markers: defaults, the stored
// keys of old and new projects, the binary stream, the change tag, and the
// texts that describe an action.

#include "control/Control_Commands.h"
#include "core/CoreLogCapture.h"
#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"
#include "model/ModelFakes.h"

#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace ctlcmdtest {

// Runs against a real command list manager that sits on a fake project, timeline and services.
// Tests make commands through New, write them to a section file or binary stream in a temporary
// directory, load the result into a second command and compare the two through their getters. A
// mistake that writer and reader share would cancel out in such a comparison, so literal values
// are checked beside it. The access manager and services are installed through global setters, so
// SetUp has to run before the first command is made.
class ControlCommandsTest : public ::testing::Test {
protected:
    // A fatal failure in here skips the test body, but TearDown still runs; Manager may then be
    // null, and resetting it does nothing.
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        SetCommandListAccessManagerForTesting(&TestAccessManager());
        SetShowModelServices(&Services);
        RegisterControlCommandClasses();
        Project.Timeline = &Timeline;
        Manager = std::make_unique<TCommandListmanager>(&Project);
    }
    // The manager goes first, while the services are still installed. The services pointer is then
    // cleared because it points at a member of this fixture and must not outlive it.
    void TearDown() override {
        Manager.reset();
        SetShowModelServices(nullptr);
    }
    // The command is created on Manager and handed out as a plain pointer; tests must not delete
    // it or use it after Manager is reset. Address and channel are set to 0 so that all commands
    // of a test share one place.
    template <class T> T* New() {
        T* c = NewCommand<T>(Manager.get());
        c->SetAddress(0);
        c->SetChannelNr(0);
        return c;
    }
    // Files land in the temporary directory, which QTemporaryDir removes together with its
    // contents when the fixture is destroyed.
    QString File(const QString& Name) const { return Dir.path() + QLatin1Char('/') + Name; }
    // A section file with the given keys under "Cmd", opened for reading
    // with Version as the writing program's version.
    void Section(TSectionItemDatei& F, const QString& Name, double Version,
                 const std::vector<std::pair<QString, QString>>& Keys) {
        F.SetDateiName(File(Name));
        F.SetMode(pdmWriting);
        for (const auto& [k, v] : Keys)
            F.WriteString(QStringLiteral("Cmd"), k, v);
        // The mode passes through idle between writing and reading, so the one object first
        // completes its output and then reads it back.
        F.SetMode(pdmIdle);
        F.SetMode(pdmReading);
        // Set after the switch to reading, so that this is the version LoadData sees, whatever
        // opening the file has put there.
        F.Version_Merker = Version;
    }

    // Members are destroyed in reverse order. Manager stands last so that it would go before the
    // project, timeline and services it works with, even without the reset in TearDown.
    QTemporaryDir Dir;
    TFakeTimeline Timeline;
    TFakeProject Project;
    TFakeServices Services;
    std::unique_ptr<TCommandListmanager> Manager;
};

// The values are picked to differ from the known defaults, for example 2500 against a time-out of
// -1, so a field that a writer or reader drops shows up as a mismatch. StretchToNext is
// deliberately not touched here: the held-record test turns it on as a change of its own, which
// needs it off in this set.
void SetEveryField(TControlCommand* c) {
    // The line break is part of the check, since a section file keeps one value per line and the
    // comment must come back with its CR LF.
    c->SetComment(QStringLiteral("first\r\nsecond"));
    c->SetID(QStringLiteral("Intro"));
    c->SetIDColor(0x00336699);
    c->SetAction_Vorwards(SSE_GotoIDAndStart);
    c->SetGotoID_Vorwards(QStringLiteral("12"));
    c->SetAction_Backwards(SSE_ExecRemoteCommand);
    c->SetGotoID_Backwards(QStringLiteral(".START\r\n.STOP"));
    c->SetOnJumpHereExecuteCommand(QStringLiteral(".VOLUME=50"));
    c->SetFreezeScreenEnabledMode(fsemON);
    c->SetFreezeScreenTimeOutMS(2500);
    c->SetFreezeScreenFadeDurationMS(300);
    c->SetFreezeScreenMode(cfmFreezeUntilManualOFF);
    c->SetOnContinue_WaitForReady(true);
    c->SetOnContinue_SyncToVideoEnd(true);
    c->SetOnGotoFrom_SyncToVideoEnd(true);
    // The two player addresses are different, 7 and 3, so a reader that swaps them is caught.
    c->SetOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress(7);
    c->SetOnContinue_SyncToVideoEnd_OfPlayerAtAddress(3);
    c->SetWebClientCommand(QStringLiteral("show \"menu\""));
}

// Uses EXPECT rather than ASSERT, so one run reports every field that differs. A new marker field
// is covered only when it is added here, in SetEveryField and in the change table of the
// held-record test.
void ExpectSameFields(const TControlCommand* a, const TControlCommand* b) {
    EXPECT_EQ(a->Comment(), b->Comment());
    EXPECT_EQ(a->ID(), b->ID());
    EXPECT_EQ(a->IDColor(), b->IDColor());
    EXPECT_EQ(a->Action_Vorwards(), b->Action_Vorwards());
    EXPECT_EQ(a->GotoID_Vorwards(), b->GotoID_Vorwards());
    EXPECT_EQ(a->Action_Backwards(), b->Action_Backwards());
    EXPECT_EQ(a->GotoID_Backwards(), b->GotoID_Backwards());
    EXPECT_EQ(a->OnJumpHereExecuteCommand(), b->OnJumpHereExecuteCommand());
    EXPECT_EQ(a->FreezeScreenEnabledMode(), b->FreezeScreenEnabledMode());
    EXPECT_EQ(a->FreezeScreenTimeOutMS(), b->FreezeScreenTimeOutMS());
    EXPECT_EQ(a->FreezeScreenFadeDurationMS(), b->FreezeScreenFadeDurationMS());
    EXPECT_EQ(a->FreezeScreenMode(), b->FreezeScreenMode());
    EXPECT_EQ(a->OnContinue_WaitForReady(), b->OnContinue_WaitForReady());
    EXPECT_EQ(a->OnContinue_SyncToVideoEnd(), b->OnContinue_SyncToVideoEnd());
    EXPECT_EQ(a->OnGotoFrom_SyncToVideoEnd(), b->OnGotoFrom_SyncToVideoEnd());
    EXPECT_EQ(a->OnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress(), b->OnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress());
    EXPECT_EQ(a->OnContinue_SyncToVideoEnd_OfPlayerAtAddress(), b->OnContinue_SyncToVideoEnd_OfPlayerAtAddress());
    EXPECT_EQ(a->WebClientCommand(), b->WebClientCommand());
}

} // namespace ctlcmdtest

using namespace ctlcmdtest;

TEST_F(ControlCommandsTest, ANewMarkerRoundTripsToTheDefaultsAndHasNoLength) {
    auto* c = New<TControlCommand>();
    // A marker is a point in time: the length passed in is dropped and the getter still answers 0.
    c->SetDauer(5'000'000);
    EXPECT_EQ(c->Dauer(), 0);
    // The class numbers are written as literals, so renumbering a class fails here even if all
    // code using the constant agrees with itself.
    EXPECT_EQ(c->CommandClass_GUID(), 9);
    EXPECT_EQ(TKTRWebControlStateCommand::Class()->CommandClass_GUID(), 95);

    TSectionItemDatei f;
    f.SetDateiName(File(QStringLiteral("new.ini")));
    f.SetMode(pdmWriting);
    c->WriteData(f, QStringLiteral("Cmd"));
    f.SetMode(pdmIdle);
    f.SetMode(pdmReading);
    // The colour is stored in decimal: 536870911 is 0x1FFFFFFF, the value of a marker without a
    // colour.
    EXPECT_EQ(f.ReadString(QStringLiteral("Cmd"), QStringLiteral("IDColor"), QString()), QStringLiteral("536870911"));
    auto* n = New<TControlCommand>();
    ASSERT_TRUE(n->LoadData(f, QStringLiteral("Cmd")));
    ExpectSameFields(c, n);
    // Comparing c with n alone would also pass if both had the same wrong default, so the
    // important defaults are pinned by value as well.
    EXPECT_EQ(n->IDColor(), 0x1FFFFFFFu);
    EXPECT_EQ(n->FreezeScreenEnabledMode(), fsemAuto);
    EXPECT_EQ(n->FreezeScreenTimeOutMS(), -1);
    EXPECT_EQ(n->OnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress(), -1);
}

TEST_F(ControlCommandsTest, TextAndBinaryFormsKeepEveryField) {
    auto* c = New<TControlCommand>();
    SetEveryField(c);

    TSectionItemDatei f;
    f.SetDateiName(File(QStringLiteral("all.ini")));
    f.SetMode(pdmWriting);
    c->WriteData(f, QStringLiteral("Cmd"));
    f.SetMode(pdmIdle);
    f.SetMode(pdmReading);
    auto* fromText = New<TControlCommand>();
    ASSERT_TRUE(fromText->LoadData(f, QStringLiteral("Cmd")));
    ExpectSameFields(c, fromText);

    const QString name = File(QStringLiteral("all.bin"));
    {
        // The inner scope closes the writing stream before the same file is opened for reading.
        TZRLFileStream s(name, fmCreate);
        c->BinaryWriteData(s);
    }
    TZRLFileStream s(name, fmOpenRead);
    auto* fromBinary = New<TControlCommand>();
    ASSERT_TRUE(fromBinary->BinaryReadData(s));
    ExpectSameFields(c, fromBinary);
}

// A marker read from its own record holds it beyond the base fields (an
// undo restore then takes its base fields only); one that differs in any
// single value of its record does not, and has the record read.
TEST_F(ControlCommandsTest, AMarkerHoldsItsRecordOnlyWithEveryValueOfIt) {
    auto* c = New<TControlCommand>();
    SetEveryField(c);
    const QString name = File(QStringLiteral("held.bin"));
    {
        TZRLFileStream s(name, fmCreate);
        c->BinaryWriteData(s);
    }
    // Opens the file anew on each call, so every load starts at the first byte of the record.
    const auto read = [&](TCustomCommand* Into) {
        TZRLFileStream s(name, fmOpenRead);
        return Into->BinaryReadData(s);
    };
    // Created without a manager, so the probe belongs to the unique_ptr and appears in no command
    // list.
    std::unique_ptr<TCustomCommand> probe(TControlCommand::Class()->Create(nullptr));
    ASSERT_TRUE(read(probe.get()));
    EXPECT_TRUE(c->BinaryTailHeldAs(*probe));
    // The base fields are the restore's own to compare.
    c->SetStartZeit(c->StartZeit() + 1000);
    // Moving the start by 1000 ticks changes a base field only, so the record still counts as
    // held.
    EXPECT_TRUE(c->BinaryTailHeldAs(*probe));
    // Each entry must give a value other than the one in SetEveryField, or its check would fail
    // for no reason. Many differ by the least step, such as 2501 against 2500 or colour 0x00336698
    // against 0x00336699, so a rough comparison is not enough.
    const std::vector<std::pair<const char*, std::function<void(TControlCommand*)>>> changes = {
        {"ID", [](TControlCommand* m) { m->SetID(QStringLiteral("Intro2")); }},
        {"IDColor", [](TControlCommand* m) { m->SetIDColor(0x00336698); }},
        {"Action", [](TControlCommand* m) { m->SetAction_Vorwards(SSE_Idle); }},
        {"GotoID", [](TControlCommand* m) { m->SetGotoID_Vorwards(QStringLiteral("13")); }},
        {"Action_Backwards", [](TControlCommand* m) { m->SetAction_Backwards(SSE_Idle); }},
        {"GotoID_Backwards", [](TControlCommand* m) { m->SetGotoID_Backwards(QStringLiteral(".START")); }},
        {"OnJumpHere", [](TControlCommand* m) { m->SetOnJumpHereExecuteCommand(QString()); }},
        {"FreezeEnabled", [](TControlCommand* m) { m->SetFreezeScreenEnabledMode(fsemAuto); }},
        {"FreezeTimeOut", [](TControlCommand* m) { m->SetFreezeScreenTimeOutMS(2501); }},
        {"FreezeFade", [](TControlCommand* m) { m->SetFreezeScreenFadeDurationMS(301); }},
        {"FreezeMode", [](TControlCommand* m) { m->SetFreezeScreenMode(cfmWaitUntilLoaded); }},
        {"WaitForReady", [](TControlCommand* m) { m->SetOnContinue_WaitForReady(false); }},
        {"SyncToVideoEnd", [](TControlCommand* m) { m->SetOnContinue_SyncToVideoEnd(false); }},
        {"GotoFromSync", [](TControlCommand* m) { m->SetOnGotoFrom_SyncToVideoEnd(false); }},
        {"GotoFromSyncPlayer", [](TControlCommand* m) { m->SetOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress(8); }},
        {"ContinueSyncPlayer", [](TControlCommand* m) { m->SetOnContinue_SyncToVideoEnd_OfPlayerAtAddress(4); }},
        {"WebClientCommand", [](TControlCommand* m) { m->SetWebClientCommand(QStringLiteral("show")); }},
        {"StretchToNext", [](TControlCommand* m) { m->SetStretchToNext(true); }},
    };
    for (const auto& [what, change] : changes) {
        // A fresh marker for each entry keeps the changes from adding up, so a mismatch can come
        // only from the field under test.
        auto* m = New<TControlCommand>();
        ASSERT_TRUE(read(m)) << what;
        // Held before the change and not held after it: without this first check, a marker that
        // never matched would pass the test.
        ASSERT_TRUE(m->BinaryTailHeldAs(*probe)) << what;
        change(m);
        EXPECT_FALSE(m->BinaryTailHeldAs(*probe)) << what;
    }
}

// Values are repaired while loading, depending on the version that wrote the file. Loading still
// succeeds in every case; a bad value is replaced and does not reject the marker.
TEST_F(ControlCommandsTest, OldProjectsAndDamagedValuesLoadAsRepaired) {
    struct Case {
        const char* Name;
        double Version;
        std::vector<std::pair<QString, QString>> Keys;
        int32_t Action;
        int32_t EnableMode;
        int32_t FreezeMode;
        const char* Comment;
    };
    const QString A = QStringLiteral("Action");
    // Pairs of cases stand on both sides of a version limit. Action "2" written by 3.07 loads as
    // goto zero and stop, the same "2" from 3.08 as plain stop. Numbered comment lines are joined
    // with CR LF for 5.11 and ignored for 5.12. Out of range, enable mode 7 becomes
    // fsemAutoIfGlobal, freeze mode 5 becomes cfmWaitUntilLoaded and action 12 becomes idle.
    const std::vector<Case> cases{
        {"3.07 stop went to zero", 3.07, {{A, "2"}}, SSE_GotoZeroAndStop, fsemAuto, 0, ""},
        {"3.08 keeps stop", 3.08, {{A, "2"}}, SSE_Stop, fsemAuto, 0, ""},
        {"5.11 comment lines",
         5.11,
         {{"CommentLineCount", "2"}, {"CommentLine0", "a"}, {"CommentLine1", "b"}},
         SSE_Idle,
         fsemAuto,
         0,
         "a\r\nb"},
        {"5.12 has no comment lines",
         5.12,
         {{"CommentLineCount", "2"}, {"CommentLine0", "a"}, {"CommentLine1", "b"}},
         SSE_Idle,
         fsemAuto,
         0,
         ""},
        {"enable mode and freeze mode out of range",
         5.30,
         {{"FreezeScreenEnabledMode", "7"}, {"FreezeScreenMode", "5"}},
         SSE_Idle,
         fsemAutoIfGlobal,
         cfmWaitUntilLoaded,
         ""},
        {"an action that does not exist", 5.30, {{A, "12"}}, SSE_Idle, fsemAuto, 0, ""},
    };
    int n = 0;
    for (const Case& k : cases) {
        TSectionItemDatei f;
        // The counter gives each case a file of its own, old0.ini to old5.ini, so no keys of an
        // earlier case are left in it.
        Section(f, QStringLiteral("old%1.ini").arg(n++), k.Version, k.Keys);
        auto* c = New<TControlCommand>();
        ASSERT_TRUE(c->LoadData(f, QStringLiteral("Cmd"))) << k.Name;
        EXPECT_EQ(c->Action_Vorwards(), k.Action) << k.Name;
        EXPECT_EQ(c->FreezeScreenEnabledMode(), k.EnableMode) << k.Name;
        EXPECT_EQ(c->FreezeScreenMode(), k.FreezeMode) << k.Name;
        EXPECT_EQ(c->Comment(), QString::fromLatin1(k.Comment)) << k.Name;
    }

    // The binary reader repairs the same values and logs the action.
    auto* c = New<TControlCommand>();
    c->SetAction_Vorwards(SSE_Pause);
    c->SetAction_Backwards(SSE_Stop);
    c->SetFreezeScreenEnabledMode(7);
    c->SetFreezeScreenMode(5);
    const QString name = File(QStringLiteral("bad.bin"));
    {
        TZRLFileStream s(name, fmCreate);
        c->BinaryWriteData(s);
    }
    // Action fields: forward at the 4th value after the base record; simpler
    // to damage through the accessors than to patch bytes.
    c->SetAction_Vorwards(40);
    {
        // fmCreate starts the file over, so the record read below is the one with action 40.
        TZRLFileStream s(name, fmCreate);
        c->BinaryWriteData(s);
    }
    // The mark is taken after the writing, so the message found below was logged by the reader.
    TLogMark log;
    TZRLFileStream s(name, fmOpenRead);
    auto* r = New<TControlCommand>();
    ASSERT_TRUE(r->BinaryReadData(s));
    EXPECT_EQ(r->Action_Vorwards(), SSE_Idle);
    // Only the damaged forward action is reset; the valid backward action in the same record is
    // kept.
    EXPECT_EQ(r->Action_Backwards(), SSE_Stop);
    EXPECT_EQ(r->FreezeScreenEnabledMode(), fsemAutoIfGlobal);
    EXPECT_EQ(r->FreezeScreenMode(), cfmWaitUntilLoaded);
    EXPECT_TRUE(log.Since().contains(QStringLiteral("Action 40 is no action")));
}

TEST_F(ControlCommandsTest, OnlyARealChangeRaisesTheListsChangeTag) {
    auto* c = New<TControlCommand>();
    auto* w = New<TKTRWebControlStateCommand>();
    // The new commands have to be sorted into their lists before those lists can be fetched and
    // their tags read.
    Manager->UpdateLists(true, true);
    TCommandList* list = Manager->GetCommandList(TControlCommand::Class(), 0, false);
    TCommandList* states = Manager->GetCommandList(TKTRWebControlStateCommand::Class(), 0, false);
    ASSERT_TRUE(list && states);
    // The tests compare with this starting value because creating the commands may already have
    // moved the tag.
    const int32_t t0 = list->LastChangedTag();
    c->SetID(QStringLiteral("abc"));
    c->SetID(QStringLiteral("abc"));
    // Two calls with the same ID raise the tag once, from t0 to t0 + 1.
    EXPECT_EQ(list->LastChangedTag(), t0 + 1);
    c->SetID(QStringLiteral("ABC"));
    // The comparison is case-sensitive: "ABC" after "abc" is a real change.
    EXPECT_EQ(list->LastChangedTag(), t0 + 2);
    c->SetIDColor(ControlColorNone);
    c->SetFreezeScreenTimeOutMS(-1);
    // The marker already has these two values, so setting them again leaves the tag at t0 + 2.
    EXPECT_EQ(list->LastChangedTag(), t0 + 2);

    const int32_t s0 = states->LastChangedTag();
    w->SetControlStateColor(255);
    w->SetControlStateColor(255);
    EXPECT_EQ(states->LastChangedTag(), s0 + 1);
    // The hex text is padded to eight upper-case digits, so 255 gives 000000FF.
    EXPECT_EQ(w->ControlStateColorHEXStr(), QStringLiteral("000000FF"));
}

TEST_F(ControlCommandsTest, AStateKeepsAMultiLineCommandInBothForms) {
    auto* w = New<TKTRWebControlStateCommand>();
    // A state whose colour was never set shows the no-colour value, not black.
    EXPECT_EQ(w->ControlStateColorHEXStr(), QStringLiteral("1FFFFFFF"));
    w->SetControlStateID(QStringLiteral("Act 2"));
    w->SetControlStateColor(0x00FF8000);
    w->SetControlStateCommand(QStringLiteral("line one\r\nline two"));

    TSectionItemDatei f;
    f.SetDateiName(File(QStringLiteral("state.ini")));
    f.SetMode(pdmWriting);
    w->WriteData(f, QStringLiteral("Cmd"));
    f.SetMode(pdmIdle);
    f.SetMode(pdmReading);
    auto* t = New<TKTRWebControlStateCommand>();
    ASSERT_TRUE(t->LoadData(f, QStringLiteral("Cmd")));

    const QString name = File(QStringLiteral("state.bin"));
    {
        TZRLFileStream s(name, fmCreate);
        w->BinaryWriteData(s);
    }
    TZRLFileStream s(name, fmOpenRead);
    auto* b = New<TKTRWebControlStateCommand>();
    ASSERT_TRUE(b->BinaryReadData(s));
    // The same checks run on the copy from the section file and the one from the binary stream, so
    // both forms are held to one result.
    for (const TKTRWebControlStateCommand* r : {t, b}) {
        EXPECT_EQ(r->ControlStateID(), QStringLiteral("Act 2"));
        EXPECT_EQ(r->ControlStateColor(), 0x00FF8000u);
        EXPECT_EQ(r->ControlStateColorHEXStr(), QStringLiteral("00FF8000"));
        EXPECT_EQ(r->ControlStateCommand(), QStringLiteral("line one\r\nline two"));
    }
}

TEST_F(ControlCommandsTest, ActionTextsAndTheHintNameTheAction) {
    auto* c = New<TControlCommand>();
    // OnlyWithParameter asks for a text only where the action carries a goto text: a stop then
    // gives an empty string, and an ID of 12 gives a bracketed text. Without it the bare action
    // name comes back, with %s left in place of the ID. A remote command has no name of its own,
    // so without a parameter its text is empty.
    struct Case {
        int32_t Action;
        const char* Goto;
        bool OnlyWithParameter;
        const char* Expected;
    };
    for (const Case& k : std::vector<Case>{
             {SSE_GotoIDAndPause, "12", true, "[Goto ID: 12  and PAUSE]"},
             {SSE_ExecRemoteCommand, ".START", true, "[.START]"},
             {SSE_Stop, "", true, ""},
             {SSE_Stop, "", false, "STOP"},
             {SSE_GotoIDAndPause, "", false, "Goto ID: %s  and PAUSE"},
             {SSE_ExecRemoteCommand, "", false, ""},
         }) {
        c->SetAction_Vorwards(k.Action);
        c->SetGotoID_Vorwards(QString::fromLatin1(k.Goto));
        EXPECT_EQ(ControlActionText(c, k.OnlyWithParameter, true), QString::fromLatin1(k.Expected))
            << k.Action << " " << k.Goto;
    }
    // The function takes other command classes too and answers with an empty text for a web
    // control state.
    EXPECT_TRUE(ControlActionText(New<TKTRWebControlStateCommand>(), false, true).isEmpty());

    c->SetAction_Vorwards(SSE_Pause);
    c->SetAction_Backwards(SSE_Stop);
    const QString hint = c->GetModeDescription(msmMoveCommand, {gmdlFirst, gmdlMiddle, gmdlLast});
    EXPECT_TRUE(hint.contains(QStringLiteral("Action: PAUSE"))) << hint.toStdString();
    EXPECT_TRUE(hint.contains(QStringLiteral("Action backwards: STOP"))) << hint.toStdString();
    // In idle mode there is no hint, although both actions are still set.
    EXPECT_TRUE(c->GetModeDescription(msmIdle, {gmdlFirst, gmdlMiddle}).isEmpty());
}
