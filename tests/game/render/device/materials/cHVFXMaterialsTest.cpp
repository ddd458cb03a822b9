// The material classes: what each binds for a draw (values checked through the draw scope's
// slots), the car classes' state overrides and their effect on the device, the shared routines
// (local vectors, normal matrix, distance fade, skinning palette), the factory keys, and draws
// skipped when the frame ring is exhausted.
#include "game/camera/public/NISInterfaces.h"
#include "game/core/util/WorldFrameClock.h"
#include "game/engine/services/GameFlowMode.h"
#include "game/render/device/materials/cHVFXMaterials.h"
#include "game/render/device/materials/eLightingEnvironment.h"
#include "game/render/device/materials/eLocalLight.h"
#include "game/render/device/materials/eMaterialServices.h"
#include "game/render/device/states/cStateManager.h"
#include "game/render/device/eDisplayConfig.h"
#include "game/render/device/views/eViewFrame.h"
#include "host/d3d9/D3D9.h"

#include "MaterialTestSupport.h"
#include "tests/game/render/device/states/RenderStateTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace materialtest;
using namespace statetest;

namespace {

// Materials with the car override states loaded: "car" and "car_blend" differ in blending,
// "no_zwrite" in depth writes.
class MaterialScene : public ::testing::Test {
protected:
    // The order matters: the vault is loaded before the manager builds its stores, the manager is
    // published through eSetStateManager before its default states are created and applied, and
    // the pass names its states last, when the records behind those names exist.
    void SetUp() override
    {
        std::vector<StateCollection> c;
        c.push_back({eRenderStateKind::DepthStencil, "default", DepthStencilRecord().U8(5, 1).U8(6, 1).U32(8, 3).bytes});
        // Byte 6 is the one difference from the "default" record. It is what the device test later
        // reads back as D3DRS_ZWRITEENABLE 0.
        c.push_back({eRenderStateKind::DepthStencil, "no_zwrite", DepthStencilRecord().U8(5, 1).U8(6, 0).U32(8, 3).bytes});
        c.push_back({eRenderStateKind::Blend, "default", BlendRecord().U32(16, 1).bytes});
        // This differs from "default" in the value at offset 16 alone, so it leaves alpha blending
        // off and still resolves to an asset of its own. Tests can therefore tell the "car"
        // override from the pass's own blend by address.
        c.push_back({eRenderStateKind::Blend, "car", BlendRecord().U32(16, 2).bytes});
        // Byte 4 sets this record apart from "car" and turns D3DRS_ALPHABLENDENABLE to 1 on the
        // device.
        c.push_back({eRenderStateKind::Blend, "car_blend", BlendRecord().U8(4, 1).U32(16, 2).bytes});
        c.push_back({eRenderStateKind::Rasterizer, "default", RasterizerRecord().U32(4, 1).U32(40, 2).bytes});
        c.push_back({eRenderStateKind::Sampler, "default", SamplerRecord().U32(32, 3).U32(36, 3).U32(40, 3).bytes});
        ASSERT_TRUE(db.Load(StateVaultPack(c))) << Attrib::GetLastVaultError();
        manager = std::make_unique<cStateManager>();
        eSetStateManager(manager.get());
        manager->CreateDefaultStates();
        manager->ApplyAllDefaults();
        effect.pass.SetBlendName("default");
        effect.pass.SetDepthStencilName("default");
        effect.pass.SetRasterizerName("default");
        // The switches and the cascade number are globals, so they are cleared here and again in
        // TearDown. A test that turns on simpleShadowPath or picks cascade 2 would otherwise
        // change what the next test binds.
        eGetMaterialSwitches() = eMaterialSwitches{};
        eSetCurrentCascade(0);
    }
    void TearDown() override
    {
        // The pass's states go back to their stores before the stores go.
        effect.pass.depthStencil.Reset();
        // The effect is a fixture member and lives on after TearDown, while the manager with its
        // stores is destroyed a few lines below. Waiting for the effect's own destructor would
        // release these states too late.
        effect.pass.blend.Reset();
        effect.pass.rasterizer.Reset();
        // The global pointer is cleared before the manager is destroyed, so it never points at a
        // dead object.
        eSetStateManager(nullptr);
        manager.reset();
        eGetMaterialSwitches() = eMaterialSwitches{};
        eSetCurrentCascade(0);
    }
    // Tests compare the returned addresses, not the contents, so a match means the very same asset
    // in the store and not merely an equal one.
    const cBlendStateAsset* Blend(const char* name) const { return manager->BlendStore()->FindByName(name); }
    const cDepthStencilStateAsset* Depth(const char* name) const
    {
        return manager->DepthStencilStore()->FindByName(name);
    }
    // A draw scope of the material's schema.
    cParameterScope* ScopeOf(const cHVFXMaterial& m) { return eScopeFactory::CreateTransientScope(m.GetDrawSchema()); }

    // Members are destroyed in reverse order, so the database and the device outlive the ring, the
    // effect and the mesh declared after them.
    attribtest::OwnDatabaseScope db;
    StateDeviceScope device;
    RingScope ring;
    std::unique_ptr<cStateManager> manager;
    OnePassEffect effect;
    eMeshEntry mesh;
};

// The fade goes into cvTextureOffset.z, and the same value decides the blend state: below 1 the
// car takes "car_blend", at 1 it takes "car".
TEST_F(MaterialScene, TrafficCarFadesOutBetween175And200AndBlendsWhileFading)
{
    struct Case {
        float distance;
        float fade;
        const char* blend;
    };
    // The fade is (200 - distance) / 25, held between 0 and 1: 187.5 gives 12.5 / 25 = 0.5. 200.5
    // lies just past the far end and 175 exactly on the near end, where the car already counts as
    // whole and gets "car".
    const Case cases[] = {{250.0f, 0.0f, "car_blend"}, {200.5f, 0.0f, "car_blend"}, {187.5f, 0.5f, "car_blend"},
                          {175.0f, 1.0f, "car"},       {100.0f, 1.0f, "car"}};
    cHVFXTrafficCar car(&effect.effect);
    EXPECT_EQ(car.Kind(), 3u);
    // The loop compares asset addresses, so the two names must lead to different assets. If both
    // lookups gave the same pointer, or null, the blend checks could not tell a right choice from
    // a wrong one.
    ASSERT_NE(Blend("car"), Blend("car_blend"));
    for (const Case& c : cases) {
        const eDrawView view = ViewAt(1, {0, 0, 0});
        // The view's eye is at the origin, so the x translation is itself the distance to the car.
        const bMatrix4 world = Translation(c.distance, 0, 0);
        cParameterScope* scope = ScopeOf(car);
        // After the world matrix come the local light, the mesh, the bone palette, the draw flags
        // and the bone count. Light and palette may be null, as here.
        ASSERT_TRUE(car.SetDrawParameters(scope, &view, &world, nullptr, &mesh, nullptr, 0, 0));
        const bVector4* offset = Bound<bVector4>(scope, "cvTextureOffset");
        ASSERT_NE(offset, nullptr) << c.distance;
        EXPECT_FLOAT_EQ(offset->z, c.fade) << c.distance;
        EXPECT_EQ(offset->w, 0.0f);
        EXPECT_EQ(car.BlendOverride(), Blend(c.blend)) << c.distance;
    }
    // A plain car keeps the full texture offset at any distance and sets no blend override.
    cHVFXCar plain(&effect.effect);
    const eDrawView view = ViewAt(1, {0, 0, 0});
    const bMatrix4 far = Translation(250, 0, 0);
    cParameterScope* scope = ScopeOf(plain);
    ASSERT_TRUE(plain.SetDrawParameters(scope, &view, &far, nullptr, &mesh, nullptr, 0, 0));
    EXPECT_EQ(Bound<bVector4>(scope, "cvTextureOffset")->z, 1.0f);
    // A null blend override leaves the pass's own blend state in force, whereas the depth override
    // is set to a real asset even for an ordinary opaque draw.
    EXPECT_EQ(plain.BlendOverride(), nullptr);
    EXPECT_EQ(plain.DepthStencilOverride(), Depth("default"));
}

// The blend override is stored in the material object and survives from one draw to the next, so
// what a draw leaves untouched matters as much as what it sets.
TEST_F(MaterialScene, TrafficCarInACascadeOrWithATransparentEffectKeepsItsBlendOverride)
{
    cHVFXTrafficCar car(&effect.effect);
    const bMatrix4 near = Translation(10, 0, 0), far = Translation(300, 0, 0);
    const eDrawView player = ViewAt(1, {0, 0, 0}), cascade = ViewAt(32, {0, 0, 0});
    ASSERT_TRUE(car.SetDrawParameters(ScopeOf(car), &player, &near, nullptr, &mesh, nullptr, 0, 0));
    EXPECT_EQ(car.BlendOverride(), Blend("car"));
    // At 300 a player view would choose "car_blend". Finding "car" here means the choice of the
    // previous, near draw is still in place.
    ASSERT_TRUE(car.SetDrawParameters(ScopeOf(car), &cascade, &far, nullptr, &mesh, nullptr, 0, 0));
    EXPECT_EQ(car.BlendOverride(), Blend("car")) << "cascade views choose no blend state";

    // The true argument makes the effect transparent. This effect is not submitted in this test,
    // so its pass needs no state names.
    OnePassEffect glass(true);
    cHVFXTrafficCar clear(&glass.effect);
    ASSERT_TRUE(clear.SetDrawParameters(ScopeOf(clear), &player, &far, nullptr, &mesh, nullptr, 0, 0));
    // This material is new and has no earlier draw to remember, so null at distance 300 shows that
    // the fade chose no blend for a transparent effect.
    EXPECT_EQ(clear.BlendOverride(), nullptr);
}

// SetDrawParameters picks the overrides and Submit applies them, so each check on the device needs
// both calls in that order.
TEST_F(MaterialScene, TheOverridesReplaceThePassStatesOnTheDevice)
{
    cHVFXTrafficCar car(&effect.effect);
    const eDrawView view = ViewAt(1, {0, 0, 0});
    const bMatrix4 far = Translation(260, 0, 0), near = Translation(20, 0, 0);
    eMaterialContext item;
    // Blending must start out off. Otherwise the 1 read after the far draw could be left over from
    // the defaults.
    ASSERT_EQ(device.State(host::d3d9::D3DRS_ALPHABLENDENABLE), 0u);

    // Given a null scope, the material makes its own draw scope, and Submit, which also gets null,
    // falls back on it.
    ASSERT_TRUE(car.SetDrawParameters(nullptr, &view, &far, nullptr, &mesh, nullptr, 0, 0));
    ASSERT_TRUE(car.Submit(&item, nullptr, nullptr, 0, 0, nullptr, nullptr, manager.get()));
    EXPECT_EQ(device.State(host::d3d9::D3DRS_ALPHABLENDENABLE), 1u) << "\"car_blend\" replaced the pass's blend";
    // The manager keeps the address of the asset's desc, so this tells "car_blend" from another
    // record that happens to enable blending as well.
    EXPECT_EQ(manager->CurrentBlend(), &Blend("car_blend")->desc);
    EXPECT_EQ(item.scopes[0], nullptr) << "the caller's item is copied, not filled";

    // The same car is drawn again nearby. Blending must go off, which shows that Submit follows
    // the latest choice and does not stay with the first one.
    ASSERT_TRUE(car.SetDrawParameters(nullptr, &view, &near, nullptr, &mesh, nullptr, 0, 0));
    ASSERT_TRUE(car.Submit(&item, nullptr, nullptr, 0, 0, nullptr, nullptr, manager.get()));
    EXPECT_EQ(device.State(host::d3d9::D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(manager->CurrentBlend(), &Blend("car")->desc);

    // The plain car: a transparent effect with a no-depth-write mesh draws with "no_zwrite".
    OnePassEffect glass(true);
    // SetUp names the states of the fixture's effect only, so this local effect needs its own
    // names before it is submitted. As a local it is destroyed before TearDown removes the stores
    // its pass refers to.
    glass.pass.SetBlendName("default");
    glass.pass.SetDepthStencilName("default");
    cHVFXCar window(&glass.effect);
    eMeshEntry noWrite;
    noWrite.flags = kMeshNoDepthWrite;
    ASSERT_TRUE(window.SetDrawParameters(nullptr, &view, &near, nullptr, &noWrite, nullptr, 0, 0));
    EXPECT_EQ(window.DepthStencilOverride(), Depth("no_zwrite"));
    ASSERT_TRUE(window.Submit(&item, nullptr, nullptr, 0, 0, nullptr, nullptr, manager.get()));
    EXPECT_EQ(device.State(host::d3d9::D3DRS_ZWRITEENABLE), 0u);
    // Material and effect are unchanged and the mesh flag alone is gone, so the depth override is
    // chosen anew per draw and does not stick at "no_zwrite".
    ASSERT_TRUE(window.SetDrawParameters(nullptr, &view, &near, nullptr, &mesh, nullptr, 0, 0));
    EXPECT_EQ(window.DepthStencilOverride(), Depth("default"));
}

// Parameter blocks come from the frame ring. When it has no room, a material has to return false
// and leave its scope as it found it, so that the draw can be skipped.
TEST_F(MaterialScene, AnExhaustedRingBindsNothingAndRefusesTheDraw)
{
    OnePassEffect plainEffect;
    // The order counts: the checks after the loop pick entry 1, the default material, and entry 4,
    // the car, by index.
    std::unique_ptr<cHVFXMaterial> materials[] = {
        std::make_unique<cHVFXStandard>(&plainEffect.effect), std::make_unique<cHVFXDefault>(&plainEffect.effect),
        std::make_unique<cHVFXWorldBone>(&plainEffect.effect), std::make_unique<cHVFXShadow>(&plainEffect.effect),
        std::make_unique<cHVFXCar>(&plainEffect.effect),     std::make_unique<cHVFXTrafficCar>(&plainEffect.effect),
        std::make_unique<cHVFXOcean>(&plainEffect.effect)};
    const eDrawView view = ViewAt(1, {1, 2, 3});
    const bMatrix4 world = Translation(5, 0, 0);
    std::vector<cParameterScope*> scopes;
    // The scopes are made while the ring still has room, so a refusal below comes from the
    // parameter block and not from a failed scope.
    for (auto& m : materials)
        scopes.push_back(ScopeOf(*m));
    RingScope::Exhaust();
    for (size_t i = 0; i < scopes.size(); ++i) {
        cHVFXMaterial& m = *materials[i];
        EXPECT_FALSE(m.SetDrawParameters(scopes[i], &view, &world, nullptr, &mesh, nullptr, 0, 0)) << i;
        // Each slot is checked because a member address computed from a null block is null only
        // for the member at offset 0. The others would show up as small non-null pointers.
        for (const void* slot : scopes[i]->slots)
            EXPECT_EQ(slot, nullptr) << "material " << i << " bound through a missing block";
    }
    // The static path takes its block from the same ring and has to refuse in the same way.
    EXPECT_FALSE(materials[1]->BindStaticParameters(scopes[1], &view, &mesh, 0));
    EXPECT_FALSE(materials[4]->BindStaticParameters(scopes[4], &view, &mesh, 0));
    eMaterialContext item;
    EXPECT_FALSE(materials[4]->Submit(&item, nullptr, scopes[4], 0, 0, nullptr, nullptr, manager.get()))
        << "the car's draw record comes from the ring";
}

// The same two values are bound by two routes, SetDrawParameters for one draw and
// BindStaticParameters without a world matrix, and both must agree for equal flags.
TEST_F(MaterialScene, CarScaleUVsAndDamageFollowTheFlags)
{
    cHVFXCar car(&effect.effect);
    const eDrawView view = ViewAt(1, {0, 0, 0});
    struct Case {
        uint32_t flags, meshFlags;
        float scale, damage;
    };
    // kFlagScaleUVs raises the scale from 1 to 6. Damage is 1 if either the draw flag or the mesh
    // flag is set, so each source is tried alone.
    const Case cases[] = {{0, 0, 1.0f, 0.0f}, {kFlagScaleUVs, 0, 6.0f, 0.0f}, {kFlagDamaged, 0, 1.0f, 1.0f},
                          {0, kMeshDamaged, 1.0f, 1.0f}};
    for (const Case& c : cases) {
        eMeshEntry m;
        m.flags = c.meshFlags;
        cParameterScope* scope = ScopeOf(car);
        // A null world matrix is accepted, and the scale and damage do not depend on it.
        ASSERT_TRUE(car.SetDrawParameters(scope, &view, nullptr, nullptr, &m, nullptr, c.flags, 0));
        EXPECT_EQ(*Bound<float>(scope, "cfScaleUVs", kScopeFloat), c.scale);
        EXPECT_EQ(Bound<bVector4>(scope, "cvTextureOffset")->w, c.damage);
        cParameterScope* fixed = ScopeOf(car);
        ASSERT_TRUE(car.BindStaticParameters(fixed, &view, &m, c.flags));
        EXPECT_EQ(*Bound<float>(fixed, "cfScaleUVs", kScopeFloat), c.scale);
        // The static route is given no object position, so there is no distance to fade by and z
        // stays at 1.
        EXPECT_EQ(Bound<bVector4>(fixed, "cvTextureOffset")->z, 1.0f);
        EXPECT_EQ(Bound<bVector4>(fixed, "cvTextureOffset")->w, c.damage);
    }
}

// The short list needs both the switch and a cascade view. The second half of the test keeps the
// switch on and changes the view alone, which brings the other matrices back.
TEST_F(MaterialScene, CarInACascadeWithTheSimplePathBindsOnlyTheShortList)
{
    cHVFXCar car(&effect.effect);
    eGetMaterialSwitches().simpleShadowPath = true;
    // The view id is 33 and the current cascade is 2. The 2 found later in cmCSMIndex therefore
    // comes from this global and not from the view id.
    eSetCurrentCascade(2);
    const eDrawView cascade = ViewAt(33, {0, 0, 0});
    const bMatrix4 world = Translation(3, 4, 0);
    cParameterScope* scope = ScopeOf(car);
    ASSERT_TRUE(car.SetDrawParameters(scope, &cascade, &world, nullptr, &mesh, nullptr, 0, 0));
    const bMatrix4* w = Bound<bMatrix4>(scope, "cmWorldMat");
    const bMatrix4* wvp = Bound<bMatrix4>(scope, "cmWorldViewProj");
    ASSERT_NE(w, nullptr);
    ASSERT_NE(wvp, nullptr);
    EXPECT_EQ(w->v3.x, 3.0f);
    bMatrix4 expected;
    // World comes first and view-projection second. The comparison is bit for bit, so the material
    // must multiply in the same order, and rounding may not differ either.
    bMulMatrix4(&world, &cascade.viewProjection, &expected);
    EXPECT_EQ(std::memcmp(wvp, &expected, sizeof expected), 0);
    EXPECT_EQ(Bound<bVector4>(scope, "cmCSMIndex")->x, 2.0f);
    EXPECT_NE(Bound<bVector4>(scope, "cvSHColour"), nullptr);
    // The bone matrices are bound even for this unskinned mesh with no palette, so the slot is not
    // left null on the short path.
    EXPECT_NE(Bound<bMatrix4>(scope, "camBlendMatrices"), nullptr);
    for (const char* unbound : {"cmWorldView", "cvLocalLightVec", "cvLocalEyePos", "cmWorldMatTranspose",
                                "cmLocalDirection", "cmLocalColour"})
        EXPECT_EQ(Bound<void>(scope, unbound), nullptr) << unbound;

    // Off the fast path every matrix is there; the transpose only with the switch off.
    cParameterScope* full = ScopeOf(car);
    const eDrawView player = ViewAt(1, {0, 0, 0});
    ASSERT_TRUE(car.SetDrawParameters(full, &player, &world, nullptr, &mesh, nullptr, 0, 0));
    EXPECT_NE(Bound<void>(full, "cmWorldView"), nullptr);
    // The transpose depends on the switch alone: this is a player view, yet the slot stays empty
    // while simpleShadowPath is on.
    EXPECT_EQ(Bound<void>(full, "cmWorldMatTranspose"), nullptr);
    eGetMaterialSwitches().simpleShadowPath = false;
    ASSERT_TRUE(car.SetDrawParameters(full, &player, &world, nullptr, &mesh, nullptr, 0, 0));
    // The world matrix holds its translation in row 3, so x = 3 sits at (3, 0) and moves to (0, 3)
    // once transposed.
    EXPECT_EQ(Bound<bMatrix4>(full, "cmWorldMatTranspose")->At(0, 3), 3.0f);
}

// The display's simple-shadow option reaches the draws of the next frame: a car in a cascade then
// gets only its world and world-view-projection matrices, with the option off the whole matrix
// group (world-view, the local light and eye) as well.
TEST_F(MaterialScene, TheDisplaysSimpleShadowOptionShortensACascadeCarsParameters)
{
    cHVFXCar car(&effect.effect);
    const eDrawView cascade = ViewAt(32, {0, 0, 0});
    const bMatrix4 world = Translation(3, 4, 0);
    eDisplayConfig& display = GetRenderDisplayConfig();
    // The option goes back as it was however the checks end (a later frame update would take the
    // simple path otherwise).
    struct Restore {
        // The destructor also runs when a failed ASSERT_TRUE returns early from the test body. The
        // display configuration is shared, and TearDown does not restore it.
        eDisplayConfig& display;
        int32_t saved;
        ~Restore() { display.SetOption(kSimpleShadowPathOption, saved); }
    } restore{display, display.GetOption(kSimpleShadowPathOption)};
    // The option is tried on first and then off, so the second pass also shows that a frame update
    // clears the switch the first one had set.
    for (int option : {1, 0}) {
        display.SetOption(kSimpleShadowPathOption, option);
        // Setting the option does not reach the materials by itself. The frame update carries it
        // over into their switches, so it has to run before the draw parameters are set.
        eUpdateRenderViewsForFrame();
        cParameterScope* scope = ScopeOf(car);
        ASSERT_TRUE(car.SetDrawParameters(scope, &cascade, &world, nullptr, &mesh, nullptr, 0, 0));
        EXPECT_NE(Bound<bMatrix4>(scope, "cmWorldViewProj"), nullptr) << option;
        EXPECT_EQ(Bound<bMatrix4>(scope, "cmWorldMat")->v3.x, 3.0f) << option;
        for (const char* name : {"cmWorldView", "cvLocalLightVec", "cvLocalEyePos"})
            EXPECT_EQ(Bound<void>(scope, name) != nullptr, option == 0) << name << " with the option " << option;
    }
}

// The frame update tells the materials whether an in-game cinematic plays, and the game clock: a
// car far beyond its fade distance is drawn whole in a cinematic's frames and faded out again once
// the scene is gone.
TEST_F(MaterialScene, TheFrameUpdateHandsTheMaterialsTheCinematicAndTheGameClock)
{
    struct Scene final : INIS {
        bool MayEnd() const override { return true; }
        void End() override {}
        void SetPreMovie(const char*) override {}
        void SetPostMovie(const char*) override {}
        void Start(const char*, int32_t, uint32_t, int32_t) override {}
        NISCarList* GetCarList() override { return nullptr; }
        void SetPixelation(int) override {}
        void ShowHud(bool) override {}
        void GetSceneMatrix(bMatrix4* out) const override { bIdentityMatrix(out); }
        bool IsCameraTakeRunning() const override { return true; }
        NISSceneObject* GetSceneObject() override { return nullptr; }
    } scene;
    // Declared after the scene and therefore destroyed before it, so the published pointer is
    // cleared while the scene still exists. The tick count is saved here, before the loop
    // overwrites it.
    struct Restore {
        int64_t ticks = gFrameCounter.worldTimeTicks;
        ~Restore()
        {
            INIS::Publish(nullptr);
            gFrameCounter.worldTimeTicks = ticks;
            eGetMaterialSwitches() = eMaterialSwitches{};
        }
    } restore;
    cHVFXCar car(&effect.effect);
    const eDrawView view = ViewAt(1, {0, 0, 0});
    // 500 lies far beyond 85, where a plain car's shade has faded to 0, so a 1 in cvSHColour.w can
    // only come from the cinematic.
    const bMatrix4 world = Translation(0, 500, 0);
    for (bool playing : {true, false}) {
        INIS::Publish(playing ? &scene : nullptr);
        // The clock handed on is ticks / 4000: 12000 gives 3.0 and 30000 gives 7.5. Scene and
        // ticks are both set before the frame update, which is what reads them.
        gFrameCounter.worldTimeTicks = playing ? 12000 : 30000;
        eUpdateRenderViewsForFrame();
        cParameterScope* scope = ScopeOf(car);
        ASSERT_TRUE(car.SetDrawParameters(scope, &view, &world, nullptr, &mesh, nullptr, 0, 0));
        EXPECT_EQ(Bound<bVector4>(scope, "cvSHColour")->w, playing ? 1.0f : 0.0f) << playing;
        EXPECT_EQ(eGetMaterialSwitches().gameClock, playing ? 3.0f : 7.5f);
    }
}

// cvSHColour carries the sun's colour in its first components and the distance fade in w. This is
// a fade of its own, separate from the traffic car's texture offset fade between 175 and 200.
TEST_F(MaterialScene, CarShadeFadesWithDistanceAndTakesTheKindZeroLight)
{
    eSunInfo sun;
    // The 9 in w must not turn up in the bound value, since the fade takes that place.
    sun.colour = {0.5f, 0.25f, 0.125f, 9.0f};
    eSetSunInfo(sun);
    struct Case {
        bool traffic;
        float distance, alpha;
    };
    // The plain car fades from 40 to 85, so 62.5 gives (85 - 62.5) / 45 = 0.5. Traffic fades from
    // 35 to 70, so 52.5 gives (70 - 52.5) / 35 = 0.5. Both ends of each range are tried too.
    const Case cases[] = {{false, 40, 1.0f}, {false, 62.5f, 0.5f}, {false, 85, 0.0f},
                          {true, 35, 1.0f},  {true, 52.5f, 0.5f},  {true, 70, 0.0f}};
    cHVFXCar car(&effect.effect);
    cHVFXTrafficCar traffic(&effect.effect);
    const eDrawView view = ViewAt(1, {0, 0, 0});
    for (const Case& c : cases) {
        // Both cars are used through the base class reference, so the different traffic range must
        // follow from the object itself and not from the type at the call.
        cHVFXCar& m = c.traffic ? static_cast<cHVFXCar&>(traffic) : car;
        const bMatrix4 world = Translation(0, c.distance, 0);
        cParameterScope* scope = ScopeOf(m);
        ASSERT_TRUE(m.SetDrawParameters(scope, &view, &world, nullptr, &mesh, nullptr, 0, 0));
        const bVector4* sh = Bound<bVector4>(scope, "cvSHColour");
        EXPECT_FLOAT_EQ(sh->w, c.alpha) << c.distance;
        EXPECT_EQ(sh->x, 0.5f);
    }
    eGetMaterialSwitches().cinematicPlaying = true;
    const bMatrix4 far = Translation(0, 500, 0);
    // Called directly with the plain car's range. At 500 the result would be 0, but the cinematic
    // switch overrides the distance.
    EXPECT_EQ(eDistanceFade(&far, {0, 0, 0}, 40, 85), 1.0f);
    eGetMaterialSwitches().cinematicPlaying = false;

    eLocalLight light;
    // A light of kind 0 has its colour and direction passed straight on to the local parameters,
    // as the checks on y and z show.
    light.kind = 0;
    light.colour = {1, 2, 3, 4};
    light.direction = {0, 0, -1, 0};
    cParameterScope* scope = ScopeOf(car);
    ASSERT_TRUE(car.SetDrawParameters(scope, &view, &far, &light, &mesh, nullptr, 0, 0));
    EXPECT_EQ(Bound<bVector4>(scope, "cmLocalColour")->y, 2.0f);
    EXPECT_EQ(Bound<bVector4>(scope, "cmLocalDirection")->z, -1.0f);
    // The sun is a global that TearDown leaves alone, so the test puts a default one back.
    eSetSunInfo(eSunInfo{});
}

// The copy routine returns how many bones it wrote. It takes them in palette order when the mesh
// has no index list, and in list order when it has one.
TEST_F(MaterialScene, SkinnedPalettesStopAtSixteenBonesOrTheFirstIndex255)
{
    // Each matrix carries its own index as x translation, so the x of a copied matrix tells which
    // source bone it came from.
    std::vector<bMatrix4> palette(20);
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = Translation(float(i), 0, 0);
    eMeshEntry skinned;
    skinned.flags = kMeshSkinned;
    bMatrix4 out[kMaxPaletteBones];
    // Twenty bones are offered and no list is set, so bones 0 to 15 are copied and the last four
    // are dropped at the kMaxPaletteBones limit.
    EXPECT_EQ(eCopySkinPalette(out, palette.data(), &skinned, 0, 20), 16u);
    EXPECT_EQ(out[15].v3.x, 15.0f);
    // With kFlagBoneListEnds255 the copy stops at the third entry: bones 3 and 7 are taken, the
    // count is 2 and the trailing 1 is not reached.
    const uint8_t list[] = {3, 7, 255, 1};
    skinned.boneIndices = list;
    skinned.boneIndexCount = 4;
    EXPECT_EQ(eCopySkinPalette(out, palette.data(), &skinned, kFlagBoneListEnds255, 20), 2u);
    EXPECT_EQ(out[0].v3.x, 3.0f);
    EXPECT_EQ(out[1].v3.x, 7.0f);
    EXPECT_EQ(eCopySkinPalette(out, palette.data(), &mesh, 0, 20), 0u) << "not skinned";
    EXPECT_EQ(eCopySkinPalette(out, nullptr, &skinned, 0, 20), 0u);
    // An index past the solid's bones reads nothing.
    const uint8_t wild[] = {2, 200};
    skinned.boneIndices = wild;
    skinned.boneIndexCount = 2;
    // With two bones the valid indices are 0 and 1, so 2 is just past the end and 200 far past it.
    // Both entries still count, giving 2, and their slots are filled with zeros, so later entries
    // keep their places.
    EXPECT_EQ(eCopySkinPalette(out, palette.data(), &skinned, 0, 2), 2u);
    EXPECT_EQ(out[1].v3.x, 0.0f);

    // The car binds the copied bones; the world bone class the same palette in its 1024-byte block.
    skinned.boneIndices = list;
    skinned.boneIndexCount = 4;
    cHVFXCar car(&effect.effect);
    const eDrawView view = ViewAt(1, {0, 0, 0});
    cParameterScope* scope = ScopeOf(car);
    ASSERT_TRUE(car.SetDrawParameters(scope, &view, nullptr, nullptr, &skinned, palette.data(),
                                      kFlagBoneListEnds255, 20));
    EXPECT_EQ(Bound<bMatrix4>(scope, "camBlendMatrices")[1].v3.x, 7.0f);
    cHVFXWorldBone bone(&effect.effect);
    cParameterScope* boneScope = ScopeOf(bone);
    // The flag is absent here, so 255 does not end the list. It counts as an index past the 20
    // bones and leaves a zero matrix in slot 2, and the following 1 is copied into slot 3.
    ASSERT_TRUE(bone.SetDrawParameters(boneScope, &view, nullptr, nullptr, &skinned, palette.data(), 0, 20));
    const bMatrix4* bones = Bound<bMatrix4>(boneScope, "camBlendMatrices");
    EXPECT_EQ(bones[0].v3.x, 3.0f);
    EXPECT_EQ(bones[3].v3.x, 1.0f);
    EXPECT_EQ(bones[15].v3.x, 0.0f) << "the rest of the block is zero";
}

// eFillMatrixBlock works on plain matrices, so this test needs neither the fixture's device nor
// its ring.
TEST(MaterialRoutines, UniformScaleTwoDividesTheNormalMatrixByEight)
{
    bMatrix4 world = Translation(1, 2, 3);
    world.At(0, 0) = world.At(1, 1) = world.At(2, 2) = 2.0f;
    const bMatrix4 view = Translation(0, 0, -10);
    eMatrixBlock m;
    // A scale of 2 on three axes has determinant 8. The rows are divided by it, and 2 / 8 = 0.25
    // is the inverse scale of 1 / 2 times another 1 / 2.
    eFillMatrixBlock(&world, view, view, {0, 0, 0}, nullptr, {1, 2, 3}, &m);
    EXPECT_FLOAT_EQ(m.normal.At(0, 0), 0.25f);
    EXPECT_FLOAT_EQ(m.normal.At(1, 1), 0.25f);
    EXPECT_FLOAT_EQ(m.normal.At(0, 3), 1.0f) << "the translation row is not one of the three rescaled rows";
    EXPECT_FLOAT_EQ(m.normal.At(3, 3), 1.0f);
    EXPECT_EQ(m.world.At(0, 0), 2.0f) << "the world copy is not rescaled";
    // The object's z of 3 plus the view's shift of -10 gives -7.
    EXPECT_EQ(m.worldView.At(3, 2), -7.0f) << "world first, then view";
    EXPECT_EQ(m.cameraVelocity.w, 0.0f);
    EXPECT_EQ(m.cameraVelocity.z, 3.0f);
    // Without a lighting environment the local light is the normalised zero vector.
    EXPECT_EQ(m.localLight.x, 1.0f);
    // Normalising a zero vector gives the unit vector (1, 0, 0) rather than a division by zero.
    EXPECT_EQ(m.localLight.y, 0.0f);
    EXPECT_EQ(m.localLight.z, 0.0f);
    // A determinant within 0.001 of 1 leaves the rows alone.
    const bMatrix4 plain = Translation(4, 0, 0);
    // The eye at (4, 1, 0) and the object at (4, 0, 0) differ by (0, 1, 0), which is the local eye
    // checked below.
    eFillMatrixBlock(&plain, view, view, {4, 1, 0}, nullptr, {}, &m);
    EXPECT_EQ(m.normal.At(0, 3), 4.0f);
    EXPECT_EQ(m.localEye.x, 0.0f) << "the eye in the object's frame";
    EXPECT_EQ(m.localEye.y, 1.0f);
}

// The game mode and view, the sun and the global switches all feed these constants, so the test
// sets each one and restores the mode and the sun itself.
TEST_F(MaterialScene, DefaultMaterialFogBrightnessAndDiffuse)
{
    cHVFXDefault material(&effect.effect);
    eSunInfo sun;
    // A fog start of 0 is bound as 0.0001, so the shader never receives a zero there, while fog[1]
    // passes through unchanged.
    sun.fog[0] = 0.0f;
    sun.fog[1] = 0.75f;
    eSetSunInfo(sun);
    eGetMaterialSwitches().reflectionValue = 0.5f;
    eGetMaterialSwitches().brightness = 0.69f;
    eLocalLight instanced;
    // For kind 2 the light's colour goes into cvDiffuseColour, unlike kind 0, which fills the
    // local light parameters.
    instanced.kind = 2;
    instanced.colour = {0.1f, 0.2f, 0.3f, 0.4f};
    struct Case {
        int mode, viewId;
        bVector4 power;
        float reflection;
    };
    // The second component is the brightness switch in both cases; the others follow the case. The
    // reflection value of 0.5 is bound in gameplay with view 1 and replaced by 0 in the front end
    // with view 2.
    const Case cases[] = {{kGameFlowModeGameplay, 1, {1.3f, 0.69f, 1.0f, 0.3f}, 0.5f},
                          {kGameFlowModeFrontEnd, 2, {1.0f, 0.69f, 0.3f, 0.3f}, 0.0f}};
    const int32_t previousMode = GetGameFlowMode();
    for (const Case& c : cases) {
        // The mode is set before both the draw and the static binding, as each has to give the
        // same power values for it.
        SetGameFlowMode(c.mode);
        const eDrawView view = ViewAt(c.viewId, {0, 0, 0});
        cParameterScope* scope = ScopeOf(material);
        ASSERT_TRUE(material.SetDrawParameters(scope, &view, nullptr, &instanced, &mesh, nullptr, 0, 0));
        const bVector4* fog = Bound<bVector4>(scope, "cvFogValue");
        EXPECT_EQ(fog->x, 0.0001f);
        EXPECT_EQ(fog->y, 0.75f);
        EXPECT_EQ(fog->z, c.reflection);
        const bVector4* power = Bound<bVector4>(scope, "cvVertexPowerBrightness");
        EXPECT_EQ(std::memcmp(power, &c.power, sizeof c.power), 0) << c.mode;
        EXPECT_EQ(Bound<bVector4>(scope, "cvDiffuseColour")->z, 0.3f);
        cParameterScope* fixed = ScopeOf(material);
        ASSERT_TRUE(material.BindStaticParameters(fixed, &view, &mesh, 0));
        EXPECT_EQ(std::memcmp(Bound<bVector4>(fixed, "cvVertexPowerBrightness"), &c.power, sizeof c.power), 0);
        // With no world matrix the product is the view's own view-projection, and 64 bytes are the
        // whole of a 4x4 float matrix.
        EXPECT_EQ(std::memcmp(Bound<bMatrix4>(fixed, "cmWorldViewProj"), &view.viewProjection, 64), 0);
    }
    SetGameFlowMode(previousMode);
    eSetSunInfo(eSunInfo{});
    eGetMaterialSwitches() = eMaterialSwitches{};
}

// View 28 is a depth view, not a cascade, and with the switch on it takes a short path too: world,
// world-view-projection and the cascade index, but no world-view matrix and no fog.
TEST_F(MaterialScene, DepthViewsGetTheirOwnWorldViewProjectionOnTheFastPath)
{
    cHVFXDefault material(&effect.effect);
    eGetMaterialSwitches().simpleShadowPath = true;
    const eDrawView depth = ViewAt(28, {0, 0, 0});
    const bMatrix4 world = Translation(0, 0, 5);
    cParameterScope* scope = ScopeOf(material);
    ASSERT_TRUE(material.SetDrawParameters(scope, &depth, &world, nullptr, &mesh, nullptr, 0, 0));
    bMatrix4 expected;
    bMulMatrix4(&world, &depth.viewProjection, &expected);
    EXPECT_EQ(std::memcmp(Bound<bMatrix4>(scope, "cmWorldViewProj"), &expected, 64), 0);
    EXPECT_NE(Bound<void>(scope, "cmWorldMat"), nullptr);
    EXPECT_EQ(Bound<void>(scope, "cmWorldView"), nullptr);
    EXPECT_EQ(Bound<void>(scope, "cvFogValue"), nullptr);
    EXPECT_NE(Bound<void>(scope, "cmCSMIndex"), nullptr);
}

TEST_F(MaterialScene, StandardAndShadowBindTheirFewParameters)
{
    cHVFXStandard standard(&effect.effect);
    cHVFXShadow shadow(&effect.effect);
    const eDrawView view = ViewAt(1, {0, 0, 0});
    const bMatrix4 world = Translation(7, 0, 0);
    cParameterScope* s = ScopeOf(standard);
    ASSERT_TRUE(standard.SetDrawParameters(s, &view, &world, nullptr, &mesh, nullptr, 0, 0));
    EXPECT_EQ(s->slots.size(), 1u);
    // The object's x of 7 comes out as 14 because the test view's projection doubles x. The shadow
    // material's cmWorldMat below keeps the plain 7.
    EXPECT_EQ(Bound<bMatrix4>(s, "cmWorldViewProj")->At(3, 0), 14.0f);
    eSetCurrentCascade(1);
    cParameterScope* h = ScopeOf(shadow);
    ASSERT_TRUE(shadow.SetDrawParameters(h, &view, &world, nullptr, &mesh, nullptr, 0, 0));
    EXPECT_EQ(Bound<bMatrix4>(h, "cmWorldMat")->At(3, 0), 7.0f);
    EXPECT_EQ(Bound<bVector4>(h, "cmCSMIndex")->x, 1.0f);
    eMaterialContext context;
    // The effect has a single pass, so the index pair 0, 0 is valid and 0, 1 is refused.
    EXPECT_TRUE(shadow.BindShadowShaders(&context, 0, 0));
    EXPECT_FALSE(shadow.BindShadowShaders(&context, 0, 1)) << "no such pass";
}

TEST_F(MaterialScene, AMissingPassDrawsNothing)
{
    cHVFXDefault material(&effect.effect);
    eMaterialContext item;
    // The two numbers select the pass, and 0, 0 names the existing one. A wrong value in the first
    // place, 3 here, or in the second, 2 for the car below, makes Submit return false.
    EXPECT_FALSE(material.Submit(&item, nullptr, nullptr, 3, 0, nullptr, nullptr, manager.get()));
    EXPECT_TRUE(cHVFXMaterial::MissingPassSeen());
    cHVFXCar car(&effect.effect);
    EXPECT_FALSE(car.Submit(&item, nullptr, nullptr, 0, 2, nullptr, nullptr, manager.get()));
    // With a pass, the draw scope made by SetDrawParameters fills slot 0 of the item.
    const eDrawView view = ViewAt(1, {0, 0, 0});
    ASSERT_TRUE(material.SetDrawParameters(nullptr, &view, nullptr, nullptr, &mesh, nullptr, 0, 0));
    cParameterScope persistent;
    // The material keeps only the address, so the scope has to stay alive until Submit has placed
    // it in slot 1 of the item.
    material.SetPersistentScope(&persistent);
    // The default material writes its scopes into the caller's item, whereas the car classes work
    // on a copy and leave the item empty.
    ASSERT_TRUE(material.Submit(&item, nullptr, nullptr, 0, 0, nullptr, nullptr, manager.get()));
    ASSERT_NE(item.scopes[0], nullptr);
    EXPECT_EQ(item.scopes[0]->schema, material.GetDrawSchema());
    EXPECT_EQ(item.scopes[1], &persistent);
}

TEST(MaterialFactory, KeysPickTheClassesAndEveryOtherKeyIsDefault)
{
    OnePassEffect effect;
    struct Case {
        uint32_t key, kind;
    };
    const Case cases[] = {{kMaterialKeyStandard, kMaterialKindStandard},  {kMaterialKeyCar, kMaterialKindCar},
                          {kMaterialKeyTrafficCar, kMaterialKindTrafficCar}, {kMaterialKeyDefault, kMaterialKindDefault},
                          {kMaterialKeyWorldBone, kMaterialKindWorldBone}, {kMaterialKeyOcean, kMaterialKindOcean},
                          {kMaterialKeyShadow, kMaterialKindShadow},       {0x12345678u, kMaterialKindDefault}};
    for (const Case& c : cases) {
        // The factory returns a new object that the caller owns, hence the unique_ptr. An unknown
        // key still gives a usable default material and not null.
        std::unique_ptr<cHVFXMaterial> m(CreateHVFXMaterial(c.key, &effect.effect));
        EXPECT_EQ(m->Kind(), c.kind) << std::hex << c.key;
        EXPECT_EQ(m->Effect(), &effect.effect);
        EXPECT_NE(m->GetDrawSchema(), nullptr);
    }
    // Letter case does not change a class key.
    EXPECT_EQ(MaterialClassKey("abc"), MaterialClassKey("ABC"));
    // One schema per class: both car classes share theirs.
    std::unique_ptr<cHVFXMaterial> a(CreateHVFXMaterial(kMaterialKeyCar, nullptr));
    // A null effect is enough here, since the schema belongs to the class and not to the effect.
    std::unique_ptr<cHVFXMaterial> b(CreateHVFXMaterial(kMaterialKeyTrafficCar, nullptr));
    EXPECT_EQ(a->GetDrawSchema(), b->GetDrawSchema());
}

TEST_F(MaterialScene, OceanWeightsFollowTheAnimationFrame)
{
    // 56 frames of 16 floats: entry 0 has 8 weights at 0, entry 1 has 4 at 8, the mean is at 12.
    eOceanPcaTable table;
    // The 16 floats of a frame are fully used: 0 to 7 for the first entry, 8 to 11 for the second
    // and 12 to 15 for the mean.
    table.frameCount = 56;
    table.frameStride = 16;
    table.meanOffset = 12;
    eOceanPcaEntry e0, e1;
    std::memcpy(e0.name, "cavWeightsA", 11);
    e0.floats = 8;
    e0.offset = 0;
    std::memcpy(e1.name, "cavWeightsB", 11);
    e1.floats = 4;
    e1.offset = 8;
    table.entries = {e0, e1};
    // Each float is frame * 100 + position, so a bound value names its source: 4207 is frame 42,
    // float 7.
    for (uint32_t f = 0; f < 56; ++f)
        for (uint32_t k = 0; k < 16; ++k)
            table.data.push_back(float(f * 100 + k));
    // The table has to be in place before the material is constructed, because the schema takes
    // its weight parameters from it. With this table cavWeightsA exists and the fallback name
    // cavPcaWeightsR does not.
    eSetOceanPcaTable(&table);
    cHVFXOcean::LoadWaterTextures();
    cHVFXOcean ocean(&effect.effect);
    const cScopeSchema* schema = ocean.GetDrawSchema();
    ASSERT_NE(schema, nullptr);
    // Eight floats fill two registers of four.
    EXPECT_EQ(schema->Entries()[schema->Find("cavWeightsA", kScopeVector).index].registers, 2u);
    EXPECT_FALSE(schema->Find("cavPcaWeightsR", kScopeVector).IsSet());
    const eDrawView view = ViewAt(1, {0, 0, 0});
    // Half the clock wraps at 2, and 28 times a value below 2 stays below 56, so the frame index
    // stays inside the table. A clock of 4 would start again at frame 0.
    eGetMaterialSwitches().gameClock = 3.0f;  // frame trunc(28 * fmod(1.5, 2)) = 42
    cParameterScope* scope = ScopeOf(ocean);
    ASSERT_TRUE(ocean.SetDrawParameters(scope, &view, nullptr, nullptr, &mesh, nullptr, 0, 0));
    EXPECT_EQ(Bound<float>(scope, "cavWeightsB")[0], 8.0f) << "frame 0 is drawn first";
    EXPECT_EQ(Bound<bVector4>(scope, "cafPcaMean")->x, 12.0f);
    EXPECT_EQ(Bound<bVector4>(scope, "xCloudSpeedOff_ySkyRot")->x, 3.0f);
    // A draw uses the current frame and then works out the next one, so 42 appears here after a
    // draw that used frame 0. The number is static and therefore shared between ocean materials.
    EXPECT_EQ(cHVFXOcean::AnimationFrame(), 42u);
    scope = ScopeOf(ocean);
    ASSERT_TRUE(ocean.SetDrawParameters(scope, &view, nullptr, nullptr, &mesh, nullptr, 0, 0));
    EXPECT_EQ(Bound<float>(scope, "cavWeightsA")[7], 4207.0f);
    // The mean starts at float 12, so its w is float 15 of frame 42: 4200 + 15.
    EXPECT_EQ(Bound<bVector4>(scope, "cafPcaMean")->w, 4215.0f);

    // Without a table the three weight parameters point at zeros.
    eSetOceanPcaTable(nullptr);
    // Clearing the table also matters for lifetime, since it is a local of this test and the
    // setter was given its address.
    cHVFXOcean::LoadWaterTextures();
    cHVFXOcean plain(&effect.effect);
    scope = ScopeOf(plain);
    ASSERT_TRUE(plain.SetDrawParameters(scope, &view, nullptr, nullptr, &mesh, nullptr, 0, 0));
    EXPECT_EQ(Bound<bVector4>(scope, "cavPcaWeightsG")[1].w, 0.0f);
    // The clock still reads 3, which led to frame 42 with a table. Without one the frame is 0
    // after the draw.
    EXPECT_EQ(cHVFXOcean::AnimationFrame(), 0u);
    eGetMaterialSwitches() = eMaterialSwitches{};
}

} // namespace
