/*
 * Keeps animation controllers in layers, starts them by animation hash and turns them into tracks
 * for the evaluator. Play builds a controller from the definition registered for the animation and
 * hands it to a layer, which owns it until a hard cut, a carry-over or a finished Update deletes
 * it. Each layer is a doubly linked list with the newest controller at the head, and tracks are
 * collected in that order, layer by layer. A definition has to be added before an animation that
 * uses it can play.
 */
#include "game/camera/anim/AnimLayerMan.h"

#include "game/camera/anim/AnimBlendArray.h"
#include "game/camera/anim/Rig.h"

#include <memory>

// ---- layers ----

void cAnimLayer::PushFront(cAnimControllerBase* c)
{
    c->prev = nullptr;
    c->next = head;
    if (head != nullptr)
        head->prev = c;
    head = c;
    ++count;
}

// Expects c to be in this layer and only detaches it; deleting it is left to the caller.
void cAnimLayer::Unlink(cAnimControllerBase* c)
{
    if (c->prev != nullptr)
        c->prev->next = c->next;
    else
        head = c->next;
    if (c->next != nullptr)
        c->next->prev = c->prev;
    c->next = c->prev = nullptr;
    --count;
}

void cAnimLayer::Clear()
{
    while (head != nullptr) {
        cAnimControllerBase* c = head;
        Unlink(c);
        delete c;
    }
}

void cAnimLayer::FadeOut(cAnimControllerBase* c, float t)
{
    c->RemoveEndEvent(cAnimAssembler::kExpireBit);
    // A fade-out that is already running and is no longer than t keeps its time: with fadeTime 0.1
    // a request for 0.3 changes nothing, while 0.5 would be cut to 0.3.
    if (c->targetWeight != 0.0f || c->fadeTime == 0.0f || c->fadeTime > t)
        c->fadeTime = t;
    c->targetWeight = 0.0f;
    c->removeWhenFaded = 1;
}

void cAnimLayer::PushCrossFade(cAnimControllerBase* c, float t)
{
    // A zero time is a hard cut. c must not be in the layer yet, since Clear deletes whatever is.
    if (t == 0.0f) {
        Clear();
        c->weight = 1.0f;
        c->targetWeight = 1.0f;
        c->fadeTime = 0.0f;
        PushFront(c);
        return;
    }
    for (cAnimControllerBase* m = head; m != nullptr; m = m->next)
        FadeOut(m, t);
    c->weight = 0.0f;
    c->targetWeight = 1.0f;
    c->fadeTime = t;
    c->removeWhenFaded = 0;
    PushFront(c);
}

// Like PushCrossFade, but if the layer already plays the same animation, the new controller takes
// over its clips, times and weight, so playback goes on instead of restarting.
void cAnimLayer::PushCarryOver(cAnimControllerBase* c, float t)
{
    if (t == 0.0f) {
        PushCrossFade(c, 0.0f);
        return;
    }
    cAnimControllerBase* match = nullptr;
    // Runs from newest to oldest and stops at the first match; controllers behind it keep the fade
    // they already have.
    for (cAnimControllerBase* m = head; m != nullptr; m = m->next) {
        FadeOut(m, t);
        if (cAnimControllerBase::IsSameAnim(*m, *c)) {
            match = m;
            break;
        }
    }
    // Linked in only after the search, or c would be found as its own match.
    PushFront(c);
    c->removeWhenFaded = 0;
    if (match == nullptr) {
        c->weight = 0.0f;
        c->targetWeight = 1.0f;
        c->fadeTime = t;
        return;
    }
    for (int i = 0; i < cAnimAssembler::kSlots; ++i) {
        const cAnimSlot& from = match->slots[i];
        if (!from.active)
            continue;
        c->SetClip(i, from.bankHash, from.clipIndex);
        // Time and weight are written after SetClip so that the call cannot overwrite them.
        c->slots[i].time = from.time;
        c->slots[i].weight = from.weight;
        c->timeSet = 1;
    }
    c->weight = match->weight;
    c->targetWeight = match->weight;
    c->fadeTime = 0.0f;
    // Only the missing part of the fade is left, at the same rate: a match at weight 0.6 with t =
    // 0.5 gives 0.4 * 0.5 = 0.2.
    if (match->weight < 1.0f) {
        c->targetWeight = 1.0f;
        c->fadeTime = (1.0f - match->weight) * t;
    }
    Unlink(match);
    delete match;
}

// ---- the manager ----

cAnimLayerMan::cAnimLayerMan(const int32_t* ids, int n) : mLayerCount(n > 0 ? n : 0)
{
    mLayers = new cAnimLayer[size_t(mLayerCount)];
    for (int i = 0; i < mLayerCount; ++i)
        mLayers[i].layerId = ids != nullptr ? ids[i] : 0;
}

cAnimLayerMan::~cAnimLayerMan()
{
    delete[] mLayers;
    // The map stores the pointers as plain integers, so the definitions must be deleted before
    // Clear drops the nodes.
    mDefs.ForEach([](UIntHashMap::Node* n) { delete reinterpret_cast<cAnimControllerDef*>(n->value); });
    mDefs.Clear();
}

// Takes ownership of def. The first definition under a hash wins and a later one is deleted at
// once, so the caller must not use def afterwards.
void cAnimLayerMan::AddControllerDef(uint32_t nameHash, cAnimControllerDef* def)
{
    if (def == nullptr)
        return;
    if (!mDefs.Insert(nameHash, reinterpret_cast<uintptr_t>(def)).second)
        delete def;
}

const cAnimControllerDef* cAnimLayerMan::FindControllerDef(uint32_t nameHash) const
{
    UIntHashMap::Node* n = mDefs.FindNode(nameHash);
    return n != nullptr ? reinterpret_cast<const cAnimControllerDef*>(n->value) : nullptr;
}

float cAnimLayerMan::GetBlendInTime(int layer, uint32_t bankHash, uint32_t animHash) const
{
    const cBxaSingleton* bxa = cBxaSingleton::Get();
    if (bxa == nullptr || layer < 0 || layer >= mLayerCount)
        return 0.0f;
    // Depends on whether the layer is empty right now, so the time has to be read before the new
    // controller is pushed. A missing, unreadable or non-positive value gives 0, which means a
    // hard cut.
    const char* name = mLayers[layer].count == 0 ? "BlendInEmptyLayerSec" : "BlendInSec";
    const AnimAttrEntry* e = bxa->FindAnimAttr(bankHash, animHash, name);
    float v = 0.0f;
    return e != nullptr && e->ReadFloat(&v) && v > 0.0f ? v : 0.0f;
}

uint32_t cAnimLayerMan::BlendTo(int layer, uint32_t animHash)
{
    const cBxaSingleton* bxa = cBxaSingleton::Get();
    if (bxa == nullptr || layer < 0 || layer >= mLayerCount)
        return 0;
    const uint32_t bank = bxa->FindAnimBank(animHash);
    return Play(layer, bank, animHash, true, GetBlendInTime(layer, bank, animHash), mLayers[layer].layerId, 0.0f);
}

// Differs from BlendTo only in passing false for crossFade, which leads to PushCarryOver.
uint32_t cAnimLayerMan::SwitchTo(int layer, uint32_t animHash)
{
    const cBxaSingleton* bxa = cBxaSingleton::Get();
    if (bxa == nullptr || layer < 0 || layer >= mLayerCount)
        return 0;
    const uint32_t bank = bxa->FindAnimBank(animHash);
    return Play(layer, bank, animHash, false, GetBlendInTime(layer, bank, animHash), mLayers[layer].layerId, 0.0f);
}

// Returns animHash, or 0 on failure. All checks come before the push, so a failed call leaves the
// layer as it was. layer is an index into mLayers, while layerId is the value stamped on the
// controller.
uint32_t cAnimLayerMan::Play(int layer, uint32_t bankHash, uint32_t animHash, bool crossFade, float blendIn,
                             int32_t layerId, float start)
{
    const cBxaSingleton* bxa = cBxaSingleton::Get();
    if (bxa == nullptr || layer < 0 || layer >= mLayerCount)
        return 0;
    const AnimRecord* rec = bxa->FindAnim(bankHash, animHash);
    if (rec == nullptr)
        return 0;
    const cAnimControllerDef* def = FindControllerDef(rec->definitionHash);
    if (def == nullptr)
        return 0;
    cAnimControllerBase* c = MakeAnimController(bankHash, animHash, *def);
    if (c == nullptr)
        return 0;
    c->Begin(start, selection);
    float blendOut = 0.0f;
    const AnimAttrEntry* e = bxa->FindAnimAttr(bankHash, animHash, "BlendOutSec");
    if (e == nullptr || !e->ReadFloat(&blendOut) || !(blendOut > 0.0f))
        blendOut = 0.0f;
    // The manager's settings are copied into the controller, so changing them later does not
    // affect one that is already playing.
    c->mirror = mirror;
    c->maskA = maskA;
    c->speed = speed;
    c->targetWeight = 1.0f;
    c->weight = 1.0f;
    c->blendOutSec = timeScale * blendOut;
    c->layerId = layerId;
    const float t = timeScale * blendIn;
    if (crossFade)
        mLayers[layer].PushCrossFade(c, t);
    else
        mLayers[layer].PushCarryOver(c, t);
    return animHash;
}

void cAnimLayerMan::Update(float dt)
{
    for (int i = 0; i < mLayerCount; ++i) {
        cAnimLayer& layer = mLayers[i];
        cAnimControllerBase* c = layer.head;
        while (c != nullptr) {
            // Read before Update, because c may be deleted below.
            cAnimControllerBase* next = c->next;
            if (c->Update(dt)) {
                layer.Unlink(c);
                delete c;
            }
            c = next;
        }
    }
}

// Layers are emitted in index order. The merged evaluation needs falling layer ids, so higher ids
// belong at lower indices. Stops when the buffer is full and returns the number written.
int cAnimLayerMan::CollectTracks(cAnimTrack* buffer, int capacity) const
{
    int n = 0;
    for (int i = 0; i < mLayerCount && n < capacity; ++i)
        for (const cAnimControllerBase* c = mLayers[i].head; c != nullptr && n < capacity; c = c->next)
            n += c->CollectTracks(buffer + n, capacity - n);
    return n;
}

bool cAnimLayerMan::ResolveClip(uint32_t animHash, uint32_t* bankHash, int* clipIndex, AnimClipEntry* entry) const
{
    const cBxaSingleton* bxa = cBxaSingleton::Get();
    if (bxa == nullptr)
        return false;
    const uint32_t bank = bxa->FindAnimBank(animHash);
    const AnimRecord* rec = bxa->FindAnim(bank, animHash);
    const cAnimControllerDef* def = rec != nullptr ? FindControllerDef(rec->definitionHash) : nullptr;
    if (def == nullptr)
        return false;
    // A temporary controller, begun at 0 with the current selection, picks the clip; it never
    // enters a layer and is freed on return. The outputs are written only on success.
    std::unique_ptr<cAnimControllerBase> c(MakeAnimController(bank, animHash, *def));
    if (c == nullptr)
        return false;
    c->Begin(0.0f, selection);
    const AnimClipEntry* e = c->GetClip();
    if (e == nullptr)
        return false;
    *bankHash = bank;
    *clipIndex = e->clipIndex;
    if (entry != nullptr)
        *entry = *e;
    return true;
}

cAnimTrack cAnimLayerMan::MakeTrack(uint32_t animHash, float time) const
{
    cAnimTrack t;
    AnimClipEntry e;
    if (!ResolveClip(animHash, &t.bankHash, &t.clipIndex, &e)) {
        // With weight 0, the blending in Evaluate skips this track.
        t.weight = 0.0f;
        return t;
    }
    t.time = time;
    t.layerId = 0;
    t.weight = 1.0f;
    t.maskA = maskA;
    t.maskB = -1;
    // Two mirrors cancel out: if both the manager and the clip entry ask for mirroring, the track
    // plays unmirrored.
    t.mirror = uint8_t((mirror ^ (e.mirror != 0 ? 1 : 0)) != 0);
    return t;
}

// Samples the animation at the given time without starting it, so the layers stay unchanged; the
// manager's current selection and mirror setting still apply.
void cAnimLayerMan::SampleBoneTranslation(bVector4* out, uint32_t animHash, float time, int partIndex,
                                          const cRig& rig) const
{
    cAnimEvaluator::SampleRootTranslation(out, MakeTrack(animHash, time), partIndex, rig);
}

void cAnimLayerMan::SampleBoneRotation(bVector4* out, uint32_t animHash, float time, int partIndex,
                                       const cRig& rig) const
{
    cAnimEvaluator::SampleRootRotation(out, MakeTrack(animHash, time), partIndex, rig);
}
