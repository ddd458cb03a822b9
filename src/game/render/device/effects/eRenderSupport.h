#pragma once
// Small routines of the renderer that other parts use: the display's size and aspect as drawing
// code sees them, the front end's virtual screen, a memory range list with address translation,
// an atomic release, named attribute references, section-record walks and a few record helpers.
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/RefSpec.h"
#include "game/core/math/bVector.h"

#include <cstddef>
#include <cstdint>

// ---- the display as drawing code sees it ----
// What the display facts are read from; the program's come from the display configuration,
// tests install their own (null puts the program's back).
struct eDisplayFacts {
    bool windowed = false;
    uint32_t optionWidth = 1280, optionHeight = 720;  // video options 20 and 21
    uint32_t modeWidth = 1280, modeHeight = 720;      // the current display mode
    float desktopAspect = 16.0f / 9.0f;
    int32_t antiAlias = 0;                            // video option 2
    bool r32fAntiAlias = false;                       // the device object's flag
};
using eDisplayFactsSource = eDisplayFacts (*)();
void eSetDisplayFactsSource(eDisplayFactsSource source);
eDisplayFacts eGetDisplayFacts();

// Options 20 / 21 when windowed, else the current display mode's width / height.
uint32_t eGetDisplayWidth();
uint32_t eGetDisplayHeight();
// Option 20 / option 21 when windowed, else the desktop aspect.
float eGetDisplayAspect();
// The current display mode's aspect is above 1.34 (options 20 / 21 when windowed).
bool eIsWidescreen();
// The front end's virtual screen: 1280 wide on a widescreen display, else 960; 720 high.
float eGetVirtualScreenWidth();
float eGetVirtualScreenHeight();

// ---- counters ----
// Locked decrement; the new value.
int32_t AtomicRelease(volatile int32_t* counter);

// ---- range lists ----
// Memory ranges {start, end, tag} with the overall lowest and end address. Consecutive ranges of
// one tag merge. The list holds at most its capacity of entries: an Add that needs one more is
// refused (the count is returned unchanged and the refusal counted).
class RangeList {
public:
    struct Entry {
        uint64_t start, end;
        uint32_t tag; // for a relocation list: unused
        int64_t offset;
    };
    RangeList(Entry* storage, uint32_t capacity) : mEntries(storage), mCapacity(capacity) {}
    uint32_t Add(uint64_t start, uint64_t length, uint32_t tag);
    uint32_t Count() const { return mCount; }
    uint32_t Refused() const { return mRefused; }
    uint64_t Lowest() const { return mLowest; }
    uint64_t End() const { return mEnd; }
    const Entry& At(uint32_t i) const { return mEntries[i]; }

protected:
    Entry* mEntries;
    uint32_t mCapacity;
    uint32_t mCount = 0;
    uint32_t mRefused = 0;
    uint64_t mLowest = 0;
    uint64_t mEnd = 0;
    bool mHasRange = false;
};
// Entries {start, end, offset}: an address inside an entry's range is moved by its offset.
class RelocationList : public RangeList {
public:
    using RangeList::RangeList;
    // Appends {start, start + length, offset}; false past the capacity.
    bool AddRelocation(uint64_t start, uint64_t length, int64_t offset);
    // The first entry containing the address adds its offset; otherwise unchanged.
    uint64_t Translate(uint64_t address) const;
};

// ---- named attribute references ----
// The pair name "NameHash_0x%08x_%08x" and the class name "NameHash_0x%08x" of a reference.
struct NamedRefNames {
    char pairName[48];
    char className[48];
};
void NamedRefSpecNames(uint32_t classKey, uint32_t collectionKey, NamedRefNames* out);
// An attribute reference with the debug names of its keys.
struct NamedRefSpec {
    Attrib::RefSpec ref;
    NamedRefNames names{};
    // Assigns the reference (the old cached collection released) and writes the two names.
    void Set(uint32_t classKey, uint32_t collectionKey);
};

// ---- section records ----
// A packed list: a 16-byte header, then records of 80 bytes plus 48 per sub-entry (the count in
// the record's sixth 16-bit word). The n-th record's sub-entry block (its body when it has
// none); null past the end of the list or of the bytes.
const uint8_t* SectionRecordAt(const uint8_t* list, size_t bytes, uint32_t recordCount, uint32_t n);

// ---- small helpers ----
// The object that holds `node` 16 bytes into itself; null stays null.
void* ContainerFromListNode(void* node);
// p - (a - b), p - (a + b), p + (a + b), p + (a - b).
struct bVector3;
void RectangleCorners(const bVector3& p, const bVector3& a, const bVector3& b, bVector3 out[4]);
// A seven-word light record: owner, intensity 0.1, zeros, value; with a source light its
// intensity, colour word and radius.
struct eLightRecordSource {
    float intensity;
    uint32_t colour;
    float radius;
};
struct eLightRecord {
    const void* owner;
    float intensity;
    uint32_t colour;
    float radius;
    uint32_t spare[2];
    int32_t value;
};
void LightRecordInit(eLightRecord* record, const void* owner, const eLightRecordSource* source, int32_t value);

// ---- attribute accessors of fixed default layouts ----
// Each binds an instance to a collection; a collection without a layout reads the shared zero
// block of the accessor's size.
namespace Attrib::Gen {
// 88-byte layout, bound by class and collection key.
class Accessor88 : public Accessor {
public:
    static constexpr uint32_t kLayoutSize = 88;
    Accessor88(uint32_t classKey, uint32_t collectionKey, void* owner)
        : Accessor(classKey, kLayoutSize, collectionKey, owner) {}
};
// 292-byte layout bound through a reference (the surface-data class).
class RefAccessor292 : public Accessor {
public:
    static constexpr uint32_t kLayoutSize = 292;
    RefAccessor292(const RefSpec& ref, void* owner) : Accessor(kLayoutSize, ref, owner) {}
};
// 16-byte layout bound through a reference, or by collection key in the UI host's class.
class RefAccessor16 : public Accessor {
public:
    static constexpr uint32_t kLayoutSize = 16;
    static constexpr uint32_t kUIClassKey = 0xE0B75B79u;
    RefAccessor16(const RefSpec& ref, void* owner) : Accessor(kLayoutSize, ref, owner) {}
    RefAccessor16(uint32_t collectionKey, void* owner) : Accessor(kUIClassKey, kLayoutSize, collectionKey, owner) {}
};
// 1-byte layout, bound by class and collection key.
class Accessor1 : public Accessor {
public:
    static constexpr uint32_t kLayoutSize = 1;
    Accessor1(uint32_t classKey, uint32_t collectionKey, void* owner)
        : Accessor(classKey, kLayoutSize, collectionKey, owner) {}
};
} // namespace Attrib::Gen

// The number of elements of one attribute of an instance (0 when it is absent); the renderer
// counts the attributes of these keys.
constexpr uint32_t kCountedAttributeKeys[3] = {0x6d261bdeu, 0xfe40e637u, 0xb0d98a89u};
uint32_t AttributeElementCount(const Attrib::Instance& instance, uint32_t key);

// ---- node free list ----
// Nodes are pushed and taken at the head; the use count counts nodes handed out.
class NodeFreeList {
public:
    struct Node {
        Node* next;
    };
    // The head node (null when the list is empty); the use count rises.
    Node* Take();
    // node's next = head, head = node, the use count falls. Null is ignored.
    void Give(Node* node);
    // Destroys an object through its (virtual) deleting destructor when it is not null.
    template <typename T>
    static void Destroy(T* object)
    {
        if (object != nullptr)
            delete object;
    }
    Node* Head() const { return mHead; }
    int32_t UseCount() const { return mUseCount; }

private:
    Node* mHead = nullptr;
    int32_t mUseCount = 0;
};

// ---- record helpers ----
struct bMatrix4;
// A record's attachment with its two pending flags.
struct ePendingAttachment {
    uint8_t flags[2] = {};
};
// Null attachment: 0. With `any` 0 its first flag; else 1 when either flag is set.
int HasPendingFlags(const ePendingAttachment* attachment, int any);

// A view's camera record as the plane copies read it: three axis vectors and the position.
struct eViewCameraRecord {
    bVector3 axes[3];
    bVector3 position;
};
// The three axes into rows 0..2 with w = 0; the other rows are left alone.
void ViewPlaneRecordCopyAxes(const eViewCameraRecord& camera, bMatrix4* out);
// The axes as above and the position into row 3 with w = 1.
void ViewPlaneRecordCopyWithPosition(const eViewCameraRecord& camera, bMatrix4* out);

// The eleven words of a view draw-state record.
void ClearViewDrawStateRecord(uint32_t words[11]);
// The fourth word of a section record.
void ClearSectionRecordWord(uint32_t* record);
// A {value, flag, count} record.
struct eValueFlagRecord {
    float value;
    bool flag;
    int32_t count;
};
void ClearValueFlagRecord(eValueFlagRecord* record);

// A draw record's scope and the release that owns it; DrawRecordRelease forwards to it.
struct eDrawRecordScope {
    void (*release)(void* scope) = nullptr;
    void* scope = nullptr;
};
void DrawRecordRelease(eDrawRecordScope* record);

// The render globals' byte flag the scope binder reads.
uint8_t GetRenderGlobalsFlag();
void SetRenderGlobalsFlag(uint8_t flag);
