/*
 * Keeps two linked lists of descriptors per system, one for plug-ins and one for decoders, each
 * searched by id. Registering looks the id up first, so a list holds at most one entry per id. The
 * nodes store bare pointers, so a descriptor must outlive every registry that holds it.
 * Registering a plug-in also writes to its descriptor, while decoder descriptors stay constant.
 */
#include "packages/audiocore/Registry.h"

#include "packages/audiocore/System.h"
#include "packages/audiocore/plugins/BuiltIns.h"

#include <new>

namespace zt::audio::core {

PlugInRegistry* PlugInRegistry::Create(System* system)
{
    void* block = system->Alloc(sizeof(PlugInRegistry), nullptr, 16);
    if (!block)
        return nullptr;
    auto* r = new (block) PlugInRegistry();
    r->m_system = system;
    return r;
}

void PlugInRegistry::Destroy(PlugInRegistry* r)
{
    if (!r)
        return;
    // Copied out first, because the registry is destroyed before its own block is freed.
    System* s = r->m_system;
    for (Node* n = r->m_first; n;) {
        Node* next = n->next;
        s->Free(n);
        n = next;
    }
    r->~PlugInRegistry();
    s->Free(r);
}

PlugInDescriptor* PlugInRegistry::Find(uint32_t id) const
{
    for (Node* n = m_first; n; n = n->next)
        if (n->descriptor->id == id)
            return n->descriptor;
    return nullptr;
}

PlugInDescriptor* PlugInRegistry::Register(PlugInDescriptor* descriptor)
{
    // The first descriptor with an id wins, so callers should go on with the returned pointer, not
    // the one they passed.
    if (PlugInDescriptor* existing = Find(descriptor->id))
        return existing;
    // The node is allocated before the descriptor is touched, so a failed allocation leaves it
    // unconverted and the call can be repeated.
    auto* node = static_cast<Node*>(m_system->Alloc(sizeof(Node), nullptr, 16));
    if (!node)
        return nullptr;
    // A descriptor already registered with another system has a non-zero index and is skipped; a
    // second conversion would misread its tagged defaults as doubles.
    if (descriptor->registryIndex == 0)
        PlugInDescriptor::ConvertDefaults(descriptor);
    node->descriptor = descriptor;
    node->next = m_first;
    m_first = node;
    if (!m_last)
        m_last = node;
    ++m_count;
    descriptor->registryIndex = m_nextIndex;
    // The counter stops at 255, so the 255th and all later registrations share that index.
    if (m_nextIndex < 255)
        ++m_nextIndex; // an index never returns to 0, which marks unconverted defaults
    return descriptor;
}

void PlugInRegistry::RegisterBuiltIns()
{
    for (PlugInDescriptor* d : BuiltInPlugIns())
        Register(d);
}

DecoderRegistry* DecoderRegistry::Create(System* system)
{
    void* block = system->Alloc(sizeof(DecoderRegistry), nullptr, 16);
    if (!block)
        return nullptr;
    auto* r = new (block) DecoderRegistry();
    r->m_system = system;
    return r;
}

void DecoderRegistry::Destroy(DecoderRegistry* r)
{
    if (!r)
        return;
    System* s = r->m_system;
    for (Node* n = r->m_first; n;) {
        // Read before the node is freed, since the link lives inside it.
        Node* next = n->next;
        s->Free(n);
        n = next;
    }
    r->~DecoderRegistry();
    s->Free(r);
}

const DecoderDescriptor* DecoderRegistry::Find(uint32_t id) const
{
    for (Node* n = m_first; n; n = n->next)
        if (n->descriptor->id == id)
            return n->descriptor;
    return nullptr;
}

const DecoderDescriptor* DecoderRegistry::Register(const DecoderDescriptor* descriptor)
{
    if (const DecoderDescriptor* existing = Find(descriptor->id))
        return existing;
    auto* node = static_cast<Node*>(m_system->Alloc(sizeof(Node), nullptr, 16));
    if (!node)
        return nullptr;
    node->descriptor = descriptor;
    node->next = m_first;
    m_first = node;
    if (!m_last)
        m_last = node;
    ++m_count;
    return descriptor;
}

} // namespace zt::audio::core
