#pragma once
// The runtime-wide lists of the animation targets, made at start-up with the start-up sizes and
// destroyed at shutdown: the instances placed during an update (started after each action run
// and each pass of the action queue), the delayed-release list of instances removed from a
// display list while still referenced elsewhere (let go of around each pass), and the visible
// buttons with their world matrices that pointer hit tests read.
#include <cstdint>

class MoxButtonInstanceList;
class MoxCIH;
class MoxValue;

class MoxDelayedReleaseList {
public:
    MoxDelayedReleaseList() = default;
    ~MoxDelayedReleaseList() { Destroy(); }
    MoxDelayedReleaseList(const MoxDelayedReleaseList&) = delete;
    MoxDelayedReleaseList& operator=(const MoxDelayedReleaseList&) = delete;

    bool Create(int32_t capacity);
    void Destroy();
    // Takes a reference and the in-list mark; an instance already marked is not added again (its
    // slot is not known: -1). A full list is processed first. Returns the slot.
    int32_t Add(MoxCIH* instance);
    // Lets go of every entry: an instance the list alone holds is freed; one still held elsewhere
    // gives up its references and its instance (it can run nothing more) and the list's
    // reference, so the collector frees it with whatever still points at it.
    void Process();
    bool Contains(const MoxValue* value) const;
    int32_t GetCount() const;
    int32_t GetCapacity() const { return mnCapacity; }
    void MarkReferences() const;

private:
    MoxCIH** mpEntries = nullptr;
    int32_t mnCapacity = 0;
    int32_t mnEnd = 0; // one past the last slot used
};

// Start-up (the new-instance list and the delayed-release list, both `maxNewMovieClips` long,
// installed for the display lists and the action queue, and the visible-button list) and
// shutdown.
bool MoxInitAnimationStatics(int32_t maxNewMovieClips, int32_t maxButtonInstances);
void MoxShutdownAnimationStatics();
MoxDelayedReleaseList* MoxGetDelayedReleaseList();
// The visible buttons with their world matrices, as last drawn (null outside a started runtime).
MoxButtonInstanceList* MoxGetButtonInstanceList();
// Puts an instance on the delayed-release list (nothing before start-up). Returns the slot or -1.
int32_t MoxAddToDelayedReleaseList(MoxCIH* instance);
// Starts every instance on the new-instance list and empties it.
void MoxProcessNewInstances();
// Lets go of the delayed-release list's entries.
void MoxProcessDelayedReleaseList();
// Reports the lists' references to the collector's visitor.
void MoxMarkAnimationStatics();
