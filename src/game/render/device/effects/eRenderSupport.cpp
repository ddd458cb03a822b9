/*
 * Answers the renderer's small questions and keeps its small records. The display queries each
 * take a fresh eDisplayFacts from the installed source, or from the display configuration when
 * none is installed, and choose between option and mode values by the windowed flag. The range and
 * relocation lists write into storage their owner supplies and track an overall span, which
 * Translate uses to reject addresses early. The remaining functions work on records the caller
 * owns; only the facts source and one flag byte are shared state, and both are atomic.
 */
#include "game/render/device/effects/eRenderSupport.h"

#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eDisplayConfig.h"
#include "game/render/device/eVideoOptions.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

eDisplayFacts ProgramDisplayFacts()
{
    eDisplayConfig& display = GetRenderDisplayConfig();
    eDisplayFacts f;
    f.windowed = display.mWindowed != 0;
    f.optionWidth = uint32_t(display.GetOption(20));
    f.optionHeight = uint32_t(display.GetOption(21));
    const D3DEngine* engine = display.Engine();
    // The mode is asked for only when an engine exists. Without an engine or a mode, the option
    // sizes stand in, so full-screen queries still get a size.
    const DisplayMode* mode = engine != nullptr ? display.GetCurrentMode() : nullptr;
    f.modeWidth = mode != nullptr ? mode->width : f.optionWidth;
    f.modeHeight = mode != nullptr ? mode->height : f.optionHeight;
    f.desktopAspect = display.GetDesktopAspect();
    f.antiAlias = display.GetOption(2);
    f.r32fAntiAlias = engine != nullptr && engine->mR32FAntiAlias != 0;
    return f;
}

std::atomic<eDisplayFactsSource> gFactsSource{nullptr};

} // namespace

void eSetDisplayFactsSource(eDisplayFactsSource source)
{
    gFactsSource.store(source);
}

eDisplayFacts eGetDisplayFacts()
{
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // changes the source in between.
    const eDisplayFactsSource source = gFactsSource.load();
    return source != nullptr ? source() : ProgramDisplayFacts();
}

uint32_t eGetDisplayWidth()
{
    const eDisplayFacts f = eGetDisplayFacts();
    return f.windowed ? f.optionWidth : f.modeWidth;
}

uint32_t eGetDisplayHeight()
{
    const eDisplayFacts f = eGetDisplayFacts();
    return f.windowed ? f.optionHeight : f.modeHeight;
}

float eGetDisplayAspect()
{
    const eDisplayFacts f = eGetDisplayFacts();
    // A window's shape comes from its options, and a zero height falls back to the desktop aspect
    // instead of dividing by zero. Full screen uses the desktop aspect, not the mode's width over
    // height.
    if (f.windowed)
        return f.optionHeight != 0 ? float(f.optionWidth) / float(f.optionHeight) : f.desktopAspect;
    return f.desktopAspect;
}

bool eIsWidescreen()
{
    const eDisplayFacts f = eGetDisplayFacts();
    const uint32_t w = f.windowed ? f.optionWidth : f.modeWidth;
    const uint32_t h = f.windowed ? f.optionHeight : f.modeHeight;
    // A 1024 x 768 display gives 1.333 and is not wide, while 1280 x 720 gives 1.778 and is. A
    // zero height counts as not wide, which leads to the 960 virtual width.
    return h != 0 && IsWidescreenAspect(float(w) / float(h));
}

float eGetVirtualScreenWidth()
{
    return eIsWidescreen() ? 1280.0f : 960.0f;
}

float eGetVirtualScreenHeight()
{
    return 720.0f;
}

// The caller that gets 0 back dropped the last reference: a counter at 1 returns 0 to exactly one
// thread.
int32_t AtomicRelease(volatile int32_t* counter)
{
    return __atomic_sub_fetch(counter, 1, __ATOMIC_SEQ_CST);
}

uint32_t RangeList::Add(uint64_t start, uint64_t length, uint32_t tag)
{
    const uint64_t end = start + length;
    // Only the last entry is looked at, and a merge needs no free slot, so a full list can still
    // extend it. Add(100, 50, 7) then Add(150, 50, 7) leaves one entry 100..200; Add(300, 20, 8)
    // then makes a second, with the overall span 100..320.
    if (mCount > 0 && mEntries[mCount - 1].tag == tag) {
        mEntries[mCount - 1].end = end;
    } else {
        // The owner sizes the list; an entry past its capacity is refused rather than written
        // beyond the storage.
        if (mCount >= mCapacity) {
            ++mRefused;
            return mCount;
        }
        mEntries[mCount] = Entry{start, end, tag, 0};
        ++mCount;
    }
    // The first range must set both bounds outright: mLowest starts at 0, and a plain minimum
    // would never rise above it.
    if (!mHasRange) {
        mLowest = start;
        mEnd = end;
        mHasRange = true;
    } else {
        if (start < mLowest)
            mLowest = start;
        if (end > mEnd)
            mEnd = end;
    }
    return mCount;
}

// Entries are never merged here, even when they touch, because each has its own offset. A refused
// entry leaves the overall span unchanged.
bool RelocationList::AddRelocation(uint64_t start, uint64_t length, int64_t offset)
{
    if (mCount >= mCapacity) {
        ++mRefused;
        return false;
    }
    const uint64_t end = start + length;
    mEntries[mCount] = Entry{start, end, 0, offset};
    if (!mHasRange) {
        mLowest = start;
        mEnd = end;
        mHasRange = true;
    } else {
        if (start < mLowest)
            mLowest = start;
        if (end > mEnd)
            mEnd = end;
    }
    ++mCount;
    return true;
}

uint64_t RelocationList::Translate(uint64_t address) const
{
    // Ranges are half-open, so an end address is outside. With one entry 0x1000..0x2000 and offset
    // 0x500, 0x1800 becomes 0x1D00 and 0x2000 stays. The span may contain gaps between entries; an
    // address in a gap passes this test and comes out of the loop unchanged.
    if (mCount == 0 || address < mLowest || address >= mEnd)
        return address;
    for (uint32_t i = 0; i < mCount; ++i)
        if (address >= mEntries[i].start && address < mEntries[i].end)
            return uint64_t(int64_t(address) + mEntries[i].offset);
    return address;
}

void NamedRefSpecNames(uint32_t classKey, uint32_t collectionKey, NamedRefNames* out)
{
    // The longest pair name is 28 characters and a terminator, well within the 48-byte buffer.
    std::snprintf(out->pairName, sizeof out->pairName, "NameHash_0x%08x_%08x", classKey, collectionKey);
    std::snprintf(out->className, sizeof out->className, "NameHash_0x%08x", classKey);
}

void NamedRefSpec::Set(uint32_t classKey, uint32_t collectionKey)
{
    // The cached collection belongs to the old keys, so it is let go before the new ones are
    // stored.
    ref.Clean();
    ref.SetKeys(classKey, collectionKey);
    NamedRefSpecNames(classKey, collectionKey, &names);
}

// Records vary in size, so the walk has to step through each one before n. If record 0 has 2
// sub-entries it takes 80 + 96 = 176 bytes: its block is at offset 96 and record 1 starts at 192.
const uint8_t* SectionRecordAt(const uint8_t* list, size_t bytes, uint32_t recordCount, uint32_t n)
{
    if (list == nullptr || n >= recordCount)
        return nullptr;
    size_t at = 16;
    for (uint32_t i = 0;; ++i) {
        if (at + 80 > bytes)
            return nullptr;
        uint16_t subEntries;
        // Copied out byte by byte, so the list needs no particular alignment.
        std::memcpy(&subEntries, list + at + 10, 2);
        const size_t size = 80 + size_t(48) * subEntries;
        // Checked before the record is returned or stepped over, so a returned block lies wholly
        // within the given bytes.
        if (at + size > bytes)
            return nullptr;
        if (i == n)
            return subEntries != 0 ? list + at + 80 : list + at;
        at += size;
    }
}

void* ContainerFromListNode(void* node)
{
    return node != nullptr ? static_cast<uint8_t*>(node) - 16 : nullptr;
}

// With p at the origin, a = (1, 0, 0) and b = (0, 1, 0), the corners are (-1, 1), (-1, -1), (1,
// 1), (1, -1). That zigzag order suits a triangle strip; going round the outline would need the
// last two swapped.
void RectangleCorners(const bVector3& p, const bVector3& a, const bVector3& b, bVector3 out[4])
{
    const bVector3 d{a.x - b.x, a.y - b.y, a.z - b.z};
    const bVector3 s{a.x + b.x, a.y + b.y, a.z + b.z};
    out[0] = bVector3{p.x - d.x, p.y - d.y, p.z - d.z};
    out[1] = bVector3{p.x - s.x, p.y - s.y, p.z - s.z};
    out[2] = bVector3{p.x + s.x, p.y + s.y, p.z + s.z};
    out[3] = bVector3{p.x + d.x, p.y + d.y, p.z + d.z};
}

void LightRecordInit(eLightRecord* record, const void* owner, const eLightRecordSource* source, int32_t value)
{
    *record = eLightRecord{owner, 0.1f, 0, 0.0f, {0, 0}, value};
    if (source != nullptr) {
        record->intensity = source->intensity;
        record->colour = source->colour;
        record->radius = source->radius;
    }
}

uint32_t AttributeElementCount(const Attrib::Instance& instance, uint32_t key)
{
    const Attrib::Attribute a = instance.Get(key);
    return a.IsValid() ? a.GetLength() : 0u;
}

NodeFreeList::Node* NodeFreeList::Take()
{
    Node* node = mHead;
    if (node == nullptr)
        return nullptr;
    mHead = node->next;
    // Unlinked so that the holder cannot reach the rest of the free list through it.
    node->next = nullptr;
    ++mUseCount;
    return node;
}

// Give back each taken node once. Giving the current head again would make it its own next, and
// Take would then hand out the same node repeatedly.
void NodeFreeList::Give(Node* node)
{
    if (node == nullptr)
        return;
    node->next = mHead;
    mHead = node;
    --mUseCount;
}

int HasPendingFlags(const ePendingAttachment* attachment, int any)
{
    if (attachment == nullptr)
        return 0;
    // This form returns the raw flag byte, so a flag of 4 gives 4; the other form gives just 0 or
    // 1.
    if (any == 0)
        return attachment->flags[0];
    return (attachment->flags[0] != 0 || attachment->flags[1] != 0) ? 1 : 0;
}

void ViewPlaneRecordCopyAxes(const eViewCameraRecord& camera, bMatrix4* out)
{
    for (int r = 0; r < 3; ++r)
        (*out)[r] = bVector4{camera.axes[r].x, camera.axes[r].y, camera.axes[r].z, 0.0f};
}

void ViewPlaneRecordCopyWithPosition(const eViewCameraRecord& camera, bMatrix4* out)
{
    // The axes have w = 0 because they are directions; the position row's w = 1 makes the result a
    // full transform.
    ViewPlaneRecordCopyAxes(camera, out);
    (*out)[3] = bVector4{camera.position.x, camera.position.y, camera.position.z, 1.0f};
}

void ClearViewDrawStateRecord(uint32_t words[11])
{
    std::memset(words, 0, 11 * sizeof(uint32_t));
}

void ClearSectionRecordWord(uint32_t* record)
{
    if (record != nullptr)
        record[3] = 0;
}

void ClearValueFlagRecord(eValueFlagRecord* record)
{
    *record = eValueFlagRecord{0.0f, false, 0};
}

// The record's fields are left as they were, so a second call runs the release again.
void DrawRecordRelease(eDrawRecordScope* record)
{
    if (record != nullptr && record->release != nullptr)
        record->release(record->scope);
}

namespace {
std::atomic<uint8_t> gRenderGlobalsFlag{0};
} // namespace

uint8_t GetRenderGlobalsFlag()
{
    // Relaxed order keeps the byte itself whole but does not order any other memory around it.
    return gRenderGlobalsFlag.load(std::memory_order_relaxed);
}

void SetRenderGlobalsFlag(uint8_t flag)
{
    gRenderGlobalsFlag.store(flag, std::memory_order_relaxed);
}
