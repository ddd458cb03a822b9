#pragma once
// A texture reference held by a long-lived user: the texture's name hash and its info, re-pointed
// automatically when the texture arrives, moves to another pack or goes away. A bound reference is
// in exactly one list: its info's pack list, the pack-less list (infos made in code) or the
// unresolved list. The same record also serves as the slot of the device's texture-reference pool
// (AllocTextureRef: `info` and `texture` only).
#include "host/d3d9/D3D9.h"

#include <cstdint>

struct eTextureInfo;
struct TextureInfo;
struct TexturePack;

struct eTextureRef {
    eTextureInfo* info = nullptr;                      // the bound info (a TextureInfo when attached by hash)
    host::d3d9::IDirect3DTexture9* texture = nullptr;  // device pool slots only
    eTextureRef* next = nullptr;
    eTextureRef* prev = nullptr;
    uint32_t hash = 0;
    struct eTextureRefList* list = nullptr;            // the list it is in, or null

    eTextureRef() = default;
    eTextureRef(const eTextureRef&) = delete;
    eTextureRef& operator=(const eTextureRef&) = delete;
    // A reference that goes away leaves its list.
    ~eTextureRef() { Detach(this); }

    TextureInfo* GetInfo() const;
    // Same hash: nothing. Otherwise leaves its list, stores the hash and binds: to `info` when given,
    // else to the loaded texture of that hash (never the default); hash 0 stays unlinked.
    static void Attach(eTextureRef* ref, uint32_t hash, TextureInfo* info);
    // With a hash: leaves its list and clears hash and info.
    static void Detach(eTextureRef* ref);
};

struct eTextureRefList {
    eTextureRef* head = nullptr;
    eTextureRef* tail = nullptr;
    int32_t count = 0;
    void AddTail(eTextureRef* ref);
    void Remove(eTextureRef* ref);
};

eTextureRefList& eUnresolvedTextureRefs();
eTextureRefList& ePacklessTextureRefs();
// Unresolved references of `info`'s hash (or, without info, of any usable texture of the pack)
// get their info and move to the pack's list.
void eBindWaitingTextureRefs(TexturePack* pack, TextureInfo* info);
// Every reference in the pack's list (only those of `info` when given) is attached again by hash.
void eRehomeTextureRefs(TexturePack* pack, TextureInfo* info);
