/*
 * Loads small event packs into the sequencer and checks how bad content is treated. Damage to the
 * structure refuses the whole pack and leaves nothing registered, while a reference that leads
 * nowhere or an unregistered event type costs only that one item. SmallPack describes a pack, the
 * pack writer turns it into bytes, and Corruptible relocates those bytes and finds the positions
 * to overwrite before LoadPack sees them.
 */
#include "SequencerTestSupport.h"

#include "game/core/chunk/bChunk.h"
#include "game/core/group/UGroup.h"

#include <functional>

namespace {

using namespace seqtest;
using nrtools::PackActionKey;
using nrtools::PackEngineKey;
using nrtools::PackListKey;
using nrtools::PackStateKey;
using nrtools::PackSystemKey;
using nrtools::PackTextKey;

constexpr uint32_t kStrs = 0x53747273;
constexpr uint32_t kRecords = 0x5265636F;

// One engine "Car" with idle -go-> done through an action with one list.
nrtools::PackDescription SmallPack(uint32_t goAction = PackActionKey(0))
{
    nrtools::PackDescription d;
    d.texts = {"Car", "zero"};
    d.lists = {List(7, PackTextKey(1))};
    nrtools::PackAction a;
    a.duration = 1.0f;
    a.timed = {{0.0f, PackListKey(0)}};
    d.actions = {a};
    nrtools::PackState idle, done;
    // The action key comes from the caller, so a test can aim the transition at something that is
    // not an action while action 0 stays in the pack.
    idle.transitions = {{kGo, kDone, goAction}};
    d.states = {idle, done};
    nrtools::PackSystem s;
    s.initialState = kIdle;
    s.states = {{kIdle, PackStateKey(0)}, {kDone, PackStateKey(1)}};
    d.systems = {s};
    nrtools::PackEngine e;
    e.name = PackTextKey(0);
    e.systems = {{kBody, PackSystemKey(0)}};
    d.engines = {e};
    return d;
}

// A pack relocated in place, with the positions of its records at hand for corrupting them.
struct Corruptible {
    // The bytes are relocated here, before the records are searched, and LoadPack later gets the
    // same relocated block. The fixture's Load passes freshly written bytes instead, so LoadPack
    // has to accept both.
    Corruptible() : bytes(nrtools::WriteEventPack(SmallPack())), block(bytes.Block())
    {
        UGroup::Relocate(block, 16);
        records = UGroup::FindChild(block, 16, kRecords);
    }
    // Position of the leaf record with `key` (in the root or the record node).
    uint32_t Leaf(uint32_t key) const
    {
        // A root search that stops at ItemsEnd found nothing, and only then is the record node
        // tried. The second result is returned unchecked, so the key must exist in one of the two
        // nodes.
        uint32_t at = UGroup::FindItem(block, 16, key);
        if (at == UGroup::ItemsEnd(block, 16))
            at = UGroup::FindItem(block, records, key);
        return at;
    }
    uint32_t Data(uint32_t key) const { return UGroup::ItemData(block, Leaf(key)); }
    void Put(uint32_t position, uint32_t value) const { block.WriteWord(position, value); }

    // Declared before block because members are built in this order and block is made from these
    // bytes.
    PackBytes bytes;
    UGroup::Block block;
    uint32_t records;
};

class EventPackTest : public SequencerTest {};

TEST_F(EventPackTest, MalformedPacksAreRefusedWithAMessage)
{
    // Each case damages a pack that was well formed until then, so a refusal can be put down to
    // that one change. The last case cuts the size to 24, which leaves 8 bytes from the root at
    // 16, and makes the block anew from that size.
    struct Case {
        const char* name;
        std::function<void(Corruptible&)> corrupt;
    } cases[] = {
        {"engine system count", [](Corruptible& c) { c.Put(c.Data(PackEngineKey(0)) + 4, 0x40000000); }},
        {"system state count", [](Corruptible& c) { c.Put(c.Data(PackSystemKey(0)) + 4, 0xFFFFFFFF); }},
        {"state transition count", [](Corruptible& c) { c.Put(c.Data(PackStateKey(0)), 0x20000000); }},
        {"action list counts", [](Corruptible& c) {
             c.Put(c.Data(PackActionKey(0)) + 4, 0xFFFFFFFF);
             c.Put(c.Data(PackActionKey(0)) + 8, 0xFFFFFFFF);
         }},
        {"event list entry count", [](Corruptible& c) { c.Put(c.Data(PackListKey(0)), 0x01000000); }},
        {"event record offset", [](Corruptible& c) { c.Put(c.Data(PackListKey(0)) + 16 + 8, 0x7FFFFFF0); }},
        {"event record type", [](Corruptible& c) {
             uint32_t offset = 0;
             // List entries start 16 bytes into the list's data, and the word at entry + 8 is the
             // record's distance from the entry itself. The record opens with its event type key,
             // which is the word overwritten below.
             const uint32_t entry = c.Data(PackListKey(0)) + 16;
             c.block.ReadWord(entry + 8, offset);
             c.Put(entry + offset, 0x12345678);
         }},
        {"leaf data outside the pack", [](Corruptible& c) { c.Put(c.Leaf(PackStateKey(1)) + 12, 0xFFFFFF00); }},
        {"name without an end", [](Corruptible& c) {
             // The name is about to start at the pack's last byte, and a non-zero value there
             // leaves it no terminator inside the pack.
             c.bytes.data[c.bytes.size - 1] = 'x';
             c.Put(c.Leaf(PackTextKey(0)) + 12, c.bytes.size - 1);
         }},
        {"string block longer than the pack", [](Corruptible& c) { c.Put(c.Leaf(kStrs) + 4, 0xFFFFFF00); }},
        {"string block without its last end", [](Corruptible& c) {
             // The length sits above the low eight bits of this word. Taking 1 << 8 away lowers it
             // by one and keeps the low bits, so the block stops short of its final terminator.
             uint32_t flags = 0;
             c.block.ReadWord(c.Leaf(kStrs) + 4, flags);
             c.Put(c.Leaf(kStrs) + 4, flags - (1u << 8));
         }},
        {"node with too many children", [](Corruptible& c) { c.Put(16 + 4, 0xFFFFFFE0); }},
        {"root outside the pack", [](Corruptible& c) { c.bytes.size = 24; c.block = c.bytes.Block(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Corruptible pack;
        ASSERT_NE(pack.records, UGroup::kNone);
        c.corrupt(pack);
        Capture capture;
        EXPECT_EQ(EventSequencer::LoadPack(pack.block, 16), -1);
        EXPECT_NE(capture.text.find("EventSequencer: pack refused"), std::string::npos) << capture.text;
        // A refusal must leave no trace: no definition, no strings, and no registered pack for
        // UnloadPack to find, hence its -1.
        EXPECT_EQ(EventSequencer::FindDefinition(UCrc32::HashString("Car")), nullptr);
        EXPECT_EQ(EventSequencer::DictionarySize(), 0u);
        EXPECT_EQ(EventSequencer::UnloadPack(pack.bytes.data, 16), -1);
    }
    // The untouched pack loads.
    Corruptible good;
    EXPECT_EQ(EventSequencer::LoadPack(good.block, 16), 1);
    EXPECT_EQ(EventSequencer::UnloadPack(good.bytes.data, 16), 1);
}

TEST_F(EventPackTest, MissingReferencesBecomeNone)
{
    struct Case {
        const char* name;
        uint32_t goAction;
    } cases[] = {
        {"key of no leaf", PackActionKey(0x99)},
        {"leaf of another kind", PackStateKey(0)},
        {"none", 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Load(SmallPack(c.goAction)), 1);
        const auto* car = EventSequencer::FindDefinition(UCrc32::HashString("Car"));
        ASSERT_NE(car, nullptr);
        const EventSequencer::Transition* go = car->systems[0]->FindState(kIdle)->FindTransition(kGo);
        ASSERT_NE(go, nullptr);
        EXPECT_EQ(go->action, nullptr);
        // A transition without an action moves straight to its target, firing nothing.
        EventSequencer::Engine* e = Create("Car", 0.0f, 1.0f);
        EXPECT_TRUE(e->Input(kGo, 0.0f, nullptr, EventSequencer::kInputWait));
        EXPECT_EQ(e->FindSystem(kBody)->stateKey, kDone);
        EXPECT_EQ(Tags(), "");
        Release(e);
        // Unloaded inside the loop because the next round brings its own "Car". The bytes stay in
        // loaded, and TearDown frees them.
        EXPECT_EQ(EventSequencer::UnloadPack(loaded.back()->data, 16), 1);
    }
}

TEST_F(EventPackTest, EventTypesMissingFromTheRegistryAreSkipped)
{
    nrtools::PackDescription d = SmallPack();
    nrtools::PackEvent unknown;
    unknown.typeKey = UCrc32::Constant("ENoSuchEvent");
    nrtools::PutLE32(unknown.record, unknown.typeKey);
    // The unknown event goes in front of the known one, so tag 7 can fire only if the loader drops
    // the single entry and keeps the rest of the list.
    d.lists[0].events.insert(d.lists[0].events.begin(), unknown);
    ASSERT_EQ(Load(d), 1);
    EventSequencer::Engine* e = Create("Car", 0.0f, 1.0f);
    e->Input(kGo, 0.0f, nullptr, EventSequencer::kInputWait);
    EXPECT_EQ(Tags(), "7 ");
}

TEST_F(EventPackTest, ShortPackChunkIsRefusedAndTheStreamGoesOn)
{
    nrtools::ChunkWriter w;
    // The bad chunk comes first, so "Car" is found afterwards only if the loader moves on past the
    // refusal. Unloading the stream then meets a chunk that never became a pack.
    w.Chunk(EventSequencer::kPackChunkId, std::vector<uint8_t>(20, 0));
    nrtools::WriteEventPackChunk(w, SmallPack());
    PackBytes stream(w.Bytes());
    Capture capture;
    bLoadChunks(stream.data, stream.size, "packs");
    EXPECT_NE(capture.text.find("too short"), std::string::npos);
    EXPECT_NE(EventSequencer::FindDefinition(UCrc32::HashString("Car")), nullptr);
    bUnloadChunks(stream.data, stream.size, "packs", false);
    EXPECT_EQ(EventSequencer::FindDefinition(UCrc32::HashString("Car")), nullptr);
}

} // namespace
