// Surface attributes: the default "null" surface, "unknown" for unknown keys, parents and IsA.
#include "game/engine/sim/SurfaceData.h"

#include "game/core/attrib/AttribKey.h"

#include "../TestAttributeDatabase.h"

#include <gtest/gtest.h>

namespace {

uint32_t Key(const char* name)
{
    return Attrib::StringToKey(name);
}

TEST(SurfaceData, UnknownKeysAndUnresolvedReferencesFallBackToTheDefaults)
{
    // Init fails while no database exists, and the default surface then has no collection instead
    // of a stale one.
    EXPECT_FALSE(SurfaceData::Init()); // no attribute database
    EXPECT_EQ(SurfaceData::Default().GetCollection(), nullptr);
    {
        TestAttributeDatabase attributes;
        attributes.AddClass(SurfaceData::kClassKey, {{0x1, 0}});
        // Both fallback collections are in place before Init is called, which then binds the
        // default surface to the one named "null".
        Attrib::Collection* none = attributes.AddCollection(SurfaceData::kClassKey, Key("null"));
        Attrib::Collection* unknown = attributes.AddCollection(SurfaceData::kClassKey, Key("unknown"));
        Attrib::Collection* asphalt = attributes.AddCollection(SurfaceData::kClassKey, Key("asphalt"));
        Attrib::Collection* wet = attributes.AddCollection(SurfaceData::kClassKey, Key("wet asphalt"));
        wet->SetParent(asphalt);
        ASSERT_TRUE(SurfaceData::Init());
        EXPECT_EQ(SurfaceData::Default().GetCollection(), none);

        EXPECT_EQ(SurfaceData::Find(Key("asphalt")), asphalt);
        // Two different fallbacks apply: a failed Find by key gives "unknown", while a failed
        // FromRef below gives the "null" default. Key 0 counts as not found.
        EXPECT_EQ(SurfaceData::Find(Key("gravel")), unknown);
        EXPECT_EQ(SurfaceData::Find(0), unknown);

        EXPECT_EQ(SurfaceData::FromRef(Attrib::RefSpec(SurfaceData::kClassKey, Key("wet asphalt"))).GetCollection(),
                  wet);
        EXPECT_EQ(SurfaceData::FromRef(Attrib::RefSpec(SurfaceData::kClassKey, Key("gravel"))).GetCollection(), none);
        EXPECT_EQ(SurfaceData::InitOrDefault(nullptr).GetCollection(), none);
        EXPECT_EQ(SurfaceData::InitOrDefault(asphalt).GetCollection(), asphalt);

        const SurfaceData::Accessor wetSurface(wet), asphaltSurface(asphalt);
        EXPECT_EQ(SurfaceData::GetParent(wetSurface).GetCollection(), asphalt);
        EXPECT_EQ(SurfaceData::GetParent(asphaltSurface).GetCollection(), none); // no parent: the default
        // The default has no parent, so asking for one returns the default again; a walk up the
        // parents therefore can't wait for an empty collection to stop.
        EXPECT_EQ(SurfaceData::GetParent(SurfaceData::Default()).GetCollection(), none);

        // IsA follows parents upwards: wet asphalt is asphalt and is also itself, but asphalt is
        // not wet asphalt.
        EXPECT_TRUE(SurfaceData::IsA(&wetSurface, &asphaltSurface));
        EXPECT_TRUE(SurfaceData::IsA(&wetSurface, &wetSurface));
        EXPECT_FALSE(SurfaceData::IsA(&asphaltSurface, &wetSurface));
        const SurfaceData::Accessor unbound;
        // An accessor without a collection matches nothing, and a null surface is accepted and
        // answers false.
        EXPECT_FALSE(SurfaceData::IsA(&wetSurface, &unbound));
        EXPECT_FALSE(SurfaceData::IsA(nullptr, &wetSurface));
        // Called while the database is still alive, so the default surface lets go of its
        // collection before that collection is destroyed at the end of the scope.
        SurfaceData::Shutdown();
    }
    EXPECT_EQ(SurfaceData::Default().GetCollection(), nullptr);
}

} // namespace
