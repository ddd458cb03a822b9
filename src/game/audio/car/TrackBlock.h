#pragma once
// Track blocks: the authored description, stored in engine data files, of how a handful of
// sources (granular engine data, plain samples, control values) fade in and out as control values
// move. A block is decoded once into native tables (never patched in place; every offset, count
// and id is checked against the block first) and evaluated against the current control values
// every frame, giving one value per source, the table targets and each source's trigger history.
// `TMIX::Sys` keeps every registered track block, numbering those that hold the same authored
// block (equal identity words) 0, 1, 2, ... in registration order.
//
// Block layout (little-endian 32-bit words, offsets from the block start):
//   0, 4, 8 identity; 16 modulator halves (pairs = value / 2); 20 tracks; 24 tables (and records
//   of the second source list); 40 sources; 44 source value slots before the second value area;
//   48 control inputs; 60 modulator section; 64 track section; 68 table section; 72 second
//   source list; 76 16-bit control values; 80 float control values; 84 source value area; 88
//   source section; 92 block size (source data offsets count from the block's end); 96 control
//   input records of 8 words {3 id, 4 value count}.
//   Modulator pair: two halves of 11 words {0 id, 1 curve, 2 control id, 3 element, 6 minimum,
//   7 scale, 8 lower, 9 upper}, 23 zone count, 24 invert flag, zones from 26 of 4 words {track a,
//   envelope in a, track b, envelope in b}. Track: 1 envelope pairs n, 3 dependencies m, 4 control
//   id, 5 element, then m modulator-half ids, then n pairs of 8-word envelopes {1 slot, 3 curve,
//   4 start, 5 length, 6 gain, 7 target slot}. Table: 1 points, 3 dependencies, 4 control id,
//   5 element, dependencies, points of 4 words {1 x, 2 y, 3 target slot of a second-list record}.
//   Source: 9 words {0 type code, 1 value slot, 2 data offset, 6 trigger history, 7 base value}.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace TMIX {

// Type codes of the sources (four characters read big-endian).
constexpr uint32_t kSourceGranular = 0x4D525620u; // "MRV "
constexpr uint32_t kSourceSample = 0x534E5220u;   // "SNR "
constexpr uint32_t kSourceControl = 0x4354524Cu;  // "CTRL"

// What a player can hold: voice records and source places.
constexpr int kMaxSources = 12;
constexpr int kMaxSourcePlaces = 16;
constexpr uint32_t kHeaderBytes = 96;

// Byte offsets of the header words.
namespace TrackBlockLayout {
constexpr uint32_t kModHalves = 16, kTracks = 20, kTables = 24, kSources = 40, kValueSlots = 44, kControls = 48,
                   kCommon = 56, kModSection = 60, kTrackSection = 64, kTableSection = 68, kSecondList = 72,
                   kControl16 = 76, kControlFloat = 80, kValueArea = 84, kSourceSection = 88, kTotalSize = 92,
                   kControlRecords = 96;
}

// The curve function over the 512-entry cosine table: types 0-9 (below), any other type 0.
//   0 T[i], 1 T[511 - i], 2 T[i]^2, 3 T[511 - i]^2, 4 1 - T[j], 5 1 - T[i], 6 1 - T[j]^2,
//   7 1 - T[i]^2, 8 1 - x, 9 x; i = trunc(x * 511), j = trunc((1 - x) * 511), x <= 0 and x >= 1
//   taking the end entries (8 and 9 clamp x to 0..1).
float Curve(float x, int32_t type);
// T[i] = cos(pi * i / 1024) for i = 0..510, T[511] = 0.
float CurveTable(int i);

// The decoded block: every reference is an index into the block's own arrays.
struct BlockTables {
    struct Control {
        int32_t id = 0;
        uint32_t first = 0; // first float of its run in `controls`
        uint32_t count = 0;
    };
    struct Half {
        int32_t id = 0;
        int32_t curve = 0;
        uint32_t control = 0; // index into `controls`
        float minimum = 0, scale = 0, lower = 0, upper = 0;
        float output = 0;
    };
    struct Envelope {
        int32_t curve = 0;
        float start = 0, length = 0, gain = 0;
        uint32_t target = 0; // index into `values`
    };
    struct Zone {
        uint32_t trackA = 0;
        uint32_t envelopeA = 0; // index into `envelopes`
        uint32_t envelopeB = 0;
    };
    struct ModPair {
        Half half[2];
        bool invert = false;
        float zoneFade = 0;
        uint32_t firstZone = 0, zoneCount = 0;
    };
    struct Track {
        uint32_t control = 0;
        uint32_t firstDependency = 0, dependencyCount = 0; // into `dependencies` (half numbers)
        uint32_t firstEnvelope = 0, pairCount = 0;          // 2 per pair into `envelopes`
    };
    struct Point {
        float x = 0, y = 0;
        uint32_t target = 0; // index into `values`
    };
    struct Table {
        uint32_t control = 0;
        uint32_t firstPoint = 0, pointCount = 0;
    };
    struct Source {
        uint32_t code = 0;
        int32_t slot = 0;
        bool second = false;      // a record of the second source list (no data)
        uint32_t value = 0;       // index into `values`
        const uint8_t* data = nullptr; // the source data inside the file (null for the second list)
        size_t dataBytes = 0;     // from the data to the end of the file
        uint32_t history = 0;
        float base = 0;
    };

    uint32_t identity[3] = {};
    uint32_t firstAreaSlots = 0; // values cleared every frame (the first area)
    std::vector<Control> inputs;
    std::vector<float> controls;
    std::vector<ModPair> modulators;
    std::vector<Zone> zones;
    std::vector<Track> tracks;
    std::vector<uint32_t> dependencies; // half numbers: pair * 2 + half
    std::vector<Envelope> envelopes;
    std::vector<Table> tables;
    std::vector<Point> points;
    std::vector<Source> sources; // the source list, then the second source list
    std::vector<float> values;   // first area, then second area
    uint32_t firstListCount = 0;
};

// Decodes `bytes` (the engine data file: the block, then the source data the sources point
// into, which must stay alive). False with a reason when the block is refused: short or
// oversized sections, offsets outside the block, more than 12 sources in the two lists, ids
// that name nothing, value slots outside their areas, data outside the file.
bool DecodeBlock(const uint8_t* bytes, size_t size, BlockTables* out, std::string* error);

class TrackBlock {
public:
    TrackBlock() = default;
    virtual ~TrackBlock();
    TrackBlock(const TrackBlock&) = delete;
    TrackBlock& operator=(const TrackBlock&) = delete;

    virtual void OnControl(const BlockTables::Control& input) { (void)input; }
    virtual void AddSource(const BlockTables::Source& source, int index) { (void)source, (void)index; }
    virtual void OnSourceCount(uint32_t code, int count, int secondCount) { (void)code, (void)count, (void)secondCount; }
    virtual void OnTrigger(const BlockTables::Source& source) { (void)source; }
    virtual bool OnTriggerHeld(const BlockTables::Source& source, uint32_t mask)
    {
        (void)source, (void)mask;
        return false;
    }
    virtual void Reset() {}

    // Decodes the file's block into this block's own tables (a private copy), tells the
    // subclass about its controls and sources, and sets `Valid`. False (and not valid) when the
    // block is refused.
    bool Init(const uint8_t* bytes, size_t size);
    // One frame of evaluation (no allocation): modulators, source values, tracks, tables,
    // triggers. Nothing when not valid.
    void Evaluate(float frameTime);

    // Writes control input `input`'s float value `element` (ignored outside the input).
    void SetControl(int input, int element, float value);
    float GetControl(int input, int element) const;
    const BlockTables* Tables() const { return mTables.get(); }
    BlockTables* MutableTables() { return mTables.get(); }
    float SourceValue(int index) const;
    const uint8_t* BlockData() const { return mBytes; }
    size_t BlockSize() const { return mSize; }
    const std::string& LastError() const { return mError; }

    bool Valid = false;
    bool Registered = false;

protected:
    friend class Sys;
    // Forgets the decoded tables (not valid).
    void Clear();

private:
    const uint8_t* mBytes = nullptr;
    size_t mSize = 0;
    std::unique_ptr<BlockTables> mTables;
    std::string mError;
};

// The registry of live track blocks.
class Sys {
public:
    struct Node {
        TrackBlock* block;
        int index; // its number among the blocks of the same identity
    };
    // The registry, created on first use by `Create`; null while none exists.
    static Sys* Get();
    static Sys* Create();
    static void Destroy();

    // Removes a previous registration of the block, numbers it after the registered blocks of
    // the same identity, and initialises its private copy from the file. False when the block's
    // data is refused (it is then not registered).
    bool Register(TrackBlock* block, const uint8_t* bytes, size_t size);
    // Removes the block and renumbers the blocks of its identity; the number of blocks left.
    int Unregister(TrackBlock* block);
    // The number of a registered block (-1 when not registered); the registered count.
    int IndexOf(const TrackBlock* block) const;
    int Count() const { return int(mNodes.size()); }
    const std::vector<Node>& Nodes() const { return mNodes; }

private:
    void Renumber(const uint32_t identity[3]);
    std::vector<Node> mNodes;
};

} // namespace TMIX
