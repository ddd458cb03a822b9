// Attached parts in a car's draw: the licence plate at each of its two markers, the exhaust at its
// first exhaust tip, the roof scoop at its marker, a seat only at its seat marker, the other parts
// at the car; found on the part models when the render info is built.
#include "tests/game/render/cars/CarRenderConnSupport.h"

#include "formats/SolidListWriter.h"
#include "game/render/cars/CarPartCollections.h"
#include "game/render/device/assets/eSolid.h"

#include <cmath>
#include <cstring>

namespace {

using carconntest::Draws;
using CarAttachedPartsTest = carconntest::CarConnFixture;

// Builds an 80-byte marker record: the name's hash at offset 0, zeros up to 16, then a 64-byte
// matrix that ends exactly at 80. The matrix has no turn, and its last row holds the position.
std::vector<uint8_t> AttachedPartMarker(const char* name, float x, float y, float z)
{
    std::vector<uint8_t> m(80, 0);
    const uint32_t key = bStringHash(name);
    std::memcpy(m.data(), &key, 4);
    const float frame[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    std::memcpy(m.data() + 16, frame, sizeof frame);
    return m;
}

// The alignment of this type gives the vector's buffer a 128-byte aligned start, which a plain
// byte vector does not promise.
struct alignas(128) AttachedPartLine {
    uint8_t b[128];
};

TEST_F(CarAttachedPartsTest, ThePlateSitsAtBothMarkersAndTheExhaustAtItsFirstTip)
{
    constexpr int kBase = 7, kExhaust = 68, kTipLeft = 70, kPlate = 79, kRoofScoop = 84, kSeatLeft = 85,
                  kSeatRight = 86;
    RideInfo ride = Ride(0, {{kBase, carconntest::kBodyList},
                             {kExhaust, carconntest::kBodyList},
                             {kTipLeft, carconntest::kBodyList},
                             {kPlate, carconntest::kBodyList},
                             {kRoofScoop, carconntest::kBodyList},
                             {kSeatLeft, carconntest::kBodyList},
                             {kSeatRight, carconntest::kBodyList}});
    ride.Lod[0] = ride.Lod[1] = 0;
    uint32_t key = 0;
    {
        // The probe is built only to learn which model key the base part resolves to. The solid
        // below takes that key as its hash, so the markers end up on the models that the ride
        // really uses. The scope ends the probe before the solids are reset.
        CarRenderInfo probe(&ride);
        key = probe.Part(kBase, 0).key;
        EXPECT_FALSE(probe.Attachments().exhaust[1].present) << "plain models carry no markers";
    }
    ASSERT_NE(key, 0u);
    // The part models' solid, with the attachment markers.
    eResetSolidsForTests();
    eSolidRendererServices services;
    // The mesh callbacks do nothing but report success, so the solid and its markers load without
    // a real mesh.
    services.loadMesh = [](eSolid*, bChunk*) { return 1; };
    services.unloadMesh = [](eSolid*, bChunk*) {};
    eSetSolidRendererServices(services);
    nrtools::SolidDesc solid;
    solid.name = "ATTACHED_PARTS";
    solid.hash = key;
    // There is no marker for the right seat or a centre exhaust tip, and the checks below depend
    // on both being absent.
    solid.markers = {AttachedPartMarker("EXHAUST_TIPS_LEFT", -2.0f, 0.4f, 0.3f),
                     AttachedPartMarker("EXHAUST_TIPS_RIGHT", -2.0f, -0.4f, 0.3f),
                     AttachedPartMarker("LICENSE_PLATE_FRONT", 2.1f, 0.0f, 0.4f),
                     AttachedPartMarker("LICENSE_PLATE_REAR", -2.1f, 0.0f, 0.5f),
                     AttachedPartMarker("ROOFSCOOP", 0.2f, 0.0f, 1.3f),
                     AttachedPartMarker("SEAT_LEFT", 0.3f, 0.4f, 0.6f)};
    nrtools::SolidListDesc list;
    list.name = "ATTACHED";
    list.solids = {solid};
    const std::vector<uint8_t> bytes = nrtools::WriteSolidBundle({list});
    // Division rounds down, so two more lines cover the remainder and leave a spare: 300 bytes
    // give 2 + 2 = 4 lines, or 512 bytes.
    std::vector<AttachedPartLine> lines(bytes.size() / 128 + 2);
    std::memcpy(lines.data(), bytes.data(), bytes.size());
    ASSERT_EQ(eLoadSolidBundle(bChunk::At(lines[0].b)), 1);
    // Starts from the current hooks and replaces only this pair. They belong together, as release
    // deletes what acquire allocated.
    CarRenderDrawHooks hooks = GetCarRenderDrawHooks();
    hooks.acquireModel = [](uint32_t k) { return new eModel(k); };
    hooks.releaseModel = [](eModel* m) { delete m; };
    SetCarRenderDrawHooks(hooks);
    {
        // Built after the bundle is loaded, because the markers are looked up during construction.
        CarRenderInfo info(&ride);
        const CarAttachmentSet& set = info.Attachments();
        EXPECT_EQ(set.BoundExhaustTips(), 2);
        EXPECT_EQ(set.BoundPlates(), 2);
        EXPECT_TRUE(set.roofScoop.present);
        EXPECT_FALSE(info.ExhaustLeftToTips(0)) << "the exhaust is not one drawn at its tips";

        eView* view = eGetView(1);
        bMatrix4 m;
        bIdentityMatrix(&m);
        const bVector3 at{10.0f, 20.0f, 0.0f};
        eFrameMallocBuffer::Swap();
        AdvanceCarRenderFrame();
        // Clearing here means that the totals below count this one render alone.
        Draws().clear();
        ASSERT_TRUE(info.PrepareForView(view, at, m, m, false, nullptr));
        ASSERT_TRUE(info.Render(view, at, m, nullptr, 0, false, 0, 0));
        // Matches on x and y only, so parts that differ just in height count as the same place.
        // Expected positions are the car's (10, 20) plus the marker's, such as 10 + 2.1 = 12.1 for
        // the front plate.
        auto drawsAt = [](float x, float y) {
            int n = 0;
            for (const carconntest::ConnDraw& d : Draws())
                n += std::fabs(d.world.v3.x - x) < 1e-5f && std::fabs(d.world.v3.y - y) < 1e-5f ? 1 : 0;
            return n;
        };
        EXPECT_EQ(drawsAt(12.1f, 20.0f), 1) << "the front plate";
        EXPECT_EQ(drawsAt(7.9f, 20.0f), 1) << "the rear plate";
        // Each plate stood up: its face (the model's +z) towards the marker's +x.
        for (const carconntest::ConnDraw& d : Draws())
            if (std::fabs(std::fabs(d.world.v3.x - 10.0f) - 2.1f) < 1e-5f) {
                EXPECT_FLOAT_EQ(d.world.v2.x, 1.0f) << d.world.v3.x;
                EXPECT_FLOAT_EQ(d.world.v0.z, -1.0f) << d.world.v3.x;
            }
        EXPECT_EQ(drawsAt(8.0f, 20.4f), 1) << "the exhaust at its first tip (the left one)";
        EXPECT_EQ(drawsAt(8.0f, 19.6f), 0) << "nothing at the second tip: the exhaust is not drawn at its tips";
        EXPECT_EQ(drawsAt(10.2f, 20.0f), 1) << "the roof scoop";
        EXPECT_EQ(drawsAt(10.3f, 20.4f), 1) << "the left seat at its marker";
        EXPECT_EQ(drawsAt(10.0f, 20.0f), 2) << "the base and the exhaust tip part sit at the car (no right seat)";
        // Two plates, the exhaust, the scoop, the left seat and two parts at the car make 7, so
        // nothing was drawn elsewhere.
        EXPECT_EQ(Draws().size(), 7u);
    }
    // An exhaust drawn at its tips: the part pass leaves it out while a tip model is loaded, and it
    // is drawn at every tip, the second (left) one mirrored with mirrored winding.
    struct TipCollections final : ICarPartCollections {
        bool ReadPartCollection(uint32_t key, CarPartCollectionRecord* out) override
        {
            // Knows a single key, the one given to the exhaust below, so the other parts keep
            // behaving as in the first half.
            if (key != 0x7E570001u)
                return false;
            out->kind = 1;
            return true;
        }
    } collections;
    // The seam keeps the address of a local object, so it is cleared again before the function
    // ends.
    Seam<ICarPartCollections>::Install(&collections);
    ride.Parts[size_t(kExhaust)].collectionKey = 0x7E570001u;
    {
        // A new render info is needed, since the first one was built with the exhaust's earlier
        // collection key.
        CarRenderInfo info(&ride);
        EXPECT_TRUE(info.ExhaustLeftToTips(0));
        eView* view = eGetView(1);
        bMatrix4 m;
        bIdentityMatrix(&m);
        const bVector3 at{10.0f, 20.0f, 0.0f};
        eFrameMallocBuffer::Swap();
        AdvanceCarRenderFrame();
        Draws().clear();
        ASSERT_TRUE(info.PrepareForView(view, at, m, m, false, nullptr));
        ASSERT_TRUE(info.Render(view, at, m, nullptr, 0, false, 0, 0));
        const carconntest::ConnDraw* left = nullptr;
        const carconntest::ConnDraw* right = nullptr;
        for (const carconntest::ConnDraw& d : Draws()) {
            // Both tips share x = 8 and differ in y: 20 + 0.4 is the left one and 20 - 0.4 the
            // right one.
            if (std::fabs(d.world.v3.x - 8.0f) < 1e-5f && std::fabs(d.world.v3.y - 20.4f) < 1e-5f)
                left = &d;
            if (std::fabs(d.world.v3.x - 8.0f) < 1e-5f && std::fabs(d.world.v3.y - 19.6f) < 1e-5f)
                right = &d;
        }
        ASSERT_NE(left, nullptr);
        ASSERT_NE(right, nullptr);
        EXPECT_FLOAT_EQ(left->world.v1.y, -1.0f) << "mirrored in its own space";
        // Mirroring one axis reverses the winding of the triangles, so the mirrored tip carries
        // this flag and the other must not. Without it the wrong faces would be culled.
        EXPECT_NE(left->flags & 0x40000u, 0u);
        EXPECT_FLOAT_EQ(right->world.v1.y, 1.0f);
        EXPECT_EQ(right->flags & 0x40000u, 0u);
        // Index 0 is the centre tip and 1 the left one, so a matrix exists only where a marker was
        // found.
        EXPECT_NE(info.ExhaustMatrix(1), nullptr);
        EXPECT_EQ(info.ExhaustMatrix(0), nullptr) << "no centre tip";
        // One exhaust draw fewer in the part pass and two more at the tips: 7 - 1 + 2 = 8.
        EXPECT_EQ(Draws().size(), 8u) << "the exhaust moved from the part pass to its two tips";
    }
    Seam<ICarPartCollections>::Install(nullptr);
    // The render infos are gone by now, so their models were released through the hook that
    // deletes them. The bundle is unloaded after that, while its buffer still exists.
    SetCarRenderDrawHooks(CarRenderDrawHooks{});
    eUnloadSolidBundle(bChunk::At(lines[0].b));
    eResetSolidsForTests();
}

} // namespace
