/*
 * Checks the text messages that carry interactivity inputs and live corrections between machines.
 * The fixture installs a test clock and a device table; a test adds value objects to the table,
 * and the Eval functions find them there by the type and address in the message. The results are
 * then read from the object itself, from its queue or from the captured log. Some tests also
 * compare what the Build functions write, and the last one works on a single object from several
 * threads.
 */
#include "interactivity/InteractivityTestSupport.h"

#include "core/CoreLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace marlith {

class InteractivityMessages : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the value objects in Devices go while this clock
    // is still installed.
    test::TInteractivityTestClock Clock;
    test::TInteractivityTestDevices Devices;
};

TEST_F(InteractivityMessages, AnInputMessageGivesTheObjectItsInput) {
    TZRL_InteractivityValueClass& pos = Devices.Add(ivct_Object_Position, 17);
    pos.SetAValue(0, 0.2f);
    pos.SetAValue(1, 1.0f);
    pos.SetAValue(2, 0.3f);
    // The fields in order: type 2, address 17, start, offset, the count 3, three values, three
    // in-use flags with -1 for true, the combination, the multiplier, fade-in, exists and fade-out
    // time, and the override flag. The times -1, -2 and -1 ask for the object's own A-values.
    const QString text = QStringLiteral(u"^IA_InputData=2;17;5000000;0;3;0.5;0;1;-1;0;-1;0;0;-1;-2;-1;0;\u00B0||\u00B0");
    ASSERT_TRUE(Eval_InteractivityInputDataString(text));
    ASSERT_TRUE(pos.Active());
    const auto d = pos.ValuesData();
    EXPECT_TRUE(d[0].FValuesInUse);
    EXPECT_FALSE(d[1].FValuesInUse);
    EXPECT_TRUE(d[2].FValuesInUse);
    EXPECT_EQ(d[0].FValueCalcType, ivctAbs);
    EXPECT_EQ(d[0].FValue_Soll, 0.5f);
    EXPECT_EQ(d[2].FValue_Soll, 1.0f);
    // The three times from the A-values.
    EXPECT_EQ(d[0].Time_FadeIn, 200 * 10000);
    EXPECT_EQ(d[0].Time_Exists, 1000 * 10000);
    EXPECT_EQ(d[0].Time_FadeOut, 300 * 10000);
    EXPECT_EQ(d[0].FUpdateTime, 5000000);

    // Built back, the same text (the builder writes what the object took).
    EXPECT_EQ(Build_InteractivityInputDataString(2, 17, 5000000, 0, {0.5f, 0.0f, 1.0f}, {true, false, true}, ivctAbs,
                                                 0.0f, -1, -2, -1, false),
              text);
}

TEST_F(InteractivityMessages, ValuesTravelAsSingleWidenedToDouble) {
    TZRL_InteractivityValueData d;
    d.FValue_Soll = 0.1f;
    d.FSpeed_Begin = -2.0f;
    d.FValue_Begin = 0.0f;
    // The nearest float to 1e20 is a little larger, and widening to double makes that visible in
    // the 15 digits written. Large numbers use an exponent without a plus sign.
    d.FValue_Ist = 1e20f;
    EXPECT_EQ(Build_InteractivityInputLiveCorrectionDataString(1, 3, 10, 20, {d}),
              QStringLiteral(u"^IA_InputLiveCorrectionData=1;3;10;20;1;0.100000001490116;-2;0;1.00000002004088E20;"
                             u"\u00B0||\u00B0"));
}

TEST_F(InteractivityMessages, ACorrectionMessageIsOnlyQueued) {
    TZRL_InteractivityValueClass& a = Devices.Add(ivct_Object_A, 4);
    const QString text = Build_InteractivityInputLiveCorrectionDataString(1, 4, 777, 0, a.ValuesData());
    EXPECT_TRUE(Eval_InteractivityInputLiveCorrectionDataString(text));
    EXPECT_EQ(a.LiveCorrectionQueueCount(), 1);
    // A correction alone does not start an input: it waits in the queue and the object stays at
    // rest.
    EXPECT_FALSE(a.Active());
    // Neither reader takes the other's message.
    EXPECT_FALSE(Eval_InteractivityInputDataString(text));
    EXPECT_FALSE(Eval_InteractivityInputLiveCorrectionDataString(QString()));
}

TEST_F(InteractivityMessages, DamagedMessagesApplyNothing) {
    TZRL_InteractivityValueClass& rgb = Devices.Add(ivct_Object_RGB, 5);
    struct Row {
        const char16_t* Text;
        bool Logged;
    };
    // The last row announces three values with four numbers each but holds only 11 of the 12, so
    // the count is right and the data still falls short.
    const Row rows[] = {
        // More values than the object has.
        {u"^IA_InputData=0;5;100;0;4;1;1;1;1;-1;-1;-1;-1;0;0;-1;-1;-1;0;\u00B0||\u00B0", true},
        // A type outside 0 .. 8: refused without a word.
        {u"^IA_InputData=9;5;100;0;1;1;-1;0;0;-1;-1;-1;0;\u00B0||\u00B0", false},
        // A value that is not finite.
        {u"^IA_InputData=0;5;100;0;1;NAN;-1;0;0;-1;-1;-1;0;\u00B0||\u00B0", true},
        {u"^IA_InputData=0;5;100;0;1;INF;-1;0;0;-1;-1;-1;0;\u00B0||\u00B0", true},
        // A negative count, a missing field, an unknown combination, no device.
        {u"^IA_InputData=0;5;100;0;-1;0;0;-1;-1;-1;0;\u00B0||\u00B0", true},
        {u"^IA_InputData=0;5;100;0;1;1;-1;0;0;-1;-1;\u00B0||\u00B0", true},
        {u"^IA_InputData=0;5;100;0;1;1;-1;3;0;-1;-1;-1;0;\u00B0||\u00B0", true},
        {u"^IA_InputData=0;6;100;0;1;1;-1;0;0;-1;-1;-1;0;\u00B0||\u00B0", true},
        {u"^IA_InputData=0;5;abc;0;1;1;-1;0;0;-1;-1;-1;0;\u00B0||\u00B0", true},
        // A correction must carry every value of the object.
        {u"^IA_InputLiveCorrectionData=0;5;10;0;1;1;0;0;0;\u00B0||\u00B0", true},
        {u"^IA_InputLiveCorrectionData=0;5;10;0;3;1;0;0;0;1;0;0;0;1;0;0;\u00B0||\u00B0", true},
    };
    for (const Row& r : rows) {
        // A new capture for each row, so an entry logged by an earlier row cannot satisfy a later
        // one.
        test::TLogCapture log;
        const QString text = QString::fromUtf16(r.Text);
        // The second reader runs only after the first has refused, so a row passes only when both
        // turn it down.
        EXPECT_FALSE(Eval_InteractivityInputDataString(text) || Eval_InteractivityInputLiveCorrectionDataString(text))
            << text.toStdString();
        EXPECT_FALSE(rgb.Active());
        EXPECT_EQ(rgb.LiveCorrectionQueueCount(), 0);
        EXPECT_EQ(log.Contains(QStringLiteral("Interactivity manager|Exception in Eval_Interactivity")), r.Logged)
            << text.toStdString();
    }
    // Flags are read leniently.
    EXPECT_TRUE(Eval_InteractivityInputDataString(
        QStringLiteral(u"^IA_InputData=0;5;100;0;2;1;1;True;2;0;0;-1;-1;-1;False;\u00B0||\u00B0")));
    // The second flag was sent as 2 and counts as true. The message carries two values for an
    // object of three, which an input may do but a correction may not.
    EXPECT_TRUE(rgb.ValuesData()[1].FValuesInUse);
}

// Devices calculate on worker threads while the main thread feeds inputs,
// corrections and resets.
TEST_F(InteractivityMessages, CalculationsRunBesideInputs) {
    TZRL_InteractivityValueClass& v = Devices.Add(ivct_Object_Position, 1);
    // A-value 5 + 2 * j is the upper bound of limit j, so the limits open from 0 to 10.
    for (int32_t j = 0; j < v.Num_Limits(); ++j)
        v.SetAValue(5 + 2 * j, 10.0f);
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            // Each worker has its own buffer, which leaves the value object and the clock as the
            // only data the threads share.
            std::vector<float> dest(3, 0.5f);
            while (!stop.load()) {
                Clock.Now.fetch_add(10000);
                v.Calculate(dest.data(), 3, nullptr, true);
                // Calculate writes its result into the buffer, so the base of 0.5 is put back
                // before the next pass.
                dest.assign(3, 0.5f);
            }
        });
    for (int i = 0; i < 400; ++i) {
        // Starts lie 0 to 6 ms ahead in changing order, so inputs meet a queue that the workers
        // are emptying at the same time.
        const int64_t t = Clock.Now.load() + 1 + (i % 7) * 10000;
        v.UpdateInput(t, i % 3, {1.0f, 2.0f, 3.0f}, {true, i % 2 == 0, true}, ivctAdd, 0.0f, 20000, 10000, 20000,
                      i % 5 == 0);
        v.UpdateInputLiveCorrection(t, 0, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0});
        if (i % 50 == 49)
            v.ResetInput(0);
        v.GetLimits_LockStateChanged(-1);
        v.ValuesData();
    }
    // Must come before the joins, as the workers loop until they see it.
    stop.store(true);
    for (auto& w : workers)
        w.join();
    // No value is checked, since the results depend on timing. The test passes by coming to its
    // end without a crash or a deadlock, and it gives a thread checker something to watch.
    SUCCEED();
}

} // namespace marlith
