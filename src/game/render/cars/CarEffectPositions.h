#pragma once
// Where a car's effects sit: 28 lists of car-space positions by effect kind, found once per render
// info. Kinds 0..8 are computed from four reference points P0..P3 (the wheels: front left, front
// right, rear right, rear left): the origin, the midpoints of (P0, P1), (P2, P3), (P0, P3) and
// (P2, P1), then the four points themselves. The marker kinds collect the positions of the
// markers with their keys on the car's models (the lights' break effects, the glass, the exhaust
// and the engine read them); the other kinds stay empty.
#include "game/core/math/bVector.h"

#include <cstdint>
#include <vector>

class eModel;

struct CarEffectPositions {
    static constexpr int kKinds = 28;
    // The kinds the car connection's effect nodes take: the engine's (one marker key) and the
    // exhaust tips' (the three runs of six keys).
    static constexpr int kEngineKind = 9, kExhaustKind = 10;
    // Marker positions kept per car (a fixed-size pool): further markers are dropped.
    static constexpr int kMaxMarkerPositions = 256;

    std::vector<bVector3> kind[kKinds];
    bool built = false;

    // The positions of a kind; empty for a kind out of range.
    const std::vector<bVector3>& Of(int k) const;
    int MarkerPositionCount() const;
};

namespace CarEffectPositionTable {

// The marker keys of a kind into `keys` (room for 18); 0 for the computed kinds and the kinds
// without a source.
int MarkerKeysOf(int kind, uint32_t keys[18]);

// Builds the lists once (a second call leaves them as they are): the computed kinds when `points`
// (four) is given, the marker kinds from the models' markers, the slots in order from the first
// and each model's markers in order.
void Build(const eModel* const* models, int count, const bVector3* points, CarEffectPositions* out);

} // namespace CarEffectPositionTable
