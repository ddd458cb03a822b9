// The car's box measured from its loaded models: the body's models give the box and the pivot the
// car is placed by, the wheel models the tyre width and wheel radius; and the demo car placed on
// its resting body, drawn on the GL device from the side, stands with its tyres on the road.
#include "demo/DemoCarGeometry.h"
#include "demo/DemoCarShapes.h"
#include "demo/DemoCars.h"
#include "demo/DemoShaders.h"
#include "tests/game/render/cars/CarRenderConnSupport.h"
#include "tests/game/render/cars/CarSidePicture.h"
#include "tests/game/render/cars/LoadedSolidBundle.h"


namespace car_box_test {

using carconntest::CarConnFixture;
using carconntest::Draws;
using carconntest::Models;
using carconntest::ScriptedCarPeer;

class CarBoxTest : public CarConnFixture {
protected:
    void SetUp() override
    {
        CarConnFixture::SetUp();
        // Models bound to the loaded solids, kept only when their solid is there.
        CarRenderDrawHooks hooks = GetCarRenderDrawHooks();
        hooks.acquireModel = [](uint32_t key) -> eModel* {
            auto* m = new eModel(key);
            if (m->GetSolid() == nullptr) {
                delete m;
                return nullptr;
            }
            Models()[m] = key;
            return m;
        };
        SetCarRenderDrawHooks(hooks);
    }
    // A solid of the given name and box (its mesh a single triangle).
    static nrtools::SolidDesc Boxed(uint32_t key, bVector3 low, bVector3 high)
    {
        nrtools::SolidDesc s;
        s.name = "BOXED";
        s.hash = key;
        const float l[3] = {low.x, low.y, low.z}, h[3] = {high.x, high.y, high.z};
        std::copy(l, l + 3, s.boundsMin);
        std::copy(h, h + 3, s.boundsMax);
        return s;
    }
    // The model keys of a part list at every level of detail.
    std::vector<uint32_t> LodKeys(int list)
    {
        std::vector<uint32_t> keys;
        for (int lod = 0; lod < 5; ++lod)
            keys.push_back(Part(0, list).GetModelNameHash(0, lod, 0));
        return keys;
    }
};

TEST_F(CarBoxTest, TheBoxAndPivotAreTheBodysModelsAndTheWheelsMeasureTheirOwn)
{
    LoadedSolidBundle bundle("CARBOX");
    std::vector<nrtools::SolidDesc> solids;
    for (uint32_t key : LodKeys(carconntest::kBodyList))
        solids.push_back(Boxed(key, {-2.3f, -0.95f, 0.0f}, {2.4f, 0.95f, 1.4f}));
    for (uint32_t key : LodKeys(carconntest::kWheelList))
        solids.push_back(Boxed(key, {-0.33f, -0.12f, -0.33f}, {0.33f, 0.12f, 0.33f}));
    bundle.Load(solids);
    ASSERT_TRUE(bundle.loaded);

    // Without any model the box is not known: the pivot is the body's own place, and no shadow.
    RideInfo bare = Ride(0, {});
    CarRenderInfo none(&bare);
    EXPECT_FALSE(none.BoundsKnown());
    EXPECT_EQ(none.ModelPivot().z, 0.0f);
    EXPECT_FLOAT_EQ(none.TyreWidth(0), 0.225f);
    EXPECT_FLOAT_EQ(none.WheelRadius(1), 0.32f);

    // The body (slot 7) gives the box; the wheels (95, the rear falling back to the front's model)
    // stay out of it and give the tyre width (across) and radius (half along).
    RideInfo ride = Ride(0, {{7, carconntest::kBodyList}, {CarSlot::kWheelFront, carconntest::kWheelList}});
    CarRenderInfo info(&ride);
    ASSERT_TRUE(info.BoundsKnown());
    EXPECT_FLOAT_EQ(info.BoundsMin().x, -2.3f);
    EXPECT_FLOAT_EQ(info.BoundsMax().x, 2.4f);
    EXPECT_FLOAT_EQ(info.BoundsMin().z, 0.0f) << "the wheels' models reach under the body's box";
    EXPECT_FLOAT_EQ(info.BoundsMax().z, 1.4f);
    EXPECT_NEAR(info.ModelPivot().x, 0.05f, 1e-6f);
    EXPECT_FLOAT_EQ(info.ModelPivot().y, 0.0f);
    EXPECT_FLOAT_EQ(info.ModelPivot().z, 0.7f);
    for (int axle : {0, 1}) {
        EXPECT_FLOAT_EQ(info.TyreWidth(axle), 0.24f) << axle;
        EXPECT_FLOAT_EQ(info.WheelRadius(axle), 0.33f) << axle;
    }

    // The connection hands out the body's matrix less the pivot.
    ScriptedCarPeer peer;
    CarRenderConn* car = OpenCar(&peer, "CARA", 77);
    car->Ride->Parts[7] = Part(0, carconntest::kBodyList);
    bMatrix4 body;
    bIdentityMatrix(&body);
    body.v3 = bVector4{5.0f, 6.0f, 7.0f, 1.0f};
    SetBody(77, body);
    AttachAll();
    ASSERT_GE(car->State, 2);
    Frame({1});
    bMatrix4 world;
    car->GetWorldMatrix(&world);
    EXPECT_NEAR(world.v3.x, 4.95f, 1e-5f);
    EXPECT_NEAR(world.v3.z, 7.0f - 0.7f - 0.03f, 1e-5f) << "less the pivot and the 3 cm the body is lowered by";
    car->Release();
    ReleaseBodies();
}

// ---- the picture ----

using carsidepicture::kCentreZ;
using carsidepicture::kHalf;
using carsidepicture::kSize;
using carsidepicture::Near;

// Draws the demo car's body shape placed by `world` (render axes) from its left.
std::vector<uint32_t> DrawFromTheSide(const nrtools::DemoCarType& car, const bMatrix4& world, float centreX)
{
    const nrtools::DemoCarShape shape = nrtools::DemoCarBodyShape(car);
    const std::vector<uint8_t> vertices = nrtools::PackSolidVertices(shape.vertices);
    const std::vector<uint8_t> texels = nrtools::DemoCarPaintTexels(car);
    carsidepicture::Piece body;
    body.vertices = &vertices;
    body.indices = &shape.indices;
    body.world = world;
    body.texels = &texels;
    body.textureSize = nrtools::kDemoCarPaintTextureSize;
    return carsidepicture::DrawFromTheSide({body}, centreX);
}

// The player's car of the demo on its body as the simulation rests it on a flat road (its body's
// centre 0.71 m over the road at z = 0), with the demo's geometry of its body: seen from its left,
// the lowest row of tyre under each wheel is the road's row, neither above it (the car floating)
// nor more than a few centimetres under it.
TEST_F(CarBoxTest, TheDemoCarOnItsRestingBodyStandsWithItsTyresOnTheRoad)
{
    std::string why;
    if (!host::d3d9::gl::GlAvailable(&why))
        GTEST_SKIP() << "no OpenGL context here: " << why;
    const nrtools::DemoCarType& demo = nrtools::DemoCarTypes()[0];
    ASSERT_STREQ(demo.name, "ptn_901_tur_06");
    // The body's solids of the demo car under the names of the test's body list.
    const std::vector<nrtools::SolidDesc> geometry = nrtools::DemoCarGeometrySolids(demo);
    ASSERT_FALSE(geometry.empty());
    LoadedSolidBundle bundle("CARBOX");
    std::vector<nrtools::SolidDesc> solids;
    for (uint32_t key : LodKeys(carconntest::kBodyList)) {
        solids.push_back(geometry[0]);
        solids.back().hash = key;
        solids.back().textures.clear(); // no texture pack here: the picture samples the paint itself
    }
    bundle.Load(solids);
    ASSERT_TRUE(bundle.loaded);

    ScriptedCarPeer peer;
    CarRenderConn* car = OpenCar(&peer, "CARA", 78);
    car->Ride->Parts[7] = Part(0, carconntest::kBodyList);
    constexpr float kBodyOverRoad = 0.707f;
    bMatrix4 body;
    bIdentityMatrix(&body);
    body.v3 = bVector4{0.0f, 0.0f, kBodyOverRoad, 1.0f};
    SetBody(78, body);
    AttachAll();
    carconntest::ConnTestMover chase;
    eGetView(1)->SetCameraMover(&chase);
    Draws().clear();
    Frame({1});
    const std::vector<uint32_t> keys = LodKeys(carconntest::kBodyList);
    const carconntest::ConnDraw* drawn = nullptr;
    for (const auto& d : Draws())
        if (std::find(keys.begin(), keys.end(), d.key) != keys.end())
            drawn = &d;
    ASSERT_NE(drawn, nullptr) << "the body is not drawn";

    const std::vector<uint32_t> picture = DrawFromTheSide(demo, drawn->world, 0.0f);
    ASSERT_EQ(picture.size(), size_t(kSize) * kSize);
    // The road's surface (z = 0) lies on this row of the picture; a pixel is 2.5 cm.
    const float roadRow = (1.0f - (0.0f - kCentreZ) / kHalf) * 0.5f * kSize;
    const uint32_t tyre = nrtools::DemoCarCellColour(demo, nrtools::DemoCarCell::kTyre);
    for (const nrtools::DemoCarWheelPlace& w : nrtools::DemoCarWheelPlaces(demo)) {
        if (w.y < 0.0f)
            continue; // the far side's wheels stand behind the near ones
        const int column = int((w.x - 0.0f) / kHalf * 0.5f * kSize + 0.5f * kSize);
        int lowest = -1;
        for (int row = 0; row < int(kSize); ++row)
            if (Near(picture[size_t(row) * kSize + size_t(column)] | 0xFF000000u, tyre, 12))
                lowest = row;
        ASSERT_GE(lowest, 0) << "no tyre under the wheel at x " << w.x;
        // The tyre's lowest row is the road's row (the renderer lowers the body 3 cm; a tyre may
        // dip as far into the road).
        EXPECT_GE(float(lowest) + 1.0f, roadRow) << "the tyre at x " << w.x << " hangs over the road";
        EXPECT_LE(float(lowest), roadRow + 2.0f) << "the tyre at x " << w.x << " sinks into the road";
    }
    car->Release();
    ReleaseBodies();
}

} // namespace car_box_test
