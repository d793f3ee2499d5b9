// The program's check against modal questions under a program lock: with a
// show open in the program, a message box opened while the main thread holds
// the command lists fails the test that runs it (the program suite turns the
// check on) and says so in the log; the same box without the lock passes.

#include "core/Global_Log.h"
#include "core/HeldProgramLocks.h"
#include "core/MessageBox.h"
#include "support/ProgramFixture.h"

#include <gtest/gtest-spi.h>
#include <string>
#include <vector>

namespace marlith {
namespace programmodallock {

using test::TProgramHarness;

// The program's log lines seen while a test runs; the program's own log
// goes on.
QStringList Seen;
TLogHookProc ProgramLogHook = nullptr;
void SeeLine(const QString& Text, bool WriteToFile, const QString& Source, bool ProcessMessages) {
    Seen << Text;
    if (ProgramLogHook)
        ProgramLogHook(Text, WriteToFile, Source, ProcessMessages);
}

class TProgramModalLockCheckTest : public test::TProgramTest {};

TEST_F(TProgramModalLockCheckTest, AQuestionUnderTheCommandListLockFailsTheTest) {
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(
        OpenShow(ShowFolder(QStringLiteral("modal")) + QStringLiteral("/Modal.KTR_Project_Quovanta_Veldt"),
                 {{QStringLiteral("TQuovantaObjectSpurControl"), 80}}, {}, commands));
    auto ask = [] {
        return KTRMessageBox(QStringLiteral("Delete the selected commands?"), QStringLiteral("Question"),
                             MB_YESNO | MessageBoxSafeAnswer(IDNO), 100);
    };
    std::vector<std::string> failures;
    ProgramLogHook = GetLogHook();
    SetLogHook(&SeeLine);
    {
        ::testing::TestPartResultArray results;
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        ASSERT_TRUE(commands->Enter_CS_CommandListManager(true, nullptr, 5000));
        EXPECT_GT(ProgramLocksHeldByThisThread(), 0);
        ask();
        commands->Leave_CS_CommandListManager(true, nullptr);
        for (int i = 0; i < results.size(); ++i)
            failures.emplace_back(results.GetTestPartResult(i).message());
    }
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("exclusive program access"), std::string::npos) << failures[0];
    EXPECT_NE(failures[0].find("Delete the selected commands?"), std::string::npos) << failures[0];
    SetLogHook(ProgramLogHook);
    EXPECT_TRUE(
        Seen.join('\n').contains(QStringLiteral("Modal question while the main thread holds a program lock")))
        << Seen.join('\n').right(2000).toStdString();
    // Free of the lock, the same question is fine.
    EXPECT_EQ(ProgramLocksHeldByThisThread(), 0);
    ask();
}

} // namespace programmodallock
} // namespace marlith
