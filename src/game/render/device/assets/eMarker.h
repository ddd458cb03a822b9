#pragma once
// Markers: the named attachment frames of a solid (chunk 0x13401a, 80 bytes each: u32 key, 12
// opaque bytes, a row-major 4x4 frame of f32). The record holds no pointers and is read where it
// lies (the markers chunk is 16-byte aligned); morphing writes its frame.
#include <cstddef>
#include <cstdint>

struct eSolid;

struct eMarker {
    uint32_t key;
    uint8_t opaque[12];
    float frame[16];
};
static_assert(sizeof(eMarker) == 80);
static_assert(offsetof(eMarker, frame) == 16);

// The solid's markers (null without any) and the first of a key (linear search), or null.
eMarker* eSolidMarkers(const eSolid* solid);
eMarker* eSolidFindMarker(const eSolid* solid, uint32_t key);
// The key of a marker's counterpart in morph target t (t = 0 for the base): bStringHashContinue
// of "_T<t>" seeded with the key.
uint32_t eMorphMarkerKey(uint32_t key, int t);
