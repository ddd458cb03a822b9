// Texts in vault data: each stored as a 32-bit pointer slot and read back as a native pointer to
// the loaded string; an empty slot is a null text; a slot that leads nowhere or to a string without
// its end fails the load.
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

// Each damage is done to the slot of the "none" attribute, which in an undamaged pack holds zero;
// the rest of the pack stays well formed.
enum class Damage { None, PointerWithoutFixup, Unterminated };

std::vector<uint8_t> BuildTextPack(Damage damage = Damage::None)
{
    VaultWriter w("db");
    // A text takes 4 bytes in the vault whatever the pointer size of the build. The first test
    // expects the loaded type to report sizeof(const char*) as its size and to keep 4 as its
    // stored size.
    w.AddDatabase(8, 64, {{"float", 4}, {"Qv::Reflection::Text", 4}});
    nrtools::VaultClass car;
    car.key = Key("vehicle");
    car.collectionSlots = 4;
    car.layoutSize = 4;
    car.definitions = {{Key("mass"), Key("float"), 0, 4, 0, 0x02},
                       {Key("MODEL"), Key("Qv::Reflection::Text"), 0, 4, 0, 0x20},
                       {Key("names"), Key("Qv::Reflection::Text"), 0, 4, 0, 0x21},
                       {Key("none"), Key("Qv::Reflection::Text"), 0, 4, 0, 0x20}};
    w.AddClass(car);
    const float mass = 1400.0f;
    // "mass" gets no node below: its four bytes are handed straight to the collection, while the
    // three texts are reached through nodes.
    nrtools::VaultCollection c{Key("ptn"), Key("vehicle"), 0, 0, 0, true, w.AddData(&mass, 4), {}};
    c.nodes.push_back({Key("MODEL"), w.AddText("ptn_901_tur_06"), Key("Qv::Reflection::Text"), 0x00});
    // An array of two texts: header, then two slots.
    const uint32_t first = w.AddData("front", 6, 4), second = w.AddData("rear", 5, 4);
    const uint16_t header[8] = {2, 2, 4, 0x8000, 0, 0, 0, 0};
    const uint32_t names = w.AddData(header, sizeof header, 16);
    // The header is 16 bytes on a 16-byte boundary, so these slots follow it without a gap, at
    // names + 16 and names + 20. They are written as zero and only then tied to their strings by
    // AddDataSlot.
    const uint32_t slots[2] = {0, 0};
    w.AddData(slots, sizeof slots, 4);
    w.AddDataSlot(names + 16, first);
    w.AddDataSlot(names + 20, second);
    c.nodes.push_back({Key("names"), names, Key("Qv::Reflection::Text"), 0x02});
    const uint32_t empty = 0;
    const uint32_t emptyAt = w.AddData(&empty, 4, 4);
    c.nodes.push_back({Key("none"), emptyAt, Key("Qv::Reflection::Text"), 0x00});
    // Puts a nonzero value in the slot without a call to AddDataSlot, so nothing in the pack says
    // that the slot is a pointer.
    if (damage == Damage::PointerWithoutFixup)
        std::memcpy(w.Data().data() + emptyAt, "\x10\0\0\0", 4);
    if (damage == Damage::Unterminated) {
        // The last bytes of the data block, with no NUL before its end.
        const uint32_t at = w.AddData("XXXX", 4, 4);
        // The slot itself is a proper one here, so the load has to fail on the string. Data added
        // after "XXXX" could supply the missing NUL, which is why no AddData call may follow.
        w.AddDataSlot(emptyAt, at);
    }
    w.AddCollection(c);
    return nrtools::WriteVaultPack({{"db", w.Build()}});
}

class VaultTextTest : public attribtest::AttribFixture {
protected:
    void TearDown() override
    {
        attribtest::UnloadDbVault(attribtest::CleanFirst::No);
        AttribFixture::TearDown();
    }
    Vault* Load(std::vector<uint8_t>& pack) { return LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false); }
    // Kept in the fixture so that the bytes given to LoadVaultPack outlive the test body and are
    // still there when TearDown unloads the vault.
    std::vector<uint8_t> mPack;
};

// GetAttributePointer gives the address of the slot, not of the text, so the native pointer is
// copied out of it. A missing attribute comes back as "(absent)", which keeps it apart from a null
// text, returned as nullptr.
const char* TextOf(const Instance& i, uint32_t key, uint32_t index = 0)
{
    const void* p = i.GetAttributePointer(key, index);
    if (p == nullptr)
        return "(absent)";
    const char* text;
    std::memcpy(&text, p, sizeof text);
    return text;
}

} // namespace

TEST_F(VaultTextTest, StoredTextsReadBackAsNativeStrings)
{
    mPack = BuildTextPack();
    ASSERT_NE(Load(mPack), nullptr) << GetLastVaultError();
    const Database* db = Database::Get();
    const TypeDesc& text = db->GetTypeDesc(db->GetTypeIndex(Key("Qv::Reflection::Text")));
    EXPECT_EQ(text.GetSize(), sizeof(const char*));
    EXPECT_EQ(text.storedSize, 4u);
    const Instance car(FindCollection(Key("vehicle"), Key("ptn")), nullptr);
    ASSERT_NE(car.GetCollection(), nullptr);
    EXPECT_STREQ(TextOf(car, Key("MODEL")), "ptn_901_tur_06");
    EXPECT_STREQ(TextOf(car, Key("names"), 0), "front");
    EXPECT_STREQ(TextOf(car, Key("names"), 1), "rear");
    EXPECT_EQ(TextOf(car, Key("none")), nullptr);
    EXPECT_EQ(*static_cast<const float*>(car.GetAttributePointer(Key("mass"), 0)), 1400.0f);
    // A copy keeps pointing at the same string.
    const char* copied = nullptr;
    text.Copy(&copied, car.GetAttributePointer(Key("MODEL"), 0));
    // Compares addresses, not characters: the copy must share the loaded string.
    EXPECT_EQ(copied, TextOf(car, Key("MODEL")));
}

TEST_F(VaultTextTest, MalformedStoredTextsFailTheLoad)
{
    for (Damage d : {Damage::PointerWithoutFixup, Damage::Unterminated}) {
        SCOPED_TRACE(int(d));
        std::vector<uint8_t> pack = BuildTextPack(d);
        EXPECT_EQ(Load(pack), nullptr);
        EXPECT_NE(std::string(GetLastVaultError()).find("malformed stored value"), std::string::npos)
            << GetLastVaultError();
        EXPECT_EQ(FindVault("db.vlt"), nullptr);
        // The pack is local to this pass of the loop, so its memory file is unregistered while the
        // bytes still exist, and the second damage starts from a clean state.
        UnregisterMemoryFile("db.bin");
        CollectGarbage();
        DropEverything();
    }
}
