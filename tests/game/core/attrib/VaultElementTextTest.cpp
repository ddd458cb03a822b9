// Texts held inside array elements whose type keeps its stored bytes (a camera table: a name text
// slot and two camera keys per element): the slot reads back as the loaded text through the
// vault's fix-ups; a slot without one, an element past the count or a slot past the element gives
// no text.
#include "formats/VaultWriter.h"
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/Vault.h"
#include "tests/game/core/attrib/AttribTestSupport.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Attrib;
using attribtest::Key;
using nrtools::VaultWriter;

namespace {

constexpr uint32_t kCameraEntrySize = 24; // {name slot, 0, widescreen key, 0, 0, normal key}

std::vector<uint8_t> BuildCameraTablePack()
{
    VaultWriter w("db");
    w.AddDatabase(8, 64, {{"float", 4}, {"CameraTableEntry", kCameraEntrySize}});
    nrtools::VaultClass frontend;
    frontend.key = Key("frontend");
    frontend.collectionSlots = 4;
    frontend.definitions = {{Key("cameras"), Key("CameraTableEntry"), 0, kCameraEntrySize, 4, 0x01}};
    w.AddClass(frontend);
    nrtools::VaultCollection c;
    c.key = Key("fe");
    c.classKey = frontend.key;
    const uint32_t vinyl = w.AddData("VINYL", 6, 4), hood = w.AddData("HOOD", 5, 4);
    const uint16_t header[4] = {3, 3, kCameraEntrySize, 0};
    uint32_t elements[3][6] = {{0, 0, 0x111, 0, 0, 0x222}, {0, 0, 0x333, 0, 0, 0x444}, {0, 0, 0x555, 0, 0, 0x666}};
    std::vector<uint8_t> block(8 + sizeof elements);
    std::memcpy(block.data(), header, 8);
    std::memcpy(block.data() + 8, elements, sizeof elements);
    const uint32_t base = w.AddData(block.data(), block.size());
    w.AddDataSlot(base + 8, vinyl);
    w.AddDataSlot(base + 8 + kCameraEntrySize, hood);
    // The third element's name slot has no fix-up.
    c.nodes.push_back({Key("cameras"), base, Key("CameraTableEntry"), 0x02});
    w.AddCollection(c);
    return nrtools::WriteVaultPack({{"db", w.Build()}});
}

class VaultElementTextTest : public attribtest::AttribFixture {
protected:
    void TearDown() override
    {
        attribtest::UnloadDbVault(attribtest::CleanFirst::No);
        AttribFixture::TearDown();
    }
    std::vector<uint8_t> mPack;
};

} // namespace

TEST_F(VaultElementTextTest, ATextSlotInsideAnElementReadsBackAsTheLoadedText)
{
    mPack = BuildCameraTablePack();
    ASSERT_NE(LoadVaultPack(mPack.data(), mPack.size(), "db", nullptr, 0, 0, false), nullptr) << GetLastVaultError();
    const Instance fe(FindCollection(Key("frontend"), Key("fe")), nullptr);
    ASSERT_NE(fe.GetCollection(), nullptr);
    const Attribute cameras = fe.Get(Key("cameras"));
    ASSERT_TRUE(cameras.IsValid());
    ASSERT_EQ(cameras.GetLength(), 3u);
    EXPECT_STREQ(cameras.GetElementText(0, 0), "VINYL");
    EXPECT_STREQ(cameras.GetElementText(1, 0), "HOOD");
    // The keys beside the text stay as stored.
    uint32_t keys[2];
    const auto* second = static_cast<const uint8_t*>(cameras.GetElementPointer(1));
    ASSERT_NE(second, nullptr);
    std::memcpy(&keys[0], second + 8, 4);
    std::memcpy(&keys[1], second + 20, 4);
    EXPECT_EQ(keys[0], 0x333u);
    EXPECT_EQ(keys[1], 0x444u);

    EXPECT_EQ(cameras.GetElementText(2, 0), nullptr);                 // a slot without a fix-up
    EXPECT_EQ(cameras.GetElementText(3, 0), nullptr);                 // past the count
    EXPECT_EQ(cameras.GetElementText(0, 8), nullptr);                 // a key, not a text slot
    EXPECT_EQ(cameras.GetElementText(0, kCameraEntrySize - 2), nullptr); // the slot would leave the element
    EXPECT_EQ(Attribute().GetElementText(0, 0), nullptr);
}
