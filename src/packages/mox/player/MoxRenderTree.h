#pragma once
// The render walk: once per update the display tree of the current target is turned into
// render-list entries by calling the render items of its instances. Containers are bracketed by
// BeginChildren / EndChildren around their children, leaves draw themselves. Level selection,
// visibility, timeline masks (clip depth) and script masks take effect here: a mask is drawn
// once before the content it masks (pass +1) and once after it (pass -1), and the content in
// between is drawn one mask level deeper.
//
// The walk reaches the display tree only through the queries below, which the display list
// installs (instances are reached through their handles); tests install a fixture tree.
//
// Each target owns a MoxBCRenderTree through which instances make their render items, mark them
// deleted and revived, and which keeps the items of the target's first root levels alive.
#include <cstdint>

class MoxCIH;
class MoxRenderItem;
class MoxRenderingContext;
struct MoxCharacter;

// What the walk asks of the display tree. Children are in depth order, first to last. An
// instance's depth, clip depth, visibility and mask links are read from its render item.
struct MoxRenderTreeQueries {
    MoxCIH* (*firstChild)(const MoxCIH* handle); // a sprite's / a button state's display list
    MoxCIH* (*next)(const MoxCIH* handle);       // the next sibling
    MoxCIH* (*previous)(const MoxCIH* handle);   // the previous sibling
    MoxCIH* (*parent)(const MoxCIH* handle);
    MoxRenderItem* (*item)(const MoxCIH* handle); // null when the handle has no instance
    MoxCIH* (*maskClip)(const MoxCIH* handle); // the clip masking this one (setMask), or null
    MoxCIH* (*renderRoot)(); // the first instance of the current render target's level list
};

// Installs the queries (copied); null, or a null member, answers "none" for it.
void MoxSetRenderTreeQueries(const MoxRenderTreeQueries* queries);
const MoxRenderTreeQueries& MoxGetRenderTreeQueries();

// The render pass of an update: current level 0, the transform stack and the runtime's rendering
// context started afresh, then the walk from the render root with the level mask. Nothing is
// walked while there is no render root.
void MoxRenderPass(uint32_t levelMask);

// The main walk. The render pass calls it with the first instance of the target's root level
// list, pass 0, mask level 0, the update's level mask and `levelList` set.
void RenderDisplayList(MoxCIH* first, MoxRenderingContext& context, int32_t maskPass, int32_t maskLevel,
                       uint32_t levelMask, bool levelList);
// Draws a timeline mask for its group and returns the last handle drawn.
MoxCIH* RenderMaskGroup(MoxCIH* mask, MoxRenderingContext& context, int32_t maskPass, int32_t maskLevel);
// Draws first and its following siblings up to and including `last` (to the end for null),
// each with its whole subtree, without visibility tests or mask handling.
void RenderRange(MoxCIH* first, MoxCIH* last, MoxRenderingContext& context, int32_t maskPass, int32_t maskLevel);
void RenderSubtree(MoxCIH* handle, MoxRenderingContext& context, int32_t maskPass, int32_t maskLevel);

class MoxBCRenderTree {
public:
    MoxBCRenderTree() = default;
    ~MoxBCRenderTree();
    MoxBCRenderTree(const MoxBCRenderTree&) = delete;
    MoxBCRenderTree& operator=(const MoxBCRenderTree&) = delete;

    MoxRenderItem* Manager_CreateItem(MoxCharacter* character, uint32_t tick);
    void Manager_MarkDeleted(MoxRenderItem* item);
    void Manager_Revive(MoxCIH* handle);
    MoxCIH* Manager_Attach(MoxCIH* handle);
    void Manager_SetRoot(MoxCIH* handle);

    int32_t GetRootItemCount() const;
    MoxRenderItem* GetRootItem(int32_t i) const;

    static void* operator new(decltype(sizeof 0) size) noexcept;
    static void operator delete(void* block, decltype(sizeof 0) size);

private:
    struct Node {
        MoxRenderItem* item;
        Node* next;
    };
    Node* mpRoots = nullptr;
};
