// Runtime instances: the rings of their types, the instance table, building a pack's instances
// into its measured block, the link pass and its connection look-ups, typed iteration, cloning,
// and destruction when a pack goes.
#include "game/gameplay/public/GRuntimeInstance.h"

#include "game/core/UCrc32.h"
#include "game/core/attrib/Database.h"
#include "game/gameplay/instances/GActivity.h"
#include "game/gameplay/instances/GCharacter.h"
#include "game/gameplay/instances/GInstanceBlock.h"
#include "game/gameplay/instances/GInstanceTable.h"
#include "game/gameplay/instances/GMarker.h"
#include "game/gameplay/instances/GState.h"
#include "game/gameplay/instances/GTrigger.h"
#include "tests/game/gameplay/GameplayTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using gptest::GameplayDataFixture;
using gptest::RecordKey;

uint32_t InstAttr(const char* name) { return UCrc32::HashString(name); }

// The packs ask this host: always in gameplay, so loading a pack builds its instances.
struct InstInGameplayHost : IGameplayPackHost {
    bool IsInGameplay() const override { return true; }
    int relinks = 0;
    void RelinkConnections() override
    {
        ++relinks;
        IGameplayPackHost::RelinkConnections();
    }
};

// A marker whose subclass flag bits the test can set.
struct InstFlaggedMarker : GMarker {
    explicit InstFlaggedMarker(const uint32_t& key) : GMarker(key) {}
    void Flag(uint16_t bits) { SetSubclassFlags(bits, true); }
};

// An instance over a private copy of its record.
struct InstClone : GRuntimeInstance {
    explicit InstClone(const Attrib::Gen::gameplay& source) : GRuntimeInstance(CloneConstruct, source, kMarker) {}
};

class GRuntimeInstanceWorld : public GameplayDataFixture {
protected:
    void SetUp() override
    {
        GameplayDataFixture::SetUp();
        WriteImage(mData.image);
        ASSERT_TRUE(Boot(&mHost));
    }
    // Builds the resident pack's instances and streams `names` (into slots 0, 2, 3 in turn).
    void Enter(const std::vector<const char*>& names)
    {
        mPacks->BuildInstances(mPacks->GetResidentPack());
        const uint32_t slotFlags[] = {GVaultPack::kSlot0, GVaultPack::kSlot2, GVaultPack::kSlot3};
        std::vector<GVaultPack*> batch;
        for (size_t i = 0; i < names.size(); ++i) {
            GVaultPack* p = mPacks->FindPack(names[i]);
            p->flags |= slotFlags[i % 3];
            batch.push_back(p);
        }
        if (!batch.empty())
            ASSERT_EQ(mPacks->LoadPacks(batch.data(), int(batch.size())), int(batch.size()));
        else
            LinkInstanceConnections(mTable);
    }
    GRuntimeInstance* Get(const std::string& name) { return mTable.Find(RecordKey(name)); }

    InstInGameplayHost mHost;
};

// ---------------------------------------------------------------- rings and table

TEST_F(GRuntimeInstanceWorld, RingsKeepConstructionOrderAndHeadsMoveOnRemoval)
{
    const uint32_t k1 = RecordKey("gpcore/markers/home"), k2 = RecordKey("marker"), k3 = RecordKey("markers/grid_template");
    EXPECT_EQ(GRuntimeInstance::GetRingHead(GRuntimeInstance::kMarker), nullptr);
    auto a = std::make_unique<GMarker>(k1);
    EXPECT_EQ(GRuntimeInstance::GetRingHead(GRuntimeInstance::kMarker), a.get());
    EXPECT_EQ(a->GetNext(), a.get());
    auto b = std::make_unique<GMarker>(k2);
    auto c = std::make_unique<GMarker>(k3);
    EXPECT_EQ(GRuntimeInstance::GetRingHead(GRuntimeInstance::kMarker), a.get());
    EXPECT_EQ(a->GetNext(), b.get());
    EXPECT_EQ(b->GetNext(), c.get());
    EXPECT_EQ(c->GetNext(), a.get());
    EXPECT_EQ(a->GetPrevious(), c.get());
    EXPECT_TRUE(a->IsRegistered());
    EXPECT_EQ(GRuntimeInstance::Find(k2, GRuntimeInstance::kMarker), b.get());
    EXPECT_EQ(GRuntimeInstance::Find(k2, GRuntimeInstance::kTrigger), nullptr);
    EXPECT_EQ(GRuntimeInstance::Find(k2, 99), nullptr);
    EXPECT_EQ(GRuntimeInstance::FindMarker(k3), c.get());
    EXPECT_EQ(mTable.Find(k1), a.get());

    a.reset(); // the head goes: the next becomes the head
    EXPECT_EQ(GRuntimeInstance::GetRingHead(GRuntimeInstance::kMarker), b.get());
    EXPECT_EQ(c->GetNext(), b.get());
    EXPECT_EQ(mTable.Find(k1), nullptr);
    c.reset();
    EXPECT_EQ(b->GetNext(), b.get());
    b.reset(); // the last one: no head
    EXPECT_EQ(GRuntimeInstance::GetRingHead(GRuntimeInstance::kMarker), nullptr);
    EXPECT_EQ(mTable.GetCount(), 0u);

    uint32_t key = 1;
    GRuntimeInstance::GetKey(key, nullptr);
    EXPECT_EQ(key, 0u);
}

TEST_F(GRuntimeInstanceWorld, AFullTableLeavesAnInstanceUnregisteredAndRemovalTakesOnlyItsOwnEntry)
{
    // Every instance of one collection shares its key: the table holds 256 of them.
    const uint32_t key = RecordKey("gpcore/markers/home");
    const uint32_t size = mTable.GetSize();
    std::vector<std::unique_ptr<GMarker>> many;
    for (uint32_t i = 0; i <= size; ++i)
        many.push_back(std::make_unique<GMarker>(key));
    EXPECT_EQ(mTable.GetCount(), size);
    EXPECT_EQ(mTable.GetLongestProbe(), size - 1);
    EXPECT_EQ(mTable.Find(key), many[0].get());
    // The one left out is still on its ring.
    EXPECT_TRUE(many.back()->IsRegistered());
    EXPECT_EQ(GRuntimeInstance::GetRingHead(GRuntimeInstance::kMarker)->GetPrevious(), many.back().get());
    // Removing a later instance with the same key keeps the first one's entry.
    many[5].reset();
    EXPECT_EQ(mTable.Find(key), many[0].get());
    EXPECT_EQ(mTable.GetCount(), size - 1);
    // The unregistered one goes without touching any entry.
    many.back().reset();
    EXPECT_EQ(mTable.GetCount(), size - 1);
    many[0].reset();
    EXPECT_EQ(mTable.Find(key), many[1].get());
    many.clear();
    EXPECT_EQ(mTable.GetCount(), 0u);
    EXPECT_EQ(mTable.Find(key), nullptr);
}

TEST(GRuntimeInstanceTable, ATableWithoutEntriesTakesNothing)
{
    GInstanceTable empty;
    EXPECT_FALSE(empty.Add(nullptr));
    EXPECT_EQ(empty.Find(1), nullptr);
    empty.Remove(nullptr);
}

TEST_F(GRuntimeInstanceWorld, PositionAndDirectionOnlyForTriggersAndMarkers)
{
    GMarker marker(RecordKey("gpcore/markers/home"));
    marker.SetPlacement(bVector3{1, 2, 3}, bVector3{0, 0, 1});
    GActivity activity(RecordKey("activity"));
    bVector3 out{9, 9, 9};
    EXPECT_FALSE(activity.QueryPosition(&out));
    EXPECT_FALSE(activity.QueryDirection(&out));
    EXPECT_EQ(out.x, 9.0f);
    EXPECT_EQ(out.y, 9.0f);
    EXPECT_EQ(out.z, 9.0f);
    EXPECT_TRUE(marker.QueryPosition(&out));
    EXPECT_EQ(out.y, 2.0f);
    EXPECT_TRUE(marker.QueryDirection(&out));
    EXPECT_EQ(out.z, 1.0f);
}

// ---------------------------------------------------------------- building and linking

TEST_F(GRuntimeInstanceWorld, APackIsBuiltInsideItsBlockInBuildOrder)
{
    Enter({"event_b"});
    GVaultPack* pack = mPacks->FindPack("event_b");
    ASSERT_NE(pack->instanceHeader, nullptr);
    const GInstanceBlock& block = *pack->instanceHeader;
    EXPECT_EQ(block.kinds[GRuntimeInstance::kMarker].count, 4u);
    EXPECT_EQ(block.kinds[GRuntimeInstance::kState].count, 2u);
    EXPECT_EQ(block.kinds[GRuntimeInstance::kActivity].count, 1u);
    EXPECT_EQ(block.kinds[GRuntimeInstance::kHandler].count, 0u);
    // Handlers, then states, then the activity, then the markers.
    EXPECT_LT(block.kinds[GRuntimeInstance::kState].base, block.kinds[GRuntimeInstance::kActivity].base);
    EXPECT_LT(block.kinds[GRuntimeInstance::kActivity].base, block.kinds[GRuntimeInstance::kMarker].base);
    // Every instance and every connection list lies inside the pack's instance bytes.
    const uint8_t* begin = pack->instanceBlock;
    const uint8_t* end = pack->instanceBlock + pack->instanceBytes;
    for (int type = 0; type < GRuntimeInstance::kNumTypes; ++type) {
        const GInstanceBlock::Kind& k = block.kinds[type];
        for (uint32_t i = 0; i < k.count; ++i) {
            auto* instance = reinterpret_cast<const GRuntimeInstance*>(k.base + size_t(k.slotSize) * i);
            EXPECT_EQ(instance->GetType(), type);
            EXPECT_GE(reinterpret_cast<const uint8_t*>(instance), begin);
            EXPECT_LE(reinterpret_cast<const uint8_t*>(instance) + k.slotSize, end);
            const auto* c = reinterpret_cast<const uint8_t*>(instance->GetConnections());
            if (instance->GetConnectionCapacity()) {
                EXPECT_GE(c, begin);
                EXPECT_LE(c + sizeof(GConnection) * instance->GetConnectionCapacity(), end);
            }
            EXPECT_LE(instance->GetConnectionCount(), instance->GetConnectionCapacity());
            EXPECT_TRUE(instance->IsLinked());
        }
    }
    // The template of grid markers makes no instance.
    EXPECT_EQ(Get("markers/grid_template"), nullptr);
    EXPECT_EQ(mHost.relinks, 1);
}

// The largest pack: 24 markers with 12 connections each fill their measured block exactly.
TEST_F(GRuntimeInstanceWorld, TheLargestPackFillsItsMeasuredBlock)
{
    Enter({"event_c"});
    GVaultPack* pack = mPacks->FindPack("event_c");
    ASSERT_NE(pack->instanceHeader, nullptr);
    const GInstanceBlock::Kind& markers = pack->instanceHeader->kinds[GRuntimeInstance::kMarker];
    EXPECT_EQ(markers.count, 24u);
    const uint32_t bytes = GInstanceBlock::KindBytes(24, GInstanceBlock::SlotSize(GRuntimeInstance::kMarker), 24 * 12);
    EXPECT_EQ(pack->instanceBytes, bytes + GVaultPacks::InstanceHeaderBytes());
    for (int i = 0; i < 24; ++i) {
        GRuntimeInstance* p = Get("event_c/route/p" + std::to_string(i));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetConnectionCount(), 12u);
        EXPECT_EQ(p->GetConnection(InstAttr("Route"), 11), Get("event_c/route/p" + std::to_string((i + 12) % 24)));
    }
}

TEST_F(GRuntimeInstanceWorld, ConnectionsAreFoundByAttributeAndElement)
{
    Enter({"event_b"});
    GRuntimeInstance* m1 = Get("event_b/grid/m1");
    GRuntimeInstance* m2 = Get("event_b/grid/m2");
    GRuntimeInstance* m3 = Get("event_b/grid/m3");
    GRuntimeInstance* sub = Get("event_b/grid/sub\\m3");
    GRuntimeInstance* home = Get("gpcore/markers/home");
    ASSERT_TRUE(m1 && m2 && m3 && sub && home);
    EXPECT_EQ(m1->GetConnection(InstAttr("NextMarker"), 0), m2);
    EXPECT_EQ(m1->GetConnection(InstAttr("NextMarker"), 1), nullptr); // a scalar has element 0 only
    EXPECT_EQ(m1->GetConnection(InstAttr("Waypoints"), 0), m2);
    EXPECT_EQ(m1->GetConnection(InstAttr("Waypoints"), 1), m3);
    EXPECT_EQ(m1->GetConnection(InstAttr("Waypoints"), 256), m2); // indexes wrap into the low byte
    // Element 2 names a character of a pack that is not loaded.
    EXPECT_EQ(m1->GetConnection(InstAttr("Waypoints"), 2), nullptr);
    // Inherited from the template: every grid marker reaches the resident home marker.
    EXPECT_EQ(m1->GetConnection(InstAttr("Anchor"), 0), home);
    EXPECT_EQ(m3->GetConnection(InstAttr("Anchor"), 0), home);
    // Children by the hash of their short name (after the last "/" or "\").
    EXPECT_EQ(m1->GetConnection(InstAttr("m2"), 0), m2);
    EXPECT_EQ(m1->GetConnection(InstAttr("m3"), 0), sub);
    EXPECT_EQ(m1->GetConnection(InstAttr("boss"), 0), nullptr);
    // Sorted by key, and within the capacity the block reserved.
    const GConnection* c = m1->GetConnections();
    for (uint16_t i = 1; i < m1->GetConnectionCount(); ++i)
        EXPECT_LE(c[i - 1].key, c[i].key);
    EXPECT_EQ(m1->GetConnectionCount(), 6u);
    EXPECT_EQ(m1->GetConnectionCapacity(), 8u); // 3 children, 1 + 3 keys, 1 inherited
    EXPECT_EQ(GRuntimeInstance::CountConnections(RecordKey("event_b/grid/m1")), 8u);
    // A resident trigger reaches its target; an instance without connections finds nothing.
    EXPECT_EQ(Get("gpcore/triggers/gate")->GetConnection(InstAttr("Target"), 0), home);
    EXPECT_EQ(home->GetConnection(InstAttr("Target"), 0), nullptr);
}

TEST_F(GRuntimeInstanceWorld, AChildOfAPackLoadedLaterIsConnectedByTheNextLinkPass)
{
    Enter({"event_b"});
    GRuntimeInstance* m1 = Get("event_b/grid/m1");
    EXPECT_EQ(m1->GetConnection(InstAttr("boss"), 0), nullptr);
    GVaultPack* career = mPacks->FindPack("career_a");
    career->flags |= GVaultPack::kSlot3;
    GVaultPack* batch[] = {career};
    ASSERT_EQ(mPacks->LoadPacks(batch, 1), 1);
    GRuntimeInstance* boss = Get("career_a/characters/boss");
    ASSERT_NE(boss, nullptr);
    EXPECT_EQ(boss->GetType(), GRuntimeInstance::kCharacter);
    EXPECT_EQ(m1->GetConnection(InstAttr("boss"), 0), boss);
    EXPECT_EQ(m1->GetConnection(InstAttr("Waypoints"), 2), Get("career_a/characters/rival"));
    EXPECT_EQ(m1->GetConnectionCount(), 8u);
    // Unloading the pack destroys its instances and the relink drops the connections to them.
    mPacks->UnloadStreamedSlots(nullptr, 0, GVaultPack::kSlot3);
    EXPECT_EQ(Get("career_a/characters/boss"), nullptr);
    EXPECT_EQ(GRuntimeInstance::GetRingHead(GRuntimeInstance::kCharacter), nullptr);
    EXPECT_EQ(m1->GetConnection(InstAttr("boss"), 0), nullptr);
    EXPECT_EQ(m1->GetConnectionCount(), 6u);
}

TEST_F(GRuntimeInstanceWorld, AppendsNeverPassTheListsCapacity)
{
    Enter({"event_b"});
    GRuntimeInstance* m1 = Get("event_b/grid/m1");
    GConnection two[2];
    m1->SetConnectionStorage(two, 2);
    // The link pass meets more connections than the list holds: the rest is dropped, counted.
    EXPECT_EQ(LinkInstanceConnections(mTable), 4u);
    EXPECT_EQ(m1->GetConnectionCount(), 2u);
    EXPECT_TRUE(m1->IsLinked());
    EXPECT_FALSE(m1->AppendConnection(1, nullptr));
    m1->SetConnectionStorage(nullptr, 5);
    EXPECT_EQ(m1->GetConnectionCapacity(), 0u);
    EXPECT_FALSE(m1->AppendConnection(1, nullptr));
    EXPECT_EQ(m1->GetConnection(InstAttr("NextMarker"), 0), nullptr);
    // A heap list of its own is freed with the instance (the sanitizer sees a leak otherwise).
    ASSERT_TRUE(m1->AllocateConnectionStorage(8, "Gameplay instance connection list"));
    EXPECT_TRUE(m1->GetFlags() & GRuntimeInstance::kHeapConnections);
    EXPECT_EQ(LinkInstanceConnections(mTable), 0u);
    EXPECT_EQ(m1->GetConnection(InstAttr("NextMarker"), 0), Get("event_b/grid/m2"));
}

// ---------------------------------------------------------------- iteration and clones

TEST_F(GRuntimeInstanceWorld, IteratorsVisitTheInstancesWhoseFlagsMeetTheMask)
{
    Enter({"event_b"});
    std::vector<std::string> names;
    for (GInstanceIterator<GMarker> it; it.IsValid(); it.Advance())
        names.push_back(it->GetRecord().GetRecordName());
    // Ring order is construction order: the resident marker, then the pack's in table order.
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[0], "gpcore/markers/home");
    InstFlaggedMarker flagged(RecordKey("gpcore/markers/home"));
    flagged.Flag(0x10);
    int hits = 0;
    for (GRuntimeInstance::Iterator it(GRuntimeInstance::kMarker, 0x10); it.IsValid(); it.Advance()) {
        EXPECT_EQ(it.Get(), &flagged);
        ++hits;
    }
    EXPECT_EQ(hits, 1);
    int states = 0;
    for (GInstanceIterator<GState> it; it.IsValid(); it.Advance())
        ++states;
    EXPECT_EQ(states, 2);
    GRuntimeInstance::Iterator none(GRuntimeInstance::kHandler, 0xFFFFFFFFu);
    EXPECT_FALSE(none.IsValid());
}

TEST_F(GRuntimeInstanceWorld, ACloneHasAPrivateRecordWithTheSourcesValuesAndParent)
{
    Enter({"event_b"});
    const Attrib::Gen::gameplay source(RecordKey("event_b/grid/m1"));
    InstClone clone(source);
    const uint32_t key = clone.GetKey();
    EXPECT_NE(key, source.GetCollectionKey());
    EXPECT_TRUE(clone.GetRecord().IsDynamic());
    // The key is the hash of "GRuntimeInstance_" and 8 hexadecimal digits.
    bool named = false;
    for (uint32_t n = 0; n < 4096 && !named; ++n) {
        char name[40];
        std::snprintf(name, sizeof name, "GRuntimeInstance_%08X", n);
        named = UCrc32::HashString(name) == key;
        if (!named) {
            std::snprintf(name, sizeof name, "GRuntimeInstance_%08x", n);
            named = UCrc32::HashString(name) == key;
        }
    }
    EXPECT_TRUE(named);
    EXPECT_EQ(clone.GetRecord().GetParentKey(), source.GetParentKey());
    EXPECT_EQ(clone.GetRecord().GetU32(InstAttr("NextMarker")), RecordKey("event_b/grid/m2"));
    EXPECT_EQ(mTable.Find(key), &clone);
}

} // namespace
