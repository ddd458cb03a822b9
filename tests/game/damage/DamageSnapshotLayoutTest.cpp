// A damage snapshot of a car whose parts are laid out differently is refused even when the part
// count, the attachment count and the snapshot's length all agree: only the layout word tells the
// two cars apart.
#include "game/damage/DamageSystem.h"

#include "game/damage/NameKey.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Two parts, BODY then HOOD; the one named by `panel` is a body panel with one zone record, the
// other a plain part. Either way every part takes the same room in a snapshot.
void BuildTwoPartCar(AttachSystemInPhysics& system, int panel)
{
    PartTree& tree = system.Tree();
    const char* names[2] = {"BODY", "HOOD"};
    for (int i = 0; i < 2; ++i) {
        AttachPart& part = tree.AddPart(MakeNameKey(names[i]), IdentityMatrix(), i == panel ? kPartHasZones : 0u);
        if (i == panel) {
            part.zones.resize(1);
            part.zones[0] = std::make_unique<PartZoneDamage>();
        }
    }
    tree.BuildTree();
    system.FinishLoad();
}

TEST(DamageSnapshotLayout, ASnapshotOfAnotherPartLayoutOfTheSameSizeIsRefused)
{
    AttachSystemInPhysics written(nullptr);
    BuildTwoPartCar(written, 0);
    written.Tree().Part(0).damage = 0.75f;
    written.Tree().Part(1).damage = 0.5f;
    const std::size_t size = written.WriteDamageState(nullptr, 0);
    ASSERT_GT(size, 0u);
    std::vector<uint8_t> snapshot(size);
    ASSERT_EQ(written.WriteDamageState(snapshot.data(), snapshot.size()), size);

    // The same layout reads it back.
    AttachSystemInPhysics same(nullptr);
    BuildTwoPartCar(same, 0);
    ASSERT_EQ(same.ReadDamageState(snapshot.data(), snapshot.size()), size);
    EXPECT_EQ(same.Tree().Part(0).damage, 0.75f);

    // The panel on the other part: counts and length agree, the layout does not.
    AttachSystemInPhysics swapped(nullptr);
    BuildTwoPartCar(swapped, 1);
    ASSERT_EQ(swapped.Tree().PartCount(), written.Tree().PartCount());
    ASSERT_EQ(swapped.Tree().Attachments().size(), written.Tree().Attachments().size());
    ASSERT_EQ(swapped.WriteDamageState(nullptr, 0), size);
    EXPECT_EQ(swapped.ReadDamageState(snapshot.data(), snapshot.size()), 0u);
    EXPECT_EQ(swapped.Tree().Part(0).damage, 0.0f) << "a refused snapshot changes nothing";
    EXPECT_EQ(swapped.Tree().Part(1).damage, 0.0f);
    EXPECT_TRUE(swapped.Tree().Part(1).HasZones());
}

} // namespace
