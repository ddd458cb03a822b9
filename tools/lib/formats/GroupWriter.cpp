/*
 * Turns a GroupNode tree into one byte buffer in stages. WriteGroup first walks the tree breadth
 * first, giving each group a record position and a start for its children, which fixes the size of
 * the record area. It then fills in the group records, and last appends the payloads while writing
 * the item records that point at them. Records are written by position, so the record area must
 * exist before PutRecord runs.
 */
#include "formats/GroupWriter.h"

#include <cstring>
#include <deque>

namespace nrtools {
namespace {

constexpr uint32_t kRelative = 1u << 1;

// Overwrites four bytes that must already exist, whereas PutLE32 grows the buffer.
void SetLE32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

void PutRecord(std::vector<uint8_t>& out, uint32_t at, uint32_t id, uint32_t flags, uint32_t word, uint32_t data)
{
    SetLE32(out, at, id);
    SetLE32(out, at + 4, flags);
    SetLE32(out, at + 8, word);
    SetLE32(out, at + 12, data);
}

} // namespace

void PutLE32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

void PutLEFloat(std::vector<uint8_t>& out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    PutLE32(out, bits);
}

std::vector<uint8_t> WriteGroup(const GroupNode& root, uint32_t rootAt, GroupLayout* layout)
{
    // First pass: place the records breadth first.
    struct Placed {
        const GroupNode* node;
        uint32_t at;
        uint32_t dataAt; // where its children start
    };
    std::vector<Placed> groups;
    // Holds indices into groups rather than pointers, because the push_back below may move the
    // elements.
    std::deque<size_t> queue;
    uint32_t next = rootAt + 16;
    groups.push_back({&root, rootAt, 0});
    queue.push_back(0);
    while (!queue.empty()) {
        const size_t g = queue.front();
        queue.pop_front();
        const GroupNode* node = groups[g].node;
        groups[g].dataAt = next;
        const uint32_t childAt = next;
        // With rootAt 0, two children and one item, the children land at 16 and 32, the item at
        // 48, and next becomes 64.
        next += uint32_t(16 * (node->children.size() + node->items.size()));
        for (size_t c = 0; c < node->children.size(); ++c) {
            groups.push_back({&node->children[c], uint32_t(childAt + 16 * c), 0});
            queue.push_back(groups.size() - 1);
        }
    }
    std::vector<uint8_t> out(next, 0);
    if (layout)
        *layout = {};
    for (const Placed& p : groups) {
        const GroupNode& n = *p.node;
        const bool hasData = !n.children.empty() || !n.items.empty();
        // The child count starts at bit 5, so the caller's flags are cut to the bits below it:
        // flags 1 with two children gives 1 | 0x40 | 2 = 0x43.
        const uint32_t flags = (n.flags & 0x1Fu & ~kRelative) | (uint32_t(n.children.size()) << 5) |
                               (hasData ? kRelative : 0);
        // A group's data word counts 16-byte records, not bytes.
        PutRecord(out, p.at, n.id, flags, uint32_t(n.items.size()), hasData ? (p.dataAt - p.at) / 16 : 0);
        if (layout)
            layout->groupPositions.push_back(p.at);
    }
    // Items and their payloads.
    for (const Placed& p : groups) {
        const GroupNode& n = *p.node;
        for (size_t i = 0; i < n.items.size(); ++i) {
            const GroupItem& it = n.items[i];
            const uint32_t at = uint32_t(p.dataAt + 16 * (n.children.size() + i));
            uint32_t data = 0;
            uint32_t flags = it.flags & ~kRelative;
            if (!it.payload.empty()) {
                while (out.size() % 16)
                    out.push_back(0);
                const uint32_t payloadAt = uint32_t(out.size());
                out.insert(out.end(), it.payload.begin(), it.payload.end());
                // An item's data word is a distance in bytes from its own record: an item at 48
                // with its payload at 64 stores 16.
                data = payloadAt - at;
                flags |= kRelative;
                if (layout)
                    layout->payloadPositions.push_back(payloadAt);
            } else if (layout) {
                // The zero entry keeps payloadPositions parallel to itemPositions.
                layout->payloadPositions.push_back(0);
            }
            PutRecord(out, at, it.id, flags, it.word, data);
            if (layout)
                layout->itemPositions.push_back(at);
        }
    }
    while (out.size() % 16)
        out.push_back(0);
    return out;
}

} // namespace nrtools
