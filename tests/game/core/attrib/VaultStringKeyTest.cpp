// Name keys in vault data: each stored as {key, 32-bit text pointer slot} and read back as
// {key, native pointer to the loaded string}; a slot that leads nowhere fails the load.
#include "formats/VaultWriter.h"
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/TypeDesc.h"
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

// Native form of one loaded element. The stored form takes 8 bytes, two 32-bit words; with 8-byte
// pointers this one takes 16, because text is aligned to offset 8.
struct NameKeyValue {
    uint32_t key;
    const char* text;
};

// Builds a pack with one collection whose "files" array holds two name keys. With damaged set, the
// second text slot gets a plain number and no fix-up record, and everything else stays the same.
std::vector<uint8_t> BuildNameKeyPack(bool damaged)
{
    VaultWriter w("db");
    w.AddDatabase(8, 64, {{"float", 4}, {"Attrib::StringKey", 8}});
    nrtools::VaultClass sound;
    sound.key = Key("sound");
    sound.collectionSlots = 4;
    sound.definitions = {{Key("files"), Key("Attrib::StringKey"), 0, 8, 4, 0x01}};
    w.AddClass(sound);
    nrtools::VaultCollection c;
    c.key = Key("system");
    c.classKey = Key("sound");
    // Header {capacity, count, element size, 0}, then two {key, slot} elements.
    const uint32_t first = w.AddData("fx.evt", 7, 4), second = w.AddData("car.evt", 8, 4);
    const uint16_t header[4] = {2, 2, 8, 0};
    const uint32_t elements[4] = {Key("fx.evt"), 0, Key("car.evt"), 0};
    std::vector<uint8_t> block(8 + sizeof elements);
    std::memcpy(block.data(), header, 8);
    std::memcpy(block.data() + 8, elements, sizeof elements);
    const uint32_t base = w.AddData(block.data(), block.size());
    // The slot of element 0 lies after the 8-byte array header and the 4-byte key, at base + 12;
    // that of element 1 lies one 8-byte element further, at base + 20.
    w.AddDataSlot(base + 8 + 4, first);
    if (damaged)
        std::memcpy(w.Data().data() + base + 8 + 12, "\x10\0\0\0", 4); // a pointer without a fix-up
    else
        w.AddDataSlot(base + 8 + 12, second);
    c.nodes.push_back({Key("files"), base, Key("Attrib::StringKey"), 0x02});
    w.AddCollection(c);
    return nrtools::WriteVaultPack({{"db", w.Build()}});
}

class VaultNameKeyTest : public attribtest::AttribFixture {
protected:
    void TearDown() override
    {
        // The vault goes first, while the state that the base fixture takes down still exists.
        attribtest::UnloadDbVault(attribtest::CleanFirst::No);
        AttribFixture::TearDown();
    }
    Vault* Load(std::vector<uint8_t>& pack) { return LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false); }
    // A member, not a local of the test, because the vault works on these bytes in place until
    // TearDown unloads it.
    std::vector<uint8_t> mPack;
};

} // namespace

TEST_F(VaultNameKeyTest, StoredNameKeysReadBackWithNativeTexts)
{
    mPack = BuildNameKeyPack(false);
    ASSERT_NE(Load(mPack), nullptr) << GetLastVaultError();
    const Database* db = Database::Get();
    const TypeDesc& type = db->GetTypeDesc(db->GetTypeIndex(Key("Attrib::StringKey")));
    // The loaded type reports the native size, while storedSize keeps the 8 bytes declared in the
    // pack.
    EXPECT_EQ(type.GetSize(), sizeof(NameKeyValue));
    EXPECT_EQ(type.storedSize, 8u);
    const Instance system(FindCollection(Key("sound"), Key("system")), nullptr);
    ASSERT_NE(system.GetCollection(), nullptr);
    const char* names[2] = {"fx.evt", "car.evt"};
    for (uint32_t i = 0; i < 2; ++i) {
        const void* p = system.GetAttributePointer(Key("files"), i);
        ASSERT_NE(p, nullptr);
        NameKeyValue v;
        // Copied out by bytes, so the check assumes nothing about the alignment of p.
        std::memcpy(&v, p, sizeof v);
        EXPECT_EQ(v.key, Key(names[i]));
        EXPECT_STREQ(v.text, names[i]);
    }
}

TEST_F(VaultNameKeyTest, NameKeyWithoutFixupFailsTheLoad)
{
    std::vector<uint8_t> pack = BuildNameKeyPack(true);
    EXPECT_EQ(Load(pack), nullptr);
    EXPECT_NE(std::string(GetLastVaultError()).find("malformed stored value"), std::string::npos) << GetLastVaultError();
    // The data block's registration refers to the local pack, so it has to go before the pack
    // does.
    UnregisterMemoryFile("db.bin");
    CollectGarbage();
    DropEverything();
}
