// The cinematic override of the cars' tyre effects: a connection's non-negative override values
// replace its wheels' smoke while the override is on, and turning the override off (a take that
// stops) gives the wheels back their own smoke.
#include "tests/game/render/cars/CarRenderConnSupport.h"

#include "game/engine/sim/SurfaceData.h"
#include "game/render/cars/SurfaceEffects.h"
#include "game/render/public/ICarRender.h"
#include "tests/game/render/device/particles/AcidEffectTestSupport.h"

namespace {

// The particle fixture's helpers, reached from the connection fixture.
struct OverrideParticles : AcidParticleFixture {
    using AcidParticleFixture::Clean;
    using AcidParticleFixture::RegisterEffect;
    void TestBody() override {}
};

class CarEffectOverrideTest : public carconntest::CarConnFixture {
protected:
    void SetUp() override
    {
        carconntest::CarConnFixture::SetUp();
        CreateParticlePools();
        OverrideParticles::Clean();
    }
    void TearDown() override
    {
        CarEffectOverride = 0;
        OverrideParticles::Clean();
        carconntest::CarConnFixture::TearDown();
    }
};

constexpr uint32_t kSmokeEffect = 91;

// The smoke each wheel shows after one tyre step of a car rolling straight on cold tyres (its own
// smoke is none): the live smoke effect's scale, or 0 when the wheel shows no smoke.
void StepTyres(CarRenderConn* car, float out[4])
{
    RenderConn::Pkt_Car_Service p;
    p.wheelsOnGround = 0xF;
    for (int i = 0; i < 4; ++i) {
        p.wheelLoad[i] = 1000.0f;
        p.surface[i] = SurfaceData::Default().GetCollection();
    }
    car->UpdateTyreEffects(p, 1.0f / 60.0f, true, true, 10.0f);
    for (int i = 0; i < 4; ++i) {
        const AcidEffect* live = car->Tyres[i]->GetEffect(SurfaceEffects::kSmoke).live;
        out[i] = live != nullptr && (live->flags & AcidEffect::kActive) != 0 ? live->scale : 0.0f;
    }
}

TEST_F(CarEffectOverrideTest, TheOverrideSmokesTheCarsWheelsUntilItIsTurnedOff)
{
    ASSERT_NE(OverrideParticles::RegisterEffect(kSmokeEffect, 1), nullptr);
    carconntest::ScriptedCarPeer peer;
    CarRenderConn* car = OpenCar(&peer, "CARA", 5);
    AttachAll();
    Frame({1});
    SurfaceEffectTables smoke;
    smoke.table[SurfaceEffects::kSmoke] = {{0, kSmokeEffect, 0, 0.0f, 1.0f}};
    for (auto& tyre : car->Tyres) {
        ASSERT_NE(tyre, nullptr);
        tyre->SetTables(smoke);
        tyre->Heat = 0.0f;
        tyre->Ground().SetFace({-1000, -5, -1000}, {-1000, -5, 1000}, {1000, -5, 0}, {0, 1, 0});
    }
    float shown[4];
    StepTyres(car, shown);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(shown[i], 0.0f) << "cold tyres rolling straight make no smoke, wheel " << i;

    // The scene's car smokes from its rear wheels only.
    ICarRender& render = Seam<ICarRender>::Get();
    render.SetSmokeOverride(car, -1.0f, 0.75f);
    StepTyres(car, shown);
    EXPECT_EQ(shown[0], 0.0f);
    EXPECT_EQ(shown[1], 0.0f);
    EXPECT_FLOAT_EQ(shown[2], 0.75f);
    EXPECT_FLOAT_EQ(shown[3], 0.75f);

    // The take stops: the wheels show their own (no) smoke, though the car kept its values.
    render.ClearEffectOverride();
    StepTyres(car, shown);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(shown[i], 0.0f) << "wheel " << i;
    car->Release();
}

} // namespace
