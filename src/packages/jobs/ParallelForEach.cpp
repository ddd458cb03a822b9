#include "packages/jobs/ParallelForEach.h"

#include "packages/jobs/LocalBackend.h"

#include <cstring>

namespace Qv::Jobs {
namespace {

struct alignas(16) ParameterBlock {
    unsigned char bytes[ParallelForEach::kParameterCapacity];
    std::atomic<uint32_t> inUse{0};
};
static_assert(sizeof(ParameterBlock) == ParallelForEach::kBlockSize);

ParameterBlock g_blocks[ParallelForEach::kPoolBlocks];

ParameterBlock* TakeBlock()
{
    for (int pass = 0; pass < 4; ++pass) {
        for (ParameterBlock& b : g_blocks) {
            uint32_t expected = 0;
            if (b.inUse.compare_exchange_strong(expected, 1))
                return &b;
        }
    }
    return nullptr;
}

} // namespace

ParallelForEach::ParallelForEach(const JobDeclaration& declaration, int count, const void* parameters,
                                 size_t parameterSize, uintptr_t user0, uintptr_t user1, bool waitable)
    : m_declaration(declaration), m_count(count < 0 ? 0 : count), m_parameters(parameters),
      m_parameterSize(parameterSize), m_user0(user0), m_user1(user1), m_waitable(waitable)
{
}

int ParallelForEach::BlocksInUse()
{
    int n = 0;
    for (ParameterBlock& b : g_blocks)
        n += b.inUse.load() != 0;
    return n;
}

bool ParallelForEach::Start(LocalBackend& backend)
{
    if (m_parameterSize > kParameterCapacity)
        return false;
    ParameterBlock* block = TakeBlock();
    if (!block)
        return false;
    if (m_parameterSize)
        std::memcpy(block->bytes, m_parameters, m_parameterSize);
    m_backend = &backend;

    JobDeclaration joinDeclaration = m_declaration;
    joinDeclaration.entry = nullptr;
    joinDeclaration.waitable = m_waitable ? 1 : 0;
    JobData none;
    m_join = backend.Allocate(joinDeclaration, none);
    // The block returns to the pool when the joining job finishes.
    backend.AddNotification(m_join, ReleaseRecord::Store(&block->inUse, 0), kStageFinished);

    // The joining job is held until the whole chain exists, so jobs finishing early cannot
    // release it before the later ones have added their holds.
    ReleaseRecord joinHold = backend.GetReleaseRecord(m_join);

    JobDeclaration itemDeclaration = m_declaration;
    itemDeclaration.waitable = 0;
    JobHandle previous;
    for (int i = 0; i < m_count; ++i) {
        JobData data;
        data.word[0] = reinterpret_cast<uintptr_t>(block->bytes);
        data.word[1] = uintptr_t(i);
        data.word[2] = m_user0;
        data.word[3] = m_user1;
        JobHandle h = backend.Allocate(itemDeclaration, data);
        backend.AddNotification(h, backend.GetReleaseRecord(m_join), kStageFinished);
        if (i == 0) {
            // Job 0 is ready at once, so a chain longer than the table can run (and free
            // entries) while it is still being built.
            uint64_t ready = 0;
            if (std::atomic<uint64_t>* word = backend.GetReadyWord(h, &ready)) {
                uint64_t expected = WithState(ready, kStateSubmitted);
                word->compare_exchange_strong(expected, ready);
            }
            backend.Kick();
        } else {
            backend.AddNotification(previous, backend.GetReleaseRecord(h), kStageStarted);
        }
        previous = h;
    }
    // With no indices this makes the joining job ready at once: an empty range is done.
    joinHold.Fire();
    backend.Kick();
    return true;
}

void ParallelForEach::Wait()
{
    if (m_backend && m_join.IsValid())
        m_backend->Wait(m_join);
}

bool ParallelForEach::IsDone() const { return !m_backend || !m_join.IsValid() || m_backend->IsFinished(m_join); }

} // namespace Qv::Jobs
