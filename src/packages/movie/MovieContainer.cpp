#include "packages/movie/MovieContainer.h"

#include <cstring>

namespace zt::movie {

namespace {

bool IsVideoId(const uint8_t* p) { return p[0] == 'M' && (p[1] == 'V' || p[1] == 'P'); }
bool IsHeaderId(const uint8_t* p) { return std::memcmp(p, "MVhd", 4) == 0; }
bool IsDataId(const uint8_t* p) { return std::memcmp(p, "DATA", 4) == 0; }

// The sound chunks of the audio filter's rule: the tagged ids of the language, or the untagged
// ones without a language.
bool IsSoundChunk(const uint8_t* p, const char* language)
{
    if (language != nullptr)
        return p[0] == 'S' && (p[1] == 'H' || p[1] == 'C' || p[1] == 'D' || p[1] == 'E') && p[2] == uint8_t(language[0]) &&
               p[3] == uint8_t(language[1]);
    return p[0] == 'S' && p[1] == 'C' && (p[2] == 'H' || p[2] == 'C' || p[2] == 'D' || p[2] == 'E') && p[3] == 'l';
}

bool SizeInRange(uint32_t size, const ChunkParseState* s)
{
    return size >= 8 && (s == nullptr || s->bufferSize == 0 || size <= s->bufferSize);
}

int Finish(ChunkFileProgress* progress, uint64_t length, uint64_t* outLength)
{
    *outLength = length;
    if (progress == nullptr)
        return 1;
    progress->consumed += uint32_t(length);
    return progress->consumed >= progress->total ? 2 : 1;
}

} // namespace

uint32_t ReadChunkU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t ReadChunkU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

uint64_t LargestChunkForStream(uint64_t bufferSize, uint64_t readSize)
{
    // The unparsed tail of a chunk moves to the front of the ring only when the room behind the
    // consumed data holds it, and every read needs a whole read size of room: a chunk of up to
    // (buffer - 3 reads) / 2 always fits, whatever its place in the ring.
    const uint64_t reserve = 3 * readSize + 128;
    return bufferSize > reserve ? (bufferSize - reserve) / 2 : 8;
}

uint16_t MovieHeaderInfo::Width() const { return ReadChunkU16(header + 12); }
uint16_t MovieHeaderInfo::Height() const { return ReadChunkU16(header + 14); }
uint32_t MovieHeaderInfo::FrameCount() const { return ReadChunkU32(header + 16); }
uint32_t MovieHeaderInfo::Rate() const { return ReadChunkU32(header + 24); }
uint32_t MovieHeaderInfo::Scale() const { return ReadChunkU32(header + 28); }

bool IsEmptyVideoChunk(const uint8_t* data, uint64_t size)
{
    return size == 0 || (size == 8 && IsVideoId(data) && !IsHeaderId(data) && ReadChunkU32(data + 4) == 8);
}

int ParseMovieHeaderChunk(const uint8_t* data, uint64_t available, uint32_t, void* progressData, uintptr_t filterValue,
                          uintptr_t filterData, uint64_t* outLength)
{
    auto* progress = static_cast<ChunkFileProgress*>(progressData);
    auto* s = reinterpret_cast<ChunkParseState*>(filterData);
    if (available < 8)
        return 0;
    // A chunk size outside 8 .. the buffer can never be delivered (or never ends): the movie ends
    // at that chunk, on whichever channel asks first.
    if (s != nullptr && s->state == kChunkExpectHeader && !SizeInRange(ReadChunkU32(data + 4), s)) {
        if (s->header != nullptr)
            s->header->failed = 1;
        *outLength = 8;
        if (progress != nullptr)
            progress->consumed += 8;
        return 2;
    }
    const auto filter = reinterpret_cast<ChunkFilter>(filterValue);
    if (filter != nullptr && !filter(data, s))
        return 0;
    if (s == nullptr) {
        // Without a parse state the reader can only hand out whole chunks.
        const uint32_t size = ReadChunkU32(data + 4);
        if (size < 8 || available < size)
            return 0;
        return Finish(progress, size, outLength);
    }
    if (s->state == kChunkVideoPending || s->state == kChunkSoundPending || s->state == kChunkDataPending) {
        if (available < s->remaining)
            return 0;
        const uint64_t length = s->remaining;
        if (s->state == kChunkSoundPending && s->header != nullptr && s->header->language != nullptr) {
            auto* id = const_cast<uint8_t*>(data);
            id[2] = id[1];
            id[1] = 'C';
            id[3] = 'l';
        }
        s->state = kChunkExpectHeader;
        s->remaining = 0;
        return Finish(progress, length, outLength);
    }
    const uint32_t size = ReadChunkU32(data + 4);
    if (IsHeaderId(data)) {
        if (available < size || size < kMovieHeaderSize)
            return size < kMovieHeaderSize && available >= size ? Finish(progress, size, outLength) : 0;
        MovieHeaderInfo* h = s->header;
        if (h != nullptr) {
            std::memcpy(h->header, data, kMovieHeaderSize);
            h->headerSeen = 1;
            if (!h->audioSeen) {
                // Look ahead for sound among the chunks after the header's first 32 bytes, until three
                // video chunks have gone by. When the whole rest of the file is here and runs out
                // first, the look-ahead ends with what it found.
                const bool fileComplete =
                    progress != nullptr && uint64_t(progress->consumed) + available >= progress->total;
                uint64_t at = kMovieHeaderSize;
                int videoChunks = 0;
                while (videoChunks < 3 && !h->audioSeen) {
                    // The look-ahead can only wait for bytes that fit the stream's buffer with the
                    // header: beyond that it ends with what it found.
                    if (s->bufferSize != 0 && at + 8 > s->bufferSize)
                        break;
                    if (at + 8 > available) {
                        if (fileComplete)
                            break;
                        return 0;
                    }
                    const uint8_t* c = data + at;
                    const uint32_t chunkSize = ReadChunkU32(c + 4);
                    if (IsVideoId(c))
                        ++videoChunks;
                    else if (IsSoundChunk(c, h->language))
                        h->audioSeen = 1;
                    if (!SizeInRange(chunkSize, s))
                        break; // a broken chunk ends the look-ahead; the reader refuses it later
                    at += chunkSize;
                }
            }
        }
        return Finish(progress, size, outLength);
    }
    if (IsVideoId(data)) {
        if (size == 8) // the empty payload travels as the chunk's head (see IsEmptyVideoChunk)
            return Finish(progress, 8, outLength);
        s->state = kChunkVideoPending;
        s->remaining = size - 8;
        return Finish(progress, 8, outLength);
    }
    if (IsDataId(data)) {
        s->state = kChunkDataPending;
        s->remaining = size - 8;
        if (s->remaining == 0)
            s->state = kChunkExpectHeader;
        return Finish(progress, 8, outLength);
    }
    s->remaining = 0;
    if (available < size)
        return 0;
    return Finish(progress, size, outLength);
}

bool HeaderFilter(const uint8_t* data, void* parseState)
{
    auto* s = static_cast<ChunkParseState*>(parseState);
    if (s == nullptr || s->state != kChunkExpectHeader)
        return false;
    const bool emptyVideo = IsVideoId(data) && !IsHeaderId(data) && ReadChunkU32(data + 4) == 8;
    if ((IsVideoId(data) && !emptyVideo) || IsDataId(data)) {
        s->state = kChunkExpectHeader;
        s->remaining = 0;
        return true;
    }
    return false;
}

bool VideoPayloadFilter(const uint8_t* data, void* parseState)
{
    auto* s = static_cast<ChunkParseState*>(parseState);
    if (s == nullptr)
        return false;
    if (s->state == kChunkVideoPending)
        return true;
    // An empty video chunk's head stands for its empty payload.
    return s->state == kChunkExpectHeader && IsVideoId(data) && !IsHeaderId(data) && ReadChunkU32(data + 4) == 8;
}

bool AudioChunkFilter(const uint8_t* data, void* parseState)
{
    auto* s = static_cast<ChunkParseState*>(parseState);
    if (s == nullptr)
        return false;
    const char* language = s->header != nullptr ? s->header->language : nullptr;
    if (!IsSoundChunk(data, language))
        return false;
    const uint32_t size = ReadChunkU32(data + 4);
    if (!SizeInRange(size, s))
        return false;
    s->state = kChunkSoundPending;
    s->remaining = size;
    if (s->header != nullptr)
        s->header->audioSeen = 1;
    return true;
}

bool AcceptAllFilter(const uint8_t*, void*) { return true; }
bool AcceptNoneFilter(const uint8_t*, void*) { return false; }

} // namespace zt::movie
