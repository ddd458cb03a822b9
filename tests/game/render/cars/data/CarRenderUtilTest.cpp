// The small car render services: liveries, complementary colours, the light flag tables, the
// world reset, sorted tables, the body-slot test and the geometry and cursor helpers.
#include "game/data/public/IData.h"
#include "game/render/cars/CarRenderUtil.h"
#include "game/render/cars/CarShared.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

// Exercises small free functions around the rendering of cars, with a recorder behind a seam for
// those that call out. A recorder lists the calls it gets or answers from a plain field; the test
// installs it, keeps the pointer that Install returns and puts that back when done, so later tests
// see the seam as it was. The other tests pass values straight in and check the results, with
// attention to the edges: null, empty ranges and one past the end.
TEST(CarRenderUtil, LiveryIndicesAndHashesAnswerBothWays)
{
    EXPECT_EQ(LiveryHashFromIndex(0), 0x6F8FAB53u);
    EXPECT_EQ(LiveryHashFromIndex(17), 0x102AF2B7u);
    EXPECT_EQ(LiveryHashFromIndex(30), 0xE9CFF561u);
    EXPECT_EQ(LiveryHashFromIndex(31), 0u);
    EXPECT_EQ(LiveryHashFromIndex(-1), 0u);
    // The round trip also shows that no two liveries share a hash, since one of them would then
    // come back as the other's index.
    for (int i = 0; i < kNumLiveries; ++i)
        EXPECT_EQ(LiveryIndexFromHash(LiveryHashFromIndex(i)), i);
    EXPECT_EQ(LiveryIndexFromHash(0x12345678), -1);
}

TEST(CarRenderUtil, ComplementaryColourTurnsTheHueAndClampsToTheRange)
{
    // Half a turn takes red to cyan. The second argument is how far a channel may lie from 0.5:
    // 0.5 allows 0 to 1, so pure cyan survives, and the 0.25 used below allows 0.25 to 0.75. Alpha
    // passes through unchanged.
    const bVector4 cyan = ComplementaryColour({1.0f, 0.0f, 0.0f, 0.4f}, 0.5f);
    EXPECT_FLOAT_EQ(cyan.x, 0.0f);
    EXPECT_FLOAT_EQ(cyan.y, 1.0f);
    EXPECT_FLOAT_EQ(cyan.z, 1.0f);
    EXPECT_FLOAT_EQ(cyan.w, 0.4f);
    // Black is among the colours because it has no hue to turn, yet its channels must still be
    // raised into the range.
    for (const bVector4 c : {bVector4{1, 0, 0, 1}, bVector4{0.2f, 0.9f, 0.4f, 1}, bVector4{0, 0, 0, 1}}) {
        const bVector4 out = ComplementaryColour(c, 0.25f);
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(out[i], 0.25f);
            EXPECT_LE(out[i], 0.75f);
        }
    }
}

TEST(CarRenderUtil, LightFlagTablesAreZeroTerminated)
{
    std::vector<uint32_t> bits;
    // The table comes without a length, so the closing zero is the only thing that ends this loop.
    for (const uint32_t* b = GetDamageLightBits(); *b != 0; ++b)
        bits.push_back(*b);
    EXPECT_EQ(bits, (std::vector<uint32_t>{1, 2, 4, 8, 16, 32}));
    // Entry 0 is the one real flag, and it starts disabled; the zero bit of entry 1 ends the
    // table.
    EXPECT_EQ(GetLightFlagTable()[0].bit, 1u);
    EXPECT_FALSE(GetLightFlagTable()[0].enabled);
    EXPECT_EQ(GetLightFlagTable()[1].bit, 0u);
    EXPECT_EQ(FindLightFlag(0), 1u);
    EXPECT_EQ(FindLightFlag(5), 0u);
}

// Writes the calls down as text with their arguments, so one comparison checks both order and
// values. GetGameMode is not listed; it only answers with mode.
struct CarResetLog : ICarWorldReset {
    std::vector<std::string> calls;
    int mode = 0;
    void ResetWorldSimulation() override { calls.push_back("world"); }
    void ResetWorldObjects() override { calls.push_back("objects"); }
    int GetGameMode() override { return mode; }
    void DisablePropGroups(uint32_t mask) override { calls.push_back("props off " + std::to_string(mask)); }
    void EnablePropGroups(uint32_t mask) override { calls.push_back("props on " + std::to_string(mask)); }
    void FinishGameplayEntries(int kind) override { calls.push_back("finish " + std::to_string(kind)); }
};

TEST(CarRenderUtil, WorldResetRunsInOrderAndClearsItsState)
{
    CarResetLog log;
    ICarWorldReset* previous = Seam<ICarWorldReset>::Install(&log);
    // Values unlike the reset ones, so that a field left alone would show. The second field goes
    // back to -1, not to 0.
    GetWorldResetState() = {5, 6, 7};
    ResetWorldState();
    // The mode decides only whether prop groups 4 are switched on (0) or off (1); the calls before
    // and after are the same in both runs.
    log.mode = 1;
    ResetWorldState();
    Seam<ICarWorldReset>::Install(previous);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"world", "objects", "props on 4", "finish 12", "world", "objects",
                                                   "props off 4", "finish 12"}));
    EXPECT_EQ(GetWorldResetState().first, 0);
    EXPECT_EQ(GetWorldResetState().second, -1);
    EXPECT_EQ(GetWorldResetState().third, 0);
}

struct CarBackdropLog : IShowroomBackdrop {
    std::vector<uint32_t> applied;
    bool ApplyTexture(uint32_t key) override
    {
        applied.push_back(key);
        return true;
    }
};

TEST(CarRenderUtil, TheShowroomBackdropChangesOnlyForANewKey)
{
    CarBackdropLog log;
    IShowroomBackdrop* previous = Seam<IShowroomBackdrop>::Install(&log);
    SetShowroomBackdrop(0x11);
    SetShowroomBackdrop(0x11);
    SetShowroomBackdrop(0x22);
    Seam<IShowroomBackdrop>::Install(previous);
    EXPECT_EQ(log.applied, (std::vector<uint32_t>{0x11, 0x22}));
    // The key is kept apart from the installed backdrop, so it still reads 0x22 after the recorder
    // is gone.
    EXPECT_EQ(GetShowroomBackdropKey(), 0x22u);
}

TEST(CarRenderUtil, SortedSixteenByteTablesAreSearchedByUnsignedKey)
{
    // The first word of each row is the key. The last two have the top bit set: compared as signed
    // numbers they would be negative and belong before 1, and the search would turn the wrong way.
    uint32_t table[5][4] = {{1, 10, 0, 0}, {5, 50, 0, 0}, {9, 90, 0, 0}, {0x80000000u, 1, 0, 0}, {0xFFFFFFFFu, 2, 0, 0}};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(FindSortedEntry16(table, 0, 5, table[i][0]), table[i]) << i;
    EXPECT_EQ(FindSortedEntry16(table, 0, 5, 6), nullptr);
    EXPECT_EQ(FindSortedEntry16(table, 1, 5, 1), nullptr) << "outside [low, high)";
    EXPECT_EQ(FindSortedEntry16(table, 0, 0, 1), nullptr);
    EXPECT_EQ(FindSortedEntry16(nullptr, 0, 5, 1), nullptr);
}

TEST(CarShared, BodySlotsAreAllButTheWheelSide)
{
    struct Row {
        int slot;
        bool body;
    };
    // The rows sit at the edges of the wheel side: 10 and 13 are out while 9 and 14 count as body,
    // and 95 and 96 are out while 97 is in again.
    for (const Row r : {Row{9, true}, Row{10, false}, Row{13, false}, Row{14, true}, Row{95, false}, Row{96, false},
                        Row{97, true}, Row{0, true}})
        EXPECT_EQ(IsBodyPartSlot(r.slot), r.body) << r.slot;
}

TEST(CarShared, GeometryHelpersUseRowVectors)
{
    // |1 + 2| + |2 - 6| = 3 + 4 = 7. The heights 100 and -5 would add 105 if z were counted.
    EXPECT_FLOAT_EQ(ManhattanDistance2D({1, 2, 100}, {-2, 6, -5}), 7.0f);
    bMatrix4 m{};
    m.At(0, 1) = 1.0f; // x -> y
    m.At(1, 0) = 2.0f; // y -> 2x
    m.At(2, 2) = 3.0f;
    m.At(3, 0) = 99.0f; // the translation is not used
    bVector3 out;
    MulVectorMatrix3x3(&out, m, {1, 2, 3});
    // With (1, 2, 3) as a row, x = 2 * 2 = 4, y = 1 * 1 = 1 and z = 3 * 3 = 9; treating it as a
    // column would swap the factors of x and y.
    EXPECT_EQ(out, (bVector3{4, 1, 9}));
    // The w values differ by 2 and give the last 4 under the root; the matrix does not touch them.
    const bVector4 lo{0, 0, 0, 2}, hi{1, 2, 1, 0};
    // extent (1, 2, 1) -> (4, 1, 3); 0.5 * sqrt(16 + 1 + 9 + 4)
    EXPECT_FLOAT_EQ(ComputeBoundingRadius(&lo, &hi, &m), 0.5f * std::sqrt(30.0f));
    // A missing corner or matrix gives a small positive radius, not zero.
    EXPECT_FLOAT_EQ(ComputeBoundingRadius(nullptr, &hi, &m), 0.001f);
    EXPECT_FLOAT_EQ(ComputeBoundingRadius(&lo, &hi, nullptr), 0.001f);
}

TEST(CarShared, CursorReadsAndCountedArraysStayInBounds)
{
    const uint8_t bytes[7] = {0x78, 0x56, 0x34, 0x12, 0xAA, 0xBB, 0xCC};
    const uint8_t* cursor = bytes;
    size_t remaining = sizeof bytes;
    uint32_t v = 0;
    ASSERT_TRUE(ReadLE32(&cursor, &remaining, &v));
    EXPECT_EQ(v, 0x12345678u);
    EXPECT_EQ(remaining, 3u);
    // Only 3 of the 7 bytes are left and a read needs 4, so it fails and moves neither the cursor
    // nor the count.
    EXPECT_FALSE(ReadLE32(&cursor, &remaining, &v));
    EXPECT_EQ(cursor, bytes + 4);
    EXPECT_EQ(remaining, 3u);
    const int16_t shorts[2] = {-3, 7};
    const CountedArray a{shorts, 2};
    EXPECT_EQ(a.GetShort(0), -3);
    EXPECT_EQ(a.GetShort(1), 7);
    // Index 2 is one past the count of 2 and reads as 0, not as whatever follows the array.
    EXPECT_EQ(a.GetShort(2), 0);
}

// Answers a single id and refuses others. SetInt only lists the write and leaves value alone, so
// writing cannot change what GetInt returns.
struct CarEventData : IData {
    int32_t value = 0;
    std::vector<std::pair<int32_t, int32_t>> writes;
    void SetInt(int32_t id, int32_t v) override { writes.push_back({id, v}); }
    bool GetInt(int32_t id, int32_t* out) override
    {
        if (id != kValueEventInProgress)
            return false;
        *out = value;
        return true;
    }
};

TEST(CarShared, EventActiveIsTheDataLayersValue)
{
    CarEventData data;
    IData* previous = Seam<IData>::Install(&data);
    EXPECT_FALSE(DAL_IsEventActive());
    data.value = 1;
    EXPECT_TRUE(DAL_IsEventActive());
    Seam<IData>::Install(previous);
    EXPECT_FALSE(DAL_IsEventActive()) << "no data layer: no event";
}

struct CarRaceLoadLog : IRaceLoadFrontEnd {
    int flowState = 0;
    std::vector<std::string> calls;
    void SetRaceType(int32_t type) override { calls.push_back("race " + std::to_string(type)); }
    int GetGameFlowState() override { return flowState; }
    void UnloadFrontEnd() override { calls.push_back("unload front end"); }
    void LoadTrack() override { calls.push_back("load track"); }
};

TEST(CarShared, ARaceLoadClearsThePlayerCarThenUnloadsOrLoads)
{
    CarRaceLoadLog frontEnd;
    CarEventData data;
    IRaceLoadFrontEnd* previousFrontEnd = Seam<IRaceLoadFrontEnd>::Install(&frontEnd);
    IData* previousData = Seam<IData>::Install(&data);
    // The flow state picks the branch: at 0 the track is loaded at once, at 3 the front end is
    // unloaded instead. The race type is set first in both.
    StartRaceLoad(2);
    frontEnd.flowState = 3;
    StartRaceLoad(5);
    Seam<IRaceLoadFrontEnd>::Install(previousFrontEnd);
    Seam<IData>::Install(previousData);
    EXPECT_EQ(frontEnd.calls, (std::vector<std::string>{"race 2", "load track", "race 5", "unload front end"}));
    EXPECT_EQ(data.writes, (std::vector<std::pair<int32_t, int32_t>>{{kValuePlayerCar, 0}, {kValuePlayerCar, 0}}));
}

TEST(CarShared, AIRecordPoseIsReadUnderItsMutex)
{
    AIRecord record;
    record.position = {1, 2, 3};
    // A quarter turn about y carries the z axis onto +x.
    const float h = std::sqrt(0.5f);
    // The parts are x, y, z, w with half the angle: sine and cosine of 45 degrees are both
    // sqrt(0.5). The z axis then gets x = 2 * y * w = 2 * 0.5 = 1, up to rounding, hence the
    // tolerance below.
    record.orientation = {0.0f, h, 0.0f, h};
    bVector3 p{}, f{};
    record.GetPositionLocked(&p);
    record.GetForwardLocked(&f);
    EXPECT_EQ(p, (bVector3{1, 2, 3}));
    EXPECT_NEAR(f.x, 1.0f, 1e-6f);
    EXPECT_NEAR(f.y, 0.0f, 1e-6f);
    EXPECT_NEAR(f.z, 0.0f, 1e-6f);
    EXPECT_EQ(record.mutex.GetLockCount(), 0) << "released after each read";
}

} // namespace
