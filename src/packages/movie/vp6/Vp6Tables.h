#pragma once
// The VP6 format's constant tables and coding trees.
#include <cstdint>

namespace Vp6 {

// A binary coding tree: node i has two children; a child >= 0 is the next node, a negative child
// ~v is the leaf value v. probIndex[i] names the probability of node i's 0 branch.
struct Tree {
    const int8_t (*children)[2];
    const uint8_t* probIndex;
    int nodes;
};

extern const uint8_t kZigzag[64];            // zigzag index -> row-major position
extern const uint8_t kDefaultReorder[64];    // zigzag index -> band
extern const uint8_t kInterlacedReorder[64];
extern const uint8_t kReorderUpdateProbs[64];
extern const uint8_t kDcDequant[64];
extern const uint8_t kAcDequant[64];

extern const uint8_t kDcUpdateProbs[2][11];          // [plane type][node]
extern const uint8_t kAcUpdateProbs[3][2][6][11];    // [token context][plane type][band][node]
extern const uint8_t kRunUpdateProbs[2][14];
extern const uint8_t kDefaultRunProbs[2][14];
extern const int16_t kDcLinear[3][5][2];             // [context][node] {weight, offset}
extern const uint8_t kCoefficientBands[64];          // scan index -> band

extern const uint8_t kDefaultVectorDct[2];
extern const uint8_t kDefaultVectorSign[2];
extern const uint8_t kDefaultShortVector[2][7];
extern const uint8_t kDefaultLongVector[2][8];
extern const uint8_t kVectorSignDctUpdateProbs[2][2];
extern const uint8_t kShortVectorUpdateProbs[2][7];
extern const uint8_t kLongVectorUpdateProbs[2][8];
extern const uint8_t kLongVectorBitOrder[7];

extern const uint8_t kDefaultModeStats[3][10][2];
extern const uint8_t kModeDeltaProbs[6];
// Reference frame of each macroblock mode: 0 none (intra), 1 last, 2 golden.
extern const uint8_t kModeReference[10];
// Each four-vector sub-mode's macroblock mode.
extern const uint8_t kSubBlockModes[4];

// Large tokens: categories 1-6 with their base values, extra-bit counts and extra-bit
// probabilities (most significant bit first).
extern const uint16_t kCategoryBase[6];
extern const uint8_t kCategoryBits[6];
extern const uint8_t kCategoryProbs[6][11];

// The twelve vector candidate positions (row, column offsets).
extern const int8_t kCandidateOffsets[12][2];

extern const Tree kCategoryTree;    // probabilities 6..10 of a token set -> category 0..5
extern const Tree kRunTree;         // run probabilities 0..7 -> 1..8, or 0 for a long run
extern const Tree kShortVectorTree; // 7 probabilities -> 0..7
extern const Tree kModeTree;        // mode probabilities 1..9 -> mode 0..9
extern const Tree kModeDeltaTree;   // 6 probabilities -> 0 (escape), 4, 8, 12, 16, 20, 24

// Bilinear weights of an eighth-pixel position.
constexpr int kBilinearWeight0(int x) { return 128 - 16 * x; }
constexpr int kBilinearWeight1(int x) { return 16 * x; }

// The transform constants (cos(k pi / 16) x 65536).
constexpr int32_t kC1S7 = 64277, kC2S6 = 60547, kC3S5 = 54491, kC4S4 = 46341, kC5S3 = 36410, kC6S2 = 25080,
                  kC7S1 = 12785;

} // namespace Vp6
