// Undo and redo through the step files: edits recorded the way the editors
// record them, restored by GUID across a wrap of the ring; damaged step
// files; the step files of several projects.

#include "model/ProjektFakes.h"
#include "core/Datei_Stream.h"
#include "core/Globale_Definitionen.h"
#include "model/project/Undo_Manager.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>
#include <set>
#include <thread>
#include <tuple>

using namespace marlith;
using namespace marlith::test;

class UndoTest : public TProjektTest {
protected:
    void SetUp() override {
        TProjektTest::SetUp();
        Projekt = NewProjekt(Folder(QStringLiteral("show")) + QStringLiteral("/Gala.mp"), Timeline);
        M = Projekt->CommandListManager();
        Undo = Projekt->UndoManager();
    }
    void TearDown() override {
        Projekt.reset();
        TProjektTest::TearDown();
    }

    // Records an edit made with nothing selected and no actual command
    // (its before-step then holds every command, and restoring it replaces
    // them all) that shifts every command 3 s; the name of its before-step.
    QString RecordShiftOfAll() {
        SelectOnly(nullptr);
        M->SetActualCommand(nullptr);
        Undo->Merken(QStringLiteral("Shift all"), true, false, false);
        TCustomCommand* last = nullptr;
        for (int32_t i = 0; M->Commands(i, last); ++i)
            last->SetStartZeit(last->RequestedStartZeit() + 3000000);
        Undo->Merken(QStringLiteral("Shift all"), false, true, false);
        return Undo->SlotFileName((Undo->EndungsIndex() + Undo->RingSize() - 2) % Undo->RingSize());
    }

    // The state of every living command, by GUID (the selection is left
    // out: restored commands come back selected).
    using TState = std::map<int32_t, QString>;
    TState Snapshot() {
        M->UpdateLists(false, true);
        TState state;
        TCustomCommand* last = nullptr;
        for (int32_t i = 0; M->Commands(i, last); ++i) {
            TCustomCommand* c = last;
            QString text = c->CommandClass()->ClassName() + QStringLiteral(" @%1 ch%2 %3+%4 (%5+%6) '%7'")
                                                                .arg(c->Address())
                                                                .arg(c->ChannelNr())
                                                                .arg(c->StartZeit())
                                                                .arg(c->Dauer())
                                                                .arg(c->RequestedStartZeit())
                                                                .arg(c->RequestedDauer())
                                                                .arg(c->Comment());
            for (int32_t g = 0; g < c->GroupIDCount(); ++g)
                text += QStringLiteral(" g%1").arg(c->GroupIDs(g));
            if (auto* k = dynamic_cast<TFakeControlCommand*>(c))
                text += QStringLiteral(" text=%1 n=%2").arg(k->FText).arg(k->FNumber);
            if (auto* v = dynamic_cast<TFakeVolumeCommand*>(c))
                text += QStringLiteral(" vol=%1 curve=%2").arg(v->FVolume).arg(v->FCurve);
            state[c->CommandGUID()] = text;
        }
        return state;
    }

    void SelectOnly(TCustomCommand* C) {
        for (int32_t i = M->SelectedCommandsCount() - 1; i >= 0; --i)
            M->UnSelect(M->SelectedCommands(i));
        if (C)
            M->Select(C);
        M->UpdateLists(false, true);
    }

    // The editors' recording pattern for the three kinds of edit.
    TCustomCommand* AddControl(int64_t Start, const QString& Text, int32_t Address = 0) {
        auto* c = NewCommand<TFakeControlCommand>(M);
        c->SetAddress(Address);
        c->SetStartZeit(Start);
        c->SetDauer(1000000);
        c->FText = Text;
        c->FNumber = static_cast<int32_t>(Text.size());
        c->SetComment(QStringLiteral("added ") + Text);
        SelectOnly(c);
        Undo->Merken(QStringLiteral("Add"), true, false, true);
        Undo->Merken(QStringLiteral("Add"), false, true, false);
        return c;
    }
    TCustomCommand* AddVolume(int64_t Start, int32_t Channel, double Volume) {
        auto* c = NewCommand<TFakeVolumeCommand>(M);
        c->SetAddress(1);
        c->SetChannelNr(Channel);
        c->SetStartZeit(Start);
        c->FVolume = Volume;
        c->FCurve = fcStep;
        c->AddGroupID(5);
        SelectOnly(c);
        Undo->Merken(QStringLiteral("Add"), true, false, true);
        Undo->Merken(QStringLiteral("Add"), false, true, false);
        return c;
    }
    void Move(int32_t GUID, int64_t Delta) {
        TCustomCommand* c = M->CommandOfGUID(GUID);
        ASSERT_NE(c, nullptr);
        SelectOnly(c);
        Undo->Merken(QStringLiteral("Move"), true, false, false);
        c->SetStartZeit(c->RequestedStartZeit() + Delta);
        c->SetComment(c->Comment() + QStringLiteral(" moved"));
        Undo->Merken(QStringLiteral("Move"), false, true, false);
    }
    void Delete(int32_t GUID) {
        TCustomCommand* c = M->CommandOfGUID(GUID);
        ASSERT_NE(c, nullptr);
        SelectOnly(c);
        Undo->Merken(QStringLiteral("Delete"), true, false, false);
        Undo->Merken(QStringLiteral("Delete"), false, true, true);
        c->DeleteCommand();
        M->UpdateLists(true, true);
    }

    // The counted step files are all different files and all there.
    void ExpectEveryCountedStepOnDisk() {
        std::set<QString> files;
        for (int32_t i = 0; i < Undo->TotalUndoCount(); ++i) {
            const QString f = Undo->GetUndoFileName(i);
            EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
            files.insert(f);
        }
        EXPECT_EQ(static_cast<int32_t>(files.size()), Undo->TotalUndoCount());
        EXPECT_LE(Undo->TotalUndoCount(), Undo->RingSize());
    }

    std::unique_ptr<TMehrSpurProjekt> Projekt;
    TCommandListmanager* M = nullptr;
    TUndo_Manager* Undo = nullptr;
};

TEST_F(UndoTest, UndoAndRedoOfAddMoveAndDeleteRestoreEachCommandByGUIDAcrossARingWrap) {
    Undo->SetMaxUndo(3); // 6 slots: the last 3 edits
    std::vector<TState> states{Snapshot()};
    const int32_t a = AddControl(10000000, QStringLiteral("A"))->CommandGUID();
    states.push_back(Snapshot());
    const int32_t b = AddVolume(2000000, 3, 0.25)->CommandGUID();
    states.push_back(Snapshot());
    Move(a, 5000000);
    states.push_back(Snapshot());
    Delete(b);
    states.push_back(Snapshot());
    const int32_t c = AddControl(40000000, QStringLiteral("C"), 2)->CommandGUID();
    states.push_back(Snapshot());
    Move(c, -3000000);
    states.push_back(Snapshot());
    Delete(a);
    states.push_back(Snapshot());
    ASSERT_EQ(states.size(), 8u);
    ASSERT_NE(states[7], states[6]);

    // 14 steps went through 6 slots; the 3 newest edits are counted.
    EXPECT_EQ(Undo->UndoCount(), 6);
    ExpectEveryCountedStepOnDisk();

    for (int edit = 7; edit > 4; --edit) {
        SCOPED_TRACE(edit);
        ASSERT_TRUE(Undo->Undo(1, true));
        EXPECT_EQ(Snapshot(), states[static_cast<size_t>(edit - 1)]);
    }
    EXPECT_EQ(Undo->UndoCount(), 0);
    EXPECT_FALSE(Undo->CanUndo());
    EXPECT_FALSE(Undo->Undo(1, true));
    EXPECT_EQ(Undo->RedoCount(), 6);
    ExpectEveryCountedStepOnDisk();

    for (int edit = 5; edit <= 7; ++edit) {
        SCOPED_TRACE(edit);
        ASSERT_TRUE(Undo->Redo(1));
        EXPECT_EQ(Snapshot(), states[static_cast<size_t>(edit)]);
    }
    EXPECT_FALSE(Undo->CanRedo());
}

TEST_F(UndoTest, AStepThatDoesNotReadRestoresNothingAndReportsTheFailure) {
    AddControl(10000000, QStringLiteral("A"));
    AddControl(20000000, QStringLiteral("B"));
    AddVolume(1000000, 0, 0.5);
    const QString before = RecordShiftOfAll();
    const TState after = Snapshot();
    const int32_t undoCount = Undo->UndoCount();

    // The before-step loses its last bytes (a record cut in the middle).
    {
        QFile f(before);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(f.size() - 7));
    }
    EXPECT_FALSE(Undo->Undo(1, true));
    EXPECT_EQ(Snapshot(), after) << "no command was deleted or half-read";
    // The after-step before it was restored (it is the current state); the
    // damaged step stays the next one to undo.
    EXPECT_EQ(Undo->UndoCount(), undoCount - 1);
    EXPECT_FALSE(Undo->Undo(1, true));
    EXPECT_EQ(Undo->UndoCount(), undoCount - 1);

    // A step that is not there at all is a failure too.
    QFile::remove(before);
    EXPECT_FALSE(Undo->Undo(1, true));
    EXPECT_EQ(Snapshot(), after);
    EXPECT_EQ(Undo->UndoCount(), undoCount - 1);
}

// The saved project file (UTF-16 text) without the time of the save, which
// changes with every save.
QByteArray UndoSavedProjektBytes(TMehrSpurProjekt& P, TFakeMehrSpurControl& Timeline) {
    if (!P.SaveProjekt(&Timeline))
        return QByteArray("<not saved>");
    QFile f(P.ProjektDateiName());
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    const QByteArray bytes = f.readAll();
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    QString result;
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (!line.startsWith(QStringLiteral("ProjectLastSaveDateTime=")))
            result += line + QLatin1Char('\n');
    return result.toUtf8();
}

// The first entries in which two states differ ("" when they are equal).
std::string UndoStateDifference(const std::map<int32_t, QString>& A, const std::map<int32_t, QString>& B) {
    std::string result;
    int shown = 0;
    for (auto a = A.begin(), b = B.begin(); (a != A.end() || b != B.end()) && shown < 5; ++shown) {
        if (b == B.end() || (a != A.end() && a->first < b->first)) {
            result += "only before: " + std::to_string(a->first) + " " + a->second.toStdString() + "\n";
            ++a;
        } else if (a == A.end() || b->first < a->first) {
            result += "only after: " + std::to_string(b->first) + " " + b->second.toStdString() + "\n";
            ++b;
        } else {
            if (a->second != b->second)
                result += std::to_string(a->first) + ": " + a->second.toStdString() + " / " +
                          b->second.toStdString() + "\n";
            else
                --shown;
            ++a;
            ++b;
        }
    }
    return result;
}

// An undo or redo goes over an edit's two steps; a step that the next one
// replaces whole (a step of every command that reads whole) is passed over.
// A command changed after the edit without a step of its own shows that the
// result is the one of restoring both: the before-step's state for an undo,
// the after-step's for a redo; with the before-step cut the after-step is
// still restored and the undo stops there.
TEST_F(UndoTest, AStepTheNextOneReplacesWholeIsPassedOverWithTheSameResult) {
    struct TCase {
        const char* What;
        bool SelectOne;        // the edit's steps hold one command, not all
        bool CutBefore;        // the before-step loses its last bytes
        int UndoRestores;      // steps restored by the undo (tried ones too)
        int RedoRestores;
    };
    int restoresCase = 0;
    for (const TCase& k : {TCase{"every command", false, false, 1, 1},
                           TCase{"every command, before-step cut", false, true, 2, 0},
                           TCase{"one selected command", true, false, 2, 2}}) {
        SCOPED_TRACE(k.What);
        // A show of its own for each case.
        Projekt.reset();
        Projekt = NewProjekt(Folder(QStringLiteral("show_") + QString::number(restoresCase++)) +
                                 QStringLiteral("/Gala.mp"),
                             Timeline);
        M = Projekt->CommandListManager();
        Undo = Projekt->UndoManager();
        AddControl(10000000, QStringLiteral("A"));
        AddControl(20000000, QStringLiteral("B"));
        AddVolume(1000000, 0, 0.5);
        const TState beforeEdit = Snapshot();
        QString before;
        int32_t guid = -1;
        if (k.SelectOne) {
            TCustomCommand* first = nullptr;
            ASSERT_TRUE(M->Commands(0, first));
            guid = first->CommandGUID();
            Move(guid, 3000000);
            before = Undo->SlotFileName((Undo->EndungsIndex() + Undo->RingSize() - 2) % Undo->RingSize());
        } else {
            before = RecordShiftOfAll();
        }
        const TState afterEdit = Snapshot();
        // Changed after the edit without a step: every command the steps
        // hold.
        {
            TCustomCommand* last = nullptr;
            for (int32_t i = 0; M->Commands(i, last); ++i)
                if (guid < 0 || last->CommandGUID() == guid)
                    last->SetDauer(last->RequestedDauer() + 10000);
        }
        ASSERT_NE(Snapshot(), afterEdit);
        if (k.CutBefore) {
            QFile f(before);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.resize(f.size() - 7));
        }
        int restores = 0;
        const auto restore = Undo->OnRestoreIt;
        Undo->OnRestoreIt = [&](TUndo_Manager* Sender, TZRLFileStream& Datei, const QString& Info) {
            ++restores;
            return restore(Sender, Datei, Info);
        };
        EXPECT_EQ(Undo->Undo(1, true), !k.CutBefore);
        EXPECT_EQ(restores, k.UndoRestores);
        if (k.CutBefore) {
            EXPECT_EQ(UndoStateDifference(Snapshot(), afterEdit), "") << "the after-step was not restored";
            continue;
        }
        EXPECT_EQ(UndoStateDifference(Snapshot(), beforeEdit), "");
        restores = 0;
        EXPECT_TRUE(Undo->Redo(1));
        EXPECT_EQ(restores, k.RedoRestores);
        EXPECT_EQ(UndoStateDifference(Snapshot(), afterEdit), "");
    }
}

TEST_F(UndoTest, ARecordInTheMiddleThatDoesNotReadRestoresNothing) {
    // Load-objects: records of the base fields only (47 bytes without
    // comment and group IDs), read once and taken only when the whole step
    // read. Each row damages the 10th record from the end of the before-step.
    struct TDamage {
        const char* What;
        int32_t FieldAt; // in the record
        int32_t Value;
    };
    const TDamage damages[] = {
        {"address out of range", 9, 1000},
        {"negative comment length", 37, -1},
        {"comment longer than the step", 37, 1 << 30},
        {"negative group count", 41, -1},
    };
    for (const TDamage& d : damages) {
        SCOPED_TRACE(d.What);
        Projekt.reset();
        Projekt = NewProjekt(Folder(QStringLiteral("show")) + QStringLiteral("/Gala.mp"), Timeline);
        M = Projekt->CommandListManager();
        Undo = Projekt->UndoManager();
        for (int32_t i = 0; i < 30; ++i) {
            auto* o = NewCommand<TFakeLoadObjectCommand>(M);
            o->SetAddress(i % 3);
            o->SetStartZeit(int64_t(i) * 1000000);
            o->SetDauer(500000);
        }
        M->UpdateLists(true, true);
        const QString before = RecordShiftOfAll();
        const TState after = Snapshot();

        {
            QFile f(before);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.seek(f.size() - 10 * 47 + d.FieldAt));
            const qint32 value = qToLittleEndian<qint32>(d.Value);
            ASSERT_EQ(f.write(reinterpret_cast<const char*>(&value), 4), 4);
        }
        EXPECT_FALSE(Undo->Undo(1, true));
        EXPECT_EQ(UndoStateDifference(after, Snapshot()), "") << "no command was changed, deleted or half-read";
    }
}

TEST_F(UndoTest, AStepOfEveryCommandOverSeveralTracksGivesBackTheSavedProjectByteForByte) {
    // Controls on four tracks, volume points on eight channels of two
    // tracks and load-objects (records of the base fields only) on four, some
    // grouped, some commented, each cut short where the next one of its
    // track (and channel) starts.
    {
        M->Enter_CS_CommandListManager(true);
        M->SetUpdateCommands_Mode(false);
        for (int32_t i = 0; i < 1500; ++i) {
            const int64_t start = int64_t(i) * 1000000;
            if (i % 6 == 2) {
                auto* o = NewCommand<TFakeLoadObjectCommand>(M);
                o->SetAddress(i % 4);
                o->SetStartZeit(start);
                o->SetDauer(5000000);
                if (i % 11 == 0)
                    o->SetComment(QStringLiteral("object %1").arg(i));
                if (i % 5 == 0)
                    o->AddGroupID(3 + i % 2);
            } else if (i % 3 == 0) {
                auto* v = NewCommand<TFakeVolumeCommand>(M);
                v->SetAddress(1 + i % 2);
                v->SetChannelNr(i % 8);
                v->SetStartZeit(start);
                v->SetDauer(9000000);
                v->FVolume = (i % 100) / 100.0;
                v->FCurve = i % 2 ? fcLog : fcStep;
                if (i % 9 == 0)
                    v->AddGroupID(7 + i % 4);
            } else {
                auto* k = NewCommand<TFakeControlCommand>(M);
                k->SetAddress(i % 4);
                k->SetStartZeit(start);
                k->SetDauer(3000000);
                k->FText = QStringLiteral("Cue %1").arg(i);
                k->FNumber = i;
                if (i % 11 == 0)
                    k->SetComment(QStringLiteral("note %1").arg(i));
            }
        }
        M->SetUpdateCommands_Mode(true);
        M->Leave_CS_CommandListManager(true);
        M->UpdateLists(true, true);
    }
    // The durations in effect (cut where the next command starts) follow the
    // order of each list.
    M->ForceRecalcAllCommandPositions();
    M->UpdateLists(true, true);
    SelectOnly(nullptr);
    M->SetActualCommand(nullptr);
    const QByteArray before = UndoSavedProjektBytes(*Projekt, Timeline);
    const TState beforeState = Snapshot();
    ASSERT_EQ(static_cast<int32_t>(beforeState.size()), 1500);

    // One edit of everything: moves, track and channel changes, deletions
    // (the command of the highest GUID among them, whose GUID a new command
    // of the other class then takes) and new commands.
    Undo->Merken(QStringLiteral("Edit all"), true, false, false);
    std::vector<TCustomCommand*> all;
    TCustomCommand* last = nullptr;
    for (int32_t i = 0; M->Commands(i, last); ++i)
        all.push_back(last);
    TCustomCommand* highest = nullptr;
    for (TCustomCommand* c : all)
        if (!highest || c->CommandGUID() > highest->CommandGUID())
            highest = c;
    ASSERT_NE(highest, nullptr);
    const int32_t reusedGUID = highest->CommandGUID();
    const bool highestIsVolume = dynamic_cast<TFakeVolumeCommand*>(highest) != nullptr;
    const auto isVolume = [](TCustomCommand* C) { return dynamic_cast<TFakeVolumeCommand*>(C) != nullptr; };
    for (size_t i = 0; i < all.size(); ++i) {
        TCustomCommand* c = all[i];
        if (c == highest || (i % 7 == 0 && c->CommandGUID() != reusedGUID - 1)) {
            c->DeleteCommand();
            continue;
        }
        if (i % 5 == 0)
            c->SetStartZeit(c->RequestedStartZeit() + 4500000);
        if (i % 6 == 0)
            c->SetAddress((c->Address() + 1) % 4);
        if (auto* v = dynamic_cast<TFakeVolumeCommand*>(c); v && i % 4 == 0)
            v->SetChannelNr((v->ChannelNr() + 3) % 8);
    }
    M->UpdateLists(true, true);
    if (highestIsVolume) {
        auto* k = NewCommand<TFakeControlCommand>(M);
        k->SetAddress(3);
        k->SetStartZeit(9250000);
        k->FText = QStringLiteral("new");
    } else {
        auto* v = NewCommand<TFakeVolumeCommand>(M);
        v->SetAddress(1);
        v->SetStartZeit(5250000);
    }
    M->UpdateLists(true, true);
    for (int32_t i = 0; i < 40; ++i) {
        auto* v = NewCommand<TFakeVolumeCommand>(M);
        v->SetAddress(2);
        v->SetChannelNr(i % 8);
        v->SetStartZeit(int64_t(i) * 3000000 + 750000);
    }
    M->UpdateLists(true, true);
    ASSERT_NE(M->CommandOfGUID(reusedGUID), nullptr);
    EXPECT_NE(isVolume(M->CommandOfGUID(reusedGUID)), highestIsVolume)
        << "a new command of the other class took the GUID of the deleted one";
    M->ForceRecalcAllCommandPositions();
    M->UpdateLists(true, true);
    SelectOnly(nullptr);
    M->SetActualCommand(nullptr);
    Undo->Merken(QStringLiteral("Edit all"), false, true, false);
    const QByteArray after = UndoSavedProjektBytes(*Projekt, Timeline);
    const TState afterState = Snapshot();
    ASSERT_NE(after, before);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(Undo->Undo(1, true));
        EXPECT_EQ(UndoStateDifference(beforeState, Snapshot()), "");
        EXPECT_TRUE(UndoSavedProjektBytes(*Projekt, Timeline) == before);
        EXPECT_EQ(M->CommandsCount(), 1500);
        ASSERT_NE(M->CommandOfGUID(reusedGUID), nullptr);
        EXPECT_EQ(isVolume(M->CommandOfGUID(reusedGUID)), highestIsVolume);
        ASSERT_TRUE(Undo->Redo(1));
        EXPECT_EQ(UndoStateDifference(afterState, Snapshot()), "");
        EXPECT_TRUE(UndoSavedProjektBytes(*Projekt, Timeline) == after);
        ASSERT_NE(M->CommandOfGUID(reusedGUID), nullptr);
        EXPECT_NE(isVolume(M->CommandOfGUID(reusedGUID)), highestIsVolume);
    }
}

TEST_F(UndoTest, CommandsThatSortAlikeKeepTheirOrderThroughUndoAndRedo) {
    // Two volume points on one track and channel with the same start and
    // no length, standing against the order of their GUIDs; an edit moves a
    // third point, on the same track (its list is sorted again) or on
    // another one.
    for (const int32_t editAddress : {1, 2}) {
        SCOPED_TRACE(editAddress);
        M->DeleteAllCommands(true);
        M->Enter_CS_CommandListManager(true);
        M->SetUpdateCommands_Mode(false);
        auto* a = NewCommand<TFakeVolumeCommand>(M);
        auto* b = NewCommand<TFakeVolumeCommand>(M);
        auto* other = NewCommand<TFakeVolumeCommand>(M);
        for (TCustomCommand* c : {static_cast<TCustomCommand*>(a), static_cast<TCustomCommand*>(b)}) {
            c->SetAddress(1);
            c->SetChannelNr(2);
            c->SetStartZeit(5000000);
        }
        other->SetAddress(editAddress);
        other->SetChannelNr(2);
        other->SetStartZeit(1000000);
        other->SetDauer(1000000);
        M->SetUpdateCommands_Mode(true);
        M->Leave_CS_CommandListManager(true);
        M->UpdateLists(true, true);
        // a stands first and gets the higher GUID.
        if (a->CommandList_Index() > b->CommandList_Index())
            std::swap(a, b);
        a->SetCommandGUID(M->NewCommandGUID(), true);
        M->UpdateLists(false, true);
        ASSERT_GT(a->CommandGUID(), b->CommandGUID());
        ASSERT_EQ(a->CurrentCommandList(), b->CurrentCommandList());
        ASSERT_EQ(a->StartZeit(), b->StartZeit());
        ASSERT_EQ(a->Dauer(), b->Dauer());
        // Their order in the channel's list stays as it is, too.
        const bool aFirstInChannel = a->ChannelbasedCommandList_Index() < b->ChannelbasedCommandList_Index();
        const auto inOrder = [&] {
            TCommandList* list = a->CurrentCommandList();
            return list && list == b->CurrentCommandList() && list->GetCommand(a->CommandList_Index()) == a &&
                   list->GetCommand(b->CommandList_Index()) == b && a->CommandList_Index() < b->CommandList_Index() &&
                   (a->ChannelbasedCommandList_Index() < b->ChannelbasedCommandList_Index()) == aFirstInChannel;
        };
        ASSERT_TRUE(inOrder());

        SelectOnly(nullptr);
        M->SetActualCommand(nullptr);
        Undo->Merken(QStringLiteral("Move"), true, false, false);
        other->SetStartZeit(13000000);
        Undo->Merken(QStringLiteral("Move"), false, true, false);
        M->UpdateLists(false, true);
        ASSERT_TRUE(inOrder());
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(Undo->Undo(1, true));
            M->UpdateLists(false, true);
            EXPECT_EQ(M->CommandOfGUID(other->CommandGUID()), other);
            EXPECT_EQ(other->StartZeit(), 1000000);
            EXPECT_TRUE(inOrder());
            ASSERT_TRUE(Undo->Redo(1));
            M->UpdateLists(false, true);
            EXPECT_EQ(other->StartZeit(), 13000000);
            EXPECT_TRUE(inOrder());
        }
    }
}

TEST_F(UndoTest, RecordingCountsAndTheRestrictor) {
    // Nothing is recorded without undo steps.
    Undo->SetMaxUndo(0);
    AddControl(10000000, QStringLiteral("A"));
    EXPECT_EQ(Undo->UndoCount(), 0);
    EXPECT_FALSE(Undo->Undo(1, true));

    Undo->SetMaxUndo(20);
    AddControl(20000000, QStringLiteral("B"));
    EXPECT_EQ(Undo->UndoCount(), 2);
    EXPECT_TRUE(Undo->CanUndo());
    // A second after-step overwrites the first and counts once.
    Undo->Merken(QStringLiteral("Again"), false, true, false);
    EXPECT_EQ(Undo->UndoCount(), 2);
    AddControl(30000000, QStringLiteral("C"));
    AddControl(40000000, QStringLiteral("D"));
    EXPECT_EQ(Undo->UndoCount(), 6);

    // The menus list one item per edit, newest first, with the step counts
    // as tags.
    const std::vector<TUndoMenuItem> items = Undo->UndoMenuItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].Tag, 2);
    EXPECT_EQ(items[2].Tag, 6);
    EXPECT_TRUE(items[0].Caption.startsWith(QStringLiteral("1 Undo: ("))) << items[0].Caption.toStdString();
    EXPECT_TRUE(items[0].Caption.contains(QStringLiteral("Undo[4]: Add"))) << items[0].Caption.toStdString();

    // The restrictor: undo never goes below the count it was set at.
    Undo->SetPopupMenu_BaseStepRestrictor_Undo(4);
    EXPECT_EQ(Undo->UndoMenuItems().size(), 1u);
    EXPECT_TRUE(Undo->Undo_ToBaseStepRestrictor());
    EXPECT_EQ(Undo->UndoCount(), 4);
    EXPECT_FALSE(Undo->CanUndo());
    EXPECT_EQ(Undo->RedoMenuItems().size(), 1u);
}

// An editor's opening tags its steps; taking them back leaves the steps
// recorded meanwhile by others and is a step of its own, which undoes.
// With only its own steps since the opening, they are simply undone.
TEST_F(UndoTest, TakingBackOwnStepsLeavesTheStepsOfOthers) {
    const int32_t a = AddControl(10000000, QStringLiteral("A"))->CommandGUID();
    const int32_t b = AddControl(20000000, QStringLiteral("B"))->CommandGUID();
    const TState opened = Snapshot();
    Undo->SetPopupMenu_BaseStepRestrictor_Undo(Undo->UndoCount());
    const int32_t own = Undo->NewStepOwner();
    auto ownMove = [&](int32_t GUID, int64_t Delta) {
        Undo->SetRecordingOwner(own);
        Move(GUID, Delta);
        Undo->SetRecordingOwner(0);
    };
    EXPECT_FALSE(Undo->TakeBackOwnSteps(own, QStringLiteral("Cancel"))) << "nothing of its own yet";

    ownMove(a, 1000000);
    EXPECT_EQ(Undo->NewestStepOwner(), own);
    Move(b, 2000000);
    EXPECT_EQ(Undo->NewestStepOwner(), 0);
    ownMove(a, 1000000);
    TState expected = Snapshot();
    const TState edited = expected;
    expected[a] = opened.at(a);
    const int32_t count = Undo->UndoCount();
    ASSERT_TRUE(Undo->TakeBackOwnSteps(own, QStringLiteral("Cancel")));
    EXPECT_EQ(Snapshot(), expected);
    EXPECT_EQ(Undo->UndoCount(), count + 2);
    EXPECT_EQ(Undo->RedoCount(), 0);
    ASSERT_TRUE(Undo->Undo(1, true));
    EXPECT_EQ(Snapshot(), edited);

    // Only its own steps since a new opening: undone, and redoable.
    Undo->SetPopupMenu_BaseStepRestrictor_Undo(Undo->UndoCount());
    const int32_t next = Undo->NewStepOwner();
    EXPECT_NE(next, own);
    const TState before = Snapshot();
    Undo->SetRecordingOwner(next);
    Move(b, 500000);
    Undo->SetRecordingOwner(0);
    ASSERT_TRUE(Undo->TakeBackOwnSteps(next, QStringLiteral("Cancel")));
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Undo->RedoCount(), 2);
}

// Taking back an editor's own steps goes value by value through each
// command's record: a value only the editor changed goes back to what it was
// at the opening; a value others changed (in a step of their own, or without
// any step, as a shared-editing peer's replay does), in between the editor's
// steps or since, keeps what the last change by others gave it. A command
// others deleted meanwhile is not made again. An editor's step holds the
// command it edits even when the selection has moved to another one.
TEST_F(UndoTest, TakingBackOwnStepsKeepsEveryValueOthersChangedMeanwhile) {
    struct TChange {
        int64_t StartDelta = 0;
        QString Comment; // empty: unchanged
        QString Text;    // empty: unchanged
        bool Delete = false;
    };
    struct TCase {
        const char* Name;
        TChange Editor;
        TChange Others;
        bool OthersRecordAStep;
        TChange EditorAgain; // a second own step after the others' change
        // Expected: the start relative to the opening, the comment, the text
        // (empty: the command is gone).
        int64_t Start;
        QString Comment;
        QString Text;
        // The editor's second step is recorded with another command
        // selected: the edited one is held all the same.
        bool SelectionMoved = false;
    };
    const QString opened = QStringLiteral("added A");
    const TCase cases[] = {
        {"editor only", {0, "edited", "", false}, {}, false, {}, 0, opened, "A"},
        {"start moved by others on the timeline",
         {0, "edited", "", false},
         {2000000, "", "", false},
         true,
         {},
         2000000,
         opened,
         "A"},
        {"start changed by both, others last (a peer)",
         {1000000, "edited", "", false},
         {2000000, "", "", false},
         false,
         {},
         3000000,
         opened,
         "A"},
        {"comment changed by both, others last",
         {0, "edited", "B", false},
         {0, "peer note", "", false},
         true,
         {},
         0,
         "peer note",
         "A"},
        {"others between two own steps",
         {0, "one", "", false},
         {2000000, "", "", false},
         true,
         {0, "two", "C", false},
         2000000,
         opened,
         "A"},
        {"others between own steps change what the editor changes again",
         {0, "one", "", false},
         {0, "peer note", "", false},
         false,
         {0, "two", "", false},
         0,
         "peer note",
         "A"},
        {"deleted by others", {0, "edited", "", false}, {0, "", "", true}, true, {}, 0, "", ""},
        {"the selection moved elsewhere before the editor's second step",
         {0, "one", "", false},
         {2000000, "", "", false},
         true,
         {0, "two", "C", false},
         2000000,
         opened,
         "A",
         true},
    };
    const int32_t elsewhere = AddControl(5000000, QStringLiteral("Z"))->CommandGUID();
    int64_t start = 10000000;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        start += 10000000;
        auto* command = static_cast<TFakeControlCommand*>(AddControl(start, QStringLiteral("A")));
        const int32_t guid = command->CommandGUID();
        Undo->SetPopupMenu_BaseStepRestrictor_Undo(Undo->UndoCount());
        const int32_t own = Undo->NewStepOwner();
        auto change = [&](const TChange& Change) {
            auto* k = static_cast<TFakeControlCommand*>(M->CommandOfGUID(guid));
            ASSERT_NE(k, nullptr);
            k->SetStartZeit(k->RequestedStartZeit() + Change.StartDelta);
            if (!Change.Comment.isEmpty())
                k->SetComment(Change.Comment);
            if (!Change.Text.isEmpty())
                k->FText = Change.Text;
        };
        // An editor's steps hold the command it edits beside the selection.
        auto step = [&](int32_t Owner, const TChange& Change, int32_t Selected) {
            Undo->SetRecordingOwner(Owner);
            M->UndoStepAlsoHolds = Owner != 0 ? M->CommandOfGUID(guid) : nullptr;
            SelectOnly(M->CommandOfGUID(Selected));
            Undo->Merken(QStringLiteral("Edit"), true, false, false);
            change(Change);
            Undo->Merken(QStringLiteral("Edit"), false, true, false);
            M->UndoStepAlsoHolds = nullptr;
            Undo->SetRecordingOwner(0);
        };
        ASSERT_NO_FATAL_FAILURE(step(own, c.Editor, guid));
        if (c.Others.Delete) {
            ASSERT_NO_FATAL_FAILURE(Delete(guid));
        } else if (c.OthersRecordAStep) {
            ASSERT_NO_FATAL_FAILURE(step(0, c.Others, guid));
        } else {
            ASSERT_NO_FATAL_FAILURE(change(c.Others));
        }
        const bool again = !c.EditorAgain.Comment.isEmpty();
        if (again) {
            ASSERT_NO_FATAL_FAILURE(step(own, c.EditorAgain, c.SelectionMoved ? elsewhere : guid));
        }
        const TState edited = Snapshot();
        const int32_t count = Undo->UndoCount();
        const bool editorOnly = !c.OthersRecordAStep && !c.Others.Delete && c.Others.Comment.isEmpty() &&
                                c.Others.StartDelta == 0;

        ASSERT_TRUE(Undo->TakeBackOwnSteps(own, QStringLiteral("Cancel")));
        M->UpdateLists(false, true);
        auto* k = static_cast<TFakeControlCommand*>(M->CommandOfGUID(guid));
        if (c.Text.isEmpty()) {
            EXPECT_TRUE(!k || k->CommandDeleted()) << "the deleted command was made again";
            Undo->PopupMenus_BaseStepRestrictor_Reset();
            continue;
        }
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->RequestedStartZeit(), start + c.Start);
        EXPECT_EQ(k->Comment(), c.Comment);
        EXPECT_EQ(k->FText, c.Text);
        if (editorOnly) {
            // Nothing but the editor changed it: its steps are undone.
            EXPECT_EQ(Undo->RedoCount(), again ? 4 : 2);
        } else {
            // A step of its own, which undoes to the state before it.
            EXPECT_EQ(Undo->UndoCount(), count + 2);
            EXPECT_EQ(Undo->RedoCount(), 0);
            ASSERT_TRUE(Undo->Undo(1, true));
            EXPECT_EQ(Snapshot(), edited);
            ASSERT_TRUE(Undo->Redo(1));
        }
        Undo->PopupMenus_BaseStepRestrictor_Reset();
    }
}

TEST_F(UndoTest, StepFilesOfTwoOpenProjectsNeverShareNames) {
    const QString temp = Path_Temp();
    struct TCase {
        QString First;
        QString Second;
    };
    const QString a = Folder(QStringLiteral("a"));
    const QString b = Folder(QStringLiteral("b"));
    for (const TCase& c : {TCase{a + QStringLiteral("/Show.mp"), b + QStringLiteral("/Show.mp")},
                           TCase{a + QStringLiteral("/My.Show.mp"), a + QStringLiteral("/My.Other.mp")}}) {
        SCOPED_TRACE(c.First.toStdString());
        TFakeMehrSpurControl t1;
        TFakeMehrSpurControl t2;
        auto p1 = NewProjekt(c.First, t1);
        auto p2 = NewProjekt(c.Second, t2);
        const QString f1 = p1->UndoManager()->SlotFileName(0);
        const QString f2 = p2->UndoManager()->SlotFileName(0);
        EXPECT_NE(f1, f2);
        EXPECT_TRUE(f1.startsWith(temp));
        EXPECT_NE(p1->UndoManager()->CurrentMerkenBeforeFileName(),
                  p2->UndoManager()->CurrentMerkenBeforeFileName());

        // Edits of both projects keep their own steps.
        auto add = [](TMehrSpurProjekt& P, const QString& Text) {
            auto* cmd = NewCommand<TFakeControlCommand>(P.CommandListManager());
            cmd->SetAddress(0);
            cmd->FText = Text;
            P.CommandListManager()->Select(cmd);
            P.UndoManager()->Merken(QStringLiteral("Add"), true, false, true);
            P.UndoManager()->Merken(QStringLiteral("Add"), false, true, false);
            return cmd->CommandGUID();
        };
        const int32_t g1 = add(*p1, QStringLiteral("one"));
        add(*p2, QStringLiteral("two"));
        ASSERT_TRUE(p1->UndoManager()->Undo(1, true));
        EXPECT_EQ(p1->CommandListManager()->CommandsCount(), 0);
        EXPECT_EQ(p2->CommandListManager()->CommandsCount(), 1);
        ASSERT_TRUE(p1->UndoManager()->Redo(1));
        ASSERT_NE(p1->CommandListManager()->CommandOfGUID(g1), nullptr);
        EXPECT_EQ(static_cast<TFakeControlCommand*>(p1->CommandListManager()->CommandOfGUID(g1))->FText,
                  QStringLiteral("one"));

        // Closing a project deletes its step files only.
        p1.reset();
        EXPECT_FALSE(QFileInfo::exists(f1));
        EXPECT_TRUE(QFileInfo::exists(f2));
        t1.FProjekt = nullptr;
        t2.FProjekt = nullptr;
    }
}

TEST_F(UndoTest, RenamingMovesTheStepsAndSavingUnderTheNewNameResetsThem) {
    AddControl(10000000, QStringLiteral("A"));
    const QString old = Undo->SlotFileName(1);
    ASSERT_TRUE(QFileInfo::exists(old));
    Undo->SetFileNameFirst(TUndo_Manager::ChangeToUndoPath(QStringLiteral("/elsewhere/Other.mp")));
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(Undo->SlotFileName(1)));
    EXPECT_TRUE(Undo->SlotFileName(1).endsWith(QStringLiteral("/Other_mp.U01")));
    EXPECT_EQ(Undo->UndoCount(), 2);

    // A new project name (even the same one in other letter case) keeps the
    // steps until the project is written under it: a save that fails, with
    // the name given back, leaves them to undo; a save that is written
    // starts a new history.
    const QString name = Projekt->ProjektDateiName();
    {
        QFile notAFolder(QFileInfo(name).absolutePath() + QStringLiteral("/gone"));
        ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    }
    const QString nowhere = QFileInfo(name).absolutePath() + QStringLiteral("/gone/Gala.mp");
    ASSERT_TRUE(Projekt->RenameProjekt(nowhere));
    EXPECT_EQ(Undo->UndoCount(), 2);
    EXPECT_FALSE(Projekt->SaveProjekt(&Timeline));
    ASSERT_TRUE(Projekt->RenameProjektBack());
    EXPECT_EQ(Projekt->ProjektDateiName(), name);
    EXPECT_EQ(Undo->UndoCount(), 2) << "the failed save dropped the steps";
    EXPECT_TRUE(QFileInfo::exists(Undo->SlotFileName(1)));
    EXPECT_TRUE(Undo->Undo(1, true)) << "the steps kept cannot be undone";
    EXPECT_TRUE(Undo->Redo(1));
    // Written under the name given back: nothing to start anew.
    Projekt->SetFileDirty(true);
    ASSERT_TRUE(Projekt->SaveProjekt(&Timeline));
    EXPECT_EQ(Undo->UndoCount(), 2);

    Services.FRenamedSheets.clear();
    const QString upper = name.left(name.size() - 7) + QStringLiteral("GALA.mp");
    ASSERT_TRUE(Projekt->RenameProjekt(upper));
    EXPECT_EQ(Undo->UndoCount(), 2);
    EXPECT_TRUE(Services.FRenamedSheets.isEmpty()) << "the tab keeps its name";
    ASSERT_TRUE(Projekt->SaveProjekt(&Timeline));
    EXPECT_EQ(Undo->UndoCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(Undo->SlotFileName(1)));
    EXPECT_EQ(TUndo_Manager::ChangeToUndoPath(QStringLiteral("../..")), QString());
    EXPECT_EQ(TUndo_Manager::ChangeToUndoPath(QStringLiteral("C:\\Shows\\Gala.mp")),
              Path_Temp() + QStringLiteral("/Gala.mp"));
}

TEST_F(UndoTest, AShowNetworkClientReplaysTheServersStepsForwardAndBack) {
    // The server records one edit: its before-step in slot 0, its after-step
    // in slot 1.
    const int32_t guid = AddControl(10000000, QStringLiteral("from the server"))->CommandGUID();
    const QString serverBase = Undo->FileNameFirst();

    // The client's project, with the server's step files under its own base.
    TFakeMehrSpurControl timeline;
    auto client = NewProjekt(Folder(QStringLiteral("client")) + QStringLiteral("/Gala.mp"), timeline);
    TUndo_Manager* u = client->UndoManager();
    for (int slot : {0, 1})
        ASSERT_TRUE(QFile::copy(serverBase + QStringLiteral(".U%1").arg(slot, 2, 10, QLatin1Char('0')),
                                u->SlotFileName(slot)));
    u->NETEdit_Execute(2, 1, false);
    EXPECT_EQ(u->NETEdit_CurrentStepNr(), 2);
    ASSERT_NE(client->CommandListManager()->CommandOfGUID(guid), nullptr);
    EXPECT_EQ(static_cast<TFakeControlCommand*>(client->CommandListManager()->CommandOfGUID(guid))->FText,
              QStringLiteral("from the server"));

    // Back to the server's step 0 (whose slot lies before slot 0).
    u->NETEdit_Execute(0, u->RingSize() - 1, false);
    EXPECT_EQ(u->NETEdit_CurrentStepNr(), 0);
    client->CommandListManager()->UpdateLists(true, true);
    EXPECT_EQ(client->CommandListManager()->CommandOfGUID(guid), nullptr);
    timeline.FProjekt = nullptr;
}

// A server's step number many ring lengths away: the ring holds only the
// files of its last lap, so the replay ends where walking every step would,
// with one lap's look-ups for missing step files.
TEST_F(UndoTest, AShowNetworkClientReplaysAFarStepWithinOneLapOfTheRing) {
    const int32_t guid = AddControl(10000000, QStringLiteral("far away"))->CommandGUID();
    const QString serverBase = Undo->FileNameFirst();
    TFakeMehrSpurControl timeline;
    auto client = NewProjekt(Folder(QStringLiteral("client")) + QStringLiteral("/Gala.mp"), timeline);
    TUndo_Manager* u = client->UndoManager();
    for (int slot : {0, 1})
        ASSERT_TRUE(QFile::copy(serverBase + QStringLiteral(".U%1").arg(slot, 2, 10, QLatin1Char('0')),
                                u->SlotFileName(slot)));
    const int32_t ring = u->RingSize();
    ASSERT_GT(ring, 2);
    int searches = 0;
    TUndoNetworkHooks hooks;
    hooks.SearchFile = [&searches](const QString&) {
        ++searches;
        return QString();
    };
    SetUndoNetworkHooks(hooks);

    const int32_t far = 2 + 50 * ring;
    u->NETEdit_Execute(far, 1, false);
    EXPECT_EQ(u->NETEdit_CurrentStepNr(), far);
    EXPECT_LE(searches, ring / 2) << "every step of every lap was looked for";
    auto* command = static_cast<TFakeControlCommand*>(client->CommandListManager()->CommandOfGUID(guid));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->FText, QStringLiteral("far away"));

    searches = 0;
    u->NETEdit_Execute(0, ring - 1, false);
    EXPECT_EQ(u->NETEdit_CurrentStepNr(), 0);
    EXPECT_LE(searches, ring / 2) << "every step of every lap was looked for on the way back";
    client->CommandListManager()->UpdateLists(true, true);
    EXPECT_EQ(client->CommandListManager()->CommandOfGUID(guid), nullptr);
    SetUndoNetworkHooks(TUndoNetworkHooks());
    timeline.FProjekt = nullptr;
}

// The replay downloads the server's newest step file before it takes the
// undo lock: while the file comes, the undo of another project (its menus
// here, from another thread) gets the lock, and the replay applies the file
// once it is there.
TEST_F(UndoTest, AShowNetworkClientDownloadsTheServersStepWithoutHoldingTheUndoLock) {
    const int32_t guid = AddControl(10000000, QStringLiteral("downloaded"))->CommandGUID();
    const QString serverBase = Undo->FileNameFirst();
    TFakeMehrSpurControl timeline;
    auto client = NewProjekt(Folder(QStringLiteral("client")) + QStringLiteral("/Gala.mp"), timeline);
    TUndo_Manager* u = client->UndoManager();
    ASSERT_TRUE(QFile::copy(serverBase + QStringLiteral(".U00"), u->SlotFileName(0)));

    QStringList requested;
    size_t menuItemsDuringDownload = 0;
    TUndoNetworkHooks hooks;
    hooks.ReceiveFileFromServer = [&](const QString& FileName, int, bool, bool) {
        requested << FileName;
        std::thread other([&] { menuItemsDuringDownload = Undo->UndoMenuItems().size(); });
        other.join();
        return QFile::copy(serverBase + QStringLiteral(".U01"), FileName);
    };
    SetUndoNetworkHooks(hooks);
    u->SetNETEditDownloadLastFile(true);
    u->NETEdit_Execute(2, 1, false);
    SetUndoNetworkHooks(TUndoNetworkHooks());

    EXPECT_EQ(requested, QStringList{u->SlotFileName(1)});
    EXPECT_EQ(menuItemsDuringDownload, 1u) << "the undo lock was held while the file came";
    EXPECT_FALSE(u->NETEditDownloadLastFile());
    EXPECT_FALSE(u->NETEdit_Execute_Rekursion());
    EXPECT_EQ(u->NETEdit_CurrentStepNr(), 2);
    ASSERT_NE(client->CommandListManager()->CommandOfGUID(guid), nullptr);
    EXPECT_EQ(static_cast<TFakeControlCommand*>(client->CommandListManager()->CommandOfGUID(guid))->FText,
              QStringLiteral("downloaded"));
    timeline.FProjekt = nullptr;
}
