/*
 * Pins the AI's message senders, cookie ring, attribute wrappers and sound lookup down to raw
 * words and exact slots. The message tests compare a directly built message first, then send one
 * through the helper with an inbox listening, so layout and delivery are checked apart. The
 * attribute tests load one small vault, assembled in memory, into a database scope of their own
 * and look records up by hashed name. The sound test puts a recording front end in the seam and
 * has to take it out again before that local object goes.
 */
#include "game/ai/AIUtilities.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/presetride.h"
#include "game/frontend/FEUISoundTable.h"
#include "game/vehicle/CollisionSpecs.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tools/lib/formats/VaultWriter.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/world/WRoadCookie.h"
#include "tests/game/ai/AIPortInbox.h"
#include "tests/game/ai/AITestParts.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t kUtilPortVehicleCache = UCrc32::Constant("VehicleCache");
constexpr uint32_t kUtilPortAIAction = UCrc32::Constant("AIAction");

// Copies word i out of the message object with memcpy, so a float or a handle can be compared as
// raw bits without breaking aliasing rules. Nothing checks i: it must stay below sizeof(M) / 4,
// which is 0 to 4 for the 20-byte flush message.
template <class M>
uint32_t UtilWord(const M& message, size_t i)
{
    uint32_t w = 0;
    std::memcpy(&w, reinterpret_cast<const uint8_t*>(&message) + 4 * i, 4);
    return w;
}

// Here `at` counts bytes, not words as in UtilWord, so the fifth word is at 16. The four bytes
// from there must exist in the vector.
float UtilFloat(const std::vector<uint8_t>& bytes, size_t at)
{
    float f = 0.0f;
    std::memcpy(&f, bytes.data() + at, 4);
    return f;
}

} // namespace

TEST(AIUtilities, FlushVehiclesIsBuiltWordForWordAndReachesTheVehicleCaches)
{
    MFlushVehicles built(0x29);
    ASSERT_EQ(sizeof built, 20u);
    // The third word is the message's own size in bytes and the last one the flags; the second is
    // still 0 because a port is only known once the message is sent.
    const uint32_t expected[5] = {0xE40DBC0Eu, 0u, 20u, 0u, 0x29u};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(UtilWord(built, i), expected[i]) << "word " << i;

    aitest::Events events;
    ASSERT_TRUE(events.ok);
    // The inbox also listens on a port where the message does not belong, so a delivery there
    // would be counted and fail the checks below.
    aitest::PortInbox inbox({MFlushVehicles::kType}, {kUtilPortVehicleCache, kUtilPortAIAction});
    for (uint32_t flags : {0x29u, 0xA9u})
        AISendFlushVehicles(flags);
    ASSERT_EQ(inbox.got.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const auto& got = inbox.got[i];
        EXPECT_EQ(got.port, kUtilPortVehicleCache);
        EXPECT_EQ(got.size, 20u);
        // Word(0) is the first word behind the 16-byte header, the same one that UtilWord reads as
        // word 4 of the built message.
        EXPECT_EQ(got.Word(0), int32_t(i == 0 ? 0x29 : 0xA9));
    }
}

TEST(AIUtilities, TrafficSpeedIsBuiltWordForWordAndTheLockReachesAIAction)
{
    MSetTrafficSpeed built(25.5f, 40.0f, 1);
    ASSERT_EQ(sizeof built, 28u);
    EXPECT_EQ(UtilWord(built, 0), 0x7A27C94Bu);
    EXPECT_EQ(UtilWord(built, 1), 0u); // the port until sent
    EXPECT_EQ(UtilWord(built, 2), 28u);
    EXPECT_EQ(UtilWord(built, 3), 0u); // the vehicle handle, filled in by the sender
    EXPECT_EQ(built.fMinSpeed, 25.5f);
    EXPECT_EQ(built.fMaxSpeed, 40.0f);
    EXPECT_EQ(built.fLock, 1u);

    aitest::Events events;
    ASSERT_TRUE(events.ok);
    aitest::PortInbox inbox({MSetTrafficSpeed::kType}, {kUtilPortAIAction, kUtilPortVehicleCache});
    // One speed goes out as both ends of the range, multiplied by 2.23699: 10 arrives as 22.3699
    // in minimum and maximum, and the lock is set.
    AISendTrafficSpeedLock(77, 10.0f);
    ASSERT_EQ(inbox.got.size(), 1u);
    const auto& got = inbox.got[0];
    EXPECT_EQ(got.port, kUtilPortAIAction);
    EXPECT_EQ(got.size, 28u);
    uint32_t handle = 0;
    std::memcpy(&handle, got.bytes.data() + 12, 4);
    EXPECT_EQ(handle, 77u);
    EXPECT_FLOAT_EQ(UtilFloat(got.bytes, 16), 22.3699f);
    EXPECT_FLOAT_EQ(UtilFloat(got.bytes, 20), 22.3699f);
    EXPECT_EQ(got.bytes[24], 1u);
}

// The cookie n places before the newest, for heads and distances around the ring's wrap and far
// outside it: always a slot of the ring, never a negative index.
TEST(AIUtilities, CookieTrailGetCookieWrapsAndIsNeverNegative)
{
    struct CookieUtilCase {
        int head, n, slot;
    };
    // The slot is head - n brought into 0 to 67 for a ring of 68. Head 2 and n 5 give -3, hence
    // 65; head 0 and n 137 give -137, hence 67. INT_MAX leaves 59 after division by 68, and 3 - 59
    // = -56 becomes 12. With INT_MIN the plain difference does not fit an int, so it cannot be
    // taken directly.
    const CookieUtilCase cases[] = {
        {10, 0, 10},  {10, 3, 7},      {2, 5, 65},          {0, 1, 67},  {67, 67, 0},   {5, 68, 5},
        {5, -3, 8},   {66, -5, 3},     {-1, 0, 67},         {-1, 2, 65}, {0, 137, 67},  {3, INT_MAX, 12},
        {3, INT_MIN, 63},
    };
    CookieTrail trail;
    for (const CookieUtilCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "head " << c.head << " n " << c.n);
        trail.head = c.head;
        const WRoadCookie* cookie = trail.GetCookie(c.n);
        ASSERT_GE(cookie, &trail.cookies[0]);
        ASSERT_LT(cookie, &trail.cookies[0] + kCookieCapacity);
        EXPECT_EQ(cookie - &trail.cookies[0], c.slot);
    }
    // A pushed trail: GetCookie(0) is the newest, GetCookie(k) the k-th before it.
    trail.Clear();
    // A hundred pushes into 68 slots overwrite the 32 oldest, so spacings 32 to 99 remain and are
    // read back from 99 down.
    for (int i = 0; i < 100; ++i) {
        WRoadCookie c{};
        c.spacing = float(i);
        trail.Push(c);
    }
    for (int k = 0; k < kCookieCapacity; ++k)
        EXPECT_EQ(trail.GetCookie(k)->spacing, float(99 - k));
}

namespace {

uint32_t UtilKey(const char* name) { return Attrib::StringToKey(name); }

// A vault with the preset-ride class: "util_preset" names the car "util_car", "util_bare" has no
// car reference, "util_short" has one too small to be a reference; and a collision-response class
// with one record whose first word is 2.5.
std::vector<uint8_t> UtilPresetPack()
{
    nrtools::VaultWriter w("db");
    w.AddDatabase(16, 64, {{"int32_t", 4}, {"float", 4}, {"Attrib::RefSpec", 12}});
    nrtools::VaultClass preset;
    preset.key = Attrib::Gen::presetride::kClassKey;
    preset.collectionSlots = 4;
    preset.layoutSize = 4;
    preset.definitions = {{UtilKey("util_layout"), UtilKey("int32_t"), 0, 4, 0, 0x02},
                          {Attrib::Gen::presetride::kCarReferenceKey, UtilKey("Attrib::RefSpec"), 0, 12, 0, 0x20}};
    w.AddClass(preset);
    const uint32_t zero = 0;
    const uint32_t ref[3] = {UtilKey("pvehicle"), UtilKey("util_car"), 0};
    for (const char* name : {"util_preset", "util_bare"}) {
        nrtools::VaultCollection c;
        c.key = UtilKey(name);
        c.classKey = preset.key;
        c.hasLayout = true;
        c.layoutOffset = w.AddData(&zero, 4);
        // Only this collection gets a node, and the node takes its key from definitions[1], so the
        // order of the definitions above matters.
        if (std::string(name) == "util_preset")
            c.nodes.push_back({preset.definitions[1].key, w.AddData(ref, sizeof ref), UtilKey("Attrib::RefSpec"), 0x00});
        w.AddCollection(c);
    }
    nrtools::VaultClass response;
    response.key = CollisionSpecs::kClassKey;
    response.collectionSlots = 4;
    response.layoutSize = 4;
    response.definitions = {{UtilKey("util_push"), UtilKey("float"), 0, 4, 0, 0x02}};
    w.AddClass(response);
    nrtools::VaultCollection r;
    r.key = UtilKey("util_response");
    r.classKey = response.key;
    r.hasLayout = true;
    const float push = 2.5f;
    r.layoutOffset = w.AddData(&push, 4);
    w.AddCollection(r);
    return nrtools::WriteVaultPack({{"db", w.Build()}});
}

// Answers true to every key, so a false from PlaySoundByName cannot come from here.
struct UtilSoundFrontEnd : IFrontEnd {
    bool PlayUISound(uint32_t soundKey) override
    {
        keys.push_back(soundKey);
        return true;
    }
    std::vector<uint32_t> keys;
};

} // namespace

TEST(AIUtilities, PresetRideReadsItsCarReferenceOrTheDefaultData)
{
    EXPECT_EQ(Attrib::Gen::presetride::kClassKey, UtilKey("presetride"));
    attribtest::OwnDatabaseScope db;
    ASSERT_TRUE(db.Load(UtilPresetPack())) << Attrib::GetLastVaultError();
    int owner = 0;
    Attrib::Gen::presetride preset(UtilKey("util_preset"), &owner);
    ASSERT_NE(preset.GetCollection(), nullptr);
    EXPECT_EQ(preset.GetOwner(), &owner);
    const Attrib::RefSpec* car = preset.GetCarReference();
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->GetClassKey(), UtilKey("pvehicle"));
    EXPECT_EQ(car->GetCollectionKey(), UtilKey("util_car"));
    // Without the attribute, and without a collection at all: the shared zeros.
    for (const char* name : {"util_bare", "util_missing"}) {
        SCOPED_TRACE(name);
        Attrib::Gen::presetride other(UtilKey(name), nullptr);
        const Attrib::RefSpec* none = other.GetCarReference();
        ASSERT_NE(none, nullptr);
        EXPECT_EQ(none->GetClassKey(), 0u);
        EXPECT_EQ(none->GetCollectionKey(), 0u);
        // The layout pointer must be readable even when no collection was found, so a field read
        // needs no null check and gives 0.
        ASSERT_NE(other.GetLayout(), nullptr);
        EXPECT_EQ(other.Field<uint32_t>(0), 0u);
    }
}

TEST(AIUtilities, CollisionSpecsBindsItsRecordOrReadsZeros)
{
    attribtest::OwnDatabaseScope db;
    ASSERT_TRUE(db.Load(UtilPresetPack())) << Attrib::GetLastVaultError();
    int owner = 0;
    CollisionSpecs bound(Attrib::FindCollection(CollisionSpecs::kClassKey, UtilKey("util_response")), &owner);
    ASSERT_NE(bound.GetCollection(), nullptr);
    EXPECT_EQ(bound.GetOwner(), &owner);
    EXPECT_EQ(bound.Field<float>(0), 2.5f);
    CollisionSpecs empty(nullptr, nullptr);
    EXPECT_EQ(empty.GetCollection(), nullptr);
    ASSERT_NE(empty.GetLayout(), nullptr);
    EXPECT_EQ(empty.Field<float>(0), 0.0f);
    // An empty one takes a record later, as the goal settings do.
    empty.SetCollection(bound.GetCollection());
    EXPECT_EQ(empty.Field<float>(0), 2.5f);
}

TEST(AIUtilities, UISoundByNamePlaysTheStringHashOfTheName)
{
    UtilSoundFrontEnd frontEnd;
    Seam<IFrontEnd>::Install(&frontEnd);
    EXPECT_TRUE(FEUISoundTable::PlaySoundByName("HUD_HEAT_UP"));
    EXPECT_FALSE(FEUISoundTable::PlaySoundByName(nullptr));
    Seam<IFrontEnd>::Install(nullptr);
    // One key after two calls: the null name was refused before it reached the front end.
    ASSERT_EQ(frontEnd.keys.size(), 1u);
    EXPECT_EQ(frontEnd.keys[0], bStringHash("HUD_HEAT_UP"));
    EXPECT_FALSE(FEUISoundTable::PlaySoundByName("HUD_HEAT_UP")); // no front end: nothing maps it
}
