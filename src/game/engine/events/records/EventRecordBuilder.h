#pragma once
// Builds a parameter record in memory: the name key, then fields appended in order at their sizes,
// then the texts of the text fields (each zero-terminated) behind the record, each text field
// holding its distance to its text. The script bridge and tools build records with it.
#include "game/core/math/bVector.h"

#include <cstdint>
#include <string>
#include <vector>

namespace EventSys {

class EventRecordBuilder {
public:
    explicit EventRecordBuilder(uint32_t nameKey);

    EventRecordBuilder& U8(uint8_t value);
    EventRecordBuilder& I8(int8_t value) { return U8(uint8_t(value)); }
    EventRecordBuilder& U16(uint16_t value);
    EventRecordBuilder& I16(int16_t value) { return U16(uint16_t(value)); }
    EventRecordBuilder& U32(uint32_t value);
    EventRecordBuilder& I32(int32_t value) { return U32(uint32_t(value)); }
    EventRecordBuilder& F32(float value);
    EventRecordBuilder& U64(uint64_t value);
    EventRecordBuilder& F64(double value);
    EventRecordBuilder& Vector3(const bVector3& v);
    EventRecordBuilder& Vector4(const bVector4& v);
    // A text field; null gives offset 0 (no text), "" a text of one zero byte.
    EventRecordBuilder& Text(const char* text);

    // Bytes of the record proper (name key and fields).
    uint32_t RecordSize() const { return uint32_t(mRecord.size()); }
    // The record bytes alone, text fields as written so far (0 until Build).
    const std::vector<uint8_t>& RecordBytes() const { return mRecord; }
    // The record followed by its texts, offsets filled in. The record starts at data().
    std::vector<uint8_t> Build() const;

private:
    struct PendingText {
        uint32_t fieldAt;
        std::string text;
    };
    void Append(const void* bytes, uint32_t size);

    std::vector<uint8_t> mRecord;
    std::vector<PendingText> mTexts;
};

} // namespace EventSys
