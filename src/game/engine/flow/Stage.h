#pragma once
// Game-flow stages: small steps of a long phase (boot, loading a track) that run across frames.
// A stage queues itself in a sequencer when it is constructed: in its parent's child sequencer,
// or in the one global sequencer for a top-level stage. Each run of a sequencer begins the front
// stage once, runs its children, polls IsDone, and on true removes the stage, ends it and deletes
// it, then goes on with the next stage in the same run; it stops at the first stage not done.
//
// Stages, sequencers and sequencer blocks come from the small-block allocator and go back to it
// with their own size. Main thread only.
#include "game/engine/Seam.h"

#include <cstddef>
#include <cstdint>

namespace GameFlow {

class Stage;

// A first-in first-out queue of stages kept in blocks of 64 pointers reached through a map of
// block pointers (8 entries at first, doubled when full). A block is returned as soon as the front
// moves past its end.
class StageSequencer {
public:
    static constexpr uint32_t kBlockEntries = 64;
    static constexpr uint32_t kInitialMapEntries = 8;

    // An empty sequencer with an 8-entry map and both flags clear.
    StageSequencer();
    // Deletes the stages still queued (without ending them) and returns the blocks and the map.
    ~StageSequencer();
    StageSequencer(const StageSequencer&) = delete;
    StageSequencer& operator=(const StageSequencer&) = delete;

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block, std::size_t size) noexcept;

    // Runs the sequencer: true when it ran empty, false when it stopped at a stage not done (or
    // was asked to run while already running, which is refused with a diagnostic).
    bool Run();

    // Appends a stage; false when no block could be had (the stage is then not queued).
    bool Push(Stage* stage);
    bool IsEmpty() const { return mCount == 0; }
    uint32_t Count() const { return mCount; }
    Stage* Front() const;

    // Blocks held and map entries; for tests.
    uint32_t BlockCount() const { return mTail - mHead; }
    uint32_t MapEntries() const { return mMapEntries; }

    bool begun = false;   // the front stage has been begun
    bool running = false; // Run is executing on this sequencer

private:
    void PopFront();
    bool GrowMap();

    Stage*** mMap = nullptr;
    uint32_t mMapEntries = 0;
    uint32_t mHead = 0;  // map index of the front block
    uint32_t mTail = 0;  // one past the map index of the back block
    uint32_t mFront = 0; // index of the front stage in the front block
    uint32_t mBack = 0;  // next free index in the back block
    uint32_t mCount = 0;
};

class Stage {
public:
    // Queues the stage: behind the parent's children (the child sequencer is made with the first
    // child), or in the global sequencer when `parent` is null.
    Stage(const char* name, Stage* parent);
    // Destroys the child sequencer, if any.
    virtual ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    // Called once, when the stage first reaches the front of its sequencer.
    virtual void Begin() {}
    // Polled while the stage is at the front; true lets the sequencer move on.
    virtual bool IsDone() { return true; }
    // Called once, after the stage left its sequencer and before it is deleted.
    virtual void End() {}

    // Stage storage comes from the small-block allocator; null leaves nothing constructed.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block, std::size_t size) noexcept;

    const char* GetName() const { return mName; }
    Stage* GetParent() const { return mParent; }
    StageSequencer* GetChildren() const { return mChildren; }

    // True while this stage is the begun front stage of its sequencer.
    bool IsCurrent() const;

private:
    const char* mName;
    StageSequencer* mChildren = nullptr;
    Stage* mParent;
};

// Creates the global sequencer (empty, 8-entry map, flags clear) when it does not exist yet.
StageSequencer* CreateGlobalSequencer();
// The global sequencer, or null before it is created.
StageSequencer* GetGlobalSequencer();
// Deletes the global sequencer and every stage still queued in it, without ending them. The game
// never calls it; tests and a clean exit do.
void DestroyGlobalSequencer();
// Runs the global sequencer once; true when it ran empty (also when it does not exist).
bool RunStages();

// The end of a stage's wait on a neighbour subsystem: `reached`, or at once when the subsystem is
// absent (nothing is installed behind its seam), since nothing would ever report it.
template <class Interface>
bool ReachedOrAbsent(bool reached)
{
    return reached || !Seam<Interface>::Installed();
}

} // namespace GameFlow
