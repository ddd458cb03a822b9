/*
 * Gathers small renderer services that are mostly independent of each other: list and record
 * helpers, view focus, timed triggers, phase timers, attribute binding and frame capture. Several
 * keep their state in file-level globals, which the matching getters read back. The attribute
 * functions work as a pair: BuildParamsFromAttribClass declares parameters named after attribute
 * keys, and BindScopeFromAttributes later finds the slots by the same names. The timed triggers
 * need both Update, which moves time and re-arms them, and Query, which fires them.
 */
#include "game/render/device/effects/eRenderServices.h"

#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/debug/bTicker.h"
#include "game/core/math/bRandom.h"
#include "game/render/device/cGlobalScope.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eStateCache.h"
#include "game/render/device/materials/eMaterialServices.h"
#include "host/d3d9/D3D9.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void NoOpThunk() {}

// Moves all of b's nodes to the end of a by relinking them, without visiting each one. Both lists
// are circular through their head node. With a holding 1, 2 and b holding 3, a ends as 1, 2, 3
// with count 3 and b is empty.
void SpliceList(eCountedList* a, eCountedList* b)
{
    // An empty list's head points to itself. Without this return, b's own head would be linked
    // into a as if it were an element.
    if (b->head.next == &b->head)
        return;
    eListNode* first = b->head.next;
    eListNode* last = b->head.previous;
    eListNode* tail = a->head.previous;
    tail->next = first;
    first->previous = tail;
    last->next = &a->head;
    a->head.previous = last;
    a->count += b->count;
    // b must point back to itself, or it would still lead into nodes that now belong to a.
    b->head.next = b->head.previous = &b->head;
    b->count = 0;
}

void ReleaseCaptureSurface(eCaptureRecord* record)
{
    if (record->surface != nullptr) {
        record->surface->Release();
        // Cleared so that a second call cannot release the same reference twice.
        record->surface = nullptr;
    }
    record->width = record->height = record->size = record->pitch = 0;
}

void ForgetVertexDeclaration()
{
    gStateCache.vertexDeclaration = kStateUnknown;
}

namespace {
eHeadlightTextures gHeadlights;
} // namespace

// The search by name happens only here; eGetHeadlightTextures returns the last result, so this
// must run again for newly loaded textures to be seen.
void ResolveHeadlightTextures()
{
    gHeadlights.xenon = eFindTextureByName("HEADLIGHT_XENON");
    gHeadlights.headlights = eFindTextureByName("HEADLIGHTS");
    gHeadlights.clip = eFindTextureByName("HEADLIGHTCLIP");
}

const eHeadlightTextures& eGetHeadlightTextures()
{
    return gHeadlights;
}

eTripleBuffer::~eTripleBuffer()
{
    for (uint8_t*& b : buffers) {
        std::free(b);
        b = nullptr;
    }
}

// Frees the old buffers and allocates three new ones, losing their contents. On failure it returns
// false with the buffers made so far still held; the next reset or the destructor frees them.
bool ResetTripleBuffer(eTripleBuffer* t, uint32_t capacity)
{
    for (int i = 0; i < 3; ++i) {
        std::free(t->buffers[i]);
        t->buffers[i] = nullptr;
        t->counts[i] = 0;
    }
    t->capacity = capacity;
    // Rounds 64 bytes per entry up to a multiple of 2048, which aligned_alloc expects of a size
    // with that alignment. A capacity of 33 needs 2112 bytes and gets 4096.
    const size_t bytes = ((size_t(capacity) * 64 + 2047) / 2048) * 2048;
    // Zero capacity counts as success, with all three buffers null.
    if (bytes == 0)
        return true;
    for (int i = 0; i < 3; ++i) {
        t->buffers[i] = static_cast<uint8_t*>(std::aligned_alloc(2048, bytes));
        if (t->buffers[i] == nullptr)
            return false;
    }
    return true;
}

// ---- view focus ----

eFocusOverrides& eGetFocusOverrides()
{
    static eFocusOverrides overrides;
    return overrides;
}

bool HasViewFocus(const eViewFocus& view)
{
    if (!view.enabled)
        return false;
    const eFocusOverrides& o = eGetFocusOverrides();
    // An override of exactly 0 means "not set", so the view's own value is used; an override
    // therefore cannot force a distance or range of 0.
    const float distance = o.focusDistance != 0.0f ? o.focusDistance : view.focusDistance;
    const float range = o.focusRange != 0.0f ? o.focusRange : view.focusRange;
    // Focus is off only when both values are close to 0: distance 0 with range 5 still counts as
    // focus.
    return !(std::fabs(distance) < 0.0001f && std::fabs(range) < 0.0001f);
}

bool GetViewFocus(const eViewFocus& view, bVector4* out)
{
    if (!view.enabled)
        return false;
    const eFocusOverrides& o = eGetFocusOverrides();
    const float distance = o.focusDistance != 0.0f ? o.focusDistance : view.focusDistance;
    const float range = o.focusRange != 0.0f ? o.focusRange : view.focusRange;
    // Here -1 marks an unset override, which leaves 0 usable as a real blur scale.
    float scale = o.blurScale != -1.0f ? o.blurScale : view.blurScale;
    // An overridden distance raises the scale to at least 1. With a distance override of 10 and a
    // view scale of 0.5, the result holds 20 as its first value and 1 as its last.
    if (o.focusDistance != 0.0f && scale < 1.0f)
        scale = 1.0f;
    *out = bVector4{2.0f * distance, range, std::max(view.blurFloor, 0.2f), scale};
    return true;
}

// ---- timed triggers ----

namespace {
// Holds bare pointers and owns nothing: a trigger must be removed before it is destroyed, as
// Update and Query dereference every entry.
std::vector<eTimedTrigger*> gTriggers;
uint32_t gTriggerSeed = 0x12345678u;
float gTriggerTime = 0.0f;
} // namespace

void TimedTriggers::Add(eTimedTrigger* trigger)
{
    // A trigger already in the list is not added again, so Query handles it once per call.
    if (trigger != nullptr && std::find(gTriggers.begin(), gTriggers.end(), trigger) == gTriggers.end())
        gTriggers.push_back(trigger);
}

void TimedTriggers::Remove(eTimedTrigger* trigger)
{
    gTriggers.erase(std::remove(gTriggers.begin(), gTriggers.end(), trigger), gTriggers.end());
}

void TimedTriggers::Clear()
{
    gTriggers.clear();
}

void TimedTriggers::SetSeed(uint32_t seed)
{
    gTriggerSeed = seed;
}

// Runs the states that follow a firing: 2 while the owner is active, 3 while the delay runs, then
// 1, ready to fire again.
void TimedTriggers::Update(uint32_t ticks)
{
    // 4000 ticks make 1.0, the unit that stamp and delay are compared in.
    gTriggerTime = float(ticks) * 0.00025f;
    for (eTimedTrigger* t : gTriggers) {
        // A trigger without an activity flag counts as finished, so it leaves state 2 at the next
        // Update.
        if (t->state == 2 && (t->ownerActive == nullptr || !*t->ownerActive)) {
            t->state = 3;
            // The delay counts from the moment the owner is seen inactive, not from the firing.
            // With stamp 10 and delay 2, the trigger is ready at the first Update past 12.
            t->stamp = gTriggerTime;
        } else if (t->state == 3 && gTriggerTime - t->stamp > t->delay) {
            t->state = 1;
        }
    }
}

uint32_t TimedTriggers::Query(const bVector3& point, const void** owners, uint32_t capacity)
{
    uint32_t n = 0;
    for (eTimedTrigger* t : gTriggers) {
        const float dx = point.x - t->position.x, dy = point.y - t->position.y, dz = point.z - t->position.z;
        // Compares squares, and the surface counts as inside: an offset of (3, 4, 0) with radius 5
        // gives 25 <= 25.
        const bool inside = dx * dx + dy * dy + dz * dz <= t->radius * t->radius;
        if (!inside) {
            // Leaving the sphere is what permits another try on the next entry.
            t->entered = false;
            t->fired = false;
            continue;
        }
        if (t->state != 1 || t->entered)
            continue;
        // Set before the roll, so a failed roll is not repeated on every call while the point
        // stays inside.
        t->entered = true;
        bool fires = false;
        // 0xFFFF fires on every entry and 0 on none; for other values the seeded random number
        // must exceed the threshold.
        if (t->threshold == 0xFFFF)
            fires = true;
        else if (t->threshold != 0)
            fires = bRandomWithSeed(0xFFFF, &gTriggerSeed) > int(t->threshold);
        if (fires) {
            t->state = 2;
            t->fired = true;
            // The result counts owners written, so it never exceeds capacity; a trigger that fires
            // beyond it still changes to state 2.
            if (n < capacity)
                owners[n++] = t->owner;
        }
    }
    return n;
}

// ---- render-phase timers ----

namespace {
uint32_t gPhaseStart[4] = {};
float gPhaseMs[4] = {};
} // namespace

void eStartPhaseTimer(int phase)
{
    if (phase >= 0 && phase < 4)
        gPhaseStart[phase] = bGetTicker();
}

void eStopPhaseTimer(int phase)
{
    // Phases outside 0 to 3 are ignored here and in eStartPhaseTimer, and read as 0 in
    // ePhaseMilliseconds. The start tick is kept, so a second stop measures from the same start.
    if (phase >= 0 && phase < 4)
        gPhaseMs[phase] = bGetTickerElapsed(gPhaseStart[phase]);
}

float ePhaseMilliseconds(int phase)
{
    return phase >= 0 && phase < 4 ? gPhaseMs[phase] : 0.0f;
}

// ---- attribute references ----

AttribRef AttribRef::FromKeys(uint32_t classKey, uint32_t collectionKey)
{
    AttribRef r;
    r.spec.SetKeys(classKey, collectionKey);
    return r;
}

AttribRef AttribRef::FromName(const char* collectionName, uint32_t classKey)
{
    return FromKeys(classKey, collectionName != nullptr ? Attrib::StringToKey(collectionName) : 0u);
}

void AttribRef::Reset()
{
    spec.Clean();
    spec.SetKeys(0, 0);
}

void AttribRefHolder::Reset()
{
    for (AttribRef& r : refs)
        r.Reset();
}

void AttribRefHolder::ResetAll()
{
    Reset();
    flag = 0;
    pointer = nullptr;
}

void AttribParamName(uint32_t key, char out[11])
{
    // "0x" and eight digits plus the terminator fill the 11 bytes exactly: key 0x1a2b becomes
    // "0x00001a2b".
    std::snprintf(out, 11, "0x%08x", key);
}

namespace {

enum class AttribParamKind { None, Vector, Matrix, Float };

// Sorts an attribute type into the shapes a scope can hold. Both the building and the binding code
// use it, so a type added here takes effect in both.
AttribParamKind AttribParamKindOf(uint32_t typeKey)
{
    struct Keys {
        uint32_t vectors[5];
        uint32_t matrices[2];
        uint32_t real;
    };
    // The type keys are computed once.
    static const Keys keys = {
        {Attrib::StringToKey("Attrib::Types::Vector4"), Attrib::StringToKey("Attrib::Types::Vector3"),
         Attrib::StringToKey("Attrib::Types::Vector2"), Attrib::StringToKey("bxm::fpu::cVector4"),
         Attrib::StringToKey("bxm::vpu::cVector4")},
        {Attrib::StringToKey("bxm::fpu::cMatrix44"), Attrib::StringToKey("bxm::vpu::cMatrix44")},
        Attrib::StringToKey("Qv::Reflection::Float")};
    for (uint32_t k : keys.vectors)
        if (k == typeKey)
            return AttribParamKind::Vector;
    for (uint32_t k : keys.matrices)
        if (k == typeKey)
            return AttribParamKind::Matrix;
    return typeKey == keys.real ? AttribParamKind::Float : AttribParamKind::None;
}

} // namespace

// Turns the class's definitions into a parameter description and a key that identifies its
// contents. When the reference leads to no class, the output is left as it was and its earlier
// built state is returned.
bool BuildParamsFromAttribClass(const Attrib::RefSpec& ref, eAttribParams* out)
{
    if (out == nullptr)
        return false;
    const Attrib::Collection* collection = ref.GetCollection();
    const Attrib::Class* cls = collection != nullptr ? collection->GetClass() : nullptr;
    if (cls == nullptr)
        return out->built;
    // Starts from a new description, so building twice does not pile up parameters.
    out->description = eScopeFactory::cParameterDescription(cls->GetNumDefinitions());
    std::vector<uint32_t> words;
    const Attrib::Definition* defs = cls->GetDefinitions();
    for (uint32_t i = 0; defs != nullptr && i < cls->GetNumDefinitions(); ++i) {
        const Attrib::Definition& d = defs[i];
        char name[11];
        AttribParamName(d.mKey, name);
        uint32_t kind = 0, registers = 0;
        switch (AttribParamKindOf(d.mType)) {
        case AttribParamKind::Vector:
            kind = kScopeVector;
            // A vector array takes one register per element, so a maximum count of 3 gives 3; a
            // plain vector, or an array with maximum 0, takes one.
            registers = d.IsArray() && d.mMaxCount > 0 ? d.mMaxCount : 1u;
            break;
        case AttribParamKind::Matrix:
            kind = kScopeVector;
            // A matrix is declared as four vector registers, one per row of four floats.
            registers = 4;
            break;
        case AttribParamKind::Float:
            kind = kScopeFloat;
            registers = 1;
            break;
        case AttribParamKind::None:
            // Continues the loop over definitions, not the switch: types that a scope cannot hold
            // are left out.
            continue;
        }
        if (!out->description.Add(uint8_t(kind), name, uint16_t(registers)))
            continue;
        // Only parameters the description accepted reach the key, four words each. The hash
        // depends on their order as well as on their kinds, keys and register counts.
        words.insert(words.end(), {kind, d.mKey, registers, 0u});
    }
    out->built = true;
    out->key = UCrc32::HashBuffer(words.data(), uint32_t(words.size() * sizeof(uint32_t)));
    return out->built;
}

// Fills the scope's empty slots from the collection, then from its parents, and returns how many
// it bound.
uint32_t BindScopeFromAttributes(cParameterScope* scope, const Attrib::RefSpec& ref)
{
    if (scope == nullptr || scope->schema == nullptr)
        return 0;
    uint32_t bound = 0;
    const Attrib::Collection* start = ref.GetCollection();
    // Parents are walked at most this deep: a damaged parent chain cannot loop for ever.
    int depth = 0;
    for (const Attrib::Collection* c = start; c != nullptr && depth < 64; c = c->GetParent(), ++depth) {
        const Attrib::Instance instance(const_cast<Attrib::Collection*>(c), nullptr);
        Attrib::AttributeIterator it(c);
        // The bound ends the walk even if the iterator never reaches key 0.
        for (uint32_t guard = 0; it.GetKey() != 0 && guard < 65536; ++guard) {
            const uint32_t key = it.GetKey();
            const Attrib::Attribute a = instance.Get(key);
            // Only the collection's own attributes (the class defaults are no collection's).
            const bool own = a.IsValid() && a.GetCollection() == c;
            const AttribParamKind kind = own ? AttribParamKindOf(a.GetType()) : AttribParamKind::None;
            if (kind != AttribParamKind::None) {
                char name[11];
                AttribParamName(key, name);
                // A matrix is looked up as a vector, matching the way BuildParamsFromAttribClass
                // declares it.
                const ScopeHandle h =
                    scope->schema->Find(name, kind == AttribParamKind::Float ? kScopeFloat : kScopeVector);
                const void* value = a.GetElementPointer(0);
                // Filled slots are left alone. As the walk goes from child to parent, the nearest
                // collection's value wins, and values bound before the call stay.
                if (h.IsSet() && value != nullptr && scope->Slot(h) == nullptr) {
                    eScopeFactory::BindSlot(scope, h, value);
                    ++bound;
                }
            }
            if (!it.Next())
                break;
        }
    }
    return bound;
}

Attrib::Gen::Accessor SkyLightAttributes(uint32_t collectionKey)
{
    return Attrib::Gen::Accessor(kSkyLightClassKey, kSkyLightLayoutSize, collectionKey, nullptr);
}

Attrib::Instance SamplerStateAttributes(uint32_t collectionKey)
{
    // The class name is hashed on the first call only.
    static const uint32_t classKey = Attrib::StringToKey("render_state_sampler");
    return Attrib::Instance(Attrib::FindCollection(classKey, collectionKey), nullptr);
}

// ---- record helpers ----

void InitTextureRef(eTextureRefRecord* record)
{
    record->links[0] = record->links[1] = nullptr;
    record->texture = nullptr;
}

void InitDrawItemHolder(eDrawItemHolder* holder)
{
    std::memset(holder->item, 0, sizeof holder->item);
    holder->trailing = 0;
}

void ClearRenderRecord(eRenderRecord* record)
{
    record->index = -1;
    std::memset(record->words, 0, sizeof record->words);
    std::memset(record->blocks, 0, sizeof record->blocks);
    record->final = 0;
}

void ReleaseDeviceResources(eDeviceResourceRecord* record)
{
    for (eDeviceResourceRecord::Slot& s : record->slots)
        if (s.resource != nullptr) {
            s.resource->Release();
            s.resource = nullptr;
        }
}

void ClearParamHandles(eParamHandleRecord* record)
{
    // Handles are reset by assignment, which gives them ScopeHandle's own default state instead of
    // assuming that it is all zero bytes.
    for (ScopeHandle& h : record->handles)
        h = ScopeHandle{};
    std::memset(record->counters, 0, sizeof record->counters);
    std::memset(record->flags, 0, sizeof record->flags);
    for (const void*& p : record->pointers)
        p = nullptr;
}

void ClearParamHandlesAndExtra(eParamHandleRecord* record)
{
    ClearParamHandles(record);
    record->extra = 0;
}

// Appends to the array of the list's current frame. It returns false and changes nothing when the
// list is null, disabled or full, or when its frame index or array is not valid.
bool AppendQuadCorners(eQuadCornerList* list, const eQuadCornerEntry& quad)
{
    if (list == nullptr || !list->enabled || list->frame < 0 || list->frame >= eQuadCornerList::kFrames)
        return false;
    const int f = list->frame;
    // With a capacity of 100, the last entry goes to index 99 and the next call is refused.
    if (list->arrays[f] == nullptr || list->counts[f] >= list->capacity)
        return false;
    list->arrays[f][list->counts[f]++] = quad;
    return true;
}

// ---- capture ----

namespace {
float gCapturedFrameMs = 0.0f;
uint32_t gCaptureCopies = 0;
} // namespace

void RunCaptureCallback(const eCaptureCallbackRecord& record)
{
    using namespace host::d3d9;
    IDirect3DDevice9* device = gD3DDevice;
    if (record.enable != 0 && device != nullptr && record.keptColour != nullptr && record.captureTexture != nullptr) {
        IDirect3DSurface9* level = nullptr;
        if (record.captureTexture->GetSurfaceLevel(0, &level) == 0 && level != nullptr) {
            // Null rectangles mean the whole of both surfaces, so the kept picture fills the
            // texture's top level whatever its size.
            device->StretchRect(record.keptColour, nullptr, level, nullptr, D3DTEXF_POINT);
            // GetSurfaceLevel adds a reference, which has to be given back here or the texture's
            // surface would stay alive.
            level->Release();
            ++gCaptureCopies;
        }
    }
    // Updated even when no copy is made, so the frame time does not depend on capture being
    // enabled.
    gCapturedFrameMs = bGetTickerElapsed(record.frameStartTicker);
}

float eCapturedFrameMilliseconds()
{
    return gCapturedFrameMs;
}

uint32_t eCaptureCopies()
{
    return gCaptureCopies;
}
