#pragma once
// What a ride asks the car loader to load: its part-model and morph-model sets (model name keys
// for every level of detail the car uses, without duplicates), the texture keys of its skin and
// wheels, which skin texture its composition goes into, and the painted wheel textures composited
// from a wheel texture, its inner mask and the wheel paint.
#include <cstdint>

class RideInfo;
class DummySkinTable;

constexpr int kLicensePlateSlot = 79;
constexpr int kMorphSlotCount = 40;

// The part-model set (slots 0..102 without the licence plate, kind 0, morph 0) or, without
// partModels, the morph targets 1..11 of the morph slots; `slots` (optional) receives each key's
// slot. Keys beyond capacity are dropped; duplicates are removed in order. Returns the count.
int BuildModelSet(const RideInfo& ride, uint32_t* keys, int* slots, int capacity, bool partModels, bool onlyPresent);
int BuildMorphModelSet(const RideInfo& ride, uint32_t* keys, int capacity);
// The skin-layer textures the compositor works in (with skin passes only) and the wheel and wheel
// mask textures of the installed wheels, each key once; returns the count.
int CollectSkinTextureKeys(const RideInfo& ride, uint32_t* keys, int capacity);
// The car's own textures the loader requests first: its skin texture and its wheel textures.
int CollectCarTextureKeys(const RideInfo& ride, uint32_t* keys, int capacity);
// The skin texture for a ride: 0 without skin passes; else the entry of its kind (2 reduced
// detail, 1 in the front end, else 0) already holding its skin key, else a free one.
uint32_t FindCachedSkin(DummySkinTable& table, const RideInfo& ride);
// Both painted wheel textures; true when both succeed.
bool BuildWheelTextures(const RideInfo& ride);
bool CompositeWheelTexture(uint32_t destinationKey, uint32_t wheelKey, uint32_t maskKey, uint32_t tint);
