/*
 * Builds one tree of three animated lamps for a section, a turning root placed at (x, y) with a
 * swinging and a bobbing child, and passes it to WriteWorldAnimSection with the chunk writer.
 */
#include "demo/DemoWorldAnims.h"

#include "demo/DemoTrack.h"
#include "formats/WorldAnimWriter.h"
#include "game/core/string/bStringHash.h"

namespace nrtools {

void WriteDemoWorldAnims(ChunkWriter& out, int16_t section, float x, float y)
{
    const uint32_t lamp = bStringHash(kDemoStreetLampModel);
    WorldAnimTreeSpec tree;
    WorldAnimNodeSpec turning;
    turning.sectionId = uint16_t(section);
    turning.motionType = 2;
    turning.procVector[2] = 45.0f; // degrees a second about z
    turning.solids[0] = lamp;
    turning.rest[12] = x, turning.rest[13] = y, turning.rest[14] = 0.0f;
    tree.nodes.push_back(turning);
    WorldAnimNodeSpec swinging;
    swinging.sectionId = uint16_t(section);
    // An index into tree.nodes: 0 is the turning lamp, which therefore has to be pushed first.
    swinging.parent = 0;
    swinging.motionType = 3;
    swinging.procVector[0] = 10.0f;
    swinging.procAmount = 20.0f;
    swinging.procPauseMs = 200;
    swinging.solids[0] = lamp;
    // Relative to the parent, not the world: 2 m along its x axis and 4 m up, so the turning root
    // carries this lamp around with it.
    swinging.rest[12] = 2.0f, swinging.rest[14] = 4.0f;
    tree.nodes.push_back(swinging);
    WorldAnimNodeSpec bobbing;
    bobbing.sectionId = uint16_t(section);
    bobbing.parent = 0;
    bobbing.motionType = 4;
    bobbing.procVector[2] = 0.5f; // half a metre a second, up and down
    bobbing.procAmount = 1.0f;
    bobbing.procParameter = 50;
    bobbing.procPauseMs = 500;
    bobbing.solids[0] = lamp;
    bobbing.rest[12] = -2.0f, bobbing.rest[14] = 3.0f;
    tree.nodes.push_back(bobbing);
    // Going through uint16_t stops sign extension: a section of -1 becomes 65535, not 0xFFFFFFFF.
    WriteWorldAnimSection(out, uint32_t(uint16_t(section)), 0, {tree});
}

} // namespace nrtools
