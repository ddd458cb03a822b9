/*
 * Turns the raw bytes of the section table and of the read groups into native records. Both
 * decoders check sizes and numbers as they go and give all or nothing: the output is cleared first
 * and again on a refused record, so a caller never sees half a table. Members of a read group
 * leave here with a null section pointer; TrackStreamer::LoadSectionTable links them to its
 * sections.
 */
#include "game/render/world/TrackSection.h"

#include <cstdio>
#include <cstring>

namespace {

template <class T>
T TrackSectionRead(const uint8_t* p)
{
    T v;
    // Copying allows a field at any address, with no alignment needed; the bytes are taken in the
    // machine's own order.
    std::memcpy(&v, p, sizeof(T));
    return v;
}

void TrackSectionError(char* error, size_t errorSize, const char* format, long a, long b = 0)
{
    // The message is optional. A format with a single %ld ignores b, and callers cast to long so
    // that the arguments match the format.
    if (error != nullptr && errorSize > 0)
        std::snprintf(error, errorSize, format, a, b);
}

} // namespace

void FormatSectionName(int32_t n, char* out, size_t outSize)
{
    if (out == nullptr || outSize == 0)
        return;
    // Invalid numbers stay recognisable: -1 gives "?-1", while 5001 gives "F1" and 24000 gives
    // "Y0", without padding.
    if (!IsValidSectionNumber(n))
        std::snprintf(out, outSize, "?%d", int(n));
    else
        std::snprintf(out, outSize, "%c%d", SectionLetter(n), int(SectionSubNumber(n)));
}

bool DecodeTrackSections(const uint8_t* data, size_t size, std::vector<TrackSection>& out, char* error,
                         size_t errorSize)
{
    out.clear();
    // Null with size 0 is an empty table and succeeds; null with a size fails without writing a
    // message.
    if (data == nullptr && size != 0)
        return false;
    if (size % kTrackSectionRecordSize != 0) {
        TrackSectionError(error, errorSize, "track section table of %ld bytes is not whole 92-byte records", long(size));
        return false;
    }
    const size_t count = size / kTrackSectionRecordSize;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* r = data + i * kTrackSectionRecordSize;
        TrackSection s;
        s.number = TrackSectionRead<int16_t>(r + TrackSectionLayout::kNumber);
        // Numbers serve later as indexes into the streamer's bit set and as letters A to Z, so one
        // outside the range must not get through.
        if (!IsValidSectionNumber(s.number)) {
            TrackSectionError(error, errorSize, "track section record %ld has number %ld outside 0..25999", long(i),
                              long(s.number));
            out.clear();
            return false;
        }
        s.fileIndex = TrackSectionRead<int32_t>(r + TrackSectionLayout::kFileIndex);
        s.fileOffset = TrackSectionRead<uint32_t>(r + TrackSectionLayout::kFileOffset);
        s.size = TrackSectionRead<uint32_t>(r + TrackSectionLayout::kSize);
        s.storedSize = TrackSectionRead<uint32_t>(r + TrackSectionLayout::kStoredSize);
        s.loadOrder = TrackSectionRead<int32_t>(r + TrackSectionLayout::kLoadOrder);
        s.centreX = TrackSectionRead<float>(r + TrackSectionLayout::kCentre);
        s.centreY = TrackSectionRead<float>(r + TrackSectionLayout::kCentre + 4);
        s.speedClass = TrackSectionRead<int32_t>(r + TrackSectionLayout::kSpeedClass);
        if (s.fileIndex != 0 && s.fileIndex != 1) {
            TrackSectionError(error, errorSize, "track section record %ld names file %ld", long(i), long(s.fileIndex));
            out.clear();
            return false;
        }
        out.push_back(s);
    }
    return true;
}

bool DecodeTrackReadGroups(const uint8_t* data, size_t size, std::vector<TrackReadGroup>& out, char* error,
                           size_t errorSize)
{
    out.clear();
    size_t at = 0;
    while (at < size) {
        // The loop condition keeps at below size, so this subtraction cannot wrap.
        if (size - at < 20) {
            TrackSectionError(error, errorSize, "read group at %ld: header leaves the chunk (%ld bytes)", long(at),
                              long(size));
            out.clear();
            return false;
        }
        const uint8_t* r = data + at;
        // The header is two 4-byte words, 11 label bytes and this count byte. Three members make a
        // record of 20 + 24 = 44 bytes, and the largest count, 255, makes 2060.
        const size_t k = r[19];
        const size_t length = 20 + 8 * k;
        if (length > size - at) {
            TrackSectionError(error, errorSize, "read group at %ld: %ld members leave the chunk", long(at), long(k));
            out.clear();
            return false;
        }
        TrackReadGroup g;
        g.fileOffset = TrackSectionRead<uint32_t>(r);
        g.totalSize = TrackSectionRead<uint32_t>(r + 4);
        std::memcpy(g.label, r + 8, 11);
        g.label[11] = '\0';
        for (size_t i = 0; i < k; ++i) {
            TrackReadGroup::Member m;
            // A member takes 8 bytes, of which only the first four are read: the number and the
            // offset.
            m.number = TrackSectionRead<int16_t>(r + 20 + 8 * i);
            m.offset128 = TrackSectionRead<int16_t>(r + 22 + 8 * i);
            // A negative offset would turn into a huge one when the streamer widens it to 64 bits.
            if (!IsValidSectionNumber(m.number) || m.offset128 < 0) {
                TrackSectionError(error, errorSize, "read group at %ld: member number %ld is invalid", long(at),
                                  long(m.number));
                out.clear();
                return false;
            }
            g.members.push_back(m);
        }
        out.push_back(std::move(g));
        at += length;
    }
    return true;
}
