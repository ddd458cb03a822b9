#pragma once
// Advertisement visibility: for each ad element placed in the world, whether it was seen, how big
// it was on screen and whether it faced the camera. A ring of occlusion queries (four blocks of 36,
// one per frame) counts the pixels each element actually drew, read back two frames later with a
// bounded wait (0.05 ms on the ticker), time-outs, device-loss handling and a fallback to earlier
// results; without occlusion queries the measure uses screen areas. Also: the renderer's list of
// placed ad elements and their registration with the advertising manager, and the upload of
// downloaded ad images (DXT1 DDS files, checked against the bytes received) into ad textures.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/engine/Seam.h"
#include "host/d3d9/D3D9.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class eView;

// An ad element (owned by the advertising layer; the fields the measure reads).
struct IGAAdElement {
    bVector4 boxMin{};     // A
    bVector4 boxMax{};     // B
    bVector4 reference{};  // R
    bVector4 normal{};     // N
    bMatrix4 world{};      // translation row = the element's position
    uint32_t key = 0;
    uint32_t textureHash = 0; // the element's texture (bStringHash of its name)
    std::string name;
    const void* owner = nullptr;
};

// The advertising manager as the renderer reaches it. The do-nothing default only counts.
class IGAManager {
public:
    static constexpr const char* kSubsystem = "advertising manager";
    virtual ~IGAManager() = default;
    virtual void RegisterAdElement(const char* name, uint32_t key, const IGAAdElement* element, int flags)
    {
        (void)name, (void)key, (void)element, (void)flags;
    }
    virtual void UnregisterAdElement(const char* name, uint32_t key) { (void)name, (void)key; }
    // Per frame, with the back buffer's size.
    virtual void Update(int32_t width, int32_t height) { (void)width, (void)height; }
};

struct IGAQuery {
    host::d3d9::IDirect3DQuery9* query = nullptr;
    uint32_t key = 0;
    uint8_t issued = 0;
    int32_t divisor = 1;
    int32_t lastResult = 0;

    // Begins the query for the element key (creating it on first use); antiAlias is video option 2.
    void Begin(uint32_t elementKey, int32_t antiAlias);
    void End();
    // The visible pixels / divisor (see the read rules); a lost or timed-out query is dropped.
    int32_t GetResult();
};

class IGAQueryManager {
public:
    static constexpr int kBlocks = 4;
    static constexpr int kPerBlock = 36;
    static constexpr int kMaxPerFrame = kPerBlock - 1;
    // The longest a query read waits, in milliseconds of the ticker.
    static constexpr float kReadWaitMs = 0.05f;

    IGAQueryManager();
    // A copy's block pointers lead into its own slots.
    IGAQueryManager(const IGAQueryManager& other) { *this = other; }
    IGAQueryManager& operator=(const IGAQueryManager& other);
    // Back to the constructed state (the query objects are forgotten, not released).
    void Reset() { *this = IGAQueryManager(); }

    // The frame kick's step: the issue block moves on and its count clears.
    void Advance();
    // The world drawing around an ad element: the next slot of the issue block, or null when none
    // may be begun (disabled, block full, a query open).
    IGAQuery* BeginElement(uint32_t key, int32_t antiAlias);
    void EndElement();
    // Render thread, once per drawn frame: the collect block's results, then the block moves on.
    void Collect();
    int32_t FindResult(uint32_t key) const;
    int32_t FindPreviousResult(uint32_t key) const;
    void ReleaseAll();

    int32_t begun = 0;
    uint8_t insideQuery = 0;
    IGAQuery slots[kBlocks * kPerBlock];
    int32_t issueIndex = 2, collectIndex = 0;
    IGAQuery* issueBlock = nullptr;
    IGAQuery* collectBlock = nullptr;
    uint8_t enabled = 1;
    struct ResultPair {
        uint32_t key = 0;
        int32_t pixels = 0;
    } results[kPerBlock];
};
IGAQueryManager& eGetAdQueryManager();

class AdElementList {
public:
    // Appends a copy and registers it with the advertising manager.
    void Add(const IGAAdElement& element);
    void ReregisterAll();
    // Unregisters and removes every element of the owner (order kept); the remaining count.
    int RemoveOwner(const void* owner);
    // Removes every element of the owner without unregistering it (the world's placements reset).
    void ForgetOwner(const void* owner);
    size_t Count() const { return mElements.size(); }
    IGAAdElement& operator[](size_t i) { return mElements[i]; }
    void Clear() { mElements.clear(); }

private:
    std::vector<IGAAdElement> mElements;
};
AdElementList& eGetAdElementList();

struct IGAVisibilityResult {
    float facing = 0.0f;
    int32_t size = 0;
    uint8_t inView = 0;
};

// What the measure reads besides the element: view 1, the screen size, whether occlusion queries
// are used, the pause state. The program fills them from the display and the game; tests set them.
struct IGAMeasureSettings {
    const eView* view = nullptr;      // null: view 1
    float screenWidth = 1280.0f, screenHeight = 720.0f;
    bool occlusionQueries = false;    // mOcclusionQueries
    bool (*isPaused)() = nullptr;     // null: GamePause
};
IGAMeasureSettings& eGetAdMeasureSettings();

void IGAMeasureVisibility(IGAVisibilityResult* result, const IGAAdElement& element);
// (x, y, z, 1) by the matrix, then by the view's view-projection, over w; pixels of a w x h target.
bVector3 ProjectToScreen(const bMatrix4& viewProjection, const bVector3& point, const bMatrix4& matrix, float width,
                         float height);

// ---- downloaded ad images ----
// A DXT1 DDS file: magic, the 124-byte surface description (height, width, level count), levels
// largest first; a level's bytes = 8 when width x height < 16, else width x height / 2.
struct AdImageLevel {
    uint32_t width = 0, height = 0;
    size_t offset = 0, size = 0;
};
struct AdImage {
    uint32_t width = 0, height = 0, levels = 0;
    std::vector<AdImageLevel> level;
};
uint32_t AdImageLevelBytes(uint32_t width, uint32_t height);
// Checks the file against the bytes received; false with a message when it is refused.
bool ParseAdImage(const uint8_t* data, size_t size, AdImage* image, std::string* error);
// Replaces the texture's levels with the image's levels of the same sizes; true (also when the
// image or texture is absent). A refused image changes nothing and returns false.
bool UploadAdImage(const uint8_t* data, size_t size, host::d3d9::IDirect3DTexture9* texture);
bool CopyAdTexture(host::d3d9::IDirect3DTexture9* source, host::d3d9::IDirect3DTexture9* target);
// The same for ad elements: the texture of an element is the one its texture name hash names,
// looked up without loading it.
host::d3d9::IDirect3DTexture9* AdElementTexture(const IGAAdElement& element);
bool UploadAdImage(const uint8_t* data, size_t size, const IGAAdElement& element);
bool CopyAdTexture(const IGAAdElement& source, const IGAAdElement& target);

struct AdVisibilityStats {
    uint32_t queriesBegun = 0, collected = 0, timeouts = 0, lost = 0, imagesUploaded = 0, imagesRefused = 0;
};
AdVisibilityStats& eGetAdVisibilityStats();
