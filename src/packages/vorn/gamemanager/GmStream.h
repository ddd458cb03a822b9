#pragma once
// The big-endian binary stream of peer-session messages: a byte buffer with a position and a
// sticky error word, a writer and a reader over it. Signed integers travel in offset binary
// (value + 2^(bits-1)); strings and blobs carry an Int32 length before their bytes. Callers run a
// sequence of operations and test the error word once, before sending or acting on what was read.
#include <cstdint>
#include <cstring>

namespace Vorn {

// Error words of a stream buffer (0 while healthy).
constexpr int32_t kGmNoMemory = -1000;     // the buffer's bytes could not be allocated
constexpr int32_t kGmRollBackRange = -1002; // a roll-back would pass the capacity
constexpr int32_t kGmOverflow = -1003;     // a write passes the capacity, or a blob is longer than the room
constexpr int32_t kGmUnderrun = -1004;     // a read passes the end of the bytes
constexpr int32_t kGmBadValue = -1005;     // a decoded record holds a value outside its range

class GmStreamWriter;
class GmStreamReader;

// Something that writes itself into a stream and reads itself back; each returns an error word.
class GmSerializable {
public:
    virtual int32_t Serialize(GmStreamWriter& writer) const = 0;
    virtual int32_t Deserialize(GmStreamReader& reader) = 0;

protected:
    ~GmSerializable() = default;
};

class GmStreamBuffer {
public:
    static constexpr uint32_t kInlineBytes = 1024;

    // A buffer to write into: capacity 0 has no bytes, below 1024 uses the inline area, larger
    // takes its bytes from the library's allocator (error -1000 and capacity 0 when refused).
    explicit GmStreamBuffer(uint32_t capacity);
    // A buffer to read received bytes from (not copied; they must outlive the buffer). Writing
    // into such a buffer fails with -1003.
    GmStreamBuffer(const uint8_t* data, uint32_t length);
    ~GmStreamBuffer();
    GmStreamBuffer(const GmStreamBuffer&) = delete;
    GmStreamBuffer& operator=(const GmStreamBuffer&) = delete;

    const uint8_t* Data() const { return m_data; }
    uint32_t Size() const { return m_size; }
    uint32_t Capacity() const { return m_capacity; }
    uint32_t Position() const { return m_position; }
    int32_t Error() const { return m_error; }
    void SetError(int32_t error) { m_error = error; }
    // Empties a buffer to write into again: position, size and error word 0 (a buffer without
    // bytes keeps its -1000).
    void Reset()
    {
        m_position = 0;
        m_size = m_readOnly != 0 ? m_size : 0;
        if (m_error != kGmNoMemory)
            m_error = 0;
    }
    // Moves position and size back to remembered values; -1002 (and nothing moves) when either
    // would pass the capacity.
    void RollBack(uint32_t position, uint32_t size);
    // Writes this buffer's size (UInt32) and its valid bytes into the other writer; that writer's
    // error word.
    int32_t WriteTo(GmStreamWriter& other) const;

private:
    friend class GmStreamWriter;
    friend class GmStreamReader;
    uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
    uint32_t m_capacity = 0;
    uint32_t m_position = 0;
    int32_t m_error = 0;
    uint8_t m_ownsData = 0;
    uint8_t m_readOnly = 0;
    uint8_t m_inline[kInlineBytes];
};

class GmStreamWriter {
public:
    explicit GmStreamWriter(GmStreamBuffer& buffer) : m_buffer(&buffer) {}

    // The low `size` bytes (1 to 8) of the value, most significant first; nothing once the
    // error word is set, -1003 when they do not fit.
    void WriteTyped(uint64_t value, int size)
    {
        GmStreamBuffer& b = *m_buffer;
        if (b.m_error != 0 || size < 1 || size > 8)
            return;
        if (b.m_readOnly != 0 || b.m_capacity - b.m_position < uint32_t(size)) {
            b.m_error = kGmOverflow;
            return;
        }
        // The low `size` bytes, most significant first: shift them to the top, swap, copy.
        const uint64_t bigEndian = __builtin_bswap64(value << (8 * (8 - size)));
        std::memcpy(b.m_data + b.m_position, &bigEndian, size_t(size));
        b.m_position += uint32_t(size);
        if (b.m_position > b.m_size)
            b.m_size = b.m_position;
    }
    void WriteUInt8(uint8_t v) { WriteTyped(v, 1); }
    void WriteInt8(int8_t v) { WriteTyped(uint8_t(uint8_t(v) ^ 0x80u), 1); }
    void WriteUInt16(uint16_t v) { WriteTyped(v, 2); }
    void WriteInt16(int16_t v) { WriteTyped(uint16_t(uint16_t(v) ^ 0x8000u), 2); }
    void WriteUInt32(uint32_t v) { WriteTyped(v, 4); }
    void WriteInt32(int32_t v) { WriteTyped(uint32_t(v) ^ 0x80000000u, 4); }
    void WriteUInt64(uint64_t v) { WriteTyped(v, 8); }
    void WriteInt64(int64_t v) { WriteTyped(uint64_t(v) ^ (uint64_t(1) << 63), 8); }
    void WriteBool(bool v) { WriteUInt8(v ? 1 : 0); }
    // Raw bytes: checks only the capacity.
    void WriteBytes(const void* data, uint32_t length);
    // Int32 length and the characters without terminator (null writes length 0); position and
    // size roll back when any part fails.
    void WriteString(const char* text);
    void WriteBlob(const void* data, uint32_t length);
    // The object's own serialize operation, its result the error word; rolls back on error.
    void WriteObject(const GmSerializable& object);

    int32_t Error() const { return m_buffer->m_error; }
    GmStreamBuffer& Buffer() { return *m_buffer; }
    const GmStreamBuffer& Buffer() const { return *m_buffer; }

private:
    GmStreamBuffer* m_buffer;
};

class GmStreamReader {
public:
    explicit GmStreamReader(GmStreamBuffer& buffer) : m_buffer(&buffer) {}

    // On underrun (-1004) or once the error word is set, the decoding of zero bytes: 0 for
    // unsigned types, the most negative value for signed ones; the position does not move.
    void ReadUInt8(uint8_t& out) { out = uint8_t(Read(1)); }
    void ReadInt8(int8_t& out) { out = int8_t(uint8_t(Read(1)) ^ 0x80u); }
    void ReadUInt16(uint16_t& out) { out = uint16_t(Read(2)); }
    void ReadInt16(int16_t& out) { out = int16_t(uint16_t(Read(2)) ^ 0x8000u); }
    void ReadUInt32(uint32_t& out) { out = uint32_t(Read(4)); }
    void ReadInt32(int32_t& out) { out = int32_t(uint32_t(Read(4)) ^ 0x80000000u); }
    void ReadUInt64(uint64_t& out) { out = Read(8); }
    void ReadInt64(int64_t& out) { out = int64_t(Read(8) ^ (uint64_t(1) << 63)); }
    // Exactly the byte 1 is true.
    void ReadBool(bool& out) { out = Read(1) == 1; }
    // Raw bytes; on failure the destination is zeroed.
    void ReadBytes(void* destination, uint32_t length);
    // Keeps min(n, room) characters and a terminator (the destination holds room + 1), consumes
    // all n. A negative length or missing bytes give -1004 and an empty text.
    void ReadString(char* destination, uint32_t room);
    // n > maxLength gives -1003, missing bytes (or a negative n) -1004; on any failure the
    // position goes back to the length field and outLength is 0.
    void ReadBlob(void* destination, uint32_t& outLength, uint32_t maxLength);
    // The object's own deserialize operation, its result the error word; rolls back on error.
    void ReadObject(GmSerializable& object);

    int32_t Error() const { return m_buffer->m_error; }
    uint32_t Remaining() const { return m_buffer->m_size - m_buffer->m_position; }
    // The unread bytes (Remaining() of them), for decoders that parse a record in one pass.
    const uint8_t* Peek() const { return m_buffer->m_data + m_buffer->m_position; }
    // Moves past n bytes; -1004 (and no move) when fewer remain or the error word is set.
    void Skip(uint32_t n)
    {
        if (m_buffer->m_error != 0)
            return;
        if (Remaining() < n) {
            m_buffer->m_error = kGmUnderrun;
            return;
        }
        m_buffer->m_position += n;
    }
    GmStreamBuffer& Buffer() { return *m_buffer; }

private:
    uint64_t Read(int size)
    {
        uint64_t v;
        Take(size, v);
        return v;
    }
    // The big-endian value of `size` bytes, or false (and -1004 when healthy before).
    bool Take(int size, uint64_t& value)
    {
        GmStreamBuffer& b = *m_buffer;
        value = 0;
        if (b.m_error != 0)
            return false;
        if (b.m_size - b.m_position < uint32_t(size)) {
            b.m_error = kGmUnderrun;
            return false;
        }
        uint64_t raw = 0;
        std::memcpy(&raw, b.m_data + b.m_position, size_t(size));
        b.m_position += uint32_t(size);
        value = __builtin_bswap64(raw) >> (8 * (8 - size));
        return true;
    }
    GmStreamBuffer* m_buffer;
};

} // namespace Vorn
