#pragma once
// A car part: what a ride keeps per slot, copied by value out of the car part database. It names
// its attributes by an index into the database's attribute-list table and its game data by an
// attribute collection; every name key of the part is formed from those attributes.
#include <array>
#include <cstddef>
#include <cstdint>

namespace Attrib {
class Collection;
class Instance;
}

struct CarPartAttribute {
    uint32_t key;
    uint32_t value;
};

// The file record is 16 bytes: u8 valid, u8 car type, u16 attribute list, u32 collection word,
// u16 part index, u16 material options, u32 part key. In memory the collection word is kept as a
// key beside the resolved collection, and the upgrade level a lookup gives the part has its own
// field.
struct CarPart {
    static constexpr size_t kFileSize = 16;
    static constexpr size_t kImageSize = 16;
    static constexpr uint16_t kNoAttributes = 0xFFFF;

    uint8_t valid = 0;
    uint8_t carType = 0;               // index into the car-type key table
    uint16_t attributeList = kNoAttributes;
    const Attrib::Collection* collection = nullptr; // the part's attribute collection, when resolved
    uint32_t collectionKey = 0;        // the file's collection word (a collection key)
    uint16_t partIndex = 0;            // the part's index in its collection
    uint16_t upgradeLevel = 0;         // set by the lookups (0, or the kit's level)
    uint16_t materialOptions = 0;      // four finish codes and four painted flags (the flags word)
    uint32_t partKey = 0;              // bStringHash of the part's name; what lookups match

    // The first record of the part's list with the key (key 0: any); with a start record, the
    // first behind it (none when the start is not in the list or is its last record).
    const CarPartAttribute* FindAttribute(uint32_t key, const CarPartAttribute* start = nullptr) const;
    int32_t GetAttributeInt(uint32_t key, int32_t fallback) const;
    // Copies the whole record, or clears the valid byte when given none.
    void Assign(const CarPart* other);
    // The string "NAME_OFFSET" references, or null.
    const char* GetNameString() const;
    // The key of the part's collection (the resolved collection's, else the file word).
    uint32_t GetCollectionKey() const;
    // The part's collection key and part index; false without a collection.
    bool GetCollectionName(uint32_t* collectionKey, uint16_t* index) const;
    // Same collection, part index and material options word.
    bool Equals(const CarPart& other) const;
    // The car-type key table entry at the part's car-type byte (0 when there is none).
    uint32_t GetCarTypeKey() const;
    uint32_t GetTextureBaseKey() const;
    uint32_t GetSpokeCount() const;
    bool IsRadazevidiable() const;
    // "PARTID_UPGRADE_GROUP" shifted right by 8 (arithmetic) / its bits 0..4; 0 without it.
    int32_t GetUpgradeGroup() const;
    int32_t GetUpgradeLevel() const;
    // The part's name key.
    uint32_t GetPartNameHash() const;
    // The model name key of (kind 0..3, LOD 0..4, morph 0..2); 0 = no model.
    uint32_t GetModelNameHash(int kind, int lod, int morph) const;
    // The collection's kind (the third word of its record, see CarPartCollectionRecord); 0 when
    // the part has no collection or the collection no record.
    int32_t GetCollectionKind() const;
    // A valid part whose collection exists and is of kind 1.
    bool IsKind1() const;
    // Whether the part may stay across a preset change: valid, in a keepable slot, its collection
    // of kind 1 or 2, and, for HOOD under preset type 3 only, the settings' byte attribute
    // 0x0BC0535E 0 (a missing instance or attribute reads as 0).
    static constexpr uint32_t kHoodLockKey = 0x0BC0535E;
    bool IsKeepable(int slot, int presetType, const Attrib::Instance* settings) const;
    // "KITNOTPAINT<upgrade level, 2 digits>" when the part has it, else whether the part key is
    // one of the fixed unpaintable kit parts.
    bool IsNotPaintable() const;

    // The 16 bytes skin keys hash: the file layout with the collection's key in the collection
    // word and the upgrade level in the part-index word (what a ride's copy carries there); no
    // pointer, no padding.
    std::array<uint8_t, kImageSize> Image() const;
};

// Attribute name keys (bStringHash of the names) the naming rules read.
namespace CarPartKeys {
uint32_t PartNameSelector();
uint32_t PartNameBaseHash();
uint32_t PartNameOffsets();
uint32_t LodNamePrefixSelector();
uint32_t LodNamePrefixNameHash();
uint32_t LodBaseName();
uint32_t LodCharactersOffset();
uint32_t MaxLod();
uint32_t MorphTargetNum();
uint32_t ModelTableOffset();
uint32_t NameOffset();
uint32_t PartIdUpgradeGroup();
uint32_t Mirror();
constexpr uint32_t kNameKey = 0xEBB03E66;
constexpr uint32_t kTextureBase = 0x10C98090;
constexpr uint32_t kSpokeCount = 0x1B0EA1A9;
constexpr uint32_t kRadazevidi = 0x87557E1E;
} // namespace CarPartKeys

// A part reference (class and collection key of an attribute collection) and the slot name it is
// for; copied field by field.
struct PartSlotRef {
    uint32_t classKey = 0;
    uint32_t collectionKey = 0;
    uint32_t slotNameKey = 0;
};
