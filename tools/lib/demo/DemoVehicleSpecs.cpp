#include "demo/DemoVehicleSpecs.h"

#include "demo/DemoAITuning.h"

#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"

#include <cstring>
#include <vector>

namespace nrtools {

void AddDemoRigidBodySpecs(VaultWriter& w)
{
    using L = DemoRigidBodySpecsLayout;
    const uint32_t floatType = Attrib::StringToKey("float");
    constexpr uint8_t kLayoutMember = 0x02;
    VaultClass specs;
    specs.key = Attrib::StringToKey("rigidbodyspecs");
    specs.collectionSlots = 1;
    specs.layoutSize = L::kSize;
    specs.definitions = {{Attrib::StringToKey("gravity"), floatType, L::kGravity, 4, 0, kLayoutMember},
                         {Attrib::StringToKey("friction"), floatType, L::kFriction, 4, 0, kLayoutMember},
                         {Attrib::StringToKey("restitution"), floatType, L::kRestitution, 4, 0, kLayoutMember}};
    w.AddClass(specs);

    std::vector<uint8_t> layout(L::kSize, 0);
    auto put = [&](uint16_t at, float v) { std::memcpy(&layout[at], &v, 4); };
    for (int i = 0; i < 3; ++i) {
        put(uint16_t(L::kLinearDrag + 4 * i), 0.05f);
        put(uint16_t(L::kAngularDrag + 4 * i), 0.5f);
    }
    put(L::kRestitution, 0.2f);
    put(L::kRestitution + 4, 0.0f);
    put(L::kRestitution + 8, 0.3f);
    put(L::kGravity, kDemoGravity);
    put(L::kFriction, 0.5f);
    put(L::kFriction + 4, 0.8f);
    put(L::kFriction + 8, 0.3f);
    VaultCollection c;
    c.key = Attrib::StringToKey("default");
    c.classKey = specs.key;
    c.hasLayout = true;
    c.layoutOffset = w.AddData(layout.data(), layout.size());
    w.AddCollection(c);
}

void AddDemoVehicleKinds(VaultWriter& w)
{
    constexpr uint32_t kClassAttribute = 0x0EF6DDF2; // CLASS
    constexpr uint8_t kInline = 0x40;
    const uint32_t intType = Attrib::StringToKey("int32_t");
    const char* const mechanics[] = {"BEHAVIOR_MECHANIC_RIGIDBODY", "BEHAVIOR_MECHANIC_SUSPENSION",
                                     "BEHAVIOR_MECHANIC_ENGINE",    "BEHAVIOR_MECHANIC_DAMAGE",
                                     "BEHAVIOR_MECHANIC_DRAW",      "BEHAVIOR_MECHANIC_AUDIO",
                                     "BEHAVIOR_MECHANIC_EFFECTS",   "BEHAVIOR_MECHANIC_RESET"};
    const struct {
        const char* name;
        const char* vehicleClass;
        const char* implementations[8];
    } kinds[] = {
        {kDemoChopper, "CHOPPER",
         {"RBVehicle", "ChassisHuman", "SimpleChopper", "DamageHeli", "DrawHeli", "SoundHelicopter", "EffectsCar",
          "ResetCar"}},
        {kDemoTractor, "TRACTOR",
         {"RBTractor", "ChassisTraffic", "EngineTraffic", "DamageVehicle", "DrawTraffic", "SoundTraffic", "EffectsCar",
          "ResetCar"}},
    };
    for (const auto& kind : kinds) {
        VaultCollection c;
        c.key = Attrib::StringToKey(kind.name);
        c.classKey = Attrib::StringToKey("pvehicle");
        c.parentKey = Attrib::StringToKey("default");
        c.nodes.push_back({kClassAttribute, UCrc32::HashString(kind.vehicleClass), intType, kInline});
        for (size_t i = 0; i < 8; ++i)
            c.nodes.push_back({UCrc32::HashString(mechanics[i]), UCrc32::HashString(kind.implementations[i]), intType,
                               kInline});
        AddDemoAIVehicleNodes(w, c, kind.name);
        w.AddCollection(c);
    }
    VaultCollection fallback;
    fallback.key = Attrib::StringToKey(kDemoDefaultVehicle);
    fallback.classKey = Attrib::StringToKey("pvehicle");
    fallback.parentKey = Attrib::StringToKey("default");
    AddDemoAIVehicleNodes(w, fallback, kDemoDefaultVehicle);
    w.AddCollection(fallback);
}

} // namespace nrtools
