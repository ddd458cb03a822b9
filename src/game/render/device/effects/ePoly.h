#pragma once
// The quad record of the front end and the immediate quad renderer: four corners (x, y, z used),
// two sets of texture coordinates, four R, G, B, A corner colours and a flags word. 148 bytes.
#include <cstdint>

struct ePoly {
    float corners[4][4];   // x, y, z, w per corner
    float uv[4][2];
    float uv2[4][2];
    uint8_t colours[4][4]; // R, G, B, A per corner
    uint32_t flags;

    // A 64 x 64 square at the origin, coordinates (0, 0)-(1, 1), the second set zero except its
    // first value 1.0, grey half-transparent corners (0x80 each byte), flags 0.
    ePoly();
};
static_assert(sizeof(ePoly) == 148, "ePoly is 148 bytes");

struct SlotPool;

// "ePolySlotPool": 32 quads for the screen, fixed, its slots not zeroed on allocation (a quad's
// constructor fills it). Made with the other render pools at start-up (eCreateRenderPools), or by
// the first quad taken when that has not run.
constexpr int kPolySlots = 32;
SlotPool* eCreatePolyPool();
// A quad from the pool, constructed (the default square); null when all 32 are taken.
ePoly* eNewPoly();
void eDeletePoly(ePoly* poly);
