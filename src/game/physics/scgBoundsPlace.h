#pragma once
// Where a bounds of a collision model sits in its model: the bounds of a name key found in the
// tree, and its matrix in the model's frame (the root's frame), in the physics axes.
#include <cstdint>

struct bMatrix4;
struct scgBounds;

// The first bounds (depth first, the root included) whose name key is `key`; null when none. The
// walk is bounded, so a looping or very deep tree cannot run away.
const scgBounds* scgFindBounds(const scgBounds* root, uint32_t key);
// The bounds' matrix in its model's frame: its rotation and translation in its parent's frame,
// through each parent below the root of its tree (the root itself gives identity).
void scgBoundsMatrixInModel(const scgBounds* part, bMatrix4* out);
