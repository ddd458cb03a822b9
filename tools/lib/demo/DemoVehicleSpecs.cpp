/*
 * Writes the vault classes and collections for rigid bodies, helicopter flight and two vehicle
 * kinds. The Add functions put larger data (layouts, vectors, references) in the writer with
 * AddData and keep the offset it returns, while four-byte values travel as bits inside a node. A
 * collection finds its class by key, so both sides hash the same name. AddDemoVehicleKinds builds
 * on a "pvehicle" class and "default" collection it does not add, and finishes each vehicle
 * through AddDemoAIVehicleNodes and SetDemoVehicleLayout before handing it to the writer.
 */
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
    // Only three attributes are defined, each at the first of its floats. The drag values go into
    // the layout without a definition, so they are reached by offset alone.
    specs.definitions = {{Attrib::StringToKey("gravity"), floatType, L::kGravity, 4, 0, kLayoutMember},
                         {Attrib::StringToKey("friction"), floatType, L::kFriction, 4, 0, kLayoutMember},
                         {Attrib::StringToKey("restitution"), floatType, L::kRestitution, 4, 0, kLayoutMember}};
    w.AddClass(specs);

    // Starting from zeros means every field not set below reads as 0.
    std::vector<uint8_t> layout(L::kSize, 0);
    // `at` is a byte offset and four bytes are written, so it may be at most kSize - 4. The
    // highest one used is kFriction + 8 = 176, which ends exactly at 180.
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

void AddDemoChopperSpecs(VaultWriter& w, const DemoChopperSpecs& specs)
{
    const uint32_t floatType = Attrib::StringToKey("float");
    constexpr uint8_t kInline = 0x40;
    // The flight model knows its settings by key.
    const struct {
        uint32_t key;
        float value;
    } settings[] = {
        {0x3F4ADEA9u, specs.maxSpeed},          {0x3BC8DD33u, specs.maxAcceleration},
        {0x2B9296C3u, specs.minAcceleration},   {0xEF40C863u, specs.brakeAcceleration},
        {0xA9361B7Bu, specs.velocityGain},      {0xE75488E6u, specs.yawRateLimit},
        {0x38F7D9B0u, specs.climbPitchGain},    {0x2CF8B20Au, specs.pitchRateUpLimit},
        {0x202A60EFu, specs.pitchRateLimit},    {0x4583B851u, specs.rollRateLimit},
    };
    VaultClass cls;
    cls.key = Attrib::StringToKey("chopperspecs");
    cls.collectionSlots = 16;
    // Room for the five tilt gains, 20 bytes. It must stay equal to the size of the tiltGains
    // array, which is copied in whole as the layout below.
    cls.layoutSize = 4 * 5;
    // The same table drives the definitions here and the nodes further down, so a setting added to
    // it gets both.
    for (const auto& s : settings)
        cls.definitions.push_back({s.key, floatType, 0, 4, 0, 0x08}); // each in a node of its own
    w.AddClass(cls);

    VaultCollection c;
    c.key = Attrib::StringToKey("default");
    c.classKey = cls.key;
    c.hasLayout = true;
    c.layoutOffset = w.AddData(specs.tiltGains, sizeof specs.tiltGains);
    for (const auto& s : settings) {
        // The node carries the float's bit pattern, not a converted integer: the default top speed
        // of 110.0f is stored as 0x42DC0000.
        uint32_t bits = 0;
        std::memcpy(&bits, &s.value, 4);
        c.nodes.push_back({s.key, bits, floatType, kInline});
    }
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
        // Entry i is the implementation for mechanics[i], so both lists must keep the same order
        // and length.
        const char* implementations[8];
    } kinds[] = {
        // No reset behaviour: a helicopter is never put back on the road. The reset zones at the
        // city's edges are flat areas of the map, and a helicopter flying over one (leaving the
        // pursuit, 80 m up) was set down on the street and climbed away from there again.
        {kDemoChopper, "CHOPPER",
         {"RBVehicle", "ChassisHuman", "SimpleChopper", "DamageHeli", "DrawHeli", "SoundHelicopter", "EffectsCar",
          nullptr}},
        {kDemoTractor, "TRACTOR",
         {"RBTractor", "ChassisTraffic", "EngineTraffic", "DamageVehicle", "DrawTraffic", "SoundTraffic", "EffectsCar",
          "ResetCar"}},
    };
    // The helicopter's part: its mass and inertia scale.
    constexpr uint32_t kMassKey = 0x4A56503Du;        // MASS
    constexpr uint32_t kTensorScaleKey = 0x868DFFDDu; // TENSOR_SCALE
    const uint32_t floatType = Attrib::StringToKey("float");
    const uint32_t vectorType = Attrib::StringToKey("Attrib::Types::Vector3");
    VaultClass partClass;
    partClass.key = Attrib::StringToKey("helicopterpart");
    partClass.collectionSlots = 2;
    partClass.definitions = {{kMassKey, floatType, 0, 4, 0, 0x08}, {kTensorScaleKey, vectorType, 0, 12, 0, 0x08}};
    w.AddClass(partClass);
    VaultCollection part;
    part.key = Attrib::StringToKey(kDemoChopper);
    part.classKey = partClass.key;
    // 2500.0f becomes the bits 0x451C4000, kept in the node itself.
    uint32_t massBits = 0;
    std::memcpy(&massBits, &kDemoHelicopterMass, 4);
    part.nodes.push_back({kMassKey, massBits, floatType, kInline});
    const float tensorScale[3] = {1.0f, 1.0f, 1.0f};
    // Three floats do not fit a node's 32-bit value, so the node holds the offset of the 12 bytes
    // and goes without the inline flag.
    part.nodes.push_back({kTensorScaleKey, w.AddData(tensorScale, sizeof tensorScale), vectorType, 0});
    w.AddCollection(part);

    for (const auto& kind : kinds) {
        VaultCollection c;
        c.key = Attrib::StringToKey(kind.name);
        c.classKey = Attrib::StringToKey("pvehicle");
        c.parentKey = Attrib::StringToKey("default");
        c.nodes.push_back({kClassAttribute, UCrc32::HashString(kind.vehicleClass), intType, kInline});
        // A null implementation still gets a node, with the value 0. Leaving the node out would
        // let the parent "default" supply its own mechanic, which for the helicopter would bring
        // back a reset behaviour.
        for (size_t i = 0; i < 8; ++i)
            c.nodes.push_back({UCrc32::HashString(mechanics[i]),
                               kind.implementations[i] != nullptr ? UCrc32::HashString(kind.implementations[i]) : 0u,
                               intType, kInline});
        if (std::strcmp(kind.name, kDemoChopper) == 0) {
            // The reference names its target by class key and collection key, so it must use the
            // same keys as the part added above.
            const uint32_t ref[3] = {partClass.key, part.key, 0};
            c.nodes.push_back({kDemoHelicopterPartAttribute, w.AddData(ref, sizeof ref),
                               Attrib::StringToKey("Attrib::RefSpec"), 0});
        }
        // Both calls work on `c` while it is still being built, so they have to come before
        // AddCollection.
        AddDemoAIVehicleNodes(w, c, kind.name);
        SetDemoVehicleLayout(w, c, kind.name);
        w.AddCollection(c);
    }
}

void SetDemoVehicleLayout(VaultWriter& w, VaultCollection& c, const char* name)
{
    // The + 1 stores the terminating zero too: "demo_chopper" takes 13 bytes. The text goes in
    // first because the slot below needs its offset.
    const uint32_t text = w.AddData(name, std::strlen(name) + 1, 4);
    const std::vector<uint8_t> block(kDemoVehicleLayoutSize, 0);
    c.hasLayout = true;
    c.layoutOffset = w.AddData(block.data(), block.size(), 16);
    // The block is all zeros, and its name word is filled through this slot, which ties offset 24,
    // the last of the seven words (28 - 4), to the text.
    w.AddDataSlot(c.layoutOffset + kDemoVehicleNameAt, text);
}

} // namespace nrtools
