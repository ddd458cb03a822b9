/*
 * Keeps texture references pointed at a current info as textures come and go. Attaching looks the
 * hash up and files the reference under the outcome: unresolved, pack-less, or the list of the
 * info's pack. Binding later scans the unresolved list for matches, and rehoming takes references
 * out of a pack's list and looks their hashes up again. The links live inside the reference
 * itself, so it must leave one list before it joins another.
 */
#include "game/render/device/assets/eTextureRef.h"

#include "game/render/device/assets/eTexturePack.h"

namespace {
constinit eTextureRefList gUnresolvedRefs;
constinit eTextureRefList gPacklessRefs;

void TexRefUnlink(eTextureRef* ref)
{
    if (ref->list)
        ref->list->Remove(ref);
}

// Binds the reference to `info` (or to nothing) and links it to the list that goes with it.
void TexRefLink(eTextureRef* ref, TextureInfo* info)
{
    ref->info = info;
    if (!info)
        gUnresolvedRefs.AddTail(ref);
    else if (info->pack)
        info->pack->refs.AddTail(ref);
    else
        gPacklessRefs.AddTail(ref);
}
} // namespace

void eTextureRefList::AddTail(eTextureRef* ref)
{
    ref->next = nullptr;
    ref->prev = tail;
    if (tail)
        tail->next = ref;
    else
        head = ref;
    tail = ref;
    ref->list = this;
    ++count;
}

void eTextureRefList::Remove(eTextureRef* ref)
{
    // Unlinking a reference that sits elsewhere would corrupt this list's ends and count, so it is
    // ignored.
    if (ref->list != this)
        return;
    if (ref->prev)
        ref->prev->next = ref->next;
    else
        head = ref->next;
    if (ref->next)
        ref->next->prev = ref->prev;
    else
        tail = ref->prev;
    ref->next = ref->prev = nullptr;
    ref->list = nullptr;
    --count;
}

eTextureRefList& eUnresolvedTextureRefs() { return gUnresolvedRefs; }
eTextureRefList& ePacklessTextureRefs() { return gPacklessRefs; }

TextureInfo* eTextureRef::GetInfo() const { return static_cast<TextureInfo*>(info); }

void eTextureRef::Attach(eTextureRef* ref, uint32_t hash, TextureInfo* given)
{
    // An equal hash returns early even when a different info is given; Detach first to force a new
    // binding.
    if (!ref || ref->hash == hash)
        return;
    TexRefUnlink(ref);
    ref->hash = hash;
    ref->info = nullptr;
    if (hash == 0)
        return;
    TexRefLink(ref, given ? given : eGetTextureInfo(hash, false, false));
}

void eTextureRef::Detach(eTextureRef* ref)
{
    if (!ref || ref->hash == 0)
        return;
    TexRefUnlink(ref);
    ref->hash = 0;
    ref->info = nullptr;
}

void eBindWaitingTextureRefs(TexturePack* pack, TextureInfo* info)
{
    if (!pack)
        return;
    for (eTextureRef* ref = gUnresolvedRefs.head; ref;) {
        // Read before Remove, which clears the reference's links.
        eTextureRef* following = ref->next;
        TextureInfo* found = nullptr;
        if (info) {
            if (ref->hash == info->nameHash && info->IsUsable())
                found = info;
        } else {
            found = pack->FindLoaded(ref->hash);
        }
        if (found) {
            gUnresolvedRefs.Remove(ref);
            ref->info = found;
            pack->refs.AddTail(ref);
        }
        ref = following;
    }
}

void eRehomeTextureRefs(TexturePack* pack, TextureInfo* info)
{
    if (!pack)
        return;
    // Collected first: attaching again may put a reference back at the tail of this same list.
    eTextureRef* batch = nullptr;
    for (eTextureRef* ref = pack->refs.head; ref;) {
        eTextureRef* following = ref->next;
        if (!info || ref->info == info) {
            pack->refs.Remove(ref);
            // Once out of the list, the reference's next link is free to chain the batch. Each one
            // is pushed at the front, so they are attached again in reverse order.
            ref->next = batch;
            batch = ref;
        }
        ref = following;
    }
    while (batch) {
        eTextureRef* ref = batch;
        batch = ref->next;
        ref->next = nullptr;
        const uint32_t hash = ref->hash;
        ref->info = nullptr;
        TexRefLink(ref, eGetTextureInfo(hash, false, false));
    }
}
