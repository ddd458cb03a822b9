// Small damage geometry for tests: a face by its three corners and a square panel node.
#pragma once

#include "game/core/math/bMatrix.h"
#include "game/damage/DamageGeometry.h"

#include <memory>
#include <string>

namespace damagetest {

inline GeometryFace Face(int a, int b, int c, int material = 0)
{
    GeometryFace f;
    f.position = {a, b, c};
    f.material = material;
    return f;
}

// A square panel of two triangles sharing the hidden diagonal, at x offset `x`.
inline std::unique_ptr<GeometryNode> Panel(const std::string& name, float x, float push = 0.0f)
{
    auto node = std::make_unique<GeometryNode>();
    node->name = name;
    node->positions = {{x, 0, 0}, {x + 1, 0, push}, {x + 1, 1, push}, {x, 1, 0}};
    node->faces = {Face(0, 1, 2), Face(2, 3, 0)};
    node->edges = {{1, 1, 0}, {1, 1, 0}};
    bIdentityMatrix(&node->pivot);
    return node;
}

} // namespace damagetest
