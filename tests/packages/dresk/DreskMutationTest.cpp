// Seeded byte mutations of valid sound-event blocks: every mutated block is refused or registers,
// binds and unregisters without a read outside it (the sanitizer run checks the "without").
#include "packages/dresk/Dresk.h"

#include "formats/soundevents/DreskBlockWriter.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(DreskBlockMutation, MutatedBlocksAreRefusedOrBindSafely)
{
    Dresk::ShutdownForTest();
    Dresk::Init();
    const auto good = nrtools::WriteDreskBlock({3, {"alpha", "beta"}, {"gamma"}, {{"delta", 1}, {"eps", 2}}});
    std::mt19937 rng(17);
    for (int round = 0; round < 3000; ++round) {
        auto b = good;
        for (int k = 0; k < 1 + static_cast<int>(rng() % 3); ++k)
            b[rng() % b.size()] = static_cast<uint8_t>(rng());
        const size_t size = rng() % 4 == 0 ? rng() % b.size() : b.size();
        if (Dresk::RegisterData(b.data(), size) != 0)
            continue;
        for (const char* name : {"alpha", "beta", "gamma", "delta", "eps"}) {
            Dresk::Handle h;
            const Dresk::Key key{name, 3, nrtools::DreskNameHash(name)};
            Dresk::BindMessage(&h, key);
            Dresk::BindEvent(&h, key);
            Dresk::BindModuleParameter(&h, key);
        }
        EXPECT_EQ(Dresk::UnregisterData(b.data()), 0);
    }
    Dresk::ShutdownForTest();
}

} // namespace
