#pragma once
// car_tuning records for the vehicle tests: the fields the engine reads for a mid-range car, and
// a test database whose car_tuning class holds one default collection built from a field list.
#include "formats/VaultWriter.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/engine/TestAttributeDatabase.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/physics/BehaviorSpecs.h"
#include "game/physics/PhysicsObject.h"
#include "tests/game/engine/events/SimableStandIn.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace CarTuningFixture {

// A player as the car's behaviours see it: the no-brakes modifier is the flag a test sets.
struct TestPlayer : simtest::QuietPlayer {
    explicit TestPlayer(UCOM::Object* owner) : simtest::QuietPlayer(owner) {}
    void SetNoBrakes(uint8_t flag) override { noBrakes = flag != 0; }
    bool GetNoBrakes() const override { return noBrakes; }
    const IPlayerInputDevice* GetInputDevice() const override { return device; }
    bool noBrakes = false;
    const IPlayerInputDevice* device = nullptr;
};

// A player's input device reporting a controller kind (or none, with `kind` negative).
struct TestInputDevice : IPlayerInputDevice {
    bool GetControllerKind(int* out) const override
    {
        if (kind < 0)
            return false;
        *out = kind;
        return true;
    }
    int kind = -1;
};

// The simulated car that owns the behaviours under test; it does nothing by itself. A test may
// give it a player stand-in (`driver`); otherwise it answers the player its entity has.
class TestCar : public PhysicsObject {
public:
    TestCar() : PhysicsObject(nullptr, kSimableVehicle, 0, 8) {}
    void Update(float) override {}
    IPlayer* GetPlayer() override { return driver != nullptr ? driver : PhysicsObject::GetPlayer(); }
    IPlayer* driver = nullptr;
};

// One car_tuning field; curves are arrays of x, y pairs.
struct TuningField {
    const char* name;
    std::vector<float> values; // one value: a scalar
};

// The engine's fields: torque curve, shift and launch curves, limiters, gearing and the scalars.
inline std::vector<TuningField> EngineFields()
{
    return {
        {"torque", {1000, 250, 2000, 300, 3000, 340, 4000, 360, 5000, 350, 6000, 320, 7000, 280}},
        {"upshift_throttle", {0, 0, 0.3f, 1}},
        {"upshift_clutch", {0, 1, 0.3f, 0}},
        {"downshift_throttle", {0, 0.5f, 0.2f, 1}},
        {"downshift_clutch", {0, 1, 0.2f, 0}},
        {"launch_torque", {0, 1.5f, 60, 1}},
        {"launch_time", {0, 1, 60, 1}},
        {"speed_limiter", {150, 155}},
        {"reverse_speed_limiter", {20, 25}},
        {"gear_ratio", {3.2f, 0, 3.3f, 2.1f, 1.5f, 1.15f, 0.92f, 0.75f}},
        {"gear_efficiency", {0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f}},
        {"engine_braking", {0.1f, 0.2f, 0.3f}},
        {"red_line", {7000}},
        {"max_rpm", {7500}},
        {"idle_rpm", {1000}},
        {"final_drive", {3.6f}},
        {"flywheel_mass", {10}},
        {"neutral_inertia", {0.5f}},
        {"clutch_slip", {0.5f}},
        {"neutral_engine_braking", {0.05f}},
        {"over_rev_torque", {0.5f}},
        {"reverse_torque", {0.5f}},
        {"power_boost_time", {1}},
        {"power_boost_torque", {1.1f}},
        {"shift_rpm_scale", {0.2f}},
        {"upshift_threshold_first", {0.5f}},
        {"upshift_threshold", {0.8f}},
        {"engine_braking_speed_factor", {1}},
    };
}

// A database with the car_tuning class laid out for the fields (an array of up to 32 values for
// every field with more than one value, and for gear_ratio; a 32-bit scalar otherwise) and its
// default collection holding their values.
inline std::unique_ptr<TestAttributeDatabase> MakeCarTuningDatabase(const std::vector<TuningField>& fields)
{
    auto db = std::make_unique<TestAttributeDatabase>();
    std::vector<TestAttributeDatabase::Field> layout;
    uint16_t offset = 0;
    for (const TuningField& f : fields) {
        const bool array = f.values.size() > 1 || std::string(f.name) == "gear_ratio";
        const uint16_t capacity = 32;
        layout.push_back({Attrib::StringToKey(f.name), offset, uint16_t(array ? capacity : 0)});
        offset = uint16_t(offset + (array ? 8 + 4 * capacity : 4));
    }
    db->AddClass(PhysicsSpecs::GetKeys().car_tuning, layout);
    Attrib::Collection* c = db->AddCollection(PhysicsSpecs::GetKeys().car_tuning, Attrib::kDefaultCollectionKey);
    for (size_t i = 0; i < fields.size(); ++i) {
        if (layout[i].maxCount > 0)
            TestAttributeDatabase::SetArray(c, layout[i].offset, fields[i].values);
        else
            TestAttributeDatabase::SetValue(c, layout[i].offset, fields[i].values[0]);
    }
    return db;
}

// The same database as a global vault "db" written by the vault writer into a vault pack and
// loaded from it as the game loads its attribute files: the car_tuning class with the layout above
// and its default collection's layout holding the values.
class CarTuningVault : public attribtest::OwnDatabaseScope {
public:
    explicit CarTuningVault(const std::vector<TuningField>& fields)
    {
        const uint32_t classKey = PhysicsSpecs::GetKeys().car_tuning;
        nrtools::VaultWriter w("db");
        w.AddDatabase(8, 64, {{"float", 4}});
        nrtools::VaultClass cls;
        cls.key = classKey;
        cls.collectionSlots = 8;
        std::vector<uint8_t> layout;
        constexpr uint16_t kCapacity = 32;
        for (const TuningField& f : fields) {
            const bool array = f.values.size() > 1 || std::string(f.name) == "gear_ratio";
            const size_t at = layout.size();
            // Layout definitions: flag 0x02, arrays also 0x01.
            cls.definitions.push_back({Attrib::StringToKey(f.name), Attrib::StringToKey("float"), uint16_t(at), 4,
                                       uint16_t(array ? kCapacity : 0), uint8_t(array ? 0x03 : 0x02)});
            if (array) {
                layout.resize(at + 8 + 4 * kCapacity, 0);
                const uint16_t header[4] = {kCapacity, uint16_t(f.values.size()), 4, 0};
                std::memcpy(&layout[at], header, 8);
                std::memcpy(&layout[at + 8], f.values.data(), f.values.size() * 4);
            } else {
                layout.resize(at + 4, 0);
                std::memcpy(&layout[at], f.values.data(), 4);
            }
        }
        cls.layoutSize = uint16_t(layout.size());
        w.AddClass(cls);
        const uint32_t layoutAt = w.AddData(layout.data(), layout.size());
        w.AddCollection({Attrib::kDefaultCollectionKey, classKey, 0, 0, 0, true, layoutAt, {}});
        Load(nrtools::WriteVaultPack({{"db", w.Build()}}));
    }
};

// The driver's controls as a test sets them (automatic shifting unless a test turns it off).
struct TestInput : IVehicleInput {
    explicit TestInput(UCOM::Object* owner) : IVehicleInput(owner) {}
    void SetControlSteering(float v) override { steering = v; }
    void SetControlGas(float v) override { gas = v; }
    void SetControlBrake(float v) override { brake = v; }
    void SetControlHandBrake(float v) override { handbrake = v; }
    void SetControlNOS(bool on) override { nos = on; }
    float GetControlSteering() const override { return steering; }
    float GetControlGas() const override { return gas; }
    float GetControlBrake() const override { return brake; }
    float GetControlHandBrake() const override { return handbrake; }
    bool GetControlNOS() const override { return nos; }
    bool IsAutomaticShift() const override { return automatic; }
    float steering = 0, gas = 0, brake = 0, handbrake = 0;
    bool nos = false;
    bool automatic = true;
};

} // namespace CarTuningFixture
