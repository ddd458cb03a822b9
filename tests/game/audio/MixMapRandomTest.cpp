// The decisive test of the mixer: seeded random mix maps written by the tools (every element and
// reference kind, references across entries and to missing elements), random inputs over many
// frames; every output block must equal the one a plain evaluator computes. The evaluator walks
// the map description each frame, looks every reference up by (entry, instance, index) as it
// reads it, and keeps its own copy of every input word and output block.
#include "game/audio/MixMap.h"
#include "game/audio/MixMapMath.h"

#include "formats/MixMapWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace Tabrel;
using nrtools::MixElementRef;
using nrtools::MixInputRef;

namespace {

// Tells the map how many instances each entry has, with 0 for a slot outside the sixteen. BindIO
// accepts every block and keeps nothing, because the test reaches the blocks through the map
// itself.
class MixRandomOwner : public IMixMapOwner {
public:
    int counts[16] = {};
    int GetStateCount(int slot) override { return slot >= 0 && slot < 16 ? counts[slot] : 0; }
    bool BindIO(DMixIO*) override { return true; }
};

// ---- the plain evaluator ----

struct MixPlainState3D {
    int variant = 0;
    // The start values mean full level. They matter because mix controls are computed before 3-D
    // controls, so a scale input naming a 3-D control reads 0x7FFF on the first frame and the
    // previous frame's value after that.
    int32_t angle = 0, attenuation = 0, linear = 0x7FFF, pitch = 0;
    float lastDistance = 1.0f;
};
struct MixPlainEvent {
    // Stage 0 is idle, 1 attack, 2 decay, 3 hold or sustain and 4 release.
    int stage = 0;
    // Both times are in milliseconds within the stage. startTime is above zero when a stage is
    // entered partway, and progress is then measured from there.
    float t = 0, startTime = 0;
    // start is the level at which the stage was entered and level the current one, both linear up
    // to 0x7FFF. out is the result in mB, which channel reads take.
    int32_t start = 0, level = 0, out = 0;
};
struct MixPlainMix {
    int32_t curveLinear = 0x7FFF, out = 0;
};
struct MixPlainInstance {
    std::vector<MixPlainMix> mix;
    std::vector<MixPlainState3D> d3;
    std::vector<MixPlainEvent> events;
    std::vector<int32_t> sub;
    std::vector<int32_t> master;
    std::vector<int> masterBlock; // index into the evaluator's blocks
};

class MixPlainEvaluator {
public:
    MixPlainEvaluator(const nrtools::MixMapDesc& d, const int* counts) : desc(d)
    {
        for (size_t e = 0; e < desc.entries.size(); ++e) {
            const nrtools::MixEntryDesc& en = desc.entries[e];
            // An absent entry gets no instances whatever count the owner gives, so references to
            // it find nothing.
            const int n = en.present ? counts[e] : 0;
            instances.push_back(n);
            std::vector<MixPlainInstance> list(static_cast<size_t>(n));
            for (MixPlainInstance& in : list) {
                in.mix.resize(en.mixControls.size());
                in.d3.resize(en.controls3D.size());
                in.events.resize(en.events.size());
                in.sub.assign(en.subMixes.size(), 0);
                // A master reads as silence until it is first computed. Sub mixes can name masters
                // and run before them, so they see this value on the first frame.
                in.master.assign(en.masters.size(), -10000);
                in.masterBlock.assign(en.masters.size(), -1);
            }
            state.push_back(std::move(list));
        }
        // Output blocks: a new one whenever a master's target differs from the previous one's.
        uint32_t previous = 0;
        bool any = false;
        for (size_t e = 0; e < desc.entries.size(); ++e)
            for (int j = 0; j < instances[e]; ++j)
                for (size_t r = 0; r < desc.entries[e].masters.size(); ++r) {
                    const uint32_t target = Target(int(e), j, desc.entries[e].masters[r].target);
                    // Only the previous target is compared, not all earlier ones. Targets A, A, B,
                    // A therefore make three blocks, the last A getting a new one. Changing this
                    // to a lookup would merge the two A blocks.
                    if (!any || (target & kMixIOIdMask) != (previous & kMixIOIdMask)) {
                        blocks.emplace_back(16, 0u);
                        // Bit 0 of word 15 is the ready flag, and a block starts out ready.
                        blocks.back()[15] = 1;
                        // When a target has several blocks, the first one is remembered, because
                        // that is the block whose ready word the test writes through the IO.
                        if (!firstBlock.count(target & kMixIOIdMask))
                            firstBlock[target & kMixIOIdMask] = int(blocks.size()) - 1;
                    }
                    any = true;
                    previous = target;
                    state[e][size_t(j)].masterBlock[r] = int(blocks.size()) - 1;
                }
    }

    // A target in the master's own entry gets the instance number in bits 11-15, so each instance
    // writes its own block: instance 2 adds 0x1000. A target in another entry is left as written
    // and is shared by the instances.
    uint32_t Target(int e, int j, uint32_t t) const
    {
        return int((t >> 16) & 0xFF) == e ? ((t & ~0xF800u) | uint32_t(j) << 11) : t;
    }
    static uint32_t Inst(uint32_t ref, int j) { return (ref & ~0xF800u) | uint32_t(j) << 11; }

    // A block is created with sixteen zeros on first use, whether the test writes it or a
    // reference reads it first. The returned reference stays valid because map nodes do not move
    // when others are added.
    std::vector<int32_t>& InputBlock(uint32_t ref)
    {
        std::vector<int32_t>& b = inputs[ref & kMixIOIdMask];
        if (b.empty())
            b.assign(16, 0);
        return b;
    }

    // Takes the entry from bits 16-23 and the instance from bits 11-15. Null means that the entry
    // or the instance does not exist; the element index is left for the caller to check.
    MixPlainInstance* At(uint32_t ref)
    {
        const size_t e = (ref >> 16) & 0xFF;
        const int j = int((ref >> 11) & 0x1F);
        if (e >= state.size() || j >= instances[e])
            return nullptr;
        return &state[e][size_t(j)];
    }

    // The value a reference names: channel use reads levels in mB.
    int32_t Read(uint32_t ref, bool channel)
    {
        // The top three bits choose the kind. Kinds 2 and 3 are input words, read raw for either
        // use, with the word number in the low four bits.
        const uint32_t kind = ref >> 29;
        if (kind == 2 || kind == 3)
            return InputBlock(ref)[ref & 0xF];
        MixPlainInstance* in = At(ref);
        const size_t i = ref & 0xFF;
        // A missing element reads as 0, which has opposite effects in the two uses. In a sum of
        // levels, 0 mB changes nothing, while as a linear scale factor it brings the whole product
        // to zero.
        if (in == nullptr)
            return 0;
        switch (kind) {
        case 0:
            return i < in->mix.size() ? (channel ? in->mix[i].out : in->mix[i].curveLinear) : 0;
        case 1:
            // Bit 28 separates the two element types that share kind 1: set for a sub mix, clear
            // for a master.
            if (ref & 0x10000000u)
                return i < in->sub.size() ? in->sub[i] : 0;
            return i < in->master.size() ? in->master[i] : 0;
        case 4:
            return i < in->d3.size() ? (channel ? in->d3[i].attenuation : in->d3[i].linear) : 0;
        case 5:
            return i < in->events.size() ? (channel ? in->events[i].out : in->events[i].level) : 0;
        default:
            return 0;
        }
    }

    std::vector<uint32_t> Refs(uint32_t ref, int e, int j) const
    {
        // Kinds 6 and 7 name no element but still yield one reference, which reads as 0. Dropping
        // them here would turn a zero factor in Scale into no factor at all.
        if ((ref >> 29) > 5)
            return {ref};
        const size_t target = (ref >> 16) & 0xFF;
        // Within its own entry an element sees only its own instance, whatever instance the
        // reference was written with.
        if (int(target) == e)
            return {Inst(ref, j)};
        // A reference to another entry stands for all of that entry's instances: three instances
        // give three reads. With none the list is empty, and the reference neither adds nor scales
        // anything.
        std::vector<uint32_t> out;
        const int n = target < instances.size() ? instances[target] : 0;
        for (int k = 0; k < n; ++k)
            out.push_back(Inst(ref, k));
        return out;
    }

    static int32_t Sat(int64_t v) { return int32_t(std::min<int64_t>(std::max<int64_t>(v, INT32_MIN), INT32_MAX)); }

    int32_t Scale(const std::vector<uint32_t>& refs, int e, int j)
    {
        // The product is cut to 15 bits after each factor, so the number and order of the factors
        // show in the result. Even a full factor costs one step: 0x7FFF x 0x7FFF >> 15 is 32766.
        int32_t s = 0x7FFF;
        for (uint32_t r : refs)
            for (uint32_t x : Refs(r, e, j))
                s = Sat((int64_t(Read(x, false)) * s) >> 15);
        return s;
    }

    // Says how much linear level the range takes away at its far end, whatever its sign. A range
    // of 0 gives 0, and 602 or -602 gives 32767 - 16365 = 16402.
    static int32_t RangeFactor(int16_t range) { return 0x7FFF - MillibelsToLinear(range < 0 ? range : -range); }

    // Walks entries, then instances, in ascending order. The order is part of the result, since an
    // element that reads another of its own kind gets this frame's value only if the other was
    // visited earlier.
    template <typename F>
    void Each(F f)
    {
        for (size_t e = 0; e < desc.entries.size(); ++e)
            for (int j = 0; j < instances[e]; ++j)
                f(int(e), j, desc.entries[e], state[e][size_t(j)]);
    }

    // Each stage is a complete pass over the map, and the order of the passes decides how old a
    // value is. Sub mixes see this frame's controls and events, while a mix control scaled by an
    // event sees the event's level from the frame before.
    void Frame(float dt, int mode)
    {
        const float ms = dt * 1000.0f;
        // Keeps the last frame's mode, so that Control3D chooses a variant only on the frame where
        // the mode changes.
        previousMode = currentMode;
        currentMode = mode;
        // Curves read their inputs before any element of this frame is computed.
        Each([&](int, int j, const nrtools::MixEntryDesc& en, MixPlainInstance& in) {
            for (size_t r = 0; r < en.mixControls.size(); ++r)
                in.mix[r].curveLinear = EvalMixCurve(int32_t(en.mixControls[r].curveType),
                                                     ReadCurveInput(en.mixControls[r].curveInput, j));
        });
        Each([&](int e, int j, const nrtools::MixEntryDesc& en, MixPlainInstance& in) {
            for (size_t r = 0; r < en.mixControls.size(); ++r) {
                const nrtools::MixCtlDesc& c = en.mixControls[r];
                const int64_t l = in.mix[r].curveLinear;
                // The curve value moves the level between full and the end of the range. With a
                // range of -602, a curve value of 0 gives 32767 - 16401 = 16366, about -600 mB,
                // and a full curve value gives -1.
                const int32_t a = LinearToMillibels(Sat(0x7FFF - (((0x7FFF - l) * RangeFactor(c.range)) >> 15)));
                // A positive range is added back on top, so the result runs from about 0 up to the
                // range instead of from 0 down to it.
                const int64_t boost = c.range > 0 ? c.range : 0;
                // The scale multiplies the mB figure, not the linear level. A scale of 0x4000
                // turns -602 into -301, and a scale of 0 leaves 0 mB, which is no change rather
                // than silence.
                in.mix[r].out = Sat(((a + boost) * int64_t(Scale(c.scaleInputs, e, j))) >> 15);
            }
        });
        Each([&](int, int j, const nrtools::MixEntryDesc& en, MixPlainInstance& in) {
            for (size_t r = 0; r < en.controls3D.size(); ++r)
                Control3D(en.controls3D[r], j, in.d3[r]);
        });
        Each([&](int e, int j, const nrtools::MixEntryDesc& en, MixPlainInstance& in) {
            for (size_t r = 0; r < en.events.size(); ++r)
                Event(en.events[r], e, j, in.events[r], ms);
        });
        Each([&](int e, int j, const nrtools::MixEntryDesc& en, MixPlainInstance& in) {
            for (size_t r = 0; r < en.subMixes.size(); ++r) {
                int64_t sum = 0;
                for (uint32_t ref : en.subMixes[r].inputs)
                    for (uint32_t x : Refs(ref, e, j))
                        sum += Read(x, true);
                sum = std::min<int64_t>(sum, en.subMixes[r].ceiling);
                // The floor's low 16 bits are kept and the upper ones forced to ones, so it lies
                // between -65536 and -1: -12000 stays -12000, but 0 would become -65536. It is
                // applied after the ceiling and would win if the two crossed.
                sum = std::max<int64_t>(sum, int64_t(0xFFFF0000u | (uint32_t(en.subMixes[r].floor) & 0xFFFF)) - (int64_t(1) << 32));
                in.sub[r] = int32_t(sum);
            }
        });
        Each([&](int e, int j, const nrtools::MixEntryDesc& en, MixPlainInstance& in) {
            for (size_t r = 0; r < en.masters.size(); ++r) {
                const nrtools::MasterMixDesc& m = en.masters[r];
                // A master whose block is not ready counts as silent, and so silences masters that
                // read it later.
                if ((blocks[size_t(in.masterBlock[r])][15] & 1) == 0) {
                    in.master[r] = -10000;
                    continue;
                }
                int64_t level = m.base;
                bool silent = false;
                for (uint32_t ref : m.inputs) {
                    // Kind 4 inputs are 3-D controls. They add nothing to the master's level here;
                    // Outputs uses them as its channels.
                    if ((ref >> 29) == 4 || silent)
                        continue;
                    for (uint32_t x : Refs(ref, e, j)) {
                        const int32_t v = Read(x, true);
                        // Exactly -10000 marks silence and ends the sum, so no positive input can
                        // lift the master again. A level of -9999 is simply added.
                        if (v == -10000) {
                            silent = true;
                            break;
                        }
                        level += v;
                    }
                }
                in.master[r] = silent ? -10000 : Sat(level);
            }
        });
        // Outputs need a pass of their own: slot 30 is the low half of word 15, so writing it can
        // change the ready bit. The pass above must have tested the bit for every master before
        // that happens.
        Each([&](int e, int j, const nrtools::MixEntryDesc& en, MixPlainInstance& in) {
            for (size_t r = 0; r < en.masters.size(); ++r)
                Outputs(en.masters[r], e, j, in, r);
        });
    }

    // Sets the reader's own instance even when the reference names another entry, unlike Refs. If
    // that entry has fewer instances, the read gives 0.
    int32_t ReadCurveInput(uint32_t ref, int j) { return Read(Inst(ref, j), false); }

    void Control3D(const nrtools::Mix3DDesc& c, int j, MixPlainState3D& s)
    {
        // The first variant with the exact mode wins, then the first with mode 0. If neither
        // exists, the variant already in use stays.
        if (currentMode != previousMode) {
            int pick = -1;
            for (size_t v = 0; v < c.variants.size() && pick < 0; ++v)
                if (int(c.variants[v].mode) == currentMode)
                    pick = int(v);
            for (size_t v = 0; v < c.variants.size() && pick < 0; ++v)
                if (c.variants[v].mode == 0)
                    pick = int(v);
            if (pick >= 0)
                s.variant = pick;
        }
        // Only the low 24 bits of the controller reference are kept, and the kind is forced to 3,
        // so the block is a controller's input block for this instance.
        std::vector<int32_t>& w = InputBlock(Inst((c.controller & 0x00FFFFFFu) | 3u << 29, j));
        if ((w[15] & 1) == 0) {
            s.attenuation = -10000, s.linear = 0, s.angle = 0, s.pitch = 0;
            return;
        }
        const nrtools::Mix3DVariantDesc& v = c.variants[size_t(s.variant)];
        // With a distance source of 2 this stays -1, below every band minimum the generator makes,
        // so each band then reads as its near end.
        float h = -1.0f;
        if (v.distanceSource == 0)
            h = float(w[1]) / 100.0f;
        else if (v.distanceSource == 1)
            h = float(w[0]) / 100.0f;
        int32_t n = 0;
        if (v.angleSource == 0)
            n = w[3];
        else if (v.angleSource == 1)
            n = w[2];
        s.angle = n;
        // The low 16 bits of the angle are one full turn, cut into four quadrants. Angle 0x5000
        // gives k = 1 and f = 0x1000, a quarter of the way to quadrant 2. Quadrant 3 leads back to
        // 0.
        const int k = ((n & 0xFFFF) >> 14) & 3;
        const int32_t f = (n & 0xFFFF) - 0x4000 * k;
        const int kb = (k + 1) % 4;
        const float minA = float(v.bandMin[k]), maxA = float(v.bandMax[k]);
        const float minB = float(v.bandMin[kb]), maxB = float(v.bandMax[kb]);
        const int32_t type = int32_t(v.quadrantCurves[k]);
        // Silence needs the distance to be past both neighbouring bands. Past only one, that band
        // stays at its far end and the other still counts. The early return also leaves the
        // Doppler reset flag standing.
        if (h > maxA && h > maxB) {
            s.attenuation = -10000, s.linear = 0, s.pitch = 0;
            return;
        }
        auto band = [&](float lo, float hi) {
            // An empty or reversed band reads as its near end, which also avoids a division by
            // zero.
            if (!(hi > lo))
                return 0;
            const float u = (std::min(std::max(h, lo), hi) - lo) / (hi - lo);
            return u >= 1.0f ? 32767 : (u > 0.0f ? int32_t(u * 32767.0f) : 0);
        };
        const int32_t ga = EvalMixCurve(type, band(minA, maxA));
        // Both bands use the curve of quadrant k. Only the limits come from the next quadrant.
        const int32_t gb = f == 0 ? 0x7FFF : EvalMixCurve(type, band(minB, maxB));
        // Blends the bands by angle. At f = 0x1000 the weights are 24575 and 8192, about three
        // quarters to one. Each product is shifted separately, and shifting their sum could differ
        // by one.
        s.linear = (((0x7FFF - 2 * f) * ga) >> 15) + ((2 * f * gb) >> 15);
        s.attenuation = LinearToMillibels(s.linear);
        // The pitch is left as it is, so a value gathered under a variant with Doppler remains
        // after a change to one without.
        if (v.dopplerSpeed == 0)
            return;
        const bool src1 = v.distanceSource == 1;
        const float distance = float(src1 ? w[0] : w[1]) / 100.0f;
        const uint32_t bit = src1 ? 0x80000000u : 0x40000000u;
        int32_t target = 0;
        // The reset flag makes the target 0 for one frame and is then cleared in the input word
        // itself, so it acts once. The pitch still glides towards 0 and does not jump.
        if (uint32_t(w[15]) & bit) {
            w[15] = int32_t(uint32_t(w[15]) & ~bit);
        } else {
            const float sp = float(v.dopplerSpeed);
            // With a speed of 340 and an input word of 3400, kk is 34 + 340 = 374 and the ratio
            // about 0.91. That is about -83 mB, or -165 after the factor, which maps the 602 mB of
            // a doubling to about 1200 cents.
            const float kk = float(src1 ? w[13] : w[14]) / 100.0f + sp;
            const float r = kk <= 0.0f ? 1.0f : sp / kk;
            // A ratio above 1 does not fit in 15 bits, so its inverse is converted and the sign of
            // the factor turned round.
            if (r > 1.0f)
                target = int32_t(double(LinearToMillibels(int32_t(32767.0f / r))) * -1.993156909942627);
            else
                target = int32_t(double(LinearToMillibels(r >= 1.0f ? 32767 : (r > 0.0f ? int32_t(r * 32767.0f) : 0))) *
                                 1.993156909942627);
        }
        s.lastDistance = distance;
        // Moves a fifth of the way each frame, whatever the frame's length: towards 100 it goes 0,
        // 20, 36. Truncation stops it once it is less than 5 away.
        s.pitch = s.pitch + int32_t(float(target - s.pitch) * 0.2f);
    }

    // Brings a fraction into 0..32767. A NaN fails both comparisons and gives 0.
    static int32_t Unit(float u) { return u >= 1.0f ? 32767 : (u > 0.0f ? int32_t(u * 32767.0f) : 0); }

    void Event(const nrtools::EventMixDesc& c, int e, int j, MixPlainEvent& s, float ms)
    {
        const int32_t trig = Read(Inst(c.trigger, j), false);
        // Idle and untriggered, the event rests at its neutral output: silence for a gain event, 0
        // mB for one that only shifts a level.
        if (s.stage == 0 && trig == 0) {
            s = MixPlainEvent{};
            s.out = c.gain ? -10000 : 0;
            return;
        }
        s.t += ms;
        uint32_t at = c.attack, hd = c.hold, rl = c.release;
        // Envelopes 0, 1 and 2 treat these zero times as one tick. Envelope 3 keeps its zeros,
        // which is why the divisions below check for a stage without length.
        if (c.envelope == 0 || c.envelope == 2) {
            at = at ? at : 1, rl = rl ? rl : 1;
        } else if (c.envelope == 1) {
            at = at ? at : 1, hd = hd ? hd : 1, rl = rl ? rl : 1;
        }
        // Times are counted in sixtieths of a second, so an attack of 60 is 1000 ms.
        const float A = float(at) * 16.666669845581055f, H = float(hd) * 16.666669845581055f;
        const float D = float(c.decay) * 16.666669845581055f, R = float(rl) * 16.666669845581055f;
        const int32_t S = std::min<int32_t>(int32_t(c.sustain), 0x7FFF);
        // Without the gate, a trigger that drops does not cut the envelope short. Retriggering
        // takes effect only in the release stage.
        const bool gated = c.gate, released = gated && trig == 0, retrig = c.retrigger && trig != 0;
        // If the stage has no time left after its entry point, this returns the elapsed
        // milliseconds instead of dividing by zero, and Unit clamps them.
        auto p = [&](float end) { return end - s.startTime > 0.0f ? (s.t - s.startTime) / (end - s.startTime) : s.t - s.startTime; };
        auto go = [&](int stage, float t, int32_t start) { s.stage = stage, s.t = t, s.startTime = t, s.start = start; };
        // Rises from the entry level to full, so a retriggered attack carries on from the current
        // level without a drop.
        auto rise = [&]() { return s.start + int32_t(float(EvalMixCurve(int32_t(c.attackCurve), Unit(p(A)))) / 32767.0f * float(0x7FFF - s.start)); };
        const int type = int(c.envelope);
        // One frame may pass through several stages. The limit is needed because a held trigger
        // with retrigger can swing between the end of the attack and the start of the release at
        // the same instant. Envelopes 2 and 4 skip the loop and stay at level 0.
        for (int step = 0; step < 8 && (type == 0 || type == 1 || type == 3); ++step) {
            if (s.stage == 0)
                s.stage = 1;
            bool again = false;
            if (type == 0) {
                if (s.stage == 1) {
                    if (A > s.t) {
                        s.level = rise();
                    } else {
                        // Time left over from the attack is dropped, so even after a very long
                        // frame the release starts at 0.
                        go(4, 0, 0x7FFF);
                        again = true;
                    }
                } else if (R > s.t) {
                    if (retrig) {
                        // Mirrors the position in the release onto the attack. With A = 100, R =
                        // 200 and t = 50, the attack resumes at 150 x 100 / 200 = 75 ms. The
                        // 16.666 check catches only a zero length, since one tick is slightly
                        // longer.
                        go(1, R < 16.666f ? A : (R - s.t) * A / R, s.level);
                        again = true;
                    } else {
                        // Here the curve gives the part taken away from the start level, computed
                        // in integers. The other envelopes use it as the part kept, in floats, so
                        // the two formulas cannot be merged.
                        s.level = s.start - int32_t(int64_t(s.start) * EvalMixCurve(int32_t(c.releaseCurve), Unit(1.0f - p(R))) / 32767);
                    }
                } else {
                    s.stage = 0, s.t = 0, s.startTime = 0, s.start = 0, s.level = 0;
                }
            } else if (s.stage == 1) {
                if (released) {
                    // Releasing early skips part of the release. With A = 100, R = 200 and t = 25,
                    // it begins at 75 x 200 / 100 = 150 ms, leaving 50 ms to fall from the current
                    // level.
                    go(4, A < 16.666f ? R : (A - s.t) * R / A, s.level);
                    again = true;
                } else if (A > s.t) {
                    s.level = (type == 1 ? A == 0.0f : A <= 16.666f) ? 0x7FFF : rise();
                } else {
                    // Envelope 1 has no decay and goes straight to the hold at full level.
                    go(type == 1 ? 3 : 2, 0, 0x7FFF);
                    again = true;
                }
            } else if (s.stage == 2 && type == 3) {
                if (released) {
                    go(4, D <= 0.0f ? R : (D - s.t) * R / D, s.level);
                    again = true;
                } else if (s.t <= D) {
                    const float k = float(EvalMixCurve(int32_t(c.decayCurve), Unit(1.0f - p(D)))) / 32767.0f;
                    s.level = s.start + int32_t(float(S - s.start) * (1.0f - k));
                } else {
                    go(3, 0, S);
                    again = true;
                }
            } else if (s.stage == 3) {
                const int32_t held = type == 1 ? 0x7FFF : S;
                // A gated event holds until its trigger drops, an ungated one until the hold time
                // has passed.
                if (released || (!gated && s.t > H)) {
                    go(4, 0, held);
                    again = true;
                } else {
                    s.level = held;
                    if (gated)
                        s.t = 0;
                }
            } else if (s.t >= R) {
                // Back to idle. If the trigger is still up, the next frame starts a new attack
                // even without the retrigger option.
                s.stage = 0, s.t = 0, s.startTime = 0, s.start = 0, s.level = 0;
            } else if (retrig) {
                go(1, R < 16.666f ? A : (R - s.t) * A / R, s.level);
                again = true;
            } else {
                const float k = float(EvalMixCurve(int32_t(c.releaseCurve), Unit(1.0f - p(R)))) / 32767.0f;
                s.level = s.start - int32_t((1.0f - k) * float(s.start));
            }
            if (!again)
                break;
        }
        // With a range of 0 or less, level 0 gives about 0 mB and full level about the range. A
        // positive range runs from about 0 up to the range. A gain event ignores the range and
        // converts its level directly.
        const int64_t L = s.level, rf = RangeFactor(c.range);
        int32_t out;
        if (c.gain)
            out = LinearToMillibels(Sat(L));
        else if (c.range <= 0)
            out = LinearToMillibels(Sat(0x7FFF - ((rf * L) >> 15)));
        else
            out = Sat(int64_t(LinearToMillibels(Sat(((rf * L) >> 15) - rf + 0x7FFF))) + c.range);
        if (!c.scaleInputs.empty()) {
            std::vector<uint32_t> expanded;
            for (uint32_t r : c.scaleInputs)
                for (uint32_t x : Refs(r, e, j))
                    expanded.push_back(x);
            // If the references reach no instance at all, the output must stay untouched. Scaling
            // by the neutral 0x7FFF would still round, turning 600 into 599.
            if (!expanded.empty()) {
                const int64_t sc = Scale(c.scaleInputs, e, j);
                // A gain event is scaled as a linear level and converted back, so a scale of 0
                // silences it. For the others, a scale of 0 brings the mB shift to 0.
                out = c.gain ? LinearToMillibels(Sat((sc * MillibelsToLinear(out)) >> 15)) : Sat((sc * out) >> 15);
            }
        }
        s.out = out;
    }

    void Outputs(const nrtools::MasterMixDesc& m, int e, int j, MixPlainInstance& in, size_t r)
    {
        std::vector<uint32_t>& b = blocks[size_t(in.masterBlock[r])];
        // Each slot is half a word and the other half is kept: slot 5 is the upper half of word 2.
        // Negative values are stored in 16-bit two's complement, so -10000 becomes 0xD8F0.
        auto put = [&](uint32_t slot, int32_t value) {
            const uint32_t half = uint32_t(value) & 0xFFFF;
            uint32_t& word = b[slot / 2];
            word = (slot & 1) ? ((word & 0xFFFFu) | half << 16) : ((word & 0xFFFF0000u) | half);
        };
        const int v = int(m.valueType);
        // A block that is not ready gets only its first output, set to a resting value for its
        // type. Its other slots keep what they held.
        if ((b[15] & 1) == 0) {
            if (!m.outputs.empty())
                put(m.outputs[0].slot, v == 1 ? 0 : (v == 2 ? 25000 : -10000));
            return;
        }
        std::vector<const MixPlainState3D*> channels;
        // A missing 3-D control takes a silent place in the channel list. Skipping it would shift
        // the channel numbers of the controls after it.
        static const MixPlainState3D silent = [] {
            MixPlainState3D s;
            s.attenuation = -10000, s.linear = 0;
            return s;
        }();
        for (uint32_t ref : m.inputs)
            if ((ref >> 29) == 4)
                for (uint32_t x : Refs(ref, e, j)) {
                    MixPlainInstance* t = At(x);
                    const size_t i = x & 0xFF;
                    channels.push_back(t != nullptr && i < t->d3.size() ? &t->d3[i] : &silent);
                }
        const int64_t level = in.master[r];
        auto lim = [](int64_t x, int64_t lo, int64_t hi) { return int32_t(std::min(std::max(x, lo), hi)); };
        for (const nrtools::MixOutputDesc& o : m.outputs) {
            int32_t value;
            if (o.channel < channels.size()) {
                const MixPlainState3D& x = *channels[o.channel];
                // An angle output passes the 3-D control's raw angle on, without offset or level.
                if (o.angle)
                    value = x.angle;
                else if (v == 0 || v == 4)
                    value = MillibelsToLinear(lim(o.offset + x.attenuation + level, -10000, 0));
                else if (v == 1)
                    value = lim(o.offset + x.pitch + level, -4800, 2400);
                else if (v == 2)
                    value = int32_t(25000.0f * CentsToRatio(lim(o.offset + level, -10000, 0)));
                else
                    value = int32_t(level);
            } else {
                // Without a matching channel only the offset and the master's level count, and the
                // angle setting is ignored. For type 2, 0 or more gives 25000 and -1200 gives
                // about half of that.
                const int64_t x = o.offset + level;
                if (v == 0 || v == 4)
                    value = MillibelsToLinear(lim(x, -10000, 0));
                else if (v == 1)
                    value = lim(x, -4800, 2400);
                else if (v == 2)
                    value = int32_t(25000.0f * CentsToRatio(lim(x, -10000, 0)));
                else
                    value = lim(x, 0, 25000);
            }
            put(o.slot, value);
        }
    }

    // Held by reference, so the description must outlive the evaluator.
    const nrtools::MixMapDesc& desc;
    std::vector<int> instances;
    std::vector<std::vector<MixPlainInstance>> state;
    std::map<uint32_t, std::vector<int32_t>> inputs;
    std::vector<std::vector<uint32_t>> blocks;
    std::map<uint32_t, int> firstBlock;
    int currentMode = 0, previousMode = 0;
};

// ---- random maps ----

struct MixRandomMaps {
    std::mt19937 rng;
    explicit MixRandomMaps(uint32_t seed) : rng(seed) {}
    // Returns 0 to n - 1, and 0 for an empty range without drawing. Every draw moves the one
    // generator, so adding or removing a call changes all later maps and inputs of a seed.
    uint32_t U(uint32_t n) { return n == 0 ? 0 : uint32_t(rng() % n); }
    int16_t Range() { return int16_t(int(U(6000)) - 3000); }

    uint32_t InputRef(uint32_t entries)
    {
        // A few objects and controllers per slot, so references meet.
        return MixInputRef(2 + U(2), U(entries), U(3) == 0 ? U(3) : 0, 1 + U(3), U(16));
    }
    uint32_t Ref(uint32_t entries, bool channel)
    {
        // One reference in ten gets kind 6 or 7, which no element has. The index below runs to 4,
        // past the end of every list, so missing elements come up too.
        const uint32_t kind = U(10) == 0 ? 6 + U(2) : U(6);
        if (kind == 2 || kind == 3)
            return InputRef(entries);
        const uint32_t entry = U(entries + 1); // sometimes beyond the table
        const uint32_t instance = U(4) == 0 ? U(4) : 0;
        (void)channel;
        return MixElementRef(kind, entry, instance, U(5), U(2) == 0);
    }
    nrtools::MixMapDesc Map(uint32_t entries)
    {
        nrtools::MixMapDesc d;
        d.key = rng();
        d.entries.resize(entries);
        for (uint32_t e = 0; e < entries; ++e) {
            nrtools::MixEntryDesc& en = d.entries[e];
            en.present = U(6) != 0;
            for (uint32_t i = 0, n = U(5); i < n; ++i) {
                nrtools::MixCtlDesc c;
                c.curveInput = U(3) == 0 ? Ref(entries, false) : InputRef(entries);
                // Types 10 and 11 lie beyond the defined curves and evaluate to 0.
                c.curveType = U(12);
                c.range = Range();
                for (uint32_t k = 0, m = U(4); k < m; ++k)
                    c.scaleInputs.push_back(U(2) ? InputRef(entries) : Ref(entries, false));
                en.mixControls.push_back(c);
            }
            for (uint32_t i = 0, n = U(4); i < n; ++i) {
                nrtools::Mix3DDesc c;
                c.controller = MixInputRef(3, U(entries), 0, 1 + U(3), 0);
                for (uint32_t k = 0, m = 1 + U(3); k < m; ++k) {
                    nrtools::Mix3DVariantDesc v;
                    // The first variant may have mode 1, so some controls have no mode 0 to fall
                    // back on and must keep their current variant.
                    v.mode = k == 0 ? U(2) : U(4);
                    v.distanceSource = U(3);
                    v.angleSource = U(3);
                    for (int q = 0; q < 4; ++q) {
                        v.quadrantCurves[q] = U(11);
                        v.bandMin[q] = U(3) == 0 ? 0 : U(300);
                        // One band in five has equal limits, to reach the empty-band case.
                        v.bandMax[q] = U(5) == 0 ? v.bandMin[q] : v.bandMin[q] + U(2000);
                    }
                    v.dopplerSpeed = U(2) ? 0 : 1 + U(1000);
                    c.variants.push_back(v);
                }
                en.controls3D.push_back(c);
            }
            for (uint32_t i = 0, n = U(4); i < n; ++i) {
                nrtools::SubMixDesc c;
                c.entry = e;
                c.floor = -1 - int32_t(U(12000));
                c.ceiling = U(3) ? 0 : U(2000);
                for (uint32_t k = 0, m = U(5); k < m; ++k)
                    c.inputs.push_back(Ref(entries, true));
                en.subMixes.push_back(c);
            }
            for (uint32_t i = 0, n = U(5); i < n; ++i) {
                nrtools::MasterMixDesc c;
                c.entry = e;
                c.base = int16_t(int(U(4000)) - 3000);
                // Repeating the previous master's target makes neighbouring masters share one
                // output block. The mask clears the word number, since a target names a whole
                // block.
                c.target = U(3) == 0 && !en.masters.empty() ? en.masters.back().target : InputRef(entries) & 0xE0FFFFF0u;
                for (uint32_t k = 0, m = U(5); k < m; ++k)
                    c.inputs.push_back(U(3) == 0 ? MixElementRef(4, U(entries), 0, U(4)) : Ref(entries, true));
                c.valueType = U(5);
                // Slots run to 31, so outputs can overwrite one another and even the ready word.
                for (uint32_t k = 0, m = U(6); k < m; ++k)
                    c.outputs.push_back({int16_t(int(U(3000)) - 1500), U(3), U(32), U(8) == 0});
                en.masters.push_back(c);
            }
            for (uint32_t i = 0, n = U(4); i < n; ++i) {
                nrtools::EventMixDesc c;
                c.envelope = U(5);
                c.gate = U(2), c.gain = U(2), c.retrigger = U(2);
                c.range = Range();
                c.trigger = U(4) == 0 ? Ref(entries, false) : InputRef(entries);
                c.attack = U(4) == 0 ? 0 : U(60), c.attackCurve = U(10);
                c.hold = U(3) == 0 ? 0 : U(60);
                c.decay = U(3) == 0 ? 0 : U(60), c.decayCurve = U(10);
                c.release = U(4) == 0 ? 0 : U(60), c.releaseCurve = U(10);
                // Reaches past 0x7FFF on purpose of range: sustain values up to 0x8FFF exercise
                // the cap.
                c.sustain = U(0x9000);
                for (uint32_t k = 0, m = U(3); k < m; ++k)
                    c.scaleInputs.push_back(U(2) ? InputRef(entries) : Ref(entries, false));
                en.events.push_back(c);
            }
            if (!en.present)
                en = nrtools::MixEntryDesc{false, {}, {}, {}, {}, {}};
        }
        return d;
    }
    int32_t Input(int word)
    {
        switch (U(8)) {
        case 0: return int32_t(rng()); // anything a script could write
        case 1: return 0;
        case 2: return 0x7FFF;
        default:
            // The ready bit is up half the time, and each Doppler reset flag a quarter of the
            // time.
            if (word == 15)
                return int32_t(U(2) | (U(4) == 0 ? 0x40000000u : 0u) | (U(4) == 0 ? 0x80000000u : 0u));
            if (word <= 1)
                return int32_t(U(250000));
            // Speeds run from -400 to just under 400 after the division by 100, enough to bring
            // the Doppler divisor to zero or below.
            if (word >= 13)
                return int32_t(U(80000)) - 40000;
            return int32_t(U(0x10000));
        }
    }
};

} // namespace

TEST(MixMapRandom, EveryOutputBlockEqualsThePlainEvaluator)
{
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        MixRandomMaps gen(seed);
        const uint32_t entries = 1 + gen.U(9);
        const nrtools::MixMapDesc written = gen.Map(entries);
        const std::vector<uint8_t> bytes = nrtools::WriteMixMap(written);
        nrtools::MixMapDesc desc;
        ASSERT_TRUE(nrtools::ReadMixMap(bytes, &desc));
        // The evaluator works from the description read back, so this check ties it to the one
        // that was generated.
        ASSERT_TRUE(desc == written) << seed;
        MixRandomOwner owner;
        // Must be filled before Init and before the evaluator is built, as both take their
        // instance counts from it. Zero is among the counts.
        for (uint32_t e = 0; e < entries; ++e)
            owner.counts[e] = int(gen.U(4));
        SKDMixMap map;
        std::string error;
        ASSERT_TRUE(map.Init(bytes.data(), bytes.size(), &owner, &error)) << seed << ": " << error;
        MixPlainEvaluator plain(desc, owner.counts);

        // A zero step must leave the times standing, and 250 ms is longer than many of the
        // generated stages.
        const float dts[] = {0.0f, 1.0f / 60.0f, 1.0f / 30.0f, 0.1f, 0.25f};
        int mode = 0;
        for (int frame = 0; frame < 240; ++frame) {
            // New inputs for some objects and controllers; ready words of some blocks.
            for (size_t i = 0; i < map.IOCount(); ++i) {
                DMixIO* io = map.IOAt(i);
                if (io->input != nullptr && gen.U(3) == 0)
                    for (int w = 0; w < 16; ++w) {
                        if (gen.U(2) == 0)
                            continue;
                        const int32_t v = gen.Input(w);
                        // The same value goes to the mixer's block and to the evaluator's copy;
                        // writing only one would make the two sides drift apart.
                        io->input[w] = v;
                        plain.InputBlock(io->id)[size_t(w)] = v;
                    }
                if (io->output != nullptr && gen.U(10) == 0) {
                    const uint32_t ready = gen.U(4) != 0;
                    io->output[15] = ready;
                    // Blocks with the same id can exist more than once, and the IO's ready word
                    // belongs to the first of them.
                    auto first = plain.firstBlock.find(io->id);
                    ASSERT_NE(first, plain.firstBlock.end());
                    plain.blocks[size_t(first->second)][15] = ready;
                }
            }
            if (gen.U(20) == 0)
                mode = int(gen.U(4));
            const float dt = dts[gen.U(5)];
            map.Process(dt, mode);
            plain.Frame(dt, mode);

            for (size_t e = 0; e < desc.entries.size(); ++e)
                for (int j = 0; j < map.InstanceCount(int(e)); ++j)
                    for (size_t r = 0; r < desc.entries[e].masters.size(); ++r) {
                        const SKDMixMap::MasterMix* m = map.FindMaster(int(e), j, int(r));
                        ASSERT_NE(m, nullptr);
                        const std::vector<uint32_t>& expected =
                            plain.blocks[size_t(plain.state[e][size_t(j)].masterBlock[r])];
                        for (int w = 0; w < 16; ++w) {
                            // Compares whole words exactly, without tolerance. Event stages and
                            // pitch carry over from frame to frame, so one wrong rounding could
                            // grow into a larger difference later.
                            ASSERT_EQ(m->block[w], expected[size_t(w)])
                                << "seed " << seed << " frame " << frame << " entry " << e << " instance " << j
                                << " master " << r << " word " << w;
                        }
                    }
            // The input blocks, where the 3-D controls clear their Doppler reset flags.
            for (size_t i = 0; i < map.IOCount(); ++i) {
                DMixIO* io = map.IOAt(i);
                if (io->input == nullptr)
                    continue;
                for (int w = 0; w < 16; ++w) {
                    ASSERT_EQ(io->input[w], plain.InputBlock(io->id)[size_t(w)]) << seed << " " << frame;
                }
            }
        }
    }
}
