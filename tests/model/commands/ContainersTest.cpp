/*
 * Checks the containers that keep areas, integers and commands in order, mostly through what they
 * return for duplicates and for indexes out of range. Several lists share one scheme: adding with
 * true files the entry at its place at once, while adding with false leaves the sorting, and the
 * dropping of duplicates, to the next use. Tests that need real commands create them through the
 * fixture's manager. Where GUIDs or groups are set by hand, some tests also hold exclusive access
 * while they look at the result.
 */
#include "model/ModelFakes.h"

#include <algorithm>
#include <functional>
#include <vector>

using namespace marlith;
using namespace marlith::test;

namespace {

std::vector<std::pair<int64_t, int64_t>> Areas(const TInt64AreasSortedList& L) {
    std::vector<std::pair<int64_t, int64_t>> r;
    for (int32_t i = 0; i < L.AreaCount(); ++i)
        r.emplace_back(L.GetArea(i).MinPos, L.GetArea(i).MaxPos);
    return r;
}

} // namespace

class ContainersTest : public TModelTest {};

TEST(AreasTest, AddAreaMergesOverlaps) {
    using TAreas = std::vector<std::pair<int64_t, int64_t>>;
    // Areas that share an end point join, so 0-10 and 10-12 give 0-12, while 11-12 stays apart. An
    // area wholly inside the new one disappears, but a later one that is only partly covered stays
    // as it is: 5-25 added to 0-10 and 20-30 gives 0-25 and 20-30.
    struct {
        TAreas Added;
        TAreas Result;
    } const cases[] = {
        {{{0, 10}, {20, 30}, {5, 25}}, {{0, 25}, {20, 30}}},
        {{{0, 10}, {20, 30}, {5, 35}}, {{0, 35}}},
        {{{20, 30}, {0, 10}}, {{0, 10}, {20, 30}}},
        {{{0, 10}, {10, 12}}, {{0, 12}}},
        {{{0, 10}, {11, 12}}, {{0, 10}, {11, 12}}},
        {{{5, 6}, {0, 100}}, {{0, 100}}},
        {{{0, 10}, {20, 30}, {40, 50}, {15, 45}}, {{0, 10}, {15, 45}, {40, 50}}},
    };
    for (const auto& k : cases) {
        TInt64AreasSortedList l;
        for (const auto& [a, b] : k.Added)
            l.AddArea(a, b);
        EXPECT_EQ(Areas(l), k.Result);
    }
    TInt64AreasSortedList l;
    l.AddArea(0, 10);
    // With one area, index 1 is already outside and gives null; deleting at 5 is ignored.
    EXPECT_EQ(l.GetAreaPTR(1), nullptr);
    ASSERT_NE(l.GetAreaPTR(0), nullptr);
    l.Delete(5);
    EXPECT_EQ(l.AreaCount(), 1);
}

TEST(SortedIntegerListTest, SetAndFind) {
    TSortedIntegerList l;
    l.Add(9, true);
    l.Add(3, true);
    // Index 0 does not overwrite the 3 held there. The value is filed by size, which gives 3, 7,
    // 9.
    l.SetIntegers(0, 7);
    ASSERT_EQ(l.Count(), 3);
    EXPECT_EQ(l.Integers(0), 3);
    EXPECT_EQ(l.Integers(1), 7);
    EXPECT_EQ(l.Integers(2), 9);
    EXPECT_EQ(l.Integers(3), -1);
    // Adding a value that is already held returns its index and leaves the count alone.
    EXPECT_EQ(l.Add(7, true), 1);
    EXPECT_EQ(l.Count(), 3);
    // The list now holds 3, 7, 9 followed by 1 and a second 9; the count below sees 1, 3, 7, 9.
    l.Add(1, false);
    l.Add(9, false);
    EXPECT_EQ(l.Count(), 4); // sorted, duplicate dropped
    EXPECT_EQ(l.IndexOf(1), 0);
    l.Remove(7);
    EXPECT_EQ(l.IndexOf(7), -1);
    l.Delete(-1);
    EXPECT_EQ(l.Count(), 3);
}

TEST_F(ContainersTest, SingleCommandListIsASetOfReferences) {
    auto* a = Add<TPlainCommand>(0, 10);
    auto* b = Add<TPlainCommand>(100, 10);
    TSingleCommandList l(QStringLiteral("test: "));
    const int32_t ia = l.Add(a, true);
    // The order among commands is not fixed by this test, so the index is only compared with the
    // one returned before.
    EXPECT_EQ(l.Add(a, true), ia);
    EXPECT_EQ(l.Count(), 1);
    // Here -1 means that no index is known before sorting, not that the command was refused.
    EXPECT_EQ(l.Add(b, false), -1);
    EXPECT_EQ(l.Add(b, false), -1);
    EXPECT_EQ(l.Count(), 2); // sorted on use, the duplicate dropped
    EXPECT_GE(l.IndexOf(b), 0);
    l.Remove(a);
    EXPECT_EQ(l.IndexOf(a), -1);
    EXPECT_EQ(l.GetCommand(4), nullptr);
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
}

TEST_F(ContainersTest, GUIDListFindsAboveAllAtOnce) {
    auto* a = Add<TPlainCommand>(0, 10);
    auto* b = Add<TPlainCommand>(100, 10);
    a->SetCommandGUID(10, true);
    b->SetCommandGUID(20, true);
    TGUIDbasedCommandList g;
    g.Add(b, true);
    g.Add(a, true);
    int32_t index = -1;
    EXPECT_FALSE(g.Find(99, index));
    // A failed search leaves the place where the GUID would go: 99 lies above 10 and 20, so 2, and
    // 15 further down lies between them, so 1.
    EXPECT_EQ(index, 2);
    auto* c = Add<TPlainCommand>(200, 10);
    c->SetCommandGUID(99, true);
    // The index from the failed search is passed on as the place to insert. The call returns -1
    // even so, and the next line shows where the command went.
    EXPECT_EQ(g.Add(c, true, index), -1);
    EXPECT_EQ(g.GetCommand(2), c);
    EXPECT_TRUE(g.Find(20, index));
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(g.Find(10, index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(g.Find(15, index));
    EXPECT_EQ(index, 1);
    g.Remove(b);
    EXPECT_EQ(g.IndexOf(b), -1);
    EXPECT_EQ(g.Count(), 2);
    // The same command twice is an error that sorting repairs.
    TLogMark log;
    // The list holds a and c, so this makes three entries; the count sorts, reports the duplicate
    // and comes back to two.
    g.Add(a, false);
    EXPECT_EQ(g.Count(), 2);
    EXPECT_TRUE(log.Since().contains(
        QStringLiteral("TGUIDbasedCommandList.Sort() ERROR: Found duplicate commands in list!")));
}

// The index sorts by GUID whatever layout the GUIDs have (already in order,
// every GUID from the lowest to the highest, dense with gaps, far apart, one
// held twice): the same order as sorting (GUID, command) pairs.
TEST_F(ContainersTest, GUIDListSortsEveryLayoutOfGUIDs) {
    const std::vector<std::vector<int32_t>> cases = {
        {1, 2, 3, 4, 5},       {5, 3, 1, 4, 2},    {2, 1},          {40, 10, 30, 20},
        {100000, 5, 70000, 9}, {4, 3, 1, 3},       {7, 3, 7, 1, 2}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
        {3, 3, 3},             {0, 2000, 1, 1999}, {6},
    };
    // No rebuild in between: it would give GUIDs held twice new ones.
    TCommandListAccessGuard access(Manager.get(), true);
    for (const auto& guids : cases) {
        SCOPED_TRACE(::testing::PrintToString(guids));
        std::vector<std::pair<int32_t, TCustomCommand*>> expected;
        TGUIDbasedCommandList g;
        for (const int32_t guid : guids) {
            auto* c = Add<TPlainCommand>(0, 10);
            c->SetCommandGUID(guid, false);
            // The cases with repeated GUIDs only mean something if the command keeps the number it
            // was given.
            ASSERT_EQ(c->CommandGUID(), guid);
            g.Add(c, false);
            expected.emplace_back(guid, c);
        }
        // For 4, 3, 1, 3 the order is 1, 3, 3, 4, with the two 3s ordered by pointer. std::less is
        // used because it orders unrelated pointers reliably, which the plain operator does not
        // promise.
        std::sort(expected.begin(), expected.end(), [](const auto& A, const auto& B) {
            return A.first != B.first ? A.first < B.first : std::less<const TCustomCommand*>()(A.second, B.second);
        });
        // Different commands with the same GUID all stay, so 3, 3, 3 counts three. Counting comes
        // before the NeedsToSort check because it triggers the sort.
        ASSERT_EQ(g.Count(), int32_t(guids.size()));
        EXPECT_FALSE(g.NeedsToSort());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(g.GetCommand(int32_t(i)), expected[i].second) << "at " << i;
    }
}

TEST_F(ContainersTest, GroupedListFilesByTopGroupAsText) {
    auto* a = Add<TPlainCommand>(0, 10);
    auto* b = Add<TPlainCommand>(100, 10);
    auto* c = Add<TPlainCommand>(200, 10);
    TCommandListAccessGuard access(Manager.get(), true);
    a->AddGroupID(3);
    b->AddGroupID(12);
    TGroupedCommandList l(QStringLiteral("g: "));
    EXPECT_TRUE(l.Add(a));
    EXPECT_TRUE(l.Add(b));
    EXPECT_TRUE(l.Add(c));
    EXPECT_FALSE(l.Add(nullptr));
    ASSERT_EQ(l.Count(), 3);
    // Keys are compared as text, which puts 12 before 3. The command without a group is filed
    // under -1.
    EXPECT_EQ(l.Key(0), QStringLiteral("-1"));
    EXPECT_EQ(l.Key(1), QStringLiteral("12"));
    EXPECT_EQ(l.Key(2), QStringLiteral("3"));
    EXPECT_TRUE(l.NeedsRebuildCommandIndexes);
    EXPECT_TRUE(l.InList(a));
    EXPECT_TRUE(l.InCriteria(b));
    TSortedCommandListSearchStruct s;
    ASSERT_TRUE(l.FindFirst(b, s));
    EXPECT_EQ(s.FoundCommand, b);
    // b is the only command under its key, so the search ends after the first hit.
    EXPECT_FALSE(l.FindNext(s));
    // A key can exist without commands, but only once, so the second call is refused.
    EXPECT_TRUE(l.AddCriteria(QStringLiteral("77")));
    EXPECT_FALSE(l.AddCriteria(QStringLiteral("77")));
    EXPECT_EQ(l.GetCriteriaCommandList(9), nullptr);
    EXPECT_FALSE(l.Delete(9));
    // Index 0 is the key -1, and removing it takes its only command, c, out of the list as well.
    EXPECT_TRUE(l.Delete(0));
    EXPECT_FALSE(l.InList(c));
}

TEST_F(ContainersTest, TrackKeyIsClassAndAddressInHex) {
    auto* v = Add<TFakeVolumeCommand>(0, 0, 7);
    TSpurClassAddressCommandList l(QStringLiteral("t: "));
    const QString key = l.GetKey(v);
    EXPECT_TRUE(key.endsWith(QStringLiteral("007")));
    // Eight digits or more for the class pointer and three for the address make at least 11.
    // Padding does not shorten, so a longer pointer keeps all its digits.
    EXPECT_GE(key.size(), 11);
    EXPECT_EQ(key.left(key.size() - 3), QString::number(reinterpret_cast<quintptr>(FakeWaveTrackClass()), 16)
                                            .toUpper()
                                            .rightJustified(8, u'0'));
}

TEST(MasterReferenceTest, DoesNothing) {
    TMasterReferenceCommandsManager m;
    EXPECT_FALSE(m.AddCommmand(nullptr, QStringLiteral("x")));
    EXPECT_EQ(m.FindCommandByMasterReferenceIDString(QStringLiteral("x")), nullptr);
}
