#pragma once
// The AI car of the vehicle-AI tests: a test physics object (with the tuning fixture's attributes)
// carrying the stand-in body and vehicle of AITestParts.h; tests add further parts on Table().
#include "tests/game/ai/AITestParts.h"
#include "tests/game/vehicle/CarTuningFixture.h"

namespace aitest {

template <class BodyT = Body, class VehicleT = Vehicle>
class CarOf : public CarTuningFixture::TestCar {
public:
    CarOf() : body(Table()), vehicle(Table(), this) {}
    IRigidBody* GetRigidBody() override { return &body; }
    UCOM::Object* Table() { return static_cast<UCOM::Object*>(static_cast<Sim::Object*>(this)); }
    BodyT body;
    VehicleT vehicle;
};
using Car = CarOf<>;

} // namespace aitest
