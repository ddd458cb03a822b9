/*
 * Composes a car's vinyl pieces into its skin texture over many calls, as a numbered state
 * machine. Begin picks the textures and piece counts and sets state 1; each Run does the current
 * state's work in DoWork and lets Advance choose the next, until state 0. Pieces are drawn in
 * 32-bit images, and the skin itself is written only in the finishing step. While a layer is
 * edited, the pieces below it are kept in a primary cache and, for an 8-bit skin, a palette cache,
 * whose signatures tell whether they can be reused. The skin table records which skin key each
 * dummy texture holds.
 */
#include "game/render/cars/CarSkinCompositor.h"

#include "game/core/debug/bTicker.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/stages/GameFlowState.h"
#include "game/online/public/IOnline.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/RideInfo.h"
#include "game/render/cars/SkinTextures.h"
#include "game/render/cars/vinyl/PaletteQuantize.h"
#include "game/render/device/dxt/Dxt.h"
#include "game/render/device/eTextures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

uint32_t CarSkinCompositor::sDefaultClearColour = 0x00000000u;

// ---- the skin table ----

void DummySkinTable::Build()
{
    struct Kind {
        const char* name;
        int count;
        uint32_t kind;
    };
    // This makes 40 entries in all. The key continues the name's hash with the digits, so the
    // first is DUMMY_SKIN followed by 1.
    static constexpr Kind kinds[3] = {{"DUMMY_SKIN", 8, 0}, {"DUMMY_SKIN_FE", 2, 1}, {"DUMMY_SKIN_LITE", 30, 2}};
    count = 0;
    for (const Kind& k : kinds)
        for (int n = 1; n <= k.count; ++n) {
            char digits[12];
            std::snprintf(digits, sizeof digits, "%d", n);
            entries[count++] = DummySkinEntry{bStringHashContinue(digits, bStringHash(k.name)), 0, k.kind, 0};
        }
    // Adjacent swaps until sorted by key, so entries can be found by binary search.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int i = 0; i + 1 < count; ++i)
            if (entries[i].key > entries[i + 1].key) {
                std::swap(entries[i], entries[i + 1]);
                swapped = true;
            }
    }
}

// The table is sorted by key, so a search by kind and owner has to walk it. A match may have no
// users at present: Release leaves the owner alone, so a skin that was let go can be taken up
// again without composing it.
uint32_t DummySkinTable::FindOwned(uint32_t kind, uint32_t owner)
{
    for (int i = 0; i < count; ++i)
        if (entries[i].kind == kind && entries[i].owner == owner) {
            ++entries[i].useCount;
            return entries[i].key;
        }
    return 0;
}

// Takes an entry nobody uses, whatever skin it last held. The owner is not changed here but when a
// composition is written to the texture. Gives 0 when every entry of the kind is in use.
uint32_t DummySkinTable::TakeFree(uint32_t kind)
{
    for (int i = 0; i < count; ++i)
        if (entries[i].kind == kind && entries[i].useCount == 0) {
            ++entries[i].useCount;
            return entries[i].key;
        }
    return 0;
}

void DummySkinTable::Release(uint32_t key)
{
    if (DummySkinEntry* e = Find(key))
        if (e->useCount > 0)
            --e->useCount;
}

DummySkinEntry* DummySkinTable::Find(uint32_t key)
{
    int lo = 0, hi = count;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (entries[mid].key == key)
            return &entries[mid];
        if (entries[mid].key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

void DummySkinTable::ClearOwnersAndUses()
{
    for (int i = 0; i < count; ++i)
        entries[i].owner = 0, entries[i].useCount = 0;
}

uint8_t* SkinTextureLocks::Lock(int slot, eTextureInfo* texture)
{
    if (slot < 0 || slot >= 5 || texture == nullptr)
        return nullptr;
    // A slot holds one lock, so the old texture is unlocked while its pointer is still known. If
    // the new lock fails, the pixels stay null and Release passes the slot over.
    if (pixels[slot] != nullptr)
        UnlockSkinTexture(textures[slot]);
    textures[slot] = texture;
    pixels[slot] = LockSkinTexture(texture);
    return pixels[slot];
}

// Clears each slot as it goes, so a second call unlocks nothing; the failure paths can call it
// whatever they hold.
void SkinTextureLocks::Release()
{
    for (int i = 0; i < 5; ++i) {
        if (pixels[i] != nullptr && textures[i] != nullptr)
            UnlockSkinTexture(textures[i]);
        pixels[i] = nullptr;
        textures[i] = nullptr;
    }
}

// ---- the compositor ----

CarSkinCompositor::CarSkinCompositor()
{
    skins.Build();
    clearColour = sDefaultClearColour;
}

CarSkinCompositor::~CarSkinCompositor() { locks.Release(); }

CarSkinCompositor& CarSkinCompositor::Get()
{
    static CarSkinCompositor compositor;
    return compositor;
}

void CarSkinCompositor::Reset()
{
    Abort();
    mEncode.reset();
    ride = nullptr;
    baseKey = targetKey = maskKey = paletteKey = 0;
    width = height = 0;
    primaryCount = pieceCount = 0;
    redoPrimary = reusePrimary = paletteRedo = palettised = false;
    inFrontEnd = interactive = borrowedMemory = false;
    rasterBusy = false;
    rasterDone = true;
    // A cache counts as current only when its signature equals a base skin key other than 0, so 0
    // forces both to be redone.
    primarySignature = paletteSignature = 0;
    paletteHighlightStart = 256;
    skins.ClearOwnersAndUses();
    clearColour = sDefaultClearColour;
    highlightCount = 0;
    highlightStart = 256;
    highlightColours[0] = kDefaultHighlightColours[0];
    highlightColours[1] = kDefaultHighlightColours[1];
    totalMs = 0.0f;
    composedCount = 0;
}

void CarSkinCompositor::PickHighlightColours(const RideInfo& r, int piece, uint32_t out[2])
{
    out[0] = kDefaultHighlightColours[0];
    out[1] = kDefaultHighlightColours[1];
    VinylRasterParams params;
    if (!r.GetVinylRasterParams(piece, &params) || params.colourCount <= 0)
        return;
    // The opposite of the piece's own paint, so the highlight shows against the layer it marks:
    // each pass takes its colour's opposite (a piece of one colour gives both passes that one's).
    for (int i = 0; i < 2; ++i)
        out[i] = TransformColour(params.userColours[std::min(i, params.colourCount - 1)]);
}

// Most steps look their textures up by key again rather than keep pointers, so one that has gone
// between steps is met as null.
eTextureInfo* CarSkinCompositor::FindTexture(uint32_t key) { return key != 0 ? eFindTextureInfo(key) : nullptr; }

void CarSkinCompositor::Abort()
{
    mRaster.DetachScratchMemory();
    state = 0;
    pieceIndex = 0;
    rasterBusy = false;
    rasterDone = true;
    locks.Release();
    startTicker = 0;
}

void CarSkinCompositor::OnTexturesReleased(const uint32_t* keys, int count)
{
    for (int i = 0; i < count; ++i) {
        const uint32_t k = keys[i];
        if (k == VinylSystem::kStrokeMaskTexture || k == VinylSystem::kFillMaskTexture ||
            k == VinylSystem::kOutlineMaskTexture || k == VinylSystem::kFloatMapTexture || k == kPrimaryCache ||
            k == kPaletteCache) {
            // The run may depend on the released texture, so it stops. Only the cache that went
            // loses its signature: losing the palette cache does not make the primary one stale.
            Abort();
            if (k == kPrimaryCache)
                primarySignature = 0;
            if (k == kPaletteCache)
                paletteSignature = 0;
        }
    }
}

// Owner 0 makes IsCached fail for the skin that was there, so it is composed anew. A run that is
// composing for a forgotten target is stopped.
void CarSkinCompositor::ForgetKeys(const uint32_t* keys, int count)
{
    for (int i = 0; i < count; ++i) {
        if (DummySkinEntry* e = skins.Find(keys[i]))
            e->owner = 0;
        if (ride != nullptr && keys[i] == targetKey && state != 0)
            Abort();
    }
}

bool CarSkinCompositor::IsCached(uint32_t skinKey, uint32_t textureKey)
{
    const DummySkinEntry* e = skins.Find(textureKey);
    return e != nullptr && e->owner == skinKey;
}

// True does not prove that work was started: with a livery part or no vinyl pieces the state stays
// 0 and Run answers idle. False covers a run in progress, a skin already in place, and missing or
// unsuitable textures. The state becomes 1 only at the very end, so a refusal part way leaves it
// at 0.
bool CarSkinCompositor::Begin(RideInfo* r)
{
    if (state != 0 || r == nullptr)
        return false;
    inFrontEnd = GameFlowState::GetPhase() == GameFlowState::kFrontEnd;
    ride = r;
    baseKey = targetKey = maskKey = paletteKey = 0;
    interactive = r->EditFlags != 0;
    if (inFrontEnd)
        totalMs = 0.0f;
    if (r->GetInstalledPart(CarSlot::kLivery) != nullptr)
        return true; // the livery's own texture is shown
    if (r->CountVinylPieces() == 0)
        return true;
    const uint32_t target = r->SkinTextureKey;
    const uint32_t signature = r->GetSkinKey();
    if (target == 0 || IsCached(signature, target))
        return false;
    if (!inFrontEnd && (Seam<IOnline>::Get().IsGameActive() || disableInGame))
        return false;
    eTextureInfo* targetTexture = FindTexture(target);
    // The working image must match the skin's size, since later steps carry pixels between the two
    // without scaling.
    eTextureInfo* working = FindTexture(kWorkingImage);
    if (targetTexture == nullptr || working == nullptr || working->formatCode != kSkinFormat32 ||
        working->width != targetTexture->width || working->height != targetTexture->height)
        return false;
    baseKey = kWorkingImage;
    targetKey = target;
    width = targetTexture->width;
    height = targetTexture->height;
    clearColour = sDefaultClearColour;
    palettised = false;
    paletteRedo = false;
    // An edit whose selection names no piece (past the layers, or over a whole-skin livery) is
    // composed as no edit: nothing is highlighted.
    if (r->IsEditingLayer() && r->GetEditedPieceIndex() >= 0) {
        if (FindTexture(kPrimaryCache) == nullptr)
            return false;
        maskKey = kPrimaryCache;
        const uint32_t primary = r->GetBaseSkinKey();
        reusePrimary = primary != 0 && primarySignature == primary;
        redoPrimary = !reusePrimary;
        // The caches hold the pieces below the edited one, which is what the ride's base skin key
        // names; the edited piece changes with every edit step, so it is drawn afresh each time:
        // in its own paint (not in a paletted edit, whose palette holds only the cached pieces'
        // colours), then once per highlight colour: two for a primary layer or a mirrored
        // secondary one, one for a plain secondary layer. A piece, not a skin pass: a mirrored
        // secondary layer before it is one piece.
        primaryCount = r->GetEditedPieceIndex();
        const int wanted = r->GetEditState();
        highlightCount = std::clamp(wanted, 0, 2);
        // Highlights take the top palette entries: an edit state of 2 gives 254 and 255, one of 1
        // gives 255 alone.
        highlightStart = 256 - wanted;
        if (targetTexture->formatCode == kSkinFormat8 && interactive) {
            if (FindTexture(kPaletteCache) == nullptr)
                return false;
            paletteKey = kPaletteCache;
            palettised = true;
            // Mirroring the edited layer changes its highlight count but not the base skin key: a
            // palette encoded for fewer highlights holds real colours where the highlights go now.
            paletteRedo = paletteSignature != primary || primary == 0 || paletteHighlightStart != highlightStart;
            // A paletted edit starts from the palette cache, which is encoded from the primary
            // cache: both are redone when the palette is not current, and a current palette
            // is used whatever the primary cache holds now.
            reusePrimary = !paletteRedo;
            redoPrimary = paletteRedo;
        }
        // With edited piece 3 and two highlights this is 3 + 1 + 2 = 6 for a full-colour edit and
        // 3 + 0 + 2 = 5 for a paletted one, where the edited piece is not drawn in its own paint.
        pieceCount = primaryCount + (palettised ? 0 : 1) + highlightCount;
        PickHighlightColours(*r, primaryCount, highlightColours);
    } else {
        redoPrimary = reusePrimary = false;
        primaryCount = 0;
        pieceCount = r->CountVinylPieces();
        highlightCount = 0;
        highlightStart = 256;
    }
    pieceIndex = 0;
    state = 1;
    return true;
}

// A plain skin goes 1, 2, then 5, 8, 9 for each piece, then 12. An edit that redoes the primary
// cache goes 1, 3, then 4, 8, 9 for each lower piece, then 10, then 5, 8, 9 for the edited piece
// and its highlights, then 12. A paletted edit has 7 and 11 in place of 10, draws with 6 instead
// of 5 and ends with 13. Current caches let 1 jump straight to 10 or 11.
void CarSkinCompositor::Advance()
{
    const int L1 = primaryCount, L2 = pieceCount;
    switch (state) {
    case 1:
        startTicker = bGetTicker();
        if (redoPrimary) {
            state = 3, pieceIndex = 0;
        } else if (reusePrimary) {
            pieceIndex = L1;
            state = palettised ? 11 : 10;
        } else {
            state = 2, pieceIndex = 0;
        }
        break;
    case 2:
    case 10: state = 5; break;
    // With no piece below the edited one there is nothing to draw into the cache, and the cleared
    // image itself is copied or quantised.
    case 3: state = pieceIndex < L1 ? 4 : (paletteRedo ? 7 : 10); break;
    case 4:
    case 5:
    case 6:
        // Not busy means that the set-up failed. The piece is then skipped by way of state 9; it
        // does not end the composition.
        if (rasterBusy) {
            state = 8;
            rasterDone = false;
        } else {
            state = 9;
            rasterDone = true;
        }
        break;
    case 7: state = 11; break;
    case 8:
        if (!(rasterBusy && !rasterDone))
            state = 9;
        break;
    case 9:
        // On a redo with L1 3 and L2 6, index 3 closes the cache and goes to 10, indices 4 and 5
        // go back to 5 for the highlight passes, and 6 ends the drawing with 12.
        ++pieceIndex;
        if (redoPrimary && pieceIndex == L1)
            state = paletteRedo ? 7 : 10;
        else if (redoPrimary && pieceIndex < L1)
            state = 4;
        else if (pieceIndex == L2)
            state = palettised ? 13 : 12;
        else if (pieceIndex > L2)
            break; // stays
        else
            state = palettised && pieceIndex >= L1 ? 6 : 5;
        break;
    case 11: state = 6; break;
    case 12:
        if (mEncode != nullptr) {
            // Staying in 12 lets each Run poll the encode; DoWork sees that it exists and starts
            // no second one.
            if (!mEncode->IsDone())
                break;
            // The encode goes before the texture it writes to is unlocked, and the lock on its
            // source is released last.
            mEncode.reset();
            if (mEncodeTarget != nullptr)
                UnlockSkinTexture(mEncodeTarget);
            mEncodeTarget = nullptr;
            locks.Release();
        }
        borrowedMemory = false;
        state = 0;
        break;
    default: state = 0; break;
    }
}

// Does one state's work and then one transition. Idle is the answer both when there is nothing to
// do and when a step failed; done is given once, by the call that brings the state back to 0.
int CarSkinCompositor::Run(float budgetMs)
{
    if (state == 0) {
        if (startTicker != 0) {
            totalMs += bGetTickerElapsed(startTicker);
            startTicker = 0;
        }
        return kIdle;
    }
    if (!DoWork(budgetMs)) {
        EndFailed();
        return kIdle;
    }
    const int before = state;
    const int counterBefore = pieceIndex;
    Advance();
    if (before == 9 && state == 9 && pieceIndex != counterBefore) {
        // Past the last piece with nowhere to go: the composition cannot finish.
        EndFailed();
        return kIdle;
    }
    if (state == 0) {
        ++composedCount;
        if (startTicker != 0)
            totalMs += bGetTickerElapsed(startTicker);
        startTicker = 0;
        return kDone;
    }
    return kWorking;
}

// Only the rasterising in state 8 is given the budget, so a copy or quantise step that starts in
// time may run past it. An interactive edit takes at least one step per call; otherwise a call is
// exactly one step.
int CarSkinCompositor::RunSliced()
{
    if (!interactive)
        return Run(0.0f);
    const uint32_t start = bGetTicker();
    int result = kWorking;
    do {
        result = Run(kInteractiveBudgetMs - bGetTickerElapsed(start));
    } while (result == kWorking && bGetTickerElapsed(start) < kInteractiveBudgetMs);
    return result;
}

void CarSkinCompositor::EndFailed()
{
    if (mEncodeTarget != nullptr && mEncode == nullptr)
        mEncodeTarget = nullptr;
    // The encode reads the locked working image and writes to the locked skin, so it must be gone
    // before the skin is unlocked here and before Abort releases the source.
    if (mEncode != nullptr) {
        mEncode.reset(); // waits for a running encode
        if (mEncodeTarget != nullptr)
            UnlockSkinTexture(mEncodeTarget);
        mEncodeTarget = nullptr;
    }
    borrowedMemory = false;
    Abort();
}

// A highlightPass of -1 draws the piece in its own paint; 0 and 1 draw it in one highlight colour
// or, with indexMap, as one palette index. True leaves the destination locked in slot 0 and the
// scratch memory attached until FinishPiece or Abort; on false neither is held.
bool CarSkinCompositor::SetUpPiece(uint32_t destinationKey, int piece, int highlightPass, bool indexMap)
{
    eTextureInfo* destination = FindTexture(destinationKey);
    if (destination == nullptr)
        return false;
    if ((indexMap && highlightPass < 0) || destination->formatCode != kSkinFormat32 || destination->width < width ||
        destination->height < height || SkinLevelBytes(destination) == 0)
        return false;
    VinylRasterParams params;
    if (ride == nullptr || !ride->GetVinylRasterParams(piece, &params))
        return false;
    const VinylSystem::VinylPack* pack = VinylSystem::FindVinylPack(params.vinylKey);
    if (pack == nullptr)
        return false;
    float su = 1.0f, sv = 1.0f;
    VinylSystem::PlacementTable::Get().GetCarScale(CarPartDatabase::GetCarTypeBaseNameHash(ride->CarType), &su, &sv);
    uint8_t* pixels = locks.Lock(0, destination);
    if (pixels == nullptr)
        return false;
    VinylSystem::IBitMap& canvas = indexMap ? static_cast<VinylSystem::IBitMap&>(mIndexCanvas) : mCanvas;
    canvas.pixels = pixels;
    canvas.width = width;
    canvas.height = height;
    // The index map is packed at the skin's width, as the skin's own pixels are.
    canvas.pitch = indexMap ? width : destination->width;
    // With highlightStart 254, pass 0 writes index 254 and pass 1 writes 255.
    mIndexCanvas.value = uint8_t(std::clamp(highlightStart + std::max(highlightPass, 0), 0, 255));
    mRaster = VinylSystem::Rasterizer();
    mRaster.Init(width, height);
    mRaster.canvas = &canvas;
    mRaster.vinyl = pack;
    mRaster.transform = params.transform.ScaledForCar(su, sv);
    mRaster.mirror = params.mirror;
    // A mirrored layer's two highlight passes mark its halves apart: the first paints the layer and
    // its mirror image, the second the layer alone over it, so the mirror image keeps the first
    // highlight colour (and palette entry) and the layer as placed shows the second.
    if (highlightPass == 1 && params.mirror)
        mRaster.mirror = false;
    mRaster.SetColourSwaps(params.keyColours, params.userColours, params.colourCount);
    if (highlightPass >= 0) {
        mRaster.singleColourMode = true;
        mRaster.singleColour = highlightColours[std::clamp(highlightPass, 0, 1)];
    }
    if (!mRaster.AttachScratchMemory(!mRaster.singleColourMode)) {
        mRaster.DetachScratchMemory();
        locks.Release();
        return false;
    }
    rasterDone = false;
    return true;
}

void CarSkinCompositor::FinishPiece()
{
    mRaster.DetachScratchMemory();
    locks.Release();
    rasterBusy = false;
}

// False ends the whole composition through EndFailed. Piece set-up does not report that way: its
// result goes into rasterBusy, and Advance skips the piece.
bool CarSkinCompositor::DoWork(float budgetMs)
{
    switch (state) {
    case 1: return true;
    case 2: return FillTexture(FindTexture(baseKey), clearColour) && FindTexture(baseKey) != nullptr;
    case 3: return FindTexture(maskKey) != nullptr && FillTexture(FindTexture(maskKey), clearColour);
    case 4: rasterBusy = SetUpPiece(maskKey, pieceIndex, -1); return true;
    // With primaryCount 3, index 3 draws the edited piece in its own paint, and indices 4 and 5
    // draw piece 3 again as passes 0 and 1.
    case 5:
        // While a layer is edited the pieces past the edited one are its highlight passes.
        if (maskKey != 0 && pieceIndex > primaryCount)
            rasterBusy = SetUpPiece(baseKey, primaryCount, pieceIndex - primaryCount - 1);
        else
            rasterBusy = SetUpPiece(baseKey, pieceIndex, -1);
        return true;
    // A paletted edit builds the skin's index map in the working image (the palette cache's
    // indices, then the highlight passes' entries over them); the skin takes it, and its palette,
    // in the one finishing step, so no frame between the steps shows the skin half done.
    case 6: rasterBusy = SetUpPiece(baseKey, primaryCount, pieceIndex - primaryCount, true); return true;
    // Quantises the primary cache into the palette cache's indices and, in place, its palette. The
    // primary signature is recorded here as well, because a paletted edit never reaches state 10,
    // which records it otherwise.
    case 7: {
        eTextureInfo* cache = FindTexture(maskKey);
        eTextureInfo* paletteCache = FindTexture(paletteKey);
        if (cache == nullptr || paletteCache == nullptr || paletteCache->formatCode != kSkinFormat8 ||
            paletteCache->palette == nullptr || paletteCache->width != cache->width ||
            paletteCache->height != cache->height ||
            cache->formatCode != kSkinFormat32)
            return false;
        uint8_t* indices = locks.Lock(3, paletteCache);
        uint8_t* source = locks.Lock(4, cache);
        const bool ok = indices != nullptr && source != nullptr &&
                        VinylSystem::QuantizeSkin(indices, const_cast<uint32_t*>(paletteCache->palette), source, width,
                                                  height, highlightStart, highlightColours, highlightCount);
        locks.Release();
        // The primary cache was just redone for this ride: both caches hold its base pieces.
        if (ok) {
            paletteSignature = primarySignature = ride->GetBaseSkinKey();
            paletteHighlightStart = highlightStart;
        }
        return ok;
    }
    case 8:
        if (rasterBusy && !rasterDone)
            rasterDone = mRaster.Step(budgetMs);
        return true;
    case 9: FinishPiece(); return true;
    // Drawing goes on in the copy, so the edited piece and its highlights never reach the cache
    // and the next edit step can reuse it. By now the cache holds all the lower pieces, so its
    // signature can be recorded.
    case 10:
        if (!CopyTexturePixels(FindTexture(baseKey), FindTexture(maskKey)))
            return false;
        primarySignature = ride->GetBaseSkinKey();
        return true;
    case 11: {
        eTextureInfo* working = FindTexture(baseKey);
        eTextureInfo* paletteCache = FindTexture(paletteKey);
        // One byte per pixel: a 1024 x 512 skin takes 524288 bytes, a quarter of what the same
        // pixels need in 32 bits.
        const size_t bytes = size_t(width) * size_t(height);
        if (working == nullptr || paletteCache == nullptr || paletteCache->formatCode != kSkinFormat8 ||
            paletteCache->width != width || paletteCache->height != height || working->formatCode != kSkinFormat32 ||
            SkinLevelBytes(working) < bytes)
            return false;
        uint8_t* map = locks.Lock(1, working);
        const uint8_t* indices = locks.Lock(3, paletteCache);
        const bool ok = map != nullptr && indices != nullptr;
        if (ok)
            std::memcpy(map, indices, bytes);
        locks.Release();
        return ok;
    }
    case 12: return mEncode != nullptr || FinishTarget();
    case 13: {
        eTextureInfo* target = FindTexture(targetKey);
        eTextureInfo* working = FindTexture(baseKey);
        eTextureInfo* paletteCache = FindTexture(paletteKey);
        const size_t bytes = size_t(width) * size_t(height);
        if (target == nullptr || working == nullptr || paletteCache == nullptr || target->palette == nullptr ||
            paletteCache->palette == nullptr || target->formatCode != kSkinFormat8 || SkinLevelBytes(target) < bytes ||
            working->formatCode != kSkinFormat32 || SkinLevelBytes(working) < bytes)
            return false;
        uint8_t* skinPixels = locks.Lock(1, target);
        const uint8_t* map = locks.Lock(2, working);
        if (skinPixels == nullptr || map == nullptr) {
            locks.Release();
            return false;
        }
        std::memcpy(skinPixels, map, bytes);
        locks.Release();
        uint32_t* palette = const_cast<uint32_t*>(target->palette);
        // 1024 bytes are 256 entries of 4 bytes. The cache's top entries are copied too and then
        // overwritten below, so the highlight colours can change without a new quantise.
        std::memcpy(palette, paletteCache->palette, 1024);
        // Palette entries are bytes R, G, B, A; the highlight colours are 0xAARRGGBB.
        for (int i = 0; i < highlightCount && highlightStart + i < 256; ++i) {
            // Swaps red and blue and keeps alpha and green: 0xFF112233 becomes 0xFF332211, which
            // is 11 22 33 FF with the low byte first.
            const uint32_t c = highlightColours[i];
            palette[highlightStart + i] = (c & 0xFF00FF00u) | (c & 0xFFu) << 16 | (c >> 16 & 0xFFu);
        }
        // From here IsCached answers true for this skin key, so Begin will not compose it again
        // while the owner stands.
        if (DummySkinEntry* e = skins.Find(targetKey))
            e->owner = ride->GetSkinKey();
        return true;
    }
    default: return true;
    }
}

// Turns the working image into the skin's own format. Paletted and 32-bit skins are complete on
// return; a block format is only started, with the working image and the skin left locked until
// the encode ends in state 12 or EndFailed. An unlisted format fails.
bool CarSkinCompositor::FinishTarget()
{
    eTextureInfo* target = FindTexture(targetKey);
    eTextureInfo* working = FindTexture(baseKey);
    if (target == nullptr || working == nullptr || ride == nullptr)
        return false;
    bool ok = false;
    switch (target->formatCode) {
    case kSkinFormat8: {
        if (target->palette == nullptr)
            return false;
        uint8_t* indices = locks.Lock(1, target);
        uint8_t* source = locks.Lock(2, working);
        ok = indices != nullptr && source != nullptr &&
             VinylSystem::QuantizeSkin(indices, const_cast<uint32_t*>(target->palette), source, width, height,
                                       highlightStart, highlightColours, highlightCount);
        locks.Release();
        break;
    }
    case kSkinFormat32: ok = CopyTexturePixels(target, working); break;
    case kSkinFormatDxt1:
    case kSkinFormatDxt3:
    case kSkinFormatDxt5: {
        const int format = target->formatCode == kSkinFormatDxt1 ? Dxt::kDxt1
                           : target->formatCode == kSkinFormatDxt3 ? Dxt::kDxt3
                                                                   : Dxt::kDxt5;
        // Blocks are 4 x 4 pixels: 512 x 256 gives 128 x 64 = 8192 blocks, or 65536 bytes at
        // DXT1's 8 bytes each.
        const size_t blocks = size_t(width / 4) * size_t(height / 4);
        if (SkinLevelBytes(target) < blocks * size_t(Dxt::BlockBytes(format)))
            return false;
        uint8_t* source = locks.Lock(2, working);
        // Locked directly rather than through a slot, so locks.Release does not cover it and each
        // failing path here has to unlock it.
        uint8_t* destination = LockSkinTexture(target);
        if (source == nullptr || destination == nullptr) {
            if (destination != nullptr)
                UnlockSkinTexture(target);
            locks.Release();
            return false;
        }
        mEncodeTarget = target;
        mEncode = std::make_unique<Dxt::Encode>(format, 1, source, width, height, nullptr);
        ok = mEncode->IsValid() && mEncode->Start(destination);
        if (!ok) {
            mEncode.reset();
            UnlockSkinTexture(target);
            mEncodeTarget = nullptr;
            locks.Release();
        }
        break;
    }
    default: return false;
    }
    if (ok)
        if (DummySkinEntry* e = skins.Find(targetKey))
            e->owner = ride->GetSkinKey();
    return ok;
}
