// The track streamer's loading stages, reads, activation and memory.
#include "game/render/world/TrackStreamer.h"

#include "game/core/chunk/bChunk.h"
#include "game/core/compress/bCompression.h"
#include "game/core/memory/bMalloc.h"
#include "game/engine/services/DeferredCallbacks.h"
#include "game/engine/services/FileQueue.h"
#include "game/engine/services/QueuedFile.h"
#include "game/render/device/assets/TSMemoryPool.h"
#include "host/Clock.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Both budgets are checked between steps, so one slow activation or deactivation can still run
// past them. The cycle budget counts only while mCycleTimeLimit is set.
constexpr uint64_t kActivationBudgetNs = 15'000'000;
constexpr uint64_t kCycleBudgetNs = 25'000'000;
constexpr int kMaxCycleDeactivations = 16;
constexpr uint32_t kHeapFlags = 0x2000;
constexpr uint32_t kPoolFirstFitFlags = 0x2047;
// FlushLoading gives up after this many rounds (a read that never lands must not hold the game).
constexpr int kMaxFlushRounds = 20000;

// Indexed by the stage value, so the order must match the stage constants. After idle at 0, odd
// stages allocate and even stages read; Service relies on that parity.
const char* const kTrackStageNames[] = {
    "LOADING_IDLE",
    "ALLOCATING_FULL_TEXTURE_SECTIONS_20PCT", "LOADING_FULL_TEXTURE_SECTIONS_20PCT",
    "ALLOCATING_FULL_TEXTURE_SECTIONS_40PCT", "LOADING_FULL_TEXTURE_SECTIONS_40PCT",
    "ALLOCATING_FULL_TEXTURE_SECTIONS_60PCT", "LOADING_FULL_TEXTURE_SECTIONS_60PCT",
    "ALLOCATING_FULL_TEXTURE_SECTIONS_80PCT", "LOADING_FULL_TEXTURE_SECTIONS_80PCT",
    "ALLOCATING_FULL_TEXTURE_SECTIONS_100PCT", "LOADING_FULL_TEXTURE_SECTIONS_100PCT",
    "ALLOCATING_REDUCED_TEXTURE_SECTIONS", "LOADING_REDUCED_TEXTURE_SECTIONS",
    "ALLOCATING_REGULAR_SECTIONS", "LOADING_REGULAR_SECTIONS",
};

// Adapts the file queue's (argument, status) completion to the streamer's (context, ok) form. Each
// request gets its own heap object, freed in TrackQueuedReadDone.
struct TrackQueuedRead {
    void (*done)(void* context, bool ok);
    void* context;
};

void TrackQueuedReadDone(void* argument, int32_t status)
{
    TrackQueuedRead* read = static_cast<TrackQueuedRead*>(argument);
    // The fields are copied out because the request is freed before the completion runs.
    void (*done)(void*, bool) = read->done;
    void* context = read->context;
    delete read;
    done(context, status == 0);
}

// Returns true even for a refused read, because the failure arrives through done. That call can
// come before this function returns, so the caller must not touch the context after a true result.
bool TrackDefaultQueueRead(void* buffer, const char* fileName, uint32_t offset, uint32_t size,
                           void (*done)(void* context, bool ok), void* context)
{
    QueuedFileParams params;
    params.priority = 5;
    params.ringFlag = 1;
    // A refused request calls the completion at once with a failure, which ends the read.
    QueueFileRead(buffer, fileName, offset, size, TrackQueuedReadDone, new TrackQueuedRead{done, context}, &params);
    return true;
}

void TrackDefaultLoadChunks(uint8_t* block, uint32_t size, const char* name)
{
    if (!bChunkStreamIsValid(block, size)) {
        host::DebugOutput((std::string("TrackStreamer: section ") + name + " holds no valid chunk stream\n").c_str());
        return;
    }
    bLoadChunks(block, size, name);
}

void TrackDefaultUnloadChunks(uint8_t* block, uint32_t size, const char* name)
{
    // A block that failed this check was not loaded by TrackDefaultLoadChunks either, so there is
    // nothing to unload.
    if (bChunkStreamIsValid(block, size))
        bUnloadChunks(block, size, name, false);
}

// Completion contexts: a section or a group of the current streamer.
struct TrackReadContext {
    TrackStreamer* streamer;
    // Either section or group is set, not both: IssueRead fills the first, IssueGroupRead the
    // second, and ReadDone branches on group.
    TrackSection* section;
    TrackReadGroup* group;
};

void TrackSectionReadDone(void* context, bool ok);

} // namespace

const char* TrackLoadingStageName(int32_t stage)
{
    return stage >= 0 && stage <= kLoadRegular ? kTrackStageNames[stage] : "?";
}

struct TrackStreamerAccess {
    // Ends one read, single or grouped. Success goes on to OnReadComplete or OnGroupReadComplete,
    // which adjust mReadsInFlight themselves; failure goes to FailRead for each section concerned.
    static void ReadDone(TrackReadContext* c, bool ok)
    {
        TrackStreamer& s = *c->streamer;
        if (c->group != nullptr) {
            TrackReadGroup* g = c->group;
            if (!ok) {
                // A group read was counted as one read, so one is taken off here and FailRead is
                // told not to count again.
                s.mReadsInFlight -= 1;
                for (TrackReadGroup::Member& m : g->members)
                    if (m.section != nullptr && m.section->group == g)
                        FailRead(s, m.section, false);
                return;
            }
            s.OnGroupReadComplete(g);
            return;
        }
        TrackSection* section = c->section;
        // A read buffer exists when the stored size differs from the final size. The data is then
        // unpacked into the block, and an output of any other length than section->size turns the
        // read into a failure.
        if (ok && section->readBuffer != nullptr) {
            const uint32_t n = bDecompress(section->readBuffer, section->storedSize, section->block, section->size);
            bFree(section->readBuffer);
            section->readBuffer = nullptr;
            ok = n == section->size;
        }
        if (!ok) {
            FailRead(s, section, true);
            return;
        }
        s.OnReadComplete(section);
    }
    // Returns the section to the unloaded state and frees its buffer and block. countRead is false
    // when the caller has already taken the read off mReadsInFlight, as for the members of a
    // group.
    static void FailRead(TrackStreamer& s, TrackSection* section, bool countRead)
    {
        char name[16];
        FormatSectionName(section->number, name, sizeof(name));
        s.Refuse((std::string("the read of section ") + name + " failed; it counts as failed until the next choice")
                     .c_str());
        if (countRead)
            s.mReadsInFlight -= 1;
        if (section->readBuffer != nullptr) {
            bFree(section->readBuffer);
            section->readBuffer = nullptr;
        }
        section->group = nullptr;
        s.FreeSectionBlock(section);
        section->state = kSectionUnloaded;
        // ReleasePendingAllocations clears failed but leaves readFailed, and it is readFailed that
        // keeps AllocationPass from allocating the section again.
        section->readFailed = true;
        section->failed = true;
        s.mFailed += 1;
    }
};

namespace {
// Owns the context: it is freed here once the completion has run, so a queue must call this
// exactly once for a read it accepted.
void TrackSectionReadDone(void* context, bool ok)
{
    TrackReadContext* c = static_cast<TrackReadContext*>(context);
    TrackStreamerAccess::ReadDone(c, ok);
    delete c;
}
} // namespace

// ---- lifecycle ----

void TrackStreamer::CreateMemoryPool(void* memory, uint32_t size)
{
    // An earlier pool is emptied and unregistered first, so no section keeps a block from it.
    DestroyMemoryPool();
    mPoolMemory = memory;
    mPoolSize = size;
    mPool = std::make_unique<TSMemoryPool>(memory, size);
    mPool->Register();
    mBorrowableStale = true;
}

void TrackStreamer::DestroyMemoryPool()
{
    if (mPool == nullptr)
        return;
    // Sections must go while the pool still exists, because FreeSectionBlock hands their blocks
    // back through mPool.
    UnloadAll();
    mPool->Unregister();
    mPool.reset();
    mPoolMemory = nullptr;
    mPoolSize = 0;
}

void TrackStreamer::UnloadAll()
{
    // Reads in flight write into section blocks, so they are waited for before anything is freed,
    // for at most kMaxFlushRounds rounds with a pause of 8 ms. A read that lands here can still
    // activate its section, which is why the states are looked at only afterwards.
    for (int round = 0; mReadsInFlight > 0 && round < kMaxFlushRounds; ++round) {
        if (mHooks.serviceQueuedFiles != nullptr)
            mHooks.serviceQueuedFiles();
        else
            ServiceQueuedFiles();
        if (mReadsInFlight == 0)
            break;
        if (mHooks.sleepMs != nullptr)
            mHooks.sleepMs(8);
        else
            host::WaitUntilNanoseconds(host::NowNanoseconds() + 8'000'000);
    }
    mBacklog = false;
    for (TrackSection& s : mSections) {
        if (s.state == kSectionActive)
            DeactivateSection(&s);
        else if (s.state == kSectionLoaded) {
            // A loaded section has no chunks registered yet, so its block is freed directly.
            // DeactivateSection would also lower mSectionsActive, which does not count this
            // section.
            FreeSectionBlock(&s);
            s.state = kSectionUnloaded;
            s.readFrame = 0;
            --mSectionsRead;
        }
    }
    // Takes care of sections that have a block but no read yet, which the loop above passes over.
    // Calls still waiting in mWhenIdle are then discarded without being run.
    ReleasePendingAllocations();
    mWhenIdle.clear();
    Reset();
}

// ---- memory helpers ----

void TrackStreamer::FreeSectionBlock(TrackSection* section)
{
    // The block goes back to the allocator it came from, as recorded in blockFromHeap. The
    // section's state and the counters are left alone, so the caller has to update them.
    if (section->block != nullptr) {
        if (section->blockFromHeap)
            bFree(section->block);
        else if (mPool != nullptr)
            mPool->Free(section->block);
    }
    section->block = nullptr;
    section->blockFromHeap = false;
    section->residentSize = 0;
    mBorrowableStale = true;
}

// Undoes allocations whose read has not been issued and clears the failure marks of the last pass,
// so that the next pass starts afresh. Sections being read, loaded or active keep their blocks.
void TrackStreamer::ReleasePendingAllocations()
{
    for (TrackSection& s : mSections) {
        s.failed = false;
        if (s.state == kSectionAllocated) {
            FreeSectionBlock(&s);
            s.group = nullptr;
            s.state = kSectionUnloaded;
        }
    }
    mFailed = 0;
}

// The stages are cumulative: each one admits what the one before it did and more. Texture section
// Y 350 is refused in kAllocFull20 (350 is not below 200) and admitted from kAllocFull40 on. The
// two always-present sections pass in any stage.
bool TrackStreamer::AdmittedByStage(const TrackSection& s) const
{
    if (s.number == kSectionAlwaysTextures || s.number == kSectionAlwaysFixed)
        return true;
    const char letter = SectionLetter(s.number);
    const int sub = SectionSubNumber(s.number);
    switch (mStage) {
    case kAllocFull20: return letter == 'Y' && sub < 200;
    case kAllocFull40: return letter == 'Y' && sub < 400;
    case kAllocFull60: return letter == 'Y' && sub < 600;
    case kAllocFull80: return letter == 'Y' && sub < 800;
    case kAllocFull100: return letter == 'Y';
    case kAllocReduced: return IsTextureSectionLetter(letter);
    case kAllocRegular: return true;
    default: return false;
    }
}

// Tries to give blocks to the needed sections of the current stage. The result is the number of
// bytes that found no block, which tells AllocationCycle to make room; consideredTotal receives
// the size of the sections looked at before the pass stopped.
uint32_t TrackStreamer::AllocationPass(uint32_t* consideredTotal)
{
    uint32_t unfound = 0;
    uint64_t total = 0;
    int allocations = 0;
    if (mPool == nullptr) {
        *consideredTotal = 0;
        return 0;
    }
    if (mStage == kAllocRegular) {
        for (TrackReadGroup& g : mGroupsTable) {
            if (g.members.empty())
                continue;
            bool all = true;
            // A group is read in one piece, so it is used only if every member is needed, unloaded
            // and has no failed read. Otherwise its members are handled one by one below.
            for (const TrackReadGroup::Member& m : g.members)
                if (m.section == nullptr || m.section->neededMask == 0 || m.section->state != kSectionUnloaded ||
                    m.section->readFailed || m.section->number == kSectionAlwaysTextures)
                    all = false;
            if (!all || g.totalSize > mPool->GetLargestFreeBlock())
                continue;
            // The whole area is allocated once to learn where it fits, then freed and carved into
            // one block per member at that address. A member with offset128 3 lands 384 bytes
            // after the base, matching its place in the file data.
            uint8_t* base = static_cast<uint8_t*>(mPool->Allocate(g.totalSize, nullptr, g.label, true, false));
            if (base == nullptr)
                continue;
            mPool->Free(base);
            bool placed = true;
            for (TrackReadGroup::Member& m : g.members) {
                TSBlockTag tag;
                tag.size = m.section->size;
                tag.owner = m.section;
                char name[16];
                FormatSectionName(m.number, name, sizeof(name));
                void* at = mPool->Allocate(m.section->size, &tag, name, false, false, base + uint32_t(m.offset128) * 128u);
                if (at == nullptr) {
                    placed = false;
                    break;
                }
                m.section->block = static_cast<uint8_t*>(at);
                m.section->blockFromHeap = false;
                m.section->state = kSectionAllocated;
                m.section->group = &g;
                total += m.section->size;
            }
            if (!placed) {
                // The group area did not take its members: undo and let them go one by one.
                for (TrackReadGroup::Member& m : g.members)
                    if (m.section->group == &g && m.section->state == kSectionAllocated) {
                        FreeSectionBlock(m.section);
                        m.section->group = nullptr;
                        m.section->state = kSectionUnloaded;
                    }
            }
            mBorrowableStale = true;
        }
    }
    for (TrackSection* s : mNeeded) {
        // Members placed with their group are in the allocated state by now, so this skips them.
        if (s->state != kSectionUnloaded || !AdmittedByStage(*s))
            continue;
        total += s->size;
        // Counted as failed but not added to unfound, so a section that cannot be read does not
        // cause others to be evicted.
        if (s->readFailed) {
            s->failed = true;
            ++mFailed;
            continue;
        }
        char name[16];
        FormatSectionName(s->number, name, sizeof(name));
        void* block = nullptr;
        bool heap = false;
        // This one section lives on the heap rather than in the pool, so it neither needs pool
        // space nor competes for it.
        if (s->number == kSectionAlwaysTextures) {
            block = bMallocCore(s->size == 0 ? 128 : s->size, name, 0, kHeapFlags);
            heap = true;
        } else if (s->size <= mPool->GetLargestFreeBlock()) {
            TSBlockTag tag;
            tag.size = s->size;
            tag.owner = s;
            block = mPool->Allocate(s->size == 0 ? 128 : s->size, &tag, name, true, false);
        }
        if (block == nullptr) {
            // Also reached when the section is larger than the biggest free block. Its size goes
            // into unfound, which makes AllocationCycle free memory and try again.
            s->failed = true;
            ++mFailed;
            unfound += s->size;
            continue;
        }
        s->block = static_cast<uint8_t*>(block);
        s->blockFromHeap = heap;
        s->state = kSectionAllocated;
        s->group = nullptr;
        mBorrowableStale = true;
        // A pass stops after two single blocks; group members are not counted. The flag sends
        // Service back to this allocation stage once the two have been read, so memory is taken in
        // small steps.
        if (++allocations == 2) {
            mMoreToAllocate = true;
            *consideredTotal = uint32_t(std::min<uint64_t>(total, 0xFFFFFFFFu));
            return unfound;
        }
    }
    mMoreToAllocate = false;
    *consideredTotal = uint32_t(std::min<uint64_t>(total, 0xFFFFFFFFu));
    return unfound;
}

// Repeats the allocation pass, freeing memory in between, until nothing is left unfound. True
// means Service may go on to the reading stage; false means the budget ran out and the same stage
// is tried again on a later call.
bool TrackStreamer::AllocationCycle()
{
    mCycleDeactivations = 0;
    const uint64_t start = NowNs();
    ReleasePendingAllocations();
    uint32_t total = 0;
    uint32_t unfound = AllocationPass(&total);
    while (unfound > 0) {
        // At least one pass has run by now. Whatever it placed stays allocated until the next
        // cycle releases it at its start.
        if (mCycleDeactivations >= kMaxCycleDeactivations || (mCycleTimeLimit && NowNs() - start > kCycleBudgetNs))
            return false;
        ReleasePendingAllocations();
        // Cached sections nobody needs go first, one per round. Only when none is left are needed
        // sections dropped, until the free bytes cover total plus 16384: a total of 1000000 asks
        // for 1016384.
        if (FreeOldestCached() == 0) {
            while (uint64_t(mPool->GetFreeBytes()) < uint64_t(total) + 16384) {
                mHadToDrop = true;
                TrackSection* victim = ChooseVictim();
                if (victim == nullptr)
                    break;
                DropSection(victim);
                // This pass only refreshes total, since the dropped section has left mNeeded. Its
                // allocations are released again at once.
                AllocationPass(&total);
                ReleasePendingAllocations();
            }
            // Enough free bytes in total may still be split into gaps that are too small, so one
            // more section is dropped before the next try.
            TrackSection* victim = ChooseVictim();
            if (victim == nullptr) {
                // Nothing more can be dropped. The last pass keeps what fits, marks the rest as
                // failed, and loading goes on without it.
                AllocationPass(&total);
                return true;
            }
            DropSection(victim);
        }
        ReleasePendingAllocations();
        unfound = AllocationPass(&total);
    }
    return true;
}

// Frees the loaded but unneeded section that was needed longest ago. The result is at least 1 when
// something was freed, even for an empty section, so callers can take 0 to mean that nothing is
// left.
uint32_t TrackStreamer::FreeOldestCached()
{
    TrackSection* oldest = nullptr;
    for (TrackSection& s : mSections)
        if (s.state == kSectionLoaded && s.neededMask == 0 && (oldest == nullptr || s.lastNeededFrame < oldest->lastNeededFrame))
            oldest = &s;
    if (oldest == nullptr)
        return 0;
    const uint32_t resident = oldest->residentSize == 0 ? 1 : oldest->residentSize;
    FreeSectionBlock(oldest);
    oldest->state = kSectionUnloaded;
    oldest->readFrame = 0;
    --mSectionsRead;
    return resident;
}

// Picks the needed section with the highest score; on a tie the earlier one in mNeeded wins. A
// score of 0 is never picked, which protects kNoSection and letters that are neither texture nor
// drivable. Null means there is no candidate.
TrackSection* TrackStreamer::ChooseVictim()
{
    TrackSection* victim = nullptr;
    int best = 0;
    for (TrackSection* s : mNeeded) {
        const char letter = SectionLetter(s->number);
        int score = 0;
        if (s->number == kNoSection) {
            score = 0;
        } else if (IsTextureSectionLetter(letter)) {
            score = (s->number == kSectionAlwaysTextures || s->number == kSectionAlwaysFixed ||
                     (letter == 'Y' && SectionSubNumber(s->number) >= 900))
                        ? 1
                        : 2;
        } else if (IsDrivableSectionLetter(letter)) {
            int p = SectionPriority(*s, 0, true);
            // With two positions the lower priority value counts, so a section that matters to
            // either of them is kept longer.
            if (mTwoPositions)
                p = std::min(p, SectionPriority(*s, 1, true));
            // Scores of drivable sections are even and 10 apart per priority step: priority 0
            // gives 100, priority 3 gives 130. The 1 added below for a section not in memory
            // therefore decides only between equal priorities.
            score = (p * 5 + 50) * 2;
        }
        if (score != 0 && s->state != kSectionLoaded && s->state != kSectionActive)
            score += 1;
        if (score > best) {
            best = score;
            victim = s;
        }
    }
    return victim;
}

// Takes a section off the needed list to free its memory and remembers it for RestoreDropped. A
// section whose read is running keeps its block, because the read still writes there; with
// neededMask at 0 it ends up as a cached section.
void TrackStreamer::DropSection(TrackSection* section)
{
    mDroppedBytes += section->size;
    if (int(mDropped.size()) < kMaxDropped)
        mDropped.push_back(section);
    else if (mDroppedBytes != 0 && !mDroppedFull) {
        // The flag keeps the message from repeating until RestoreDropped clears it.
        mDroppedFull = true;
        Refuse("dropped list is full (256 sections); further dropped sections are not restored in this load");
    }
    if (section->state == kSectionActive)
        DeactivateSection(section);
    else if (section->state == kSectionLoaded) {
        FreeSectionBlock(section);
        section->state = kSectionUnloaded;
        section->readFrame = 0;
        --mSectionsRead;
    } else if (section->state == kSectionAllocated) {
        FreeSectionBlock(section);
        section->group = nullptr;
        section->state = kSectionUnloaded;
    }
    section->neededMask = 0;
    RemoveNeeded(section);
}

void TrackStreamer::RestoreDropped()
{
    for (TrackSection* s : mDropped) {
        // A section that has become needed again is already in the list and must not be added
        // twice. The same test covers one that was dropped more than once, since its mask is set
        // the first time round.
        if (s->neededMask == 0) {
            if (int(mNeeded.size()) >= kMaxNeeded) {
                Refuse("needed list is full (517 sections); a dropped section is not restored");
                continue;
            }
            mNeeded.push_back(s);
        }
        s->neededMask |= 1;
    }
    mDropped.clear();
    mDroppedBytes = 0;
    mDroppedFull = false;
}

// ---- activation ----

void TrackStreamer::ActivateSection(TrackSection* section)
{
    // Hands the section's data to the chunk loaders and makes it active. An empty section becomes
    // active without any chunk call. mSectionsRead stays as it is, because it counts loaded and
    // active sections together.
    ++mSectionsActive;
    if (mHooks.sectionLoadingCount != nullptr)
        mHooks.sectionLoadingCount(1);
    char name[16];
    FormatSectionName(section->number, name, sizeof(name));
    if (section->block != nullptr && section->size != 0) {
        if (mHooks.loadChunks != nullptr)
            mHooks.loadChunks(section->block, section->size, name);
        else
            TrackDefaultLoadChunks(section->block, section->size, name);
    }
    section->residentSize = section->size;
    section->state = kSectionActive;
    section->readFrame = 0;
    if (mHooks.sectionLoadingCount != nullptr)
        mHooks.sectionLoadingCount(-1);
    // Runs last, so a callback already sees the section as active.
    CallSectionCallbacks(section->number, 1);
}

void TrackStreamer::DeactivateSection(TrackSection* section)
{
    // The stamp is set just for the duration of the chunk unload below and cleared right after it.
    section->unloadStamp = mHooks.chunkCounter != nullptr ? mHooks.chunkCounter() : 1;
    char name[16];
    FormatSectionName(section->number, name, sizeof(name));
    // The chunks must be unloaded before FreeSectionBlock, since the unloaders still get the
    // block's address and contents.
    if (section->block != nullptr && section->size != 0) {
        if (mHooks.unloadChunks != nullptr)
            mHooks.unloadChunks(section->block, section->size, name);
        else
            TrackDefaultUnloadChunks(section->block, section->size, name);
    }
    section->unloadStamp = 0;
    --mSectionsActive;
    ++mCycleDeactivations;
    FreeSectionBlock(section);
    section->state = kSectionUnloaded;
    section->readFrame = 0;
    --mSectionsRead;
    // Callbacks for the unload run once the block is gone and the counters are settled, so they
    // must not expect the section's data.
    CallSectionCallbacks(section->number, 0);
}

// ---- reads ----

void TrackStreamer::IssueRead(TrackSection* section)
{
    // Counted before the read is queued, because the completion can run inside the queue call and
    // takes the count down again.
    ++mReadsInFlight;
    mMaxReadsSeen = std::max(mMaxReadsSeen, mReadsInFlight);
    section->state = kSectionLoading;
    const char* file = mFileNames[section->fileIndex & 1];
    bool (*queue)(void*, const char*, uint32_t, uint32_t, void (*)(void*, bool), void*) =
        mHooks.queueRead != nullptr ? mHooks.queueRead : TrackDefaultQueueRead;
    void* into = section->block;
    uint32_t count = section->size;
    // Differing sizes mean the data is stored packed. It is read into a temporary buffer, which
    // ReadDone unpacks into the block and frees.
    if (section->storedSize != section->size) {
        section->readBuffer = static_cast<uint8_t*>(bMallocCore(section->storedSize == 0 ? 16 : section->storedSize,
                                                                "track section read", 0, kHeapFlags));
        into = section->readBuffer;
        count = section->storedSize;
    }
    if (into == nullptr) {
        TrackStreamerAccess::FailRead(*this, section, true);
        return;
    }
    auto* context = new TrackReadContext{this, section, nullptr};
    // A false result means the completion will not be called, so the context is freed and the
    // failure handled here. After a true result the context belongs to the completion.
    if (!queue(into, file, section->fileOffset, count, TrackSectionReadDone, context)) {
        delete context;
        TrackStreamerAccess::FailRead(*this, section, true);
    }
}

void TrackStreamer::IssueGroupRead(TrackReadGroup* group)
{
    // One read fills the blocks of all members, so it counts as a single read. This works because
    // AllocationPass placed the members at their file offsets from a common base; the data goes
    // straight into the blocks with no unpacking.
    ++mReadsInFlight;
    mMaxReadsSeen = std::max(mMaxReadsSeen, mReadsInFlight);
    TrackSection* first = nullptr;
    for (TrackReadGroup::Member& m : group->members) {
        m.section->state = kSectionLoading;
        if (m.offset128 == 0)
            first = m.section;
    }
    if (first == nullptr)
        first = group->members.front().section;
    bool (*queue)(void*, const char*, uint32_t, uint32_t, void (*)(void*, bool), void*) =
        mHooks.queueRead != nullptr ? mHooks.queueRead : TrackDefaultQueueRead;
    auto* context = new TrackReadContext{this, nullptr, group};
    if (!queue(first->block, mFileNames[first->fileIndex & 1], group->fileOffset, group->totalSize, TrackSectionReadDone,
               context)) {
        delete context;
        --mReadsInFlight;
        for (TrackReadGroup::Member& m : group->members)
            TrackStreamerAccess::FailRead(*this, m.section, false);
    }
}

void TrackStreamer::OnReadComplete(TrackSection* section)
{
    section->state = kSectionLoaded;
    section->residentSize = section->size;
    --mReadsInFlight;
    ++mSectionsRead;
    section->readFrame = CurrentFrame();
    // A section that is no longer needed stays loaded as a cached copy, which FreeOldestCached may
    // take later.
    if (section->neededMask != 0)
        ActivateSection(section);
    EstimateLoadSeconds();
}

void TrackStreamer::OnGroupReadComplete(TrackReadGroup* group)
{
    // OnReadComplete takes off one read per member, but the group was counted once. With 4
    // members, 3 are added here and 4 taken off, which ends the single read.
    mReadsInFlight += int(group->members.size()) - 1;
    // Membership is cleared for all members before the first one completes, because completing can
    // activate a section and run callbacks.
    for (TrackReadGroup::Member& m : group->members)
        m.section->group = nullptr;
    for (TrackReadGroup::Member& m : group->members)
        OnReadComplete(m.section);
}

void TrackStreamer::IssueReads()
{
    // Work left over from the last call gets one round even when the read limit is reached, so
    // loaded sections are still activated.
    const bool backlogOnEntry = mBacklog;
    mBacklog = false;
    bool first = true;
    while (mReadsInFlight < kMaxReadsInFlight || (first && backlogOnEntry)) {
        first = false;
        TrackSection* pick = nullptr;
        int32_t pickKey = 0;
        for (TrackSection* s : mNeeded) {
            if (s->state != kSectionAllocated)
                continue;
            // The lowest key is read first. The -1 puts group members ahead of any section with a
            // loadKey of 0 or more.
            const int32_t key = s->group != nullptr ? -1 : s->loadKey;
            if (pick == nullptr || key < pickKey) {
                pick = s;
                pickKey = key;
            }
        }
        const uint64_t start = NowNs();
        for (size_t i = 0; i < mNeeded.size(); ++i) {
            TrackSection* s = mNeeded[i];
            if (s->state != kSectionLoaded)
                continue;
            // The budget starts anew in each round of the outer loop. Once it is spent, the
            // backlog flag keeps the stage open and ends the loop after at most one more read is
            // issued.
            if (NowNs() - start > kActivationBudgetNs) {
                mBacklog = true;
                break;
            }
            ActivateSection(s);
        }
        if (pick == nullptr)
            return;
        if (mReadsInFlight >= kMaxReadsInFlight)
            return; // the ten reads stay the limit even for a backlog round
        if (pick->group != nullptr)
            IssueGroupRead(pick->group);
        else
            IssueRead(pick);
        if (mBacklog)
            return;
    }
}

// Deactivates active sections that are no longer needed, without leaving a texture number bare.
// While reading, non-texture sections go at once, but a texture section goes only when another
// letter with the same number is active and needed: an old W 120 waits for Y 120.
void TrackStreamer::RetireTextureSections(bool readingStage)
{
    // The letter wanted for each texture number: from the active needed U/W/X/Y sections (in
    // stage 1 from every needed one).
    char wanted[1000] = {};
    const bool all = mStage == kAllocFull20;
    for (const TrackSection* s : mNeeded) {
        const char letter = SectionLetter(s->number);
        if (!IsTextureSectionLetter(letter))
            continue;
        if (all || s->state == kSectionActive)
            wanted[SectionSubNumber(s->number)] = letter;
    }
    int retired = 0;
    bool any = false;
    for (TrackSection& s : mSections) {
        if (s.state != kSectionActive || s.neededMask != 0)
            continue;
        const char letter = SectionLetter(s.number);
        const int sub = SectionSubNumber(s.number);
        bool retire = false;
        if (readingStage)
            retire = !IsTextureSectionLetter(letter) || (sub != 0 && wanted[sub] != 0 && wanted[sub] != letter);
        else if (mStage == kAllocFull20)
            retire = IsTextureSectionLetter(letter) && wanted[sub] == 0;
        else
            retire = IsTextureSectionLetter(letter) && sub != 0 && wanted[sub] != 0 && wanted[sub] != letter;
        if (!retire)
            continue;
        DeactivateSection(&s);
        any = true;
        // At most six per call, which spreads the cost of unloading over several calls while reads
        // go on.
        if (readingStage && ++retired == 6)
            break;
    }
    if (any && !readingStage)
        mSkipNextService = true;
}

// ---- the stage machine ----

void TrackStreamer::Service()
{
    // Drives loading one step further on each call. Reading stages issue reads and activate
    // sections; allocation stages find memory for the next reads. The loop lets stages with
    // nothing to do pass within one call, up to 64 rounds.
    ++mOwnFrame;
    for (int guard = 0; guard < 64; ++guard) {
        if (mSkipNextService) {
            mSkipNextService = false;
            return;
        }
        if (mStage == kLoadingIdle) {
            ++mIdleCalls;
            // From the 11th idle call on, if reduced textures are in use, nobody borrows memory
            // and the speed is low enough, the sections are chosen again.
            if (mIdleCalls > 10 && mReducedTexturesUsed && !mForceReducedTextures && !mBorrowed &&
                SpeedOf(mPositions[0]) < kUpgradeSpeed) {
                mIdleCalls = 0;
                UpdateCurrentSections();
                SwitchSections();
            }
            return;
        }
        mIdleCalls = 0;
        if (mStage % 2 == 0) {
            IssueReads();
            if (mStage == kLoadReduced || mStage == kLoadRegular)
                RetireTextureSections(true);
            // A reading stage ends only when no read is running and no activation is left over. If
            // the allocation pass stopped early, control goes back one stage: kAllocRegular and
            // kLoadRegular alternate until a pass gets through the whole list.
            if (mReadsInFlight == 0 && !mBacklog) {
                if (!mMoreToAllocate) {
                    if (mStage == kLoadRegular) {
                        FinishLoading();
                        return;
                    }
                    // With reduced textures the 40 to 100 percent stages are skipped.
                    if (mStage == kLoadFull20 && mReducedTexturesUsed)
                        mStage = kAllocReduced;
                    else
                        ++mStage;
                } else {
                    --mStage;
                }
                if (mHooks.setPriorityGate != nullptr)
                    mHooks.setPriorityGate(mStage == kLoadRegular ? 0 : 5);
                mBacklog = false;
            }
        }
        // Still reading, or reads are pending: allocation must wait, because AllocationCycle may
        // free and move around section memory.
        if (mStage % 2 == 0 || mReadsInFlight > 0 || mBacklog)
            return;
        if (mStage <= kAllocReduced) {
            RetireTextureSections(false);
            if (mSkipNextService)
                return;
        }
        // The hold brackets the whole cycle, so the assets are refreshed once afterwards, and only
        // if a section was deactivated, rather than for each one.
        if (mHooks.holdAssetRefresh != nullptr)
            mHooks.holdAssetRefresh(true);
        const bool finished = AllocationCycle();
        if (mHooks.holdAssetRefresh != nullptr)
            mHooks.holdAssetRefresh(false);
        if (mCycleDeactivations > 0 && mHooks.refreshAfterAssetChange != nullptr)
            mHooks.refreshAfterAssetChange();
        if (!finished)
            return;
        ++mStage;
        if (mHooks.setPriorityGate != nullptr)
            mHooks.setPriorityGate(mStage == kLoadRegular ? 0 : 5);
        mBacklog = false;
        // Sections dropped to make room for textures return to the needed list here, in time for
        // the regular stage to allocate them.
        if (mStage == kLoadReduced)
            RestoreDropped();
    }
}

bool TrackStreamer::IsLoadingDone()
{
    if (mStage != kLoadingIdle || mReadsInFlight > 0)
        return false;
    // Needed sections that are allocated, being read or loaded hold this up. Failed and unloaded
    // ones do not, so a section that found no memory cannot keep the caller waiting.
    for (const TrackSection* s : mNeeded)
        if (s->state != kSectionActive && !s->failed && !s->readFailed && s->state != kSectionUnloaded)
            return false;
    return mPool == nullptr || !mPool->HasPendingForeignLoads();
}

// Blocks the caller and runs the stage machine and the file queue by hand. With the default pause
// of 8 ms, the limit of 20000 rounds comes to at least 160 seconds.
void TrackStreamer::FlushLoading()
{
    for (int round = 0; !IsLoadingDone(); ++round) {
        if (round == kMaxFlushRounds) {
            Refuse("loading did not finish; FlushLoading gives up");
            return;
        }
        Service();
        if (mHooks.serviceQueuedFiles != nullptr)
            mHooks.serviceQueuedFiles();
        else
            ServiceQueuedFiles();
        if (mHooks.sleepMs != nullptr)
            mHooks.sleepMs(8);
        else
            host::WaitUntilNanoseconds(host::NowNanoseconds() + 8'000'000);
    }
}

void TrackStreamer::FinishLoading()
{
    // The stage must be idle before the queue runs, because MakeSpace calls FlushLoading, which
    // would otherwise enter Service again.
    mStage = kLoadingIdle;
    mJump = false;
    if (mHooks.refreshSky != nullptr)
        mHooks.refreshSky();
    std::vector<WhenIdle> queue;
    // The list is swapped out first, so calls queued while it runs go into a fresh mWhenIdle and
    // wait for the next finish. Functions are handed on as deferred callbacks, after any
    // space-making queued ahead of them.
    queue.swap(mWhenIdle);
    for (const WhenIdle& w : queue) {
        if (w.makeSpace)
            MakeSpace(w.size, true);
        else if (w.function != nullptr) {
            if (mHooks.addDeferredCallback != nullptr)
                mHooks.addDeferredCallback(w.function, w.argument);
            else
                AddDeferredCallback(w.function, w.argument, false);
        }
    }
}

// ---- memory for others ----

void* TrackStreamer::Allocate(uint32_t size, const char* name, uint32_t alignmentOffset)
{
    // Keeps bits 2 to 12 of the value and moves them into the flag word: 16 becomes 0x200000, and
    // 18 gives the same because its low bits are masked off.
    const uint32_t alignment = (alignmentOffset & 0x1ffc) << 17;
    uint32_t flags = kHeapFlags;
    // The pool flags are chosen only when one free pool block can hold the request; otherwise the
    // heap flags are used.
    if (mPool != nullptr && mPool->GetLargestFreeBlock() >= size)
        flags = kPoolFirstFitFlags;
    mBorrowableStale = true;
    return bMallocCore(size, name, 0, flags | alignment);
}

void TrackStreamer::Free(void* block)
{
    mBorrowableStale = true;
    bFree(block);
}

// Finishes loading, then frees cached sections and, if allowed, needed ones. The loop goes by
// total free bytes but the result by the largest single block, so it can be false even though
// enough bytes are free.
bool TrackStreamer::MakeSpace(uint32_t size, bool allowUnload)
{
    FlushLoading();
    if (mPool == nullptr)
        return false;
    while (size > mPool->GetFreeBytes()) {
        if (FreeOldestCached() != 0)
            continue;
        if (!allowUnload)
            break;
        TrackSection* victim = ChooseVictim();
        if (victim == nullptr)
            break;
        DropSection(victim);
    }
    return mPool->GetLargestFreeBlock() >= size;
}

void TrackStreamer::MakeSpaceWhenIdle(uint32_t size, TrackIdleFunction callback, void* argument)
{
    if (IsLoadingDone()) {
        MakeSpace(size, true);
        if (callback != nullptr)
            callback(argument);
        return;
    }
    // The request and its callback take two neighbouring entries so that space is made first. With
    // 5 of 6 entries in use, a request with a callback does not fit and is carried out at once,
    // waiting for loading to finish.
    const size_t need = callback != nullptr ? 2 : 1;
    if (mWhenIdle.size() + need > size_t(kMaxWhenIdle)) {
        Refuse("when-idle queue is full (6 calls); MakeSpaceWhenIdle runs now");
        MakeSpace(size, true);
        if (callback != nullptr)
            callback(argument);
        return;
    }
    mWhenIdle.push_back({nullptr, nullptr, size, true});
    if (callback != nullptr)
        mWhenIdle.push_back({callback, argument, 0, false});
}

// Does not run the function at once even if the streamer is idle; it waits for the next
// FinishLoading. False means it was not queued and will not be called.
bool TrackStreamer::QueueWhenIdle(TrackIdleFunction function, void* argument)
{
    if (function == nullptr)
        return false;
    if (int(mWhenIdle.size()) >= kMaxWhenIdle) {
        Refuse("when-idle queue is full (6 calls); the call is refused");
        return false;
    }
    mWhenIdle.push_back({function, argument, 0, false});
    return true;
}

void TrackStreamer::SetMemoryBorrower(const char* name)
{
    // While this is set, Service does not start the idle upgrade from reduced textures. The name
    // is copied, and cut if it is longer than the buffer.
    mBorrowed = true;
    std::snprintf(mBorrower, sizeof(mBorrower), "%s", name != nullptr ? name : "");
}

void TrackStreamer::ClearMemoryBorrower()
{
    mBorrowed = false;
    mBorrower[0] = '\0';
}

uint32_t TrackStreamer::GetBorrowableBytes()
{
    if (mPool == nullptr)
        return 0;
    // The block list is walked only after a change; otherwise the stored result is returned.
    if (mBorrowableStale || mPool->IsChanged()) {
        uint64_t foreign = 0;
        // Only used blocks without an owner are subtracted. Section blocks carry their section as
        // owner and count as borrowable, like free space: a pool of 1000 bytes with 300 foreign
        // ones gives 700.
        for (const TSMemoryBlock* b = mPool->FirstBlock(); b != nullptr; b = b->next)
            if (b->used && b->owner == nullptr)
                foreign += b->size;
        mBorrowable = uint32_t(mPool->GetSize() - std::min<uint64_t>(foreign, mPool->GetSize()));
        mBorrowableStale = false;
        mPool->ClearChanged();
    }
    return mBorrowable;
}
