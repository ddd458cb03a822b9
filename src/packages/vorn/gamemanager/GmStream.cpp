// The peer-session byte stream.
#include "packages/vorn/gamemanager/GmStream.h"

#include <cstring>

#include "packages/vorn/base/Allocator.h"

namespace Vorn {

GmStreamBuffer::GmStreamBuffer(uint32_t capacity)
{
    if (capacity == 0)
        return;
    if (capacity < kInlineBytes) {
        m_data = m_inline;
        m_capacity = capacity;
        return;
    }
    m_data = static_cast<uint8_t*>(Allocator::AllocKind(capacity, "GmStreamBuffer", kAllocGeneral));
    if (m_data == nullptr) {
        m_error = kGmNoMemory;
        return;
    }
    m_capacity = capacity;
    m_ownsData = 1;
}

GmStreamBuffer::GmStreamBuffer(const uint8_t* data, uint32_t length)
    : m_data(const_cast<uint8_t*>(data)), m_size(data != nullptr ? length : 0),
      m_capacity(data != nullptr ? length : 0), m_readOnly(1)
{
}

GmStreamBuffer::~GmStreamBuffer()
{
    if (m_ownsData != 0)
        Allocator::FreeKind(m_data, kAllocGeneral);
}

void GmStreamBuffer::RollBack(uint32_t position, uint32_t size)
{
    if (position > m_capacity || size > m_capacity) {
        m_error = kGmRollBackRange;
        return;
    }
    m_position = position;
    m_size = size;
}

int32_t GmStreamBuffer::WriteTo(GmStreamWriter& other) const
{
    other.WriteUInt32(m_size);
    if (other.Error() == 0)
        other.WriteBytes(m_data, m_size);
    return other.Error();
}

void GmStreamWriter::WriteBytes(const void* data, uint32_t length)
{
    GmStreamBuffer& b = *m_buffer;
    if (length == 0)
        return;
    if (b.m_readOnly != 0 || data == nullptr || b.m_capacity - b.m_position < length) {
        b.m_error = kGmOverflow;
        return;
    }
    std::memcpy(b.m_data + b.m_position, data, length);
    b.m_position += length;
    if (b.m_position > b.m_size)
        b.m_size = b.m_position;
}

void GmStreamWriter::WriteBlob(const void* data, uint32_t length)
{
    GmStreamBuffer& b = *m_buffer;
    const uint32_t position = b.m_position;
    const uint32_t size = b.m_size;
    if (length > 0x7FFFFFFFu) {
        b.m_error = kGmOverflow;
        return;
    }
    WriteInt32(int32_t(length));
    if (b.m_error == 0)
        WriteBytes(data, length);
    if (b.m_error != 0) {
        const int32_t error = b.m_error;
        b.RollBack(position, size);
        if (b.m_error == 0)
            b.m_error = error;
    }
}

void GmStreamWriter::WriteString(const char* text)
{
    WriteBlob(text, text != nullptr ? uint32_t(std::strlen(text)) : 0);
}

void GmStreamWriter::WriteObject(const GmSerializable& object)
{
    GmStreamBuffer& b = *m_buffer;
    if (b.m_error != 0)
        return;
    const uint32_t position = b.m_position;
    const uint32_t size = b.m_size;
    const int32_t result = object.Serialize(*this);
    if (result != 0 || b.m_error != 0) {
        b.m_error = result != 0 ? result : b.m_error;
        const int32_t error = b.m_error;
        b.RollBack(position, size);
        if (b.m_error != kGmRollBackRange)
            b.m_error = error;
    }
}

void GmStreamReader::ReadBytes(void* destination, uint32_t length)
{
    GmStreamBuffer& b = *m_buffer;
    if (length == 0)
        return;
    if (b.m_error != 0 || b.m_size - b.m_position < length) {
        if (b.m_error == 0)
            b.m_error = kGmUnderrun;
        std::memset(destination, 0, length);
        return;
    }
    std::memcpy(destination, b.m_data + b.m_position, length);
    b.m_position += length;
}

void GmStreamReader::ReadString(char* destination, uint32_t room)
{
    GmStreamBuffer& b = *m_buffer;
    destination[0] = '\0';
    int32_t n;
    ReadInt32(n);
    if (b.m_error != 0)
        return;
    if (n < 0 || b.m_size - b.m_position < uint32_t(n)) {
        b.m_error = kGmUnderrun;
        return;
    }
    const uint32_t kept = uint32_t(n) < room ? uint32_t(n) : room;
    std::memcpy(destination, b.m_data + b.m_position, kept);
    destination[kept] = '\0';
    b.m_position += uint32_t(n);
}

void GmStreamReader::ReadBlob(void* destination, uint32_t& outLength, uint32_t maxLength)
{
    GmStreamBuffer& b = *m_buffer;
    outLength = 0;
    if (b.m_error != 0)
        return;
    const uint32_t start = b.m_position;
    int32_t n;
    ReadInt32(n);
    if (b.m_error == 0) {
        if (n >= 0 && uint32_t(n) > maxLength)
            b.m_error = kGmOverflow;
        else if (n < 0 || b.m_size - b.m_position < uint32_t(n))
            b.m_error = kGmUnderrun;
    }
    if (b.m_error != 0) {
        const int32_t error = b.m_error;
        b.RollBack(start, b.m_size);
        if (b.m_error != kGmRollBackRange)
            b.m_error = error;
        return;
    }
    if (n > 0)
        std::memcpy(destination, b.m_data + b.m_position, uint32_t(n));
    b.m_position += uint32_t(n);
    outLength = uint32_t(n);
}

void GmStreamReader::ReadObject(GmSerializable& object)
{
    GmStreamBuffer& b = *m_buffer;
    if (b.m_error != 0)
        return;
    const uint32_t position = b.m_position;
    const int32_t result = object.Deserialize(*this);
    if (result != 0 || b.m_error != 0) {
        b.m_error = result != 0 ? result : b.m_error;
        const int32_t error = b.m_error;
        b.RollBack(position, b.m_size);
        if (b.m_error != kGmRollBackRange)
            b.m_error = error;
    }
}

} // namespace Vorn
