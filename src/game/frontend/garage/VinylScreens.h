#pragma once
// What the vinyl editor's screens compute behind their movies: the transform step of a
// direction in a mode for the camera's view, the window of catalogue thumbnails kept loaded
// while the player scrolls, and the catalogue itself (vinyls by display group, each group in the
// vinyl order, the groups in their display order).
#include "game/engine/Seam.h"

#include <cstdint>
#include <string>
#include <vector>

class VinylSelectablePart;
class SelectablePartList;

namespace VinylSteps {
constexpr int kViews = 5;
constexpr int kModes = 4;      // move, scale, rotate, skew
constexpr int kDirections = 4; // up, down, left, right
struct Step {
    int component = 0; // the AdjustTransform step
    int sign = 0;
};
// The view of the showroom camera's orbit angle (degrees, 0..360).
int ViewOfAngle(float degrees);
// The table entry (a zero step outside the table).
Step Lookup(int view, int mode, int direction);
// The position of a name in "move", "scale", "rotate", "skew" / "up", "down", "left", "right";
// 0 for any other text.
int ModeIndex(const char* name);
int DirectionIndex(const char* name);
} // namespace VinylSteps

// Requesting and releasing thumbnail textures. The default: the texture streaming packs.
class IThumbnailPacks {
public:
    static constexpr const char* kSubsystem = nullptr;
    virtual ~IThumbnailPacks() = default;
    static constexpr const char* kThumbnailPack = "FRONTEND\\VINYLTHUMBNAILS.BUN";
    virtual void Request(const std::vector<uint32_t>& keys);
    virtual void Release(const std::vector<uint32_t>& keys);
    // The streaming pack that holds the thumbnails, loaded while the vinyl editor runs.
    virtual void LoadPack(const char* fileName);
    virtual void UnloadPack(const char* fileName);
};

// The thumbnail texture key of a vinyl part: its name followed by "-SMALL".
uint32_t VinylThumbnailKey(uint32_t partNameHash);

// The loaded window of thumbnails around the first visible item: [n - 2, n + 14) of the shown
// keys, moved by requesting only what comes into view and releasing what leaves it.
class VinylThumbWindow {
public:
    static constexpr int kBefore = 2;
    static constexpr int kAfter = 14;
    ~VinylThumbWindow() { Reset(); }

    // A new list of shown keys: everything loaded is released.
    void SetShownKeys(std::vector<uint32_t> keys);
    void LoadThumbs(int first);
    // Releases the loaded keys; no window is loaded then.
    void Reset();
    const std::vector<uint32_t>& Loaded() const { return mLoaded; }
    const std::vector<uint32_t>& Shown() const { return mShown; }
    int Start() const { return mStart; }

private:
    struct Range {
        int begin, end;
    };
    Range Window(int first) const;
    std::vector<uint32_t> Keys(int begin, int end) const;

    std::vector<uint32_t> mShown;
    std::vector<uint32_t> mLoaded;
    int mStart = -1;
};

// One vinyl as the catalogue orders it.
struct VinylSortItem {
    VinylSelectablePart* part = nullptr;
    bool first = false;     // its group name is the group that leads every list
    const char* name = "";  // the localised name
    const char* internal = ""; // the part's own name
};

namespace VinylCatalogue {
constexpr int kGroups = 40;
constexpr uint32_t kLeadingGroupName = 0xB231A087;
// The vinyl order: leading-group vinyls first, then by localised name, then by internal name
// (texts compared within 256 bytes). Stable.
void Sort(std::vector<VinylSortItem>& items);
// The catalogue of a list of vinyls (the list keeps owning them): per display group the sorted
// vinyls, and the groups that have vinyls and a record in display order. A vinyl of category 40
// or more is deleted from the list.
struct Catalogue {
    std::vector<VinylSelectablePart*> groups[kGroups];
    std::vector<int> order;
};
void Build(SelectablePartList& vinyls, Catalogue* out);
} // namespace VinylCatalogue
