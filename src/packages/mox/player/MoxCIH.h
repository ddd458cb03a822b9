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

    // A handle with a new instance for the character (a level-type instance for none). The
    // handle starts unreferenced and unqueued: the display list that links it takes the first
    // reference.
    MoxCIH(MoxCharacter* character, MoxCIH* parent);
    ~MoxCIH() override;
    // Handles come from the collected-value allocator, which learns their size first.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block, size_t size) { MoxValueGC::operator delete(block, size); }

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

    // Handles alive now.
    static int32_t GetLiveCount();

private:
    void MarkNeedsUpdateUpwards();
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

// The list of root levels of the current animation target; null until installed.
void MoxSetRootLevelList(MoxDisplayList* list);
MoxDisplayList* MoxGetRootLevelList();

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
