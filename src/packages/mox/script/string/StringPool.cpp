/*
 * Keeps one shared MoxStringValue per distinct text in a chained hash table, and a fixed set of
 * constant names in static storage. Initialise must run first: without a table, Intern returns
 * null and Release does nothing. Each successful Intern is paired with one Release; GC roots on
 * the value count those pairs, while the pool itself holds a single reference. Both adjust a
 * running estimate of bytes saved, which Shutdown brings back to zero once the pairs balance.
 */
#include "packages/mox/script/string/StringPool.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/DogmaAllocator.h"
#include "packages/mox/script/MoxStringValue.h"
#include "packages/mox/script/MoxValue.h"
#include "packages/zt/util/StringOps.h"

#include <climits>
#include <cstring>

namespace {

// GetConstant indexes this table's handles by eSC, so the order here must match the enumerators.
// CheckConstants compares only neighbours, so names equal but for case are noticed only side by
// side.
const char* const kConstantTexts[SC_NumConstants] = {
    "__proto__",
    "_alpha",
    "_currentframe",
    "_down",
    "_droptarget",
    "_focusrect",
    "_framesloaded",
    "_global",
    "_height",
    "_highquality",
    "_left",
    "_name",
    "_quality",
    "_right",
    "_rotation",
    "_soundbuftime",
    "_target",
    "_totalframes",
    "_type",
    "_up",
    "_url",
    "_visible",
    "_width",
    "_x",
    "_xmouse",
    "_xscale",
    "_y",
    "_ymouse",
    "_yscale",
    "aa",
    "ab",
    "array",
    "ba",
    "bb",
    "boolean",
    "center",
    "color",
    "controller",
    "date",
    "error",
    "false",
    "function",
    "ga",
    "gb",
    "getRGB",
    "getTransform",
    "left",
    "loadvars",
    "movieclip",
    "none",
    "null",
    "number",
    "object",
    "onData",
    "onDragOut",
    "onDragOver",
    "onEnterFrame",
    "onKeyDown",
    "onKeyUp",
    "onLoad",
    "onMouseDown",
    "onMouseMove",
    "onMouseUp",
    "onMouseWheel",
    "onPress",
    "onRelease",
    "onReleaseOutside",
    "onRollOut",
    "onRollOver",
    "onUnload",
    "prototype",
    "ra",
    "rb",
    "right",
    "setRGB",
    "setTransform",
    "sound",
    "string",
    "super",
    "textformat",
    "this",
    "true",
    "undefined",
    "xMax",
    "xMin",
    "XML",
    "yMax",
    "yMin",
    "_xrotation",
    "_yrotation",
    "_z",
};

// One static representation per constant: 8 header bytes and 256 text bytes.
struct StaticRep {
    // QvString finds its characters directly after the header, so the text member must follow it
    // without a gap.
    StringDataC header;
    char text[256];
};

StaticRep sStaticReps[SC_NumConstants];
QvString saConstant[SC_NumConstants];
bool sStaticsWritten = false;

MoxStringValue** spBuckets = nullptr;
uint32_t snBucketCount = 0;
// Pooled counts distinct strings in the table; outstanding counts Intern calls not yet released.
// Shutdown resets both but leaves their peaks.
int32_t snPooled = 0, snPooledPeak = 0;
int32_t snOutstanding = 0, snOutstandingPeak = 0;
// Starting the peak at INT_MIN lets the first amount set it even when negative, as a first Intern
// does.
int32_t sCurrentMemorySaved = 0, sPeakMemorySaved = INT_MIN;

void WriteStatics()
{
    if (sStaticsWritten)
        return;
    sStaticsWritten = true;
    for (int32_t i = 0; i < SC_NumConstants; ++i) {
        StaticRep& rep = sStaticReps[i];
        std::memset(rep.text, 0, sizeof rep.text);
        const size_t n = std::strlen(kConstantTexts[i]);
        std::memcpy(rep.text, kConstantTexts[i], n);
        rep.header.m_uRefCount = 1;
        rep.header.m_uSize = uint16_t(n);
        // Capacity 1 is what marks the text as static, since IsStatic tests length above capacity.
        // The shortest constants have 2 bytes, and 2 > 1 holds; a one-character constant would not
        // qualify.
        rep.header.m_uMaxSize = 1;
        rep.header.m_uHash = 0;
    }
}

// Credit for an Intern that finds its string already pooled. Length 5 gives (15 & ~3) + 8 = 20.
int32_t PerHitSaving(const MoxStringValue* v) { return ((v->str.GetLength() + 10) & ~3) + 8; }

// Cost charged when a string enters the pool and returned when it leaves. Length 5 gives 8 + (16 -
// 12) = 12, length 6 gives 8 + (16 - 16) = 8.
int32_t CreationAmount(const MoxStringValue* v)
{
    const int32_t n = v->str.GetLength();
    return 8 + (((n + 12) & ~3) - ((n + 10) & ~3));
}

void AddSaved(int32_t amount)
{
    sCurrentMemorySaved += amount;
    if (sCurrentMemorySaved > sPeakMemorySaved)
        sPeakMemorySaved = sCurrentMemorySaved;
}

} // namespace

void StringPool::Initialise(uint32_t bucketCount)
{
    WriteStatics();
    for (int32_t i = 0; i < SC_NumConstants; ++i) {
        if (!saConstant[i].IsValid())
            saConstant[i].InitEmpty();
        saConstant[i].SetStatic(&sStaticReps[i].header);
    }
    // The constants are set up before this test, so they work even with no table. An existing
    // table is kept, whatever count is passed.
    if (spBuckets || bucketCount == 0)
        return;
    spBuckets = static_cast<MoxStringValue**>(MoxNonGCAllocSized(uint32_t(bucketCount * sizeof(MoxStringValue*))));
    if (!spBuckets)
        return;
    std::memset(spBuckets, 0, bucketCount * sizeof(MoxStringValue*));
    snBucketCount = bucketCount;
}

const QvString& StringPool::GetConstant(eSC index)
{
    if (index < 0 || index >= SC_NumConstants)
        index = SC___proto__;
    MOX_ASSERT(saConstant[index].IsEmpty() == false, "saConstant[eSC].IsEmpty() == false");
    return saConstant[index];
}

const QvString* StringPool::FindConstant(const char* text)
{
    if (!text)
        return nullptr;
    const size_t n = std::strlen(text);
    // Comparing lengths first spares most text comparisons. The match ignores case, so "xml" finds
    // "XML"; the result points into saConstant and is not the caller's to free.
    for (int32_t i = 0; i < SC_NumConstants; ++i)
        if (size_t(saConstant[i].GetLength()) == n && zt::core::StrICmp(saConstant[i].CStr(), text) == 0)
            return &saConstant[i];
    return nullptr;
}

bool StringPool::CheckConstants()
{
    for (int32_t i = 0; i < SC_NumConstants; ++i) {
        if (saConstant[i].IsEmpty())
            return false;
        if (i + 1 < SC_NumConstants && saConstant[i].EqualsI(saConstant[i + 1]))
            return false;
    }
    return true;
}

MoxStringValue* StringPool::Intern(const char* text)
{
    if (!text || !spBuckets)
        return nullptr;
    const uint16_t h = HashText(text);
    // A reference to the bucket slot, so assigning head below links a new string in at the front.
    MoxStringValue*& head = spBuckets[h % snBucketCount];
    if (++snOutstanding > snOutstandingPeak)
        snOutstandingPeak = snOutstanding;
    for (MoxStringValue* v = head; v; v = v->mpNext) {
        // The hash ignores case but Equals does not: "Foo" and "foo" share a bucket yet are pooled
        // as two strings.
        if (v->str.GetData()->m_uHash == h && v->str.Equals(text)) {
            // The root count stops at MAX_GCROOT. From then on it no longer tells how many users
            // there are, so Release leaves such a string pooled until Shutdown.
            if (v->getGCRoot() < MoxValue::MAX_GCROOT)
                v->AddGCRoot();
            AddSaved(PerHitSaving(v));
            return v;
        }
    }
    MoxStringValue* v = MoxStringValue::Create(text);
    if (!v)
        return nullptr;
    // The hash must be cached before linking: the search above compares the cached field, and
    // Release uses it to pick the bucket.
    v->str.ComputeHash();
    MOX_ASSERT(h == v->str.GetHashValue(), "uHash == pString->str.GetHashValue()");
    v->mpNext = head;
    head = v;
    // This is the pool's own reference, given up when the last root goes or at Shutdown.
    v->AddRef();
    MOX_ASSERT(v->getGCRoot() == 0, "pString->getGCRoot() == 0");
    v->AddGCRoot();
    AddSaved(-CreationAmount(v));
    if (++snPooled > snPooledPeak)
        snPooledPeak = snPooled;
    return v;
}

void StringPool::Release(MoxStringValue* value)
{
    if (!value || !spBuckets)
        return;
    // Walking the links rather than the nodes lets one assignment unlink the value, whether it is
    // first in the chain or further along. The search is by address, not by text.
    MoxStringValue** link = &spBuckets[value->str.GetHashValue() % snBucketCount];
    while (*link && *link != value)
        link = &(*link)->mpNext;
    if (!*link) {
        MOX_ASSERT(false, "bFound"); // not in the pool: nothing is changed
        return;
    }
    --snOutstanding;
    const uint32_t roots = value->getGCRoot();
    if (roots == MoxValue::MAX_GCROOT) {
        AddSaved(-PerHitSaving(value));
        return;
    }
    value->RemoveGCRoot();
    // The count was read before the root was removed, so above 1 means other users remain.
    if (roots > 1) {
        AddSaved(-PerHitSaving(value));
        return;
    }
    // The amount depends on the string's length, so it is taken before the reference is dropped.
    // The value also leaves the chain first, so the table never points at a released string.
    AddSaved(CreationAmount(value));
    --snPooled;
    *link = value->mpNext;
    value->mpNext = nullptr;
    value->Release();
}

void StringPool::Shutdown()
{
    for (uint32_t b = 0; b < snBucketCount; ++b) {
        MoxStringValue* v = spBuckets[b];
        if (!v)
            continue;
        spBuckets[b] = nullptr;
        while (v) {
            MoxStringValue* next = v->mpNext;
            // Strings with balanced users have already left through Release, so only those pinned
            // at the maximum should remain.
            MOX_ASSERT(v->getGCRoot() == MoxValue::MAX_GCROOT, "pString->getGCRoot() == MoxValue::MAX_GCROOT");
            MOX_ASSERT(v->getRefCount() == 1, "pString->getRefCount() == 1");
            // Take a pinned string with k Interns and k Releases: k - 1 hits were credited, k
            // releases debited and one creation charged. That leaves minus one hit and one
            // creation, which this adds back.
            AddSaved(PerHitSaving(v) + CreationAmount(v));
            --snPooled;
            v->mpNext = nullptr;
            v->SetGCRoot(0);
            v->Release();
            v = next;
        }
        MoxReleaseAtEndFlush();
    }
    MOX_ASSERT(sCurrentMemorySaved == 0, "sCurrentMemorySaved == 0");
    if (spBuckets)
        MoxNonGCFreeSized(spBuckets);
    spBuckets = nullptr;
    snBucketCount = 0;
    snPooled = snOutstanding = 0;
    sCurrentMemorySaved = 0;
    for (int32_t i = 0; i < SC_NumConstants; ++i) {
        if (saConstant[i].IsEmpty())
            continue;
        MOX_ASSERT(saConstant[i].GetInternalRefCount() == 1, "saConstant[i].GetInternalRefCount() == 1");
        saConstant[i].ClearStatic();
    }
}

void StringPool::PurgeRecycledStrings()
{
    // The head moves on before the delete, so the list never starts at a freed string. Recycled
    // strings are chained through the same mpNext as the buckets, which is why a string leaving
    // the pool has it cleared.
    while (MoxStringValue* s = MoxStringValue::RecycledHead()) {
        MoxStringValue::SetRecycledHead(s->mpNext);
        s->mpNext = nullptr;
        s->DestroyGCPointers();
        delete s;
    }
}

uint32_t StringPool::GetBucketCount() { return snBucketCount; }
int32_t StringPool::GetPooledCount() { return snPooled; }
int32_t StringPool::GetOutstandingCount() { return snOutstanding; }
int32_t StringPool::GetMemorySaved() { return sCurrentMemorySaved; }
