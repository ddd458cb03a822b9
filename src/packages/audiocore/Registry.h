#pragma once
// The plug-in and decoder registries of a system: descriptors found by their four-character ids.
// Each registry keeps its own list of the descriptors it holds, newest first, so one static
// descriptor can be registered with several systems.
#include "packages/audiocore/PlugIn.h"

#include <cstdint>

namespace zt::audio::core {

struct BufferDesc;

struct DecoderDescriptor {
    // (channel count, alignment to fill) -> instance size in bytes.
    uint32_t (*GetInstanceSize)(int channels, uint32_t* alignment);
    bool (*Initialise)(void* instance);
    void (*Release)(void* instance); // may be null
    // Decodes into the output buffer's channels (from their start); sample frames delivered per
    // channel, or -1 after an error (the decoder has then written silence).
    int (*Decode)(void* instance, BufferDesc* out, int wanted);
    uint32_t id;
    // Sample frames one decode call delivers at most; 0 = any wanted count.
    uint32_t blockLength;
};

class PlugInRegistry {
public:
    static PlugInRegistry* Create(System* system);
    static void Destroy(PlugInRegistry* registry);

    // The registered descriptor of that id: an equal id returns the first registered and changes
    // nothing; otherwise the descriptor's defaults are converted (unless its index says they were),
    // it is linked at the head and numbered. Null when no list node can be allocated.
    PlugInDescriptor* Register(PlugInDescriptor* descriptor);
    PlugInDescriptor* Find(uint32_t id) const;
    // Registers the built-in plug-ins of the core.
    void RegisterBuiltIns();
    uint32_t Count() const { return m_count; }

private:
    struct Node {
        Node* next;
        PlugInDescriptor* descriptor;
    };
    Node* m_first = nullptr;
    Node* m_last = nullptr;
    uint32_t m_count = 0;
    System* m_system = nullptr;
    uint8_t m_nextIndex = 1;
};

class DecoderRegistry {
public:
    static DecoderRegistry* Create(System* system);
    static void Destroy(DecoderRegistry* registry);

    const DecoderDescriptor* Register(const DecoderDescriptor* descriptor);
    const DecoderDescriptor* Find(uint32_t id) const;
    uint32_t Count() const { return m_count; }

private:
    struct Node {
        Node* next;
        const DecoderDescriptor* descriptor;
    };
    Node* m_first = nullptr;
    Node* m_last = nullptr;
    uint32_t m_count = 0;
    System* m_system = nullptr;
};

} // namespace zt::audio::core
