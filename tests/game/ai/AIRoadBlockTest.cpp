#include "game/ai/AIGoalStaticRoadBlock.h"
#include "game/ai/AIPursuit.h"
#include "game/ai/AIRoadBlock.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/Vault.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/physics/Behavior.h"
#include "tests/game/ai/AIGoalTestSupport.h"
#include "tests/game/ai/AIRoadBlockTestSupport.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/game/engine/ScopedSeam.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using nrtools::DemoRoadBlockCollection;
using nrtools::DemoRoadBlockLayout;

// Layouts for the choice: A exactly 12 m, B 11.5 m with 3 cars, C 10 m for heat 3-4 only, D 8 m,
// then a layout without pieces (the end) and one behind it that must never be reached.
std::vector<DemoRoadBlockCollection> RoadBlockChoiceLayouts()
{
    // The same two pieces serve several layouts, since the choice test compares only the width of
    // what it gets back.
    const std::vector<nrtools::DemoRoadBlockPiece> two = {{1, -1.0f, 0.0f, 90.0f}, {1, 1.0f, 0.0f, -90.0f}};
    // Each layout gives its width, the cars it needs, its lowest and highest heat, and its pieces.
    // The 1 m layout behind the end asks for no cars and accepts heat 0 to 99, so a search that
    // ran past the end would pick it wherever nothing else fits.
    return {{nrtools::kDemoRoadBlocks,
             {{12.0f, 2, 1.0f, 10.0f, two},
              {11.5f, 3, 1.0f, 10.0f, two},
              {10.0f, 2, 3.0f, 4.0f, two},
              {8.0f, 2, 1.0f, 10.0f, two},
              {0.0f, 0, 0.0f, 99.0f, {}},
              {1.0f, 0, 0.0f, 99.0f, two}}},
            {nrtools::kDemoRoadBlocksSpikes, {{4.0f, 2, 1.0f, 10.0f, {{3, 0.0f, -8.0f, 0.0f}}}}}};
}

// The pursuit world with the road-block layouts loaded on top of the pursuit records.
class RoadBlockWorld {
public:
    // The members are built before this body runs, so the pursuit world's own "db" is already
    // loaded when it is unloaded here. Without an argument the demo layouts are used; the choice
    // test passes its own.
    explicit RoadBlockWorld(const std::vector<DemoRoadBlockCollection>& layouts = nrtools::DemoRoadBlockCollections())
        : gameplaySeam(&gameplay)
    {
        // The pursuit world loads its own "db"; this one replaces it with the layouts added.
        EXPECT_TRUE(attribtest::UnloadDbVault());
        // Kept in a member rather than a local because the loaded vault goes on using these bytes
        // after the constructor returns.
        pack = rbtest::RoadBlockPack(layouts);
        EXPECT_NE(Attrib::LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false), nullptr)
            << Attrib::GetLastVaultError();
    }
    ~RoadBlockWorld()
    {
        for (AIRoadBlock* b : blocks)
            delete b;
    }
    RoadBlockWorld(const RoadBlockWorld&) = delete;
    RoadBlockWorld& operator=(const RoadBlockWorld&) = delete;

    // Returns null once the limit of active blocks is reached; only a block that was really made
    // is recorded for deletion.
    AIRoadBlock* Block()
    {
        AIRoadBlock* b = AIRoadBlock::Create();
        if (b != nullptr)
            blocks.push_back(b);
        return b;
    }
    // The pointer leaves the list before the block is deleted, otherwise the destructor would
    // delete it a second time.
    void Delete(AIRoadBlock* b)
    {
        std::erase(blocks, b);
        delete b;
    }
    // A pursuit of the suspect with a road block across the road at z = 100 (road along +z).
    AIRoadBlock* BlockFor(AIPursuit* pursuit)
    {
        AIRoadBlock* b = Block();
        // Block and pursuit point at each other, and both directions have to be set: this one lets
        // the block find its suspect, SetRoadBlock below lets the pursuit reach the block when it
        // ends or a tyre bursts. A free block slot is required, as the result of Block is used
        // without a null check.
        b->SetPursuit(pursuit);
        b->SetPlace(bVector3{0.0f, 0.0f, 100.0f}, bVector3{0.0f, 0.0f, 1.0f});
        pursuit->SetRoadBlock(b);
        return b;
    }

    // The layouts' bytes outlive the world, which unloads the vault made from them.
    std::vector<uint8_t> pack;
    // Declared after the pack and before the blocks' list: members are destroyed in reverse order,
    // so the world is gone before the bytes its vault was made from.
    putest::PursuitWorld world;
    rbtest::Gameplay gameplay;
    // Must follow the gameplay member it points to, so that the seam is taken down before the
    // object behind it is destroyed.
    ScopedSeam<IGameplay> gameplaySeam;
    std::vector<AIRoadBlock*> blocks;
};

// "MReqRoadBlock" on a port, recorded.
struct RoadBlockMessages {
    // Registers for one message type on the port named by the hash of the given string. The
    // returned id is kept because unregistering needs it.
    explicit RoadBlockMessages(const char* port)
    {
        id = Pellian::Handler::Register(
            Pellian::Handler::ForMember(this, &RoadBlockMessages::On, MReqRoadBlock::kType, 0, true),
            UCrc32::HashString(port));
    }
    ~RoadBlockMessages() { Pellian::Handler::Unregister(&id); }
    // The registered handler holds this object's address, so a copy would share the id and
    // unregister the same handler twice.
    RoadBlockMessages(const RoadBlockMessages&) = delete;
    RoadBlockMessages& operator=(const RoadBlockMessages&) = delete;
    // The cast relies on the registration above, which asks for MReqRoadBlock::kType alone.
    void On(const Pellian::Message& m) { values.push_back(reinterpret_cast<const MReqRoadBlock&>(m).fData); }
    uint32_t id = 0;
    std::vector<int32_t> values;
};

TEST(AIRoadBlock, CarsWantedGrowWithTheRoadWidth)
{
    // Pairs on either side of each step pin the limits: below 7 m two cars, from 7 m three, from
    // 15 m four, from 23 m five and no more, even at 60 m.
    const struct {
        float road;
        int32_t cars;
    } cases[] = {{0.0f, 2}, {6.9f, 2}, {7.0f, 3}, {11.0f, 3}, {14.9f, 3}, {15.0f, 4},
                 {22.9f, 4}, {23.0f, 5}, {60.0f, 5}};
    // CarsWanted takes the block's width, which is the road plus 1 m, so a road of 7 m is passed
    // as 8.
    for (const auto& c : cases)
        EXPECT_EQ(AIRoadBlock::CarsWanted(c.road + 1.0f), c.cars) << "road " << c.road;
}

TEST(AIRoadBlock, ChoosesTheTightestLayoutWithPositiveSurplusEnoughCarsAndHeat)
{
    RoadBlockWorld rb(RoadBlockChoiceLayouts());
    putest::Suspect suspect;
    AIPursuit* pursuit = rb.world.Make(&suspect);
    ASSERT_NE(pursuit, nullptr);
    const struct {
        float heat, width;
        int32_t cars;
        bool spikes;
        float chosen; // layout width, 0 for none
    } cases[] = {
        {0.5f, 12.0f, 3, false, 11.5f}, // 12 m has no surplus; 11.5 m fits with 3 cars
        {0.5f, 12.0f, 2, false, 8.0f},  // too few cars for 11.5 m; 10 m wants heat 3-4
        {2.5f, 12.0f, 2, false, 10.0f}, // heat + 1 = 3.5 lies in [3, 4]
        {3.5f, 12.0f, 2, false, 8.0f},  // heat + 1 = 4.5 does not
        {0.5f, 8.0f, 2, false, 0.0f},   // 8 m exactly: no surplus; the one behind the end is never read
        {0.5f, 12.0f, 2, true, 4.0f},   // the spike collection
        {0.5f, 12.0f, 1, true, 0.0f},
    };
    // With heat 2.5, width 12 and 2 cars, the 12 m layout leaves no surplus, 11.5 m wants a third
    // car, 10 m leaves 2 m and 8 m leaves 4 m; the smallest surplus wins, so 10 m is expected.
    for (const auto& c : cases) {
        pursuit->SetHeat(c.heat);
        RoadBlockLayout layout;
        const bool found = AIRoadBlock::ChooseLayout(*pursuit, c.width, c.cars, c.spikes, &layout);
        EXPECT_EQ(found, c.chosen > 0.0f) << "heat " << c.heat << " width " << c.width << " cars " << c.cars;
        // The layout is looked at only after a successful choice; a case that expects none says
        // nothing about its contents.
        if (found) {
            EXPECT_FLOAT_EQ(layout.width, c.chosen);
        }
    }
}

TEST(AIRoadBlock, TheDemoLayoutsAreReadAsWritten)
{
    RoadBlockWorld rb;
    putest::Suspect suspect;
    AIPursuit* pursuit = rb.world.Make(&suspect);
    ASSERT_NE(pursuit, nullptr);
    pursuit->SetHeat(1.0f);
    RoadBlockLayout layout;
    // The width is the road plus 1 m. Five cars are enough for any width up to 60 m by the counts
    // above, so here width and heat decide, and the second demo layout is expected.
    ASSERT_TRUE(AIRoadBlock::ChooseLayout(*pursuit, 12.0f, 5, false, &layout)); // an 11 m road
    const DemoRoadBlockLayout& demo = nrtools::DemoRoadBlockCollections()[0].layouts[1];
    EXPECT_FLOAT_EQ(layout.width, demo.width);
    EXPECT_EQ(layout.cars, demo.cars);
    for (size_t i = 0; i < demo.pieces.size(); ++i) {
        EXPECT_EQ(layout.pieces[i].type, demo.pieces[i].type);
        EXPECT_FLOAT_EQ(layout.pieces[i].x, demo.pieces[i].x);
        EXPECT_FLOAT_EQ(layout.pieces[i].heading, demo.pieces[i].heading);
    }
    // The piece list ends with a marker instead of a count, so the entry right behind the last
    // demo piece must be End.
    EXPECT_EQ(layout.pieces[demo.pieces.size()].type, RoadBlockPiece::End);
}

TEST(AIRoadBlock, ANinthRoadBlockIsRefused)
{
    RoadBlockWorld rb;
    for (int i = 0; i < AIRoadBlock::kMaxRoadBlocks; ++i)
        ASSERT_NE(rb.Block(), nullptr);
    EXPECT_EQ(RoadBlockList::Count(ROADBLOCK_ACTIVE), 8);
    // Called directly rather than through Block, as a refusal leaves nothing to own. The same
    // limit has to hold for the activity factory, tried next.
    EXPECT_EQ(AIRoadBlock::Create(), nullptr);
    Sim::Param param;
    EXPECT_EQ(Sim::CreateActivity(UCrc32::HashString("AIRoadBlock"), param), nullptr);
    // Deleting a block frees its slot at once, so the factory that has just refused can make one
    // again.
    rb.Delete(rb.blocks.back());
    EXPECT_EQ(RoadBlockList::Count(ROADBLOCK_ACTIVE), 7);
    Sim::IActivity* made = Sim::CreateActivity(UCrc32::HashString("AIRoadBlock"), param);
    ASSERT_NE(made, nullptr);
    // Handing the new block to the world gets it deleted with the others. The cast also shows that
    // the activity made under this name is an AIRoadBlock.
    rb.blocks.push_back(dynamic_cast<AIRoadBlock*>(made));
    EXPECT_NE(rb.blocks.back(), nullptr);
}

TEST(AIRoadBlock, CarsJoinTheBlockAndTheSuspectsDistanceIsMeasured)
{
    RoadBlockWorld rb;
    putest::Suspect suspect;
    AIPursuit* pursuit = rb.world.Make(&suspect);
    AIRoadBlock* block = rb.BlockFor(pursuit);
    // Seen from the suspect at the origin, the wreck at 5 m would be nearest if it counted, the
    // raised car is about 20.2 m away and the level one 30 m. The horizontal result and the
    // nearest car therefore come from different cars.
    rbtest::Cop level(bVector3{0.0f, 0.0f, 30.0f}), above(bVector3{0.0f, 3.0f, 20.0f}), wreck(bVector3{0.0f, 0.0f, 5.0f}),
        far(bVector3{0.0f, 0.0f, 400.0f});
    for (rbtest::Cop* c : {&level, &above, &wreck, &far}) {
        block->AddCar(&c->vehicle);
        EXPECT_EQ(c->pursuitAI.roadBlocks, 1);
        EXPECT_EQ(c->ai.roadBlock, block);
    }
    EXPECT_EQ(block->Data().cars.size(), 4u);
    EXPECT_TRUE(block->Holds(&level.vehicle));
    EXPECT_EQ(block->FindCar(level.vehicle.GetSimable()), &level.vehicle);
    wreck.damage.destroyed = true;

    float horizontal = 0.0f;
    IVehicle* nearest = nullptr;
    // The zero time step measures without advancing the block's watch on a lingering suspect.
    const float d = block->CheckDistance(0.0f, &horizontal, &nearest);
    EXPECT_NEAR(d, std::sqrt(9.0f + 400.0f), 1e-3f) << "the wreck is not counted";
    EXPECT_EQ(nearest, &above.vehicle);
    EXPECT_FLOAT_EQ(horizontal, 30.0f) << "the car 3 m above the suspect is no horizontal candidate";
    EXPECT_TRUE(level.pursuitAI.near);
    EXPECT_TRUE(above.pursuitAI.near);
    EXPECT_FALSE(far.pursuitAI.near);
    EXPECT_FALSE(wreck.pursuitAI.near);

    // Detaching a car takes it off the block.
    block->Detach(&far.vehicle);
    EXPECT_FALSE(block->Holds(&far.vehicle));

    // Without a suspect the answer is 200 and nothing is near.
    AIRoadBlock* lonely = rb.Block();
    EXPECT_FLOAT_EQ(lonely->CheckDistance(0.1f, &nearest), 200.0f);
    EXPECT_EQ(nearest, nullptr);
}

TEST(AIRoadBlock, ASuspectLingeringNearTheBlockMakesItStale)
{
    RoadBlockWorld rb;
    putest::Suspect suspect;
    suspect.body.position = bVector3{0.0f, 0.0f, 0.0f};
    AIPursuit* pursuit = rb.world.Make(&suspect);
    AIRoadBlock* block = rb.BlockFor(pursuit);
    rbtest::Cop cop(bVector3{0.0f, 0.0f, 100.0f});
    block->AddCar(&cop.vehicle);
    float t = 0.0f;
    // The step of 0.5 is exact in binary, so forty checks bring t to exactly 20.0, and the block
    // must still not be stale there: the limit itself is not enough. The two checks after the loop
    // bring the total to 21 s.
    while (t < 19.9f) {
        block->CheckDistance(0.5f, nullptr);
        t += 0.5f;
        ASSERT_FALSE(block->IsStale()) << t;
    }
    block->CheckDistance(0.5f, nullptr);
    block->CheckDistance(0.5f, nullptr);
    EXPECT_TRUE(block->IsStale()) << "more than 20 s within 300 m of the centre";
    // A check without time keeps the answer; moving away resets the watch.
    block->CheckDistance(0.0f, nullptr);
    EXPECT_TRUE(block->IsStale());
    suspect.body.position = bVector3{0.0f, 0.0f, -250.0f};
    // The cop moves along and stays 100 m from the suspect, as before. Only the distance to the
    // block's centre changes, from 100 m to 350 m, so the reset must come from the centre and not
    // from the nearest car.
    cop.body.position = bVector3{0.0f, 0.0f, -150.0f};
    block->CheckDistance(0.5f, nullptr);
    EXPECT_FALSE(block->IsStale());
    EXPECT_FLOAT_EQ(block->Data().nearTime, 0.0f);
    EXPECT_FLOAT_EQ(block->Data().lastFarPosition.z, -250.0f);
}

TEST(AIRoadBlock, PastTheCentreByMoreThanTenMetresTheBlockIsDodged)
{
    const struct {
        float z;
        bool dodged;
    } cases[] = {{50.0f, false}, {99.0f, false}, {109.5f, false}, {110.5f, true}};
    for (const auto& c : cases) {
        // A dodge is counted once per block, so each case gets a fresh world, block and message
        // recorder. With the centre at z = 100, 109.5 is 9.5 m past it and not yet a dodge, while
        // 110.5 is 10.5 m past and is one.
        RoadBlockWorld rb;
        RoadBlockMessages dodged("Dodged");
        putest::Suspect suspect;
        suspect.body.position = bVector3{0.3f, 0.0f, c.z};
        AIPursuit* pursuit = rb.world.Make(&suspect);
        AIRoadBlock* block = rb.BlockFor(pursuit);
        rbtest::Cop cop(bVector3{2.0f, 0.0f, 100.0f});
        block->AddCar(&cop.vehicle);
        EXPECT_EQ(block->CheckDodge(), c.dodged) << c.z;
        EXPECT_EQ(block->IsDodged(), c.dodged);
        EXPECT_EQ(pursuit->Data().roadBlocksDodged, c.dodged ? 1 : 0);
        EXPECT_EQ(rb.gameplay.increments.size(), c.dodged ? 1u : 0u);
        EXPECT_EQ(dodged.values, c.dodged ? std::vector<int32_t>{0} : std::vector<int32_t>{});
        // Once done it is never counted again.
        EXPECT_FALSE(block->CheckDodge());
        EXPECT_EQ(pursuit->Data().roadBlocksDodged, c.dodged ? 1 : 0);
    }
}

TEST(AIRoadBlock, DodgedSpikeStripsAreAddedToTheStatisticAndThePursuit)
{
    RoadBlockWorld rb;
    // A starting value other than zero shows that the dodged strips are added to the statistic: 3
    // + 2 gives 5, where overwriting it would give 2.
    rb.gameplay.values["tire_spikes_dodged"] = 3.0f;
    putest::Suspect suspect;
    suspect.body.position = bVector3{0.0f, 0.0f, 120.0f};
    AIPursuit* pursuit = rb.world.Make(&suspect);
    AIRoadBlock* block = rb.BlockFor(pursuit);
    rbtest::Prop spikeA, spikeB, sawhorse;
    block->AddProp(&spikeA.iface, true);
    block->AddProp(&spikeB.iface, true);
    block->AddProp(&sawhorse.iface, false);
    // The second argument of AddProp marks a spike strip, so the sawhorse is held by the block but
    // not counted.
    EXPECT_EQ(block->Data().spikeStrips, 2);
    ASSERT_TRUE(block->CheckDodge());
    EXPECT_FLOAT_EQ(rb.gameplay.Last("tire_spikes_dodged"), 5.0f);
    EXPECT_EQ(pursuit->Data().spikeStripsDodged, 2);
    // The spike total is written as a value, so the one recorded increment is that of the dodged
    // block.
    ASSERT_EQ(rb.gameplay.increments.size(), 1u);
    EXPECT_EQ(rb.gameplay.increments[0], "roadblocks_dodged");

    // Dissolving removes and lets go of every prop.
    block->Dissolve();
    for (rbtest::Prop* p : {&spikeA, &spikeB, &sawhorse}) {
        EXPECT_EQ(p->iface.unplaced, 1);
        EXPECT_EQ(p->iface.released, 1);
    }
    EXPECT_TRUE(block->Data().props.empty());
    EXPECT_EQ(block->Data().spikeStrips, 0);
    EXPECT_TRUE(block->IsReleased());
}

TEST(AIRoadBlock, ABlockWhoseCarsAreGoneDissolvesWithoutADodge)
{
    RoadBlockWorld rb;
    putest::Suspect suspect;
    // The suspect stays 100 m short of the centre, so no dodge can be found and the lack of cars
    // is the only thing that changes before the block may dissolve.
    suspect.body.position = bVector3{0.0f, 0.0f, 0.0f};
    AIPursuit* pursuit = rb.world.Make(&suspect);
    AIRoadBlock* block = rb.BlockFor(pursuit);
    rbtest::Cop a(bVector3{-2.0f, 0.0f, 100.0f}), b(bVector3{2.0f, 0.0f, 100.0f});
    block->AddCar(&a.vehicle);
    block->AddCar(&b.vehicle);
    EXPECT_FALSE(block->ShouldDissolve());
    // Both destroyed: the cop manager takes them off the block.
    for (rbtest::Cop* c : {&a, &b}) {
        c->damage.destroyed = true;
        // Destroying a car does not take it off the block in this test; the detaching is done by
        // hand, as no cop manager runs here.
        block->Detach(&c->vehicle);
    }
    EXPECT_FALSE(block->CheckDodge());
    EXPECT_TRUE(block->ShouldDissolve());
    block->Dissolve();
    EXPECT_TRUE(block->IsReleased());
    EXPECT_EQ(pursuit->Data().roadBlocksDodged, 0);
    EXPECT_TRUE(rb.gameplay.increments.empty());
    EXPECT_EQ(a.pursuitAI.pursuits, 0) << "no car joins the pursuit";
}

TEST(AIRoadBlock, ADodgedBlocksCarsJoinItsPursuit)
{
    RoadBlockWorld rb;
    putest::Suspect suspect;
    suspect.body.position = bVector3{0.0f, 0.0f, 130.0f};
    AIPursuit* pursuit = rb.world.Make(&suspect);
    AIRoadBlock* block = rb.BlockFor(pursuit);
    rbtest::Cop a(bVector3{-2.0f, 0.0f, 100.0f}), b(bVector3{2.0f, 0.0f, 100.0f});
    block->AddCar(&a.vehicle);
    block->AddCar(&b.vehicle);
    // The suspect is 30 m past the centre. This call has to come before Dissolve, because it is
    // what marks the block as dodged, and a dodged block hands its cars to the pursuit.
    ASSERT_TRUE(block->CheckDodge());
    ASSERT_TRUE(block->ShouldDissolve());
    block->Dissolve();
    for (rbtest::Cop* c : {&a, &b}) {
        EXPECT_EQ(c->ai.pursuit, static_cast<IPursuit*>(pursuit));
        EXPECT_EQ(c->pursuitAI.pursuits, 1);
        EXPECT_EQ(c->ai.roadBlock, nullptr);
    }
    EXPECT_EQ(pursuit->Data().pursuers.size(), 2u);
    EXPECT_TRUE(block->Data().cars.empty());
}

// A car of the block that already chases in its pursuit lets go of the block too: the block is
// deleted once released, and the car's pointer to it would be left dangling.
TEST(AIRoadBlock, ADodgedBlocksCarAlreadyInItsPursuitLetsGoOfTheBlock)
{
    RoadBlockWorld rb;
    putest::Suspect suspect;
    suspect.body.position = bVector3{0.0f, 0.0f, 130.0f};
    AIPursuit* pursuit = rb.world.Make(&suspect);
    AIRoadBlock* block = rb.BlockFor(pursuit);
    rbtest::Cop chasing(bVector3{-2.0f, 0.0f, 100.0f}), standing(bVector3{2.0f, 0.0f, 100.0f});
    block->AddCar(&chasing.vehicle);
    block->AddCar(&standing.vehicle);
    // From here the car belongs to both the block and the pursuit, so dissolving meets one car to
    // add and one that is already there.
    ASSERT_TRUE(pursuit->AddCop(&chasing.vehicle));
    ASSERT_EQ(chasing.ai.pursuit, static_cast<IPursuit*>(pursuit));
    ASSERT_TRUE(block->CheckDodge());
    block->Dissolve();
    for (rbtest::Cop* c : {&chasing, &standing}) {
        EXPECT_EQ(c->ai.roadBlock, nullptr);
        EXPECT_EQ(c->ai.pursuit, static_cast<IPursuit*>(pursuit));
    }
    EXPECT_TRUE(block->Data().cars.empty());
    EXPECT_EQ(pursuit->Data().pursuers.size(), 2u) << "the chasing car is not added twice";
}

TEST(AIRoadBlock, WhenThePursuitEndsTheCarsAreSentAway)
{
    RoadBlockWorld rb;
    putest::Suspect suspect;
    AIPursuit* pursuit = rb.world.Make(&suspect);
    AIRoadBlock* block = rb.BlockFor(pursuit);
    rbtest::Cop a, b;
    block->AddCar(&a.vehicle);
    block->AddCar(&b.vehicle);
    EXPECT_EQ(pursuit->Data().roadBlock, block);
    // Only the pursuit is deleted; the block outlives it and must have dropped its pointer, which
    // the next line reads.
    rb.world.Delete(pursuit);
    EXPECT_EQ(block->Data().pursuit, nullptr);
    EXPECT_TRUE(block->Data().cars.empty());
    for (rbtest::Cop* c : {&a, &b}) {
        EXPECT_EQ(c->pursuitAI.flees, 1);
        EXPECT_FALSE(c->pursuitAI.inPursuit);
        EXPECT_EQ(c->vehicle.lights & 0xF000u, 0u);
        EXPECT_EQ(c->ai.roadBlock, nullptr) << "the car lets go of the block, which dissolves without cars";
    }
}

TEST(AIRoadBlock, ABlockGoingAwayLeavesItsPursuit)
{
    RoadBlockWorld rb;
    putest::Suspect suspect;
    AIPursuit* pursuit = rb.world.Make(&suspect);
    AIRoadBlock* block = rb.BlockFor(pursuit);
    rbtest::Prop sawhorse;
    block->AddProp(&sawhorse.iface, false);
    // Deleted without Dissolve, so the block's own destruction must clear the pursuit's pointer
    // and release the prop.
    rb.Delete(block);
    EXPECT_EQ(pursuit->Data().roadBlock, nullptr);
    EXPECT_EQ(sawhorse.iface.released, 1);
}

// The suspect's tyre bursts: the three cars of the block nearest the suspect leave it to chase, one
// each, and a second burst recruits nobody.
TEST(AIRoadBlock, ATyreBurstSendsTheThreeNearestCarsOfTheBlockAfterTheSuspect)
{
    RoadBlockWorld rb;
    putest::Suspect suspect;
    suspect.body.position = bVector3{0.0f, 0.0f, 60.0f};
    AIPursuit* pursuit = rb.world.Make(&suspect);
    AIRoadBlock* block = rb.BlockFor(pursuit);
    rbtest::Cop first(bVector3{0.0f, 0.0f, 95.0f}), second(bVector3{-3.0f, 0.0f, 100.0f}),
        third(bVector3{3.0f, 0.0f, 104.0f}), fourth(bVector3{6.0f, 0.0f, 110.0f});
    // Added out of order, so the choice cannot rest on the order in the block. From the suspect at
    // z = 60 the cars are about 35, 40.1, 44.1 and 50.4 m away, first to fourth.
    for (rbtest::Cop* c : {&fourth, &second, &first, &third})
        block->AddCar(&c->vehicle);
    pursuit->AddRoadBlockCops();
    for (rbtest::Cop* c : {&first, &second, &third}) {
        EXPECT_EQ(c->ai.pursuit, static_cast<IPursuit*>(pursuit));
        EXPECT_EQ(c->pursuitAI.pursuits, 1) << "each car is put on the chase once";
    }
    EXPECT_EQ(fourth.ai.pursuit, nullptr) << "the farthest car keeps its place in the block";
    EXPECT_EQ(pursuit->Data().pursuers.size(), 3u);
    EXPECT_EQ(pursuit->Data().roadBlockCopsAdded, 3);
    // The fourth car is still in the block and could be taken, so an unchanged pursuit shows that
    // the three already added use up what bursts may recruit.
    pursuit->AddRoadBlockCops();
    EXPECT_EQ(fourth.ai.pursuit, nullptr);
    EXPECT_EQ(pursuit->Data().pursuers.size(), 3u);
}

TEST(AIRoadBlock, TheCopsCountsOfDamagedAndDestroyedCarsStop)
{
    RoadBlockWorld rb;
    AIRoadBlock* block = rb.Block();
    block->CountDamaged();
    block->CountDestroyed();
    block->CountDestroyed();
    EXPECT_EQ(block->GetDamagedCount(), 1);
    EXPECT_EQ(block->GetDestroyedCount(), 2);
}

// ---- the goal and its action ----

TEST(AIGoalStaticRoadBlock, KeepsTheCarParked)
{
    aigoaltest::Car car;
    AIGoalParams params{&car.simable};
    // Declared after the car, so the goal and its action are destroyed before the input and
    // simable they work on.
    std::unique_ptr<AIGoal> goal(AIGoal::Factory::CreateInstance(UCrc32::HashString("AIGoalStaticRoadBlock"), &params));
    ASSERT_NE(goal, nullptr);
    ASSERT_EQ(goal->GetActionCount(), 1);
    EXPECT_STREQ(goal->GetCurrentActionNameText(), "AIActionStaticRoadBlock") << "chosen at construction";
    AIAction* action = goal->GetCurrentAction();
    EXPECT_FLOAT_EQ(action->GetScore(), 1.0f);
    // Every control starts away from its parked value, so each check below proves that the update
    // wrote it.
    car.input.gas = car.input.steering = 0.7f;
    car.input.brake = car.input.handBrake = 0.0f;
    goal->Update(0.1f);
    EXPECT_FLOAT_EQ(car.input.gas, 0.0f);
    EXPECT_FLOAT_EQ(car.input.brake, 1.0f);
    EXPECT_FLOAT_EQ(car.input.steering, 0.0f);
    EXPECT_FLOAT_EQ(car.input.handBrake, 1.0f);
    EXPECT_FALSE(action->IsFinished());

    // A replaced input is found again when the AI mechanic changes.
    aigoaltest::Input& fresh = car.ReplaceInput();
    fresh.gas = 0.5f;
    // The action is told directly, without going through the goal. The notice must come before the
    // update, which then has to write to the new input.
    action->Notify(GetBehaviorMechanics().ai);
    action->Update(0.1f);
    EXPECT_FLOAT_EQ(fresh.gas, 0.0f);
    EXPECT_FLOAT_EQ(fresh.brake, 1.0f);
}

TEST(AIGoalStaticRoadBlock, TheActionCannotRunWithoutAVehicle)
{
    // A null simable is a valid argument: the factory still makes the action, and it is CanRun
    // that refuses.
    AIActionParams params{nullptr};
    std::unique_ptr<AIAction> action(
        AIAction::Factory::CreateInstance(UCrc32::HashString("AIActionStaticRoadBlock"), &params));
    ASSERT_NE(action, nullptr);
    EXPECT_FALSE(action->CanRun(0.1f));
    action->Update(0.1f); // nothing to drive: nothing happens
}

} // namespace
