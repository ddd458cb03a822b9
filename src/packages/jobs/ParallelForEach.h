#pragma once
// A chain of jobs over the indices 0..n-1: job 0 is ready at once, job i becomes ready once job
// i-1 has started, and a joining job (no entry function) becomes ready once every job has
// finished (at once for an empty range). Each job gets the
// data {parameter block, index, user word 0, user word 1}; the parameter block is a copy of the
// caller's parameters in one of 16 shared 1024-byte blocks.
#include "packages/jobs/JobTypes.h"

#include <atomic>
#include <cstddef>

namespace Qv::Jobs {

class LocalBackend;

class ParallelForEach {
public:
    static constexpr int kPoolBlocks = 16;
    static constexpr size_t kBlockSize = 1024;
    static constexpr size_t kParameterCapacity = kBlockSize - 16; // the rest holds the in-use word

    ParallelForEach(const JobDeclaration& declaration, int count, const void* parameters, size_t parameterSize,
                    uintptr_t user0, uintptr_t user1, bool waitable);

    // Creates and releases the chain on `backend`. False, with nothing created, when the
    // parameters do not fit a block or every block is in use.
    bool Start(LocalBackend& backend);
    // Waits for the joining job; returns at once when Start failed or was not called.
    void Wait();
    bool IsDone() const;
    const JobHandle& GetJoinHandle() const { return m_join; }

    static int BlocksInUse();

private:
    JobDeclaration m_declaration;
    int m_count;
    const void* m_parameters;
    size_t m_parameterSize;
    uintptr_t m_user0;
    uintptr_t m_user1;
    bool m_waitable;
    LocalBackend* m_backend = nullptr;
    JobHandle m_join;
};

} // namespace Qv::Jobs
