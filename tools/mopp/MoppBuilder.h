#pragma once
// Compiles primitives (child boxes or triangles, each with its shape key) into MOPP code that the
// machines interpret. The tree is built by median splits on the widest axis; each node narrows
// the integer grid by a rescale as soon as its box is small enough, leaves carry bounds on the
// axes their region leaves loose, and terminal bases keep terminal ids short. The code is
// conservative: every primitive whose box a query box reaches is reported.
//
// Chunked code is laid out in 512-byte chunks joined by chunk jumps, each beginning with a chunk
// header; its terminals report re-indexed keys (chunk << 8 | index in chunk), listed in the
// re-index table (original key -> reported key).
#include <cstdint>
#include <vector>

#include "physics/collide/mopp/hkpMoppCode.h"
#include "physics/collide/shape/hkAabb.h"
#include "physics/collide/shape/hkpShape.h"

struct MoppBuildPrimitive {
    uint32_t key;
    hkAabb box;
    static MoppBuildPrimitive fromTriangle(uint32_t key, const hkVector4& a, const hkVector4& b, const hkVector4& c);
};

struct MoppBuildOptions {
    bool chunked = false;
    // Bounds on the loose axes of every leaf (tighter queries, larger code).
    bool leafBounds = true;
};

// A new code (reference count 1, owned storage) over the primitives; null when a box is not
// finite or there are more primitives than chunked code can address. reindexed (optional)
// receives the re-index table of chunked code (empty otherwise).
hkpMoppCode* buildMoppCode(const std::vector<MoppBuildPrimitive>& primitives, const MoppBuildOptions& options = {},
                           std::vector<hkpMoppCodeReindexedTerminal>* reindexed = nullptr);

// The code over every child of a container (keys as the container gives them; boxes of the
// children under the identity, radius included).
hkpMoppCode* hkpBuildMoppCode(const hkpShapeContainer& container, const MoppBuildOptions& options = {},
                              std::vector<hkpMoppCodeReindexedTerminal>* reindexed = nullptr);
