#pragma once
// The plug-in model of the audio core. A plug-in is a descriptor record (name, four entry points,
// value definitions, events) registered once under a four-character id; a voice is a chain of
// plug-in instances built from descriptors. An instance starts with the common header below and
// carries a table of four operations; the plug-in's own state follows the header.
#include "packages/audiocore/Value.h"

#include <cstddef>
#include <cstdint>

namespace zt::audio::core {

class System;
struct Voice;
struct MixContext;
struct PlugIn;
struct PlugInDescriptor;

// Four-character ids read big-endian: FourCc("Gai0") == 0x47616930.
constexpr uint32_t FourCc(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

enum PlugInType : uint8_t {
    PLUGINTYPE_INPUT_SOURCE = 0,
    PLUGINTYPE_INPUT_CHANNELS = 1,
    PLUGINTYPE_INPUT_RATE = 2,
    PLUGINTYPE_INPUT_PROCESS = 3,
    PLUGINTYPE_STANDARD = 4,
};

// Channel-configuration codes of a descriptor's (input, output) pairs; the list ends with -1.
constexpr int8_t kChannelsEnd = -1;
constexpr int8_t kChannelsAny = -2;
constexpr int8_t kChannelsStandard = -3; // one of 1, 2, 4, 6
constexpr int8_t kChannelsSameAsInput = -4;

enum ValueDirection : uint8_t { kValueInput = 0, kValueOutput = 1 };

// One constructor parameter, attribute or event parameter. The default starts as a double and is
// converted in place to its tagged form when the descriptor is first registered.
struct ValueDef {
    uint8_t direction = kValueInput;
    uint8_t type = kValueFloat;
    Value defaultValue{};
    double minimum = 0.0;
    double maximum = 0.0;
};

constexpr ValueDef MakeDef(uint8_t direction, uint8_t type, double def, double minimum, double maximum)
{
    ValueDef d;
    d.direction = direction;
    d.type = type;
    d.defaultValue = Value::Double(def);
    d.minimum = minimum;
    d.maximum = maximum;
    return d;
}

struct EventDef {
    uint32_t paramCount = 0;
    uint32_t reserved = 0;
};

// One plug-in of a voice to build: constructor values (null = none; packed native values or
// already tagged values, as the builder is told), the descriptor and the output channel count.
struct PlugInSpec {
    const void* constructorValues = nullptr;
    const PlugInDescriptor* descriptor = nullptr;
    uint8_t outputChannels = 0;
};

struct PlugInDescriptor {
    const char* name;
    // Instance size in bytes for the spec (whose constructor values are tagged); at most 65535.
    uint32_t (*GetSize)(const PlugInSpec* spec);
    bool (*Construct)(PlugIn* instance, const Value* constructorValues);
    // Input samples needed for `wanted` output samples; null for plug-ins that keep the count.
    int (*GetInputSamples)(PlugIn* instance, MixContext* context, bool restart, int wanted);
    // 1 when it produced signal, 0 when it produced none.
    int (*Process)(PlugIn* instance, MixContext* context, bool restart);
    const int8_t* channelConfigs;
    ValueDef* valueDefs;
    const EventDef* events;
    uint32_t id;
    uint8_t type;
    uint8_t constructorCount;
    uint8_t attributeCount;
    uint8_t eventCount;
    uint8_t flags[2];
    // The registration number (from 1); non-zero also marks the defaults as converted.
    uint8_t registryIndex;

    // Index of the first definition of event `e` (constructor parameters, attributes, then the
    // parameters of events 0 .. e-1).
    uint32_t EventParamBase(int eventIndex) const;

    static void GetConstructorDefaults(System* system, const PlugInDescriptor* d, Value* out);
    static void GetAttributeDefaults(const PlugInDescriptor* d, Value* out);
    static void GetEventParamDefaults(System* system, const PlugInDescriptor* d, int eventIndex, Value* out);
    static void ConvertValue(ValueDef* def);
    static void ConvertDefaults(PlugInDescriptor* d);
};

// The four operations of an instance.
struct PlugInMethods {
    // Gives back everything the instance acquired outside the voice block.
    void (*Release)(PlugIn* self);
    // Reads input parameters and writes output parameters in place (null when the event has none).
    void (*HandleEvent)(PlugIn* self, int eventIndex, Value* params);
    // Ticks the instance's own per-frame request took at its last service; 0 without one.
    uint32_t (*GetRequestTicks)(PlugIn* self);
    // Destroys the instance's own members and puts the default table back; bit 0 frees the
    // instance (never set by the core: instances live inside the voice block).
    void (*Destroy)(PlugIn* self, uint32_t flags);
};

extern const PlugInMethods kDefaultPlugInMethods;

// The common header of every instance.
struct PlugIn {
    const PlugInMethods* methods;
    System* system;
    Voice* voice;
    Value* attributes;
    const PlugInDescriptor* descriptor;
    float latency;
    float tailLength;
    uint32_t ticks;
    uint8_t inputChannels;
    uint8_t outputChannels;

    bool GetAttributeFloat(int index, float* out) const;
    bool GetAttributeDouble(int index, double* out) const;
    void HandleEvent(int eventIndex, Value* params) { methods->HandleEvent(this, eventIndex, params); }
    // Converts the event's parameters from a packed native struct (float and integer 4 bytes,
    // double, string and pointer 8 bytes, no padding, in definition order) into at most 16 tagged
    // values, handles the event and writes every parameter back, so output parameters reach the
    // caller. A null struct sends the event without parameters. False for an unknown event index
    // or an event of more than 16 parameters (nothing is sent).
    bool SendEvent(int eventIndex, void* packedParams);
    // Queues the set-attribute command; the float is stored, tagged, at the next frame step.
    bool SetParameterDeferred(int attributeIndex, float value);
    // Sets the instance's tail length and adds the change to its voice's tail.
    void SetTailLength(float samples);

    // Reads one native value at *cursor by the definition's type, writes its tagged form and
    // advances the cursor (4 bytes; 8 for doubles, strings and pointers).
    static void ConvertAttributeValue(System* system, const ValueDef* def, const uint8_t** cursor, Value* out);
    // Writes a tagged value back at *cursor by the definition's type and advances it.
    static void WriteNativeValue(const ValueDef* def, const Value& value, uint8_t** cursor);
    // Bytes one value of this type takes in a packed native struct.
    static uint32_t NativeSize(uint8_t type);
};

// Instance state of a plug-in lies right after the header, at a 16-byte boundary.
constexpr size_t kPlugInHeaderSize = (sizeof(PlugIn) + 15) & ~size_t(15);

} // namespace zt::audio::core
