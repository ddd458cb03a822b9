/*
 * Builds the whole map in one growing byte buffer behind a zeroed 60-byte header. For nodes,
 * events and tracks, WriteMusicMap notes where each record starts as it appends it, then writes
 * those starts as a table behind the records. The header gets the byte offset of each table
 * through Put32 once that position is known. Entries in the tables are word indices (byte offset /
 * 4) instead, so records must start on a 4-byte boundary.
 */
#include "formats/music/MusicMapWriter.h"

#include <cstring>

namespace nrtools {

namespace {

struct Out {
    std::vector<uint8_t> bytes;
    void U8(uint32_t v) { bytes.push_back(uint8_t(v)); }
    void U16(uint32_t v) { U8(v); U8(v >> 8); }
    void U32(uint32_t v) { U16(v & 0xFFFF); U16(v >> 16); }
    void Align() { while (bytes.size() % 4) bytes.push_back(0); }
    uint32_t Here() const { return static_cast<uint32_t>(bytes.size()); }
    // Overwrites four existing bytes, low byte first, and never grows the buffer, so the header
    // has to be reserved before the first call.
    void Put32(uint32_t at, uint32_t v) { for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i)); }
};

} // namespace

uint32_t MusicActionControl(const MusicActionSpec& a)
{
    // Each field is masked before the shift so that an oversized value cannot spill into its
    // neighbour. Opcode 1, sourceA 2, sourceB 0, kind 3 and comparison 1 give 0x00B20100; the low
    // byte stays 0.
    return (uint32_t(a.opcode & 0x7F) << 8) | (uint32_t(a.sourceA & 3) << 16) | (uint32_t(a.sourceB & 3) << 18) |
           (uint32_t(a.kind & 7) << 20) | (uint32_t(a.comparison & 7) << 23);
}

std::vector<uint8_t> WriteMusicMap(const MusicMapSpec& spec)
{
    Out o;
    o.bytes.assign(60, 0);
    o.Put32(0, 0x50464478u);
    o.bytes[4] = spec.major;
    o.bytes[5] = spec.minor;
    o.bytes[0x0A] = spec.groupTag & 0xFF;
    o.bytes[0x0B] = spec.groupTag >> 8;
    o.bytes[0x0C] = spec.group;
    o.bytes[0x0D] = uint8_t(spec.tracks.size());
    o.bytes[0x0F] = uint8_t(spec.events.size());
    o.bytes[0x11] = uint8_t(spec.named.size());
    o.bytes[0x12] = spec.nodes.size() & 0xFF;
    o.bytes[0x13] = (spec.nodes.size() >> 8) & 0xFF;

    // Remap entries, then the table of word indices bounding each list.
    std::vector<uint32_t> bounds;
    // The first bound is the start of list 1 and each list then adds its end, so n lists give n +
    // 1 bounds. Data starts at word 15, so lists of 2 and 3 entries give 15, 17, 20; an empty list
    // repeats the bound before it.
    bounds.push_back(o.Here() / 4);
    for (const auto& list : spec.remapLists) {
        for (const auto& [from, to] : list)
            o.U32(uint32_t(uint16_t(from)) << 16 | to);
        bounds.push_back(o.Here() / 4);
    }
    o.Put32(0x28, o.Here());
    for (uint32_t b : bounds)
        o.U32(b);

    std::vector<uint32_t> nodeWords;
    for (const auto& n : spec.nodes) {
        nodeWords.push_back(o.Here() / 4);
        // The uint16_t cast confines a negative type to the low half: -1 becomes 0xFFFF and leaves
        // the bits of the fields above alone.
        o.U32(uint16_t(n.type) | uint32_t(n.trackSlot & 0x1F) << 16 | uint32_t(n.nodeClass & 0x3F) << 21 |
              uint32_t(n.repeat & 0x1F) << 27);
        o.U32((n.remapList & 0xFFFu) | uint32_t(n.branches.size() & 0x1F) << 12 | uint32_t(n.selectorMode & 7) << 17 |
              uint32_t(n.beatsPerBar & 0xF) << 20 | uint32_t(n.bars) << 24);
        o.U32(n.referenceIndex | uint32_t(n.beatUnit & 0xF) << 20 | uint32_t(n.markerValid) << 30);
        o.U32((n.eventId & 0xFFFFFF) | uint32_t(n.marker & 0xF) << 24);
        for (const auto& b : n.branches) {
            o.U8(uint8_t(b.low));
            o.U8(uint8_t(b.high));
            o.U16(uint16_t(b.target));
        }
    }
    o.Put32(0x14, o.Here());
    for (uint32_t w : nodeWords)
        o.U16(w);
    // Table entries are 16 bits wide, so an odd count ends two bytes short of a word boundary,
    // which the event records need.
    o.Align();

    std::vector<uint32_t> eventWords;
    for (const auto& e : spec.events) {
        eventWords.push_back(o.Here() / 4);
        o.U32(0);
        o.U32(e.lifetimeMs);
        o.U32(0);
        o.U32((e.id & 0xFFFFFF) | uint32_t(e.actions.size() & 0xFF) << 24);
        o.U32(uint32_t(e.priority & 0xF) << 12 | uint32_t(e.clientForbidden) << 17);
        for (const auto& a : e.actions) {
            o.U32(a.target);
            o.U32(MusicActionControl(a));
            o.U32(a.operand);
        }
    }
    o.Put32(0x1C, o.Here());
    for (uint32_t w : eventWords)
        o.U16(w);
    o.Align();

    o.Put32(0x24, o.Here());
    for (const auto& v : spec.named) {
        // Shorter names are padded with zeros; a name of 16 bytes fills the field and has no
        // terminator.
        char name[16] = {};
        std::memcpy(name, v.name.data(), v.name.size() < 16 ? v.name.size() : 16);
        for (char c : name)
            o.U8(uint8_t(c));
        o.U32(uint32_t(v.value));
    }

    std::vector<uint32_t> trackWords;
    for (const auto& t : spec.tracks) {
        trackWords.push_back(o.Here() / 4);
        o.U32(t.firstSegment);
        o.U16(uint32_t(t.streams.size()));
        o.U16(t.policy);
        o.U32(0);
        o.U32(t.headerSize);
        o.U32(0);
        for (const auto& s : t.streams) {
            o.U32(s.word0);
            o.U32(s.word4);
            o.U32(s.sizeA);
            o.U32(s.sizeB);
        }
    }
    o.Put32(0x2C, o.Here());
    for (uint32_t w : trackWords)
        o.U32(w);

    o.Put32(0x34, o.Here());
    for (const auto& s : spec.segments) {
        o.U32(s.position);
        o.U32(s.lengthMs);
    }
    // Nothing follows the segment table, so this end offset equals the size of the map.
    o.Put32(0x38, o.Here());
    return o.bytes;
}

} // namespace nrtools
