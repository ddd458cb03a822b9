/*
 * Converts plug-in values between plain doubles, tagged values and packed native structs, and
 * supplies the default operations, event sending and deferred attribute writes. Descriptor
 * defaults are converted in place once, after which the getters copy ranges out of the single
 * definition array. An event goes from packed struct to tagged values, through the handler and
 * back into the same struct. A deferred attribute write is checked and queued first, and stored
 * only when its command executes.
 */
#include "packages/audiocore/PlugIn.h"

#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"

#include <cmath>
#include <cstring>

namespace zt::audio::core {

double Value::Number() const
{
    if (IsFloat())
        return LowFloat();
    if (IsInteger())
        return double(Low());
    if (IsString() || IsPointer())
        return 0.0;
    return AsDouble();
}

int32_t RoundToInt(double x)
{
    // Only NaN differs from itself. It has to be caught here, because it would also fail both
    // range tests below and reach the cast.
    if (!(x == x))
        return 0;
    // Clamping comes before the cast because converting an out-of-range double to an integer is
    // undefined.
    if (x >= 2147483647.0)
        return 2147483647;
    if (x <= -2147483648.0)
        return int32_t(-2147483647 - 1);
    // Uses the current rounding mode; in the default one, halves go to the even neighbour: 2.5
    // gives 2 and 3.5 gives 4.
    return int32_t(std::nearbyint(x));
}

namespace {

void DefaultRelease(PlugIn*) {}
void DefaultHandleEvent(PlugIn*, int, Value*) {}
uint32_t DefaultGetRequestTicks(PlugIn*)
{
    return 0;
}
void DefaultDestroy(PlugIn* self, uint32_t flags)
{
    self->methods = &kDefaultPlugInMethods;
    if (flags & 1)
        self->system->Free(self);
}

struct SetAttributeCommand {
    CommandHandler handler;
    PlugIn* instance;
    uint32_t index;
    float value;
};
// With 8-byte pointers the record is 8 + 8 + 4 + 4 = 24 bytes. A new field has to keep the size a
// multiple of 8.
static_assert(sizeof(SetAttributeCommand) % 8 == 0);

uint32_t ExecuteSetAttribute(void* record)
{
    auto* r = static_cast<SetAttributeCommand*>(record);
    // The index was range-checked when the record was queued. The record holds a bare pointer, so
    // the instance and its attribute array must still exist when this runs.
    r->instance->attributes[r->index] = Value::Float(r->value);
    return sizeof(SetAttributeCommand);
}

} // namespace

const PlugInMethods kDefaultPlugInMethods = {&DefaultRelease, &DefaultHandleEvent, &DefaultGetRequestTicks,
                                             &DefaultDestroy};

// With 2 constructor parameters, 3 attributes and an event 0 of 2 parameters, event 1 starts at 2
// + 3 + 2 = 7. Passing eventCount gives the total number of definitions, which ConvertDefaults
// relies on.
uint32_t PlugInDescriptor::EventParamBase(int eventIndex) const
{
    uint32_t base = uint32_t(constructorCount) + attributeCount;
    for (int e = 0; e < eventIndex && e < eventCount; ++e)
        base += events[e].paramCount;
    return base;
}

void PlugInDescriptor::GetConstructorDefaults(System*, const PlugInDescriptor* d, Value* out)
{
    for (int i = 0; i < d->constructorCount; ++i)
        out[i] = d->valueDefs[i].defaultValue;
}

void PlugInDescriptor::GetAttributeDefaults(const PlugInDescriptor* d, Value* out)
{
    for (int i = 0; i < d->attributeCount; ++i)
        out[i] = d->valueDefs[d->constructorCount + i].defaultValue;
}

void PlugInDescriptor::GetEventParamDefaults(System*, const PlugInDescriptor* d, int eventIndex, Value* out)
{
    // An unknown event leaves the output untouched; otherwise it needs room for all of the event's
    // parameters.
    if (eventIndex < 0 || eventIndex >= d->eventCount)
        return;
    uint32_t base = d->EventParamBase(eventIndex);
    for (uint32_t j = 0; j < d->events[eventIndex].paramCount; ++j)
        out[j] = d->valueDefs[base + j].defaultValue;
}

// Must run only once per definition: it reads the default as a plain double, and after the first
// run the field holds a tagged value instead.
void PlugInDescriptor::ConvertValue(ValueDef* def)
{
    double d = def->defaultValue.AsDouble();
    switch (def->type) {
    case kValueEnum:
    case kValueFloat: def->defaultValue = Value::Float(float(d)); break;
    case kValueDouble: break;
    case kValueString: def->defaultValue = Value::String(nullptr); break;
    case kValuePointer: def->defaultValue = Value::Pointer(nullptr); break;
    // For example, -3.7 becomes -3 and is kept as 0xFFFFFFFD. NaN and magnitudes of 9.2e18 or more
    // become 0, since the cast is undefined beyond the 64-bit range.
    case kValueInteger: {
        // Truncated towards zero to a 64-bit integer, of which the low 32 bits are kept.
        int64_t i = (d == d && std::fabs(d) < 9.2e18) ? int64_t(d) : 0;
        def->defaultValue = Value::Integer(uint32_t(uint64_t(i)));
        break;
    }
    default: break;
    }
}

void PlugInDescriptor::ConvertDefaults(PlugInDescriptor* d)
{
    if (!d->valueDefs)
        return;
    uint32_t total = d->EventParamBase(d->eventCount);
    for (uint32_t i = 0; i < total; ++i)
        ConvertValue(&d->valueDefs[i]);
}

uint32_t PlugIn::NativeSize(uint8_t type)
{
    switch (type) {
    case kValueEnum:
    case kValueFloat:
    case kValueInteger: return 4;
    case kValueDouble:
    case kValueString:
    case kValuePointer: return 8;
    default: return 0;
    }
}

void PlugIn::ConvertAttributeValue(System*, const ValueDef* def, const uint8_t** cursor, Value* out)
{
    // Values are copied with memcpy because the struct has no padding: a double that follows a
    // float sits at offset 4, which is not aligned for it.
    const uint8_t* p = *cursor;
    switch (def->type) {
    case kValueEnum:
    case kValueFloat: {
        float f;
        std::memcpy(&f, p, 4);
        *out = Value::Float(f);
        break;
    }
    case kValueDouble: {
        double d;
        std::memcpy(&d, p, 8);
        *out = Value::Double(d);
        break;
    }
    case kValueString: {
        const char* s;
        std::memcpy(&s, p, 8);
        *out = Value::String(s);
        break;
    }
    case kValuePointer: {
        void* q;
        std::memcpy(&q, p, 8);
        *out = Value::Pointer(q);
        break;
    }
    case kValueInteger: {
        uint32_t i;
        std::memcpy(&i, p, 4);
        *out = Value::Integer(i);
        break;
    }
    // An unknown type moves neither the cursor nor the output. WriteNativeValue does the same, so
    // both passes of SendEvent stay at matching offsets.
    default: return;
    }
    *cursor = p + NativeSize(def->type);
}

void PlugIn::WriteNativeValue(const ValueDef* def, const Value& value, uint8_t** cursor)
{
    uint8_t* p = *cursor;
    switch (def->type) {
    case kValueEnum:
    case kValueFloat: {
        float f = value.LowFloat();
        std::memcpy(p, &f, 4);
        break;
    }
    case kValueDouble: {
        double d = value.AsDouble();
        std::memcpy(p, &d, 8);
        break;
    }
    case kValueString: {
        const char* s = value.AsString();
        std::memcpy(p, &s, 8);
        break;
    }
    case kValuePointer: {
        void* q = value.AsPointer();
        std::memcpy(p, &q, 8);
        break;
    }
    case kValueInteger: {
        uint32_t i = value.Low();
        std::memcpy(p, &i, 4);
        break;
    }
    default: return;
    }
    *cursor = p + NativeSize(def->type);
}

bool PlugIn::GetAttributeFloat(int index, float* out) const
{
    if (index < 0 || index >= descriptor->attributeCount || !attributes)
        return false;
    *out = Value::LoadShared(attributes[index]).LowFloat();
    return true;
}

bool PlugIn::GetAttributeDouble(int index, double* out) const
{
    if (index < 0 || index >= descriptor->attributeCount || !attributes)
        return false;
    *out = Value::LoadShared(attributes[index]).AsDouble();
    return true;
}

bool PlugIn::SendEvent(int eventIndex, void* packedParams)
{
    constexpr uint32_t kMaxParams = 16;
    if (eventIndex < 0 || eventIndex >= descriptor->eventCount)
        return false;
    if (!packedParams) {
        HandleEvent(eventIndex, nullptr);
        return true;
    }
    uint32_t count = descriptor->events[eventIndex].paramCount;
    // Tested before anything is converted, because the tagged values go into a fixed array on the
    // stack.
    if (count > kMaxParams)
        return false;
    const ValueDef* defs = descriptor->valueDefs + descriptor->EventParamBase(eventIndex);
    Value params[kMaxParams];
    const uint8_t* in = static_cast<const uint8_t*>(packedParams);
    for (uint32_t j = 0; j < count; ++j)
        ConvertAttributeValue(system, &defs[j], &in, &params[j]);
    // The handler gets a pointer to that local array, so it must not keep it after returning.
    HandleEvent(eventIndex, count ? params : nullptr);
    // The second pass starts again at the front and walks the same definitions, so each value
    // returns to the bytes it came from. A float, a double and an integer sit at offsets 0, 4 and
    // 12.
    uint8_t* out = static_cast<uint8_t*>(packedParams);
    for (uint32_t j = 0; j < count; ++j)
        WriteNativeValue(&defs[j], params[j], &out);
    return true;
}

bool PlugIn::SetParameterDeferred(int attributeIndex, float value)
{
    // The check belongs here because the command stores later without one.
    if (attributeIndex < 0 || attributeIndex >= descriptor->attributeCount)
        return false;
    SetAttributeCommand record{&ExecuteSetAttribute, this, uint32_t(attributeIndex), value};
    return system->AppendCommand(&record, sizeof record);
}

void PlugIn::SetTailLength(float samples)
{
    // Only the difference is added, so the rest of the voice's tail is kept: going from 100 to 250
    // samples adds 150.
    if (voice)
        voice->tail += samples - tailLength;
    tailLength = samples;
}

} // namespace zt::audio::core
