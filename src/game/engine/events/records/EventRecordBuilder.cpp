/*
 * Appends fields to a packed byte vector and keeps texts aside until Build lays them out behind
 * the record. The constructor writes the name key first, so field positions already include its
 * four bytes. Fields must be appended in descriptor order, since nothing here checks them against
 * a type.
 */
#include "game/engine/events/records/EventRecordBuilder.h"

#include <cstring>

namespace EventSys {

EventRecordBuilder::EventRecordBuilder(uint32_t nameKey)
{
    U32(nameKey);
}

void EventRecordBuilder::Append(const void* bytes, uint32_t size)
{
    if (size == 0)
        return;
    const size_t at = mRecord.size();
    // Growing may move the buffer, so bytes must not point into mRecord.
    mRecord.resize(at + size);
    std::memcpy(mRecord.data() + at, bytes, size);
}

EventRecordBuilder& EventRecordBuilder::U8(uint8_t value)
{
    Append(&value, 1);
    return *this;
}

// x86_64 is little-endian, as records are: the native bytes are the record's bytes.
EventRecordBuilder& EventRecordBuilder::U16(uint16_t value)
{
    Append(&value, 2);
    return *this;
}

EventRecordBuilder& EventRecordBuilder::U32(uint32_t value)
{
    Append(&value, 4);
    return *this;
}

EventRecordBuilder& EventRecordBuilder::F32(float value)
{
    Append(&value, 4);
    return *this;
}

EventRecordBuilder& EventRecordBuilder::U64(uint64_t value)
{
    Append(&value, 8);
    return *this;
}

EventRecordBuilder& EventRecordBuilder::F64(double value)
{
    Append(&value, 8);
    return *this;
}

EventRecordBuilder& EventRecordBuilder::Vector3(const bVector3& v)
{
    return F32(v.x).F32(v.y).F32(v.z);
}

EventRecordBuilder& EventRecordBuilder::Vector4(const bVector4& v)
{
    return F32(v.x).F32(v.y).F32(v.z).F32(v.w);
}

EventRecordBuilder& EventRecordBuilder::Text(const char* text)
{
    // Notes the field's position before its four placeholder bytes are appended, and copies the
    // text.
    if (text != nullptr)
        mTexts.push_back(PendingText{uint32_t(mRecord.size()), text});
    return U32(0);
}

std::vector<uint8_t> EventRecordBuilder::Build() const
{
    std::vector<uint8_t> out = mRecord;
    for (const PendingText& t : mTexts) {
        // Measured before the text is appended, from the current end. A lone text field at byte 4
        // of an 8-byte record gets offset 4, and "ab" makes the result 11 bytes.
        int32_t offset = int32_t(out.size() - t.fieldAt);
        std::memcpy(out.data() + t.fieldAt, &offset, 4);
        out.insert(out.end(), t.text.begin(), t.text.end());
        out.push_back(0);
    }
    return out;
}

} // namespace EventSys
