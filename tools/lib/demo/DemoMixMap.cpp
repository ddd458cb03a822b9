#include "demo/DemoMixMap.h"

namespace nrtools {

namespace {

// Sound ids of the classes the map names (slot, type index).
uint32_t Object(uint32_t slot, uint32_t index) { return MixInputRef(2, slot, 0, index, 0); }
uint32_t Controller(uint32_t slot, uint32_t index, uint32_t word = 0) { return MixInputRef(3, slot, 0, index, word); }

Mix3DVariantDesc CarVariant(uint32_t mode, uint32_t far)
{
    Mix3DVariantDesc v;
    v.mode = mode;
    v.distanceSource = 0; // input word 1
    v.angleSource = 0;    // input word 3
    for (int q = 0; q < 4; ++q) {
        v.quadrantCurves[q] = 4;
        v.bandMin[q] = 2;
        v.bandMax[q] = q == 2 ? far / 2 : far; // quieter behind the listener
    }
    v.dopplerSpeed = 340;
    return v;
}

// A car's network: engine and exhaust volume and pan through the 3-D controller, the engine's
// pitch, filter and tone outputs, a shift dip on the drivetrain from the engine controller's
// shift word.
MixEntryDesc CarEntry(uint32_t slot, uint32_t positionIndex)
{
    MixEntryDesc e;
    e.mixControls.push_back({Controller(slot, 1, 0), 9, 1200, {}});
    e.controls3D.push_back({Controller(slot, positionIndex), {CarVariant(0, 400), CarVariant(2, 250)}});
    EventMixDesc shift;
    shift.envelope = 1;
    shift.gate = true;
    shift.range = -900;
    shift.trigger = Controller(slot, 1, 1);
    shift.attack = 3, shift.attackCurve = 9, shift.hold = 6, shift.release = 12, shift.releaseCurve = 8;
    e.events.push_back(shift);
    MasterMixDesc volume;
    volume.entry = slot;
    volume.base = -200;
    volume.target = Object(slot, 10);
    volume.inputs = {MixElementRef(4, slot, 0, 0)};
    volume.valueType = 0;
    // The engine object's outputs: 2 engine and 4 exhaust volume, 3 the delay send and 11 the
    // delay's volume, 0 and 1 the two pan angles.
    volume.outputs = {{0, 0, 2, false}, {-300, 0, 4, false}, {-1800, 0, 3, false}, {-1500, 0, 11, false},
                      {0, 0, 0, true},  {0, 0, 1, true}};
    // Pitch: the granular players already follow the engine speed, so both sides at unity.
    MasterMixDesc pitch;
    pitch.entry = slot;
    pitch.target = Object(slot, 10);
    pitch.valueType = 1;
    pitch.outputs = {{0, 0, 5, false}, {0, 0, 6, false}};
    // Filters: low-pass 7 and the delay's low-pass 10 open (25000 Hz), high-pass 8 at its floor.
    MasterMixDesc cutoff;
    cutoff.entry = slot;
    cutoff.target = Object(slot, 10);
    cutoff.valueType = 2;
    cutoff.outputs = {{0, 0, 7, false}, {-10000, 0, 8, false}, {0, 0, 10, false}};
    // The tone peak's gain (output 9 of 32767).
    MasterMixDesc tone;
    tone.entry = slot;
    tone.target = Object(slot, 10);
    tone.base = 25000;
    tone.valueType = 3;
    tone.outputs = {{0, 0, 9, false}};
    MasterMixDesc drivetrain;
    drivetrain.entry = slot;
    drivetrain.target = Object(slot, 11);
    drivetrain.inputs = {MixElementRef(4, slot, 0, 0), MixElementRef(5, slot, 0, 0)};
    drivetrain.valueType = 0;
    drivetrain.outputs = {{-300, 0, 0, false}};
    e.masters = {volume, pitch, cutoff, tone, drivetrain};
    return e;
}

} // namespace

MixMapDesc DemoMixMap()
{
    MixMapDesc map;
    map.key = 0x4D58424Du;
    map.entries.resize(9);
    // Main: the low-frequency channel sums every player-car state's engine level.
    MixEntryDesc& main = map.entries[0];
    main.subMixes.push_back({0, -10000, 0, {MixElementRef(1, 1, 0, 0)}});
    MasterMixDesc lfe;
    lfe.target = Object(0, 11);
    lfe.base = -600;
    lfe.inputs = {MixElementRef(1, 0, 0, 0, true)};
    lfe.valueType = 0;
    lfe.outputs = {{0, 0, 0, false}};
    main.masters.push_back(lfe);
    map.entries[1] = CarEntry(1, 3);
    map.entries[2] = CarEntry(2, 3);
    // Traffic: engine volume through the traffic position controller.
    MixEntryDesc& traffic = map.entries[3];
    traffic.controls3D.push_back({Controller(3, 0), {CarVariant(0, 300)}});
    MasterMixDesc engine;
    engine.entry = 3;
    engine.base = -400;
    engine.target = Object(3, 0);
    engine.inputs = {MixElementRef(4, 3, 0, 0)};
    engine.valueType = 0;
    engine.outputs = {{0, 0, 0, false}};
    traffic.masters.push_back(engine);
    map.entries[4].present = false; // moments: no network
    return map;
}

} // namespace nrtools
