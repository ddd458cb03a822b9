#pragma once
// The per-thread memory a worker thread of a multithreaded world needs: a thread memory with a
// stack area, over its own main memory, installed for the constructing thread while it lives.
#include <vector>

#include "physics/base/memory/hkThreadMemory.h"
#include "physics/collide/CollideTestSupport.h"

namespace dynamics_test {

class WorkerMemory {
public:
    WorkerMemory() : memory(&main, 64), stack(1 << 20)
    {
        hkThreadMemory::replaceInstance(&memory);
        memory.removeReference();
        memory.setStackArea(stack.data(), int(stack.size()));
    }
    ~WorkerMemory()
    {
        memory.addReference();
        hkThreadMemory::replaceInstance(nullptr);
        memory.releaseCachedMemory();
    }
    collide_test::MallocMemory main;
    hkThreadMemory memory;
    std::vector<char> stack;
};

} // namespace dynamics_test
