#pragma once
// Frame jumps. Going to a frame other than the next one does not replay the frames' commands on
// the live display list: the PlaceObject2 and RemoveObject2 controls of a range of frames are
// first folded into a depth-sorted state of what should stand at each depth, and the owner's
// display list is then rebuilt against that state in one pass: unchanged instances stay, moved
// ones are adjusted, ones placed by a different control are replaced, ones that are gone are
// removed and new ones are placed. Script-created instances (depth 16384 and above) are never
// touched.
#include "packages/mox/player/MoxAnimation.h"

#include <cstdint>

class MoxCIH;
class MoxNativeHash;

// What a folded PlaceObject2 says about its depth. The matrix, colour and clip actions point
// into the records they were taken from (not owned).
struct MoxControlInfo {
    MoxCharacter* pCharacter = nullptr;           // null when the control names none
    const MoxMatrix2x3* pMatrix = nullptr;         // null: the control carries none
    const MoxPlaceObject2* pColour = nullptr;      // the record whose colour words apply
    const MoxPlaceObject2* pClipActions = nullptr; // the record holding the clip actions
    float fRatio = 0.0f;
    uint32_t nFlags = 0;
    int32_t nFrame = 0;      // the frame in which the control was met
    int32_t nClipDepth = -1; // sign-extended from the record's 16 bits
};

class MoxDisplayListState {
public:
    struct DisplayListItem {
        const MoxControl* pControl = nullptr; // null only for the sentinel
        MoxControlInfo* pControlInfo = nullptr; // PlaceObject2 items only (owned)
        int32_t nDepth = 0;
        DisplayListItem* next = nullptr;
        DisplayListItem* previous = nullptr;
        ~DisplayListItem();
        static void* operator new(size_t size) noexcept;
        static void operator delete(void* block, size_t size);
    };

    explicit MoxDisplayListState(MoxCIH* owner);
    ~MoxDisplayListState();
    MoxDisplayListState(const MoxDisplayListState&) = delete;
    MoxDisplayListState& operator=(const MoxDisplayListState&) = delete;
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block, size_t size);

    // previous = the last item shallower than depth (at least the sentinel); item = the next one
    // when it sits at depth, else null.
    void FindStateItem(int32_t depth, DisplayListItem** previous, DisplayListItem** item) const;
    // Links an item at its depth, destroying an item already there.
    void AddItem(DisplayListItem* item);
    void InsertStateItem(DisplayListItem* previous, DisplayListItem* item);
    void RemoveStateItem(DisplayListItem* item);

    // Folds one frame's controls of the owner's timeline into the state. The owner's current
    // frame must be that frame.
    void AccumulateFrame(int32_t frame);
    // Rebuilds the owner's display list against the state. With keepUnlisted (a forward jump)
    // instances that no folded control mentions stay; without, they are removed.
    void Rebuild(MoxNativeHash* hash, bool keepUnlisted);

    DisplayListItem* First() const { return mpSentinel ? mpSentinel->next : nullptr; }
    MoxCIH* GetOwner() const { return mpOwner; }

private:
    MoxCIH* PlaceFromState(MoxNativeHash* hash, DisplayListItem* item);
    void ReplaceFromState(MoxNativeHash* hash, MoxCIH* existing, DisplayListItem* item);
    // Places every PlaceObject2 item from `from` that lies shallower than `depth` (all for
    // INT32_MAX); returns the first item not placed.
    DisplayListItem* PlaceShallower(MoxNativeHash* hash, DisplayListItem* from, int32_t depth);

    DisplayListItem* mpSentinel = nullptr;
    MoxCIH* mpOwner = nullptr; // not counted
};

// The timeline of a sprite or loaded-movie handle, or null.
MoxMovie* MoxGetTimeline(MoxCIH* clip);

// Fills a character's empty owning-file reference before it is placed from `owner`'s timeline:
// from the import entry when the owner's movie imports that ID, else from the owner's movie.
void MoxFillCharacterFile(MoxCIH* owner, MoxCharacter* character, int32_t characterId);

// The timeline's go-to (0-based): nothing for the empty handle, a frame outside the timeline or
// the current frame; the next frame runs its controls; any other frame folds the frames from the
// start (frame 0 when the first frame is still pending or going backward, else the current
// frame) through the target and rebuilds the display list. The target frame becomes the action
// frame and its actions are queued.
void MoxGotoFrame(MoxCIH* clip, int32_t frame);
