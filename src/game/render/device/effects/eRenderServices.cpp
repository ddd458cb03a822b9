#include "game/render/device/effects/eRenderServices.h"

#include "game/core/debug/bTicker.h"
#include "game/core/math/bRandom.h"
#include "game/render/device/eStateCache.h"
#include "game/render/device/materials/eMaterialServices.h"
#include "host/d3d9/D3D9.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

void NoOpThunk() {}

void SpliceList(eCountedList* a, eCountedList* b)
{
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
    b->head.next = b->head.previous = &b->head;
    b->count = 0;
}

void ReleaseCaptureSurface(eCaptureRecord* record)
{
    if (record->surface != nullptr) {
        record->surface->Release();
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

bool ResetTripleBuffer(eTripleBuffer* t, uint32_t capacity)
{
    for (int i = 0; i < 3; ++i) {
        std::free(t->buffers[i]);
        t->buffers[i] = nullptr;
        t->counts[i] = 0;
    }
    t->capacity = capacity;
    const size_t bytes = ((size_t(capacity) * 64 + 2047) / 2048) * 2048;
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
    const float distance = o.focusDistance != 0.0f ? o.focusDistance : view.focusDistance;
    const float range = o.focusRange != 0.0f ? o.focusRange : view.focusRange;
    return !(std::fabs(distance) < 0.0001f && std::fabs(range) < 0.0001f);
}

bool GetViewFocus(const eViewFocus& view, bVector4* out)
{
    if (!view.enabled)
        return false;
    const eFocusOverrides& o = eGetFocusOverrides();
    const float distance = o.focusDistance != 0.0f ? o.focusDistance : view.focusDistance;
    const float range = o.focusRange != 0.0f ? o.focusRange : view.focusRange;
    float scale = o.blurScale != -1.0f ? o.blurScale : view.blurScale;
    if (o.focusDistance != 0.0f && scale < 1.0f)
        scale = 1.0f;
    *out = bVector4{2.0f * distance, range, std::max(view.blurFloor, 0.2f), scale};
    return true;
}

// ---- timed triggers ----

namespace {
std::vector<eTimedTrigger*> gTriggers;
uint32_t gTriggerSeed = 0x12345678u;
float gTriggerTime = 0.0f;
} // namespace

void TimedTriggers::Add(eTimedTrigger* trigger)
{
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

void TimedTriggers::Update(uint32_t ticks)
{
    gTriggerTime = float(ticks) * 0.00025f;
    for (eTimedTrigger* t : gTriggers) {
        if (t->state == 2 && (t->ownerActive == nullptr || !*t->ownerActive)) {
            t->state = 3;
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
        const bool inside = dx * dx + dy * dy + dz * dz <= t->radius * t->radius;
        if (!inside) {
            t->entered = false;
            t->fired = false;
            continue;
        }
        if (t->state != 1 || t->entered)
            continue;
        t->entered = true;
        bool fires = false;
        if (t->threshold == 0xFFFF)
            fires = true;
        else if (t->threshold != 0)
            fires = bRandomWithSeed(0xFFFF, &gTriggerSeed) > int(t->threshold);
        if (fires) {
            t->state = 2;
            t->fired = true;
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
    if (phase >= 0 && phase < 4)
        gPhaseMs[phase] = bGetTickerElapsed(gPhaseStart[phase]);
}

float ePhaseMilliseconds(int phase)
{
    return phase >= 0 && phase < 4 ? gPhaseMs[phase] : 0.0f;
}
