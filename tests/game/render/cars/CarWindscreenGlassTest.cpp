// The player's car's windscreen, a part of its own, in the glass its damage gives it: the car's
// window table hands the windscreen's model the intact, cracked or shattered glass texture of the
// demo's pack by the panes' damage masks, and the pane drawn on the GL device with the texture the
// table names shows the crack web (pale lines over dark glass) only while it is cracked.
#include "demo/DemoCarGeometry.h"
#include "demo/DemoCarShapes.h"
#include "demo/DemoCars.h"
#include "tests/game/render/cars/CarRenderConnSupport.h"
#include "tests/game/render/cars/CarSidePicture.h"
#include "tests/game/render/cars/LoadedSolidBundle.h"

#include <cmath>
#include <map>

namespace {

using carconntest::Draws;

// The glass texture each draw of a windscreen model was handed for "WINDOW_FRONT".
std::map<uint32_t, uint32_t>& WindscreenGlassOfDraw()
{
    static std::map<uint32_t, uint32_t> glass;
    return glass;
}

class CarWindscreenGlass : public carconntest::CarConnFixture {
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
        hooks.drawModel = [](eView* view, eModel* model, uint32_t key, const bMatrix4* world, uint32_t flags, const eLocalLight*) {
            uint32_t glass = 0;
            if (const eTextureReplacementTable* table = model != nullptr ? model->GetReplacementTable() : nullptr)
                for (int i = 0; i < table->Count(); ++i)
                    if (table->Entries()[i].sourceHash == bStringHash(nrtools::kDemoWindscreenTexture))
                        glass = table->Entries()[i].replacementHash;
            WindscreenGlassOfDraw()[uint32_t(Draws().size())] = glass;
            Draws().push_back({view != nullptr ? view->GetId() : -1, key, *world, flags, 0});
        };
        SetCarRenderDrawHooks(hooks);
    }
    std::vector<uint32_t> LodKeys(int list)
    {
        std::vector<uint32_t> keys;
        for (int lod = 0; lod < 5; ++lod)
            keys.push_back(Part(0, list).GetModelNameHash(0, lod, 0));
        return keys;
    }
};

TEST_F(CarWindscreenGlass, TheWindscreenWearsTheCrackedGlassOnlyWhileItIsCracked)
{
    std::string why;
    if (!host::d3d9::gl::GlAvailable(&why))
        GTEST_SKIP() << "no OpenGL context here: " << why;
    const nrtools::DemoCarType& demo = nrtools::DemoCarTypes()[0];
    ASSERT_TRUE(nrtools::DemoCarHasWindscreenPart(demo));
    // The car's windscreen solids, sampling the glass texture, under the names of the test's third
    // list, which the windscreen's slot wears.
    const std::vector<nrtools::SolidDesc> geometry = nrtools::DemoCarGeometrySolids(demo);
    const std::vector<std::string> names = nrtools::DemoCarWindscreenModelNames(demo);
    const nrtools::SolidDesc* pane = nullptr;
    for (const nrtools::SolidDesc& s : geometry)
        if (s.name == names[0])
            pane = &s;
    ASSERT_NE(pane, nullptr) << "the demo car has no windscreen model";
    ASSERT_EQ(pane->textures.size(), 2u) << "the glass and the damage texture";
    EXPECT_EQ(pane->textures[0].hash, bStringHash(nrtools::kDemoWindscreenTexture));
    EXPECT_EQ(pane->textures[1].hash, bStringHash(nrtools::kDemoCarDamageTexture));
    LoadedSolidBundle bundle("CARGLASS");
    std::vector<nrtools::SolidDesc> solids;
    for (uint32_t key : LodKeys(carconntest::kKitWheelList)) {
        solids.push_back(*pane);
        solids.back().hash = key;
        solids.back().textures.clear();
    }
    bundle.Load(solids);
    ASSERT_TRUE(bundle.loaded);

    RideInfo ride = Ride(0, {{CarSlot::kWindowFront, carconntest::kKitWheelList}});
    CarRenderInfo info(&ride);
    eView* view = eGetView(1);
    bMatrix4 axes;
    bIdentityMatrix(&axes);
    const bVector3 at{0.0f, 0.0f, 0.0f};
    const std::vector<uint32_t> keys = LodKeys(carconntest::kKitWheelList);
    // The demo pack's three glass textures by key.
    const std::map<uint32_t, std::vector<uint8_t>> pack = {
        {bStringHash(nrtools::kDemoWindscreenTexture), nrtools::DemoWindscreenTexels(nrtools::DemoGlassState::kIntact)},
        {nrtools::kDemoCrackedGlassKey, nrtools::DemoWindscreenTexels(nrtools::DemoGlassState::kCracked)},
        {nrtools::kDemoShatteredGlassKey, nrtools::DemoWindscreenTexels(nrtools::DemoGlassState::kShattered)}};

    struct Seen {
        uint32_t glass = 0;
        int pane = 0, pale = 0;
        int brightest = 0; // the largest R + G + B over the pane
    };
    // Pale: more than twice as bright as the intact glass (its R + G + B), once that is known.
    int paleAbove = 3 * 255;
    // The car turned to face the viewer, seen from 30 degrees above its nose.
    auto look = [&](uint32_t shattered, uint32_t cracked) {
        Seen seen;
        info.SetGlassTextures(shattered, cracked);
        eFrameMallocBuffer::Swap();
        AdvanceCarRenderFrame();
        Draws().clear();
        WindscreenGlassOfDraw().clear();
        EXPECT_TRUE(info.PrepareForView(view, at, axes, axes, false, nullptr));
        EXPECT_TRUE(info.Render(view, at, axes, nullptr, 0, false, info.MinLod(), info.MinLod()));
        const carconntest::ConnDraw* drawn = nullptr;
        for (size_t i = 0; i < Draws().size(); ++i)
            if (std::find(keys.begin(), keys.end(), Draws()[i].key) != keys.end()) {
                drawn = &Draws()[i];
                seen.glass = WindscreenGlassOfDraw()[uint32_t(i)];
            }
        EXPECT_NE(drawn, nullptr) << "the windscreen is not drawn";
        const auto texels = pack.find(seen.glass);
        EXPECT_NE(texels, pack.end()) << "the windscreen asks for a texture the pack does not hold: " << seen.glass;
        if (drawn == nullptr || texels == pack.end())
            return seen;
        carsidepicture::Piece p;
        p.vertices = &pane->mesh.segments[0].vertices;
        p.indices = &pane->mesh.indices;
        bMatrix4 facing;
        bIdentityMatrix(&facing);
        facing.v0 = bVector4{0.0f, 1.0f, 0.0f, 0.0f};
        facing.v1 = bVector4{-1.0f, 0.0f, 0.0f, 0.0f};
        bMulMatrix4(&drawn->world, &facing, &p.world);
        p.texels = &texels->second;
        p.textureSize = nrtools::kDemoWindscreenTextureSize;
        const std::vector<uint32_t> picture = carsidepicture::DrawFromTheSide({p}, 0.0f, 0.5235988f);
        for (uint32_t px : picture) {
            if (carsidepicture::Near(px | 0xFF000000u, carsidepicture::kSky, 2))
                continue;
            ++seen.pane;
            const int sum = int((px >> 16) & 0xFF) + int((px >> 8) & 0xFF) + int(px & 0xFF);
            seen.brightest = std::max(seen.brightest, sum);
            seen.pale += sum > paleAbove ? 1 : 0;
        }
        return seen;
    };

    const Seen intact = look(0, 0);
    EXPECT_EQ(intact.glass, bStringHash(nrtools::kDemoWindscreenTexture));
    ASSERT_GT(intact.pane, 500) << "the pane is not in the picture";
    ASSERT_GT(intact.brightest, 0);
    paleAbove = 2 * intact.brightest;
    struct Case {
        const char* what;
        uint32_t shattered, cracked, glass;
        bool cracks;
    } cases[] = {{"cracked", 0, 0x01, nrtools::kDemoCrackedGlassKey, true},
                 {"cracked and shattered", 0x01, 0x01, nrtools::kDemoCrackedGlassKey, true},
                 // The windscreen's entry answers the cracked mask alone.
                 {"shattered only", 0x01, 0, bStringHash(nrtools::kDemoWindscreenTexture), false},
                 {"another pane cracked", 0, 0x02, bStringHash(nrtools::kDemoWindscreenTexture), false}};
    for (const Case& c : cases) {
        const Seen seen = look(c.shattered, c.cracked);
        EXPECT_EQ(seen.glass, c.glass) << c.what;
        EXPECT_NEAR(seen.pane, intact.pane, intact.pane / 50) << c.what << ": the pane's outline changed";
        if (c.cracks) {
            // The crack web: pale lines over a part of the pane, the rest dark glass.
            EXPECT_GT(seen.pale, seen.pane / 20) << c.what;
            EXPECT_LT(seen.pale, seen.pane / 2) << c.what;
        } else {
            EXPECT_EQ(seen.pale, 0) << c.what;
        }
    }
    // Intact again once mended.
    EXPECT_EQ(look(0, 0).pale, 0);
}

} // namespace
