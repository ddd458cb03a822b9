#include "packages/audiolibs/music/PathMap.h"

#include <cstring>
#include <limits>

namespace raru {

namespace {

uint32_t LoadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t LoadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// [offset, offset + bytes) lies inside an image of `size` bytes.
bool Inside(uint64_t offset, uint64_t bytes, size_t size) { return offset <= size && bytes <= size - offset; }

// The one range of the image written after registration (the named values, [begin, end)) and a
// record of whether any range read in place shares a byte with it.
class WrittenRange {
public:
    WrittenRange(uint64_t offset, uint64_t bytes) : m_begin(offset), m_end(offset + bytes) {}
    void Read(uint64_t offset, uint64_t bytes)
    {
        if (bytes && m_begin < m_end && offset < m_end && m_begin < offset + bytes)
            m_overlap = true;
    }
    bool Overlapped() const { return m_overlap; }

private:
    uint64_t m_begin, m_end;
    bool m_overlap = false;
};

} // namespace

void FoldName(const char* name, char out[17])
{
    int i = 0;
    for (; i < 16 && name[i]; ++i)
        out[i] = static_cast<char>(name[i] | 0x20);
    out[i] = 0;
}

bool PathMap::HeaderAccepted(const uint8_t* image, size_t size)
{
    return image && size >= kMapHeaderSize && LoadU32(image) == kMapMagic && image[4] == 5 && image[5] == 3;
}

uint32_t PathMap::ReadU32(uint32_t offset) const { return LoadU32(m_image + offset); }
uint16_t PathMap::ReadU16(uint32_t offset) const { return LoadU16(m_image + offset); }
uint16_t PathMap::GroupTag() const { return LoadU16(m_image + 0x0A); }

bool PathMap::RemapRange(uint32_t list, uint32_t* begin, uint32_t* end) const
{
    if (!Inside(m_remaps, 4ull * (uint64_t(list) + 1), m_size))
        return false;
    *begin = LoadU32(m_image + m_remaps + 4ull * (list - 1));
    *end = LoadU32(m_image + m_remaps + 4ull * list);
    return *begin <= *end && uint64_t(*end) * 4 <= m_size;
}

bool PathMap::Bind(uint8_t* image, size_t size)
{
    *this = PathMap();
    if (!HeaderAccepted(image, size))
        return false;
    const uint32_t nodeCount = LoadU16(image + 0x12);
    const uint32_t nodes = LoadU32(image + 0x14), events = LoadU32(image + 0x1C);
    const uint32_t named = LoadU32(image + 0x24), remaps = LoadU32(image + 0x28);
    const uint32_t tracks = LoadU32(image + 0x2C), segments = LoadU32(image + 0x34);
    const uint32_t segmentEnd = LoadU32(image + 0x38);
    const uint32_t trackCount = image[0x0D], eventCount = image[0x0F], namedCount = image[0x11];

    if (segmentEnd < segments || segmentEnd > size)
        return false;
    if (nodeCount && !Inside(nodes, 2ull * nodeCount, size))
        return false;
    if (eventCount && !Inside(events, 2ull * eventCount, size))
        return false;
    if (namedCount && !Inside(named, 20ull * namedCount, size))
        return false;
    if (trackCount && !Inside(tracks, 4ull * trackCount, size))
        return false;

    m_image = image;
    m_size = size;
    m_nodeCount = static_cast<int>(nodeCount);
    m_nodes = nodes;
    m_events = events;
    m_named = named;
    m_remaps = remaps;
    m_tracks = tracks;
    m_segments = segments;
    m_segmentCount = (segmentEnd - segments) / 8;

    // The named values are the only part of the image written after registration, so their
    // table may share no byte with the header or any table or record read in place.
    WrittenRange namedRange(named, 20ull * namedCount);
    namedRange.Read(0, kMapHeaderSize);
    namedRange.Read(nodes, 2ull * nodeCount);
    namedRange.Read(events, 2ull * eventCount);
    namedRange.Read(tracks, 4ull * trackCount);
    namedRange.Read(segments, segmentEnd - segments);

    bool ok = true;
    for (uint32_t i = 0; ok && i < nodeCount; ++i) {
        const uint64_t record = 4ull * LoadU16(image + nodes + 2 * i);
        if (!Inside(record, 16, size)) {
            ok = false;
            break;
        }
        const uint32_t word4 = LoadU32(image + record + 4);
        const uint32_t branches = (word4 >> 12) & 0x1F;
        const uint32_t list = word4 & 0xFFF;
        uint32_t begin = 0, end = 0;
        ok = Inside(record, 16 + 4ull * branches, size) && (list == 0 || RemapRange(list, &begin, &end));
        namedRange.Read(record, 16 + 4ull * branches);
        if (ok && list) {
            namedRange.Read(remaps + 4ull * (list - 1), 8);
            namedRange.Read(4ull * begin, 4ull * (end - begin));
        }
    }
    for (uint32_t i = 0; ok && i < eventCount; ++i) {
        const uint64_t record = 4ull * LoadU16(image + events + 2 * i);
        ok = Inside(record, 20, size) && Inside(record, 20 + 12ull * image[record + 0x0F], size);
        if (ok)
            namedRange.Read(record, 20 + 12ull * image[record + 0x0F]);
    }
    for (uint32_t t = 0; ok && t < trackCount; ++t) {
        const uint64_t record = 4ull * LoadU32(image + tracks + 4 * t);
        ok = Inside(record, 0x14, size) && Inside(record, 0x14 + 16ull * LoadU16(image + record + 4), size) &&
             LoadU32(image + record) <= m_segmentCount;
        if (ok)
            namedRange.Read(record, 0x14 + 16ull * LoadU16(image + record + 4));
    }
    if (namedRange.Overlapped())
        ok = false;
    if (!ok)
        *this = PathMap();
    return ok;
}

uint32_t PathMap::NodeOffset(int index) const { return 4u * LoadU16(m_image + m_nodes + 2 * index); }

bool PathMap::Node(int index, PathNode* out) const
{
    if (!ValidNode(index))
        return false;
    const uint8_t* r = m_image + NodeOffset(index);
    const uint32_t w0 = LoadU32(r), w4 = LoadU32(r + 4), w8 = LoadU32(r + 8), w12 = LoadU32(r + 12);
    out->type = static_cast<int16_t>(w0 & 0xFFFF);
    out->trackSlot = (w0 >> 16) & 0x1F;
    out->nodeClass = (w0 >> 21) & 0x3F;
    out->repeat = (w0 >> 27) & 0x1F;
    out->remapList = w4 & 0xFFF;
    out->branchCount = (w4 >> 12) & 0x1F;
    out->selectorMode = (w4 >> 17) & 0x7;
    out->beatsPerBar = (w4 >> 20) & 0xF;
    out->bars = (w4 >> 24) & 0xFF;
    out->referenceIndex = w8 & 0xFFFF;
    out->beatUnit = (w8 >> 20) & 0xF;
    out->markerValid = (w8 >> 30) & 1;
    out->eventId = w12 & 0xFFFFFF;
    out->marker = (w12 >> 24) & 0xF;
    out->word8 = w8;
    return true;
}

PathBranch PathMap::Branch(int index, int entry) const
{
    const uint8_t* b = m_image + NodeOffset(index) + 16 + 4 * entry;
    return PathBranch{static_cast<int8_t>(b[0]), static_cast<int8_t>(b[1]), static_cast<int16_t>(LoadU16(b + 2))};
}

bool PathMap::FindEvent(uint32_t id, uint32_t mask, uint32_t* offset) const
{
    for (int i = EventCount() - 1; i >= 0; --i) {
        const uint32_t record = 4u * LoadU16(m_image + m_events + 2 * i);
        if ((LoadU32(m_image + record + 0x0C) & mask & 0xFFFFFF) == (id & mask & 0xFFFFFF)) {
            *offset = record;
            return true;
        }
    }
    return false;
}

uint32_t PathMap::EventSize(uint32_t offset) const { return 20 + 12u * m_image[offset + 0x0F]; }

uint32_t PathMap::TrackRecord(int t) const
{
    return (t >= 0 && t < TrackCount()) ? 4u * LoadU32(m_image + m_tracks + 4 * t) : 0;
}

uint32_t PathMap::TrackFirstSegment(int t) const { return LoadU32(m_image + TrackRecord(t)); }

uint32_t PathMap::TrackSegmentEnd(int t) const
{
    const uint32_t first = TrackFirstSegment(t);
    uint32_t end = t + 1 < TrackCount() ? TrackFirstSegment(t + 1) : m_segmentCount;
    return end < first ? first : end;
}

uint16_t PathMap::TrackStreamCount(int t) const { return LoadU16(m_image + TrackRecord(t) + 4); }
uint32_t PathMap::TrackHeaderSize(int t) const { return LoadU32(m_image + TrackRecord(t) + 0x0C); }

bool PathMap::Segment(int s, PathSegment* out) const
{
    if (s < 1 || uint32_t(s) > m_segmentCount)
        return false;
    const uint8_t* e = m_image + m_segments + 8u * (s - 1);
    out->position = LoadU32(e);
    out->lengthMs = LoadU32(e + 4);
    return true;
}

int PathMap::PeakRate(int t) const
{
    if (t < 0 || t >= TrackCount())
        return 0;
    const uint32_t first = TrackFirstSegment(t), end = TrackSegmentEnd(t);
    float peak = -1.0f;
    for (uint32_t i = first; i + 1 < end; ++i) {
        PathSegment a{}, b{};
        Segment(int(i) + 1, &a);
        Segment(int(i) + 2, &b);
        // A zero-length segment has no rate (the division would be by zero).
        if (b.position > a.position && a.lengthMs != 0) {
            const float rate = 128.0f * float(b.position - a.position) / float(a.lengthMs);
            if (rate > peak)
                peak = rate;
        }
    }
    if (peak < 0.0f)
        return 0;
    // Positions far apart over a short segment give a rate beyond the int range: it saturates.
    const float rounded = peak + 0.5f;
    return rounded >= 2147483648.0f ? std::numeric_limits<int>::max() : static_cast<int>(rounded);
}

const char* PathMap::NamedName(int k) const { return reinterpret_cast<const char*>(m_image + m_named + 20u * k); }
int32_t PathMap::NamedValue(int k) const { return static_cast<int32_t>(LoadU32(m_image + m_named + 20u * k + 16)); }

void PathMap::SetNamedValue(int k, int32_t value)
{
    uint8_t* p = m_image + m_named + 20u * k + 16;
    const uint32_t v = static_cast<uint32_t>(value);
    p[0] = v & 0xFF;
    p[1] = (v >> 8) & 0xFF;
    p[2] = (v >> 16) & 0xFF;
    p[3] = v >> 24;
}

namespace {
bool StoredNameEquals(const char* stored, const char* folded)
{
    char copy[17];
    std::memcpy(copy, stored, 16);
    copy[16] = 0;
    return copy[0] != 0 && std::strcmp(copy, folded) == 0;
}
} // namespace

int PathMap::FindNamed(const char* name) const
{
    char folded[17];
    FoldName(name, folded);
    for (int k = 0; k < NamedCount(); ++k)
        if (StoredNameEquals(NamedName(k), folded))
            return k;
    return -1;
}

int PathMap::SetNamedByName(const char* name, int32_t value)
{
    char folded[17];
    FoldName(name, folded);
    int count = 0;
    for (int k = 0; k < NamedCount(); ++k)
        if (StoredNameEquals(NamedName(k), folded)) {
            SetNamedValue(k, value);
            ++count;
        }
    return count;
}

int PathMap::Remap(int from, int target) const
{
    PathNode node{};
    if (from < 0 || !Node(from, &node) || node.remapList == 0)
        return target;
    uint32_t begin = 0, end = 0;
    if (!RemapRange(node.remapList, &begin, &end))
        return target;
    for (uint32_t w = begin; w < end; ++w) {
        const uint32_t entry = LoadU32(m_image + 4ull * w);
        if (static_cast<int16_t>(entry >> 16) == target)
            target = static_cast<int16_t>(entry & 0xFFFF);
    }
    return target;
}

} // namespace raru
