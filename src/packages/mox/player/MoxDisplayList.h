#pragma once
// The depth-ordered list of character instances a timeline owns (a sprite's or loaded movie's
// children, a button state's characters, the root levels). Drawing order is ascending depth.
// The nodes are the clip handles themselves, linked intrusively; the list allocates nothing for
// its links and holds one counted reference per linked handle. At most one defined handle sits
// at a depth; an undefined one (removed while referenced elsewhere) may share its depth.
#include <cstddef>
#include <cstdint>

class MoxCIH;
class MoxValue;
class MoxNewInstanceList;
struct MoxCharacter;
struct MoxPlaceObject2;
class MoxColourTransform;
struct MoxMatrix2x3;

struct MoxDisplayListHead {
    MoxCIH* pHead = nullptr; // the first instance, null when empty
    ~MoxDisplayListHead();
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block, size_t size);

    // The handle at the depth (or, when a name is given, the first undefined handle of that
    // name) and the handle before it.
    void FindItem(int32_t depth, const char* name, MoxCIH** previous, MoxCIH** item) const;
    MoxCIH* GetItemAtDepth(int32_t depth, const char* name) const;
    MoxCIH* InsertAfter(MoxCIH* previous, MoxCIH* item);
    MoxCIH* CreateItemAtDepth(int32_t depth, MoxCharacter* character, MoxCIH* parent);
    MoxCIH* InsertAtDepth(int32_t depth, MoxCIH* item);
    MoxCIH* MoveToDepth(int32_t depth, MoxCIH* item);
    MoxCIH* Unlink(MoxCIH* item);
    void RemoveFromList(MoxCIH* item, bool unload);
    void SwapItems(MoxCIH* a, MoxCIH* b);
    int32_t Count() const;
    MoxCIH* ItemAt(int32_t index) const;

private:
    void LinkAfter(MoxCIH* previous, MoxCIH* item);
    void CheckLinks(MoxCIH* mustContain) const;
};

class MoxDisplayList {
public:
    MoxDisplayList();
    ~MoxDisplayList();
    MoxDisplayList(const MoxDisplayList&) = delete;
    MoxDisplayList& operator=(const MoxDisplayList&) = delete;

    bool IsEmpty() const { return !pState || !pState->pHead; }
    MoxCIH* GetHead() const { return pState ? pState->pHead : nullptr; }
    MoxDisplayListHead* GetState() const { return pState; }

    // Places a character at a depth: creates a handle, revives an undefined handle of the same
    // name, or modifies the defined handle already there. `created` tells which.
    MoxCIH* PlaceCharacter(int32_t depth, MoxCharacter* character, const char* name, MoxCIH* parent, bool replace,
                           int32_t clipDepth, bool* created);
    // Place: PlaceCharacter (without an item), then the given colour, matrix, clip actions and
    // ratio. A created instance is registered (buttons join the button set; a sprite's clip
    // actions give its event mask and input membership, and Initialize then Construct fire) and
    // a sprite or movie takes the init object's properties as members and binds its registered
    // class.
    MoxCIH* Place(MoxCIH* item, int32_t depth, MoxCharacter* character, const char* name, MoxCIH* parent,
                  bool replace, int32_t clipDepth, const MoxColourTransform* colour, const MoxMatrix2x3* matrix,
                  const MoxPlaceObject2* clipActions, float ratio, MoxValue* initObject = nullptr);
    // The PlaceObject2 frame control on the parent's timeline.
    MoxCIH* PlaceObject2(const MoxPlaceObject2& record, MoxCIH* parent);
    void RemoveItem(MoxCIH* item);
    void RemoveObjectAtDepth(int32_t depth);
    void RemoveAtDepthOf(MoxCIH* item);
    void RemoveAll(bool unload);
    // Removes every instance, then deletes the head object.
    void Destroy();
    // Hands every instance to the collector's reference visitor.
    void MarkDisplayList(MoxCIH* owner) const;

private:
    MoxDisplayListHead* pState = nullptr;
};

// Registers a placed instance with the current animation target: a button joins the button set;
// a sprite ORs its clip actions' events (all but Initialize and Construct) into its event mask
// and, for mouse, key and button events, joins the input set; with `fire` it then gets Initialize
// and Construct; a text field takes input when the runtime lets text fields do so.
void MoxRegisterNewInstance(MoxCIH* item, bool fire);

// The list of newly placed sprites, loaded movies and buttons that placements append to (the
// animation target's); null places without recording. A placement that would need a slot in a
// full list is refused: nothing is created.
void MoxSetNewInstanceList(MoxNewInstanceList* list);
MoxNewInstanceList* MoxGetNewInstanceList();
