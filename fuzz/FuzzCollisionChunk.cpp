// Collision chunks on arbitrary bytes: every sub-chunk is either skipped or its packfile patched
// (its SDK shapes checked and finished) and its bounds tree registered; the registered trees are
// walked, a ray cast through each shape, then the chunk unloaded.
// fuzz least_cov: 2430
#include <cstdlib>
#include <cstring>
#include <new>

#include "FuzzChunkInput.h"
#include "game/physics/CollisionChunk.h"
#include "physics/base/memory/hkFreeListMemory.h"
#include "physics/base/memory/hkMemoryBlockServer.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/system/hkBaseSystem.h"
#include "FuzzQuietPhysicsErrors.h"
#include "physics/base/system/hkError.h"
#include "physics/collide/shape/hkpShape.h"

namespace {

// The SDK's type registry is up, so the packfiles' SDK shapes are checked and finished.
void SetUpPhysics()
{
    static bool started = false;
    if (started) {
        return;
    }
    started = true;
    // The free-list memory lives as long as the program and is never destroyed: the singletons
    // the base system makes from it are never destroyed either, and their critical sections stay
    // on the global list of sections; destroyed at exit, the memory would free them under it (the
    // next section leaving the list writes into freed memory).
    static hkSystemMemoryBlockServer server;
    alignas(hkFreeListMemory) static unsigned char memoryStorage[sizeof(hkFreeListMemory)];
    static hkFreeListMemory* const memory = ::new (memoryStorage) hkFreeListMemory(&server);
    static hkThreadMemory thread(memory, 16);
    hkThreadMemory::replaceInstance(&thread);
    static FuzzQuietPhysicsErrors quiet;
    hkError::s_instance = &quiet;
    hkBaseSystem::initSingletons();
}

uint32_t Walk(const scgBounds* b, int depth)
{
    if (!b || depth > 300) {
        return 0;
    }
    uint32_t sum = b->fNameHash + uint32_t(b->pParentBounds != nullptr);
    if (b->fShape) {
        hkpShapeRayCastInput in;
        in.m_from = hkVector4(0.5f, 5.0f, 0.5f);
        in.m_to = hkVector4(0.5f, -5.0f, 0.5f);
        hkpShapeRayCastOutput out;
        sum += uint32_t(b->fShape->castRay(in, out));
    }
    for (int32_t i = 0; i < b->fChildren.size; ++i) {
        sum += Walk(b->fChildren.data[i], depth + 1);
    }
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8 || size > (1u << 20)) {
        return 0;
    }
    SetUpPhysics();
    const FuzzChunkInput input(kCollisionChunkId, data, size);
    bChunk* chunk = input.Chunk();
    LoadCollisionChunk(chunk);
    // Sub-chunk names are whatever the input holds; look the first words up.
    volatile uint32_t sink = 0;
    for (size_t at = 8; at + 4 <= size && at < 512; at += 4) {
        uint32_t hash;
        std::memcpy(&hash, input.Bytes() + at, 4);
        if (scgHeader* h = FindCollisionHeader(hash)) {
            sink = sink + Walk(h->fRoot, 0);
        }
    }
    UnloadCollisionChunk(chunk);
    return 0;
}
