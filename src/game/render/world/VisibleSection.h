#pragma once
// The visible-section manager: which track section a point lies in (drivable boundaries, with
// layer triangles where two levels overlap), which sections are drawn and streamed from each
// section (visible-section records, changed at run time by named overlays with undo), and the
// per-section attachment table where the world's chunk loaders hang what they loaded for a
// section. One static object; main thread only.
//
// The pack (0x80034150) and the overlays (0x34158) are decoded from their chunks into native
// records; the chunk bytes are never written (their run-time link and pointer slots stay as read).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class bChunk;
class eModel;

constexpr int kSectionNumberCount = 26000; // valid section numbers are 0 .. 25999
inline bool IsValidSectionNumber(int number) { return number >= 0 && number < kSectionNumberCount; }

constexpr uint32_t kChunkVisibleSectionPack = 0x80034150u;
constexpr uint32_t kChunkVisibleSectionHeader = 0x34151u;
constexpr uint32_t kChunkDrivableBoundaries = 0x34152u;
constexpr uint32_t kChunkVisibleSectionRecords = 0x34153u;
constexpr uint32_t kChunkVisibleSectionIgnored = 0x34154u;
constexpr uint32_t kChunkVisibleSectionExtras = 0x34155u;
constexpr uint32_t kChunkLayerTriangles = 0x34156u;
constexpr uint32_t kChunkSectionOverlay = 0x34158u;

// A 2D ground polygon of one section; the layer numbers (A non-zero) choose between the levels
// of a place where two roads overlap.
struct DrivableBoundary {
    static constexpr size_t kHeaderBytes = 48;
    int16_t sectionNumber = -1;
    int16_t layerSectionA = 0; // 0: the boundary has no layers
    int16_t layerSectionB = 0;
    uint32_t layerIdA = 0;
    uint32_t layerIdB = 0;
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    std::vector<float> points; // x, y pairs; the last point connects to the first
    int PointCount() const { return int(points.size() / 2); }
};

// The sections drawn and streamed while the camera is in section `number`.
struct VisibleSection {
    static constexpr size_t kHeaderBytes = 20;
    int16_t number = -1;
    uint16_t highestCount = 0; // highest count reached
    uint16_t capacity = 0;
    int16_t count = 0;
    std::vector<int16_t> list; // capacity entries, the used ones first, freed ones -1
    const DrivableBoundary* boundary = nullptr;
};

// A sloped triangle telling the upper and lower level of a layered boundary apart.
struct LayerTriangle {
    static constexpr size_t kBytes = 64;
    uint32_t layerId = 0;
    float vertex[3][4] = {};
};

// A named change of the visible lists: each entry adds (or removes) `section` in the list of
// visible section `visibleSection`.
struct SectionOverlayEntry {
    bool add = false;
    int16_t visibleSection = -1;
    int16_t section = -1;
};
struct SectionOverlay {
    static constexpr int kNameLength = 40;
    char name[kNameLength + 1] = {};
    std::vector<SectionOverlayEntry> entries;
    const void* chunk = nullptr; // the chunk it was loaded from (its unloader names it)
};

// A section's attachments. Word numbers: 1 scenery section, 2 and 3 renderer data, 6 the
// section's triggers, 7 the vis curtains; 4 and 5 unused; words[0] is unused.
struct SectionUserInfo {
    static constexpr int kSceneryWord = 1;
    static constexpr int kRendererWordA = 2;
    static constexpr int kRendererWordB = 3;
    static constexpr int kTriggerWord = 6;
    static constexpr int kCurtainWord = 7;
    int32_t referenceCount = 0;
    void* words[8] = {};
};

class VisibleSectionManager {
public:
    static constexpr int kSlotCount = 512;
    static constexpr int kUndoCapacity = 4096;
    static constexpr float kNearDistance = 0.1f;
    static constexpr int kDefaultLodOffset = 10;

    VisibleSectionManager();
    ~VisibleSectionManager();
    VisibleSectionManager(const VisibleSectionManager&) = delete;
    VisibleSectionManager& operator=(const VisibleSectionManager&) = delete;

    static VisibleSectionManager& Get();

    // ---- queries ----
    VisibleSection* FindSectionAt(float x, float y, float z);
    // The containing regular boundary (distance 0), else the nearest one and its distance.
    const DrivableBoundary* FindBoundary(float x, float y, float* distance);
    const DrivableBoundary* FindBoundaryNear(float x, float y);
    const DrivableBoundary* FindBoundaryBySection(int number) const;
    // The record of that number, moved to the front of the list; null when absent.
    VisibleSection* FindVisibleSection(int number);
    static float DistanceToBoundary(const DrivableBoundary& boundary, float x, float y, float cap);
    static bool PointInPolygon(const float* points, int count, int stride, float x, float y);

    // ---- overlays ----
    void ActivateOverlay(const char* name);
    void RemoveOverlay();
    int ActiveOverlayCount() const { return mActiveOverlayCount; }
    const SectionOverlay* ActiveOverlay() const { return mActiveOverlay; }

    // ---- attachments ----
    // Null (with a message) for an invalid number or when all 512 slots are in use.
    SectionUserInfo* AcquireUserInfo(int number);
    void ReleaseUserInfo(int number);
    SectionUserInfo* UserInfo(int number) const
    {
        return IsValidSectionNumber(number) ? mUserInfo[number] : nullptr;
    }
    int UserInfoInUse() const { return mSlotsInUse; }

    // ---- chunk loading (0x80034150 and 0x34158) ----
    int LoadPack(bChunk* chunk);
    int UnloadPack(bChunk* chunk);
    // The same over a chunk's bytes (id, size, payload), `size` the bytes available.
    bool LoadPackBytes(const uint8_t* chunk, size_t size);
    bool UnloadPackBytes(const uint8_t* chunk, size_t size);

    // What runs after a pack loads or an overlay is activated: the streamer forces its next
    // section choice (and recomputes it when it may). The streamer installs it; unset, nothing.
    using ChoiceRestart = void (*)();
    // Returns the one installed before.
    static ChoiceRestart SetChoiceRestart(ChoiceRestart restart)
    {
        ChoiceRestart previous = sChoiceRestart;
        sChoiceRestart = restart;
        return previous;
    }

    // ---- contents (in list order) ----
    int LodOffset() const { return mLodOffset; }
    const std::vector<DrivableBoundary*>& RegularBoundaries() const { return mRegular; }
    const std::vector<DrivableBoundary*>& OtherBoundaries() const { return mOther; }
    const std::vector<VisibleSection*>& VisibleSections() const { return mVisible; }
    const std::vector<LayerTriangle>& Layers() const { return mLayers; }
    const std::vector<std::unique_ptr<SectionOverlay>>& Overlays() const { return mOverlays; }
    int ExtraRecordCount() const { return mExtraRecords; }
    bool HasPack() const { return mHeader != nullptr; }
    // The boundary marker model (bound to the solid "MARKER_BOUNDARY"), made by the first pack
    // load; null before or after the global unload releases it.
    eModel* BoundaryMarker() const { return mBoundaryMarker; }
    // Makes the boundary marker when it does not exist (the simulation's world start and every
    // pack load); the release unbinds and frees it.
    void CreateBoundaryMarker();
    void ReleaseBoundaryMarker();
    // Empties everything (lists, overlays, slots); the manager is as constructed.
    void Reset();

private:
    struct UndoRecord {
        std::vector<SectionOverlayEntry> entries;
    };
    bool ApplyOverlay(const std::vector<SectionOverlayEntry>& entries, UndoRecord* undo);
    bool ReadBoundaries(const uint8_t* p, size_t n);
    bool ReadRecords(const uint8_t* p, size_t n);
    bool ReadLayers(const uint8_t* chunk, const uint8_t* p, size_t n);
    void UnloadContents();
    static void SortList(VisibleSection& record);
    int SectionAtLayer(const DrivableBoundary& boundary, float x, float y, float z) const;

    int mLodOffset = kDefaultLodOffset;
    const uint8_t* mHeader = nullptr;
    std::vector<std::unique_ptr<DrivableBoundary>> mBoundaryStore;
    std::vector<std::unique_ptr<VisibleSection>> mRecordStore;
    std::vector<DrivableBoundary*> mRegular;
    std::vector<DrivableBoundary*> mOther;
    std::vector<VisibleSection*> mVisible;
    std::vector<LayerTriangle> mLayers;
    int mExtraRecords = 0;
    std::vector<std::unique_ptr<SectionOverlay>> mOverlays;
    SectionOverlay* mActiveOverlay = nullptr;
    std::unique_ptr<UndoRecord> mUndo;
    int mActiveOverlayCount = 0;
    eModel* mBoundaryMarker = nullptr;

    std::unique_ptr<SectionUserInfo*[]> mUserInfo;
    std::unique_ptr<SectionUserInfo[]> mSlots;
    std::vector<SectionUserInfo*> mFreeSlots;
    int mSlotsInUse = 0;

    static inline ChoiceRestart sChoiceRestart = nullptr;
};
