// The codec scan on fake commands: counts, lines, the Escape question and
// the result box, with the lock, busy counter and cursor given back before
// the box shows.

#include "editor/forms/mainwindow/MainActions_CodecScan.h"

#include <QStringList>
#include <cstdint>
#include <gtest/gtest.h>
#include <shared_mutex>
#include <stdexcept>

using namespace marlith;

namespace {

// Fakes all that the scan touches. The hooks capture this, so a rig must stay where it was built
// and not be copied or moved. Order records the releases and the box but not the acquisitions, so
// it shows just the sequence in which things are given back.
struct TScanRig {
    TScanRig() {
        auto& h = S.Hooks;
        h.ProjectOpen = [] { return true; };
        h.LockShared = [this] { Lock.lock_shared(); };
        h.UnlockShared = [this] {
            Lock.unlock_shared();
            Order << QStringLiteral("unlock");
        };
        h.BusyInc = [this] { ++Busy; };
        h.BusyDec = [this] {
            --Busy;
            Order << QStringLiteral("busy");
        };
        h.PushCursor = [this] { ++Cursor; };
        h.PopCursor = [this] {
            --Cursor;
            Order << QStringLiteral("cursor");
        };
        // Total also counts Others, commands that exist but are not handed out, so the "of N" in
        // the texts can exceed the list. The pointer is only an identity and is never followed:
        // adding 1 keeps it from being null, and adding Dropped lets a command keep its identity
        // when those before it go. After one drop, index 0 has identity 2, as index 1 had before.
        h.Commands = [this](int32_t& Total) {
            Total = int32_t(Changes.size()) + Others;
            std::vector<TCodecScanCommand> out;
            for (int i = 0; i < int(Changes.size()); ++i)
                out.push_back(
                    {Changes[i] >= 0, reinterpret_cast<const void*>(intptr_t(i + 1 + Dropped)), [this, i] {
                         if (i == ThrowAt)
                             throw std::runtime_error("decoder");
                         return Changes[i] == 1;
                     }});
            return out;
        };
        h.SetFileDirty = [this] { ++Dirty; };
        h.Log = [this](const QString& L) { Lines << L; };
        h.EscapeDown = [this] { return Escape; };
        // Stands in for the user and for an editing thread at once: it records the text, tries for
        // the exclusive lock and, if told to, removes the first command before it answers.
        h.AskYesNo = [this](const QString& T, const QString& C, int32_t MS) {
            Asked << T + QLatin1Char('|') + C + QLatin1Char('|') + QString::number(MS);
            // An edit gets the command list while the question waits.
            WriterDuringQuestion = Lock.try_lock();
            // The lock must be handed back here, or the scan could not take its shared lock again
            // after the question.
            if (WriterDuringQuestion)
                Lock.unlock();
            if (DropFirstOnQuestion && !Changes.empty()) {
                Changes.erase(Changes.begin());
                ++Dropped;
            }
            return Answer;
        };
        // Takes its readings while the box is up. Busy read after the scan would be 0 even if the
        // counter had been released too late, so its value is kept in BusyAtBox.
        h.ShowResult = [this](const QString& T, const QString& C, int32_t MS) {
            Box = T + QLatin1Char('|') + C + QLatin1Char('|') + QString::number(MS);
            Order << QStringLiteral("box");
            // A writer gets the command list while the result is on screen.
            WriterGotLock = Lock.try_lock();
            if (WriterGotLock)
                Lock.unlock();
            BusyAtBox = Busy;
        };
    }
    TMainCodecScan S;
    std::shared_mutex Lock;
    // Per command: 1 changes, 0 stays, -1 has no media.
    std::vector<int> Changes;
    // ThrowAt is a zero-based index, and -1 matches no command. BusyAtBox also starts at -1, so a
    // box that never showed cannot pass for a released counter.
    int Others = 0, ThrowAt = -1, Dropped = 0;
    int Busy = 0, Cursor = 0, Dirty = 0, BusyAtBox = -1;
    bool Escape = false, WriterGotLock = false, WriterDuringQuestion = false, DropFirstOnQuestion = false;
    TCodecScanAnswer Answer = TCodecScanAnswer::TimedOut;
    QStringList Lines, Asked, Order;
    QString Box;
};

} // namespace

// Four listed commands plus two others make 6. Command 2 has no media, so it gets neither a line
// nor a stream, but it keeps its number and the lines run 1, 3, 4. Each line already counts its
// own stream but not yet its result: command 1 changes, yet the first "1 changed" stands at
// command 3.
TEST(CodecScanTest, CountsLinesAndTheBoxWithEverythingGivenBackFirst) {
    TScanRig r;
    r.Changes = {1, -1, 0, 1};
    r.Others = 2;
    EXPECT_TRUE(r.S.Scan());
    EXPECT_EQ(r.Lines, (QStringList{
                           QStringLiteral("Checking used codecs of command 1 of 6 (1 streams, 0 changed)..."),
                           QStringLiteral("Checking used codecs of command 3 of 6 (2 streams, 1 changed)..."),
                           QStringLiteral("Checking used codecs of command 4 of 6 (3 streams, 1 changed)..."),
                           QStringLiteral("Checking used codecs finished (2 of 3 changed)"),
                       }));
    EXPECT_EQ(r.Box, QStringLiteral("2 of 3 stream-configurations changed|Checking used codecs finished|20000"));
    // The file is marked dirty once per changed stream, here for commands 1 and 4.
    EXPECT_EQ(r.Dirty, 2);
    EXPECT_TRUE(r.WriterGotLock);
    EXPECT_EQ(r.BusyAtBox, 0);
    EXPECT_EQ(r.Order, (QStringList{"unlock", "busy", "cursor", "box"}));
    EXPECT_EQ(r.Cursor, 0);
    EXPECT_FALSE(r.S.Running());
}

// Covers four starts that find little or nothing to do. An empty list ends silently yet still
// counts as a success.
TEST(CodecScanTest, NothingToVisitShowsNothingAndASecondStartIsRefused) {
    TScanRig r;
    EXPECT_TRUE(r.S.Scan());
    EXPECT_TRUE(r.Lines.isEmpty());
    EXPECT_TRUE(r.Box.isEmpty());

    TScanRig noMedia;
    // Commands without media are not the same as no commands: the scan runs to its end and reports
    // 0 of 0.
    noMedia.Changes = {-1, -1};
    noMedia.S.Scan();
    EXPECT_EQ(noMedia.Box, QStringLiteral("0 of 0 stream-configurations changed|Checking used codecs finished|20000"));

    TScanRig nested;
    nested.Changes = {0};
    // Starts as true, so it turns false only if the refresh hook was really called during the scan
    // and the second start was refused.
    bool inner = true;
    nested.S.Hooks.RefreshWindowsIfDue = [&] { inner = nested.S.Scan(); };
    nested.S.Scan();
    EXPECT_FALSE(inner);

    TScanRig busy;
    busy.S.Hooks.Busy = [] { return true; };
    EXPECT_FALSE(busy.S.Scan());
    // Releases are the only thing the rig logs on the way out, so an empty Order shows that the
    // refused start got nowhere near giving anything back.
    EXPECT_EQ(busy.Order.size(), 0);
}

// Escape stays down for the whole scan, so the answer alone decides how it ends. No answer in time
// counts as Yes; only a clear No carries on to 3 of 3.
TEST(CodecScanTest, EscapeAsksAndNoAnswerCancels) {
    // A cancelled scan says so and where it stopped: its counts are not
    // those of the whole list.
    const struct {
        TCodecScanAnswer Answer;
        const char* Box;
        const char* Line;
    } cases[] = {
        {TCodecScanAnswer::TimedOut,
         "0 of 1 stream-configurations changed (cancelled after command 1 of 3)|Checking used codecs cancelled|20000",
         "Checking used codecs cancelled (0 of 1 changed, cancelled after command 1 of 3)"},
        {TCodecScanAnswer::Yes,
         "0 of 1 stream-configurations changed (cancelled after command 1 of 3)|Checking used codecs cancelled|20000",
         "Checking used codecs cancelled (0 of 1 changed, cancelled after command 1 of 3)"},
        {TCodecScanAnswer::No, "0 of 3 stream-configurations changed|Checking used codecs finished|20000",
         "Checking used codecs finished (0 of 3 changed)"},
    };
    for (const auto& c : cases) {
        TScanRig r;
        r.Changes = {0, 0, 0};
        r.Escape = true;
        r.Answer = c.Answer;
        r.S.Scan();
        EXPECT_EQ(r.Box, QString::fromLatin1(c.Box));
        // Reading through value() gives an empty string when the list is empty, so a missing line
        // fails the comparison instead of stopping the test program.
        EXPECT_EQ(r.Lines.value(r.Lines.size() - 1), QString::fromLatin1(c.Line));
        EXPECT_EQ(r.Asked.value(0), QStringLiteral("Do you want to cancel the scan of used codecs?|You pressed escape...|20000"));
        EXPECT_TRUE(r.WriterDuringQuestion) << "the command list stayed locked while the question waited";
        EXPECT_EQ(r.Busy, 0);
    }
    // The commands are taken again after the question: the scan goes on
    // behind the one it checked, and ends when that one went meanwhile.
    TScanRig r;
    // The question comes after command 1 and removes that very command. Two are left, hence "of
    // 2", and the scan cannot find its place among them. Command 2, which would have changed, is
    // never checked, so the result stays at 0 of 1.
    r.Changes = {0, 1, 0};
    r.Escape = true;
    r.Answer = TCodecScanAnswer::No;
    r.DropFirstOnQuestion = true;
    r.S.Scan();
    EXPECT_EQ(r.Box, QStringLiteral("0 of 1 stream-configurations changed (stopped after command 1 of 2: the "
                                    "commands changed meanwhile)|Checking used codecs stopped|20000"));
}

// ThrowAt 1 means command 2. Its stream was counted before the check threw, which gives 1 of 2.
// The exception still reaches the caller, but only after the lock, counter and cursor are back and
// the box has been shown.
TEST(CodecScanTest, AFailingCommandStillGivesTheResultAndReleasesEverything) {
    TScanRig r;
    r.Changes = {1, 0, 1};
    r.ThrowAt = 1;
    EXPECT_THROW(r.S.Scan(), std::runtime_error);
    EXPECT_EQ(r.Box, QStringLiteral("1 of 2 stream-configurations changed (failed at command 2 of 3)|Checking used "
                                    "codecs failed|20000"));
    EXPECT_TRUE(r.WriterGotLock);
    EXPECT_EQ(r.Busy, 0);
    EXPECT_EQ(r.Cursor, 0);
    EXPECT_FALSE(r.S.Running());
}
