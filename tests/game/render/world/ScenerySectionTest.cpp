/*
 * Checks what loading and unloading a scenery section does to the tables around it: shared models,
 * section lookups, group toggles, descriptors, ad placements and hooks. A case describes a pack,
 * writes it to chunk bytes and loads it through an object whose destructor unloads it again. Inner
 * braces therefore mark the point where a section is gone and counts should be back at their
 * starting value. Toggles and descriptors are loaded before the section that refers to them, and
 * go after it. There is no fixture, so cases that install hooks or an ad manager put them back
 * themselves.
 */
#include "game/render/world/ScenerySection.h"

#include "formats/SceneryWriter.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/device/grade/AdVisibility.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

// A loaded chunk stream: loads on construction, unloads on destruction.
struct SceneryLoadedStream {
    std::vector<uint8_t> bytes;
    // Makes Unload harmless to repeat: after an early call the destructor finds false and does not
    // unload the bytes a second time.
    bool loaded = false;
    explicit SceneryLoadedStream(std::vector<uint8_t> b) : bytes(std::move(b))
    {
        bLoadChunks(bytes.data(), bytes.size(), "scenery test");
        loaded = true;
    }
    void Unload()
    {
        if (loaded)
            bUnloadChunks(bytes.data(), bytes.size(), "scenery test", false);
        loaded = false;
    }
    ~SceneryLoadedStream() { Unload(); }
};

std::vector<uint8_t> SceneryPackBytes(const nrtools::SceneryPackDesc& pack)
{
    nrtools::ChunkWriter w;
    nrtools::WriteSceneryPack(w, pack);
    return w.Take();
}

// Logs calls as "+name:key" and "-name:key" in the order they arrive, so one comparison covers
// which elements were registered or removed and in what sequence.
struct SceneryAdRecorder : IGAManager {
    std::vector<std::string> log;
    std::vector<IGAAdElement> elements; // a copy of each registered element (none: null)
    void RegisterAdElement(const char* name, uint32_t key, const IGAAdElement* element, int) override
    {
        log.push_back("+" + std::string(name) + ":" + std::to_string(key));
        if (element != nullptr)
            elements.push_back(*element);
    }
    void UnregisterAdElement(const char* name, uint32_t key) override
    {
        log.push_back("-" + std::string(name) + ":" + std::to_string(key));
    }
};

} // namespace

// The first info names one hash four times and the second names one hash once, so five non-zero
// hashes must cost two models.
TEST(ScenerySection, EqualHashesShareOneModelFreedOnce)
{
    const int before = SceneryModelsInUse();
    nrtools::SceneryPackDesc pack;
    pack.sectionNumber = 2001;
    nrtools::SceneryInfoDesc same;
    same.modelHashes = {0x1234u, 0x1234u, 0x1234u, 0x1234u};
    nrtools::SceneryInfoDesc onlyOne;
    onlyOne.modelHashes = {0, 0x55u, 0, 0};
    pack.infos = {same, onlyOne};
    pack.instances.resize(1);
    {
        SceneryLoadedStream s(SceneryPackBytes(pack));
        ScenerySection* sec = GetScenerySection(2001);
        ASSERT_NE(sec, nullptr);
        EXPECT_EQ(sec->loaded, 1);
        const SceneryInfo& a = sec->infos[0];
        ASSERT_NE(a.models[0], nullptr);
        for (int j = 1; j < 4; ++j)
            EXPECT_EQ(a.models[j], a.models[0]);
        // The shared model reports the first level that named it.
        EXPECT_EQ(SceneryModelLevel(a.models[0]), 0);
        // Only a level-1 hash: drawn at levels 0, 1 and 2, not 3.
        const SceneryInfo& b = sec->infos[1];
        ASSERT_NE(b.models[1], nullptr);
        EXPECT_EQ(b.models[0], b.models[1]);
        EXPECT_EQ(b.models[2], b.models[1]);
        EXPECT_EQ(b.models[3], nullptr);
        // Levels 0 and 2 of the second info borrow the level-1 model and create none of their own,
        // which keeps the total at two.
        EXPECT_EQ(SceneryModelsInUse(), before + 2);
    }
    // An exact return to the starting count rules out both a leaked model and a second release of
    // the shared one.
    EXPECT_EQ(SceneryModelsInUse(), before);
    EXPECT_EQ(GetScenerySection(2001), nullptr);
}

// Loads the same pack twice, first with no free models and then with the pool refilled. Hash 0x77
// binds the second time, while the sky hash stays unbound, which separates the two reasons for an
// empty level.
TEST(ScenerySection, SkyHashesAreNotBoundAndAnEmptyPoolLeavesLevelsEmpty)
{
    nrtools::SceneryPackDesc pack;
    pack.sectionNumber = 2002;
    nrtools::SceneryInfoDesc sky;
    sky.modelHashes = {0xbe43edbbu, 0, 0x77u, 0};
    pack.infos = {sky};
    std::vector<eModel*> filler;
    // Takes models until the pool returns null. The pointers are collected so that every one can
    // be given back before the second load.
    while (eModel* m = eNewModel(0))
        filler.push_back(m);
    {
        SceneryLoadedStream s(SceneryPackBytes(pack));
        ScenerySection* sec = GetScenerySection(2002);
        ASSERT_NE(sec, nullptr);
        EXPECT_EQ(sec->infos[0].models[0], nullptr);
        EXPECT_EQ(sec->infos[0].models[2], nullptr);
    }
    for (eModel* m : filler)
        eDeleteModel(m);
    {
        SceneryLoadedStream s(SceneryPackBytes(pack));
        ScenerySection* sec = GetScenerySection(2002);
        EXPECT_EQ(sec->infos[0].models[0], nullptr);
        ASSERT_NE(sec->infos[0].models[2], nullptr);
        EXPECT_EQ(sec->infos[0].models[2]->GetNameHash(), 0x77u);
    }
}

// Both packs use hash 0x999 and differ in section number and instance id, so finding id 42 shows
// that the search reached section 25004 first.
TEST(ScenerySection, ZSectionsComeFirstInTheLookups)
{
    nrtools::SceneryPackDesc a;
    a.sectionNumber = 3004;
    nrtools::SceneryInfoDesc info;
    info.modelHashes = {0x999u, 0, 0, 0};
    a.infos = {info};
    a.instances.resize(1);
    a.instances[0].id = 41;
    nrtools::SceneryPackDesc z = a;
    z.sectionNumber = 25004;
    z.instances[0].id = 42;
    SceneryLoadedStream sa(SceneryPackBytes(a));
    SceneryLoadedStream sz(SceneryPackBytes(z));
    // A lower bound, because the list is shared by the whole process.
    ASSERT_GE(LoadedScenerySections().size(), 2u);
    EXPECT_EQ(LoadedScenerySections().front()->sectionNumber, 25004);
    SceneryInstance* found = FindSceneryInstanceByModel(0x999u);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->id, 42);
    EXPECT_EQ(FindSceneryInfoByModel(0x999u), &GetScenerySection(25004)->infos[0]);
    // A lookup by id still reaches the section further back when the id exists nowhere in front.
    EXPECT_EQ(FindSceneryInstanceById(41), GetSceneryInstance(3004, 0));
    // The section has one instance, so index 0 is valid, while 1 and -1 lie just outside on either
    // side and give null.
    EXPECT_EQ(GetSceneryInstance(3004, 1), nullptr);
    EXPECT_EQ(GetSceneryInstance(3004, -1), nullptr);
}

// Bad references are dealt with one at a time while the section still loads: indices become -1,
// tree children are dropped, and links keep their place with a null pointer.
TEST(ScenerySection, BadIndicesFromContentAreRefusedAtLoad)
{
    nrtools::SceneryPackDesc pack;
    pack.sectionNumber = 2003;
    pack.infos.resize(1);
    pack.instances.resize(2);
    pack.instances[0].infoIndex = 5;      // past the infos
    pack.instances[0].precullGroup = 3;   // no bitmaps
    pack.instances[1].infoIndex = 0;
    pack.instances[1].precullGroup = 0;
    pack.precullBitmaps = {std::vector<uint8_t>(512, 0)};
    nrtools::SceneryTreeNodeDesc root;
    // Zero or more names an instance, and -n names node n. With two instances and two nodes, 7 and
    // -9 point at nothing, so 0, 1 and -1 are kept in that order.
    root.children = {0, 1, 7, -1, -9}; // instance 7 and node 9 do not exist
    nrtools::SceneryTreeNodeDesc leaf;
    // Minus zero is plain 0, so node 0 cannot be named as a child. This leaf is node 1, so -1
    // names the leaf itself, and a walk that followed it would not end.
    leaf.children = {-0, -1}; // a node naming itself or its parent is refused: 0 is instance 0
    pack.tree = {root, leaf};
    pack.links = {{1, 0}, {9, 0}, {0, 4}};
    // There is no toggle 500; the load has to get past this reference.
    pack.toggleRefs = {{500, 0}};
    SceneryLoadedStream s(SceneryPackBytes(pack));
    ScenerySection* sec = GetScenerySection(2003);
    ASSERT_NE(sec, nullptr);
    EXPECT_EQ(sec->instances[0].infoIndex, -1);
    EXPECT_EQ(sec->instances[0].precullGroup, -1);
    EXPECT_EQ(sec->instances[1].infoIndex, 0);
    EXPECT_EQ(sec->instances[1].precullGroup, 0);
    ASSERT_EQ(sec->tree.size(), 2u);
    ASSERT_EQ(sec->tree[0].childCount, 3);
    EXPECT_EQ(sec->tree[0].children[0], 0);
    EXPECT_EQ(sec->tree[0].children[1], 1);
    EXPECT_EQ(sec->tree[0].children[2], -1);
    ASSERT_EQ(sec->tree[1].childCount, 1); // -1 (its parent) dropped
    // Dropping a bad link would shift the ones behind it, so all three records remain. Link 1 has
    // no instance 9 and link 2 has no info 4.
    ASSERT_EQ(sec->links.size(), 3u);
    EXPECT_EQ(sec->links[0].instance, &sec->instances[1]);
    EXPECT_EQ(sec->links[0].info, &sec->infos[0]);
    EXPECT_EQ(sec->links[1].instance, nullptr);
    EXPECT_EQ(sec->links[2].info, nullptr);
}

// Tries one number below the range and two above it. The stream is still unloaded after every
// round, so unloading must also cope with a section that was not registered.
TEST(ScenerySection, SectionNumbersOutsideTheTablesAreRefused)
{
    for (int32_t number : {-1, 26000, 70000}) {
        nrtools::SceneryPackDesc pack;
        pack.sectionNumber = number;
        pack.infos.resize(1);
        SceneryLoadedStream s(SceneryPackBytes(pack));
        EXPECT_EQ(GetScenerySection(number), nullptr) << number;
    }
}

TEST(ScenerySection, TogglesApplyAtLoadAndMirrorTheInstance)
{
    nrtools::ChunkWriter tw;
    // Each record holds a section number, an instance index and a flag value. The toggles are
    // loaded first because the section applies them while it loads.
    nrtools::WriteSceneryGroupToggles(tw, {{2004, 0, 0x18}, {2004, 1, 0x800}, {2004, 1, 0x18}});
    SceneryLoadedStream toggles(tw.Take());
    ASSERT_EQ(GroupToggleCount(), 3);
    nrtools::SceneryPackDesc pack;
    pack.sectionNumber = 2004;
    pack.infos.resize(1);
    pack.instances.resize(2);
    pack.instances[0].flags = 0xab010000u | 0x1;
    pack.instances[1].flags = kSceneryMayMirror;
    // Reference 2 names instance 0, but toggle 2 holds instance 1: not applied.
    pack.toggleRefs = {{0, 0}, {1, 1}, {2, 0}};
    {
        SceneryLoadedStream s(SceneryPackBytes(pack));
        ScenerySection* sec = GetScenerySection(2004);
        ASSERT_NE(sec, nullptr);
        // The low 16 bits are replaced and the high 16 kept: 0xab010001 with toggle value 0x18
        // becomes 0xab010018, and the old low bit 0x1 is gone.
        EXPECT_EQ(sec->instances[0].flags, 0xab010018u);
        // No 0x18 appears here, which shows that mismatched reference 2 left instance 1 alone.
        EXPECT_EQ(sec->instances[1].flags, kSceneryMayMirror | kSceneryMirrored | 0x800u);
        // Mirroring negates the x axis of the rotation, and the flip back below restores it to 1.
        EXPECT_EQ(sec->instances[1].rotation[0].x, -1.0f);
        // Wanting the plain variant flips it back.
        EXPECT_EQ(SetGroupToggle(GetGroupToggle(1), 0, 0), 0);
        EXPECT_EQ(sec->instances[1].flags, kSceneryMayMirror);
        EXPECT_EQ(sec->instances[1].rotation[0].x, 1.0f);
        // 0xffe7 is every low bit except 0x18, so masking the toggle's 0x18 with it leaves 0 in
        // the low half while 0xab01 stays.
        EXPECT_EQ(SetGroupToggle(GetGroupToggle(0), 0xffe7, 0), 0);
        EXPECT_EQ(sec->instances[0].flags, 0xab010000u);
    }
    EXPECT_EQ(GetGroupToggle(5), nullptr);
}

TEST(ScenerySection, DescriptorsBindTheirModelsAndInfosFindThem)
{
    const int before = SceneryModelsInUse();
    nrtools::ChunkWriter dw;
    // The zero hash in the middle keeps its entry but gets no model, so three entries cost two
    // models.
    nrtools::WriteSceneryDescriptors(dw, {{0x10, 0, {0xa1, 0, 0xa2}}, {0x20, 0, {}}});
    auto bytes = dw.Take();
    {
        // Declared before the section's stream and thus unloaded after it, so the descriptor
        // outlives the info that points to it.
        SceneryLoadedStream d(bytes);
        const SceneryDescriptor* found = FindSceneryDescriptor(0x10);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->flags & 2, 2);
        ASSERT_EQ(found->entries.size(), 3u);
        EXPECT_NE(found->entries[0].model, nullptr);
        EXPECT_EQ(found->entries[1].model, nullptr);
        EXPECT_EQ(SceneryModelsInUse(), before + 2);
        nrtools::SceneryPackDesc pack;
        pack.sectionNumber = 2005;
        pack.infos.resize(2);
        pack.infos[0].descriptorKey = 0x10;
        pack.infos[1].descriptorKey = 0x30;
        SceneryLoadedStream s(SceneryPackBytes(pack));
        EXPECT_EQ(GetScenerySection(2005)->infos[0].descriptor, found);
        // Key 0x30 matches neither 0x10 nor 0x20, so the pointer stays null.
        EXPECT_EQ(GetScenerySection(2005)->infos[1].descriptor, nullptr);
    }
    EXPECT_EQ(FindSceneryDescriptor(0x10), nullptr);
    EXPECT_EQ(SceneryModelsInUse(), before);
}

// A placement leaves with the section named in its own record, not with the pack that brought it.
// Pack 2006 brings three, two of them naming 2006, so the one naming 9999 remains after the
// unload.
TEST(ScenerySection, AdPlacementsRegisterAndLeaveWithTheirSection)
{
    SceneryAdRecorder ads;
    Seam<IGAManager>::Install(&ads);
    ResetAdPlacements();
    nrtools::SceneryPackDesc pack;
    pack.sectionNumber = 2006;
    pack.infos.resize(1);
    pack.ads = {{2006, 7, "BOARD_A"}, {9999, 8, "ELSEWHERE"}, {2006, 9, "BOARD_B"}};
    // The renderer's list of placed ad elements (what the ad textures and measures go to) holds
    // each placement while it is placed.
    auto placed = [] {
        std::vector<std::string> names;
        for (size_t i = 0; i < eGetAdElementList().Count(); ++i)
            names.push_back(eGetAdElementList()[i].name);
        return names;
    };
    const size_t before = eGetAdElementList().Count();
    // The exact name lists compared below rely on starting from an empty element list.
    ASSERT_EQ(before, 0u);
    {
        SceneryLoadedStream s(SceneryPackBytes(pack));
        EXPECT_EQ(AdPlacementCount(), 3);
        EXPECT_EQ(placed(), (std::vector<std::string>{"BOARD_A", "ELSEWHERE", "BOARD_B"}));
        for (size_t i = 0; i < eGetAdElementList().Count(); ++i)
            EXPECT_NE(eGetAdElementList()[i].owner, nullptr);
    }
    // The record naming another section stays.
    EXPECT_EQ(AdPlacementCount(), 1);
    EXPECT_EQ(placed(), (std::vector<std::string>{"ELSEWHERE"}));
    EXPECT_EQ(ads.log, (std::vector<std::string>{"+BOARD_A:7", "+ELSEWHERE:8", "+BOARD_B:9", "-BOARD_A:7", "-BOARD_B:9"}));
    ReserveAdPlacements();
    EXPECT_GE(ReservedAdPlacementCapacity(), 200u);
    ResetAdPlacements();
    EXPECT_EQ(AdPlacementCount(), 0);
    EXPECT_TRUE(placed().empty());
    EXPECT_EQ(ads.log.size(), 5u); // reset does not unregister
    // The recorder is a local object, so it is uninstalled before it goes out of scope.
    Seam<IGAManager>::Install(nullptr);
}

TEST(ScenerySection, AnAdPlacementRegistersItsRecordAsTheAdElement)
{
    // The manager measures what it is handed: the placement's box, axes and world matrix, its key,
    // and its name, which also names its texture.
    SceneryAdRecorder ads;
    Seam<IGAManager>::Install(&ads);
    ResetAdPlacements();
    nrtools::SceneryPackDesc pack;
    pack.sectionNumber = 2007;
    pack.infos.resize(1);
    nrtools::SceneryAdPlacementDesc board;
    board.sectionNumber = 2007;
    board.element = 41;
    board.name = "ADS_BBS_01_D";
    const float boxMin[4] = {-4.0f, 0.0f, 1.0f, 1.0f}, boxMax[4] = {4.0f, 0.25f, 5.0f, 1.0f};
    const float reference[4] = {0.0f, 0.0f, 1.0f, 0.0f}, normal[4] = {0.0f, -1.0f, 0.0f, 0.0f};
    std::copy(boxMin, boxMin + 4, board.boxMin);
    std::copy(boxMax, boxMax + 4, board.boxMax);
    std::copy(reference, reference + 4, board.reference);
    std::copy(normal, normal + 4, board.normal);
    // The flat array is grouped in fours: index 12 is the first value of v3, so 12, 13 and 14
    // arrive as its x, y and z. The remaining values checked below were left at their defaults.
    board.world[12] = 120.0f;
    board.world[13] = -35.5f;
    board.world[14] = 2.0f;
    pack.ads = {board};
    {
        SceneryLoadedStream s(SceneryPackBytes(pack));
        // The recorder copies elements as they are registered, so what is compared here is the
        // state at the moment of registration.
        ASSERT_EQ(ads.elements.size(), 1u);
        const IGAAdElement& e = ads.elements[0];
        EXPECT_EQ(e.name, "ADS_BBS_01_D");
        EXPECT_EQ(e.key, 41u);
        EXPECT_EQ(e.textureHash, bStringHash("ADS_BBS_01_D"));
        EXPECT_EQ(e.boxMin.x, -4.0f);
        EXPECT_EQ(e.boxMin.z, 1.0f);
        EXPECT_EQ(e.boxMax.x, 4.0f);
        EXPECT_EQ(e.boxMax.y, 0.25f);
        EXPECT_EQ(e.boxMax.z, 5.0f);
        EXPECT_EQ(e.reference.z, 1.0f);
        EXPECT_EQ(e.normal.y, -1.0f);
        EXPECT_EQ(e.world.v0.x, 1.0f);
        EXPECT_EQ(e.world.v1.y, 1.0f);
        EXPECT_EQ(e.world.v3.x, 120.0f);
        EXPECT_EQ(e.world.v3.y, -35.5f);
        EXPECT_EQ(e.world.v3.z, 2.0f);
        EXPECT_EQ(e.world.v3.w, 1.0f);
    }
    ResetAdPlacements();
    Seam<IGAManager>::Install(nullptr);
}

TEST(ScenerySection, HooksRunAroundLoadAndUnloadAndReloadRestoresLinks)
{
    // Static, so that the captureless hook lambdas can reach it. It is cleared because it would
    // keep its contents if the case ran again in the same process.
    static std::vector<std::string> events;
    events.clear();
    const ScenerySectionHook savedLoaded = GetSceneryLoadedHook();
    const ScenerySectionHook savedUnloading = GetSceneryUnloadingHook();
    SetSceneryLoadedHook([](ScenerySection* s) { events.push_back("loaded " + std::to_string(s->sectionNumber)); });
    SetSceneryUnloadingHook([](ScenerySection* s) { events.push_back("unloading " + std::to_string(s->sectionNumber)); });
    nrtools::SceneryPackDesc pack;
    pack.sectionNumber = 2007;
    pack.infos.resize(2);
    pack.instances.resize(3);
    pack.links = {{2, 1}};
    auto bytes = SceneryPackBytes(pack);
    for (int round = 0; round < 2; ++round) {
        // The constructor takes the vector by value, so each round loads a fresh copy and the
        // second does not depend on what the first load did to its buffer.
        SceneryLoadedStream s(bytes);
        ScenerySection* sec = GetScenerySection(2007);
        ASSERT_NE(sec, nullptr);
        EXPECT_EQ(sec->links[0].instance, &sec->instances[2]);
        EXPECT_EQ(sec->links[0].info, &sec->infos[1]);
    }
    // Both streams are out of scope by now, so the last unloading event has been recorded before
    // the earlier hooks return.
    SetSceneryLoadedHook(savedLoaded);
    SetSceneryUnloadingHook(savedUnloading);
    EXPECT_EQ(events, (std::vector<std::string>{"loaded 2007", "unloading 2007", "loaded 2007", "unloading 2007"}));
}
