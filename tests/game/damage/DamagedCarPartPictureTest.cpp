// A car part the damage model holds, drawn on the GL device where the damage model has it on the
// car: the demo car's hood rests on the body's nose while its damage part sits where the damage
// geometry has it, moves back with it when a crash pushes it back, and is gone from the car once
// it came off. The damage model's world is the car's body; the car's models are drawn from their
// own origin, which the car's pivot puts behind and under the body.
#include "demo/DemoCarGeometry.h"
#include "demo/DemoCars.h"
#include "game/damage/AttachPart.h"
#include "game/damage/DamageSkinService.h"
#include "game/damage/DamageSystem.h"
#include "game/damage/NameKey.h"
#include "game/render/cars/IDamageSkins.h"
#include "tests/game/render/cars/CarRenderConnSupport.h"
#include "tests/game/render/cars/CarSidePicture.h"
#include "tests/game/render/cars/LoadedSolidBundle.h"
#include "demo/DemoCarShapes.h"

#include <cmath>
#include <vector>

namespace {

using carconntest::Draws;

constexpr int kHoodSlot = 78, kBodySlot = 7;
// The picture looks at the car's left side from 30 degrees above.
constexpr float kLookDown = 0.5235988f;

uint32_t PictureHoodSlots(int slot) { return slot == kHoodSlot ? MakeNameKey("HOOD") : 0; }

// The real damage model's answers for the drawing (zone, place on the car, attached); the skins
// themselves count as built, so the drawing follows the damage parts at once.
struct BuiltSkinsOverTheService final : IDamageSkins {
    IDamageSkins& service = GetDamageSkinService();
    bool IsReady(IAttachmentSystem* system) override { return system != nullptr; }
    bool BuildDamageSkin(const DamageSkinRequest&) override { return true; }
    int DamageSkinState(IAttachmentSystem*) override { return 2; }
    uint32_t DamageZoneOf(IAttachmentSystem* system, int slot) override { return service.DamageZoneOf(system, slot); }
    bool PartCarMatrix(IAttachmentSystem* system, int slot, float m[16]) override
    {
        return service.PartCarMatrix(system, slot, m);
    }
    bool IsPartAttached(IAttachmentSystem* system, int slot) override { return service.IsPartAttached(system, slot); }
};

class DamagedCarPartPicture : public carconntest::CarConnFixture {
protected:
    void SetUp() override
    {
        CarConnFixture::SetUp();
        CarRenderDrawHooks hooks = GetCarRenderDrawHooks();
        hooks.acquireModel = [](uint32_t key) -> eModel* {
            auto* m = new eModel(key);
            if (m->GetSolid() == nullptr) {
                delete m;
                return nullptr;
            }
            carconntest::Models()[m] = key;
            return m;
        };
        SetCarRenderDrawHooks(hooks);
        Seam<IDamageSkins>::Install(&skins);
    }
    void TearDown() override
    {
        Seam<IDamageSkins>::Install(&GetDamageSkinService());
        CarConnFixture::TearDown();
    }
    std::vector<uint32_t> LodKeys(int list)
    {
        std::vector<uint32_t> keys;
        for (int lod = 0; lod < 5; ++lod)
            keys.push_back(Part(0, list).GetModelNameHash(0, lod, 0));
        return keys;
    }
    BuiltSkinsOverTheService skins;
};

// The damage model's matrices in its own (physics) axes: render x, y, z = physics z, -x, y.
bMatrix4 PhysicsTranslation(float renderX, float renderY, float renderZ)
{
    bMatrix4 m = IdentityMatrix();
    m.At(3, 0) = -renderY, m.At(3, 1) = renderZ, m.At(3, 2) = renderX;
    return m;
}

struct GreenSpan {
    int pixels = 0, top = 1 << 30, bottom = -1, left = 1 << 30, right = -1;
};

GreenSpan FindGreen(const std::vector<uint32_t>& picture)
{
    GreenSpan g;
    for (int row = 0; row < int(carsidepicture::kSize); ++row)
        for (int column = 0; column < int(carsidepicture::kSize); ++column) {
            const uint32_t p = picture[size_t(row) * carsidepicture::kSize + size_t(column)];
            const int r = int((p >> 16) & 0xFF), gr = int((p >> 8) & 0xFF), b = int(p & 0xFF);
            if (gr < 100 || gr < 2 * r || gr < 2 * b)
                continue;
            ++g.pixels;
            g.top = std::min(g.top, row), g.bottom = std::max(g.bottom, row);
            g.left = std::min(g.left, column), g.right = std::max(g.right, column);
        }
    return g;
}

TEST_F(DamagedCarPartPicture, TheHoodLiesOnTheNoseWhereItsDamagePartHasItAndIsGoneOnceItCameOff)
{
    std::string why;
    if (!host::d3d9::gl::GlAvailable(&why))
        GTEST_SKIP() << "no OpenGL context here: " << why;
    const nrtools::DemoCarType& demo = nrtools::DemoCarTypes()[0];
    const std::vector<nrtools::SolidDesc> all = nrtools::DemoCarGeometrySolids(demo);
    // The first LOD's body and hood.
    std::vector<nrtools::SolidDesc> geometry(4);
    for (const nrtools::SolidDesc& s : all) {
        if (s.name == nrtools::DemoCarBodyModelNames(demo)[0])
            geometry[0] = s;
        if (s.name == nrtools::DemoCarHoodModelNames(demo)[0])
            geometry[3] = s;
    }
    ASSERT_FALSE(geometry[0].mesh.indices.empty()) << "no body";
    ASSERT_FALSE(geometry[3].mesh.indices.empty()) << "no hood";
    // The demo car's body and hood solids under the names of the test's body list and its third
    // list (the hood's slot wears that list's models).
    LoadedSolidBundle bundle("CARHOOD");
    std::vector<nrtools::SolidDesc> solids;
    for (uint32_t key : LodKeys(carconntest::kBodyList)) {
        solids.push_back(geometry[0]);
        solids.back().hash = key;
        solids.back().textures.clear();
    }
    for (uint32_t key : LodKeys(carconntest::kKitWheelList)) {
        solids.push_back(geometry[3]);
        solids.back().hash = key;
        solids.back().textures.clear();
    }
    bundle.Load(solids);
    ASSERT_TRUE(bundle.loaded);

    // The car's damage model: the body and the hood, which stands for the hood's slot.
    AttachSystemInPhysics system{nullptr};
    const bMatrix4 hoodRest = PhysicsTranslation(1.45f, 0.0f, 0.3f);
    system.Tree().AddPart(MakeNameKey("BODY"), IdentityMatrix());
    system.Tree().AddPart(MakeNameKey("HOOD"), hoodRest);
    system.Tree().BuildTree();
    system.Sockets().AddSlot(MakeNameKey("HOOD"), MakeNameKey("HOOD"));
    system.Sockets().SetSlotKeySource(&PictureHoodSlots);
    system.FinishLoad();

    RideInfo ride = Ride(0, {{kBodySlot, carconntest::kBodyList}, {kHoodSlot, carconntest::kKitWheelList}});
    ride.AttachmentSystem = &system;
    ride.PartChanged[size_t(kBodySlot)] = ride.PartChanged[size_t(kHoodSlot)] = 1;
    CarRenderInfo info(&ride);
    ASSERT_TRUE(info.BoundsKnown());
    ASSERT_GT(info.DamageZone(kHoodSlot), 0);

    // The body 0.707 m over the road, 20 m along x, as the damage model and the drawing have it:
    // the drawing's origin is the body less the car's pivot, lowered 3 cm.
    const bVector3 body{20.0f, 0.0f, 0.707f};
    const bVector3 pivot = info.ModelPivot();
    const bVector3 at{body.x - pivot.x, body.y - pivot.y, body.z - pivot.z - 0.03f};
    eView* view = eGetView(1);
    bMatrix4 axes;
    bIdentityMatrix(&axes);
    const std::vector<uint8_t> paint = nrtools::DemoCarPaintTexels(demo);
    const std::vector<uint8_t> green(4 * 4 * 4, 0x00);
    std::vector<uint8_t> greenTexels = green;
    for (size_t i = 0; i < greenTexels.size(); i += 4)
        greenTexels[i + 1] = 0xE0, greenTexels[i + 3] = 0xFF;
    const std::vector<uint32_t> bodyKeys = LodKeys(carconntest::kBodyList), hoodKeys = LodKeys(carconntest::kKitWheelList);
    auto picture = [&](bool* hoodDrawn) {
        eFrameMallocBuffer::Swap();
        AdvanceCarRenderFrame();
        Draws().clear();
        info.ApplyDamage(view);
        EXPECT_TRUE(info.PrepareForView(view, at, axes, axes, false, nullptr));
        EXPECT_NE(info.PartPalette(), nullptr);
        EXPECT_TRUE(info.Render(view, at, axes, nullptr, 0, false, info.MinLod(), info.MinLod()));
        std::vector<carsidepicture::Piece> pieces;
        *hoodDrawn = false;
        for (const carconntest::ConnDraw& d : Draws()) {
            const bool isBody = std::find(bodyKeys.begin(), bodyKeys.end(), d.key) != bodyKeys.end();
            const bool isHood = std::find(hoodKeys.begin(), hoodKeys.end(), d.key) != hoodKeys.end();
            if (!isBody && !isHood)
                continue;
            const nrtools::SolidDesc& s = isBody ? geometry[0] : geometry[3];
            carsidepicture::Piece p;
            p.vertices = &s.mesh.segments[0].vertices;
            p.indices = &s.mesh.indices;
            p.world = d.world;
            p.texels = isBody ? &paint : &greenTexels;
            p.textureSize = isBody ? nrtools::kDemoCarPaintTextureSize : 4;
            pieces.push_back(p);
            *hoodDrawn = *hoodDrawn || isHood;
        }
        return carsidepicture::DrawFromTheSide(pieces, body.x, kLookDown);
    };

    // At rest: the body at its place in the damage model's world, the hood riding on it.
    const bMatrix4 bodyWorld = PhysicsTranslation(body.x, body.y, body.z);
    bMatrix4 hoodWorld;
    bMulMatrix4(&hoodRest, &bodyWorld, &hoodWorld);
    system.Tree().SetPartTransform(system.Tree().Part(0), bodyWorld, false);
    system.Tree().SetPartTransform(system.Tree().Part(1), hoodWorld, false);
    bool hoodDrawn = false;
    const std::vector<uint32_t> resting = picture(&hoodDrawn);
    ASSERT_TRUE(hoodDrawn);
    ASSERT_EQ(resting.size(), size_t(carsidepicture::kSize) * carsidepicture::kSize);
    const GreenSpan onNose = FindGreen(resting);
    ASSERT_GT(onNose.pixels, 20) << "the hood is not in the picture";
    // The hood's panel lies 0.9 to 1.0 m over the road, 1.4 m wide, from 1.0 to 1.9 m ahead of the
    // model's origin (the body's centre less the pivot); a pixel is 2.5 cm.
    const float originX = at.x;
    const float cosine = std::cos(kLookDown), sine = std::sin(kLookDown);
    EXPECT_GE(float(onNose.top), carsidepicture::RowOf(1.0f * cosine + 0.7f * sine) - 1.5f)
        << "the hood floats over the nose";
    EXPECT_LE(float(onNose.bottom), carsidepicture::RowOf(0.9f * cosine - 0.7f * sine) + 1.5f)
        << "the hood sinks into the nose";
    EXPECT_GT(float(onNose.bottom - onNose.top), 1.2f * sine / carsidepicture::kHalf * 0.5f * carsidepicture::kSize)
        << "the hood's width across the car is not seen";
    EXPECT_NEAR(float(onNose.left), carsidepicture::ColumnOf(originX + 1.0f, body.x), 2.0f);
    EXPECT_NEAR(float(onNose.right), carsidepicture::ColumnOf(originX + 1.9f, body.x), 2.0f);

    // A crash pushed the hood 0.3 m back along the car: drawn 12 pixels further back, as high.
    bMatrix4 pushedRest = hoodRest, pushed;
    pushedRest.At(3, 2) -= 0.3f;
    bMulMatrix4(&pushedRest, &bodyWorld, &pushed);
    system.Tree().SetPartTransform(system.Tree().Part(1), pushed, false);
    const GreenSpan back = FindGreen(picture(&hoodDrawn));
    ASSERT_GT(back.pixels, 20);
    EXPECT_NEAR(float(back.left), float(onNose.left) - 12.0f, 1.5f);
    EXPECT_NEAR(float(back.top), float(onNose.top), 1.0f);

    // Off the car: the car draws no hood any more (the piece draws it).
    system.Tree().Part(1).flags |= kPartDetached;
    const GreenSpan off = FindGreen(picture(&hoodDrawn));
    EXPECT_FALSE(hoodDrawn);
    EXPECT_EQ(off.pixels, 0);
}

} // namespace
