/*
 * Checks the contract that list commands share, using a small command that gathers car handles
 * through a class mask. Running a command, directly or through the manager, calls Gather, which
 * appends to `results`; the list is emptied between runs. The last test covers the growth of the
 * result vector itself.
 */
#include "game/data/dal/DALManager.h"
#include "game/data/dal/DLListCommand.h"
#include "game/data/dal/FEPlayerCarDB.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Lists the handles of the cars that pass a class mask.
class CommandCarHandles final : public DLListCommand<int32_t> {
public:
    CommandCarHandles(FEPlayerCarDB* db, uint32_t mask) : mDb(db), mMask(mask) {}

protected:
    void Gather() override
    {
        if (mDb == nullptr)
            return;
        for (const FECarRecord& car : mDb->cars)
            if (car.InUse() && FEPlayerCarDB::IsClass(car.flags, mMask))
                results.PushBack(car.handle);
    }

private:
    FEPlayerCarDB* mDb;
    uint32_t mMask;
};

} // namespace

TEST(CommandObject, ListCommandTwiceYieldsTheSameList)
{
    auto db = std::make_unique<FEPlayerCarDB>();
    db->Reset();
    for (int i = 0; i < 5; ++i) {
        // Using every third record leaves empty ones in between, so the gathering has to skip
        // records that are not in use.
        db->cars[i * 3].handle = 10 + i;
        db->cars[i * 3].flags = 0x10000 | FECarRecord::kFlagCustomizable;
    }
    CommandCarHandles command(db.get(), 0xF0002);
    EXPECT_EQ(command.status, kDLCommandCreated);
    DALManager::Get().Reset(); // no interface at all: id -1 still runs
    ASSERT_TRUE(DALManager::Get().ExecuteCommand(&command, -1));
    ASSERT_EQ(command.results.size(), 5u);
    // Without a fresh start this second run would leave ten handles instead of five.
    ASSERT_TRUE(DALManager::Get().ExecuteCommand(&command, -1));
    ASSERT_EQ(command.results.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(command.results[i], 10 + i);
}

TEST(CommandObject, MissingDataLeavesTheDefaults)
{
    CommandCarHandles command(nullptr, 0xF0002);
    command.Execute();
    EXPECT_TRUE(command.results.empty());
    EXPECT_EQ(command.status, kDLCommandCreated);
}

TEST(CommandObject, ResultCapacityDoublesFromOne)
{
    DLResultVector<int64_t> results;
    EXPECT_EQ(results.capacity(), 0u);
    // Storage doubles when a push finds it full: the fifth push takes it from 4 to 8, the ninth
    // from 8 to 16.
    const size_t expected[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (size_t i = 0; i < sizeof(expected) / sizeof(expected[0]); ++i) {
        ASSERT_TRUE(results.PushBack(static_cast<int64_t>(i) * 1000));
        EXPECT_EQ(results.capacity(), expected[i]) << i;
    }
    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i], static_cast<int64_t>(i) * 1000);
    results.Clear();
    EXPECT_EQ(results.size(), 0u);
    EXPECT_EQ(results.capacity(), 16u);
}
