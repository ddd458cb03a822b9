/*
 * Serialises a track block description into little-endian 32-bit words, with the raw source data
 * at the end. A zeroed header is reserved first, and each section's start is patched into it just
 * before that section is written. TrackBlockSize computes the same length without writing, so the
 * two must change together. The demo function fills in a small description that can be passed to
 * either.
 */
#include "formats/audio/TrackBlockWriter.h"

#include <cstring>

namespace nrtools {

namespace {

// Appends words to a vector it refers to but does not own, so the vector must outlive the writer.
// The header is patched through the same object.
class WordWriter {
public:
    explicit WordWriter(std::vector<uint8_t>& out) : mOut(out) {}
    void U(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            mOut.push_back(uint8_t(v >> (8 * i)));
    }
    void I(int32_t v) { U(uint32_t(v)); }
    void F(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U(v);
    }
    void Zero(size_t words)
    {
        for (size_t i = 0; i < words; ++i)
            U(0);
    }
    size_t Size() const { return mOut.size(); }
    // Takes a byte offset, not a word index, and overwrites; the four bytes must already have been
    // written.
    void Put(uint32_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            mOut[at + i] = uint8_t(v >> (8 * i));
    }

private:
    std::vector<uint8_t>& mOut;
};

// Sums the values over the control records. The size calculation and the writer both use it, so
// their control areas match.
uint32_t ControlValueCount(const TrackBlockDesc& d)
{
    uint32_t n = 0;
    for (const auto& c : d.controls)
        n += c.count;
    return n;
}

// Writes 11 words. Two halves and the four words that follow them make up the 26 words per
// modulator in TrackBlockSize.
void WriteHalf(WordWriter& w, const TrackBlockDesc::Half& h)
{
    w.I(h.id);
    w.I(h.curve);
    w.I(h.controlId);
    w.I(h.element);
    w.U(0); // unnamed
    w.U(0); // control pointer
    w.F(h.minimum);
    w.F(h.scale);
    w.F(h.lower);
    w.F(h.upper);
    w.F(0.0f); // output
}

// Writes 8 words, so an in/out pair takes the 16 counted in TrackBlockSize.
void WriteEnvelope(WordWriter& w, const TrackBlockDesc::Envelope& e)
{
    w.U(0);
    w.I(e.slot);
    w.U(0);
    w.I(e.curve);
    w.F(e.start);
    w.F(e.length);
    w.F(e.gain);
    w.I(e.slot); // the target names its slot until the reader resolves it
}

// Writes 9 words, the figure TrackBlockSize uses for both the source section and the second list.
void WriteSource(WordWriter& w, const TrackBlockDesc::Source& s)
{
    w.U(s.code);
    w.I(s.slot);
    w.U(s.dataOffset);
    w.U(0); // data pointer
    w.U(0);
    w.U(0);
    w.U(s.history);
    w.F(s.base);
    w.U(0); // value pointer
}

} // namespace

// Returns an offset relative to the start of the data area. Padding keeps the next piece on a
// 4-byte boundary: after 5 bytes at 0, the next call returns 8.
uint32_t TrackBlockDesc::AddData(const std::vector<uint8_t>& bytes)
{
    const uint32_t at = uint32_t(data.size());
    data.insert(data.end(), bytes.begin(), bytes.end());
    while (data.size() % 4 != 0)
        data.push_back(0);
    return at;
}

// Counts words section by section and leaves out the raw data, so the result equals the total size
// stored in the header, not the length of the finished vector.
uint32_t TrackBlockSize(const TrackBlockDesc& d)
{
    uint32_t words = 24 + 8 * uint32_t(d.controls.size());
    for (const auto& m : d.modulators)
        words += 26 + 4 * uint32_t(m.zones.size());
    for (const auto& t : d.tracks)
        words += 7 + uint32_t(t.dependencies.size()) + 16 * uint32_t(t.pairs.size());
    for (const auto& t : d.tables)
        words += 7 + uint32_t(t.dependencies.size()) + 4 * uint32_t(t.points.size());
    words += 9 * uint32_t(d.tables.size());
    const uint32_t controls = ControlValueCount(d);
    // One 16-bit slot per control value, rounded up to whole words, then one float each: 5 values
    // take (10 + 3) / 4 = 3 words plus 5.
    words += (controls * 2 + 3) / 4 + controls;
    words += d.valueSlots + d.secondSlots;
    words += 9 * uint32_t(d.sources.size());
    return words * 4;
}

std::vector<uint8_t> WriteTrackBlock(const TrackBlockDesc& d)
{
    namespace H = TrackBlockHeader;
    std::vector<uint8_t> out;
    WordWriter w(out);
    // Must come first: the Put calls below write into these 24 words.
    w.Zero(24);
    w.Put(0, d.identity[0]);
    w.Put(4, d.identity[1]);
    w.Put(8, d.identity[2]);
    // Counts halves, so one modulator is stored as 2.
    w.Put(H::kModHalves, uint32_t(d.modulators.size() * 2));
    w.Put(H::kTracks, uint32_t(d.tracks.size()));
    w.Put(H::kTables, uint32_t(d.tables.size()));
    w.Put(H::kSources, uint32_t(d.sources.size()));
    w.Put(H::kValueSlots, d.valueSlots);
    w.Put(H::kControls, uint32_t(d.controls.size()));
    w.Put(H::kCommon, H::kControlRecords);

    for (const auto& c : d.controls) {
        w.Zero(3);
        w.I(c.id);
        w.U(c.count);
        w.Zero(3);
    }
    // The current size is the start of the next section, so this has to run after the control
    // records and before the first modulator. The later sections follow the same pattern.
    w.Put(H::kModSection, uint32_t(w.Size()));
    for (const auto& m : d.modulators) {
        WriteHalf(w, m.a);
        WriteHalf(w, m.b);
        w.U(0);
        w.U(uint32_t(m.zones.size()));
        w.U(m.invert ? 1u : 0u);
        w.F(0.0f);
        for (const auto& z : m.zones) {
            w.U(z.trackA);
            w.U(z.envelopeA);
            w.U(z.trackB);
            w.U(z.envelopeB);
        }
    }
    w.Put(H::kTrackSection, uint32_t(w.Size()));
    for (const auto& t : d.tracks) {
        w.U(0);
        w.U(uint32_t(t.pairs.size()));
        w.U(0);
        w.U(uint32_t(t.dependencies.size()));
        w.I(t.controlId);
        w.I(t.element);
        w.U(0);
        // The dependency words vary in number and come between the 7 fixed words and the pairs;
        // their count was written above.
        for (int32_t dep : t.dependencies)
            w.I(dep);
        for (const auto& p : t.pairs) {
            WriteEnvelope(w, p.in);
            WriteEnvelope(w, p.out);
        }
    }
    w.Put(H::kTableSection, uint32_t(w.Size()));
    for (const auto& t : d.tables) {
        w.U(0);
        w.U(uint32_t(t.points.size()));
        w.U(0);
        w.U(uint32_t(t.dependencies.size()));
        w.I(t.controlId);
        w.I(t.element);
        w.U(0);
        for (int32_t dep : t.dependencies)
            w.I(dep);
        for (const auto& p : t.points) {
            w.U(0);
            w.F(p.x);
            w.F(p.y);
            w.I(p.target);
        }
    }
    w.Put(H::kSecondList, uint32_t(w.Size()));
    // Writes exactly one source per table: missing ones are filled with a default source, and
    // surplus entries in d.second are ignored.
    for (size_t i = 0; i < d.tables.size(); ++i)
        WriteSource(w, i < d.second.size() ? d.second[i] : TrackBlockDesc::Source{});
    const uint32_t controls = ControlValueCount(d);
    w.Put(H::kControl16, uint32_t(w.Size()));
    w.Zero((controls * 2 + 3) / 4);
    w.Put(H::kControlFloat, uint32_t(w.Size()));
    w.Zero(controls);
    w.Put(H::kValueArea, uint32_t(w.Size()));
    // Both kinds of slot share one zeroed area, whose start is the single offset stored for them.
    w.Zero(d.valueSlots + d.secondSlots);
    w.Put(H::kSourceSection, uint32_t(w.Size()));
    for (const auto& s : d.sources)
        WriteSource(w, s);
    // Taken before the raw data is appended, so this size is also where the data begins, and a
    // source's dataOffset counts from there.
    w.Put(H::kTotalSize, uint32_t(w.Size()));
    out.insert(out.end(), d.data.begin(), d.data.end());
    return out;
}

TrackBlockDesc DemoEngineBlock(uint32_t identity, const std::vector<uint8_t>& granularImage, float lowRpm,
                               float highRpm)
{
    TrackBlockDesc d;
    d.identity[0] = identity;
    d.identity[1] = 0x454E4731u; // "ENG1"
    d.identity[2] = 1;
    // Matches the sources below: slots 0 and 1 in the main list, and slot 0 in the second list.
    d.valueSlots = 2;
    d.secondSlots = 1;
    d.controls.push_back({0, 5}); // engine speed in data units, trend, load, transmission, throttle
    // The load fades the granular source from 0.6 (no load) to full (loaded).
    TrackBlockDesc::ModPair load;
    load.a = {1, 9, 0, 2, 0.0f, 12.0f, 0.0f, 12.0f};
    load.b = {2, 1, 0, 4, 0.0f, 1.0f, 0.0f, 1.0f};
    d.modulators.push_back(load);
    TrackBlockDesc::Track engine;
    engine.controlId = 0;
    engine.element = 0;
    // Full level over the whole range the players drive (lowest grain + 1 to highest - 1).
    TrackBlockDesc::EnvelopePair p;
    // With lowRpm 1000 and highRpm 8000, the in envelope is given 998 and the out envelope 8000,
    // both outside the driven range of 1001 to 7999.
    p.in = {0, 1, lowRpm - 2.0f, 1.0f, 1.0f};
    p.out = {0, 0, highRpm, 1.0f, 1.0f};
    engine.pairs.push_back(p);
    d.tracks.push_back(engine);
    TrackBlockDesc::Track throttle;
    throttle.controlId = 0;
    throttle.element = 4;
    // The one dependency makes this track 7 + 1 + 16 = 24 words long.
    throttle.dependencies = {1};
    TrackBlockDesc::EnvelopePair q;
    q.in = {1, 9, -0.5f, 0.75f, 1.0f};
    q.out = {1, 8, 1.5f, 1.0f, 1.0f};
    throttle.pairs.push_back(q);
    d.tracks.push_back(throttle);
    TrackBlockDesc::Table gain;
    gain.controlId = 0;
    gain.element = 0;
    // Pairs 0.5 with the low end of the range and 1 with the high end.
    gain.points = {{lowRpm, 0.5f, 0}, {highRpm, 1.0f, 0}};
    d.tables.push_back(gain);
    TrackBlockDesc::Source granular;
    granular.code = kTrackSourceGranular;
    granular.slot = 0;
    // This is the first data added to the block, so the offset is 0.
    granular.dataOffset = d.AddData(granularImage);
    d.sources.push_back(granular);
    TrackBlockDesc::Source control;
    control.code = kTrackSourceControl;
    control.slot = 1;
    d.sources.push_back(control);
    TrackBlockDesc::Source table;
    table.code = kTrackSourceControl;
    table.slot = 0;
    // The second list is matched to the tables by position, so this entry belongs to the gain
    // table.
    d.second.push_back(table);
    return d;
}

} // namespace nrtools
