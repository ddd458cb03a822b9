#pragma once
// The element descriptors of the cinematic takes (one per element, built before start-up) and the
// channel table that groups them: each element's storage, its quantisation and the access to a
// value of a bit-packed stream.
#include "game/camera/cinematic/ICEElementTable.h"

#include <cstdint>

struct ICEElementDesc {
    const char* name = nullptr;
    const char* label = nullptr;
    int32_t channel = 0;
    int32_t isState = 0;
    int32_t type = 0;
    int32_t bits = 0;
    uint32_t defaultValue = 0; // float bits for types 3 and 4, the integer otherwise
    uint32_t minValue = 0, maxValue = 0;
    float stepsAbove = 0.0f, rangeAbove = 0.0f, zeroCode = 0.0f, rangeBelow = 0.0f;
    uint16_t cubicSwitch = ICE::kNoElement;
    uint16_t tangentScale = ICE::kNoElement;

    bool IsFloat() const { return type == ICE::kTypeQuantised || type == ICE::kTypeFloat; }
    float DefaultFloat() const;
    float MinFloat() const;
    float MaxFloat() const;

    // Type 3: a float to its code and back.
    uint32_t Quantise(float x) const;
    float Dequantise(uint32_t code) const;
    // Field i of a stream of bits-wide fields.
    uint32_t ReadField(const uint8_t* stream, uint32_t i) const;
    void WriteField(uint8_t* stream, uint32_t i, uint32_t code) const;
    // Value i by type: 32 bits holding a float for types 3 and 4 (type 4 streams are arrays of
    // little-endian floats), an integer otherwise; Encode is the inverse.
    uint32_t Decode(const uint8_t* stream, uint32_t i) const;
    void Encode(uint8_t* stream, uint32_t i, uint32_t value) const;
    // Bytes of a stream of `count` values.
    uint32_t StreamBytes(uint32_t count) const { return ICE::StreamBytes(count, uint32_t(bits)); }
};

struct ICEChannelRecord {
    const char* name = nullptr;
    int valueCount = 0;
    uint16_t values[ICE::kValueElementCount] = {};
    int stateCount = 0;
    uint16_t states[ICE::kStateElementCount] = {};
};

class ICEElementManager {
public:
    static ICEElementManager& Get();

    // Creates the 96 descriptors in element order and counts state and value elements.
    void BuildDescriptors();
    // The derived quantisation fields and the channel table.
    void PrepareChannels();

    const ICEElementDesc& Desc(int element) const { return mDescs[element]; }
    const ICEChannelRecord& Channel(int channel) const { return mChannels[channel]; }
    int ElementCount() const { return mCount; }
    int StateCount() const { return mStateCount; }
    int ValueCount() const { return mValueCount; }
    // Element number of a name (exact), -1 when none.
    int FindElement(const char* name) const;
    // The size an owned block is returned at: 199 segments and 200 keys in every channel.
    uint32_t GetMaxTakeDataSize() const;

private:
    ICEElementDesc mDescs[ICE::kElementCount];
    ICEChannelRecord mChannels[ICE::kChannelCount];
    int mCount = 0, mStateCount = 0, mValueCount = 0;
};

// Float bits and back.
uint32_t ICEFloatBits(float f);
float ICEBitsFloat(uint32_t u);
