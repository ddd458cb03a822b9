#pragma once
// The character-instance handle: the script value standing for one instance on a display list
// (a movie clip, a loaded movie's root clip, a level, a button, a text field, a shape...). The
// handle owns its character instance, names it, and is itself the node of its parent's display
// list: the list links handles intrusively through their previous and next pointers and holds a
// counted reference to each. The handle holds a counted reference to its parent.
#include "packages/mox/player/MoxCharacterInst.h"
#include "packages/mox/script/MoxValue.h"
#include "packages/mox/script/string/QvString.h"

#include <cstdint>

struct MoxCharacter;

struct MoxBounds;
class MoxCIH : public MoxValueGC {
public:
    enum MoxCIHState : uint32_t {
        MoxCIHState_Normal = 0,
        MoxCIHState_Zombie = 1,
        MoxCIHState_RemovedWithReferences = 2,
        MoxCIHState_AwaitingMovie = 3,
    };
    // State word bits.
    static constexpr uint32_t kScriptControlled = 1u << 0;
    static constexpr uint32_t kStateShift = 1;
    static constexpr uint32_t kStateMask = 3u << kStateShift;
    static constexpr uint32_t kExtendedClass = 1u << 3;
    static constexpr uint32_t kInConstructor = 1u << 4;
    static constexpr uint32_t kInRemList = 1u << 5;
    static constexpr uint32_t kNeedsUpdate = 1u << 6;
    static constexpr uint32_t kExtRefShift = 9; // bits 9-24

    // A handle with a new instance for the character (a level-type instance for none). The
    // handle starts unreferenced and unqueued: the display list that links it takes the first
    // reference.
    MoxCIH(MoxCharacter* character, MoxCIH* parent);
    ~MoxCIH() override;
    // Handles come from the collected-value allocator, which learns their size first.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block, size_t size);

    void AddRef() override;
    void Release() override;
    MoxNativeHash* GetNativeHash() override;
    bool ContainsNativeHashVirtual() override { return GetNativeHash() != nullptr; }
    bool IsExtendedClass() override { return (mnState & kExtendedClass) != 0; }
    void SetExtendedClass(bool on) override;
    void ReleaseReferences() override;
    void DestroyGCPointers() override;
    void MarkReferences() override;
    // Built-in members: the transform and display properties, the timeline counters and the
    // name. Null (read) or false (write) leaves the name to the property hash.
    MoxValue* GetMember(const QvString& name) override;
    bool SetMember(const QvString& name, MoxValue* value) override;

    // The numeric properties by code (x, y, x-scale, y-scale, width, height, rotation, alpha,
    // the three add terms, visible, z, y-rotation, x-rotation); -1 and nothing for other codes.
    float GetProperty(int32_t code);
    void SetProperty(int32_t code, float value, bool scriptControl);

    const QvString& GetName() const { return mName; }
    void SetName(const QvString& name) { mName = name; }
    uint32_t GetCIHState() const { return (mnState & kStateMask) >> kStateShift; }
    void SetCIHState(uint32_t state) { mnState = (mnState & ~kStateMask) | ((state & 3u) << kStateShift); }
    bool IsScriptControlled() const { return (mnState & kScriptControlled) != 0; }
    void SetScriptControlled(bool on);
    bool IsInRemList() const { return (mnState & kInRemList) != 0; }
    void SetInRemList(bool on) { mnState = on ? (mnState | kInRemList) : (mnState & ~kInRemList); }
    bool NeedsUpdate() const { return (mnState & kNeedsUpdate) != 0; }
    uint32_t GetStateWord() const { return mnState; }
    bool isUndefined() const { return IsInvalid(); }

    // Placement frame: the frame of the parent's timeline at which the instance was placed,
    // -1 when none (a 14-bit signed field).
    int32_t GetPlacementFrame() const { return mnPlacementFrame; }
    void SetPlacementFrame(int32_t frame);

    MoxCIH* GetDisplayListPrevious() const { return mpPrev; }
    MoxCIH* GetDisplayListNext() const { return mpNext; }
    // The links may not change while the handle is on a removal list (reported).
    void SetDisplayListPrevious(MoxCIH* prev);
    void SetDisplayListNext(MoxCIH* next);
    MoxCIH* GetDisplayListParent() const { return mpParent; }
    // A new parent is referenced before the old one is released.
    void SetDisplayListParent(MoxCIH* parent);

    MoxCharacterInst* GetCharacterInst() const { return mpCharacterInst; }
    // Rebinds to another instance (a new level-type instance for null); with copyState the new
    // instance takes the old one's transform, colour, depth and property hash. The old instance
    // is released and deleted.
    void SetCharacterInst(MoxCharacterInst* instance, bool copyState);
    // Gives the instance up without deleting it (null afterwards).
    MoxCharacterInst* DetachCharacterInst();

    // Forwarders to the instance (a missing instance is reported).
    int32_t GetInstType() const;
    bool IsSpriteInstBase() const;
    bool IsButtonInst() const;
    bool IsDynamicTextInst() const;
    int16_t GetDepth() const;
    void SetDepth(int16_t depth);
    // The list a sprite, loaded movie or button owns, else null.
    MoxDisplayList* GetOwnDisplayList() const;

    // The sibling list this handle sits on: its parent's own list, or the root level list
    // (installed by the animation target) for a handle without a parent.
    MoxDisplayList* GetContainingList() const;

    // The instance's bounds in its parent's space (its own matrix applied, no ancestor's): the
    // shapes, static texts and text rectangles beneath it, leaving out masks, level instances
    // and undefined children. Nothing drawn gives 0, 0, 0, 0.
    void GetLocalBounds(MoxBounds& bounds) const;
    // The bounds on the stage (every ancestor's matrix applied); nothing drawn leaves the empty
    // accumulation start (x min and y min at the largest float, the maxima at its negative).
    void GetGlobalBounds(MoxBounds& bounds) const;

    // ---- Timeline flags, clip events, class binding and tree queries ----
    // Event flags (the clip-event bit layout) and the masks built from them.
    static constexpr uint32_t kEventLoad = 0x1, kEventEnterFrame = 0x2, kEventUnload = 0x4,
                              kEventInitialize = 0x200, kEventKeyPress = 0x20000, kEventConstruct = 0x40000;
    static constexpr uint32_t kHandlerEvents = 0xBFDFFu; // every event but Initialize and Construct
    static constexpr uint32_t kInputEventMask = 0xBFCF8u; // the mouse, key and button events
    static constexpr uint32_t kMouseEventMask = 0x9FC38u;

    // One played frame of the instance: a sprite or movie steps its timeline when playing (or
    // when its first frame waits and new clips defer their frames), fires EnterFrame and its
    // pending Load, and advances its children; a button advances its children. The result is
    // the needs-update bit: whether the handle still has per-frame work.
    bool Advance();
    // With `on` clear, or on a shape, text or the empty handle, the needs-update bit is cleared;
    // else it is set, and with `propagate` on each ancestor until one that has it.
    void SetNeedsUpdate(bool on, bool propagate);
    // The sprite-base instance's playing bit; setting it also marks the handle for updates.
    void SetPlaying(bool on);
    bool IsPlaying() const;
    // Shows the button records whose state flags meet the mask (a new mask only).
    void SetButtonState(uint32_t mask);
    // The sprite's clip-action mask or a handler mask on the handle's __proto__ chain meets the flags.
    bool HasClipEvent(uint32_t flags);
    bool HasMouseEvent() { return HasClipEvent(kMouseEventMask); }
    // Runs (Initialize, Unload, Construct) or queues the clip actions of the event, and with the
    // fallback the handler function named after it. True when something ran or was queued.
    bool FireClipEvent(uint32_t event, uint32_t key, bool fallback);
    // Gives a placed sprite or movie its prototype and runs the class registered for its export.
    void BindRegisteredClass();
    // Adds the events whose handler names resolve on the handle; true when an input event was added.
    bool RegisterHandlerEvents();
    bool IsVisibleInChain();
    bool IsAncestor(const MoxCIH* handle) const;
    MoxCIH* GetRootMovie();
    int32_t NestingLevel() const;
    // The depth of the ancestor at `level` (0 the root-most), -1 beyond the handle's own level.
    int32_t DepthAtLevel(int32_t level) const;
    bool IsAbove(const MoxCIH* other) const;
    bool HasContent();
    // Counts the instance (and with `recurse` its descendants) by type: loaded movie, sprite,
    // button, static text, dynamic text, morph, shape, custom control.
    void CountByType(int32_t counts[8], bool recurse);
    // Lets the first frame's init actions run again (a movie placed into a target anew).
    void RearmInitActions();

    // ---- Removal, masks and zombie movies ----
    // Taken off a display list: leaves the target's queues and sets, then Kill; a handle still
    // referenced elsewhere becomes undefined; one reference is released.
    void Unload(bool replace);
    // The loader's unload of a target that keeps its place on its parent's display list (a
    // movie is unloaded out of it): Unload, except that the handle is still linked by design.
    void UnloadInPlace();
    void Kill(bool replace);
    // Masks this clip with `mask` (a handle), or unmasks it (null).
    void SetMask(MoxValue* mask);
    MoxCIH* GetMask();
    // The count of this movie's functions held by other movies (signed 16 bits of the state).
    int32_t GetExternalReferenceCount() const { return int16_t(uint16_t(mnState >> kExtRefShift)); }
    void AddExternalReference();
    void ReleaseExternalReference();
    void DropPropertyHash();
    // Puts `newChild` in `oldChild`'s place on this handle's display list.
    void ReplaceChild(MoxCIH* newChild, MoxCIH* oldChild);

    // Handles alive now.
    static int32_t GetLiveCount();

private:
    void MarkNeedsUpdateUpwards();
    void UnloadCore(bool replace, bool staysListed);
    void SetExternalReferenceCount(int32_t count)
    {
        mnState = (mnState & ~(0xFFFFu << kExtRefShift)) | (uint32_t(uint16_t(count)) << kExtRefShift);
    }
    bool RegisterHandler(const QvString& name, int32_t index, MoxValue* value);

    QvString mName;
    uint32_t mnState = 0;
    int32_t mnPlacementFrame = -1;
    MoxCIH* mpPrev = nullptr;
    MoxCIH* mpNext = nullptr;
    MoxCIH* mpParent = nullptr; // counted
    MoxCharacterInst* mpCharacterInst = nullptr;
    float* mpRotation = nullptr; // the last script-written rotation
};

// The list of root levels: the one installed (tests), else the current animation target's; null
// without either.
void MoxSetRootLevelList(MoxDisplayList* list);
MoxDisplayList* MoxGetRootLevelList();
// The handle of level `number` (0..24) on the root level list, made (an empty level, a collector
// root) when the level has none; null without a root level list.
MoxCIH* MoxGetLevelHandle(int32_t number);

// Installs (or, with false, takes back) the answers the script engine and the render walk get
// about instance handles: type, level, parent, name, depth, colour transform, children, siblings
// and render items, all read from the real handles and display lists.
void MoxInstallHandleQueries(bool on);

// The one shared empty handle ("EmptyCIH"): no character (a level-type instance), no parent,
// never counted or freed while the runtime lives; every member read on it is undefined. Made at
// runtime start, destroyed at its end; null outside.
void MoxCreateEmptyCIH();
void MoxDestroyEmptyCIH();
MoxCIH* MoxGetEmptyCIH();

// The runtime's zombie list: loaded movies removed while other movies still hold their
// functions. Made at start-up with the start-up size; null without one (no zombies kept).
class MoxValueVector;
void MoxCreateZombieList(int32_t capacity);
void MoxDestroyZombieList();
MoxValueVector* MoxGetZombieList();

// Advances the sprites, loaded movies and buttons of a list: with `useMask` those whose bit
// (depth & 31) is set in `levelMask`, else those not waiting for a movie. True when any of them
// still needs per-frame updates.
bool MoxAdvanceChildren(MoxDisplayList* list, uint32_t levelMask, bool useMask);
