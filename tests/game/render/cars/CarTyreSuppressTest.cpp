// The service packet's two switches that turn a car's tyre smoke, dust and sparks off: the effects-
// suppressed value (only 1 turns them off) and the no-tyre-effects flag. The tyre heat, which the
// smoke follows, stays where it was while they are off.
#include "tests/game/render/cars/CarRenderConnSupport.h"

#include "game/render/cars/SurfaceEffects.h"

namespace {

using CarTyreSuppressTest = carconntest::CarConnFixture;

TEST_F(CarTyreSuppressTest, EffectsSuppressedOneOrNoTyreEffectsStopTheHeatAndEffects)
{
    carconntest::ScriptedCarPeer peer;
    CarRenderConn* car = OpenCar(&peer, "CARA", 3);
    carconntest::SizeOfCars() = 150.0f;
    AttachAll();
    Frame({1});
    for (const auto& tyre : car->Tyres)
        ASSERT_NE(tyre, nullptr);
    const struct {
        int32_t suppressed;
        uint8_t noTyreEffects;
        bool heats;
    } cases[] = {{0, 0, true}, {1, 0, false}, {0, 1, false}, {2, 0, true}, {1, 1, false}};
    for (const auto& c : cases) {
        RenderConn::Pkt_Car_Service p;
        p.wheelsOnGround = 0xF;
        for (int i = 0; i < 4; ++i) {
            p.wheelGroundSlip[i] = 3.0f; // spinning: the tyres heat up
            p.wheelLoad[i] = 1000.0f;
        }
        p.effectsSuppressed = c.suppressed;
        p.noTyreEffects = c.noTyreEffects;
        for (const auto& tyre : car->Tyres)
            tyre->Heat = 0.0f;
        car->UpdateTyreEffects(p, 0.1f, true, true, 10.0f);
        for (int i = 0; i < 4; ++i) {
            if (c.heats)
                EXPECT_GT(car->Tyres[i]->Heat, 0.0f) << c.suppressed << int(c.noTyreEffects) << i;
            else
                EXPECT_EQ(car->Tyres[i]->Heat, 0.0f) << c.suppressed << int(c.noTyreEffects) << i;
        }
    }
    car->Release();
}

} // namespace
