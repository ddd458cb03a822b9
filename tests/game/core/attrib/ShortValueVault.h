#pragma once
// A "db" vault built in code whose data block is a heap block of exactly its size, so that a value
// written last lies at the very end of the loaded data: a read of more bytes than the value holds
// runs past the block (which AddressSanitizer reports). Written with trailing bytes instead, the
// same value is followed by known bytes, which a read too wide takes into what it returns.
#include "formats/VaultWriter.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace attribtest {

// What lies after the short value: the end of the data, or these bytes.
enum class AfterValue { EndOfData, MarkerBytes };

// The marker bytes written after a short value (no float, int or key a test expects).
inline constexpr uint8_t kMarkerBytes[16] = {0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x60, 0x61,
                                             0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69};

// Appends `bytes` as the last value of the writer's data block (byte aligned, after everything
// else), followed by the marker bytes when asked; returns the value's offset.
inline uint32_t AddLastValue(nrtools::VaultWriter& w, const std::vector<uint8_t>& bytes, AfterValue after,
                             uint32_t alignment = 4)
{
    const uint32_t at = w.AddData(bytes.data(), bytes.size(), alignment);
    if (after == AfterValue::MarkerBytes)
        w.AddData(kMarkerBytes, sizeof kMarkerBytes, 1);
    return at;
}

// One attribute value of a collection, with the type table entry its type gets.
struct OneValue {
    uint32_t classKey = 0;
    uint32_t collectionKey = 0;
    uint32_t attributeKey = 0;
    const char* typeName = "";
    uint32_t typeSize = 0;
    std::vector<uint8_t> bytes; // the scalar, or the elements of an array
    bool array = false;
};

// A "db" vault of one class with one collection holding the one value, written last in the data
// (as an array: a header of count = capacity = bytes / type size elements, then the elements).
inline nrtools::VaultWriter OneValueVault(const OneValue& v, AfterValue after)
{
    nrtools::VaultWriter w("db");
    w.AddDatabase(8, 64, {{v.typeName, v.typeSize}});
    nrtools::VaultClass cls;
    cls.key = v.classKey;
    cls.collectionSlots = 4;
    cls.definitions = {{v.attributeKey, Attrib::StringToKey(v.typeName), 0, uint16_t(v.typeSize),
                        uint16_t(v.array ? 8 : 0), uint8_t(v.array ? 0x09 : 0x08)}};
    w.AddClass(cls);
    nrtools::VaultCollection c;
    c.key = v.collectionKey;
    c.classKey = v.classKey;
    std::vector<uint8_t> value = v.bytes;
    if (v.array) {
        const uint16_t count = uint16_t(v.typeSize ? v.bytes.size() / v.typeSize : 0);
        const uint16_t header[4] = {count, count, uint16_t(v.typeSize), 0};
        value.assign(reinterpret_cast<const uint8_t*>(header), reinterpret_cast<const uint8_t*>(header) + 8);
        value.insert(value.end(), v.bytes.begin(), v.bytes.end());
    }
    const uint32_t at = AddLastValue(w, value, after);
    c.nodes.push_back({v.attributeKey, at, Attrib::StringToKey(v.typeName), uint8_t(v.array ? 0x02 : 0x00)});
    w.AddCollection(c);
    return w;
}

// Loads the writer's blocks as the vault "db" with the data block copied into a heap block of
// exactly its size; unloads it (and frees the copy) when it goes.
class ShortValueVault {
public:
    explicit ShortValueVault(const nrtools::VaultWriter& w)
    {
        nrtools::VaultBlocks blocks = w.Build();
        mVlt = std::move(blocks.vlt);
        mBinSize = uint32_t(blocks.bin.size());
        mBin.reset(new uint8_t[mBinSize]);
        std::memcpy(mBin.get(), blocks.bin.data(), mBinSize);
        if (!Attrib::RegisterMemoryFile("db.bin", mBin.get(), mBinSize))
            return;
        mRegistered = true;
        mVault = Attrib::LoadVault("db.vlt", mVlt.data(), uint32_t(mVlt.size()), nullptr);
    }
    ~ShortValueVault()
    {
        if (mVault != nullptr)
            UnloadDbVault(CleanFirst::No);
        else if (mRegistered)
            Attrib::UnregisterMemoryFile("db.bin");
    }
    ShortValueVault(const ShortValueVault&) = delete;
    ShortValueVault& operator=(const ShortValueVault&) = delete;

    bool Loaded() const { return mVault != nullptr; }
    const uint8_t* DataEnd() const { return mBin.get() + mBinSize; }

private:
    std::vector<uint8_t> mVlt;
    std::unique_ptr<uint8_t[]> mBin;
    uint32_t mBinSize = 0;
    bool mRegistered = false;
    Attrib::Vault* mVault = nullptr;
};

// A reader's case: the value it reads, the reading (what a person would see of it, as text) and
// the text expected.
struct ShortReadCase {
    const char* what;
    OneValue value;
    std::function<std::string()> read;
    std::string expected;
};

// Each case with its value at the end of the loaded data and before other bytes, in a database of
// its own.
inline void ExpectShortReads(const std::vector<ShortReadCase>& cases)
{
    for (AfterValue after : {AfterValue::EndOfData, AfterValue::MarkerBytes})
        for (const ShortReadCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) +
                         (after == AfterValue::EndOfData ? ", at the end of the data" : ", before other bytes"));
            OwnDatabaseScope scope;
            ShortValueVault vault(OneValueVault(c.value, after));
            ASSERT_TRUE(vault.Loaded()) << Attrib::GetLastVaultError();
            EXPECT_EQ(c.read(), c.expected);
        }
}

// The little-endian bytes of 32-bit words.
inline std::vector<uint8_t> WordBytes(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> out(words.size() * 4);
    if (!out.empty())
        std::memcpy(out.data(), words.begin(), out.size());
    return out;
}

} // namespace attribtest
