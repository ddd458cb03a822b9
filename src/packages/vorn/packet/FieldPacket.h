#pragma once
// A field packet: a four-character kind, a 32-bit code, a transaction id, an error and a body of
// "name=value\n" lines (the network library's key=value text). Every message to and from the
// account service and the lobby server is one.
//
// Storage: either fixed (over a caller's buffer: a field that does not fit sets error -100 and is
// not written) or a chain of chunks from the allocator (kind 3) that grows as fields are written;
// each chunk holds whole lines and its own terminator. The chunk size is the title parameters'
// PacketFragmentationSize (8096 by default).
//
// Value forms: integers in decimal ("$" hexadecimal accepted on reading); booleans as 1 or 0;
// 64-bit integers as decimal strings; strings escaped (0x00-0x1F, '"', '%', '=', 0x7F as "%xx")
// and quoted when they hold a space or a comma; bytes as "$" and hexadecimal, or as base64 escaped
// further (':', '^' and the '=' padding as "%xx"). Names match without regard to case; setting a
// field again removes the old line and appends the new one at the end (a base64 field replaces its
// old line in place). Lists are "name.[]" with "name.i.member" fields, maps "name.{key}" fields.
#include <cstdint>

#include "packages/vorn/base/IpAddress.h"

namespace Vorn {

// One chunk of a packet's chain: its header, then `capacity` bytes of text.
struct FieldChunk {
    uint32_t capacity;
    uint32_t used; // bytes of text, without the terminator
    FieldChunk* next;
    char* Data() { return reinterpret_cast<char*>(this + 1); }
    const char* Data() const { return reinterpret_cast<const char*>(this + 1); }
};
static_assert(sizeof(FieldChunk) == 16 && alignof(FieldChunk) == 8, "chunk header is two words and a link");

// The four-character kind of a packet: the first character in the most significant byte.
constexpr uint32_t PacketKind(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

class FieldPacket {
public:
    static constexpr int32_t kErrorNoRoom = -100;
    static constexpr int32_t kErrorNoName = 21;
    static constexpr int32_t kDefaultRequiredState = 4;

    // No storage yet: the first write allocates a chunk.
    FieldPacket();
    // Fixed storage over the caller's buffer (a terminator is written at its first byte).
    FieldPacket(char* buffer, uint32_t capacity);
    // Allocates the first chunk at once (0: the chunk size).
    explicit FieldPacket(uint32_t initialChunkSize);
    ~FieldPacket();
    // Copies share the source's chain (or view its text as fixed storage) and never own it.
    FieldPacket(const FieldPacket& other);
    FieldPacket& operator=(const FieldPacket& other);

    // Lays the packet over a received body of `length` bytes as fixed storage; the body must hold
    // length + 1 bytes (a terminator is written after the text).
    void SetReceivedBody(char* body, uint32_t length);
    // Frees an owned chain and leaves the packet without storage.
    void ReleaseChunks();
    // Keeps the first chunk (frees the others), empties the text, clears the error and puts the
    // required state back to 4; kind, code and tid stay.
    void Reset();

    // Writers: a failure shows in the error member.
    void SetIntField(const char* name, int32_t value);
    void SetBool(const char* name, bool flag) { SetIntField(name, flag ? 1 : 0); }
    void SetInt64(const char* name, int64_t value);
    // A null name sets error 21. A null value removes the field in fixed storage and writes an
    // empty value in chunk mode.
    void SetString(const char* name, const char* value);
    void SetBinary(const char* name, const void* bytes, int count);
    void SetBase64(const char* name, const void* bytes, int count);
    // Ready-made text: appended in fixed storage; in chunk mode it becomes the last chunk's text.
    void AppendRaw(const char* text, uint32_t count);

    // Readers never fail: absent fields give the default, an empty string or -1.
    const char* FindField(const char* name) const;
    int32_t GetInt(const char* name, int32_t defaultValue) const;
    bool GetBool(const char* name, bool defaultValue) const;
    int64_t GetInt64(const char* name, int64_t defaultValue) const;
    // At most size - 1 decoded characters and a terminator; true when the field exists.
    bool GetString(const char* name, char* buffer, int size) const;
    int GetStringLength(const char* name) const;
    // Decodes at most `size` bytes (never writes past them); true when the field exists. The
    // number of bytes written goes to *written when given.
    bool GetBase64(const char* name, void* buffer, int size, int* written = nullptr) const;
    // The count field of a list ("name.[]") from the server: a negative count reads as 0, and the
    // count is capped by how many entries of `minEntryBytes` the text could hold.
    int GetListCount(const char* countField, int minEntryBytes) const;

    bool HasError() const { return m_error != 0; }
    // The whole text into one buffer (no terminator added); null when it does not fit.
    char* Flatten(char* buffer, uint32_t size) const;
    // The base64 of the whole text, chunk by chunk, with a terminator; null without a chain or
    // when the buffer cannot hold the ((length + 2) / 3) * 4 characters and the terminator.
    char* EncodeBase64(char* buffer, uint32_t size) const;

    // The body to send: the text and its terminator (*bodyLength = length + 1). With more than one
    // chunk the text is flattened into a new block (kind 2) returned in *flattened, which the
    // caller frees after sending; otherwise *flattened is null and the body is the packet's own
    // text. Null when the flattened block cannot be allocated.
    const char* SendBody(char** flattened, uint32_t* bodyLength) const;

    // Walking the text block by block (the fixed text, or each chunk of the chain).
    const char* FirstBlock() const;
    // The block after the one that holds `position`, or null.
    const char* NextBlock(const char* position) const;

    const IpAddress& Address() const { return m_address; }
    void SetAddress(const IpAddress& a) { m_address = a; }
    const char* Text() const { return m_text; }
    uint32_t Capacity() const { return m_capacity; }
    uint32_t Length() const { return m_length; }
    uint32_t Kind() const { return m_kind; }
    void SetKind(uint32_t kind) { m_kind = kind; }
    uint32_t Code() const { return m_code; }
    void SetCode(uint32_t code) { m_code = code; }
    int32_t Error() const { return m_error; }
    void SetError(int32_t error) { m_error = error; }
    uint32_t Tid() const { return m_tid; }
    void SetTid(uint32_t tid) { m_tid = tid; }
    int32_t RequiredState() const { return m_requiredState; }
    void SetRequiredState(int32_t state) { m_requiredState = state; }
    uint8_t Flag() const { return m_flag; }
    void SetFlag(uint8_t flag) { m_flag = flag; }
    uint32_t BlockCount() const { return m_blockCount; }
    bool OwnsChunks() const { return m_ownsChunks != 0; }
    const FieldChunk* FirstChunk() const { return m_firstChunk; }
    bool IsChunked() const { return m_firstChunk != nullptr || m_blockCount == 0; }

    // previous + S, or S (need <= S), or S * (need / S + 1).
    static uint32_t NextChunkSize(uint32_t previous, uint32_t need);

private:
    using WriteFn = int (*)(char* text, int capacity, const char* name, const void* a, const void* b);
    // Writes one line (fixed storage or chunk mode). `need` is the estimate that sizes new chunks,
    // `exact` the bytes the line takes in an empty chunk.
    void WriteField(const char* name, uint32_t need, uint32_t exact, bool integer, WriteFn write, const void* a,
                    const void* b);
    bool StartChain(uint32_t size);
    bool AddChunk(uint32_t size);
    void DropLastChunk();
    // Removes the line of that name from the chunk that holds it (the last chunk only when asked).
    void RemoveFromChunks(const char* name, bool lastToo);
    void CopyFrom(const FieldPacket& other);

    IpAddress m_address;
    char* m_text = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_length = 0;
    uint32_t m_kind = 0;
    uint32_t m_code = 0;
    int32_t m_error = 0;
    uint32_t m_tid = 0;
    int32_t m_requiredState = kDefaultRequiredState;
    uint8_t m_flag = 0;
    FieldChunk* m_firstChunk = nullptr;
    FieldChunk* m_lastChunk = nullptr;
    uint32_t m_blockCount = 0;
    uint8_t m_ownsChunks = 0;
};

// The escaped form of a base64 text as the packet writes it (':', '=', '^', '"', '%', controls
// and 0x7F as "%xx"; quoted when it holds a space). Returns the length; writes nothing when `out`
// is null.
int EscapeBase64Text(const char* text, char* out);

// Decodes `count` base64 characters into at most `outSize` bytes. The bytes decoded, or -1 for a
// count that is not a multiple of 4, a character outside the alphabet or misplaced padding.
int DecodeBase64Bounded(const char* text, int count, uint8_t* out, int outSize);

} // namespace Vorn
