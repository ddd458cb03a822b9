#pragma once
// Attribute vault writer: the `.vlt` description block (chunks Vers, DepN, ExpN, PtrN, with the
// export records in a data chunk) and the `.bin` data block its pointers lead into, plus the
// vault pack file that holds named pairs of both. Records and pointer fix-ups are written as
// the vault loader reads them; a pointer slot holds its target offset and a PtrN record.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace nrtools {

// A 16-byte attribute definition.
struct VaultDefinition {
    uint32_t key = 0;
    uint32_t typeKey = 0;
    uint16_t offset = 0;
    uint16_t size = 0;
    uint16_t maxCount = 0;
    uint8_t flags = 0; // 0x01 array, 0x02 layout, 0x08 no default node, 0x10 static, 0x20 handled
};

struct VaultClass {
    uint32_t key = 0;
    uint32_t collectionSlots = 0;
    std::vector<VaultDefinition> definitions; // sorted by the writer
    std::vector<uint8_t> staticData;
    // Static data placed in the `.bin` block already, with its fix-ups (stored curves, say): its
    // offset and size, used when staticData is empty. A static value with a stored layout of its
    // own sits at (definition offset / native size) * stored size in it.
    uint32_t staticOffset = 0;
    uint32_t staticSize = 0;
    uint16_t layoutSize = 0;
    uint16_t defaultRotation = 0;
    uint16_t defaultSlots = 0; // 0: chosen from the layout definitions
};

// A node of a collection record. Pointer nodes (flags without 0x40, 0x20, 0x10) hold an
// offset into the `.bin` block in `data`, written as a fix-up.
struct VaultNode {
    uint32_t key = 0;
    uint32_t data = 0;
    uint32_t typeKey = 0;
    uint8_t flags = 0;
};

struct VaultCollection {
    uint32_t key = 0;
    uint32_t classKey = 0;
    uint32_t parentKey = 0;
    uint32_t slots = 0; // 0: chosen from the node count
    uint8_t rotation = 0;
    bool hasLayout = false;
    uint32_t layoutOffset = 0; // in the `.bin` block
    std::vector<VaultNode> nodes;
};

// A PtrN record; offsets of slots are relative to the base set by the last kind-2 record.
struct VaultFixup {
    uint32_t offset = 0;
    uint16_t kind = 0;
    uint16_t index = 0;
    uint32_t value = 0;
};

struct VaultBlocks {
    std::vector<uint8_t> vlt;
    std::vector<uint8_t> bin;
};

class VaultWriter {
public:
    // Dependency 0 is "<name>.vlt", dependency 1 "<name>.bin".
    explicit VaultWriter(const std::string& name);

    void SetVersion(uint32_t version, uint32_t second) { mVersion[0] = version, mVersion[1] = second; }
    // Further dependencies by block or vault name ("db.vlt"); returns the index.
    uint16_t AddDependency(const std::string& blockName);
    // Bytes appended to the `.bin` block at the given alignment; returns their offset.
    uint32_t AddData(const void* bytes, size_t size, uint32_t alignment = 16);
    uint32_t DataSize() const { return uint32_t(mBin.size()); }
    std::vector<uint8_t>& Data() { return mBin; }

    void AddDatabase(uint32_t classSlots, uint32_t defaultDataSize,
                     const std::vector<std::pair<std::string, uint32_t>>& types);
    void AddClass(const VaultClass& c);
    // A collection of a class; a key written a second time in one class is a fault of the
    // content (a loader keeps the first and drops the second unread), which stops the writer.
    void AddCollection(const VaultCollection& c);
    // A record of any export type; slots lists offsets of pointer slots in the record with the
    // `.bin` offsets they point at.
    void AddExport(uint32_t exportKey, uint32_t typeKey, const std::vector<uint8_t>& record,
                   const std::vector<std::pair<uint32_t, uint32_t>>& binSlots = {});
    // A slot of an export record (export index, offset in its record) that receives the object
    // published by dependency vault [index] under the key.
    void AddExportFixup(uint32_t exportIndex, uint32_t slotOffset, uint16_t dependency, uint32_t exportKey);
    // Raw records placed before the generated ones (for data whose fix-ups the writer does not
    // generate).
    void AddLeadingFixup(const VaultFixup& f) { mLeading.push_back(f); }
    // A pointer slot inside the `.bin` block (at slotOffset) that points at targetOffset of it.
    void AddDataSlot(uint32_t slotOffset, uint32_t targetOffset) { mDataSlots.push_back({slotOffset, targetOffset}); }

    // A curve value in its stored layout (48 bytes: ranges, fifth value, then the X, Y and Y2
    // arrays as 32-bit pointer slots with counts, and the owned word), written with its arrays
    // into the `.bin` block; the slots get fix-ups (none for an empty curve).
    struct CurveData {
        float xMin = 0, xMax = 0, yMin = 0, yMax = 0, fifth = 1.0f;
        std::vector<float> x, y, y2; // equal lengths
    };
    static constexpr uint32_t kStoredCurveSize = 48;
    // Appends `curves` stored curves one after another (an AxlePairCurve is two); returns the
    // offset of the first. With an array header (array = true) the offset is the header's, and
    // the elements follow its 16 bytes.
    uint32_t AddCurves(const std::vector<CurveData>& curves, bool array = false, uint16_t perElement = 1);

    // A text value in its stored layout: the NUL-terminated string, then a 32-bit pointer slot
    // that leads to it (a fix-up); returns the slot's offset, which a node names as its value.
    uint32_t AddText(const std::string& text);

    VaultBlocks Build() const;

private:
    struct Export {
        uint32_t key;
        uint32_t typeKey;
        std::vector<uint8_t> record;
        std::vector<std::pair<uint32_t, uint32_t>> binSlots;
        std::vector<std::pair<uint32_t, std::pair<uint16_t, uint32_t>>> exportSlots;
    };

    std::string mName;
    uint32_t mVersion[2] = {1, 0};
    std::vector<std::string> mDependencies;
    std::vector<uint8_t> mBin;
    std::vector<Export> mExports;
    std::vector<VaultFixup> mLeading;
    std::vector<std::pair<uint32_t, uint32_t>> mDataSlots;
    std::set<std::pair<uint32_t, uint32_t>> mCollectionKeys; // (class, collection) written
};

struct VaultPackItem {
    std::string name;
    VaultBlocks blocks;
};
// A pack: u32 0, u32 n, u32 name-area offset, u32 0, n entries of 20 bytes, the names, then the
// blocks (16-byte aligned).
std::vector<uint8_t> WriteVaultPack(const std::vector<VaultPackItem>& items);

// Slot count a writer gives a table of n entries.
uint32_t VaultTableSlots(uint32_t entries);

} // namespace nrtools
