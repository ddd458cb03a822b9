// The attached parts that follow the car's damage model: the exhaust pieces posed by the damage
// system (or kept at their tips on a merged body), the spoiler's mount matrix kept with
// "USEMARKER2", and the damage model's markers bound once it is loaded.
#include "tests/game/render/cars/CarRenderConnSupport.h"

#include "formats/SolidListWriter.h"
#include "game/damage/public/IDamageModel.h"
#include "game/render/cars/CarPartCollections.h"
#include "game/render/cars/IDamageSkins.h"
#include "game/render/device/assets/eSolid.h"

#include <cmath>
#include <cstring>
#include <map>
#include <optional>

namespace {

using carconntest::Draws;

// Slot numbers used to index RideInfo::Parts. The exhaust, spoiler and plate slots come back as
// the letter of a bound damage marker in the last test, so 68, 91 and 79 are repeated there.
constexpr int kPosedBase = 7, kPosedExhaust = 68, kPosedTipLeft = 70, kPosedPlate = 79, kPosedRoofScoop = 84,
              kPosedSpoiler = 91;
// The one collection key that PosedTipCollections answers. PosedRide puts it on the exhaust part,
// and that is what makes the exhaust one that is drawn at its tips.
constexpr uint32_t kPosedTipsCollection = 0x7E570002u;

// Builds one 80-byte marker record: the name's hash in the first 4 bytes, zeros up to byte 16,
// then a 4x4 matrix of 64 bytes. The matrix has no rotation and keeps the position in its last
// row, matching v3 of a bMatrix4.
std::vector<uint8_t> PosedMarker(const char* name, float x, float y, float z)
{
    std::vector<uint8_t> m(80, 0);
    const uint32_t key = bStringHash(name);
    std::memcpy(m.data(), &key, 4);
    const float frame[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    std::memcpy(m.data() + 16, frame, sizeof frame);
    return m;
}

bMatrix4 PosedTranslation(float x, float y, float z)
{
    bMatrix4 m;
    bIdentityMatrix(&m);
    m.v3 = bVector4{x, y, z, 1.0f};
    return m;
}

// Storage in 128-byte steps that also starts on a 128-byte boundary. A vector of these gives the
// solid bundle one contiguous, aligned block to be loaded in place.
struct alignas(128) PosedLine {
    uint8_t b[128];
};

// What the damage model answers: a pose per attachment key, the damage model's own markers by key,
// and every marker the render side binds.
struct PosedDamageSkins final : IDamageSkins {
    bool IsReady(IAttachmentSystem* system) override { return ready && system != nullptr; }
    bool BuildDamageSkin(const DamageSkinRequest&) override { return true; }
    int DamageSkinState(IAttachmentSystem*) override { return state; }
    bool IsAttachmentActive(IAttachmentSystem*) override { return active; }
    // A key without an entry in `poses` answers false and leaves `m` untouched, which is how a
    // test says that a tip has no pose. The index is noted on success alone, so lastPoseIndex
    // names the last tip that did get a pose.
    bool AttachmentNodePose(IAttachmentSystem*, uint32_t key, int index, float m[16]) override
    {
        const auto found = poses.find(key);
        if (found == poses.end())
            return false;
        lastPoseIndex = index;
        std::memcpy(m, &found->second, sizeof(bMatrix4));
        return true;
    }
    void ResetDamageMarkers(IAttachmentSystem*) override
    {
        ++resets;
        bound.clear();
    }
    // Keeps the markers in the order they arrive. The binding test compares them by position in
    // `bound`, so a change in the binding order shows up as a failure.
    void SetDamageMarker(IAttachmentSystem*, uint32_t letter, uint32_t key, int index, const float m[16]) override
    {
        Bound b{letter, key, index, {}};
        std::memcpy(&b.matrix, m, sizeof b.matrix);
        bound.push_back(b);
    }
    // No distance is measured here: the answer depends on the key alone. The position is kept so
    // that the test can check where the caller asked from, and askedNear stays empty if no lookup
    // has succeeded.
    bool NearestDamageMarker(IAttachmentSystem*, uint32_t key, const float position[3], float m[16]) override
    {
        const auto found = own.find(key);
        if (found == own.end())
            return false;
        askedNear = {position[0], position[1], position[2]};
        std::memcpy(m, &found->second, sizeof(bMatrix4));
        return true;
    }
    struct Bound {
        uint32_t letter, key;
        int index;
        bMatrix4 matrix;
    };
    // By default the damage model is loaded, its attachment system is not active and the skin
    // state is 1. Each test changes just what it needs. A lastPoseIndex of -1 means no pose has
    // been handed out.
    bool ready = true, active = false;
    int state = 1, resets = 0, lastPoseIndex = -1;
    std::map<uint32_t, bMatrix4> poses, own;
    std::vector<Bound> bound;
    std::optional<bVector3> askedNear;
};

struct PosedTipCollections final : ICarPartCollections {
    bool ReadPartCollection(uint32_t key, CarPartCollectionRecord* out) override
    {
        // Any other key, 0 included, is refused with `out` left as it was. The exhaust test relies
        // on this when it clears the key to get an ordinary exhaust.
        if (key != kPosedTipsCollection)
            return false;
        out->kind = 1;
        return true;
    }
};

// The fixture's cars with a part database of their own: a plain body part (0) and a spoiler
// asking for "USEMARKER2" (1); every slot's part loads the same model, whose solid carries the
// attachment markers.
class CarPosedPartsTest : public carconntest::CarConnFixture {
protected:
    void SetUp() override
    {
        CarConnFixture::SetUp();
        // The base fixture has already set up its own car data. That stream is dropped and the
        // part database reset before this test's pack is loaded, so that GetPart(0) and GetPart(1)
        // mean the two parts added below.
        stream.reset();
        CarPartDatabase::Reset();
        nrtools::ChunkWriter w;
        nrtools::WriteCarTypeChunk(w, {{"CARA", "CARA", "", 0, 1, 0, 0}});
        nrtools::CarPartPackWriter pack;
        const uint32_t kit = pack.AddString("KIT00"), letters = pack.AddString("ABCDE"),
                       name = pack.AddString("POSEDBODY");
        pack.SetCarTypeKeys({bStringHash("CARA")});
        std::vector<std::pair<uint32_t, uint32_t>> list = {
            {bStringHash("PART_NAME_SELECTOR"), 0},
            {bStringHash("PART_NAME_OFFSETS"), nrtools::CarPartPackWriter::Pair(name)},
            {bStringHash("LOD_NAME_PREFIX_SELECTOR"), 0},
            {bStringHash("LOD_BASE_NAME"), nrtools::CarPartPackWriter::Pair(name, kit)},
            {bStringHash("LOD_CHARACTERS_OFFSET"), letters},
            {bStringHash("MAX_LOD"), 4}};
        const uint16_t plain = pack.AddAttributeList(list);
        // The second list is the first plus one attribute. The two parts therefore name the same
        // model and differ in "USEMARKER2" alone, so any difference in where the spoiler goes
        // comes from that attribute.
        list.push_back({bStringHash("USEMARKER2"), 1});
        const uint16_t second = pack.AddAttributeList(list);
        pack.AddPart({1, 0, plain, 0, 0, 0, 7001u});
        pack.AddPart({1, 0, second, 0, 1, 0, 7002u});
        pack.Write(w);
        stream = std::make_unique<cardatatest::CarDataStream>(w.Take());
        Seam<IDamageSkins>::Install(&skins);
        Seam<ICarPartCollections>::Install(&collections);
    }
    void TearDown() override
    {
        // The seams point at members of this fixture, so they are cleared before those members go.
        // The bundle is unloaded while `lines` still holds its bytes, and the base fixture is torn
        // down last. A test that loaded no markers has no lines and skips the unload.
        Seam<ICarPartCollections>::Install(nullptr);
        Seam<IDamageSkins>::Install(nullptr);
        if (!lines.empty())
            eUnloadSolidBundle(bChunk::At(lines[0].b));
        eResetSolidsForTests();
        CarConnFixture::TearDown();
    }
    // The parts are copied out of the database, so setting the exhaust's collection key changes
    // this ride and not the shared part. The attachment system must not be null, because IsReady
    // refuses a null one.
    RideInfo PosedRide(bool secondSpoiler)
    {
        RideInfo r;
        r.CarType = bStringHash("CARA");
        r.Lod[0] = r.Lod[1] = 0;
        for (int slot : {kPosedBase, kPosedExhaust, kPosedTipLeft, kPosedPlate, kPosedRoofScoop})
            r.Parts[size_t(slot)] = *CarPartDatabase::GetPart(0);
        r.Parts[size_t(kPosedSpoiler)] = *CarPartDatabase::GetPart(secondSpoiler ? 1 : 0);
        r.Parts[size_t(kPosedExhaust)].collectionKey = kPosedTipsCollection;
        r.AttachmentSystem = &system;
        return r;
    }
    // Loads the markers' solid under the key of the model every part loads.
    void LoadMarkers(std::vector<std::vector<uint8_t>> markers)
    {
        RideInfo probeRide = PosedRide(false);
        uint32_t key = 0;
        {
            // A short-lived car tells which model key the parts resolve to. It is destroyed at the
            // end of this block, before the solids are reset below. The solid then takes this key
            // as its hash, so the parts' models find it and its markers.
            CarRenderInfo probe(&probeRide);
            key = probe.Part(kPosedBase, 0).key;
        }
        ASSERT_NE(key, 0u);
        eResetSolidsForTests();
        eSolidRendererServices services;
        // The mesh callbacks report success and do nothing, since these tests need the solid's
        // markers and not its geometry.
        services.loadMesh = [](eSolid*, bChunk*) { return 1; };
        services.unloadMesh = [](eSolid*, bChunk*) {};
        eSetSolidRendererServices(services);
        nrtools::SolidDesc solid;
        solid.name = "POSED_PARTS";
        solid.hash = key;
        solid.markers = std::move(markers);
        nrtools::SolidListDesc list;
        list.name = "POSED";
        list.solids = {solid};
        const std::vector<uint8_t> bytes = nrtools::WriteSolidBundle({list});
        // Rounds up and leaves at least one zeroed line to spare: 300 bytes give 300 / 128 + 2 = 4
        // lines, or 512 bytes. TearDown unloads from this same address, so the vector must not be
        // resized once the bundle is loaded.
        lines.resize(bytes.size() / 128 + 2);
        std::memcpy(lines.data(), bytes.data(), bytes.size());
        ASSERT_EQ(eLoadSolidBundle(bChunk::At(lines[0].b)), 1);
        CarRenderDrawHooks hooks = GetCarRenderDrawHooks();
        // Models are made as real eModel objects for the key, so that they can find the solid
        // loaded above, and each release deletes what an acquire created. The other hooks stay as
        // they were.
        hooks.acquireModel = [](uint32_t k) { return new eModel(k); };
        hooks.releaseModel = [](eModel* m) { delete m; };
        SetCarRenderDrawHooks(hooks);
    }
    void LoadAllMarkers()
    {
        // Each marker has a position of its own, so DrawsAt can tell from the place of a draw
        // which marker was used.
        LoadMarkers({PosedMarker("EXHAUST_TIPS_CENTER", -2.0f, 0.0f, 0.3f),
                     PosedMarker("EXHAUST_TIPS_LEFT", -2.0f, 0.4f, 0.3f),
                     PosedMarker("EXHAUST_TIPS_RIGHT", -2.0f, -0.4f, 0.3f),
                     PosedMarker("LICENSE_PLATE_FRONT", 2.1f, 0.0f, 0.4f),
                     PosedMarker("SPOILER", -1.8f, 0.0f, 1.0f),
                     PosedMarker("SPOILER2", -1.9f, 0.0f, 1.2f)});
    }
    // Counts the recorded draws whose position is within 0.0001 of the given one on each axis.
    // Rotation is not compared. The tolerance is fine enough to tell a height of 1.2 from 1.214.
    static int DrawsAt(float x, float y, float z)
    {
        int n = 0;
        for (const carconntest::ConnDraw& d : Draws())
            n += std::fabs(d.world.v3.x - x) < 1e-4f && std::fabs(d.world.v3.y - y) < 1e-4f &&
                         std::fabs(d.world.v3.z - z) < 1e-4f
                     ? 1
                     : 0;
        return n;
    }

    PosedDamageSkins skins;
    PosedTipCollections collections;
    IAttachmentSystem system;
    std::vector<PosedLine> lines;
};

TEST_F(CarPosedPartsTest, TheFurtherExhaustPiecesGoWhereTheActiveDamageSystemPosesTheirTips)
{
    LoadAllMarkers();
    RideInfo ride = PosedRide(false);
    CarRenderInfo info(&ride);
    ASSERT_EQ(info.Attachments().BoundExhaustTips(), 3);
    const bMatrix4 parent = PosedTranslation(1.0f, 0.0f, 0.0f), car = PosedTranslation(10.0f, 20.0f, 0.0f);
    // The left tip's node stands at physics (-0.4, 0.3, -2.5): render (-2.5, 0.4, 0.3); the right
    // tip's node has no pose.
    skins.active = true;
    skins.poses[bStringHash("EXHAUST_TIPS_LEFT")] = PosedTranslation(-0.4f, 0.3f, -2.5f);
    // Every draw of this test takes its matrices from the frame's memory.
    eFrameMallocBuffer::Swap();
    Draws().clear();
    EXPECT_EQ(info.DrawPosedExhaustPieces(eGetView(1), parent, 0, 0, car), 1);
    ASSERT_EQ(Draws().size(), 1u) << "the centre tip goes with the body; the right one has no pose";
    // The node's physics position becomes render x = physics z, y = -physics x, z = physics y.
    // Taking off the parent's x of 1 and adding the car's place gives -2.5 - 1 + 10 = 6.5, 0.4 +
    // 20 = 20.4 and 0.3.
    EXPECT_EQ(DrawsAt(6.5f, 20.4f, 0.3f), 1) << "S x inverse(parent) x car";
    EXPECT_EQ(skins.lastPoseIndex, 1) << "the node is asked by the tip's key and index";
    EXPECT_EQ(Draws()[0].flags & 0x40000u, 0u) << "posed pieces are not mirrored";

    // Without an active damage system: nothing, unless the body is one merged solid (then at the
    // stored tips).
    skins.active = false;
    Draws().clear();
    EXPECT_EQ(info.DrawPosedExhaustPieces(eGetView(1), parent, 0, 0, car), 0);
    EXPECT_TRUE(Draws().empty());
    info.MergedBodyOption = 1;
    EXPECT_EQ(info.DrawPosedExhaustPieces(eGetView(1), parent, 0, 0, car), 2);
    // At the stored tips the parent matrix plays no part: x is -2 + 10 = 8, where taking the
    // parent off would give 7. The left and right tips land at y 20.4 and 19.6.
    EXPECT_EQ(DrawsAt(8.0f, 20.4f, 0.3f), 1);
    EXPECT_EQ(DrawsAt(8.0f, 19.6f, 0.3f), 1);
    EXPECT_EQ(DrawsAt(8.0f, 20.0f, 0.3f), 0) << "never the first tip";

    // Out of frame memory: stops.
    eFrameMallocBuffer::Free();
    // MergedBodyOption is still 1, so the same call drew two pieces a moment ago. Getting none now
    // comes from the 64-byte buffer alone.
    eFrameMallocBuffer::Init(64, 0);
    eFrameMallocBuffer::Swap();
    Draws().clear();
    EXPECT_EQ(info.DrawPosedExhaustPieces(eGetView(1), parent, 0, 0, car), 0);
    EXPECT_TRUE(Draws().empty());
    eFrameMallocBuffer::Free();
    // The buffer is shared static state, so a usable size is put back before anything else in this
    // test draws.
    eFrameMallocBuffer::Init(1 << 18, 0);
    eFrameMallocBuffer::Swap();

    // An exhaust not drawn at its tips has no posed pieces.
    RideInfo plain = PosedRide(false);
    plain.Parts[size_t(kPosedExhaust)].collectionKey = 0;
    CarRenderInfo plainInfo(&plain);
    // Set so that a missing piece can't be put down to the inactive damage system: with this
    // option the other ride drew its pieces.
    plainInfo.MergedBodyOption = 1;
    Draws().clear();
    EXPECT_EQ(plainInfo.DrawPosedExhaustPieces(eGetView(1), parent, 0, 0, car), 0);
    EXPECT_TRUE(Draws().empty());
}

TEST_F(CarPosedPartsTest, APosedExhaustNeedsTwoBoundTips)
{
    // The posed pieces start after the first bound tip, so a single tip leaves none to draw, even
    // on a merged body that would otherwise use the stored tips.
    LoadMarkers({PosedMarker("EXHAUST_TIPS_LEFT", -2.0f, 0.4f, 0.3f)});
    RideInfo ride = PosedRide(false);
    CarRenderInfo info(&ride);
    ASSERT_EQ(info.Attachments().BoundExhaustTips(), 1);
    info.MergedBodyOption = 1;
    eFrameMallocBuffer::Swap();
    Draws().clear();
    const bMatrix4 car = PosedTranslation(10.0f, 20.0f, 0.0f);
    EXPECT_EQ(info.DrawPosedExhaustPieces(eGetView(1), car, 0, 0, car), 0);
    EXPECT_TRUE(Draws().empty());
}

TEST_F(CarPosedPartsTest, TheSpoilerKeepsItsMountMatrixOnlyWithUseMarker2)
{
    LoadAllMarkers();
    const bMatrix4 car = PosedTranslation(10.0f, 20.0f, 0.0f);
    eFrameMallocBuffer::Swap();
    {
        RideInfo ride = PosedRide(false);
        CarRenderInfo info(&ride);
        Draws().clear();
        EXPECT_TRUE(info.DrawSpoiler(eGetView(1), 0, 0, car));
        EXPECT_EQ(info.SpoilerMountMatrix(), nullptr) << "no mount matrix without \"USEMARKER2\"";
        // The first marker is at x -1.8 and z 1.0, so the spoiler lands at -1.8 + 10 = 8.2. The
        // second marker would give 8.1 and 1.2, as checked below.
        EXPECT_EQ(DrawsAt(8.2f, 20.0f, 1.0f), 1) << "at the first spoiler marker";
    }
    RideInfo ride = PosedRide(true);
    CarRenderInfo info(&ride);
    Draws().clear();
    EXPECT_TRUE(info.DrawSpoiler(eGetView(1), 0, 0, car));
    ASSERT_NE(info.SpoilerMountMatrix(), nullptr);
    EXPECT_FLOAT_EQ(info.SpoilerMountMatrix()->v3.x, 8.1f);
    EXPECT_FLOAT_EQ(info.SpoilerMountMatrix()->v3.z, 1.2f);
    EXPECT_EQ(DrawsAt(8.1f, 20.0f, 1.2f), 1) << "at the second spoiler marker";
    // A hidden spoiler is neither drawn nor does it move the kept mount.
    info.SetPartVisible(kPosedSpoiler, false);
    Draws().clear();
    // The car is passed at the origin here. Had the hidden spoiler updated its mount, x would now
    // be -1.9 and not the 8.1 kept from the previous draw.
    EXPECT_FALSE(info.DrawSpoiler(eGetView(1), 0, 0, PosedTranslation(0.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(Draws().empty());
    EXPECT_FLOAT_EQ(info.SpoilerMountMatrix()->v3.x, 8.1f);
    // The car's draw places the spoiler the same way.
    info.SetPartVisible(kPosedSpoiler, true);
    AdvanceCarRenderFrame();
    Draws().clear();
    const bVector3 at{10.0f, 20.0f, 0.0f};
    bMatrix4 axes;
    bIdentityMatrix(&axes);
    // PrepareForView comes before Render for the same view and position. Render then rewrites the
    // kept mount, whose height goes from 1.2 to 1.214.
    ASSERT_TRUE(info.PrepareForView(eGetView(1), at, axes, axes, false, nullptr));
    ASSERT_TRUE(info.Render(eGetView(1), at, axes, nullptr, 0, false, 0, 0));
    EXPECT_EQ(DrawsAt(8.1f, 20.0f, 1.214f), 1) << "the draw lifts the car by 0.014";
    EXPECT_FLOAT_EQ(info.SpoilerMountMatrix()->v3.z, 1.214f);
}

TEST_F(CarPosedPartsTest, OnceTheDamageModelIsLoadedTheAttachmentsAreBoundAsItsMarkers)
{
    LoadAllMarkers();
    RideInfo ride = PosedRide(true);
    CarRenderInfo info(&ride);
    skins.ready = false;
    EXPECT_EQ(info.BindDamageMarkers(), 0);
    EXPECT_EQ(skins.resets, 0) << "nothing is touched before the damage model is loaded";
    skins.ready = true;
    // The damage model's own front-plate marker.
    skins.own[bStringHash("LICENSE_PLATE_FRONT")] = PosedTranslation(2.3f, 0.0f, 0.45f);
    skins.bound.push_back({1, 1, 1, {}}); // left from before: the reset drops it
    // Six markers are three tips, two spoiler mounts and one plate. The roof scoop is fitted too,
    // but the solid has no marker for it.
    EXPECT_EQ(info.BindDamageMarkers(), 6);
    EXPECT_EQ(skins.resets, 1);
    ASSERT_EQ(skins.bound.size(), 6u);
    // Three exhaust tips (letter 'D', slot 68), two spoiler mounts ('[', 91), the plate ('O', 79).
    const uint32_t letters[6] = {68, 68, 68, 91, 91, 79};
    const char* keys[6] = {"EXHAUST_TIPS_CENTER", "EXHAUST_TIPS_LEFT", "EXHAUST_TIPS_RIGHT",
                           "SPOILER", "SPOILER2", "LICENSE_PLATE_FRONT"};
    // The index counts within a slot and starts again at 0 for the next one, so SPOILER2 is index
    // 1 of slot 91 though its key differs from SPOILER.
    const int indices[6] = {0, 1, 2, 0, 1, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(skins.bound[size_t(i)].letter, letters[i]) << i;
        EXPECT_EQ(skins.bound[size_t(i)].key, bStringHash(keys[i])) << i;
        EXPECT_EQ(skins.bound[size_t(i)].index, indices[i]) << i;
    }
    EXPECT_FLOAT_EQ(skins.bound[1].matrix.v3.y, 0.4f) << "the tips as found on the models";
    EXPECT_FLOAT_EQ(skins.bound[4].matrix.v3.z, 1.2f);
    EXPECT_FLOAT_EQ(skins.bound[5].matrix.v3.x, 2.3f) << "the plate takes the damage model's nearest marker";
    ASSERT_TRUE(skins.askedNear.has_value());
    EXPECT_FLOAT_EQ(skins.askedNear->x, 2.1f) << "nearest to where the plate sits";

    // The per-view step binds them when the skins' build completes, once.
    RideInfo fresh = PosedRide(true);
    // ApplyDamage writes the skin state into the ride that was passed in, as the checks on `fresh`
    // show, so the ride has to outlive the CarRenderInfo built on it.
    CarRenderInfo second(&fresh);
    skins.resets = 0;
    skins.state = 1;
    second.ApplyDamage(eGetView(1));
    EXPECT_EQ(fresh.DamageSkinState, 1);
    // `ready` is still true here, so it is the skin state of 1 that holds the binding back.
    EXPECT_EQ(skins.resets, 0);
    skins.state = 2;
    second.ApplyDamage(eGetView(1));
    EXPECT_EQ(fresh.DamageSkinState, 2);
    EXPECT_EQ(skins.resets, 1);
    // The state is 2 both before and after this call. Binding follows the change from 1 to 2, so
    // the markers are not reset and bound again for each view.
    second.ApplyDamage(eGetView(1));
    EXPECT_EQ(skins.resets, 1);
}

} // namespace
