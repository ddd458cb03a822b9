/*
 * Checks the action name table in both directions: numbers to names, where gaps and numbers out of
 * range give null, and names to numbers, where a failed lookup gives kActionNotFound.
 */
#include "game/input/ActionID.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ActionNames, NamedAndUnnamedNumbers)
{
    struct Case {
        ActionID action;
        const char* name;
    } cases[] = {
        {0, "NULL_ACTION"},           {8, "GAMEACTION_GAS"},     {115, "DEBUGACTION_ITERCAMERATARGET"},
        {116, nullptr},               {153, nullptr},            {154, "ACTION_EXITAPPLICATION"},
        {157, "ACTION_FLUSH"},        {158, nullptr},            {-1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        const char* name = GetActionName(c.action);
        // Null is compared as a pointer, since a missing name is different from an empty one.
        if (c.name == nullptr)
            EXPECT_EQ(name, nullptr);
        else
            EXPECT_STREQ(name, c.name);
    }
}

TEST(ActionNames, EveryNameFindsItsNumberAndBuildingTwiceKeepsTheTable)
{
    ASSERT_TRUE(CreateActionNameTable());
    const char* before = GetActionName(157);
    // A rebuild must keep pointers handed out earlier valid, hence the pointer comparison below.
    ASSERT_TRUE(CreateActionNameTable());
    EXPECT_EQ(GetActionName(157), before); // the same table, not a new one
    int named = 0;
    for (ActionID a = 0; a < kActionCount; ++a) {
        if (const char* name = GetActionName(a)) {
            ++named;
            // Also proves names unique: a duplicate would find the same number for both actions.
            EXPECT_EQ(FindActionByName(name), a) << name;
        }
    }
    EXPECT_EQ(named, 120);
    EXPECT_EQ(FindActionByName("ACTION_FLUSH"), 157);
    EXPECT_EQ(FindActionByName("action_flush"), kActionNotFound); // bytes compared exactly
    EXPECT_EQ(FindActionByName("GAME_ACTION_GAS"), kActionNotFound); // a control's name, not an action's
    EXPECT_EQ(FindActionByName(nullptr), kActionNotFound);
}
