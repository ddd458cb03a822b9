#pragma once
// The skin compositor: rebuilds one car's vinyl skin into its skin texture, a little work a frame.
// The working image (0xA433C85A) is cleared, every vinyl piece of the ride is painted into it by the
// vinyl rasteriser, and the result goes into the ride's skin texture in that texture's format
// (copied, quantised to a palette, or block-compressed). While a layer is edited the pieces below
// it are kept in a cache texture (0x3BF21127) so only the rest is redone: the edited piece in its
// own paint, then once more per highlight colour. A paletted skin edited interactively starts from
// that cache quantised into the palette cache (0xA71CC43E), whose indices are copied into the skin;
// the highlight passes write their own palette entries' indices (at the palette's end) over them.
//
// States: 0 idle, 1 begun, 2 clear the working image, 3 clear the cache, 4 / 5 / 6 set up one
// piece's raster (into the cache / the working image / a highlight pass), 7 quantise the cache into
// the palette cache, 8 run the raster, 9 finish it, 10 copy the cache in, 11 copy the palette
// cache in, 12 finish the target, 13 the paletted finish. Run does the current state's work, then
// Advance applies the transition rule. A state whose work fails ends compositing; the car keeps
// the skin it had.
//
// The skin table names the 40 skin textures (8 DUMMY_SKIN, 2 DUMMY_SKIN_FE, 30 DUMMY_SKIN_LITE) and
// which composition (the ride's skin key) each holds, so a ride already composed is not redone.
#include "game/render/cars/vinyl/VinylBitMap.h"
#include "game/render/cars/vinyl/VinylRasterizer.h"

#include <cstdint>
#include <memory>

class RideInfo;
struct eTextureInfo;
namespace Dxt {
class Encode;
}

struct DummySkinEntry {
    uint32_t key = 0;
    uint32_t owner = 0; // skin key of the composition the texture holds; 0 = none
    uint32_t kind = 0;  // 0 in game, 1 front end, 2 reduced detail
    uint32_t useCount = 0;
};

class DummySkinTable {
public:
    static constexpr int kEntries = 40;
    void Build();
    // The first entry of the kind owned by `owner` (use count + 1); 0 when none.
    uint32_t FindOwned(uint32_t kind, uint32_t owner);
    // The first entry of the kind with use count 0 (use count + 1); 0 when none.
    uint32_t TakeFree(uint32_t kind);
    // Gives back one use of the entry (a car that held it was unloaded).
    void Release(uint32_t key);
    DummySkinEntry* Find(uint32_t key);
    void ClearOwnersAndUses();

    DummySkinEntry entries[kEntries];
    int32_t count = 0;
};

// The textures locked for one state's work.
struct SkinTextureLocks {
    eTextureInfo* textures[5] = {};
    uint8_t* pixels[5] = {};
    uint8_t* Lock(int slot, eTextureInfo* texture);
    void Release();
};

class CarSkinCompositor {
public:
    static constexpr uint32_t kWorkingImage = 0xA433C85A;
    static constexpr uint32_t kPrimaryCache = 0x3BF21127;
    static constexpr uint32_t kPaletteCache = 0xA71CC43E;
    static constexpr float kInteractiveBudgetMs = 150.0f;

    enum RunResult { kDone = 0, kWorking = 1, kIdle = 2 };

    CarSkinCompositor();
    ~CarSkinCompositor();
    static CarSkinCompositor& Get();

    void Reset();
    // Starts compositing the ride. False when busy, when its composition is already in its skin
    // texture, in online play outside the front end, or when a texture is missing; true with the
    // state still 0 when there is nothing to compose (no vinyl, or a livery's own texture).
    bool Begin(RideInfo* ride);
    // Does the current state's work and advances; kDone once finished, kIdle when nothing runs
    // (or the work failed).
    int Run(float budgetMs);
    // One Run, or while editing (interactive) as many as fit in 150 ms.
    int RunSliced();
    void Advance();
    void Abort();
    void OnTexturesReleased(const uint32_t* keys, int count);
    void ForgetKeys(const uint32_t* keys, int count);
    bool IsCached(uint32_t skinKey, uint32_t textureKey);
    static eTextureInfo* FindTexture(uint32_t key);
    bool FinishTarget();
    bool IsIdle() const { return state == 0; }
    const RideInfo* CurrentRide() const { return ride; }

    // ---- state ----
    RideInfo* ride = nullptr;
    uint32_t baseKey = 0, targetKey = 0, maskKey = 0, paletteKey = 0;
    uint32_t clearColour = 0;
    int32_t width = 0, height = 0;
    int32_t primaryCount = 0; // L1
    int32_t pieceCount = 0;   // L2
    bool redoPrimary = false, reusePrimary = false, paletteRedo = false, palettised = false;
    bool inFrontEnd = false, interactive = false, borrowedMemory = false;
    bool rasterBusy = false, rasterDone = true;
    int32_t state = 0;
    int32_t pieceIndex = 0;
    uint32_t primarySignature = 0, paletteSignature = 0;
    // The highlight start the palette cache was encoded for: its entries from there on are the
    // highlights', so a palette encoded for another start is not current.
    int32_t paletteHighlightStart = 256;
    DummySkinTable skins;
    SkinTextureLocks locks;
    int32_t highlightCount = 0, highlightStart = 256;
    // A piece without colours of its own is highlighted in these.
    static constexpr uint32_t kDefaultHighlightColours[2] = {0xFFFFFFFFu, 0xFF00FFFFu};
    uint32_t highlightColours[2] = {kDefaultHighlightColours[0], kDefaultHighlightColours[1]};
    uint32_t startTicker = 0;
    float totalMs = 0.0f;
    uint32_t composedCount = 0;
    // Off: nothing is composed in game (the front end still composes).
    bool disableInGame = false;

    // The clear colour every composition starts from.
    static uint32_t sDefaultClearColour;

private:
    bool DoWork(float budgetMs);
    // The raster of a piece (a highlight pass of the edited one when highlightPass >= 0) into a
    // 32-bit image; with indexMap, a highlight pass writing its palette entry's index into an
    // index map of one byte a pixel laid out in that image's memory.
    bool SetUpPiece(uint32_t destinationKey, int piece, int highlightPass, bool indexMap = false);
    // The colours of the highlight passes of the piece (TransformColour of its own colours).
    static void PickHighlightColours(const RideInfo& r, int piece, uint32_t out[2]);
    void FinishPiece();
    void EndFailed();

    VinylSystem::BitMap32 mCanvas;
    VinylSystem::BitMap8 mIndexCanvas;
    VinylSystem::Rasterizer mRaster;
    std::unique_ptr<Dxt::Encode> mEncode;
    eTextureInfo* mEncodeTarget = nullptr;
};

// Decoded raster parameters of one vinyl piece of a ride.
struct VinylRasterParams {
    uint32_t vinylKey = 0;
    VinylSystem::Transform transform;
    bool mirror = false;
    bool wholeCar = false;
    int colourCount = 0;
    uint32_t keyColours[4] = {};
    uint32_t userColours[4] = {};
    uint32_t signature = 0;
};
