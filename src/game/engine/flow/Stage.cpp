/*
 * Runs stages first in, first out, where a stage may hold a nested queue of children that must
 * finish before it is asked whether it is done. Constructing a stage queues it on its parent, or
 * on the global sequencer without one, and the sequencer deletes what it holds. Run is meant to be
 * called repeatedly: the front stage and the begun flag keep its place between calls. Stage
 * pointers sit in fixed-size blocks reached through a growable map.
 */
#include "game/engine/flow/Stage.h"

#include "game/core/memory/FastMem.h"
#include "host/DebugOutput.h"

#include <cstdio>
#include <cstring>

namespace GameFlow {
namespace {

constexpr const char* kStageTag = "GameFlow::Stage";
constexpr const char* kSequencerTag = "GameFlow::StageSequencer";
constexpr const char* kBlockTag = "GameFlow::StageSequencer block";

StageSequencer* gGlobal = nullptr;

} // namespace

// ---- StageSequencer ----

void* StageSequencer::operator new(std::size_t size) noexcept
{
    return gFastMem.Alloc(size, kSequencerTag);
}

void StageSequencer::operator delete(void* block, std::size_t size) noexcept
{
    if (block != nullptr)
        gFastMem.Free(block, size, kSequencerTag);
}

StageSequencer::StageSequencer()
{
    GrowMap(); // without memory the map is made with the first stage instead
}

StageSequencer::~StageSequencer()
{
    while (mCount != 0) {
        Stage* stage = Front();
        PopFront();
        delete stage;
    }
    // Emptying the queue can leave a partly read block in the map, because PopFront frees a block
    // only once its last slot is read.
    for (uint32_t i = mHead; i < mTail; ++i)
        gFastMem.Free(mMap[i], kBlockEntries * sizeof(Stage*), kBlockTag);
    if (mMap != nullptr)
        gFastMem.Free(mMap, mMapEntries * sizeof(Stage**), kBlockTag);
}

Stage* StageSequencer::Front() const
{
    return mCount == 0 ? nullptr : mMap[mHead][mFront];
}

bool StageSequencer::GrowMap()
{
    if (mMap != nullptr && mHead > 0) {
        // Room at the start of the map: move the block pointers down.
        const uint32_t used = mTail - mHead;
        // With mHead 3 and mTail 8, the five live pointers move to slots 0 to 4 and mTail becomes
        // 5, so nothing is allocated.
        std::memmove(mMap, mMap + mHead, used * sizeof(Stage**));
        mHead = 0;
        mTail = used;
        return true;
    }
    const uint32_t entries = mMap == nullptr ? kInitialMapEntries : mMapEntries * 2;
    auto** map = static_cast<Stage***>(gFastMem.Alloc(entries * sizeof(Stage**), kBlockTag));
    if (map == nullptr)
        return false;
    if (mMap != nullptr) {
        std::memcpy(map, mMap + mHead, (mTail - mHead) * sizeof(Stage**));
        gFastMem.Free(mMap, mMapEntries * sizeof(Stage**), kBlockTag);
    }
    mTail -= mHead;
    mHead = 0;
    mMap = map;
    mMapEntries = entries;
    return true;
}

bool StageSequencer::Push(Stage* stage)
{
    if (mTail == mHead || mBack == kBlockEntries) {
        // The map slot is secured before the block is allocated, so failure of either leaves the
        // queued stages and their order untouched.
        if ((mMap == nullptr || mTail == mMapEntries) && !GrowMap())
            return false;
        auto** block = static_cast<Stage**>(gFastMem.Alloc(kBlockEntries * sizeof(Stage*), kBlockTag));
        if (block == nullptr)
            return false;
        if (mTail == mHead)
            mFront = 0;
        mMap[mTail++] = block;
        mBack = 0;
    }
    mMap[mTail - 1][mBack++] = stage;
    ++mCount;
    return true;
}

void StageSequencer::PopFront()
{
    if (mCount == 0)
        return;
    --mCount;
    if (++mFront == kBlockEntries) {
        gFastMem.Free(mMap[mHead], kBlockEntries * sizeof(Stage*), kBlockTag);
        ++mHead;
        mFront = 0;
        if (mHead == mTail) {
            mHead = mTail = 0;
            mBack = 0;
        }
    }
}

bool StageSequencer::Run()
{
    if (running) {
        char text[160];
        std::snprintf(text, sizeof text, "GameFlow: stage sequencer run again while running (front %s)\n",
                      mCount != 0 ? Front()->GetName() : "none");
        host::DebugOutput(text);
        return false;
    }
    running = true;
    while (mCount != 0) {
        Stage* stage = Front();
        if (!begun) {
            begun = true;
            stage->Begin();
        }
        // Children are looked up after Begin, so a stage can queue them there. An unfinished child
        // ends this call with begun still set, so the next Run resumes without a second Begin.
        if (StageSequencer* children = stage->GetChildren()) {
            if (!children->Run()) {
                running = false;
                return false;
            }
        }
        if (!stage->IsDone()) {
            running = false;
            return false;
        }
        // Popping before End means a stage queued by End joins behind the remaining ones, and
        // Front no longer returns the stage about to be deleted.
        PopFront();
        stage->End();
        delete stage;
        begun = false;
    }
    running = false;
    return true;
}

// ---- Stage ----

void* Stage::operator new(std::size_t size) noexcept
{
    // Because this operator is noexcept, a null result makes the new expression yield null without
    // running the constructor.
    return gFastMem.Alloc(size, kStageTag);
}

void Stage::operator delete(void* block, std::size_t size) noexcept
{
    if (block != nullptr)
        gFastMem.Free(block, size, kStageTag);
}

Stage::Stage(const char* name, Stage* parent) : mName(name), mParent(parent)
{
    StageSequencer* sequencer = nullptr;
    if (parent != nullptr) {
        if (parent->mChildren == nullptr) {
            parent->mChildren = new StageSequencer();
        }
        sequencer = parent->mChildren;
    } else {
        sequencer = CreateGlobalSequencer();
    }
    // The stage is queued from the base constructor, before a derived constructor body has run, so
    // the sequencer must not run until construction completes.
    if (sequencer == nullptr || !sequencer->Push(this)) {
        char text[160];
        std::snprintf(text, sizeof text, "GameFlow: stage %s could not be queued\n", name ? name : "(unnamed)");
        host::DebugOutput(text);
    }
}

Stage::~Stage()
{
    delete mChildren;
}

bool Stage::IsCurrent() const
{
    const StageSequencer* sequencer = mParent != nullptr ? mParent->mChildren : gGlobal;
    return sequencer != nullptr && sequencer->begun && sequencer->Front() == this;
}

// ---- the global sequencer ----

StageSequencer* CreateGlobalSequencer()
{
    if (gGlobal == nullptr)
        gGlobal = new StageSequencer();
    return gGlobal;
}

StageSequencer* GetGlobalSequencer()
{
    return gGlobal;
}

void DestroyGlobalSequencer()
{
    StageSequencer* global = gGlobal;
    // Cleared first, so stage destructors that ask for the global sequencer get null, not the one
    // being destroyed.
    gGlobal = nullptr;
    delete global;
}

bool RunStages()
{
    // No global sequencer counts as finished.
    return gGlobal == nullptr || gGlobal->Run();
}

} // namespace GameFlow
