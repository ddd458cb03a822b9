#pragma once
// Small services of the car render side: the livery index table of the customisation record, the
// complementary colour of a paint swatch, the visual-treatment snapshot, the showroom backdrop,
// the car light flag tables, the world reset after a track load and the sorted-table lookup.
#include "game/core/math/bVector.h"
#include "game/engine/Seam.h"

#include <cstddef>
#include <cstdint>

// ---- liveries ----
constexpr int kNumLiveries = 31;
// The livery hash of a customisation index 0..30; 0 outside.
uint32_t LiveryHashFromIndex(int index);
// The index of a livery hash; -1 when the hash is not in the table.
int LiveryIndexFromHash(uint32_t hash);

// ---- paint swatches ----
// The hue turned half way round at full value, each channel clamped to [0.5 - range, 0.5 + range];
// alpha copied.
bVector4 ComplementaryColour(const bVector4& colour, float range);

// ---- visual treatment ----
constexpr uint32_t kTreatmentClassKey = 0x63519000;
constexpr uint32_t kTreatmentCollectionKey = 0xEEC2271A;
struct TreatmentSettings {
    float values[8] = {};
};
// Fills the snapshot from the treatment collection's floats 5, 7, 6, 4, 3, 1, 0, 2 (in that
// order); false, snapshot unchanged, when the collection or its floats are missing.
bool ReadTreatmentSettings();
const TreatmentSettings& GetTreatmentSettings();

// ---- showroom backdrop ----
// The render asset side of the showroom backdrop: whether a backdrop solid is registered, and the
// texture of a key put into its first material (then the solid refreshed).
class IShowroomBackdrop {
public:
    static constexpr const char* kSubsystem = "showroom backdrop";
    virtual ~IShowroomBackdrop() = default;
    // Puts the texture into the backdrop solid's first material; false when no solid is found.
    virtual bool ApplyTexture(uint32_t textureKey) { (void)textureKey; return false; }
};
// Stores a new key and hands it to the backdrop; the current key does nothing.
void SetShowroomBackdrop(uint32_t textureKey);
uint32_t GetShowroomBackdropKey();

// ---- car light flags ----
struct CarLightFlag {
    uint32_t bit;
    uint32_t function;
    bool enabled;
};
// Zero-terminated: the six damage-light bits 1, 2, 4, 8, 16, 32.
const uint32_t* GetDamageLightBits();
// Zero-terminated (bit 0): one entry {1, no function, disabled}.
const CarLightFlag* GetLightFlagTable();
// The bit of the first entry with that function; 0 when none.
uint32_t FindLightFlag(uint32_t function);

// ---- world reset ----
// What the world reset after a track load touches outside the car render side (the world
// simulation, the world objects, the props, the gameplay registry). Its default does nothing.
class ICarWorldReset {
public:
    static constexpr const char* kSubsystem = "car world reset";
    virtual ~ICarWorldReset() = default;
    // The two world-simulation resets.
    virtual void ResetWorldSimulation() {}
    // Every registered world object's reset interface called with (0, 0, object).
    virtual void ResetWorldObjects() {}
    // The game status's mode (1: props off).
    virtual int GetGameMode() { return 0; }
    virtual void DisablePropGroups(uint32_t mask) { (void)mask; }
    virtual void EnablePropGroups(uint32_t mask) { (void)mask; }
    // Every gameplay registry entry of `kind` marked finished (flag bit 0).
    virtual void FinishGameplayEntries(int kind) { (void)kind; }
};
struct WorldResetState {
    int32_t first = 0;
    int32_t second = -1;
    int32_t third = 0;
};
// World resets, world objects, props (group mask 4 off in mode 1, else on), gameplay entries of
// kind 12 finished, and the three-field state record cleared.
void ResetWorldState();
WorldResetState& GetWorldResetState();

// ---- sorted tables ----
// Binary search of [low, high) of 16-byte entries whose first word is a u32 key (unsigned order);
// the entry or null.
const void* FindSortedEntry16(const void* entries, int low, int high, uint32_t key);
