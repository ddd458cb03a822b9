#include "host/DebugOutput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Each sink knows the user pointer it was installed with; a writer that pairs one sink with the
// other's pointer (a torn read of a replacement) or reaches a record that was freed is caught
// (the latter by AddressSanitizer).
struct Tally {
    std::atomic<int> calls{0};
    std::atomic<int> mismatched{0};
};
Tally gFirst, gSecond;

void FirstSink(const char*, void* user)
{
    gFirst.calls.fetch_add(1, std::memory_order_relaxed);
    if (user != &gFirst)
        gFirst.mismatched.fetch_add(1, std::memory_order_relaxed);
}
void SecondSink(const char*, void* user)
{
    gSecond.calls.fetch_add(1, std::memory_order_relaxed);
    if (user != &gSecond)
        gSecond.mismatched.fetch_add(1, std::memory_order_relaxed);
}

TEST(DebugOutput, WritersOnOtherThreadsAlwaysSeeAWholeSinkWhileItIsReplaced)
{
    host::SetDebugOutputSink(&FirstSink, &gFirst);
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t)
        writers.emplace_back([&] {
            while (!stop.load(std::memory_order_relaxed))
                host::DebugOutput("x");
        });
    // Replace the sink many times while the writers are known to be writing.
    for (int i = 0; i < 20000 || gFirst.calls < 50000 || gSecond.calls < 50000; ++i) {
        if (i & 1)
            host::SetDebugOutputSink(&SecondSink, &gSecond);
        else
            host::SetDebugOutputSink(&FirstSink, &gFirst);
    }
    // Leave a sink in place until every writer is done, so none of them writes to standard error.
    stop = true;
    for (auto& w : writers)
        w.join();
    host::SetDebugOutputSink(nullptr, nullptr);

    EXPECT_EQ(gFirst.mismatched.load(), 0);
    EXPECT_EQ(gSecond.mismatched.load(), 0);
}

} // namespace
