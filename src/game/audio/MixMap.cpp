/*
 * Turns a binary mix map into a network of curves, controls, envelopes and mixes, and evaluates it
 * once per frame. Init checks the image with Parse, asks the owner how many instances each entry
 * has, and lets Instantiate copy the records into flat arrays and turn their 32-bit references
 * into direct pointers. Process then runs the stages in a fixed order, from curves to master
 * mixes, and WriteOutputs packs the results into the output blocks. Sound objects exchange data
 * with the network through DMixIO input and output blocks. Levels are either linear, with 0x7FFF
 * as full, or millibels.
 */
#include "game/audio/MixMap.h"

#include "game/audio/MixMapMath.h"

#include <cmath>
#include <cstdio>

namespace Tabrel {

namespace {

// An offset of all ones marks an entry or element list that the map leaves out.
constexpr uint32_t kAbsent = 0xFFFFFFFFu;
constexpr int kMaxEntries = 256;
// Stage changes one event control may make in one frame: the envelopes settle in at most four;
// the bound keeps a retriggered control from cycling between attack and release for ever.
constexpr int kMaxStageChanges = 8;

// Returns false in every case, so a check can report and leave in one statement; a null error just
// drops the text.
bool Fail(std::string* error, const char* what, uint32_t a = 0, uint32_t b = 0)
{
    if (error != nullptr) {
        char text[160];
        std::snprintf(text, sizeof text, what, a, b);
        *error = text;
    }
    return false;
}

// Takes 64-bit values so that sums and products can be formed without overflow and limited
// afterwards; both bounds must fit 32 bits.
int32_t Clamp(int64_t v, int64_t lo, int64_t hi) { return int32_t(v < lo ? lo : (v > hi ? hi : v)); }
int32_t Saturate(int64_t v) { return Clamp(v, INT32_MIN, INT32_MAX); }

// The length of a record in 32-bit words, taken from a count in its first or second word. A 3-D
// record whose count is 2 has 1 + 12 = 13 words, or 52 bytes. `which` uses the same numbering as
// the kList constants.
uint32_t RecordWords(int which, uint32_t w0, uint32_t w1)
{
    switch (which) {
    case 0: return 2 + ((w1 >> 16) & 0x1F);      // mix control: k scale inputs
    case 1: return 1 + 6 * ((w0 >> 24) & 0xF);   // 3-D: n variants of 6 words
    case 2: return 2 + ((w0 >> 16) & 0xFF);      // submix: n channel inputs
    case 3: return 3 + ((w0 >> 16) & 0xFF);      // master mix: n references
    default: return 6 + ((w1 >> 16) & 0xF);      // event: k scale inputs
    }
}

} // namespace

// Builds the little-endian word byte by byte, so the offset needs no alignment. There is no range
// check: callers must have proved that offset + 4 lies inside the map, and mData must still be
// set.
uint32_t SKDMixMap::Word(uint32_t offset) const
{
    const uint8_t* p = mData + offset;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// An entry number outside the table counts as having no instances, so a reference to it expands to
// nothing.
int SKDMixMap::InstanceCount(int entry) const
{
    return entry >= 0 && entry < int(mEntries.size()) ? mEntries[size_t(entry)].instances : 0;
}

int SKDMixMap::StateObjectCount() const
{
    int n = 0;
    for (const EntryInfo& e : mEntries)
        n += e.instances;
    return n;
}

// Checks one element list and stores the offset of each record, because records vary in length and
// can't be indexed. An absent list stays at count 0. Offsets are relative to the entry and summed
// in 64 bits, so a huge value can't wrap back into the map.
bool SKDMixMap::ParseList(uint32_t entryOffset, uint32_t relative, int which, ListInfo* list, std::string* error)
{
    if (relative == kAbsent)
        return true;
    const uint64_t at = uint64_t(entryOffset) + relative;
    if (at + 16 > mSize)
        return Fail(error, "mix map: element list at %u outside the map (%u bytes)", uint32_t(at), uint32_t(mSize));
    list->count = Word(uint32_t(at));
    list->header1 = Word(uint32_t(at) + 4);
    // References keep the element index in eight bits, so larger lists couldn't be addressed.
    if (list->count >= 256)
        return Fail(error, "mix map: element list at %u holds %u records (at most 255)", uint32_t(at), list->count);
    uint64_t record = at + 16;
    for (uint32_t i = 0; i < list->count; ++i) {
        // Two words are needed to work out a record's length, except for a 3-D control, whose
        // first word is enough and which may be a single word at the very end of the map.
        if (record + 8 > mSize && !(which == 1 && record + 4 <= mSize))
            return Fail(error, "mix map: record %u of the list at %u runs past the map", i, uint32_t(at));
        const uint32_t w0 = Word(uint32_t(record));
        const uint32_t w1 = record + 8 <= mSize ? Word(uint32_t(record) + 4) : 0;
        const uint32_t words = RecordWords(which, w0, w1);
        if (record + 4ull * words > mSize)
            return Fail(error, "mix map: record %u of the list at %u runs past the map", i, uint32_t(at));
        // Process3D reads a variant without testing the count, so a control without one must be
        // refused here.
        if (which == 1 && words == 1)
            return Fail(error, "mix map: 3-D mix control %u of the list at %u has no variant", i, uint32_t(at));
        list->records.push_back(uint32_t(record));
        record += 4ull * words;
    }
    return true;
}

// Walks the entry table and validates all lists before anything is built; Instantiate relies on
// this and reads without checks. The 12-byte header holds the key, the entry count and the table
// offset.
bool SKDMixMap::Parse(std::string* error)
{
    if (mSize < 12)
        return Fail(error, "mix map: %u bytes, too short for its header", uint32_t(mSize));
    mKey = Word(0);
    const uint32_t n = Word(4);
    const uint32_t table = Word(8);
    if (n > uint32_t(kMaxEntries))
        return Fail(error, "mix map: %u entries (at most %u)", n, uint32_t(kMaxEntries));
    if (uint64_t(table) + 4ull * n > mSize)
        return Fail(error, "mix map: entry table at %u outside the map (%u bytes)", table, uint32_t(mSize));
    mEntries.assign(n, EntryInfo{});
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = Word(table + 4 * i);
        if (at == kAbsent)
            continue;
        // An entry is seven words, 28 bytes; word 5 holds the offset of the output lists.
        if (uint64_t(at) + 28 > mSize)
            return Fail(error, "mix map: entry %u at %u outside the map", i, at);
        EntryInfo& e = mEntries[i];
        e.present = true;
        // Entry words 1-4 and 6: mix controls, 3-D controls, submixes, master mixes, events.
        static const int kWordOfList[5] = {1, 2, 3, 4, 6};
        for (int which = 0; which < 5; ++which)
            if (!ParseList(at, Word(at + 4 * uint32_t(kWordOfList[which])), which, &e.lists[which], error))
                return false;
        // Output lists carry no offsets of their own: they lie back to back, one per master mix,
        // and each is found by stepping over the previous one. A list with a count of 3 takes 4 +
        // 12 = 16 bytes.
        const uint32_t masters = e.lists[kListMaster].count;
        const uint32_t outputs = Word(at + 20);
        if (masters != 0 && outputs == kAbsent)
            return Fail(error, "mix map: entry %u has %u master mixes but no output lists", i, masters);
        uint64_t list = uint64_t(at) + outputs;
        for (uint32_t m = 0; m < masters; ++m) {
            if (list + 4 > mSize)
                return Fail(error, "mix map: output list %u of entry %u outside the map", m, i);
            const uint32_t count = Word(uint32_t(list)) & 0x1F;
            if (list + 4 + 4ull * count > mSize)
                return Fail(error, "mix map: output list %u of entry %u runs past the map", m, i);
            e.outputLists.push_back(uint32_t(list));
            list += 4 + 4ull * count;
        }
    }
    return true;
}

// The instance number sits in bits 11 to 15 of a reference and must be below 32. Instance 3 turns
// 0x20030002 into 0x20031802.
uint32_t SKDMixMap::WithInstance(uint32_t ref, int instance) const
{
    return (ref & ~0xF800u) | (uint32_t(instance) << 11);
}

// Turns one reference from the map into those an instance really uses. Within the same entry,
// instance j refers to instance j; towards another entry, it refers to each of that entry's
// instances. If the target entry has three instances, one stored reference becomes three, and with
// none it vanishes.
void SKDMixMap::Expand(uint32_t ref, int entry, int instance, std::vector<uint32_t>* out) const
{
    const uint32_t kind = ref >> 29;
    // These kinds name no entry instance and pass through unchanged.
    if (kind > 5) {
        out->push_back(ref);
        return;
    }
    const int target = int((ref >> 16) & 0xFF);
    if (target == entry) {
        out->push_back(WithInstance(ref, instance));
        return;
    }
    const int count = InstanceCount(target);
    for (int j = 0; j < count; ++j)
        out->push_back(WithInstance(ref, j));
}

// Builds the network in three steps that can't be swapped: parse, ask for the instance counts,
// instantiate. The parse comes before the first call to the owner, so a refused map binds nothing
// and leaves the object reset.
bool SKDMixMap::Init(const uint8_t* data, size_t size, IMixMapOwner* owner, std::string* error)
{
    Reset();
    mData = data;
    mSize = data != nullptr ? size : 0;
    mOwner = owner;
    if (!Parse(error)) {
        Reset();
        return false;
    }
    for (size_t i = 0; i < mEntries.size(); ++i) {
        if (!mEntries[i].present)
            continue;
        // Without an owner each entry gets zero instances and the network is empty.
        int count = owner != nullptr ? owner->GetStateCount(int(i)) : 0;
        mEntries[i].instances = count < 0 ? 0 : (count > kMaxMixInstances ? kMaxMixInstances : count);
    }
    Instantiate();
    // Everything the frames need was taken out of the image; it is never read again, so the
    // caller may free or replace it.
    mData = nullptr;
    mSize = 0;
    return true;
}

void SKDMixMap::Reset()
{
    mData = nullptr;
    mSize = 0;
    mOwner = nullptr;
    mKey = 0;
    mEntries.clear();
    mCurves.clear();
    mMixCtls.clear();
    m3D.clear();
    mVariants.clear();
    mEvents.clear();
    mSubMixes.clear();
    mMasters.clear();
    mScaleRefs.clear();
    mChannelRefs.clear();
    mThreeDRefs.clear();
    mScale.clear();
    mChannels.clear();
    mThreeD.clear();
    mOutputWords.clear();
    mCurveRefs.clear();
    mIOs.clear();
    mIOById.clear();
    mInputBlocks.clear();
    mOutputBlocks.clear();
    mZero = 0;
    // The fallback for references to 3-D controls that don't exist: it reads as silence.
    mSilent3D = Control3D{};
    mSilent3D.attenuation = kSilence;
    mSilent3D.linear = 0;
    mFrameMs = 0.0f;
    mMode = 0;
    mPreviousMode = 0;
}

// Creates the elements first and resolves references last. The resolved pointers lead into the
// element arrays, so none of these arrays may grow once resolution has begun.
void SKDMixMap::Instantiate()
{
    // Element arrays: instance j's record r of entry i sits at base + j x count + r.
    uint32_t totals[5] = {};
    for (EntryInfo& e : mEntries)
        for (int k = 0; k < 5; ++k) {
            // If entry 0 has 2 instances of 3 records, entry 1 starts at 6; with 4 records of its
            // own, record 2 of its instance 1 sits at 6 + 4 + 2 = 12.
            e.base[k] = totals[k];
            totals[k] += uint32_t(e.instances) * e.lists[k].count;
        }
    mMixCtls.resize(totals[kListMixCtl]);
    m3D.resize(totals[kList3D]);
    mSubMixes.resize(totals[kListSubMix]);
    mMasters.resize(totals[kListMaster]);
    mEvents.resize(totals[kListEvent]);

    // Controls with the same input word and curve type share one curve, which is then evaluated
    // once per frame. The instance is part of the key, so instances never share one.
    std::unordered_map<uint32_t, uint32_t> curveByWord;
    for (size_t i = 0; i < mEntries.size(); ++i) {
        const EntryInfo& e = mEntries[i];
        const int entry = int(i);
        for (int j = 0; j < e.instances; ++j) {
            const ListInfo& mc = e.lists[kListMixCtl];
            for (uint32_t r = 0; r < mc.count; ++r) {
                const uint32_t at = mc.records[r];
                MixCtl& c = mMixCtls[e.base[kListMixCtl] + uint32_t(j) * mc.count + r];
                const uint32_t word = WithInstance(Word(at), j);
                auto found = curveByWord.find(word);
                if (found == curveByWord.end()) {
                    Curve curve;
                    curve.word = word;
                    curve.type = int32_t((word >> 24) & 0xF);
                    found = curveByWord.emplace(word, uint32_t(mCurves.size())).first;
                    mCurves.push_back(curve);
                }
                // Stored as an index because mCurves is still growing and a pointer could dangle.
                c.curve = found->second;
                const uint32_t w1 = Word(at + 4);
                // The sign of the range tells cutting from boosting. Ranges of -600 and 600 give
                // the same factor, but only the second adds a boost of 600.
                const int32_t range = int16_t(w1 & 0xFFFF);
                c.boost = range > 0 ? range : 0;
                c.rangeFactor = 0x7FFF - MillibelsToLinear(range < 0 ? range : -range);
                c.scaleBegin = uint32_t(mScaleRefs.size());
                const uint32_t k = (w1 >> 16) & 0x1F;
                for (uint32_t q = 0; q < k; ++q)
                    Expand(Word(at + 8 + 4 * q), entry, j, &mScaleRefs);
                c.scaleCount = uint32_t(mScaleRefs.size()) - c.scaleBegin;
            }
            const ListInfo& td = e.lists[kList3D];
            for (uint32_t r = 0; r < td.count; ++r) {
                const uint32_t at = td.records[r];
                Control3D& c = m3D[e.base[kList3D] + uint32_t(j) * td.count + r];
                const uint32_t h = Word(at);
                // Keeps the entry and controller bits, sets the instance and clears the low four
                // bits; Process3D picks the input words itself.
                c.controllerRef = (uint32_t(kMixRefControllerInput) << 29) | (h & 0x00FF07F0u) | (uint32_t(j) << 11);
                c.variantBegin = uint32_t(mVariants.size());
                c.variantCount = (h >> 24) & 0xF;
                for (uint32_t v = 0; v < c.variantCount; ++v) {
                    Variant variant;
                    // A variant is six words, 24 bytes, after the one-word record header.
                    for (uint32_t w = 0; w < 6; ++w)
                        variant.words[w] = Word(at + 4 + 24 * v + 4 * w);
                    mVariants.push_back(variant);
                }
            }
            const ListInfo& ev = e.lists[kListEvent];
            for (uint32_t r = 0; r < ev.count; ++r) {
                const uint32_t at = ev.records[r];
                EventCtl& c = mEvents[e.base[kListEvent] + uint32_t(j) * ev.count + r];
                c.flags = Word(at);
                c.envelope = int32_t((c.flags >> 24) & 0xF);
                const uint32_t w1 = Word(at + 4);
                c.range = int16_t(w1 & 0xFFFF);
                c.boost = c.range > 0 ? c.range : 0;
                c.rangeFactor = 0x7FFF - MillibelsToLinear(c.range < 0 ? c.range : -c.range);
                c.triggerRef = WithInstance(Word(at + 8), j);
                const uint32_t w3 = Word(at + 12), w4 = Word(at + 16), w5 = Word(at + 20);
                uint32_t attack = w3 & 0xFFF, hold = w4 & 0xFFF, decay = (w4 >> 16) & 0xFFF, release = w5 & 0xFFF;
                // Zero times are raised to one unit for types 0 to 2. Type 3 keeps its zeros, and
                // Envelope deals with them.
                if (c.envelope == 0 || c.envelope == 2) {
                    attack = attack == 0 ? 1 : attack;
                    release = release == 0 ? 1 : release;
                } else if (c.envelope == 1) {
                    attack = attack == 0 ? 1 : attack;
                    hold = hold == 0 ? 1 : hold;
                    release = release == 0 ? 1 : release;
                }
                c.attackMs = float(attack) * kMixTimeUnitMs;
                c.holdMs = float(hold) * kMixTimeUnitMs;
                c.decayMs = float(decay) * kMixTimeUnitMs;
                c.releaseMs = float(release) * kMixTimeUnitMs;
                c.attackCurve = int32_t((w3 >> 12) & 0xF);
                c.decayCurve = int32_t((w4 >> 12) & 0xF);
                c.releaseCurve = int32_t((w5 >> 12) & 0xF);
                // The upper half is unsigned and can reach 0xFFFF, so it is limited to full level.
                const int32_t sustain = int32_t(w5 >> 16);
                c.sustain = sustain > 0x7FFF ? 0x7FFF : sustain;
                c.scaleBegin = uint32_t(mScaleRefs.size());
                const uint32_t k = (w1 >> 16) & 0xF;
                for (uint32_t q = 0; q < k; ++q)
                    Expand(Word(at + 24 + 4 * q), entry, j, &mScaleRefs);
                c.scaleCount = uint32_t(mScaleRefs.size()) - c.scaleBegin;
            }
        }
    }

    // Submixes and master mixes of each instance; consecutive master mixes with one target share
    // an output block.
    uint32_t previousTarget = 0;
    uint32_t* block = nullptr;
    for (size_t i = 0; i < mEntries.size(); ++i) {
        const EntryInfo& e = mEntries[i];
        const int entry = int(i);
        for (int j = 0; j < e.instances; ++j) {
            const ListInfo& sm = e.lists[kListSubMix];
            for (uint32_t r = 0; r < sm.count; ++r) {
                const uint32_t at = sm.records[r];
                SubMix& c = mSubMixes[e.base[kListSubMix] + uint32_t(j) * sm.count + r];
                const uint32_t w0 = Word(at), w1 = Word(at + 4);
                // Setting the upper half makes the floor negative whatever is stored: 0xD8F0
                // becomes -10000, and a stored 0 becomes -65536.
                c.floor = int32_t(0xFFFF0000u | (w1 & 0xFFFF));
                c.ceiling = int32_t((w1 >> 16) & 0x7FFF);
                c.channelBegin = uint32_t(mChannelRefs.size());
                const uint32_t n = (w0 >> 16) & 0xFF;
                for (uint32_t q = 0; q < n; ++q)
                    Expand(Word(at + 8 + 4 * q), entry, j, &mChannelRefs);
                c.channelCount = uint32_t(mChannelRefs.size()) - c.channelBegin;
            }
        }
    }
    for (size_t i = 0; i < mEntries.size(); ++i) {
        const EntryInfo& e = mEntries[i];
        const int entry = int(i);
        for (int j = 0; j < e.instances; ++j) {
            const ListInfo& mm = e.lists[kListMaster];
            for (uint32_t r = 0; r < mm.count; ++r) {
                const uint32_t at = mm.records[r];
                MasterMix& c = mMasters[e.base[kListMaster] + uint32_t(j) * mm.count + r];
                const uint32_t w0 = Word(at), w1 = Word(at + 4);
                c.base = int16_t(w1 >> 16);
                uint32_t target = Word(at + 8);
                // A target in the same entry follows the instance; a target in another entry keeps
                // the instance number written in the map.
                if (int((target >> 16) & 0xFF) == entry)
                    target = WithInstance(target, j);
                c.target = target;
                if (block == nullptr || (target & kMixIOIdMask) != (previousTarget & kMixIOIdMask)) {
                    mOutputBlocks.emplace_back(size_t(DMixIO::kOutputWords), 0u);
                    block = mOutputBlocks.back().data();
                    // Blocks start out ready. While bit 0 of this word is clear, the mixes writing
                    // to the block are held at silence.
                    block[DMixIO::kReadyWord] = 1;
                }
                previousTarget = target;
                c.block = block;
                c.level = kSilence;
                c.channelBegin = uint32_t(mChannelRefs.size());
                c.threeDBegin = uint32_t(mThreeDRefs.size());
                const uint32_t n = (w0 >> 16) & 0xFF;
                for (uint32_t q = 0; q < n; ++q) {
                    // 3-D references go to their own list, because an output picks one of them by
                    // position, whereas the channels are summed into the level.
                    const uint32_t ref = Word(at + 12 + 4 * q);
                    Expand(ref, entry, j, (ref >> 29) == kMixRef3D ? &mThreeDRefs : &mChannelRefs);
                }
                c.channelCount = uint32_t(mChannelRefs.size()) - c.channelBegin;
                c.threeDCount = uint32_t(mThreeDRefs.size()) - c.threeDBegin;
                // Output lists belong to the record, so the instances of an entry read the same
                // list.
                const uint32_t list = e.outputLists[r];
                const uint32_t header = Word(list);
                c.valueType = int32_t((header >> 24) & 0xF);
                c.outputBegin = uint32_t(mOutputWords.size());
                c.outputCount = header & 0x1F;
                for (uint32_t q = 0; q < c.outputCount; ++q)
                    mOutputWords.push_back(Word(list + 4 + 4 * q));
            }
        }
    }

    // Resolution, in the order: output targets, curve inputs, scale inputs, 3-D controller
    // inputs, event triggers, channel inputs (submixes, then master mixes).
    for (MasterMix& m : mMasters) {
        // IOFor calls the owner when it creates the DMixIO, at which point its output is still
        // null. If a target turns up again later, the block of its first master mix stays.
        DMixIO* io = IOFor(m.target);
        if (io->output == nullptr)
            io->output = m.block;
    }
    for (Curve& c : mCurves)
        c.input = Resolve(c.word, false);
    mScale.resize(mScaleRefs.size());
    // Scale inputs resolve to linear values and channel inputs to millibels, as the last argument
    // of Resolve selects.
    for (size_t q = 0; q < mScaleRefs.size(); ++q)
        mScale[q] = Resolve(mScaleRefs[q], false);
    for (Control3D& c : m3D)
        c.input = InputOf(c.controllerRef);
    for (EventCtl& c : mEvents)
        c.trigger = Resolve(c.triggerRef, false);
    mChannels.resize(mChannelRefs.size());
    for (size_t q = 0; q < mChannelRefs.size(); ++q)
        mChannels[q] = Resolve(mChannelRefs[q], true);
    mThreeD.resize(mThreeDRefs.size());
    for (size_t q = 0; q < mThreeDRefs.size(); ++q) {
        const uint32_t ref = mThreeDRefs[q];
        const Control3D* c = Find3D(int((ref >> 16) & 0xFF), int((ref >> 11) & 0x1F), int(ref & 0xFF));
        mThreeD[q] = c != nullptr ? c : &mSilent3D;
    }
}

namespace {
// Addresses an element by base, instance and index, and returns null for anything outside, so that
// Resolve can fall back to a harmless source.
template <typename T>
const T* FindIn(const std::vector<T>& items, uint32_t base, int instances, uint32_t count, int instance, int index)
{
    if (instance < 0 || instance >= instances || index < 0 || uint32_t(index) >= count)
        return nullptr;
    return &items[base + uint32_t(instance) * count + uint32_t(index)];
}
} // namespace

// Generates the five lookups, which differ only in their array and list number. A bad entry number
// gives null, as a bad instance or index does.
#define NR_MIXMAP_FIND(Name, Type, Vec, List)                                                                  \
    const SKDMixMap::Type* SKDMixMap::Name(int entry, int instance, int index) const                         \
    {                                                                                                          \
        if (entry < 0 || entry >= int(mEntries.size()))                                                       \
            return nullptr;                                                                                    \
        const EntryInfo& e = mEntries[size_t(entry)];                                                          \
        return FindIn(Vec, e.base[List], e.instances, e.lists[List].count, instance, index);                   \
    }
NR_MIXMAP_FIND(FindMixCtl, MixCtl, mMixCtls, kListMixCtl)
NR_MIXMAP_FIND(Find3D, Control3D, m3D, kList3D)
NR_MIXMAP_FIND(FindEvent, EventCtl, mEvents, kListEvent)
NR_MIXMAP_FIND(FindSubMix, SubMix, mSubMixes, kListSubMix)
NR_MIXMAP_FIND(FindMaster, MasterMix, mMasters, kListMaster)
#undef NR_MIXMAP_FIND

DMixIO* SKDMixMap::FindIO(uint32_t id)
{
    auto found = mIOById.find(id & kMixIOIdMask);
    return found != mIOById.end() ? found->second : nullptr;
}

// Finds or creates the DMixIO of an id, so each id has one object. Its address is kept in mIOById
// and given to the owner, so mIOs must not move its elements when it grows.
DMixIO* SKDMixMap::IOFor(uint32_t id)
{
    const uint32_t key = id & kMixIOIdMask;
    if (DMixIO* io = FindIO(key))
        return io;
    mIOs.emplace_back();
    DMixIO* io = &mIOs.back();
    io->id = key;
    mIOById.emplace(key, io);
    if (mOwner != nullptr)
        mOwner->BindIO(io);
    return io;
}

// Input blocks are made on first demand and filled with zeros, so a DMixIO that nothing reads from
// has none.
int32_t* SKDMixMap::InputOf(uint32_t ref)
{
    DMixIO* io = IOFor(ref);
    if (io->input == nullptr) {
        mInputBlocks.emplace_back(size_t(DMixIO::kInputWords), 0);
        io->input = mInputBlocks.back().data();
    }
    return io->input;
}

// Turns a reference into the address of the value it names, so that a frame needs no lookups. The
// top three bits give the kind; for inputs the low four bits choose the word.
const int32_t* SKDMixMap::Resolve(uint32_t ref, bool channel)
{
    const uint32_t kind = ref >> 29;
    if (kind == kMixRefObjectInput || kind == kMixRefControllerInput)
        return InputOf(ref) + (ref & 0xF);
    const int entry = int((ref >> 16) & 0xFF), instance = int((ref >> 11) & 0x1F), index = int(ref & 0xFF);
    switch (kind) {
    case kMixRefControl:
        if (const MixCtl* c = FindMixCtl(entry, instance, index))
            return channel ? &c->outMB : &mCurves[c->curve].linear;
        break;
    case kMixRefSubOrMaster:
        // Bit 28 tells a submix from a master mix. Both supply millibels, even when used as a
        // scale.
        if ((ref & 0x10000000u) != 0) {
            if (const SubMix* c = FindSubMix(entry, instance, index))
                return &c->sum;
        } else if (const MasterMix* c = FindMaster(entry, instance, index)) {
            return &c->level;
        }
        break;
    case kMixRef3D:
        if (const Control3D* c = Find3D(entry, instance, index))
            return channel ? &c->attenuation : &c->linear;
        break;
    case kMixRefEvent:
        if (const EventCtl* c = FindEvent(entry, instance, index))
            return channel ? &c->outMB : &c->level;
        break;
    default:
        break;
    }
    // A reference to nothing reads 0. As a channel that leaves the sum unchanged; as a scale it
    // brings the product to 0.
    return &mZero;
}

// ---- one frame ----

int32_t SKDMixMap::ScaleProduct(uint32_t begin, uint32_t count) const
{
    // Multiplies the inputs as fractions of 0x7FFF, starting from full. Two inputs of 16384 give
    // 16383, then 8191, about a quarter. Without inputs the result is full scale.
    int32_t s = 0x7FFF;
    for (uint32_t q = 0; q < count; ++q)
        s = Saturate((int64_t(*mScale[begin + q]) * s) >> 15);
    return s;
}

namespace {

// The position of a distance within its band: 30 in a band from 10 to 50 is halfway, 0.5.
// Distances outside are moved to the nearer edge.
int32_t BandInput(float h, int32_t minimum, int32_t maximum)
{
    // A band with min = max (or a misformed one with max below min) has no width to divide by.
    if (maximum <= minimum)
        return 0;
    const float clamped = std::fmin(std::fmax(h, float(minimum)), float(maximum));
    return UnitToCurveInput((clamped - float(minimum)) / float(maximum - minimum));
}

int32_t DopplerCents(float r)
{
    // The conversion takes values up to full scale, so a ratio above 1 is inverted and the sign
    // flipped; 2 and 0.5 give opposite shifts of about the same size.
    if (r > 1.0f)
        return int32_t(double(LinearToMillibels(int32_t(32767.0f / r))) * -kCentsPerMillibel);
    return int32_t(double(LinearToMillibels(UnitToCurveInput(r))) * kCentsPerMillibel);
}

} // namespace

// Computes attenuation, angle and pitch of each 3-D control from its input block. A control has
// one distance band per quarter turn, and the gain is blended between the bands of the current
// quarter and the next.
void SKDMixMap::Process3D()
{
    // Where each quarter's curve type sits in word 1; the order isn't ascending.
    static const int kQuadrantShift[4] = {28, 16, 24, 20};
    const bool modeChanged = mMode != mPreviousMode;
    for (Control3D& c : m3D) {
        if (modeChanged) {
            // A pick equal to the variant count means none found. A variant made for the new mode
            // comes first, then one with mode 0; failing both, the current variant stays.
            uint32_t pick = c.variantCount;
            for (uint32_t v = 0; v < c.variantCount && pick == c.variantCount; ++v)
                if (int32_t((mVariants[c.variantBegin + v].words[0] >> 24) & 0xF) == mMode)
                    pick = v;
            for (uint32_t v = 0; v < c.variantCount && pick == c.variantCount; ++v)
                if (((mVariants[c.variantBegin + v].words[0] >> 24) & 0xF) == 0)
                    pick = v;
            if (pick != c.variantCount)
                c.current = pick;
        }
        int32_t* w = c.input;
        // Bit 0 of word 15 marks the input as active. Without it the control is silent and its
        // pitch drops to 0.
        if ((w[15] & 1) == 0) {
            c.attenuation = kSilence;
            c.linear = 0;
            c.angle = 0;
            c.pitch = 0;
            continue;
        }
        const Variant& v = mVariants[c.variantBegin + c.current];
        const uint32_t distanceSource = (v.words[0] >> 12) & 0xF;
        const uint32_t angleSource = (v.words[0] >> 8) & 0xF;
        // Distances arrive in hundredths. An unknown source gives -1, which lies below any band
        // and is therefore treated as the near edge.
        const float h = distanceSource == 0 ? float(w[1]) / 100.0f : (distanceSource == 1 ? float(w[0]) / 100.0f : -1.0f);
        const int32_t n = angleSource == 0 ? w[3] : (angleSource == 1 ? w[2] : 0);
        c.angle = n;
        // The quadrant comes from the angle's 16 bits, so f stays within 0..0x3FFF.
        const int32_t angle16 = n & 0xFFFF;
        // The 16 bits are a full turn, and the top two give the quarter: 0x5000 is quarter 1 with
        // f = 0x1000.
        const int k = (angle16 >> 14) & 3;
        const int32_t f = angle16 - 0x4000 * k;
        const uint32_t bandA = v.words[2 + k], bandB = v.words[2 + ((k + 1) & 3)];
        const int32_t minA = int32_t(bandA & 0x7FFF), maxA = int32_t((bandA >> 16) & 0x7FFF);
        const int32_t minB = int32_t(bandB & 0x7FFF), maxB = int32_t((bandB >> 16) & 0x7FFF);
        // The curve type of the current quarter serves both bands.
        const int32_t type = int32_t((v.words[1] >> kQuadrantShift[k]) & 0xF);
        // A distance must lie beyond both bands to be cut off, since one of them may still be
        // audible in the blend.
        if (h > float(maxA) && h > float(maxB)) {
            c.attenuation = kSilence;
            c.linear = 0;
            c.pitch = 0;
            continue;
        }
        const int32_t ga = EvalMixCurve(type, BandInput(h, minA, maxA));
        const int32_t gb = f == 0 ? 0x7FFF : EvalMixCurve(type, BandInput(h, minB, maxB));
        // The weights of the two bands add up to 0x7FFF. With f = 0x1000 they are 24575 and 8192,
        // about three quarters and one quarter.
        c.linear = (((0x7FFF - 2 * f) * ga) >> 15) + ((2 * f * gb) >> 15);
        c.attenuation = LinearToMillibels(c.linear);
        const uint32_t reference = v.words[1] & 0xFFFF;
        // A reference of 0 turns the pitch calculation off and leaves the pitch as it is.
        if (reference == 0)
            continue;
        const bool first = distanceSource == 1;
        const float distance = float(first ? w[0] : w[1]) / 100.0f;
        const int32_t speed = first ? w[13] : w[14];
        // Each distance source has its own reset bit. It is used up here: for one frame the speed
        // is ignored and the pitch moves towards 0.
        const uint32_t resetBit = first ? 0x80000000u : 0x40000000u;
        int32_t target = 0;
        if ((uint32_t(w[15]) & resetBit) != 0) {
            w[15] = int32_t(uint32_t(w[15]) & ~resetBit);
        } else {
            const float s = float(reference);
            const float kSum = float(speed) / 100.0f + s;
            // With a reference of 340 and a speed of 34 the ratio is 340 / 374, about 0.91. A
            // negative speed as large as the reference would make the divisor zero or negative, so
            // the ratio 1 is used.
            target = DopplerCents(kSum <= 0.0f ? 1.0f : s / kSum);
        }
        c.distanceChange = std::fabs(distance - c.lastDistance);
        c.lastDistance = distance;
        // Moves a fifth of the way per frame, whatever the frame time: towards 100 it goes 20, 36,
        // 48. Truncation ends the approach once the gap is below 5.
        c.pitch = c.pitch + int32_t(float(target - c.pitch) * 0.2f);
    }
}

// Advances an envelope for the time already added to e.t. Stages are 0 idle, 1 attack, 2 decay, 3
// hold or sustain, 4 release. Type 0 runs attack and release, type 1 puts a hold in between, and
// type 3 adds a decay to a sustain level. A stage change loops at once, so the new stage sets the
// level in the same frame.
void SKDMixMap::Envelope(EventCtl& e, int32_t trigger)
{
    const int type = e.envelope;
    if (type != 0 && type != 1 && type != 3)
        return; // type 2 (and unknown types) run no envelope
    // A gated event lasts as long as its trigger; the others run on by time. Type 0 ignores the
    // gate.
    const bool gated = (e.flags & 0x100) != 0;
    const bool released = gated && trigger == 0;
    const bool retrigger = (e.flags & 0x400) != 0 && trigger != 0;
    const float shortTime = 16.666f;
    auto progress = [&](float end) {
        const float denominator = end - e.startTime;
        return denominator > 0.0f ? (e.t - e.startTime) / denominator : e.t - e.startTime;
    };
    // Rises from the level at entry, so an attack that interrupts a release doesn't jump.
    auto rising = [&](float end) {
        return e.startLevel + int32_t(EvalMixCurveUnit(e.attackCurve, progress(end)) * float(0x7FFF - e.startLevel));
    };
    // A stage may be entered part of the way through; startTime then lets its curve span just the
    // time that is left.
    auto enter = [&](int stage, float t, int32_t start) {
        e.stage = stage;
        e.t = t;
        e.startTime = t;
        e.startLevel = start;
    };
    auto idle = [&]() {
        e.stage = 0;
        e.t = 0;
        e.startTime = 0;
        e.startLevel = 0;
        e.level = 0;
    };
    auto retriggerAttack = [&]() {
        // Enters the attack as far along as the release still had to go. With a release of 400 ms
        // at 100 ms and an attack of 200 ms, it enters at 300 * 200 / 400 = 150 ms, leaving 50. A
        // very short release enters at the attack's end.
        enter(1, e.releaseMs < shortTime ? e.attackMs : (e.releaseMs - e.t) * e.attackMs / e.releaseMs, e.level);
    };
    auto releaseFromAttack = [&]() {
        // The same in reverse: an attack of 200 ms left at 50 ms enters a 400 ms release at 300
        // ms, so a low level fades for only 100 ms.
        enter(4, e.attackMs < shortTime ? e.releaseMs : (e.attackMs - e.t) * e.releaseMs / e.attackMs, e.level);
    };
    auto releaseCurve = [&]() {
        return float(EvalMixCurve(e.releaseCurve, UnitToCurveInput(1.0f - progress(e.releaseMs)))) / 32767.0f;
    };
    for (int changes = 0; changes < kMaxStageChanges; ++changes) {
        if (e.stage == 0)
            e.stage = 1;
        if (type == 0) {
            if (e.stage == 1) {
                if (e.attackMs > e.t) {
                    e.level = rising(e.attackMs);
                    return;
                }
                enter(4, 0.0f, 0x7FFF);
                continue;
            }
            if (e.releaseMs > e.t) {
                if (retrigger) {
                    retriggerAttack();
                    continue;
                }
                const int32_t curve = EvalMixCurve(e.releaseCurve, UnitToCurveInput(1.0f - progress(e.releaseMs)));
                e.level = e.startLevel - int32_t(int64_t(e.startLevel) * curve / 32767);
                return;
            }
            // The event rests from here, but a trigger that is still set starts a new attack on
            // the next frame.
            idle();
            return;
        }
        if (e.stage == 1) {
            if (released) {
                releaseFromAttack();
                continue;
            }
            if (e.attackMs > e.t) {
                if (type == 1)
                    e.level = e.attackMs == 0.0f ? 0x7FFF : rising(e.attackMs);
                else
                    e.level = e.attackMs <= shortTime ? 0x7FFF : rising(e.attackMs);
                return;
            }
            // Type 1 has no decay and goes straight to the hold.
            enter(type == 1 ? 3 : 2, 0.0f, 0x7FFF);
            continue;
        }
        if (e.stage == 2 && type == 3) {
            if (released) {
                // A release from the decay is shortened in proportion too; without any decay time
                // it enters at its end and finishes at once.
                enter(4, e.decayMs <= 0.0f ? e.releaseMs : (e.decayMs - e.t) * e.releaseMs / e.decayMs, e.level);
                continue;
            }
            if (e.t <= e.decayMs) {
                const float curve =
                    float(EvalMixCurve(e.decayCurve, UnitToCurveInput(1.0f - progress(e.decayMs)))) / 32767.0f;
                e.level = e.startLevel + int32_t(float(e.sustain - e.startLevel) * (1.0f - curve));
                return;
            }
            enter(3, 0.0f, e.sustain);
            continue;
        }
        if (e.stage == 3) {
            const int32_t held = type == 1 ? 0x7FFF : e.sustain;
            if (released || (!gated && e.t > e.holdMs)) {
                enter(4, 0.0f, held);
                continue;
            }
            e.level = held;
            // Keeps the stage clock at 0 while a gate holds the event open.
            if (gated)
                e.t = 0;
            return;
        }
        // Release.
        if (e.t >= e.releaseMs) {
            idle();
            e.outMB = 0;
            return;
        }
        // Tested after the end of the release, so a trigger arriving in that last frame waits for
        // the next one.
        if (retrigger) {
            retriggerAttack();
            continue;
        }
        e.level = e.startLevel - int32_t((1.0f - releaseCurve()) * float(e.startLevel));
        return;
    }
}

// Advances one event and converts its level to millibels. A gain event uses the level itself as
// its volume; the others move the output between 0 and their range, down for a negative range and
// up for a positive one.
void SKDMixMap::ProcessEvent(EventCtl& e)
{
    const int32_t trigger = *e.trigger;
    const bool gain = (e.flags & 0x200) != 0;
    // An untriggered event at rest: a gain event is silent, while the others add 0 and change
    // nothing.
    if (e.stage == 0 && trigger == 0) {
        e.stage = 0;
        e.t = 0;
        e.startLevel = 0;
        e.startTime = 0;
        e.level = 0;
        e.outMB = gain ? kSilence : 0;
        return;
    }
    e.t += mFrameMs;
    Envelope(e, trigger);
    const int64_t level = e.level;
    const int64_t r = e.rangeFactor;
    int32_t out;
    if (gain)
        out = LinearToMillibels(Saturate(level));
    else if (e.range <= 0)
        out = LinearToMillibels(Saturate(0x7FFF - ((r * level) >> 15)));
    else
        out = Saturate(int64_t(LinearToMillibels(Saturate(((r * level) >> 15) - r + 0x7FFF))) + e.boost);
    if (e.scaleCount != 0) {
        const int64_t s = ScaleProduct(e.scaleBegin, e.scaleCount);
        // A gain event is scaled as a linear volume, the others in millibels: half scale turns
        // -600 into -300.
        if (gain)
            out = LinearToMillibels(Saturate((s * MillibelsToLinear(out)) >> 15));
        else
            out = Saturate((s * out) >> 15);
    }
    e.outMB = out;
}

void SKDMixMap::WriteOutputs()
{
    for (const MasterMix& m : mMasters) {
        uint32_t* block = m.block;
        const int v = m.valueType;
        // Replaces one half of a word and leaves its neighbour alone: slot 5 is the upper half of
        // word 2.
        auto store = [block](uint32_t slot, int32_t value) {
            uint32_t& word = block[slot / 2];
            const uint32_t half = uint32_t(value) & 0xFFFF;
            word = (slot & 1) != 0 ? (word & 0x0000FFFFu) | (half << 16) : (word & 0xFFFF0000u) | half;
        };
        if ((block[DMixIO::kReadyWord] & 1) == 0) {
            // While the block isn't ready, only the first output gets its resting value and the
            // other slots keep what they had. 25000 is also what type 2 yields at level 0.
            if (m.outputCount != 0)
                store((mOutputWords[m.outputBegin] >> 26) & 0x1F, v == 1 ? 0 : (v == 2 ? 25000 : kSilence));
            continue;
        }
        for (uint32_t q = 0; q < m.outputCount; ++q) {
            // An output word holds a signed offset, a 3-D channel, a slot and, in the top bit, a
            // request for the angle. 0x0C20FF9C means offset -100, channel 1, slot 3.
            const uint32_t w = mOutputWords[m.outputBegin + q];
            const int64_t o = int16_t(w & 0xFFFF);
            const uint32_t slot = (w >> 26) & 0x1F;
            const uint32_t ch = (w >> 21) & 0x1F;
            const int64_t level = m.level;
            int32_t value;
            // A channel number beyond the mix's 3-D controls is treated as an output without one.
            if (m.threeDCount != 0 && ch < m.threeDCount) {
                const Control3D& x = *mThreeD[m.threeDBegin + ch];
                if ((w & 0x80000000u) != 0)
                    value = x.angle;
                else if (v == 0 || v == 4)
                    value = MillibelsToLinear(Clamp(o + x.attenuation + level, kSilence, 0));
                else if (v == 1)
                    value = Clamp(o + x.pitch + level, -4800, 2400);
                else if (v == 2)
                    value = int32_t(25000.0f * CentsToRatio(Clamp(o + level, kSilence, 0)));
                else
                    value = m.level;
            } else {
                const int64_t e = o + level;
                if (v == 0 || v == 4)
                    value = MillibelsToLinear(Clamp(e, kSilence, 0));
                else if (v == 1)
                    value = Clamp(e, -4800, 2400);
                else if (v == 2)
                    value = int32_t(25000.0f * CentsToRatio(Clamp(e, kSilence, 0)));
                else
                    value = Clamp(e, 0, 25000);
            }
            store(slot, value);
        }
    }
}

// Runs one frame. The stages go in order of dependence, but a reference to something computed
// later, such as a control scaled by an event, reads the previous frame's value.
void SKDMixMap::Process(float frameTime, int mode)
{
    mFrameMs = frameTime * 1000.0f;
    mPreviousMode = mMode;
    mMode = mode;
    for (Curve& c : mCurves) {
        c.linear = EvalMixCurve(c.type, *c.input);
        c.mB = LinearToMillibels(c.linear);
    }
    for (MixCtl& c : mMixCtls) {
        const int64_t l = mCurves[c.curve].linear;
        // Maps the curve onto the range. For a range of -600, a full curve value gives about 0 and
        // a value of 0 about -600; for 600 the boost shifts this to 600 and 0.
        const int32_t a = LinearToMillibels(Saturate(0x7FFF - (((0x7FFF - l) * c.rangeFactor) >> 15)));
        const int64_t s = ScaleProduct(c.scaleBegin, c.scaleCount);
        c.outMB = Saturate(((int64_t(a) + c.boost) * s) >> 15);
    }
    Process3D();
    for (EventCtl& e : mEvents)
        ProcessEvent(e);
    for (SubMix& c : mSubMixes) {
        int64_t sum = 0;
        for (uint32_t q = 0; q < c.channelCount; ++q)
            sum += *mChannels[c.channelBegin + q];
        // The floor is negative and the ceiling isn't, so the two limits can't conflict.
        if (sum > c.ceiling)
            sum = c.ceiling;
        if (sum < c.floor)
            sum = c.floor;
        c.sum = int32_t(sum);
    }
    for (MasterMix& m : mMasters) {
        if ((m.block[DMixIO::kReadyWord] & 1) == 0) {
            // Other mixes that use this one as a channel then fall silent as well.
            m.level = kSilence;
            continue;
        }
        int64_t level = m.base;
        for (uint32_t q = 0; q < m.channelCount; ++q) {
            const int32_t v = *mChannels[m.channelBegin + q];
            // Silence is tested for exactly and overrides the sum; merely adding it would let
            // louder channels lift the mix back up.
            if (v == kSilence) {
                level = kSilence;
                break;
            }
            level += v;
        }
        m.level = Saturate(level);
    }
    // Comes last because the outputs need the finished levels as well as the 3-D results.
    WriteOutputs();
}

} // namespace Tabrel
