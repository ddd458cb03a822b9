#include "demo/DemoMixMap.h"

#include <utility>
#include <vector>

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

// A volume master of one target: `base` plus the channel inputs, written into each slot with its
// offset.
MasterMixDesc Volume(uint32_t entry, uint32_t target, int16_t base, std::vector<uint32_t> inputs,
                     std::vector<MixOutputDesc> outputs)
{
    MasterMixDesc m;
    m.entry = entry;
    m.target = target;
    m.base = base;
    m.inputs = std::move(inputs);
    m.valueType = 0;
    m.outputs = std::move(outputs);
    return m;
}

MasterMixDesc Typed(uint32_t entry, uint32_t target, uint32_t valueType, std::vector<uint32_t> inputs,
                    std::vector<MixOutputDesc> outputs)
{
    MasterMixDesc m = Volume(entry, target, 0, std::move(inputs), std::move(outputs));
    m.valueType = valueType;
    return m;
}

// A switch over an input word that is 0 or 32767: 0 mB while it is on, silence while it is off.
MixCtlDesc Gate(uint32_t input) { return {input, 9, -10000, {}}; }

// The main network (slot 0): the speech object's voice gains, chirp level and radio-effect send,
// the music player's level (lowered while a line plays) and filters, the front end's level and
// the low-frequency channel.
MixEntryDesc MainEntry()
{
    MixEntryDesc main;
    const uint32_t speech = Object(0, 1), music = Object(0, 0), frontEnd = Object(0, 10), lfeObject = Object(0, 11);
    main.subMixes.push_back({0, -10000, 0, {MixElementRef(1, 1, 0, 0)}});
    // 0: the music ducks by 6 dB while the speech object says a line is playing (its input 0).
    main.mixControls.push_back({MixInputRef(2, 0, 0, 1, 0), 8, -600, {}});
    // 1: the radio effect's send is open while the line asks for the effect (its input 2).
    main.mixControls.push_back(Gate(MixInputRef(2, 0, 0, 1, 2)));
    MasterMixDesc lfe = Volume(0, lfeObject, -600, {MixElementRef(1, 0, 0, 0, true)}, {{0, 0, 0, false}, {0, 0, 1, false}});
    main.masters.push_back(lfe);
    // Speech: outputs 1 to 11 and 14 are the voice types' gains, 13 the chirps' level, 0 the pan
    // (front), 15 the radio-effect send.
    std::vector<MixOutputDesc> voices;
    for (uint32_t slot = 1; slot <= 11; ++slot)
        voices.push_back({0, 0, slot, false});
    voices.push_back({0, 0, 14, false});
    voices.push_back({-300, 0, 13, false});
    main.masters.push_back(Volume(0, speech, 0, {}, voices));
    main.masters.push_back(Typed(0, speech, 3, {}, {{0, 0, 0, false}}));
    main.masters.push_back(Volume(0, speech, -300, {MixElementRef(0, 0, 0, 1)}, {{0, 0, 15, false}}));
    // Music: outputs 0 and 1 the level (without and with a music map), 6 the high-pass at its
    // floor (off), 7 the low-pass open.
    main.masters.push_back(Volume(0, music, -200, {MixElementRef(0, 0, 0, 0)}, {{0, 0, 0, false}, {0, 0, 1, false}}));
    main.masters.push_back(Typed(0, music, 2, {}, {{-10000, 0, 6, false}, {0, 0, 7, false}}));
    // Front end: outputs 1 (in game) and 2 (in the front end).
    main.masters.push_back(Volume(0, frontEnd, -200, {}, {{0, 0, 1, false}, {0, 0, 2, false}}));
    return main;
}

// A world sound's network: volume, pan angle and Doppler pitch through its 3-D position
// controller, optionally switched by a gate, its low-pass open.
struct WorldSlots {
    uint32_t volume, angle, pitch;
    std::vector<uint32_t> cutoffs;
};
MixEntryDesc WorldEntry(uint32_t slot, uint32_t objectIndex, uint32_t positionIndex, uint32_t far, int16_t base,
                        const WorldSlots& out, std::vector<MixCtlDesc> gates = {})
{
    MixEntryDesc e;
    Mix3DVariantDesc v = CarVariant(0, far);
    e.controls3D.push_back({Controller(slot, positionIndex), {v}});
    std::vector<uint32_t> inputs = {MixElementRef(4, slot, 0, 0)};
    for (uint32_t i = 0; i < gates.size(); ++i)
        inputs.push_back(MixElementRef(0, slot, 0, i));
    e.mixControls = std::move(gates);
    const uint32_t target = Object(slot, objectIndex);
    e.masters.push_back(Volume(slot, target, base, inputs, {{0, 0, out.volume, false}, {0, 0, out.angle, true}}));
    e.masters.push_back(Typed(slot, target, 1, {MixElementRef(4, slot, 0, 0)}, {{0, 0, out.pitch, false}}));
    if (!out.cutoffs.empty()) {
        std::vector<MixOutputDesc> cutoffs;
        for (uint32_t c : out.cutoffs)
            cutoffs.push_back({0, 0, c, false});
        e.masters.push_back(Typed(slot, target, 2, {}, cutoffs));
    }
    return e;
}

} // namespace

MixMapDesc DemoMixMap()
{
    MixMapDesc map;
    map.key = 0x4D58424Du;
    map.entries.resize(9);
    map.entries[0] = MainEntry();
    map.entries[1] = CarEntry(1, 3);
    map.entries[2] = CarEntry(2, 3);
    // Traffic: engine volume through the traffic position controller, and the horn's network.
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
    // The horn (object 2): volume (2) and angle (0) through the same position, Doppler pitch (4),
    // low-pass open (5).
    traffic.masters.push_back(Volume(3, Object(3, 2), -200, {MixElementRef(4, 3, 0, 0)}, {{0, 0, 2, false}, {0, 0, 0, true}}));
    traffic.masters.push_back(Typed(3, Object(3, 2), 1, {MixElementRef(4, 3, 0, 0)}, {{0, 0, 4, false}}));
    traffic.masters.push_back(Typed(3, Object(3, 2), 2, {}, {{0, 0, 5, false}}));
    // Moments: the level output 1 through the moment's position; the pan stays in front.
    MixEntryDesc& moments = map.entries[4];
    moments.controls3D.push_back({Controller(4, 0), {CarVariant(0, 400)}});
    moments.masters.push_back(Volume(4, Object(4, 0), 0, {MixElementRef(4, 4, 0, 0)}, {{0, 0, 1, false}}));
    moments.masters.push_back(Typed(4, Object(4, 0), 3, {}, {{0, 0, 0, false}}));
    // Collisions: the impact's volume (2), angle (0) and pitch (8) through the collision's
    // position; the scrape's volumes (1, 6, 7) and pitch (9) through the scrape's.
    MixEntryDesc& collisions = map.entries[5];
    collisions.controls3D.push_back({Controller(5, 0), {CarVariant(0, 300)}});
    collisions.controls3D.push_back({Controller(5, 1), {CarVariant(0, 300)}});
    collisions.masters.push_back(Volume(5, Object(5, 0), 0, {MixElementRef(4, 5, 0, 0), MixElementRef(4, 5, 0, 1)},
                                        {{0, 0, 2, false}, {0, 0, 0, true}, {0, 1, 1, false}, {0, 1, 6, false},
                                         {-600, 1, 7, false}}));
    collisions.masters.push_back(Typed(5, Object(5, 0), 1, {MixElementRef(4, 5, 0, 0), MixElementRef(4, 5, 0, 1)},
                                       {{0, 0, 8, false}, {0, 1, 9, false}}));
    map.entries[6].present = false; // drive-bys: no network
    // Sirens: volume (1) and angle (0) through the cop's position while the siren's pattern is
    // on (controller input 0), Doppler pitch (3), low-pass open (4); the shut-down's level (2) while
    // the controller asks for it (input 2).
    MixEntryDesc siren = WorldEntry(7, 0, 0, 600, -200, {1, 0, 3, {4}}, {Gate(Controller(7, 1, 0)), Gate(Controller(7, 1, 2))});
    siren.masters[0].inputs.pop_back(); // the shut-down gate drives output 2 alone
    siren.masters.push_back(Volume(7, Object(7, 0), -200, {MixElementRef(4, 7, 0, 0), MixElementRef(0, 7, 0, 1)},
                                   {{0, 0, 2, false}}));
    map.entries[7] = siren;
    // Helicopter: rotor volume (2), angle (0), pitch (4), its two filters open (5, 6).
    map.entries[8] = WorldEntry(8, 0, 1, 800, -300, {2, 0, 4, {5, 6}});
    return map;
}

} // namespace nrtools
