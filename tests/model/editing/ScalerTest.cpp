/*
 * Tests the scaler, which stretches a time area and maps commands from their old place to the new
 * one. The manager holds the area as it began and as it is dragged, with the factor between the
 * two lengths. Scaler_Init chooses what happens outside the area, Scaler_SetData fills it, and the
 * scaler action decides between checking and moving. CommandScaler_Scale then handles one command,
 * starting from the place noted in that command's own scaler data. These data form a chain in the
 * manager, which has to stay correct when commands go.
 */
#include "model/EditFakes.h"

#include <cmath>
#include <limits>

using namespace marlith;
using namespace marlith::test;

class ScalerTest : public TEditTest {};

TEST_F(ScalerTest, TheScaleAreaAndItsFactor) {
    // An empty area: the side being dragged gives way.
    Manager->Scaler_SetData(10, 10, false, -1, -1);
    // Bound once and read after later calls, so the manager has to keep using this same object.
    const TScalerData& d = *Manager->Scaler_Data();
    EXPECT_TRUE(Manager->Scaler_Active());
    EXPECT_EQ(d.Scaler_AreaStart_Init, 10);
    EXPECT_EQ(d.Scaler_AreaEnd_Init, 11);
    EXPECT_EQ(d.Scaler_AreaStart, 10);
    EXPECT_EQ(d.Scaler_AreaEnd, 11);
    EXPECT_DOUBLE_EQ(d.Scaler_Factor, 1.0);
    EXPECT_TRUE(d.Scaler_FactorOK);
    Manager->Scaler_SetData(10, 10, true, -1, -1);
    EXPECT_EQ(d.Scaler_AreaStart_Init, 9);
    EXPECT_EQ(d.Scaler_AreaEnd_Init, 10);

    // Dragging: the end moves by the delta, a degenerate area keeps length 1.
    Manager->Scaler_SetData(1000, 2000, false, -1, -1);
    Manager->Scaler_SetDeltaX(500);
    EXPECT_EQ(d.Scaler_AreaEnd, 2500);
    EXPECT_DOUBLE_EQ(d.Scaler_Factor, 1.5);
    // The end would land before the start at 1000. It stops at 1001, and a length of 1 against the
    // initial 1000 gives 0.001.
    Manager->Scaler_SetDeltaX(-2000);
    EXPECT_EQ(d.Scaler_AreaStart, 1000);
    EXPECT_EQ(d.Scaler_AreaEnd, 1001);
    EXPECT_DOUBLE_EQ(d.Scaler_Factor, 0.001);

    // NaN, infinity and 0 give no usable ratio and become 1.0, which stretches nothing. Other
    // values are limited to 0.001..1000, so -3.0 becomes 0.001. A range check with < and > alone
    // would let NaN through, because both comparisons are false for it.
    struct {
        double Factor;
        double Expected;
    } const factors[] = {{std::numeric_limits<double>::quiet_NaN(), 1.0},
                         {std::numeric_limits<double>::infinity(), 1.0},
                         {0.0, 1.0},
                         {2000.0, 1000.0},
                         {0.0001, 0.001},
                         {-3.0, 0.001},
                         {2.5, 2.5}};
    for (const auto& k : factors) {
        SCOPED_TRACE(k.Factor);
        Manager->Scaler_Data()->Scaler_Factor = k.Factor;
        Manager->Scaler_Data()->Scaler_FactorOK = false;
        EXPECT_TRUE(Manager->Scaler_CheckScaleFactor());
        EXPECT_DOUBLE_EQ(d.Scaler_Factor, k.Expected);
        EXPECT_TRUE(d.Scaler_FactorOK);
    }
    Manager->Scaler_Reset();
    EXPECT_FALSE(Manager->Scaler_Active());
}

TEST_F(ScalerTest, MappingPositions) {
    // The initial area 10000..20000; its start dragged by +2000 (factor 0.8).
    struct {
        const char* Name;
        TScalerMode Mode;
        bool Partial;
        int64_t Position;
        int64_t Expected;
        // Tells that the position was treated as outside the area, even if it keeps its value:
        // 25000 stays because the end was not dragged, and still counts as moved.
        bool Moved;
    } const cases[] = {
        {"before, moved with the start", smMoveOutside, true, 5000, 7000, true},
        {"behind, moved with the end", smMoveOutside, true, 25000, 25000, true},
        {"before, ignored", smIgnoreOutside, true, 5000, 5000, true},
        {"before, scaled like the inside", smScaleAll, true, 5000, 8000, false},
        {"not partial: scaled", smMoveOutside, false, 5000, 8000, false},
        {"inside", smMoveOutside, true, 15000, 16000, false},
        {"on the initial start", smMoveOutside, true, 10000, 12000, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        Manager->Scaler_Init(k.Mode, true);
        // Scaled positions are 12000 + (position - 10000) * 0.8: 15000 gives 16000, and 5000 gives
        // 8000 when treated like the inside. Moved with the start, 5000 gains 2000 and becomes
        // 7000.
        Manager->Scaler_SetData(10000, 20000, true, 12000, -1);
        // Starts as the opposite of the expected value, so the call has to write it.
        bool moved = !k.Moved;
        EXPECT_EQ(Manager->Scaler_Scale(k.Position, k.Partial, &moved), k.Expected);
        EXPECT_EQ(moved, k.Moved);
    }
}

TEST_F(ScalerTest, EachCommandScalesFromWhereItBegan) {
    struct {
        const char* Name;
        TScalerMode Mode;
        // The area before and after. From 0..10000 to 0..20000, a command at 2000..5000 becomes
        // 4000..10000, so its duration is 6000. One at 12000 lies behind the area, moves by 10000
        // to 22000 and keeps its duration.
        int64_t InitStart, InitEnd, Start, End;
        bool MoveAreaStart;
        // Start and end are mapped separately. With 2000 and 3000 the end 5000 lies on the area's
        // start: the start is moved by -1000 to 1000, the end is scaled to 4000, and the duration
        // is still 3000.
        int64_t CmdStart, CmdDauer;
        bool Fixed;
        // For a command in progress the dragged edge is mapped and the other stays: dragging the
        // end of 2000..5000 gives 2000..10000, duration 8000. When a dragged start passes the end,
        // as 22000 does with 13000, the duration stops at 0.
        TCommandsInProgressAction Action; // cipaNull: not in progress
        bool FactorOK;
        bool StartOnly;
        TPlace Expected;
    } const cases[] = {
        {"behind the area, moved",
         smMoveOutside,
         0,
         10000,
         0,
         20000,
         false,
         12000,
         1000,
         false,
         cipaNull,
         true,
         false,
         {22000, 1000, 0}},
        {"behind the area, ignored",
         smIgnoreOutside,
         0,
         10000,
         0,
         20000,
         false,
         12000,
         1000,
         false,
         cipaNull,
         true,
         false,
         {12000, 1000, 0}},
        {"inside, scaled",
         smMoveOutside,
         0,
         10000,
         0,
         20000,
         false,
         2000,
         3000,
         false,
         cipaNull,
         true,
         false,
         {4000, 6000, 0}},
        {"all scaled",
         smScaleAll,
         0,
         10000,
         0,
         20000,
         false,
         12000,
         1000,
         false,
         cipaNull,
         true,
         false,
         {24000, 2000, 0}},
        // Its end on the area's start: inside, the end is scaled.
        {"touching at one point",
         smMoveOutside,
         5000,
         10000,
         4000,
         10000,
         true,
         2000,
         3000,
         false,
         cipaNull,
         true,
         false,
         {1000, 3000, 0}},
        {"just before the area",
         smMoveOutside,
         5000,
         10000,
         4000,
         10000,
         true,
         2000,
         2999,
         false,
         cipaNull,
         true,
         false,
         {1000, 2999, 0}},
        {"no usable factor",
         smMoveOutside,
         0,
         10000,
         0,
         20000,
         false,
         2000,
         3000,
         false,
         cipaNull,
         false,
         false,
         {2000, 3000, 0}},
        {"fixed duration: only the start",
         smMoveOutside,
         0,
         10000,
         0,
         20000,
         false,
         2000,
         0,
         true,
         cipaNull,
         true,
         false,
         {4000, 0, 0}},
        {"start only",
         smMoveOutside,
         0,
         10000,
         0,
         20000,
         false,
         2000,
         3000,
         false,
         cipaNull,
         true,
         true,
         {4000, 3000, 0}},
        {"in progress, end dragged: the start stays",
         smMoveOutside,
         0,
         10000,
         0,
         20000,
         false,
         2000,
         3000,
         false,
         cipaMoveDauer,
         true,
         false,
         {2000, 8000, 0}},
        {"in progress, start dragged: the end stays",
         smMoveOutside,
         0,
         10000,
         0,
         20000,
         false,
         2000,
         3000,
         false,
         cipaMoveStartZeit,
         true,
         false,
         {4000, 1000, 0}},
        {"in progress, moved as a whole",
         smMoveOutside,
         0,
         10000,
         0,
         20000,
         false,
         2000,
         3000,
         false,
         cipaMoveCommand,
         true,
         false,
         {4000, 6000, 0}},
        {"behind the area, end dragged",
         smMoveOutside,
         0,
         10000,
         0,
         20000,
         false,
         12000,
         1000,
         false,
         cipaMoveDauer,
         true,
         false,
         {12000, 11000, 0}},
        {"behind the area, start dragged",
         smMoveOutside,
         0,
         10000,
         0,
         20000,
         false,
         12000,
         1000,
         false,
         cipaMoveStartZeit,
         true,
         false,
         {22000, 0, 0}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        Fresh();
        TCustomCommand* c = k.Fixed ? static_cast<TCustomCommand*>(Add<TEditFixedCommand>(k.CmdStart, 0))
                                    : Add<TEditCommand>(k.CmdStart, k.CmdDauer);
        Manager->Scaler_Init(k.Mode, true);
        if (k.Action != cipaNull) {
            Manager->ClearCommandsInProgress(c);
            Manager->AddCommandInProgress(c, k.Action, false);
        }
        Manager->SetScaler_ScaleStartZeitOnly(k.StartOnly);
        Manager->Scaler_SetData(k.InitStart, k.InitEnd, k.MoveAreaStart, k.Start, k.End);
        // Has to follow Scaler_SetData, which sets the flag itself. With false the command keeps
        // its place.
        Manager->Scaler_Data()->Scaler_FactorOK = k.FactorOK;
        Manager->SetScaler_Action(saScale);
        c->CommandScaler_Scale(true);
        EXPECT_EQ(PlaceOf(c), k.Expected);
        // The command remembers where it began.
        ASSERT_NE(c->CommandScalerData(), nullptr);
        EXPECT_EQ(c->CommandScalerData()->Init_StartPos, k.CmdStart);
    }
}

TEST_F(ScalerTest, TheCheckingPassNarrowsTheAreaAtAStayingNeighbour) {
    auto* a = Add<TEditCommand>(1000, 1000);
    auto* n = Add<TEditCommand>(5000, 1000);
    SelectOnly({a});
    Manager->Scaler_Init(smMoveOutside, true);
    // The end dragged to 8000: a's end would land on 8000, behind n's start.
    Manager->Scaler_SetData(1000, 2000, false, -1, 8000);
    // The check runs before saScale, because the scaling pass uses the area that it narrows. n
    // starts at 5000, so the area's end goes back from 8000 to 5000 and the factor drops from 7 to
    // (5000 - 1000) / 1000 = 4.
    Manager->SetScaler_Action(saCheckSelected);
    a->CommandScaler_Scale(true);
    const TScalerData& d = *Manager->Scaler_Data();
    EXPECT_EQ(d.Scaler_AreaEnd, 5000);
    EXPECT_DOUBLE_EQ(d.Scaler_Factor, 4.0);
    EXPECT_TRUE(d.Scaler_FactorOK);
    // The check pass moved nothing.
    EXPECT_EQ(PlaceOf(a), (TPlace{1000, 1000, 0}));
    Manager->SetScaler_Action(saScale);
    a->CommandScaler_Scale(true);
    EXPECT_EQ(a->StartZeit(), 1000);
    // Scaled exactly, a would end at 1000 + 1000 * 4 = 5000, which is n's start, so its last
    // position has to lie before that.
    EXPECT_LT(a->MaxPosition(), n->StartZeit());
    EXPECT_EQ(PlaceOf(n), (TPlace{5000, 1000, 0}));

    // A selected neighbour moves along: no limit.
    Manager->Scaler_Init(smMoveOutside, true);
    SelectOnly({a, n});
    Manager->Scaler_SetData(1000, 2000, false, -1, 8000);
    Manager->SetScaler_Action(saCheckSelected);
    a->CommandScaler_Scale(true);
    // n has not moved yet; being selected is enough to let a's end pass 5000.
    EXPECT_EQ(d.Scaler_AreaEnd, 8000);
}

TEST_F(ScalerTest, ScalerDataLeavesTheChainWithItsCommand) {
    auto* a = Add<TEditCommand>(1000, 1000);
    auto* b = Add<TEditCommand>(3000, 1000);
    Manager->Scaler_Init(smMoveOutside, true);
    a->CommandScalerData_CheckInit(false);
    b->CommandScalerData_CheckInit(false);
    ASSERT_NE(Manager->FirstCommandScalerData(), nullptr);
    // Replacing a command's data frees the old one and unlinks it.
    a->SetCommandScalerData(nullptr);
    int count = 0;
    for (TCommandScalerData* d = Manager->FirstCommandScalerData(); d; d = d->Next)
        ++count;
    EXPECT_EQ(count, 1);
    // A command that is deleted and freed takes its data along.
    {
        // The guard covers the deletion and ends with the block, before UpdateLists runs. After
        // that call b is gone and its pointer must not be used.
        TCommandListAccessGuard access(Manager.get(), true);
        b->DeleteCommand();
    }
    Manager->UpdateLists(true, true);
    EXPECT_EQ(Manager->FirstCommandScalerData(), nullptr);
    Manager->Scaler_Reset();
    // A refill only on request.
    a->CommandScalerData_CheckInit(false);
    // a lost its data above, so the call before this line noted 1000. After the move, false keeps
    // that value, while true reads the command again: start 1500 and end 1500 + 1000 = 2500.
    a->SetStartZeit(1500);
    a->CommandScalerData_CheckInit(false);
    EXPECT_EQ(a->CommandScalerData()->Init_StartPos, 1000);
    a->CommandScalerData_CheckInit(true);
    EXPECT_EQ(a->CommandScalerData()->Init_StartPos, 1500);
    EXPECT_EQ(a->CommandScalerData()->Init_EndPos, 2500);
}
