#pragma once
// The view position the renderer publishes for the rest of the game: a flag that a position is
// published and the view record that holds it, in view axes (x, y, z). The renderer's view code
// sets it where the render view's camera position is known and withdraws it when that view goes;
// a reader in world axes turns the vector into (-y, z, x).
#include "game/core/math/bVector.h"

struct eViewRecord {
    // The view's camera position, view axes.
    bVector3 position{0.0f, 0.0f, 0.0f};
};

namespace ePublishedView {

struct State {
    bool published = false;
    eViewRecord view;
};
inline State& Current()
{
    static State state;
    return state;
}
inline void Publish(const bVector3& viewPosition)
{
    State& s = Current();
    s.view.position = viewPosition;
    s.published = true;
}
inline void Withdraw() { Current() = State{}; }
// The published view record, or null while none is published.
inline const eViewRecord* Get()
{
    const State& s = Current();
    return s.published ? &s.view : nullptr;
}
// A view-axes vector in world axes.
inline bVector3 ToWorld(const bVector3& view) { return bVector3{-view.y, view.z, view.x}; }

} // namespace ePublishedView
