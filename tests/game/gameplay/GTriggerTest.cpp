// Gameplay triggers over written records: the volume and kind read from the record, switching by
// activities and outside them, the occupant list and its messages, the entry message and stimulus,
// the posts, and the icons.
#include "tests/game/gameplay/GTriggerTestSupport.h"

#include "formats/EventPackWriter.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/events/catalogue/VehicleCommandEvents.h"
#include "game/engine/sequencer/EventSequencer.h"
#include "game/gameplay/Gameplay.h"
#include "game/script/ScriptMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace gttest;

namespace {

// Drives gameplay triggers through their life and compares what comes out with exact expected
// values. SetUp writes the records and Boot loads them. A test then makes a trigger by record name
// and feeds it activations, section changes or object reports. Results are read from the trigger
// itself, from the message recorder after Drain, and from the log shared by the recording
// renderer, models and world. Taking from the recorder or the log empties it, so an expectation
// covers only what happened since the previous Take, and moving a Take or a Drain changes what the
// following lines see.
class GTriggerTest : public GtFixture {
protected:
    // The base SetUp must run first, because it installs the recording seams that triggers reach
    // when they register or build posts. The records are collected in one list and loaded together
    // by Boot, which puts the templates ahead of them, so the parents named here come earlier in
    // the loaded list.
    void SetUp() override
    {
        GtFixture::SetUp();
        std::vector<nrtools::GameplayRecord> r;
        auto add = [&](nrtools::GameplayRecord g) { r.push_back(std::move(g)); };

        nrtools::GameplayRecord cylinder = GtTriggerRecord("gt/volume/radius", "trigger", {1, 2, 3});
        cylinder.floats.push_back({"Radius", 5.0f});
        cylinder.floats.push_back({"Rotation", 90.0f});
        add(cylinder);
        nrtools::GameplayRecord line = GtTriggerRecord("gt/volume/width", "trigger");
        line.floats.push_back({"Width", 20.0f});
        add(line);
        nrtools::GameplayRecord box = GtTriggerRecord("gt/volume/dimensions", "trigger");
        box.vectors.push_back({"Dimensions", {4.0f, 6.0f, 2.0f}});
        add(box);
        add(GtTriggerRecord("gt/volume/none", "trigger"));

        nrtools::GameplayRecord gate = GtTriggerRecord("gt/gate", "trigger");
        gate.floats.push_back({"Radius", 3.0f});
        gate.texts.push_back({"EnterMessage", "MTriggerEnter"});
        gate.texts.push_back({"TriggerStimulus", "TrapHit"});
        // This switch makes the gate report exits. The record "gt/quiet" leaves it out, and the
        // first occupant test relies on that difference to see a silent exit.
        gate.bools.push_back({"0xB2AC32C7", true});
        add(gate);
        nrtools::GameplayRecord quiet = GtTriggerRecord("gt/quiet", "trigger");
        quiet.texts.push_back({"EnterMessage", "MNoSuchMessage"});
        add(quiet);

        add(GtTriggerRecord("gt/kind/carlot", "0x73049919", {10, 20, 30}));
        add(GtTriggerRecord("gt/kind/chopshop", "0x4698966B"));
        add(GtTriggerRecord("gt/kind/safehouse", "0x326427BB"));
        nrtools::GameplayRecord trap = GtTriggerRecord("gt/kind/trap", "0xB05871D3");
        // The two trap records differ only in this switch. With it the icon is kind 13 with flags
        // 3; without it the same trigger kind 0x100 gets icon kind 14 with flags 0x42.
        trap.bools.push_back({"0x1BB16F14", true});
        add(trap);
        add(GtTriggerRecord("gt/kind/hiddentrap", "0xB05871D3"));
        add(GtTriggerRecord("gt/kind/finish", "finishline"));
        add(GtTriggerRecord("gt/kind/encounter", "encountertarget"));
        add(GtTriggerRecord("gt/kind/checkpoint", "0x76720F56"));
        add(GtTriggerRecord("gt/kind/online", "0xC96001C3"));
        add(GtTriggerRecord("gt/kind/pickup", "pickuptrigger"));
        add(GtTriggerRecord("gt/kind/cash", "0xA3E939E9"));
        add(GtTriggerRecord("gt/kind/engage", "engagetrigger"));

        nrtools::GameplayRecord posts = GtTriggerRecord("gt/posts", "finishline");
        posts.floats.push_back({"Width", 10.0f});
        posts.texts.push_back({"0x5EF34802", "fx_post"});
        posts.texts.push_back({"Model", "post_model"});
        // This value, not Width, sets how far the posts stand from the trigger's position: the
        // posts test finds them at x = -2 and x = 2, where half of Width 10 would give 5.
        posts.floats.push_back({"0x394ABBC6", 2.0f});
        add(posts);
        nrtools::GameplayRecord barrier = GtTriggerRecord("gt/barrier", "0x76720F56");
        barrier.floats.push_back({"Width", 10.0f});
        barrier.texts.push_back({"Model", "barrier_model"});
        add(barrier);

        // An activity connecting the checkpoint, with the "TrapFlow" sequence.
        nrtools::GameplayRecord activity = Record("gt/activity", "activity", 1);
        activity.texts.push_back({"0xBE839A1A", "TrapFlow"});
        add(activity);
        add(Record("gt/other", "activity", 1));
        // A fatal failure inside SetUp makes GoogleTest skip the test body, so no test runs over
        // records that did not load.
        ASSERT_TRUE(Boot(r)) << Attrib::GetLastVaultError();
    }
};

TEST_F(GTriggerTest, VolumeComesFromRadiusDimensionsOrWidth)
{
    // Radius 5 gives a shape 3 volume of 10 in all three extents. The others are boxes whose
    // radius is the half diagonal of width and depth, height left out: 20 by 1 gives sqrt(100 +
    // 0.25), 6 by 4 gives sqrt(9 + 4), and 0 by 1 gives 0.5. Authored Dimensions are read as
    // depth, width, height, so {4, 6, 2} becomes width 6, height 2, depth 4.
    struct Case {
        const char* name;
        uint32_t shape;
        float width, height, depth, radius;
    } cases[] = {
        {"gt/volume/radius", 3, 10, 10, 10, 5},
        {"gt/volume/width", 1, 20, 50, 1, std::sqrt(100.25f)},
        {"gt/volume/dimensions", 1, 6, 2, 4, std::sqrt(13.0f)},
        {"gt/volume/none", 1, 0, 50, 1, 0.5f},
    };
    for (const Case& c : cases) {
        GTrigger* t = MakeTrigger(c.name);
        const WTrigger& w = t->GetWorldTrigger();
        // The shape sits above the low four bits: shape 3 gives 0x4810D31 and shape 1 gives
        // 0x4810D11. The remaining bits are the same for all four records.
        EXPECT_EQ(w.flags, (c.shape << 4) | 0x4810D01u) << c.name;
        EXPECT_FLOAT_EQ(w.width, c.width) << c.name;
        EXPECT_FLOAT_EQ(w.height, c.height) << c.name;
        EXPECT_FLOAT_EQ(w.depth, c.depth) << c.name;
        EXPECT_FLOAT_EQ(w.radius, c.radius) << c.name;
        // The event data is two words, the hashed event name and then the trigger's own key, which
        // accounts for the eight bytes checked below. The key is how a report from the world finds
        // its way back to this trigger.
        ASSERT_NE(w.eventType, nullptr);
        EXPECT_EQ(w.eventType[0], 0xC34649C0u) << "the event type of EGTriggerInternal";
        EXPECT_EQ(w.eventType[0], UCrc32::HashString("EGTriggerInternal"));
        EXPECT_EQ(w.eventType[1], gbtest::Key(c.name));
        EXPECT_EQ(w.eventBytes, 8u);
        EXPECT_FALSE(t->IsEnabled()) << c.name;
        EXPECT_FALSE(t->IsInWorld()) << c.name;
    }
    // Authored (1, 2, 3) is (-2, 3, 1) in the world; Rotation 90 turns (0, 0, 1) by -90 degrees.
    GTrigger* t = static_cast<GTrigger*>(GRuntimeInstance::FindTrigger(gbtest::Key("gt/volume/radius")));
    bVector3 p, d;
    t->GetPosition(&p);
    t->GetDirection(&d);
    EXPECT_FLOAT_EQ(p.x, -2.0f);
    EXPECT_FLOAT_EQ(p.y, 3.0f);
    EXPECT_FLOAT_EQ(p.z, 1.0f);
    EXPECT_NEAR(d.x, -1.0f, 1e-6f);
    EXPECT_NEAR(d.z, 0.0f, 1e-6f);
    // With y = (0, 1, 0) and z = (-1, 0, 0), y cross z is (0, 0, 1), hence the 1 expected in the z
    // component.
    EXPECT_NEAR(t->GetWorldTrigger().xAxis.z, 1.0f, 1e-6f) << "the volume's x axis turns with it (x = y cross z)";
}

TEST_F(GTriggerTest, AnObjectReportedInsideTwiceIsAppendedOnceAndHeardTwice)
{
    // "TrapFlow": idle -TrapHit-> done (and done -TrapHit-> done) through a one-second action.
    nrtools::PackDescription pd;
    // The parts of the pack refer to each other by position in these lists: text key 0 is
    // "TrapFlow", state key 0 is idle and state key 1 is done. Reordering a list without changing
    // the keys would wire the sequence differently.
    pd.texts = {"TrapFlow"};
    nrtools::PackAction action;
    action.duration = 1.0f;
    pd.actions = {action};
    nrtools::PackState idle, done;
    idle.transitions = {{UCrc32::HashString("TrapHit"), UCrc32::HashString("done"), nrtools::PackActionKey(0)}};
    done.transitions = idle.transitions; // a further hit while the action runs waits in the queue
    pd.states = {idle, done};
    nrtools::PackSystem system;
    system.initialState = UCrc32::HashString("idle");
    system.states = {{UCrc32::HashString("idle"), nrtools::PackStateKey(0)}, {UCrc32::HashString("done"), nrtools::PackStateKey(1)}};
    pd.systems = {system};
    nrtools::PackEngine engine;
    engine.name = nrtools::PackTextKey(0);
    engine.systems = {{UCrc32::HashString("flow"), nrtools::PackSystemKey(0)}};
    pd.engines = {engine};
    const std::vector<uint8_t> bytes = nrtools::WriteEventPack(pd);
    // aligned_alloc wants a size that is a multiple of the alignment, so the length is rounded up
    // to 16: 100 bytes would take 112. The copy and the block given to LoadPack keep the true
    // length. The test owns this memory and has to hold it until the pack is unloaded.
    auto* pack = static_cast<uint8_t*>(std::aligned_alloc(16, (bytes.size() + 15) & ~size_t(15)));
    std::memcpy(pack, bytes.data(), bytes.size());
    ASSERT_EQ(EventSequencer::LoadPack(UGroup::Block(pack, uint32_t(bytes.size())), 16), 1);
    GActivity* activity = Make<GActivity>(gbtest::Key("gt/activity"));
    activity->Start();
    ASSERT_NE(activity->GetSequencer(), nullptr);
    EventSequencer::System* flow = activity->GetSequencer()->GetSystem(0);
    ASSERT_NE(flow, nullptr);
    // Deliver whatever starting the activity queued before checking that the flow is idle.
    // Otherwise the later IsRunning check could not be credited to the trigger's stimulus.
    Drain();
    ASSERT_FALSE(flow->IsRunning());

    GTrigger* gate = MakeTrigger("gt/gate");
    GtObject car, other;
    const uint32_t key = gate->GetKey();
    // The world's report arrives as EGTriggerInternal {trigger key} with the object and the pass.
    EventSys::Post<EGTriggerInternal>(0, key, car.handle, 1u);
    Drain();
    EXPECT_EQ(gate->GetOccupants(), (std::vector<HSIMABLE>{car.handle}));
    EXPECT_TRUE(flow->IsRunning()) << "the stimulus reached the running activity's sequence";
    std::vector<GtMessage> got = recorder.Take();
    // Sorting makes this comparison independent of delivery order. Messages compare by type name
    // first, so MTriggerEnter comes before MTriggerInside. The next comparison is left unsorted on
    // purpose of its order: entry comes before inside for a new object.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<GtMessage>{{"MTriggerEnter", key, car.handle}, {"MTriggerInside", key, car.handle}}));

    EventSys::Post<EGTriggerInternal>(0, key, car.handle, 1u);
    // Pass 1 reports an object inside and pass 2 reports it leaving. Calling OnTrigger directly
    // leads to the same occupant list and messages as the posted event does for the car.
    gate->OnTrigger(&other, 1);
    Drain();
    EXPECT_EQ(gate->GetOccupants(), (std::vector<HSIMABLE>{car.handle, other.handle}));
    // The first hit started the one-second action, so a further TrapHit has to wait in the queue.
    // One waiting entry means only the new object posted a stimulus; had the car's repeated report
    // posted one too, the second slot would be filled.
    EXPECT_EQ(flow->pending[0], UCrc32::HashString("TrapHit")) << "the second object's stimulus waits";
    EXPECT_EQ(flow->pending[1], 0u) << "the repeated report posted no stimulus";
    got = recorder.Take();
    EXPECT_EQ(got, (std::vector<GtMessage>{{"MTriggerInside", key, car.handle},
                                           {"MTriggerEnter", key, other.handle},
                                           {"MTriggerInside", key, other.handle}}));

    // Exits keep the order of the rest; an object that was never inside still sends the exit.
    gate->OnTrigger(&car, 2);
    GtObject stranger;
    gate->OnTrigger(&stranger, 2);
    // A report without an object changes nothing: the occupant list and the messages below show
    // only the car's and the stranger's exits.
    gate->OnTrigger(nullptr, 1);
    Drain();
    EXPECT_EQ(gate->GetOccupants(), (std::vector<HSIMABLE>{other.handle}));
    EXPECT_EQ(recorder.Take(), (std::vector<GtMessage>{{"MTriggerExit", key, car.handle}, {"MTriggerExit", key, stranger.handle}}));
    gate->ResetOccupants();
    Drain();
    EXPECT_TRUE(gate->GetOccupants().empty());
    EXPECT_TRUE(recorder.Take().empty()) << "emptied without exit messages";

    // A trigger without the exit switch exits quietly; an unknown entry message sends nothing.
    GTrigger* quiet = MakeTrigger("gt/quiet");
    quiet->OnTrigger(&car, 1);
    quiet->OnTrigger(&car, 2);
    Drain();
    EXPECT_EQ(recorder.Take(), (std::vector<GtMessage>{{"MTriggerInside", quiet->GetKey(), car.handle}}));

    // The order matters here: the activity running the sequence stops first, then the pack is
    // unloaded by its address, and only then is its memory freed.
    activity->Stop();
    EventSequencer::UnloadPack(pack, 16);
    std::free(pack);
}

// A car destroyed inside the trigger leaves with no exit report; a new car made in its place in
// memory is another car all the same: it enters (its entry message goes out) and the trigger
// holds the new car, not the destroyed one.
TEST_F(GTriggerTest, ACarDestroyedInsideIsNotTakenForTheNewCarMadeInItsPlace)
{
    GTrigger* gate = MakeTrigger("gt/gate");
    const uint32_t key = gate->GetKey();
    // Building both cars in one buffer forces them to share an address, which ordinary allocation
    // would not promise. Occupants are therefore told apart by handle; a comparison by address
    // would take the second car for a repeated report and send no entry message.
    alignas(GtObject) unsigned char storage[sizeof(GtObject)];
    auto* first = new (storage) GtObject;
    const HSIMABLE gone = first->handle;
    auto sorted = [](std::vector<GtMessage> got) {
        std::sort(got.begin(), got.end());
        return got;
    };
    gate->OnTrigger(first, 1);
    Drain();
    EXPECT_EQ(sorted(recorder.Take()), (std::vector<GtMessage>{{"MTriggerEnter", key, gone}, {"MTriggerInside", key, gone}}));
    first->~GtObject();
    auto* second = new (storage) GtObject;
    // These two checks confirm the premise of the test, same address but different handle. Without
    // them the expectations below could pass for the wrong reason.
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    ASSERT_NE(second->handle, gone);
    gate->OnTrigger(second, 1);
    Drain();
    EXPECT_EQ(sorted(recorder.Take()),
              (std::vector<GtMessage>{{"MTriggerEnter", key, second->handle}, {"MTriggerInside", key, second->handle}}))
        << "the new car was taken for the destroyed one";
    // No exit was reported for the destroyed car, so its handle is still listed, ahead of the new
    // one because entries are appended.
    EXPECT_EQ(gate->GetOccupants(), (std::vector<HSIMABLE>{gone, second->handle}));
    // Its exit takes the new car out; the destroyed one stays until the trigger is reset.
    gate->OnTrigger(second, 2);
    Drain();
    EXPECT_EQ(gate->GetOccupants(), (std::vector<HSIMABLE>{gone}));
    // The object lives in raw bytes, so its destructor has to be called by hand; leaving the scope
    // would not run it.
    second->~GtObject();
}

TEST_F(GTriggerTest, EntryMessageFieldsAreFilledInPlaceAndAnOversizedTypeSendsNothing)
{
    using GameCore::Lua::MessageDescriptor;
    using GameCore::Lua::MessageFieldDescriptor;
    const MessageDescriptor* enter = GameCore::Lua::FindMessageDescriptor(UCrc32::HashString("MTriggerEnter"));
    ASSERT_NE(enter, nullptr);
    alignas(8) uint8_t buffer[GTrigger::kEnterMessageBytes];
    // The buffer starts out non-zero so that a zero in its last byte proves the builder cleared
    // it.
    std::memset(buffer, 0xEE, sizeof buffer);
    ASSERT_TRUE(GTrigger::BuildEnterMessage(*enter, 0x1234, 77, buffer, sizeof buffer));
    uint32_t words[4];
    std::memcpy(words, buffer, sizeof words);
    EXPECT_EQ(words[0], enter->type);
    EXPECT_EQ(words[1], GameCore::Lua::PostOffice::kGameplayPort);
    EXPECT_EQ(words[2], 0x1234u);
    EXPECT_EQ(words[3], 77u);
    EXPECT_EQ(buffer[sizeof buffer - 1], 0) << "the rest of the buffer is zeroed";

    // Fields of the wrong type or name stay zero; a field beyond the buffer refuses the message.
    const MessageFieldDescriptor fields[] = {
        {0x74391CC5u, UCrc32::HashString("fOther"), 0, 4, 16, "Other"},
        {0x12345678u, UCrc32::HashString("fSender"), 0, 4, 20, "Sender"},
        {0xCC99EF72u, UCrc32::HashString("fElement"), 0, 4, 24, "Element"},
        {0x272CD66Du, UCrc32::HashString("fBlob"), 0, 1010, 28, "Blob"},
    };
    // Only the first three fields count at this point, which keeps the large fourth one out of the
    // build. A field is filled only when both its type and its name match: fSender with a foreign
    // type stays zero, while fElement receives 6.
    MessageDescriptor type{0xABCD0001u, "MGtWide", 3, nullptr, 3, fields, 28, nullptr, nullptr, 28};
    ASSERT_TRUE(GTrigger::BuildEnterMessage(type, 5, 6, buffer, sizeof buffer));
    // Field offsets in the descriptor run 8 ahead of offsets in this buffer, so the fields at 16,
    // 20 and 24 are found at bytes 8, 12 and 16.
    std::memcpy(words, buffer + 8, 12);
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(words[2], 6u);
    type.fieldCount = 4; // 20 + 1,010 bytes: past the 1,024-byte buffer
    // Filling the buffer again shows that a refused message is rejected before anything is
    // written, not half way through.
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_FALSE(GTrigger::BuildEnterMessage(type, 5, 6, buffer, sizeof buffer));
    EXPECT_EQ(buffer[0], 0xEE) << "nothing was built";
    // Offset 36 is byte 28 of the buffer, and 28 + 996 is exactly 1,024, which is accepted. One
    // byte more makes 1,025 and is refused.
    MessageFieldDescriptor exact[] = {{0x272CD66Du, UCrc32::HashString("fBlob"), 0, 996, 36, "Blob"}};
    MessageDescriptor fits{0xABCD0002u, "MGtExact", 3, nullptr, 1, exact, 1024, nullptr, nullptr, 1032};
    EXPECT_TRUE(GTrigger::BuildEnterMessage(fits, 5, 6, buffer, sizeof buffer)) << "exactly 1,024 bytes fit";
    exact[0].size = 997;
    fits.size = 1025;
    EXPECT_FALSE(GTrigger::BuildEnterMessage(fits, 5, 6, buffer, sizeof buffer));
}

TEST_F(GTriggerTest, CheckpointStaysOutOfTheWorldUntilAnActivityActivatesIt)
{
    GTrigger* checkpoint = MakeTrigger("gt/kind/checkpoint");
    // The mask drops the low three bits, leaving the kind bits to compare.
    EXPECT_EQ(checkpoint->GetFlags() & 0xFFF8u, GTrigger::kCheckpoint | GTrigger::kBarrierPosts);
    EXPECT_FALSE(checkpoint->IsInWorld());
    EXPECT_FALSE(checkpoint->IsEnabled());
    EXPECT_EQ(checkpoint->GetWorldTrigger().flags & WTrigger::kEnabled, 0u);
    EXPECT_FALSE(world.IsRegistered(&checkpoint->GetWorldTrigger()));

    GActivity* a = Make<GActivity>(gbtest::Key("gt/activity"));
    GActivity* b = Make<GActivity>(gbtest::Key("gt/other"));
    // Each activity needs room for its connections before AppendConnection is called. The arrays
    // belong to the test, and one slot is enough for the single checkpoint connected here.
    GConnection aList[1], bList[1];
    a->SetConnectionStorage(aList, 1);
    b->SetConnectionStorage(bList, 1);
    ASSERT_TRUE(a->AppendConnection(1u << 8, checkpoint));
    ASSERT_TRUE(b->AppendConnection(1u << 8, checkpoint));
    a->Start();
    EXPECT_TRUE(checkpoint->IsInWorld());
    EXPECT_TRUE(checkpoint->IsEnabled());
    EXPECT_NE(checkpoint->GetWorldTrigger().flags & WTrigger::kEnabled, 0u);
    EXPECT_TRUE(world.IsRegistered(&checkpoint->GetWorldTrigger()));
    b->Start();
    // The count goes 1, 2, 1, 0 over the two starts and two stops. The trigger registers when it
    // leaves zero and unregisters when it returns there, so the changes in between do not touch
    // the world.
    EXPECT_EQ(checkpoint->GetActivationCount(), 2);
    EXPECT_EQ(world.registered.size(), 1u) << "registered once";
    a->Stop();
    EXPECT_TRUE(checkpoint->IsInWorld()) << "two activations need two deactivations";
    b->Stop();
    EXPECT_FALSE(checkpoint->IsInWorld());
    EXPECT_FALSE(checkpoint->IsEnabled());
    EXPECT_EQ(checkpoint->GetWorldTrigger().flags & WTrigger::kEnabled, 0u);
    EXPECT_TRUE(world.registered.empty());

    // A cash kind is counted by activities but only shown outside them; ToggleShown flips it.
    GTrigger* pickup = MakeTrigger("gt/kind/pickup");
    pickup->AddActivation(true);
    EXPECT_EQ(pickup->GetActivationCount(), 1);
    EXPECT_FALSE(pickup->IsInWorld());
    GTrigger::ToggleShown(pickup, true);
    EXPECT_TRUE(pickup->IsInWorld());
    EXPECT_TRUE(pickup->IsShownOnHud());
    // The argument is true in both calls although the second one hides the trigger, so it does not
    // name the wanted state. The current state decides the direction.
    GTrigger::ToggleShown(pickup, true);
    EXPECT_FALSE(pickup->IsInWorld());
    EXPECT_FALSE(pickup->IsShownOnHud());
    EXPECT_EQ(pickup->GetIcon()->flags & (IconMarker::kVisibleBits | IconMarker::kHighlighted), 0);
    EXPECT_EQ(pickup->GetActivationCount(), 1) << "toggling leaves the count alone";
    // A null trigger is accepted and ignored.
    GTrigger::ToggleShown(nullptr, true);
}

TEST_F(GTriggerTest, KindsComeFromTheFirstMatchingTemplateWithTheirIcons)
{
    GIconMarkers& icons = GManager::Get()->GetIcons();
    // The checkpoint and the three 0x1000 kinds are the rows that start disabled. The online and
    // pickup rows share icon kind 17 and colour and are told apart by the icon name alone.
    struct Case {
        const char* name;
        uint16_t kind;
        int icon; // -1: none
        uint32_t colour;
        const char* iconName;
        uint8_t iconFlags;
        bool enabledAtStart;
    } cases[] = {
        {"gt/kind/carlot", 0x2000, 9, 0xFF00A0C6, "MINIMAP_ICON_CAR_LOT", 3, true},
        {"gt/kind/chopshop", 0x4000, 10, 0xFFF0C000, "MINIMAP_ICON_CHOP_SHOP", 3, true},
        {"gt/kind/safehouse", 0x8000, 8, 0xFF66BA44, "MINIMAP_ICON_SAFE_HOUSE", 3, true},
        {"gt/kind/trap", 0x100, 13, 0xFFF29010, "MINIMAP_ICON_SPEEDTRAP", 3, true},
        {"gt/kind/hiddentrap", 0x100, 14, 0xFFF29010, "MINIMAP_ICON_SPEEDTRAP", 0x42, true},
        {"gt/kind/finish", 0x400, -1, 0, "", 0, true},
        {"gt/kind/encounter", 0x400, -1, 0, "", 0, true},
        {"gt/kind/checkpoint", 0x810, 16, 0xFFF29010, "MINIMAP_ICON_CHECKPOINT", 3, false},
        {"gt/kind/online", 0x1000, 17, 0xFFFFFFFF, "MINIMAP_ICON_ONLINE_HOUSE", 0, false},
        {"gt/kind/pickup", 0x1000, 17, 0xFFFFFFFF, "MINIMAP_ICON_DOLLAR_SIGN", 0, false},
        {"gt/kind/cash", 0x1000, -1, 0, "", 0, false},
        // Without event parameters an event trigger has no icon.
        {"gt/kind/engage", 0x200, -1, 0, "", 0, true},
    };
    for (const Case& c : cases) {
        // Triggers made for earlier rows stay alive with their icons, so the count is taken afresh
        // before each new trigger.
        const uint32_t before = icons.GetCount();
        GTrigger* t = MakeTrigger(c.name);
        EXPECT_EQ(t->GetFlags() & 0xFFF8u, c.kind) << c.name;
        EXPECT_EQ(t->GetTriggerFlags() & 0xFFF8u, c.kind) << c.name;
        EXPECT_EQ((t->GetWorldTrigger().flags & WTrigger::kEnabled) != 0, c.enabledAtStart) << c.name;
        if (c.icon < 0) {
            EXPECT_EQ(t->GetIcon(), nullptr) << c.name;
            EXPECT_EQ(t->GetWorldIconRecord(), nullptr) << c.name;
            EXPECT_EQ(icons.GetCount(), before) << c.name;
            continue;
        }
        IconMarker* icon = t->GetIcon();
        ASSERT_NE(icon, nullptr) << c.name;
        EXPECT_EQ(icons.GetCount(), before + 1) << c.name;
        EXPECT_EQ(icon->kind, c.icon) << c.name;
        EXPECT_EQ(icon->colour, c.colour) << c.name;
        EXPECT_EQ(icon->iconName, bStringHash(c.iconName)) << c.name;
        EXPECT_EQ(icon->flags, c.iconFlags) << c.name;
        EXPECT_EQ(icon->heading, 0) << c.name;
        EXPECT_EQ(t->GetWorldIconRecord()[0], c.icon) << "the record's first byte is the icon kind";
    }
    // The icon keeps the authored position; the trigger's destruction removes it.
    GTrigger* lot = static_cast<GTrigger*>(GRuntimeInstance::FindTrigger(gbtest::Key("gt/kind/carlot")));
    // The trigger itself turns an authored (x, y, z) into (-y, z, x), which would make (10, 20,
    // 30) into (-20, 30, 10). The icon skips that conversion, so code comparing the two positions
    // has to convert one of them.
    EXPECT_EQ(lot->GetIcon()->position[0], 10.0f);
    EXPECT_EQ(lot->GetIcon()->position[2], 30.0f);
    const uint32_t count = icons.GetCount();
    const IconMarker* icon = lot->GetIcon();
    Delete(lot);
    EXPECT_EQ(icons.GetCount(), count - 1);
    EXPECT_EQ(icons.IndexOf(icon), -1);
}

TEST_F(GTriggerTest, PostsAreBuiltOnSwitchingOnSuppressedWhileOccupiedAndDestroyedOnSwitchingOff)
{
    GTrigger* finish = MakeTrigger("gt/posts");
    EXPECT_TRUE(renderer.effects.empty());
    // Drop anything logged while the trigger was made, so the next Take holds only what Activate
    // did.
    log.Take();
    finish->Activate();
    const uint32_t fx = UCrc32::HashString("fx_post");
    char createEffect[48], createModel[48];
    std::snprintf(createEffect, sizeof createEffect, "CreateEffect(%08X,08040000)", fx);
    std::snprintf(createModel, sizeof createModel, "CreateModel(%08X)", UCrc32::HashString("post_model"));
    // Registration comes first. Each post then gets its effect, stopped at once, and its model,
    // and the models are shown only after both posts exist.
    EXPECT_EQ(log.Take(), (Lines{"Register", createEffect, "effect0.Stop", createModel, createEffect, "effect1.Stop",
                                 createModel, "model0.Show", "model1.Show"}));
    // Two posts at the position +- (up x direction) x 2: the direction is +z, so +-x.
    ASSERT_TRUE(finish->HasPost(0) && finish->HasPost(1));
    EXPECT_FLOAT_EQ(finish->GetPostPoint(0).x, -2.0f);
    EXPECT_FLOAT_EQ(finish->GetPostPoint(1).x, 2.0f);
    EXPECT_FLOAT_EQ(renderer.effects[1]->at.x, 2.0f);

    // Showing starts the effects and grounds the posts.
    finish->RefreshPosts();
    log.Take();
    // Effects are numbered in order of creation. The refresh replaced effects 0 and 1 with new
    // ones, so post 0 now holds effect 2, and models 2 and 3 appear in the log from here on.
    EXPECT_EQ(finish->GetPostEffect(0), renderer.effects[2].get());
    GtObject car;
    finish->OnTrigger(&car, 1);
    EXPECT_NE(finish->GetFlags() & GTrigger::kPostsSuppressed, 0) << "the first occupant suppresses the posts";
    EXPECT_EQ(log.Take(), (Lines{"effect2.Stop", "effect3.Stop"}));
    finish->OnTrigger(&car, 2);
    EXPECT_EQ(finish->GetFlags() & GTrigger::kPostsSuppressed, 0);
    EXPECT_EQ(log.Take(), (Lines{"effect2.Stop", "effect3.Stop", "model2.Hide", "model3.Hide"}))
        << "the saved visuals flag (off) is applied again";

    // An effect that dies leaves its slot empty; switching off destroys the rest.
    renderer.effects[2]->Die();
    EXPECT_EQ(finish->GetPostEffect(0), nullptr);
    finish->SetEnabled(false);
    // Effect 2 has no lines here because its slot was emptied when it died; stopping or releasing
    // it again would touch an effect that has already ended. Effect 3 is stopped before it is
    // released.
    EXPECT_EQ(log.Take(), (Lines{"Unregister", "model2.Delete", "effect3.Stop", "effect3.Release", "model3.Delete"}));
    EXPECT_FALSE(finish->HasPost(0));
    EXPECT_EQ(finish->GetPostModel(1), nullptr);
}

TEST_F(GTriggerTest, BarrierPostsFollowTheGroundAndTheirSection)
{
    GTrigger* barrier = MakeTrigger("gt/barrier");
    barrier->Activate();
    EXPECT_FALSE(barrier->HasPost(0)) << "barrier posts wait for their section";
    IconMarker* icon = barrier->GetIcon();
    ASSERT_NE(icon, nullptr);
    // The icon's section decides which section change concerns this trigger: a change to 8 is
    // ignored, and 7 builds the posts.
    icon->visibleSection = 7;
    log.Take();
    GTrigger::OnSectionChanged(8, true);
    EXPECT_FALSE(barrier->HasPost(0));
    GTrigger::OnSectionChanged(7, true);
    ASSERT_TRUE(barrier->HasPost(0));
    // The trigger sits at height 0 while the test world's ground is at -2, so this height can only
    // come from the ground query.
    EXPECT_FLOAT_EQ(barrier->GetPostPoint(0).y, -2.0f) << "on the ground";
    // The last model is read while its post still exists, since removing the post deletes the
    // model.
    EXPECT_EQ(carRender.last->at.y, -2.0f);
    EXPECT_TRUE(carRender.last->visible);
    EXPECT_EQ(icon->flags & IconMarker::kVisibleBits, IconMarker::kVisibleBits);
    // Its first occupant's exit hides the icon and removes the posts.
    GtObject car;
    barrier->OnTrigger(&car, 1);
    barrier->OnTrigger(&car, 2);
    EXPECT_FALSE(barrier->HasPost(0));
    EXPECT_EQ(icon->flags & IconMarker::kVisibleBits, 0);
    // Removal after an exit is not final: the next time the section appears, the posts are built
    // again.
    GTrigger::OnSectionChanged(7, true);
    ASSERT_TRUE(barrier->HasPost(0));
    GTrigger::OnSectionChanged(7, false);
    EXPECT_FALSE(barrier->HasPost(0));
    EXPECT_EQ(icon->flags & IconMarker::kVisibleBits, 0);
    // Without ground under the post nothing is shown.
    world.hasGround = false;
    icon->SetFlags(IconMarker::kVisibleBits, false);
    GTrigger::OnSectionChanged(7, true);
    EXPECT_EQ(icon->flags & IconMarker::kVisibleBits, 0);
    barrier->RefreshPosts();
    EXPECT_FALSE(barrier->HasPost(0)) << "a refresh builds barrier posts only on the ground";
    // ResetAll clears every trigger's posts and occupants.
    world.hasGround = true;
    barrier->RefreshPosts();
    // An occupant is added so that ResetAll has both posts and a list entry to clear.
    barrier->OnTrigger(&car, 1);
    GTrigger::ResetAll();
    EXPECT_FALSE(barrier->HasPost(0));
    EXPECT_TRUE(barrier->GetOccupants().empty());
    // Game.SpawnIcons: the barrier triggers rebuild their posts through the gameplay seam.
    Gameplay gameplay;
    gameplay.RefreshWorldModels(GTrigger::kBarrierPosts);
    EXPECT_TRUE(barrier->HasPost(0));
}

TEST_F(GTriggerTest, IconShowsOnTheHudOnlyInTheWorldWithBothBits)
{
    GTrigger* lot = MakeTrigger("gt/kind/carlot");
    EXPECT_FALSE(lot->IsShownOnHud()) << "not yet in the world";
    lot->Activate();
    EXPECT_TRUE(lot->IsShownOnHud());
    lot->HideIcon();
    EXPECT_FALSE(lot->IsShownOnHud());
    lot->ShowIcon();
    EXPECT_TRUE(lot->IsShownOnHud());
    // Clearing one of the two bits is enough to take the icon off the HUD, even though the trigger
    // stays in the world.
    lot->GetIcon()->SetFlags(IconMarker::kShown2, false);
    EXPECT_FALSE(lot->IsShownOnHud());
    GTrigger* cash = MakeTrigger("gt/kind/cash");
    cash->ShowIcon(); // no icon: nothing
    EXPECT_FALSE(cash->IsShownOnHud());
    // Disabled triggers contain no point.
    GtObject car;
    // The point is the trigger's own authored position, and it is still rejected because this
    // trigger was never activated.
    EXPECT_FALSE(cash->IsPointInside(&car, bVector3{0, 0, 0}));
}

} // namespace
