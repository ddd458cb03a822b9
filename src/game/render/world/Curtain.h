#pragma once
// Vis curtains: vertical rectangles inside solid buildings (chunk 0x34185, hung on their section's
// attachment slot, word 7). Once per frame, for the first player view, the curtains facing the
// camera and inside its frustum become occluders; a scenery instance whose bounding sphere lies
// wholly in the shadow of one of the first 32 is not drawn. One static object; main thread only.
#include "game/core/math/bVector.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class bChunk;

constexpr uint32_t kChunkVisCurtains = 0x34185u;

struct VisCurtain {
    static constexpr size_t kBytes = 48;
    static constexpr uint8_t kDisabled = 0x01;
    static constexpr uint8_t kReversed = 0x02; // the rectangle's winding is reversed
    bVector3 cornerA{0.0f, 0.0f, 0.0f};
    uint16_t sectionNumber = 0;
    uint8_t flags = 0;
    bVector3 cornerB{0.0f, 0.0f, 0.0f};
    bVector3 normal{0.0f, 0.0f, 0.0f}; // not necessarily of unit length
};

// What a section's slot holds in word 7.
struct VisCurtainHeader {
    const VisCurtain* first = nullptr;
    int32_t count = 0;
    int16_t section = -1;
    std::vector<VisCurtain> records; // native copies of the chunk's records
};

// Chunk 0x34185: decodes the records, attaches the header to the first record's section (taking a
// reference); the unloader frees it and releases the reference.
int LoadVisCurtains(bChunk* chunk);
int UnloadVisCurtains(bChunk* chunk);
bool LoadVisCurtainBytes(const uint8_t* chunk, size_t size);
bool UnloadVisCurtainBytes(const uint8_t* chunk, size_t size);

// The view the occluders are built for: its id (1 = the first player view), the camera position
// and forward direction, and the six frustum planes (n, w; inside where n . p + w >= 0).
struct OcclusionView {
    int32_t viewId = 0;
    bVector3 position{0.0f, 0.0f, 0.0f};
    bVector3 forward{1.0f, 0.0f, 0.0f};
    float planes[6][4] = {};
};

struct OccluderPlane {
    bVector3 normal{0.0f, 0.0f, 0.0f};
    bVector3 point{0.0f, 0.0f, 0.0f};
};
struct OccluderVolume {
    OccluderPlane planes[5];
};

class CurtainOccluder {
public:
    static constexpr int kMaxSelected = 128;
    static constexpr int kMaxVolumes = 32;
    static constexpr int kOcclusionView = 1;

    static CurtainOccluder& Get();

    // Called per view before its instances are considered; builds only for view 1.
    void BuildOccluders(const OcclusionView& view);
    // Whether the instance's bounding box (min, max) lies wholly behind one occluder.
    bool IsOccluded(const bVector3& boxMin, const bVector3& boxMax) const;

    void SetEnabled(bool on) { mEnabled = on; }
    bool Enabled() const { return mEnabled; }
    int SelectedCount() const { return int(mSelected.size()); }
    int VolumeCount() const { return mVolumeCount; }
    const VisCurtain& Selected(int i) const { return mSelected[size_t(i)]; }
    void Clear();

private:
    std::vector<VisCurtain> mSelected;
    OccluderVolume mVolumes[kMaxVolumes];
    int mVolumeCount = 0;
    int32_t mView = -1; // -1: none remembered yet
    bool mEnabled = true;
};
