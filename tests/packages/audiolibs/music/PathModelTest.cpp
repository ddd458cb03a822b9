// Seeded random client traffic (jumps, named values copied into the track variable by an
// event, passes with and without room in the player) against a plain model of the graph walk:
// every segment the library queues is the one the model predicts.
#include "MusicTestSupport.h"

#include <random>

using namespace musictest;

namespace {

constexpr int kSegments = 4;
constexpr int kSelector = 4;

// Segment node i: variable 0..63 -> segment (i + 1) % 4, 64..127 -> the selector.
// Selector: 0..42 -> 0, 43..85 -> 1, 86..127 -> 2.
nrtools::MusicMapSpec ModelSpec()
{
    auto spec = BasicSpec(0);
    spec.named = {{"v", 0}};
    spec.segments = {{0, 1000}, {100, 1000}, {200, 1000}, {300, 1000}};
    for (int i = 0; i < kSegments; ++i) {
        auto n = SegmentNode(int16_t(i + 1), uint16_t(i));
        n.branches = {{0, 63, int16_t((i + 1) % kSegments)}, {64, 127, kSelector}};
        spec.nodes.push_back(n);
    }
    nrtools::MusicNodeSpec selector;
    selector.type = 0;
    selector.branches = {{0, 42, 0}, {43, 85, 1}, {86, 127, 2}};
    spec.nodes.push_back(selector);
    // Event 1: variable = named value 0.
    nrtools::MusicActionSpec set;
    set.target = 0x01000001;
    set.opcode = 8;
    set.sourceA = 1; // destination: track parameter
    set.sourceB = 2; // source: named value
    set.operand = 0 | 1u << 16;
    spec.events = {{1, 0, 0, false, {set}}};
    return spec;
}

struct Model {
    int node = -1;
    int variable = 0;
    int Next() const
    {
        const int direct = variable <= 63 ? (node + 1) % kSegments : kSelector;
        if (direct != kSelector)
            return direct;
        return variable <= 42 ? 0 : variable <= 85 ? 1 : 2;
    }
};

} // namespace

TEST_F(MusicLibrary, RandomClientTrafficFollowsTheGraphModel)
{
    ASSERT_EQ(AddMap(ModelSpec()), 0);
    ASSERT_EQ(PATH_createstreamtrack(0x11000001, "model.mus", 500), 0);
    FakePlayer* p = Attach(0x11000001);
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        Model model;
        model.variable = int(Track(0, 0)->flags & raru::kFlagVariable); // carried over from the last seed
        ASSERT_EQ(PATH_stop(0xFFFFFFFFu), 0);
        p->plays.clear();
        std::vector<int> expected;
        for (int step = 0; step < 150; ++step) {
            const int op = int(rng() % 3);
            if (op == 0) {
                const int target = int(rng() % kSegments);
                ASSERT_EQ(PATH_jump(0x11000001, target), 0);
                model.node = target;
                expected.push_back(target);
            } else if (op == 1) {
                const int value = int(rng() % 128);
                ASSERT_EQ(PATH_setnamedvalue(0x01000000, "V", value), 0);
                ASSERT_EQ(PATH_event(0x11000000, 0x01000001), 0);
                model.variable = value;
            }
            const bool room = rng() % 2;
            p->queued = room ? 0 : 5000;
            if (room && model.node >= 0) {
                model.node = model.Next();
                expected.push_back(model.node);
            }
            Advance(50);
            TaskPass();
            ASSERT_EQ(Map(0)->activeCount, 0) << seed << " " << step;
        }
        std::vector<int> got;
        for (const PlayCall& c : p->plays)
            got.push_back(c.node);
        ASSERT_EQ(got, expected) << "seed " << seed;
        for (const PlayCall& c : p->plays)
            EXPECT_EQ(c.position, uint32_t(c.node) * 100);
    }
}
