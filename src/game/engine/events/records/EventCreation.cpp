/*
 * Turns parameter records and script calls into events through the creation function of the
 * registered descriptor. A fired trigger is first made into a context and then takes the plain
 * record path, which checks size and text offsets before creating anything. A script call instead
 * builds its own record from the arguments, field by field, and calls the creation function
 * directly with a zeroed context. Refusals return null before the creation function runs.
 */
#include "game/engine/events/records/EventCreation.h"

#include "game/core/UCrc32.h"
#include "game/engine/events/records/EventRecord.h"
#include "game/engine/events/records/EventRecordBuilder.h"
#include "game/world/public/WTrigger.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace EventSys {

DynamicData MakeTriggerContext(const WTrigger& trigger, uint32_t worldValue, uint32_t activator)
{
    DynamicData data{};
    bVector3 p = trigger.GetPosition();
    data.position = bVector4{p.x, p.y, p.z, 1.0f};
    // The context borrows the trigger by address, so it must not be used after the trigger is
    // gone.
    data.trigger = &trigger;
    data.worldValue = worldValue;
    data.activator = activator;
    return data;
}

bMatrix4 TriggerFrame(const WTrigger& trigger, bool withPosition, bool backByHalfHeight)
{
    bVector3 a0 = trigger.GetAxis(0);
    bVector3 a1 = trigger.GetAxis(1);
    bMatrix4 m{};
    m.v0 = bVector4{a0.x, a0.y, a0.z, 0.0f};
    if (trigger.IsOriented()) {
        bVector3 c;
        // The operand order sets the sign: first axis (1, 0, 0) and second axis (0, 0, 1) give (0,
        // 1, 0), the same up vector as the unoriented case. Swapped operands would point row 1
        // downwards.
        bCross(&c, &a1, &a0);
        m.v1 = bVector4{c.x, c.y, c.z, 0.0f};
    } else {
        m.v1 = bVector4{0.0f, 1.0f, 0.0f, 0.0f};
    }
    m.v2 = bVector4{a1.x, a1.y, a1.z, 0.0f};
    if (withPosition) {
        bVector3 p = trigger.GetPosition();
        if (backByHalfHeight) {
            // Uses row 1, so that row must be filled by now. With height 4, row 1 at (0, 1, 0) and
            // position y 10, the frame's origin lands at y 8.
            float half = trigger.GetHeight() * 0.5f;
            p.x -= m.v1.x * half;
            p.y -= m.v1.y * half;
            p.z -= m.v1.z * half;
        }
        m.v3 = bVector4{p.x, p.y, p.z, 1.0f};
    } else {
        m.v3 = bVector4{0.0f, 0.0f, 0.0f, 1.0f};
    }
    return m;
}

Event* CreateFromRecord(const void* record, uint32_t size, const DynamicData& context)
{
    // The name key takes the first four bytes, so a shorter record can't even be looked up.
    if (record == nullptr || size < 4)
        return nullptr;
    const EventTypeDescriptor* d = FindEventType(RecordNameKey(record));
    if (d == nullptr || (d->kind & kEventHasCreate) == 0 || d->create == nullptr)
        return nullptr;
    // Creation functions read their fields without bounds checks, so this test and the text test
    // must both pass before create is called.
    if (size < d->recordSize) {
        Internal::Diagnostic("EventSys: record of %s refused: %u bytes, %u expected\n", d->name, size,
                             d->recordSize);
        return nullptr;
    }
    if (!RecordTextsInside(*d, record, size)) {
        Internal::Diagnostic("EventSys: record of %s refused: a text lies outside its %u bytes\n", d->name, size);
        return nullptr;
    }
    return d->create(record, &context);
}

bool RecordTextsInside(const EventTypeDescriptor& type, const void* record, uint32_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(record);
    // Kept in 64 bits so that adding a field size can't wrap around and slip past the size test.
    uint64_t field = 4;
    for (uint32_t f = 0; f < type.fieldCount && type.fields != nullptr; ++f) {
        const EventFieldDescriptor& d = type.fields[f];
        if (field + d.size > size)
            return false;
        if ((d.flags & kFieldTextOffset) != 0 && d.size == 4) {
            int32_t offset;
            std::memcpy(&offset, bytes + field, 4);
            if (offset != 0) {
                // Offsets count from the field itself and may be negative. A field at byte 4 with
                // offset 8 names the text at byte 12; in a 16-byte block that leaves room for
                // three characters and the zero.
                const int64_t at = int64_t(field) + offset;
                if (at < 0 || at >= int64_t(size))
                    return false;
                if (std::memchr(bytes + at, 0, size_t(size - uint64_t(at))) == nullptr)
                    return false;
            }
        }
        field += d.size;
    }
    return true;
}

Event* CreateFromTrigger(const void* record, uint32_t size, const WTrigger& trigger, uint32_t worldValue,
                         uint32_t activator)
{
    DynamicData context = MakeTriggerContext(trigger, worldValue, activator);
    return CreateFromRecord(record, size, context);
}

namespace {

// Drops the fraction towards zero, so 3.9 gives 3 and -3.9 gives -3. Converting NaN or an
// out-of-range double to an integer is undefined in C++, hence NaN becomes 0 and values from
// 9.2e18 outwards, just inside the 64-bit limit, saturate.
int64_t Truncate(double n)
{
    if (!(n == n))
        return 0;
    if (n >= 9.2e18)
        return INT64_MAX;
    if (n <= -9.2e18)
        return INT64_MIN;
    return int64_t(n);
}

// Writes one argument into the record; false when the argument cannot fill the field.
bool AppendArgument(EventRecordBuilder& b, const EventFieldDescriptor& f, const ScriptValue& v)
{
    // Narrower fields keep only the low bits of this value: 300 in an 8-bit field is stored as 44,
    // and -1 as 255. A mismatched argument may still append a placeholder, so the caller has to
    // drop the builder on false.
    const int64_t whole = v.isText ? 0 : Truncate(v.number);
    switch (f.typeKey) {
    case kFieldFloat: b.F32(v.isText ? 0.0f : float(v.number)); return !v.isText;
    case kFieldUInt32:
    case kFieldInt32: b.U32(uint32_t(whole)); return !v.isText;
    case kFieldInt8:
    case kFieldUInt8: b.U8(uint8_t(whole)); return !v.isText;
    case kFieldInt16:
    case kFieldUInt16: b.U16(uint16_t(whole)); return !v.isText;
    case kFieldDouble: b.F64(v.number); return !v.isText;
    case kFieldInt64A:
    case kFieldInt64B: b.U64(uint64_t(whole)); return !v.isText;
    case kFieldNameKey: b.U32(v.isText ? UCrc32::HashString(v.text) : uint32_t(whole)); return true;
    case kFieldText: b.Text(v.isText ? v.text : nullptr); return v.isText;
    case kFieldKey64: {
        // An 8-byte key: the text's name key in the low word, the key of its length-prefixed
        // form in the high word; a number fills it directly.
        if (!v.isText) {
            b.U64(uint64_t(whole));
            return true;
        }
        uint32_t low = UCrc32::HashString(v.text);
        uint32_t high = v.text != nullptr ? bHashLookup2(low, v.text, uint32_t(std::strlen(v.text))) : 0;
        b.U64(uint64_t(low) | (uint64_t(high) << 32));
        return true;
    }
    default: return false; // vectors and code-only kinds cannot come from a script
    }
}

} // namespace

Event* CreateFromScript(uint32_t nameKey, const ScriptValue* arguments, uint32_t count)
{
    const EventTypeDescriptor* d = FindEventType(nameKey);
    if (d == nullptr || (d->kind & kEventScriptCreatable) == 0 || d->create == nullptr)
        return nullptr;
    if (count != d->fieldCount || (count != 0 && arguments == nullptr))
        return nullptr;
    if (d->recordSize > kMaxScriptRecordSize)
        return nullptr;
    EventRecordBuilder builder(nameKey);
    for (uint32_t i = 0; i < count; ++i) {
        if (!AppendArgument(builder, d->fields[i], arguments[i])) {
            Internal::Diagnostic("EventSys: script call of %s refused: argument %u does not fit its field\n",
                                 d->name, i + 1);
            return nullptr;
        }
        // Counts the key and fields only; texts wait in the builder until Build and don't use up
        // this limit.
        if (builder.RecordSize() > kMaxScriptRecordSize)
            return nullptr;
    }
    // A record may keep spare bytes behind its last field (the explosion record keeps three): a script
    // leaves them zero.
    while (builder.RecordSize() < d->recordSize)
        builder.U8(0);
    // Padding can only lengthen a short record, so a difference here means the fields add up to
    // more than the descriptor's record size.
    if (builder.RecordSize() != d->recordSize) {
        Internal::Diagnostic("EventSys: script call of %s refused: the field table does not add up\n", d->name);
        return nullptr;
    }
    // Build fills in the text offsets, which are still 0 in the builder. Both the record and the
    // context are locals that die on return, so the event must copy what it keeps.
    std::vector<uint8_t> record = builder.Build();
    DynamicData zero{};
    return d->create(record.data(), &zero);
}

const char* CopyEventText(Event* event, const char* text)
{
    if (event == nullptr || text == nullptr)
        return nullptr;
    // The scan stops at the limit, so length is at most 4095 and the copy at most 4096 bytes. For
    // a cut text the last byte copied is an ordinary character, which the write below replaces
    // with the zero.
    uint32_t length = uint32_t(strnlen(text, kMaxEventTextLength));
    auto* copy = static_cast<char*>(event->AppendData(kDataEventQueue, text, length + 1));
    if (copy != nullptr)
        copy[length] = '\0';
    return copy;
}

} // namespace EventSys
