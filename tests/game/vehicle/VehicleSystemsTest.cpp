// The vehicles' named systems: a simulation whose system settings list "VehicleSystem" names the
// collision parts of every vehicle record's model once as it starts, and "RigidBodySystem" is a
// known name that starts and stops nothing.
#include "game/core/UCrc32.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/attrib/Vault.h"
#include "game/engine/TestAttributeDatabase.h"
#include "game/engine/sim/SimSystem.h"
#include "game/physics/CollisionChunk.h"
#include "game/physics/VehicleParams.h"
#include "game/physics/VehiclePartNaming.h"
#include "game/vehicle/VehicleSystems.h"

#include "formats/ChunkWriter.h"
#include "formats/CollisionPackfileWriter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kSystemClass = 0x4E8DCE05;      // attribute class "system"
constexpr uint32_t kDefaultCollection = 0xEEC2271A; // "default"
constexpr uint32_t kSystemList = 0x0DFC2418;
constexpr uint8_t kNoCollisionGround = 0x20;

uint32_t H(const char* name) { return UCrc32::HashString(name); }

nrtools::BoundsSpec Spec(const char* name, uint8_t flags, std::vector<nrtools::BoundsSpec> children = {})
{
    nrtools::BoundsSpec b;
    b.nameHash = H(name);
    b.flags = flags;
    b.debugName = name;
    b.children = std::move(children);
    return b;
}

// Loaded collision models of two cars, each with a hood whose flag byte the naming pass sets to 2.
class LoadedModels {
public:
    LoadedModels()
    {
        nrtools::ChunkWriter w;
        nrtools::WriteCollisionChunk(
            w, {nrtools::WriteCollisionPackfile(H("car_a"), Spec("", 0, {Spec("HOOD", kNoCollisionGround)})),
                nrtools::WriteCollisionPackfile(H("car_b"), Spec("", 0, {Spec("HOOD", kNoCollisionGround)}))});
        const std::vector<uint8_t> bytes = w.Take();
        mem = static_cast<uint8_t*>(std::aligned_alloc(16, (bytes.size() + 15) / 16 * 16 + 16));
        std::memcpy(mem, bytes.data(), bytes.size());
        EXPECT_EQ(LoadCollisionChunk(bChunk::At(mem)), 1);
    }
    ~LoadedModels()
    {
        UnloadCollisionChunk(bChunk::At(mem));
        std::free(mem);
    }
    static uint8_t HoodFlags(const char* model) { return FindCollisionHeader(H(model))->fRoot->fChildren.data[0]->fFlags; }

private:
    uint8_t* mem = nullptr;
};

// The system settings listing `names`, and vehicle records naming their models: loaded records
// name "car_a" twice and nothing once; a record made at run time names "car_b", which the pass
// leaves alone.
class Records {
public:
    Records(TestAttributeDatabase& attributes, const std::vector<const char*>& names)
    {
        attributes.AddClass(kSystemClass, {{kSystemList, 0, 8}});
        Attrib::Collection* settings = attributes.AddCollection(kSystemClass, kDefaultCollection);
        EXPECT_NE(settings, nullptr);
        std::vector<float> words;
        for (const char* name : names)
            words.push_back(std::bit_cast<float>(UCrc32::HashString(name)));
        if (settings != nullptr)
            TestAttributeDatabase::SetArray(settings, 0, words);

        vault.AddRef(); // held here for the records' lifetime
        const uint32_t vehicles = VehicleParams::PVehicleClassKey();
        // The model name is a text pointer of eight bytes.
        attributes.AddClass(vehicles, {{Attrib::StringToKey("MODEL"), 0, 0, false, true}});
        Attrib::Class* cls = Attrib::Database::Get()->GetClass(vehicles);
        static const char* const kLoaded[] = {"car_a", "", "car_a"};
        for (size_t i = 0; i < 3; ++i) {
            std::memcpy(layouts[i], &kLoaded[i], sizeof(kLoaded[i]));
            loaded.push_back(Attrib::Collection::CreateFromVault(cls, 0x51000001 + uint32_t(i), 0, 8, 0, layouts[i],
                                                                 &vault, nullptr));
            EXPECT_NE(loaded.back(), nullptr);
        }
        Attrib::Collection* made = attributes.AddCollection(vehicles, 0x52000001);
        static const char* const kMade = "car_b";
        if (made != nullptr)
            std::memcpy(made->GetLayout(), &kMade, sizeof(kMade));
    }
    ~Records()
    {
        for (Attrib::Collection* c : loaded)
            if (c != nullptr)
                c->Release();
        // Released collections wait for the garbage collection, which releases their vault and
        // destroys the values in their layouts: both live here, so it runs now, not after them.
        if (Attrib::Database* db = Attrib::Database::Get())
            db->CollectGarbage();
        EXPECT_EQ(vault.GetRefCount(), 1u) << "a loaded record outlives the vault it came from";
    }

private:
    // The records "loaded" from a vault: their layouts live here.
    Attrib::Vault vault;
    alignas(8) uint8_t layouts[3][16] = {};
    std::vector<Attrib::Collection*> loaded;
};

TEST(VehicleSystems, AListedVehicleSystemNamesTheVehiclesCollisionPartsAsTheSimulationStarts)
{
    struct Case {
        std::vector<const char*> listed;
        bool named;
    } cases[] = {
        {{"RigidBodySystem", "VehicleSystem"}, true},
        {{"VehicleSystem"}, true},
        {{"RigidBodySystem"}, false}, // a known name that does nothing
        {{}, false},
    };
    // Naming the start links in the unit that registers the systems, as the game program has it.
    void (*volatile start)() = &VehicleSystems::StartVehicleSystem;
    ASSERT_NE(start, nullptr);
    for (const Case& c : cases) {
        LoadedModels models;
        TestAttributeDatabase attributes;
        Records records(attributes, c.listed);
        ASSERT_TRUE(Sim::Start(0, 0));
        EXPECT_EQ(LoadedModels::HoodFlags("car_a"), c.named ? 2 : kNoCollisionGround) << c.listed.size();
        // A model only a record made at run time names is left as it was.
        EXPECT_EQ(LoadedModels::HoodFlags("car_b"), kNoCollisionGround);
        Sim::Stop();
    }
}

TEST(VehicleSystems, TheNamingPassCountsEachNamedModelOnce)
{
    LoadedModels models;
    TestAttributeDatabase attributes;
    Records records(attributes, {});
    EXPECT_EQ(VehiclePartNaming::NameVehicleCollisionParts(), 1u);
    EXPECT_EQ(LoadedModels::HoodFlags("car_a"), 2);
}

} // namespace
