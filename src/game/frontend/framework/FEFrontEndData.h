#pragma once
// The front end's data: its attribute vault "frontend" (read from "GLOBAL\FE_ATTRIB.BIN", a vault
// pack), the front-end table built from the attribute database, the front-end camera groups and
// the race route table of "FRONTEND\RACESPLINEINFO.BUN".
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Attrib {
class Vault;
}

namespace FEFrontEndVault {

inline constexpr const char* kPath = "GLOBAL\\FE_ATTRIB.BIN";
inline constexpr const char* kName = "frontend";

// Called once with 1 when the vault is registered (then forgotten).
using Listener = void (*)(int32_t loaded);
void SetListener(Listener listener);

// Reads the pack through the file system and registers its "frontend" entry as the attribute
// vault "frontend"; the pack buffer is freed unless `keep`. False (reported) when missing or bad.
bool LoadFrontendVault(bool keep = false, const char* path = kPath);
// Registers a pack image held by the caller (copied): the same as LoadFrontendVault after its read.
bool RegisterFrontendVault(const void* pack, size_t size);
// Releases the vault and unregisters "frontend.vlt" and "frontend.bin".
void UnloadFrontendVault();
Attrib::Vault* GetVault();
bool IsLoaded();

} // namespace FEFrontEndVault

// The front-end table: the collection keys of an attribute class (the front-end rows), in key
// order. Empty when the class is absent.
std::vector<uint32_t> LoadFrontEndTable(uint32_t classKey);
// The class of the front-end rows the start-up builds its table from.
inline constexpr const char* kFrontEndRowClass = "fe_screens";
// The start-up's table (built by FELoadStartupTable).
const std::vector<uint32_t>& FEGetFrontEndTable();
size_t FELoadStartupTable();

// Front-end camera groups: one per front-end camera record, in the "FE" context, keyed by the
// bStringHash of "FEICECAM_" + the upper-cased camera name; each group is also made in the
// cinematic system, whose takes of the front end it holds.
namespace FEICECameraGroups {
inline constexpr const char* kContext = "FE";
uint32_t GroupKey(const char* cameraName);
// "FEICECAM_" + the upper-cased camera name.
std::string TakeName(const char* cameraName);
// Makes the groups of the given camera names (replacing earlier ones); returns their count.
size_t Create(const char* const* cameraNames, size_t count);
// The front end's cinematic camera table: the collections of the class kCinematicTableKey, each
// naming its camera by the text in the first field of its layout; the names in the class's
// collection order (an entry without a readable name is left out).
inline constexpr uint32_t kCinematicTableKey = 0x68AC8891;
std::vector<std::string> CinematicTableNames();
// Adds the groups of the table's cameras to those made; returns how many names the table holds.
size_t AddCinematicTable();
const std::vector<uint32_t>& Keys();
bool Has(uint32_t key);
void Clear();
} // namespace FEICECameraGroups

// The race route table ("FRONTEND\RACESPLINEINFO.BUN", little-endian):
//   header (16 bytes): magic "NRRT", version (u32, 1), route count (u32), reserved (u32)
//   per route (44 bytes + segments): event key (u32), start point (3 f32), start direction
//     (3 f32), end point (3 f32), segment count (u32, at most 4096), then the segments of 40 bytes:
//     8 floats (two control points and their tangents in x, z) and 2 distances (start, length).
struct FERouteSegment {
    float points[8];
    float distances[2];
};
static_assert(sizeof(FERouteSegment) == 40);

struct FERoute {
    uint32_t eventKey = 0;
    float start[3] = {};
    float direction[3] = {};
    float end[3] = {};
    std::vector<FERouteSegment> segments;
};

class FERouteTable {
public:
    static constexpr const char* kPath = "FRONTEND\\RACESPLINEINFO.BUN";
    static constexpr uint32_t kMagic = 0x5452524Eu; // "NRRT"
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kMaxSegments = 4096;

    enum class LoadResult { Ok, TooSmall, BadMagic, BadVersion, Truncated, TooManySegments, DuplicateKey };
    // Replaces the routes with those of an image; on a fault the table is left empty.
    LoadResult Load(const void* data, size_t size);
    bool LoadFile(const char* path = kPath);
    // The route of an event key, or null.
    const FERoute* Find(uint32_t eventKey) const;
    size_t Count() const { return mRoutes.size(); }
    void Clear() { mRoutes.clear(); }

    static FERouteTable& Get();

private:
    std::vector<FERoute> mRoutes; // by event key, ascending
};
