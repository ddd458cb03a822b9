#pragma once
// Track sections of a region's stream file: the section numbers, the native section record the
// streamer keeps for each entry of the section table (chunk 0x34110) and the read groups (chunk
// 0x34113), decoded from the file bytes. The file keeps its layout byte for byte; the run-time
// slots of a stored record (its memory block, read group and boundary) are never written: the
// native record holds them instead.
#include "game/render/world/VisibleSection.h" // section-number range, DrivableBoundary

#include <cstddef>
#include <cstdint>
#include <vector>

// ---- section numbers ----
// A section is a signed 16-bit number; -1 is none. Letter 'A' + n / 1000, number n % 1000.
constexpr int32_t kSectionsPerLetter = 1000;
constexpr int16_t kNoSection = -1;
constexpr int16_t kSectionAlwaysTextures = 24000; // Y000
constexpr int16_t kSectionAlwaysFixed = 25000;    // Z000
constexpr int32_t kDefaultLodOffset = 10;

// The letter of a valid number ('A'..'Z'); '?' for any other.
inline char SectionLetter(int32_t n) { return IsValidSectionNumber(n) ? char('A' + n / 1000) : '?'; }
inline int32_t SectionSubNumber(int32_t n) { return n % 1000; }
// Texture sections: U, W, X and Y.
inline bool IsTextureSectionLetter(char c) { return c == 'U' || c == 'W' || c == 'X' || c == 'Y'; }
// Drivable sections: letters A..T.
inline bool IsDrivableSectionLetter(char c) { return c >= 'A' && c <= 'T'; }
// "%c%d" of the number into out (at least 8 bytes).
void FormatSectionName(int32_t n, char* out, size_t outSize);

// ---- the section table (chunk 0x34110) ----
constexpr uint32_t BCHUNK_TRACKSTREAMER_SECTIONS = 0x34110;
constexpr uint32_t BCHUNK_TRACKSTREAMER_1 = 0x34111;
constexpr uint32_t BCHUNK_TRACKSTREAMER_2 = 0x34112;
constexpr uint32_t BCHUNK_TRACKSTREAMER_READ_GROUPS = 0x34113;
constexpr uint32_t kTrackSectionRecordSize = 92;

// Stored record offsets.
namespace TrackSectionLayout {
constexpr size_t kNumber = 8;     // i16
constexpr size_t kFileIndex = 16; // i32
constexpr size_t kFileOffset = 20;
constexpr size_t kSize = 24;
constexpr size_t kStoredSize = 28;
constexpr size_t kLoadOrder = 36; // i32
constexpr size_t kCentre = 40;    // f32 x, y
constexpr size_t kSpeedClass = 68;
} // namespace TrackSectionLayout

struct TrackReadGroup;

// Section states.
enum TrackSectionState : int32_t {
    kSectionUnloaded = 0,  // not in memory
    kSectionAllocated = 1, // block allocated, not yet read
    kSectionLoading = 2,   // read in flight
    kSectionLoaded = 3,    // read, chunks not loaded
    kSectionActive = 4,    // chunks loaded
};

struct TrackSection {
    // From the file.
    int16_t number = kNoSection;
    int32_t fileIndex = 1;
    uint32_t fileOffset = 0;
    uint32_t size = 0;       // in memory
    uint32_t storedSize = 0; // equal to size: stored uncompressed
    int32_t loadOrder = 0;
    float centreX = 0.0f, centreY = 0.0f;
    int32_t speedClass = 0;
    // Run time.
    uint8_t neededMask = 0; // bit 0 position 0, bit 1 position 1
    int32_t state = kSectionUnloaded;
    int32_t lastNeededFrame = 0;
    int32_t unloadStamp = 0;
    int32_t readFrame = 0;
    int32_t loadKey = 0;
    uint8_t* block = nullptr;
    bool blockFromHeap = false; // the general heap (section 24000, or no pool room for it)
    TrackReadGroup* group = nullptr;
    uint32_t residentSize = 0;
    const DrivableBoundary* boundary = nullptr;
    bool failed = false;     // counted as failed by the last allocation pass (no memory)
    bool readFailed = false; // its read failed: not retried before the next choice
    uint8_t* readBuffer = nullptr; // a compressed section's stored bytes while they are read
};

// A read group (chunk 0x34113): neighbouring sections read with one request into one block.
struct TrackReadGroup {
    struct Member {
        int16_t number = kNoSection;
        int16_t offset128 = 0;           // offset inside the group block, in 128-byte units
        TrackSection* section = nullptr; // null when the number is not in the table
    };
    uint32_t fileOffset = 0;
    uint32_t totalSize = 0;
    char label[12] = {}; // 11 bytes of the file, terminated
    std::vector<Member> members;
};

// Decodes a section table payload (records of 92 bytes; a trailing part record is an error).
// Numbers outside 0..25999 are refused: false with a message in `error` (at least 128 bytes).
bool DecodeTrackSections(const uint8_t* data, size_t size, std::vector<TrackSection>& out, char* error,
                         size_t errorSize);
// Decodes the read-group payload (variable records back to back: 20 + 8 * k bytes each). Every
// record must lie inside the payload; numbers outside 0..25999 are refused.
bool DecodeTrackReadGroups(const uint8_t* data, size_t size, std::vector<TrackReadGroup>& out, char* error,
                           size_t errorSize);
