#pragma once
// Divide-and-conquer construction of a hull topology over a range of points sorted in x, y, z
// order and welded: ranges of up to three points are built directly, neighbouring hulls are
// joined by the wrapping merge. A removal pass flags points (w = 1) that lie on a hull edge
// between two others or in the middle of a flat region; whenever it flags one, the hulls of
// that range are rebuilt.
#include "physics/collide/util/hkHullTopology.h"

// The hull of the active points (w = 0) among points[lo..hi]. The caller empties out first.
// The recursion depth grows with log2 of the range.
void buildHullRecursive(const hkHullBuildConfig& cfg, hkArray<hkVector4>& points, int lo, int hi,
                        hkHullTopology& out);

// Only when cfg.m_removeRedundantPoints is set: flags the points of lo..hi that the topology shows
// to be redundant; changed tells whether any was flagged.
void removeRedundantHullPoints(const hkHullTopology& topology, hkArray<hkVector4>& points, int lo, int hi,
                               const hkHullBuildConfig& cfg, bool& changed);
