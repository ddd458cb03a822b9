// The vault writer writes each collection of a class once: a loader keeps the first record of a
// key and drops a second one unread, so content that wrote one twice lost whatever only the second
// held. The demo's default vehicle, which is also the traffic's first model, is one record that
// carries the traffic's sound and its AI nodes.
#include "demo/DemoAITuning.h"
#include "demo/DemoAttributes.h"
#include "demo/DemoVehicleSpecs.h"
#include "formats/VaultWriter.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/RefSpec.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

nrtools::VaultCollection VwcCollection(const char* name, const char* classKey)
{
    nrtools::VaultCollection c;
    c.key = Attrib::StringToKey(name);
    c.classKey = Attrib::StringToKey(classKey);
    return c;
}

} // namespace

TEST(VaultWriterCollectionDeathTest, AKeyWrittenTwiceInOneClassStopsTheWriterAndNamesIt)
{
    nrtools::VaultWriter w("db");
    w.AddCollection(VwcCollection("shared", "first"));
    w.AddCollection(VwcCollection("shared", "second")); // another class may use the key
    w.AddCollection(VwcCollection("other", "first"));
    EXPECT_DEATH(w.AddCollection(VwcCollection("shared", "first")),
                 "collection [0-9a-f]{8} of class [0-9a-f]{8} is written twice");
}

TEST(VaultWriterCollection, TheDefaultVehicleIsOneRecordWithTheTrafficSoundAndItsAINodes)
{
    attribtest::OwnDatabaseScope database;
    ASSERT_TRUE(database.Load(nrtools::WriteDemoAttributesPack()));
    Attrib::Collection* vehicle =
        Attrib::FindCollection(Attrib::StringToKey("pvehicle"), Attrib::StringToKey(nrtools::kDemoDefaultVehicle));
    ASSERT_NE(vehicle, nullptr);
    const Attrib::Instance record(vehicle, nullptr);
    const void* sound = record.GetAttributePointer(UCrc32::HashString("BEHAVIOR_MECHANIC_AUDIO"), 0);
    ASSERT_NE(sound, nullptr);
    uint32_t soundWord = 0;
    std::memcpy(&soundWord, sound, sizeof soundWord);
    EXPECT_EQ(soundWord, UCrc32::HashString("SoundTraffic"));
    constexpr uint32_t kAITuningReference = 0x22515733;
    const auto* tuning = static_cast<const Attrib::RefSpec*>(record.GetAttributePointer(kAITuningReference, 0));
    ASSERT_NE(tuning, nullptr);
    EXPECT_EQ(tuning->GetCollectionKey(), Attrib::StringToKey(nrtools::kDemoAITuningTraffic));
}
