#pragma once
// The runtime's memory and shared values for a test: both allocators, the string pool, the
// release-at-end list and the shared values, torn down in the runtime's order at the end of the scope, after which
// every host block must have been returned.
#include "RecordingHost.h"

#include "packages/mox/script/DogmaAllocator.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxBuiltins.h"
#include "packages/mox/script/MoxValue.h"
#include "packages/mox/script/string/StringPool.h"

namespace moxtest {

class MoxMemoryScope {
public:
    explicit MoxMemoryScope(RecordingHost& host, int32_t releaseAtEndCapacity = 256,
                            uint32_t poolBytes = 64 * 1024, uint32_t bucketCount = 1024)
        : mHost(host)
    {
        MoxCreateAllocators(poolBytes, poolBytes, poolBytes, poolBytes);
        StringPool::Initialise(bucketCount);
        MoxCreateReleaseAtEnd(releaseAtEndCapacity);
        MoxValue::InitGlobals(128, 128);
        gMoxActionInterpreter.stack.Create(384);
    }
    ~MoxMemoryScope()
    {
        gMoxActionInterpreter.stack.Destroy();
        MoxReleaseBuiltinMethods();
        MoxReleaseAtEndFlush();
        MoxValue::ReleaseGlobalsFinal();
        StringPool::Shutdown();
        MoxDestroyReleaseAtEnd();
        MoxFloat::PurgeFreeList();
        MoxInteger::PurgeFreeList();
        StringPool::PurgeRecycledStrings();
        MoxDestroyAllocators();
        EXPECT_EQ(mHost.LiveBlocks(), 0u) << "host blocks left after the runtime's memory went";
    }
    MoxMemoryScope(const MoxMemoryScope&) = delete;
    MoxMemoryScope& operator=(const MoxMemoryScope&) = delete;

private:
    RecordingHost& mHost;
};

} // namespace moxtest
