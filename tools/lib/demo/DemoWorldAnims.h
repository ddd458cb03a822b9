#pragma once
// The demo city's animated world props: in every city section one turning street lamp (a rotator)
// carrying a swinging lamp and a bobbing one beside it.
#include <cstdint>

namespace nrtools {

class ChunkWriter;

// The section's prop chunks at world (x, y), ground height 0.
void WriteDemoWorldAnims(ChunkWriter& out, int16_t section, float x, float y);

} // namespace nrtools
