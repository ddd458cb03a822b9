#pragma once
// A device with named controls whose values, connection and capabilities a test sets, and a
// fixture that puts the port table, the queues' totals and the journal back after each test.
#include "game/core/UCrc32.h"
#include "game/engine/joylog/Joylog.h"
#include "game/input/ActionQueue.h"
#include "game/input/InputDevice.h"
#include "game/input/InputPortTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace inputtest {

class TestDevice final : public InputDevice {
public:
    TestDevice(int port, const std::vector<std::string>& names) : InputDevice(port), mCount(int(names.size()))
    {
        mControls = mRecords;
        mPrevious = mPreviousValues;
        mCurrent = mCurrentValues;
        for (int i = 0; i < mCount; ++i)
            mRecords[i] = ControlRecord{1, UCrc32::HashString(names[size_t(i)].c_str()), &mPreviousValues[i],
                                        &mCurrentValues[i]};
    }
    bool IsConnected() const override { return connected; }
    void Initialise() override { ++initialised; }
    void Poll() override
    {
        ++polls;
        for (int i = 0; i < mCount; ++i)
            mPreviousValues[i] = mCurrentValues[i];
        for (int i = 0; i < mCount; ++i)
            mCurrentValues[i] = next[i];
    }
    int GetControlCount() const override { return mCount; }
    bool IsKnownController() const override { return false; }
    uint32_t GetCapabilityMask() const override { return capabilities; }

    // Sets a control's value at once (as if polled).
    void Set(int control, float value) { mCurrentValues[control] = next[control] = value; }

    float next[16] = {};
    bool connected = true;
    uint32_t capabilities = 0;
    int polls = 0;
    int initialised = 0;

private:
    ControlRecord mRecords[16];
    float mPreviousValues[16] = {};
    float mCurrentValues[16] = {};
    int mCount;
};

class InputFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        GetInputPortTable().Reset();
        ActionQueue::ResetQueuedTotals();
        Joylog::Stop();
    }
    void TearDown() override
    {
        Joylog::Stop();
        GetInputPortTable().Reset();
        ActionQueue::ResetQueuedTotals();
    }
};

// The actions a queue holds, drained oldest first.
inline std::vector<QueuedAction> Drain(ActionQueue& queue)
{
    std::vector<QueuedAction> out;
    while (!queue.IsEmpty()) {
        out.push_back(*queue.PeekAction());
        queue.PopAction();
    }
    return out;
}

inline std::vector<ActionID> Actions(const std::vector<QueuedAction>& queued)
{
    std::vector<ActionID> out;
    for (const QueuedAction& a : queued)
        out.push_back(a.action);
    return out;
}

} // namespace inputtest
