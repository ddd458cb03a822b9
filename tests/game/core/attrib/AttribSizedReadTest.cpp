// The sized reads of the attribute layer take a value only when it holds the bytes read: a value
// shorter than the read (a one-byte value, an element of a one- or two-byte array, at the very end
// of the loaded data or followed by other bytes) reads as absent or as the caller's default, and
// values that hold the read come back as they are stored.
#include "formats/VaultWriter.h"
#include "game/core/attrib/Instance.h"
#include "tests/game/core/attrib/AttribTestSupport.h"
#include "tests/game/core/attrib/ShortValueVault.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace Attrib;
using attribtest::AfterValue;
using attribtest::Key;

namespace {

struct SizedCase {
    const char* what;
    const char* type; // its size in the type table below
    bool array;
    std::vector<uint8_t> bytes; // the scalar, or the elements
    uint32_t index;             // element read
    uint32_t readSize;
    bool holds; // whether the value holds readSize bytes
};

// Types named by their sizes.
const std::vector<std::pair<std::string, uint32_t>> kTypes = {
    {"Byte1", 1}, {"Word2", 2}, {"Word4", 4}, {"Word8", 8}, {"Empty0", 0}};

// A class "probe" and its collection "odd" with the one value "Value", written last in the data.
nrtools::VaultWriter ProbeVault(const SizedCase& c, AfterValue after)
{
    attribtest::OneValue v{Key("probe"), Key("odd"), Key("Value"), c.type, 0, c.bytes, c.array};
    for (const auto& [name, bytes] : kTypes)
        if (name == c.type)
            v.typeSize = bytes;
    return attribtest::OneValueVault(v, after);
}

class AttribSizedRead : public attribtest::AttribFixture {};

} // namespace

TEST_F(AttribSizedRead, AValueShorterThanTheReadReadsAsAbsentAndOneThatHoldsItAsStored)
{
    const std::vector<SizedCase> cases = {
        {"a one-byte scalar read as four bytes", "Byte1", false, {0x7E}, 0, 4, false},
        {"a one-byte scalar read as one byte", "Byte1", false, {0x7E}, 0, 1, true},
        {"a two-byte scalar read as four bytes", "Word2", false, {0x34, 0x12}, 0, 4, false},
        {"a four-byte scalar read as eight bytes (a text pointer)", "Word4", false, {1, 2, 3, 4}, 0, 8, false},
        {"a four-byte scalar read as four bytes", "Word4", false, {1, 2, 3, 4}, 0, 4, true},
        {"a four-byte scalar read as two bytes", "Word4", false, {1, 2, 3, 4}, 0, 2, true},
        {"an eight-byte scalar read as twelve bytes (a reference)", "Word8", false, {1, 2, 3, 4, 5, 6, 7, 8}, 0, 12,
         false},
        {"the last element of a one-byte array read as four bytes", "Byte1", true, {0x11, 0x22, 0x33}, 2, 4, false},
        {"the first element of a one-byte array read as four bytes", "Byte1", true, {0x11, 0x22, 0x33}, 0, 4, false},
        {"the last element of a one-byte array read as a byte", "Byte1", true, {0x11, 0x22, 0x33}, 2, 1, true},
        {"the last element of a two-byte array read as four bytes", "Word2", true, {1, 2, 3, 4}, 1, 4, false},
        {"the last element of a four-byte array read as four bytes", "Word4", true, {1, 2, 3, 4, 5, 6, 7, 8}, 1, 4,
         true},
        {"a value of an empty type read as one byte", "Empty0", false, {0x7E}, 0, 1, false},
    };
    for (AfterValue after : {AfterValue::EndOfData, AfterValue::MarkerBytes})
        for (const SizedCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (after == AfterValue::EndOfData ? ", at the end of the data"
                                                                               : ", before other bytes"));
            attribtest::ShortValueVault vault(ProbeVault(c, after));
            ASSERT_TRUE(vault.Loaded()) << GetLastVaultError();
            Collection* odd = FindCollection(Key("probe"), Key("odd"));
            ASSERT_NE(odd, nullptr);
            const Instance instance(odd, nullptr);
            const Attribute a = instance.Get(Key("Value"));
            ASSERT_TRUE(a.IsValid());
            const uint8_t* stored = c.bytes.data() + (c.array ? c.index * (c.bytes.size() / a.GetLength()) : 0);
            const void* viaAttribute = a.GetElementOfSize(c.index, c.readSize);
            const void* viaCollection = odd->GetAttributePointerOfSize(Key("Value"), c.index, c.readSize);
            const void* viaInstance = instance.GetAttributePointerOfSize(Key("Value"), c.index, c.readSize);
            if (!c.holds) {
                EXPECT_EQ(viaAttribute, nullptr);
                EXPECT_EQ(viaCollection, nullptr);
                EXPECT_EQ(viaInstance, nullptr);
            } else {
                ASSERT_NE(viaAttribute, nullptr);
                EXPECT_EQ(viaCollection, viaAttribute);
                EXPECT_EQ(viaInstance, viaAttribute);
                EXPECT_EQ(std::memcmp(viaAttribute, stored, c.readSize), 0);
                EXPECT_LE(static_cast<const uint8_t*>(viaAttribute) + c.readSize, vault.DataEnd());
            }
            // The typed reads: a too short value gives the default (or leaves the out value).
            if (c.readSize == 4) {
                uint32_t word = 0xDEADBEEFu;
                EXPECT_EQ(a.ReadElement(c.index, &word), c.holds);
                uint32_t expect = 0xDEADBEEFu;
                if (c.holds)
                    std::memcpy(&expect, stored, 4);
                EXPECT_EQ(word, expect);
                EXPECT_EQ(odd->ValueOr<uint32_t>(Key("Value"), 0xDEADBEEFu, c.index), expect);
                EXPECT_EQ(instance.ValueOr<uint32_t>(Key("Value"), 0xDEADBEEFu, c.index), expect);
                float f = -1.5f, expectFloat = -1.5f;
                if (c.holds)
                    std::memcpy(&expectFloat, stored, 4);
                EXPECT_EQ(a.ReadElement(c.index, &f), c.holds);
                EXPECT_EQ(std::memcmp(&f, &expectFloat, 4), 0);
            }
            if (c.readSize == 8) {
                EXPECT_EQ(instance.ValueOr<const char*>(Key("Value"), "none"), std::string("none"));
            }
            if (c.readSize == 1 && c.holds) {
                uint8_t byte = 0;
                EXPECT_TRUE(a.ReadElement(c.index, &byte));
                EXPECT_EQ(byte, *stored);
                EXPECT_EQ(odd->ValueOr<uint8_t>(Key("Value"), 0, c.index), *stored);
            }
        }
}

TEST_F(AttribSizedRead, AnAbsentAttributeOrElementReadsAsAbsent)
{
    const SizedCase c{"three bytes", "Byte1", true, {0x11, 0x22, 0x33}, 0, 1, true};
    attribtest::ShortValueVault vault(ProbeVault(c, AfterValue::EndOfData));
    ASSERT_TRUE(vault.Loaded()) << GetLastVaultError();
    Collection* odd = FindCollection(Key("probe"), Key("odd"));
    ASSERT_NE(odd, nullptr);
    const Instance instance(odd, nullptr);
    EXPECT_EQ(instance.Get(Key("Value")).GetElementOfSize(3, 1), nullptr); // past the count
    EXPECT_EQ(odd->GetAttributePointerOfSize(Key("Value"), 3, 1), nullptr);
    EXPECT_EQ(odd->GetAttributePointerOfSize(Key("Missing"), 0, 1), nullptr);
    EXPECT_EQ(instance.Get(Key("Missing")).GetElementOfSize(0, 1), nullptr);
    EXPECT_EQ(odd->ValueOr<uint8_t>(Key("Missing"), 9), 9);
    EXPECT_EQ(Instance().ValueOr<uint8_t>(Key("Value"), 9), 9);
    EXPECT_EQ(Instance().GetAttributePointerOfSize(Key("Value"), 0, 1), nullptr);
    EXPECT_EQ(Attribute().GetElementOfSize(0, 0), nullptr);
    EXPECT_EQ(odd->ValueOr<uint8_t>(Key("Value"), 9, 2), 0x33);
}

TEST_F(AttribSizedRead, AReferenceTypeOfFewerBytesThanAReferenceIsPlainBytes)
{
    // A type table that gives the reference type four bytes: its values are plain bytes, so
    // loading, cleaning and unloading them leave the bytes after each value as they are (the
    // reference clean-up wrote a zero cache word four bytes past the value's end); the reference
    // type of a whole reference's size keeps its handler.
    for (uint32_t size : {4u, 12u}) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> keys = {1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
        attribtest::OneValue v{Key("probe"), Key("odd"), Key("Value"), "Attrib::RefSpec", size,
                               std::vector<uint8_t>(keys.begin(), keys.begin() + size), false};
        attribtest::ShortValueVault vault(attribtest::OneValueVault(v, AfterValue::MarkerBytes));
        ASSERT_TRUE(vault.Loaded()) << GetLastVaultError();
        const uint8_t* markers = vault.DataEnd() - sizeof attribtest::kMarkerBytes;
        EXPECT_EQ(std::memcmp(markers, attribtest::kMarkerBytes, sizeof attribtest::kMarkerBytes), 0);
        Collection* odd = FindCollection(Key("probe"), Key("odd"));
        ASSERT_NE(odd, nullptr);
        const Attribute a = Instance(odd, nullptr).Get(Key("Value"));
        EXPECT_EQ(a.GetTypeDesc().HasHandler(), size == sizeof(RefSpec));
        EXPECT_EQ(odd->GetAttributePointerOfSize(Key("Value"), 0, sizeof(RefSpec)) != nullptr, size == sizeof(RefSpec));
        FindVault("db.vlt")->Clean();
        EXPECT_EQ(std::memcmp(markers, attribtest::kMarkerBytes, sizeof attribtest::kMarkerBytes), 0);
    }
}
