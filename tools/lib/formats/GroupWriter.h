#pragma once
// Data-group writer: lays a tree of groups and items out as 16-byte little-endian records with
// relative data offsets (bit 1 set), the layout the data-group reader relocates.
//
// Layout: the root record at `rootAt`, then for each group (breadth first) its child records
// followed by its item records, then every item payload at a 16-byte boundary. A group without
// children and items, and an item without payload, store data 0 with bit 1 clear.
#include <cstdint>
#include <vector>

namespace nrtools {

struct GroupItem {
    uint32_t id = 0;
    uint32_t flags = 0; // extra flag bits; bit 1 is set by the writer when there is a payload
    uint32_t word = 0;
    std::vector<uint8_t> payload;
};

struct GroupNode {
    uint32_t id = 0;
    uint32_t flags = 0; // extra flag bits (sorted bits, and any reader-specific bits below bit 5)
    std::vector<GroupNode> children;
    std::vector<GroupItem> items;
};

// Position of every record the writer placed, for tests that aim at a record.
struct GroupLayout {
    std::vector<uint32_t> groupPositions; // breadth-first order, root first
    std::vector<uint32_t> itemPositions;  // in the order of their groups, breadth first
    std::vector<uint32_t> payloadPositions;
};

// The bytes of the tree; `rootAt` bytes (zero) precede the root record and must be a multiple of 16.
std::vector<uint8_t> WriteGroup(const GroupNode& root, uint32_t rootAt = 0, GroupLayout* layout = nullptr);

void PutLE32(std::vector<uint8_t>& out, uint32_t value);
void PutLEFloat(std::vector<uint8_t>& out, float value);

} // namespace nrtools
