/*
 * Builds one shared table of element descriptors from the static rows and uses it to turn stored
 * stream fields into values and back. Static initialisation, or a call to Get that comes earlier,
 * fills the table in two passes: the rows are copied first, then the quantisation and channel
 * lists are worked out from the copies. After that, Decode and Encode pick the storage by element
 * type, passing values as 32 bits that hold either an integer or a float's bit pattern.
 */
#include "game/camera/cinematic/ICEElementManager.h"

#include <cstring>

uint32_t ICEFloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

float ICEBitsFloat(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

namespace {

// Float types keep their bit pattern; the others become an integer through int32_t, so a negative
// row value would keep its two's complement bits.
uint32_t ICERowValue(int type, float v)
{
    if (type == ICE::kTypeQuantised || type == ICE::kTypeFloat)
        return ICEFloatBits(v);
    return uint32_t(int32_t(v));
}

// Built before start-up, so that chunks loaded at any time find the descriptors ready.
ICEElementManager& ICEBuiltManager()
{
    // A function-local static is built on first use, so a call from another file's static
    // initialiser still gets a complete table.
    static ICEElementManager manager = [] {
        ICEElementManager m;
        m.BuildDescriptors();
        m.PrepareChannels();
        return m;
    }();
    return manager;
}
// Naming the manager here makes static initialisation build it even if nothing has called Get.
[[maybe_unused]] const bool gICEElementsBuilt = (ICEBuiltManager(), true);

} // namespace

ICEElementManager& ICEElementManager::Get()
{
    return ICEBuiltManager();
}

float ICEElementDesc::DefaultFloat() const
{
    return IsFloat() ? ICEBitsFloat(defaultValue) : float(int32_t(defaultValue));
}
float ICEElementDesc::MinFloat() const
{
    return IsFloat() ? ICEBitsFloat(minValue) : float(int32_t(minValue));
}
float ICEElementDesc::MaxFloat() const
{
    return IsFloat() ? ICEBitsFloat(maxValue) : float(int32_t(maxValue));
}

// Needs the four derived fields from PrepareChannels; before that they are zero and each input
// gives code 0.
uint32_t ICEElementDesc::Quantise(float x) const
{
    const ICE::Quantisation q{stepsAbove, rangeAbove, zeroCode, rangeBelow};
    return ICE::Quantise(q, DefaultFloat(), MinFloat(), MaxFloat(), x);
}

float ICEElementDesc::Dequantise(uint32_t code) const
{
    const ICE::Quantisation q{stepsAbove, rangeAbove, zeroCode, rangeBelow};
    return ICE::Dequantise(q, DefaultFloat(), code);
}

uint32_t ICEElementDesc::ReadField(const uint8_t* stream, uint32_t i) const
{
    return ICE::ReadBits(stream, i, uint32_t(bits));
}

void ICEElementDesc::WriteField(uint8_t* stream, uint32_t i, uint32_t code) const
{
    ICE::WriteBits(stream, i, uint32_t(bits), code);
}

uint32_t ICEElementDesc::Decode(const uint8_t* stream, uint32_t i) const
{
    switch (type) {
    case ICE::kTypeSigned: {
        const uint32_t raw = ReadField(stream, i);
        // Copies the sign bit upward: with 5 bits, raw 0x1F becomes 0xFFFFFFFF, which is -1. A
        // 32-bit field already has its sign in place, and shifting by 32 would be undefined.
        if (bits < 32 && (raw & (1u << (bits - 1))) != 0)
            return raw | ~((1u << bits) - 1);
        return raw;
    }
    case ICE::kTypeUnsigned:
    case ICE::kTypeRaw:
        return ReadField(stream, i);
    case ICE::kTypeQuantised:
        return ICEFloatBits(Dequantise(ReadField(stream, i)));
    case ICE::kTypeFloat: {
        uint32_t u;
        std::memcpy(&u, stream + 4u * i, 4); // little-endian host
        return u;
    }
    default:
        return defaultValue;
    }
}

void ICEElementDesc::Encode(uint8_t* stream, uint32_t i, uint32_t value) const
{
    switch (type) {
    case ICE::kTypeSigned:
    case ICE::kTypeUnsigned:
    case ICE::kTypeRaw:
        // Integers are cut to the field width, not clamped to the element's range: 130 in 7 bits
        // is stored as 2.
        WriteField(stream, i, bits < 32 ? value & ((1u << bits) - 1) : value);
        break;
    case ICE::kTypeQuantised:
        WriteField(stream, i, Quantise(ICEBitsFloat(value)));
        break;
    case ICE::kTypeFloat:
        std::memcpy(stream + 4u * i, &value, 4);
        break;
    default:
        break;
    }
}

void ICEElementManager::BuildDescriptors()
{
    mCount = mStateCount = mValueCount = 0;
    for (int e = 0; e < ICE::kElementCount; ++e) {
        const ICE::ElementRow& r = ICE::kElementRows[e];
        ICEElementDesc& d = mDescs[e];
        d = ICEElementDesc{};
        d.name = r.name;
        d.label = r.label;
        d.channel = r.channel;
        d.isState = r.isState;
        d.type = r.type;
        d.bits = r.bits;
        d.defaultValue = ICERowValue(r.type, r.defaultValue);
        d.minValue = ICERowValue(r.type, r.minValue);
        d.maxValue = ICERowValue(r.type, r.maxValue);
        d.cubicSwitch = r.cubicSwitch;
        d.tangentScale = r.tangentScale;
        ++mCount;
        (r.isState != 0 ? mStateCount : mValueCount)++;
    }
}

// Must follow BuildDescriptors, whose count and descriptors it reads. Both reset what they fill,
// so running the pair again does not double the lists.
void ICEElementManager::PrepareChannels()
{
    for (int c = 0; c < ICE::kChannelCount; ++c) {
        mChannels[c] = ICEChannelRecord{};
        mChannels[c].name = ICE::kChannelNames[c];
    }
    for (int e = 0; e < mCount; ++e) {
        ICEElementDesc& d = mDescs[e];
        d.stepsAbove = d.rangeAbove = d.zeroCode = d.rangeBelow = 0.0f;
        if (d.type == ICE::kTypeFloat)
            d.bits = 32;
        if (d.type == ICE::kTypeQuantised) {
            const ICE::Quantisation q = ICE::QuantisationOf(d.DefaultFloat(), d.MinFloat(), d.MaxFloat(), d.bits);
            d.stepsAbove = q.stepsAbove;
            d.rangeAbove = q.rangeAbove;
            d.zeroCode = q.zeroCode;
            d.rangeBelow = q.rangeBelow;
        }
        ICEChannelRecord& ch = mChannels[d.channel];
        if (d.isState != 0)
            ch.states[ch.stateCount++] = uint16_t(e);
        else
            ch.values[ch.valueCount++] = uint16_t(e);
    }
}

int ICEElementManager::FindElement(const char* name) const
{
    for (int e = 0; e < mCount; ++e)
        if (std::strcmp(mDescs[e].name, name) == 0)
            return e;
    return -1;
}

uint32_t ICEElementManager::GetMaxTakeDataSize() const
{
    uint32_t size = 15108;
    for (int e = 0; e < mCount; ++e) {
        const uint32_t count = mDescs[e].isState != 0 ? ICE::kMaxSegments : ICE::kMaxKeys;
        // Each stream is rounded up to whole bytes, then the running size to four: 200 keys of 10
        // bits take 250 bytes and advance the size by 252.
        size += (count * uint32_t(mDescs[e].bits) + 7) >> 3;
        size = (size + 3) & ~3u;
    }
    return size;
}
