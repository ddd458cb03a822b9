/*
 * Decodes a binary track block into tables linked by index and evaluates them to turn control
 * inputs into source values. DecodeBlock checks bounds and resolves ids once, so that Evaluate can
 * index the tables directly. Init must succeed first; after that SetControl stores inputs and each
 * Evaluate runs modulators, tracks, tables and triggers in that order, reporting sources that
 * start or fall silent. Sys lists the registered blocks and numbers those that share an identity,
 * and a block's destructor deletes it when no registered block remains.
 */
#include "game/audio/car/TrackBlock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TMIX {

namespace {

// A quarter cosine wave in 512 entries, falling from 1 at entry 0 through about 0.707 at entry 256
// to 0 at entry 511.
struct CosineTable {
    float t[512];
    CosineTable()
    {
        for (int i = 0; i < 511; ++i)
            t[i] = float(std::cos(3.14159265358979323846 * double(i) / 1024.0));
        // The formula would leave about 0.003 here; an exact 0 lets the curves end on exactly 0 or
        // 1.
        t[511] = 0.0f;
    }
};
const CosineTable& Cosines()
{
    // Built on first use, so Curve works during static initialisation in whatever order that runs.
    static const CosineTable table;
    return table;
}
// Builds the table during static initialisation instead of inside the first evaluation.
const CosineTable& gCosinesAtStart = Cosines();

// A divisor of 0 from the data gives 0 rather than an infinity or NaN.
inline float Ratio(float a, float b) { return b == 0.0f ? 0.0f : a / b; }

// i = trunc(x * 511): x <= 0 (and NaN) the first entry, x >= 1 the last.
inline int IIndex(float x)
{
    if (!(x > 0.0f))
        return 0;
    if (x >= 1.0f)
        return 511;
    return std::min(511, int(x * 511.0f));
}
// j = trunc((1 - x) * 511), with the same end entries (x <= 0 gives 511, x >= 1 gives 0).
inline int JIndex(float x)
{
    if (!(x > 0.0f))
        return 511;
    if (x >= 1.0f)
        return 0;
    // Truncated separately, so it can differ by one from 511 - IIndex(x): x = 0.25 gives 383 here,
    // while IIndex gives 127 and 511 - 127 is 384.
    return std::min(511, int((1.0f - x) * 511.0f));
}

// Bounded reads inside the block. Offsets are 64-bit, so a 32-bit offset from the data plus a
// field position cannot wrap. A failed read leaves the output untouched, so callers that ignore
// the result need a prior Fits check or an initial value.
class BlockReader {
public:
    BlockReader(const uint8_t* bytes, uint32_t blockBytes) : mBytes(bytes), mBlock(blockBytes) {}
    // The word at `offset`; false when it is not wholly inside the block.
    bool U(uint64_t offset, uint32_t* out) const
    {
        if (offset + 4 > mBlock)
            return false;
        // Copied bytewise because offsets from the data need not be aligned.
        std::memcpy(out, mBytes + offset, 4);
        return true;
    }
    bool I(uint64_t offset, int32_t* out) const
    {
        uint32_t v;
        if (!U(offset, &v))
            return false;
        *out = int32_t(v);
        return true;
    }
    bool F(uint64_t offset, float* out) const
    {
        uint32_t v;
        if (!U(offset, &v))
            return false;
        std::memcpy(out, &v, 4);
        return true;
    }
    // True when `words` words from `offset` lie inside the block.
    bool Fits(uint64_t offset, uint64_t words) const { return offset <= mBlock && words <= (mBlock - offset) / 4; }
    uint64_t Words() const { return mBlock / 4; }

private:
    const uint8_t* mBytes;
    uint64_t mBlock;
};

bool Fail(std::string* error, const char* why)
{
    if (error != nullptr)
        *error = why;
    return false;
}

// The float of control input `id` at `element`; false when no input has the id or the element
// is outside its values.
bool ResolveControl(const BlockTables& t, int32_t id, int32_t element, uint32_t* out)
{
    for (const BlockTables::Control& c : t.inputs)
        if (c.id == id) {
            // The first input with the id decides, even if a later duplicate would have the
            // element.
            if (element < 0 || uint32_t(element) >= c.count)
                return false;
            *out = c.first + uint32_t(element);
            return true;
        }
    return false;
}

// The data offset goes out separately because the caller must check it against the file size
// first. DecodeBlock ignores the result, since it has checked both lists with Fits.
bool ReadSource(const BlockReader& r, uint64_t at, BlockTables::Source* s, uint32_t* dataOffset)
{
    return r.U(at, &s->code) && r.I(at + 4, &s->slot) && r.U(at + 8, dataOffset) && r.U(at + 24, &s->history) &&
           r.F(at + 28, &s->base);
}

} // namespace

float CurveTable(int i) { return Cosines().t[std::clamp(i, 0, 511)]; }

// Fade shapes over x from 0 to 1: even types fall from 1 to 0 and odd types rise from 0 to 1.
// Halfway, type 0 gives about 0.71, type 2 about 0.5, type 4 about 0.29 and type 8 exactly 0.5. An
// unknown type gives 0.
float Curve(float x, int32_t type)
{
    const float* T = Cosines().t;
    switch (type) {
    case 0:
        return T[IIndex(x)];
    case 1:
        return T[511 - IIndex(x)];
    case 2: {
        // Squared cosine: with the rising type 3 at the same x the two sum to about 1, while for
        // types 0 and 1 it is the squares that do.
        const float v = T[IIndex(x)];
        return v * v;
    }
    case 3: {
        const float v = T[511 - IIndex(x)];
        return v * v;
    }
    case 4:
        return 1.0f - T[JIndex(x)];
    case 5:
        return 1.0f - T[IIndex(x)];
    case 6: {
        // One minus the square at the mirrored entry follows nearly the same path as type 2.
        const float v = T[JIndex(x)];
        return 1.0f - v * v;
    }
    case 7: {
        const float v = T[IIndex(x)];
        return 1.0f - v * v;
    }
    case 8:
        return !(x > 0.0f) ? 1.0f : (x >= 1.0f ? 0.0f : 1.0f - x);
    case 9:
        return !(x > 0.0f) ? 0.0f : (x >= 1.0f ? 1.0f : x);
    default:
        return 0.0f;
    }
}

// The order matters: inputs come first because modulators, tracks and tables name them by id,
// sources precede the tracks and tables that target them, and modulators precede the tracks that
// depend on them. A failure leaves *out partly filled, so the caller must discard it.
bool DecodeBlock(const uint8_t* bytes, size_t size, BlockTables* out, std::string* error)
{
    namespace H = TrackBlockLayout;
    *out = BlockTables();
    if (bytes == nullptr || size < kHeaderBytes)
        return Fail(error, "shorter than a track-block header");
    uint32_t total = 0;
    std::memcpy(&total, bytes + H::kTotalSize, 4);
    // The block may be shorter than the file; sample data can follow it.
    if (total < kHeaderBytes || total > size)
        return Fail(error, "block size outside the file");
    const BlockReader r(bytes, total);
    BlockTables& t = *out;
    uint32_t halves, tracks, tables, sources, slots, controls;
    uint32_t modAt, trackAt, tableAt, secondAt, control16At, controlAt, valueAt, sourceAt;
    // The header reads ignore their results and rely on the minimum size checked above.
    r.U(0, &t.identity[0]);
    r.U(4, &t.identity[1]);
    r.U(8, &t.identity[2]);
    r.U(H::kModHalves, &halves);
    r.U(H::kTracks, &tracks);
    r.U(H::kTables, &tables);
    r.U(H::kSources, &sources);
    r.U(H::kValueSlots, &slots);
    r.U(H::kControls, &controls);
    r.U(H::kModSection, &modAt);
    r.U(H::kTrackSection, &trackAt);
    r.U(H::kTableSection, &tableAt);
    r.U(H::kSecondList, &secondAt);
    r.U(H::kControl16, &control16At);
    r.U(H::kControlFloat, &controlAt);
    r.U(H::kValueArea, &valueAt);
    r.U(H::kSourceSection, &sourceAt);
    // The header counts halves, and two make one modulator; an odd last half is dropped.
    const uint32_t pairs = halves / 2;
    // Summed in 64 bits so that huge counts cannot wrap under the limit; the loop below relies on
    // the sum being small.
    if (uint64_t(sources) + tables > uint64_t(kMaxSources))
        return Fail(error, "more than 12 sources in the two source lists");

    // Control inputs and their runs of the value areas.
    if (!r.Fits(H::kControlRecords, uint64_t(controls) * 8))
        return Fail(error, "control inputs outside the block");
    uint64_t controlValues = 0;
    t.inputs.reserve(controls);
    for (uint32_t i = 0; i < controls; ++i) {
        const uint64_t at = H::kControlRecords + 32ull * i;
        BlockTables::Control c;
        r.I(at + 12, &c.id);
        r.U(at + 16, &c.count);
        // Each input's values follow the previous input's: counts of 2, 1 and 3 start at 0, 2 and
        // 3, six values in all.
        c.first = uint32_t(controlValues);
        controlValues += c.count;
        if (controlValues > r.Words())
            return Fail(error, "control values outside the block");
        t.inputs.push_back(c);
    }
    // The second area holds 16 bits per value, rounded up to whole words: 3 values need (6 + 3) /
    // 4 = 2 words. Only its bounds are checked.
    if (!r.Fits(controlAt, controlValues) || !r.Fits(control16At, (controlValues * 2 + 3) / 4))
        return Fail(error, "control value areas outside the block");
    // Inputs start at 0, whatever the block's own control area holds.
    t.controls.assign(size_t(controlValues), 0.0f);

    // Source value areas and both source lists.
    if (!r.Fits(valueAt, slots))
        return Fail(error, "source value area outside the block");
    t.firstAreaSlots = slots;
    if (!r.Fits(sourceAt, uint64_t(sources) * 9) || !r.Fits(secondAt, uint64_t(tables) * 9))
        return Fail(error, "source list outside the block");
    uint32_t secondSlots = 0;
    t.sources.reserve(size_t(sources) + tables);
    for (uint32_t i = 0; i < sources + tables; ++i) {
        const bool second = i >= sources;
        const uint64_t at = second ? secondAt + 36ull * (i - sources) : sourceAt + 36ull * i;
        BlockTables::Source s;
        uint32_t dataOffset = 0;
        ReadSource(r, at, &s, &dataOffset);
        s.second = second;
        // Refused before the casts below, which would turn it into a huge index.
        if (s.slot < 0)
            return Fail(error, "negative source value slot");
        if (!second) {
            if (uint32_t(s.slot) >= slots)
                return Fail(error, "source value slot outside the first value area");
            s.value = uint32_t(s.slot);
            if (s.code == kSourceGranular || s.code == kSourceSample) {
                // Data offsets count from the end of the block, not from its start. When the file
                // ends with the block, every offset fails here.
                if (uint64_t(dataOffset) >= uint64_t(size) - total)
                    return Fail(error, "source data outside the file");
                s.data = bytes + total + dataOffset;
                s.dataBytes = size - total - dataOffset;
            }
        } else {
            if (!r.Fits(valueAt, uint64_t(slots) + uint64_t(s.slot) + 1))
                return Fail(error, "second-list value slot outside the block");
            // Second-list values sit after the whole first area: with 8 first-area slots, slot 2
            // becomes index 10.
            s.value = slots + uint32_t(s.slot);
            secondSlots = std::max(secondSlots, uint32_t(s.slot) + 1);
        }
        t.sources.push_back(s);
    }
    t.firstListCount = sources;
    t.values.assign(size_t(slots) + secondSlots, 0.0f);

    // Modulator pairs (stepped by their full size).
    uint64_t at = modAt;
    std::vector<uint32_t> rawZones; // 4 words per zone, resolved below
    // Limits the count by the smallest possible record before reserving, so a bad count cannot ask
    // for a huge allocation.
    if (pairs > r.Words() / 26)
        return Fail(error, "modulators outside the block");
    t.modulators.reserve(pairs);
    for (uint32_t p = 0; p < pairs; ++p) {
        if (!r.Fits(at, 26))
            return Fail(error, "modulator outside the block");
        BlockTables::ModPair m;
        for (int h = 0; h < 2; ++h) {
            // The two halves take 44 bytes each; the zone count and invert flag follow, and the
            // zones begin at byte 104, which is word 26.
            const uint64_t hb = at + 44ull * h;
            BlockTables::Half& half = m.half[h];
            int32_t controlId = 0, element = 0;
            r.I(hb, &half.id);
            r.I(hb + 4, &half.curve);
            r.I(hb + 8, &controlId);
            r.I(hb + 12, &element);
            r.F(hb + 24, &half.minimum);
            r.F(hb + 28, &half.scale);
            r.F(hb + 32, &half.lower);
            r.F(hb + 36, &half.upper);
            if (!ResolveControl(t, controlId, element, &half.control))
                return Fail(error, "modulator names a missing control value");
        }
        uint32_t zoneCount = 0, invert = 0;
        r.U(at + 92, &zoneCount);
        r.U(at + 96, &invert);
        m.invert = invert != 0;
        if (!r.Fits(at, 26 + uint64_t(zoneCount) * 4))
            return Fail(error, "modulator zones outside the block");
        m.firstZone = uint32_t(rawZones.size() / 4);
        m.zoneCount = zoneCount;
        for (uint32_t z = 0; z < zoneCount * 4; ++z) {
            uint32_t w = 0;
            r.U(at + 104 + 4ull * z, &w);
            // Kept raw because zones name tracks and envelopes by number, and those are decoded
            // later.
            rawZones.push_back(w);
        }
        t.modulators.push_back(m);
        // Records vary in length: one with 2 zones takes 4 * (26 + 8) = 136 bytes.
        at += 4ull * (26 + uint64_t(zoneCount) * 4);
    }

    // Tracks.
    auto targetOf = [&t](int32_t slot, bool second, uint32_t* out) {
        // The list is part of the match because both lists may use the same slot number.
        for (const BlockTables::Source& s : t.sources)
            if (s.second == second && s.slot == slot) {
                *out = s.value;
                return true;
            }
        return false;
    };
    auto halfOf = [&t](int32_t id, uint32_t* out) {
        // Halves are numbered straight through, so the second half of pair 3 is 7; Evaluate splits
        // the number again with / 2 and % 2.
        for (size_t p = 0; p < t.modulators.size(); ++p)
            for (int h = 0; h < 2; ++h)
                if (t.modulators[p].half[h].id == id) {
                    *out = uint32_t(p * 2 + size_t(h));
                    return true;
                }
        return false;
    };
    at = trackAt;
    if (tracks > r.Words() / 7)
        return Fail(error, "tracks outside the block");
    t.tracks.reserve(tracks);
    for (uint32_t k = 0; k < tracks; ++k) {
        if (!r.Fits(at, 7))
            return Fail(error, "track outside the block");
        uint32_t n = 0, m = 0;
        int32_t controlId = 0, element = 0;
        r.U(at + 4, &n);
        r.U(at + 12, &m);
        r.I(at + 16, &controlId);
        r.I(at + 20, &element);
        // Seven header words, one per dependency and 16 per envelope pair: 3 dependencies and 2
        // pairs make 42 words.
        if (!r.Fits(at, 7 + uint64_t(m) + 16 * uint64_t(n)))
            return Fail(error, "track envelopes outside the block");
        BlockTables::Track tr;
        if (!ResolveControl(t, controlId, element, &tr.control))
            return Fail(error, "track names a missing control value");
        tr.firstDependency = uint32_t(t.dependencies.size());
        tr.dependencyCount = m;
        for (uint32_t d = 0; d < m; ++d) {
            int32_t id = 0;
            uint32_t half = 0;
            r.I(at + 28 + 4ull * d, &id);
            if (!halfOf(id, &half))
                return Fail(error, "track depends on a missing modulator");
            t.dependencies.push_back(half);
        }
        tr.firstEnvelope = uint32_t(t.envelopes.size());
        tr.pairCount = n;
        // Envelopes alternate fade-in and fade-out, so pair p lies at 2p and 2p + 1 from
        // firstEnvelope. Evaluate depends on this order.
        for (uint32_t e = 0; e < 2 * n; ++e) {
            const uint64_t eb = at + 28 + 4ull * m + 32ull * e;
            BlockTables::Envelope env;
            int32_t slot = 0, target = 0;
            r.I(eb + 4, &slot);
            r.I(eb + 12, &env.curve);
            r.F(eb + 16, &env.start);
            r.F(eb + 20, &env.length);
            r.F(eb + 24, &env.gain);
            r.I(eb + 28, &target);
            (void)target;
            // Tracks drive first-list sources only; the second list belongs to the tables.
            if (!targetOf(slot, false, &env.target))
                return Fail(error, "envelope names a missing source");
            t.envelopes.push_back(env);
        }
        t.tracks.push_back(tr);
        at += 4ull * (7 + uint64_t(m) + 16 * uint64_t(n));
    }

    // Zones: a track a, an envelope of it, and an envelope of a track b.
    t.zones.reserve(rawZones.size() / 4);
    for (size_t z = 0; z + 3 < rawZones.size(); z += 4) {
        const uint32_t ta = rawZones[z], ea = rawZones[z + 1], tb = rawZones[z + 2], eb = rawZones[z + 3];
        // Envelope numbers count within their own track, so each is checked against that track's
        // envelopes before the track's first index is added.
        if (ta >= t.tracks.size() || tb >= t.tracks.size() || ea >= 2ull * t.tracks[ta].pairCount ||
            eb >= 2ull * t.tracks[tb].pairCount)
            return Fail(error, "modulator zone names a missing envelope");
        // One entry per raw zone, in the same order, keeps each modulator's firstZone valid.
        t.zones.push_back({ta, t.tracks[ta].firstEnvelope + ea, t.tracks[tb].firstEnvelope + eb});
    }

    // Tables.
    at = tableAt;
    if (tables > r.Words() / 7)
        return Fail(error, "tables outside the block");
    t.tables.reserve(tables);
    for (uint32_t k = 0; k < tables; ++k) {
        if (!r.Fits(at, 7))
            return Fail(error, "table outside the block");
        uint32_t n = 0, d = 0;
        int32_t controlId = 0, element = 0;
        r.U(at + 4, &n);
        r.U(at + 12, &d);
        r.I(at + 16, &controlId);
        r.I(at + 20, &element);
        if (!r.Fits(at, 7 + uint64_t(d) + 4 * uint64_t(n)))
            return Fail(error, "table points outside the block");
        BlockTables::Table tb;
        if (!ResolveControl(t, controlId, element, &tb.control))
            return Fail(error, "table names a missing control value");
        tb.firstPoint = uint32_t(t.points.size());
        tb.pointCount = n;
        for (uint32_t i = 0; i < n; ++i) {
            // Skips the d words between the header and the points.
            const uint64_t pb = at + 28 + 4ull * d + 16ull * i;
            BlockTables::Point pt;
            int32_t target = 0;
            r.F(pb + 4, &pt.x);
            r.F(pb + 8, &pt.y);
            r.I(pb + 12, &target);
            if (!targetOf(target, true, &pt.target))
                return Fail(error, "table point names a missing second-list record");
            t.points.push_back(pt);
        }
        t.tables.push_back(tb);
        at += 4ull * (7 + uint64_t(d) + 4 * uint64_t(n));
    }
    return true;
}

// ---- TrackBlock ----

TrackBlock::~TrackBlock()
{
    if (Registered) {
        // Uses Get rather than Create, so no manager is made just to leave it. Only this path
        // deletes the manager; an explicit Unregister of the last block keeps it.
        if (Sys* sys = Sys::Get(); sys != nullptr && sys->Unregister(this) == 0)
            Sys::Destroy();
    }
}

void TrackBlock::Clear()
{
    mTables.reset();
    mBytes = nullptr;
    mSize = 0;
    Valid = false;
}

// Granular and sample sources keep pointers into bytes, so the buffer must outlive the decoded
// tables. A failed call leaves the block cleared, with the reason in mError.
bool TrackBlock::Init(const uint8_t* bytes, size_t size)
{
    Clear();
    // Decoded into a temporary so that a failure never leaves half-filled tables in the block.
    auto tables = std::make_unique<BlockTables>();
    if (!DecodeBlock(bytes, size, tables.get(), &mError))
        return false;
    mTables = std::move(tables);
    mBytes = bytes;
    mSize = size;
    // The calls run in a fixed order: controls, first-list sources, the counts of each source
    // kind, then second-list sources. During them the tables are already set but Valid is still
    // false.
    for (const BlockTables::Control& c : mTables->inputs)
        OnControl(c);
    const BlockTables& t = *mTables;
    for (uint32_t i = 0; i < t.firstListCount; ++i)
        AddSource(t.sources[i], int(i));
    for (uint32_t code : {kSourceGranular, kSourceSample, kSourceControl}) {
        int first = 0, second = 0;
        for (const BlockTables::Source& s : t.sources)
            if (s.code == code)
                ++(s.second ? second : first);
        OnSourceCount(code, first, second);
    }
    for (size_t i = t.firstListCount; i < t.sources.size(); ++i)
        AddSource(t.sources[i], int(i));
    Valid = true;
    return true;
}

void TrackBlock::SetControl(int input, int element, float value)
{
    if (!mTables || input < 0 || size_t(input) >= mTables->inputs.size())
        return;
    const BlockTables::Control& c = mTables->inputs[size_t(input)];
    // Checked against this input's own count, since a larger element would land in the next
    // input's values.
    if (element < 0 || uint32_t(element) >= c.count)
        return;
    mTables->controls[c.first + uint32_t(element)] = value;
}

float TrackBlock::GetControl(int input, int element) const
{
    if (!mTables || input < 0 || size_t(input) >= mTables->inputs.size())
        return 0.0f;
    const BlockTables::Control& c = mTables->inputs[size_t(input)];
    if (element < 0 || uint32_t(element) >= c.count)
        return 0.0f;
    return mTables->controls[c.first + uint32_t(element)];
}

float TrackBlock::SourceValue(int index) const
{
    if (!mTables || index < 0 || size_t(index) >= mTables->sources.size())
        return 0.0f;
    // The index runs over both lists, first list first; the value is reached through the source's
    // own value index, which sources may share.
    return mTables->values[mTables->sources[size_t(index)].value];
}

// Tracks multiply by the modulator outputs and triggers read what tracks and tables wrote, so the
// steps cannot be reordered. The time argument is unused: trigger history counts calls, not
// seconds.
void TrackBlock::Evaluate(float frameTime)
{
    (void)frameTime;
    if (!Valid || !mTables)
        return;
    BlockTables& t = *mTables;
    float* values = t.values.data();
    const float* controls = t.controls.data();

    // 1. Modulators: the zone fade, then both halves' outputs.
    for (BlockTables::ModPair& m : t.modulators) {
        float r = 0.0f;
        for (uint32_t z = 0; z < m.zoneCount; ++z) {
            const BlockTables::Zone& zone = t.zones[m.firstZone + z];
            const float v = controls[t.tracks[zone.trackA].control];
            const BlockTables::Envelope& a = t.envelopes[zone.envelopeA];
            const BlockTables::Envelope& b = t.envelopes[zone.envelopeB];
            // The first zone containing v wins. With a starting at 10 for 5 and b at 20 for 10, v
            // = 12 reads a's curve at 0.4 and v = 25 reads b's at 0.5; v = 17, between them, gives
            // b's starting value.
            if (v > a.start && v < b.start + b.length) {
                if (v < a.start + a.length)
                    r = Curve(Ratio(v - a.start, a.length), a.curve);
                else
                    r = Curve(Ratio(v - b.start, b.length), b.curve);
                break;
            }
        }
        m.zoneFade = r;
        for (BlockTables::Half& h : m.half) {
            const float value = controls[h.control];
            // With minimum 100, scale 200, lower 150 and upper 250, a value of 120 is raised to
            // 0.25 and 300 is cut to 0.75. The cap comes last, so it wins if the limits cross.
            float x = std::max(Ratio(h.lower - h.minimum, h.scale), Ratio(value - h.minimum, h.scale));
            const float cap = Ratio(h.upper - h.minimum, h.scale);
            if (x > cap)
                x = cap;
            // Outside every zone r is 0 and x becomes 1; with r = 0.5 and x = 0.4 it becomes 0.8.
            if (m.invert)
                x = 1.0f - r * x;
            h.output = Curve(x, h.curve);
        }
    }

    // 2. The first value area starts every frame at 0.
    std::fill(values, values + t.firstAreaSlots, 0.0f);

    // 3. Tracks.
    for (const BlockTables::Track& tr : t.tracks) {
        // Stays 1 for a track without dependencies.
        float f = 1.0f;
        for (uint32_t d = 0; d < tr.dependencyCount; ++d) {
            const uint32_t half = t.dependencies[tr.firstDependency + d];
            f *= t.modulators[half / 2].half[half % 2].output;
        }
        const float v = controls[tr.control];
        for (uint32_t p = 0; p < tr.pairCount; ++p) {
            const BlockTables::Envelope& in = t.envelopes[tr.firstEnvelope + 2 * p];
            const BlockTables::Envelope& out = t.envelopes[tr.firstEnvelope + 2 * p + 1];
            // Both ends are exclusive: exactly on the start or the end nothing is written.
            if (v <= in.start || v >= out.start + out.length)
                continue;
            // Values are assigned, not added, so a later envelope on the same target replaces an
            // earlier one. With a fade-in over 0 to 10, a fade-out over 30 to 40, gain 0.8 and f
            // 0.5, v = 20 gives 0.4.
            if (v < in.start + in.length)
                values[in.target] = f * Curve(Ratio(v - in.start, in.length), in.curve) * in.gain;
            else if (v < out.start)
                values[in.target] = in.gain * f;
            else
                values[out.target] = f * Curve(Ratio(v - out.start, out.length), out.curve) * out.gain;
        }
    }

    // 4. Tables.
    for (const BlockTables::Table& tb : t.tables) {
        // Interpolation needs two points, and an empty table would index before its first point
        // below.
        if (tb.pointCount < 2)
            continue;
        const float v = controls[tb.control];
        const BlockTables::Point* pts = t.points.data() + tb.firstPoint;
        bool found = false;
        for (uint32_t j = 0; j + 1 < tb.pointCount; ++j)
            if (pts[j].x <= v && v < pts[j + 1].x) {
                values[pts[j].target] = pts[j].y + (pts[j + 1].y - pts[j].y) * (v - pts[j].x) / (pts[j + 1].x - pts[j].x);
                found = true;
                break;
            }
        // At the last point's x no segment matches, so the last y is used.
        if (!found)
            values[pts[tb.pointCount - 1].target] = pts[tb.pointCount - 1].y;
    }

    // 5. Triggers.
    for (BlockTables::Source& s : t.sources) {
        // Bit 0 is the current frame and higher bits are older ones, 32 in all; a set bit means
        // the value was not 0.
        s.history = s.history * 2u + (values[s.value] != 0.0f ? 1u : 0u);
        const uint32_t h = s.history;
        uint32_t mask = 0;
        if (h == 0)
            continue;
        // Silent last frame and not now: the source starts.
        if ((h & 3u) == 1u) {
            OnTrigger(s);
            continue;
        }
        // These patterns match after exactly 1, 8, 16, 24 and 31 silent frames since the last
        // sounding one. The mask covers that frame and the silence after it.
        if ((h & 3u) == 2u)
            mask = 3u;
        else if ((h & 0x1FFu) == 0x100u)
            mask = 0x1FFu;
        else if ((h & 0x1FFFFu) == 0x10000u)
            mask = 0x1FFFFu;
        else if ((h & 0x1FFFFFFu) == 0x1000000u)
            mask = 0x1FFFFFFu;
        else if (h == 0x80000000u)
            mask = 0xFFFFFFFFu;
        // Returning true clears the history, so the source is not asked about again until it next
        // starts; false leaves the longer silences to be tried.
        if (mask != 0 && OnTriggerHeld(s, mask))
            s.history = 0;
    }
}

// ---- Sys ----

namespace {
Sys* gSys = nullptr;
}

Sys* Sys::Get() { return gSys; }

Sys* Sys::Create()
{
    if (gSys == nullptr)
        gSys = new Sys();
    return gSys;
}

void Sys::Destroy()
{
    delete gSys;
    gSys = nullptr;
}

// Closes the gap a removal leaves: after index 1 of 0, 1, 2 goes, the remaining blocks become 0
// and 1 in list order. Other identities keep their numbers.
void Sys::Renumber(const uint32_t identity[3])
{
    int n = 0;
    for (Node& node : mNodes) {
        const BlockTables* t = node.block->Tables();
        if (t != nullptr && std::equal(t->identity, t->identity + 3, identity))
            node.index = n++;
    }
}

bool Sys::Register(TrackBlock* block, const uint8_t* bytes, size_t size)
{
    if (block == nullptr)
        return false;
    // Keeps one node per block; a block registered again moves to the end of the list, and if Init
    // then fails it stays unregistered.
    if (block->Registered)
        Unregister(block);
    if (!block->Init(bytes, size))
        return false;
    const uint32_t* id = block->Tables()->identity;
    // The new block's index is the number of blocks already registered with its identity, so the
    // first gets 0.
    int n = 0;
    for (const Node& node : mNodes) {
        const BlockTables* t = node.block->Tables();
        if (t != nullptr && std::equal(t->identity, t->identity + 3, id))
            ++n;
    }
    mNodes.push_back({block, n});
    block->Registered = true;
    return true;
}

// Returns how many blocks remain registered, which the destructor tests for 0. A block not in the
// list changes nothing.
int Sys::Unregister(TrackBlock* block)
{
    auto it = std::find_if(mNodes.begin(), mNodes.end(), [block](const Node& n) { return n.block == block; });
    if (it == mNodes.end())
        return int(mNodes.size());
    // Copied out now because Clear frees the tables that hold it, and Renumber needs it
    // afterwards.
    uint32_t identity[3] = {};
    if (const BlockTables* t = block->Tables())
        std::copy(t->identity, t->identity + 3, identity);
    mNodes.erase(it);
    block->Registered = false;
    block->Clear(); // its private copy goes with the registration
    Renumber(identity);
    return int(mNodes.size());
}

int Sys::IndexOf(const TrackBlock* block) const
{
    for (const Node& n : mNodes)
        if (n.block == block)
            return n.index;
    return -1;
}

} // namespace TMIX
