// Seeded random mix graphs rendered offline by the core, compared frame by frame with a
// double-precision evaluator of the same graph written from the routing rules alone.
#include "AudioTestSupport.h"

#include "packages/audiocore/MixPrimitives.h"
#include "packages/audiocore/plugins/Channels.h"
#include "packages/audiocore/plugins/Dac.h"
#include "packages/audiocore/plugins/Gain.h"
#include "packages/audiocore/plugins/RecordingSource.h"
#include "packages/audiocore/plugins/SubMix.h"

#include <algorithm>
#include <deque>
#include <map>
#include <random>

namespace audiotest {
namespace {

// Builds a random graph of sources, sub-mix bins and a master from a seed, mixes it offline, and
// compares what a probe in the master chain receives with a reference evaluated in doubles. Build
// creates each core voice together with a RefVoice, and a RefBin stands for each sub-mix; Render
// then advances both sides one frame at a time. The reference carries state between frames (bin
// buffers, previous gains, primed counts), so frames must be evaluated in sequence from 0. The
// test renders each seed twice, with SSE off and then on where available, and requires equal
// floats.
constexpr int kFrames = 12;
constexpr int N = kFrameSamples;
using Signal = std::vector<std::vector<double>>; // channel -> 256 samples

// ---- the reference rules ----

// Rechannel between standard layouts (outputs not named stay silent).
Signal RefRechannel(const Signal& in, int o)
{
    const int b = int(in.size());
    Signal out(o, std::vector<double>(N, 0.0));
    if (b == o)
        return in;
    // Accumulates instead of assigning, so several inputs can fold into one output. Nothing is
    // clamped: 4 to 1 with 0.5 on each input gives 2.0.
    auto add = [&](int oc, int ic, double g) {
        for (int i = 0; i < N; ++i)
            out[oc][i] += g * in[ic][i];
    };
    // Widened from the float, so the reference multiplies by the rounded 0.7070000171661377 and
    // not by a more exact 0.707 that single-precision code cannot hold.
    const double k = double(0.707f);
    // Folding down from 6 drops input 5. Input 1 goes to outputs 0 and 1 at k for 2 or 4 outputs,
    // but at full level into mono; 6 to 2 gives out 0 = in 0 + k * in 1 + in 3.
    if (b == 1 && (o == 2 || o == 4)) add(0, 0, k), add(1, 0, k);
    else if (b == 1 && o == 6) add(1, 0, 1);
    else if (b == 2 && o == 1) add(0, 0, 1), add(0, 1, 1);
    else if (b == 2 && o == 4) add(0, 0, 1), add(1, 1, 1);
    else if (b == 2 && o == 6) add(0, 0, 1), add(2, 1, 1);
    else if (b == 4 && o == 1) for (int c = 0; c < 4; ++c) add(0, c, 1);
    else if (b == 4 && o == 2) add(0, 0, 1), add(0, 2, 1), add(1, 1, 1), add(1, 3, 1);
    else if (b == 4 && o == 6) add(0, 0, 1), add(2, 1, 1), add(3, 2, 1), add(4, 3, 1);
    else if (b == 6 && o == 1) for (int c = 0; c < 5; ++c) add(0, c, 1);
    else if (b == 6 && o == 2) add(0, 0, 1), add(0, 1, k), add(0, 3, 1), add(1, 2, 1), add(1, 1, k), add(1, 4, 1);
    else if (b == 6 && o == 4) add(0, 0, 1), add(0, 1, k), add(1, 2, 1), add(1, 1, k), add(2, 3, 1), add(3, 4, 1);
    return out;
}

// The Send's matrix: (output, input, factor) entries for S -> D.
std::vector<std::tuple<int, int, double>> RefSendMatrix(int s, int d)
{
    const double k = double(0.7070000171661377f);
    // All 16 pairs of the counts Layout can return are listed. An unlisted pair makes at() throw,
    // whereas RefRechannel would return silence, so a new layout needs entries in both.
    std::map<std::pair<int, int>, std::vector<std::tuple<int, int, double>>> m = {
        {{1, 1}, {{0, 0, 1}}},
        {{1, 2}, {{0, 0, k}, {1, 0, k}}},
        {{1, 4}, {{0, 0, k}, {1, 0, k}}},
        {{1, 6}, {{1, 0, 1}}},
        {{2, 1}, {{0, 0, 1}, {0, 1, 1}}},
        {{2, 2}, {{0, 0, 1}, {1, 1, 1}}},
        {{2, 4}, {{0, 0, 1}, {1, 1, 1}}},
        {{2, 6}, {{0, 0, 1}, {2, 1, 1}}},
        {{4, 1}, {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {0, 3, 1}}},
        {{4, 2}, {{0, 0, 1}, {1, 1, 1}, {0, 2, 1}, {1, 3, 1}}},
        {{4, 4}, {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}}},
        {{4, 6}, {{0, 0, 1}, {2, 1, 1}, {3, 2, 1}, {4, 3, 1}}},
        {{6, 1}, {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}}},
        {{6, 2}, {{0, 0, 1}, {0, 1, k}, {0, 3, 1}, {1, 2, 1}, {1, 1, k}, {1, 4, 1}}},
        {{6, 4}, {{0, 0, 1}, {0, 1, k}, {1, 2, 1}, {1, 1, k}, {2, 3, 1}, {3, 4, 1}}},
        {{6, 6}, {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {4, 4, 1}, {5, 5, 1}}},
    };
    return m.at({s, d});
}

// The scripted gain of one plug-in. Render sends the changes to the core and ValueAt gives the
// same values to the reference; previous is the gain reached by the last evaluated frame, where
// the next ramp starts.
struct GainTrack {
    bool present = false;
    std::map<int, float> changes; // frame -> new value (set before that frame)
    float initial = 1.0f;
    double previous = 1.0;
    float ValueAt(int frame) const
    {
        float v = initial;
        // The map iterates in ascending frame order, so the last match is the latest change. With
        // changes {5: 0.4}, frame 4 still yields the initial 1.0 and frame 5 yields 0.4.
        for (auto& [f, g] : changes)
            if (f <= frame)
                v = g;
        return v;
    }
};

struct Bin;

// One voice as the reference sees it, plus the handles needed to drive its counterpart in the
// core. A Mix voice reads from bin and writes to target; a Source has no bin and reads samples.
struct RefVoice {
    enum Kind { Source, Mix } kind = Source;
    int order = 0;
    int creation = 0;
    int bin = -1;          // for Mix voices: the bin it reads
    // source
    std::vector<float> samples; // channel-major
    int channels = 1;
    int perPass = 256;
    int rechannelTo = 0;   // 0: no Rechannel
    GainTrack gain;
    // sink
    bool route = false;
    int target = -1;       // bin index; -1 for the master's own voice
    GainTrack sendGain;
    int routeSource = 0, routeTarget = 0, routeCount = 0;
    // Either 0, before the first run and after a skipped frame, or plugIns once the chain has run.
    // A plug-in whose index lies above it starts at its current gain without a ramp.
    int primed = 0;
    int plugIns = 0;
    // the core's objects
    Voice* voice = nullptr;
    PlugIn** instances = nullptr;
    int gainIndex = -1, sinkIndex = -1;
};

struct RefBin {
    int channels = 6;
    Signal buffer;
    // Counts the sinks that wrote since the bin was last read. Zero means its voice is skipped,
    // which differs from having inputs that happen to be silent.
    int inputs = 0;
    PlugIn* instance = nullptr;
};

class GraphRenderTest : public AudioCoreTest {
protected:
    void SetUp() override
    {
        // Set before the base class creates the system and cleared after it is torn down, so the
        // setting covers the system's whole life.
        SetDacThreadlessForTest(true);
        AudioCoreTest::SetUp();
        PlugInRegistry* r = system->GetPlugInRegistry();
        r->RegisterBuiltIns();
        r->Register(&gRecordingSourceDescriptor);
    }
    void TearDown() override
    {
        AudioCoreTest::TearDown();
        SetDacThreadlessForTest(false);
    }

    static int Layout(std::mt19937& rng)
    {
        static const int k[4] = {1, 2, 4, 6};
        return k[rng() % 4];
    }

    void Build(uint32_t seed)
    {
        // Every random choice comes from this one generator, so a seed names one graph. Adding,
        // removing or reordering a draw changes the graphs of all seeds.
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        std::uniform_real_distribution<float> g(0.0f, 2.0f);
        int creation = 0;
        // Bins: 0 is the master (6 channels); then up to three more.
        bins.assign(1 + rng() % 4, RefBin());
        for (size_t b = 1; b < bins.size(); ++b)
            bins[b].channels = Layout(rng);
        // The master voice: SubMix -> probe -> Dac.
        {
            RefVoice v;
            v.kind = RefVoice::Mix;
            // The other voices draw orders from 0 to 199, so the master runs last and hears what
            // was sent to it in the same frame.
            v.order = 255;
            v.bin = 0;
            v.creation = creation++;
            v.plugIns = 3;
            const char* name = "Master";
            ProbeScript* pp = &probe;
            PlugInSpec specs[3] = {{&name, &gSubMixDescriptor, 6}, {&pp, &gProbeDescriptor, 6}, {nullptr, &gDacDescriptor, 0}};
            v.voice = Voice::Create(255, 3, specs, &v.instances, system);
            ASSERT_NE(v.voice, nullptr);
            bins[0].instance = v.instances[0];
            dac = v.instances[2];
            voices.push_back(std::move(v));
        }
        // The other bins' voices: SubMix -> [Gain] -> Send into the master, any mix order.
        for (size_t b = 1; b < bins.size(); ++b) {
            RefVoice v;
            v.kind = RefVoice::Mix;
            v.order = int(rng() % 200);
            v.bin = int(b);
            v.creation = creation++;
            v.channels = bins[b].channels;
            v.target = 0;
            std::vector<PlugInSpec> specs;
            static const char* kNames[4] = {"", "Bin1", "Bin2", "Bin3"};
            specs.push_back({&kNames[b], &gSubMixDescriptor, uint8_t(v.channels)});
            if (rng() % 2) {
                v.gain.present = true;
                v.gainIndex = int(specs.size());
                specs.push_back({nullptr, &gGainDescriptor, uint8_t(v.channels)});
                // Changes fall on frames 1 to 11, so frame 0 runs at the initial gain and a later
                // change has a running chain to ramp in.
                v.gain.changes[1 + rng() % (kFrames - 1)] = g(rng);
            }
            v.sinkIndex = int(specs.size());
            specs.push_back({nullptr, &gSendDescriptor, uint8_t(v.channels)});
            v.sendGain.present = true;
            if (rng() % 2)
                v.sendGain.changes[1 + rng() % (kFrames - 1)] = g(rng);
            v.plugIns = int(specs.size());
            v.voice = Voice::Create(uint8_t(v.order), v.plugIns, specs.data(), &v.instances, system);
            ASSERT_NE(v.voice, nullptr);
            bins[b].instance = v.instances[0];
            voices.push_back(std::move(v));
        }
        // Sources: RecordingSource -> [Rechannel] -> [Gain] -> Send or Route into any bin.
        const int sources = 1 + int(rng() % 6);
        for (int s = 0; s < sources; ++s) {
            RefVoice v;
            v.kind = RefVoice::Source;
            v.order = int(rng() % 200);
            v.creation = creation++;
            v.channels = Layout(rng);
            // About a third of the sources deliver short passes of 1 to 200 samples. The reference
            // never looks at perPass: how the source is sliced must not alter the mix.
            v.perPass = rng() % 3 == 0 ? 1 + int(rng() % 200) : 256;
            v.samples.resize(size_t(v.channels) * kFrames * N);
            for (float& x : v.samples)
                x = u(rng);
            std::vector<PlugInSpec> specs;
            // A deque keeps existing elements in place when it grows at the end, so the addresses
            // handed to earlier voices stay valid while more sources are added.
            RecordingSourceScript* script = &scripts.emplace_back();
            // The script points at v's own sample storage and holds no copy, so samples must not
            // be resized or freed while the voice can still read it.
            script->samples = v.samples.data();
            script->channels = v.channels;
            script->length = kFrames * N;
            script->perPass = v.perPass;
            scriptPointers.push_back(script);
            specs.push_back({&scriptPointers.back(), &gRecordingSourceDescriptor, uint8_t(v.channels)});
            int signal = v.channels;
            if (rng() % 2) {
                v.rechannelTo = Layout(rng);
                signal = v.rechannelTo;
                specs.push_back({nullptr, &gRechannelDescriptor, uint8_t(signal)});
            }
            if (rng() % 2) {
                v.gain.present = true;
                v.gainIndex = int(specs.size());
                specs.push_back({nullptr, &gGainDescriptor, uint8_t(signal)});
                v.gain.changes[1 + rng() % (kFrames - 1)] = g(rng);
            }
            v.target = int(rng() % bins.size());
            v.route = rng() % 3 == 0;
            v.sinkIndex = int(specs.size());
            if (v.route) {
                // The three draws keep the routed block inside both signals. With 4 source
                // channels, 6 target channels and a count of 2, the source start lies in 0..2 and
                // the target start in 0..4.
                const int targets = std::min(bins[v.target].channels, 6);
                v.routeCount = 1 + int(rng() % std::min(signal, targets));
                v.routeSource = int(rng() % (signal - v.routeCount + 1));
                v.routeTarget = int(rng() % (targets - v.routeCount + 1));
                specs.push_back({nullptr, &gRouteDescriptor, uint8_t(signal)});
            } else {
                v.sendGain.present = true;
                if (rng() % 2)
                    v.sendGain.changes[1 + rng() % (kFrames - 1)] = g(rng);
                specs.push_back({nullptr, &gSendDescriptor, uint8_t(signal)});
            }
            v.channels = signal; // from here on: the signal's channel count at the sink
            v.plugIns = int(specs.size());
            v.voice = Voice::Create(uint8_t(v.order), v.plugIns, specs.data(), &v.instances, system);
            ASSERT_NE(v.voice, nullptr);
            // ReferenceFrame uses this count to unpack samples, so it must end as the recorded
            // layout. A mono source rechannelled to 6 keeps 1 here and 6 in rechannelTo.
            v.channels = script->channels;
            voices.push_back(std::move(v));
        }
        // Connect every sink.
        for (RefVoice& v : voices) {
            // The master ends in the Dac and has no sink to connect.
            if (v.sinkIndex < 0)
                continue;
            PlugIn* sink = v.instances[v.sinkIndex];
            if (v.route) {
#pragma pack(push, 1)
                // Packed so that the three floats follow the pointer without padding.
                struct {
                    void* subMix;
                    float source, target, count;
                } p{bins[v.target].instance, float(v.routeSource), float(v.routeTarget), float(v.routeCount)};
#pragma pack(pop)
                ASSERT_TRUE(sink->SendEvent(0, &p));
            } else {
                struct {
                    void* subMix;
                } p{bins[v.target].instance};
                ASSERT_TRUE(sink->SendEvent(EVENT_CONNECTBYPOINTER, &p));
            }
        }
        // Starting offline comes after all connections are made; from here Render asks for each
        // frame explicitly.
        DacStart2Params start{float(STARTMODE_OFFLINE)};
        dac->SendEvent(EVENT_START2, &start);
    }

    // The order the mixer must run the voices: ascending mix order, newest first among equals.
    std::vector<RefVoice*> Order()
    {
        std::vector<RefVoice*> order;
        for (RefVoice& v : voices)
            order.push_back(&v);
        // Creation numbers are unique, so the comparison leaves no ties. The pointers refer into
        // voices, which must not grow while the list is in use.
        std::stable_sort(order.begin(), order.end(), [](RefVoice* a, RefVoice* b) {
            return a->order != b->order ? a->order < b->order : a->creation > b->creation;
        });
        return order;
    }

    static void ApplyGain(Signal& s, GainTrack& t, int frame, bool restart)
    {
        const double gain = t.ValueAt(frame);
        if (restart)
            t.previous = gain;
        // The ramp covers the first 64 samples and the rest of the frame holds the target. From
        // 1.0 to 0.36 the step is -0.01: sample 0 is scaled by 1.0, sample 63 by 0.37 and sample
        // 64 onward by 0.36.
        const double step = (gain - t.previous) / 64.0;
        for (auto& ch : s)
            for (int i = 0; i < N; ++i)
                ch[i] *= i < 64 ? t.previous + i * step : gain;
        t.previous = gain;
    }

    void SinkInto(RefVoice& v, const Signal& s, int frame, bool restart)
    {
        RefBin& bin = bins[v.target];
        // Counted even if the written samples are all zero, because the bin's voice is skipped on
        // the absence of inputs and not on silence.
        bin.inputs++;
        if (v.route) {
            // A route adds a contiguous block of channels at unity, with neither matrix nor gain.
            for (int i = 0; i < v.routeCount; ++i)
                for (int n = 0; n < N; ++n)
                    bin.buffer[v.routeTarget + i][n] += s[v.routeSource + i][n];
            return;
        }
        const double gain = v.sendGain.ValueAt(frame);
        if (restart)
            v.sendGain.previous = gain;
        const double from = v.sendGain.previous;
        // Unlike ApplyGain, this divides by 65 and holds after 64 steps, so the frame stops one
        // step short of the target. From 1.0 to 0.35 the step is -0.01, samples 64 to 255 use
        // 0.36, and the next frame starts at 0.35.
        const double step = gain == from ? 0.0 : (gain - from) / 65.0;
        for (auto [o, in, k] : RefSendMatrix(int(s.size()), bin.channels))
            for (int n = 0; n < N; ++n)
                bin.buffer[o][n] += s[in][n] * k * (from + (n < 64 ? n : 64) * step);
        v.sendGain.previous = gain;
    }

    // One frame of the graph; the master's six channels, or nothing when its chain is skipped.
    std::optional<Signal> ReferenceFrame(int frame)
    {
        std::optional<Signal> master;
        // Running in mixer order decides latency. A voice that runs before a bin's own voice is
        // heard through it in this frame; one that runs after it leaves its signal in the buffer
        // until the next frame.
        for (RefVoice* v : Order()) {
            Signal s;
            int restartFrom = v->primed; // plug-ins above this index restart
            if (v->kind == RefVoice::Source) {
                s.assign(v->channels, std::vector<double>(N));
                for (int k = 0; k < v->channels; ++k)
                    for (int i = 0; i < N; ++i)
                        s[k][i] = v->samples[size_t(k) * kFrames * N + size_t(frame) * N + i];
                if (v->rechannelTo)
                    s = RefRechannel(s, v->rechannelTo);
            } else {
                RefBin& bin = bins[v->bin];
                if (bin.inputs == 0) {
                    v->primed = 0; // the SubMix is silent and the chain skipped
                    continue;
                }
                s = bin.buffer;
                // Emptied as soon as it is read, so that later voices in this frame start the next
                // frame's sum.
                bin.buffer.assign(bin.channels, std::vector<double>(N, 0.0));
                bin.inputs = 0;
            }
            if (v->gain.present)
                ApplyGain(s, v->gain, frame, v->gainIndex > restartFrom);
            // The master's signal is taken after its SubMix, which is where the probe sits in the
            // core's chain.
            if (v->kind == RefVoice::Mix && v->bin == 0)
                master = s;
            else
                SinkInto(*v, s, frame, v->sinkIndex > restartFrom);
            v->primed = v->plugIns;
        }
        return master;
    }

    void Render(uint32_t seed, std::vector<std::vector<std::vector<float>>>* rendered)
    {
        Build(seed);
        for (RefBin& b : bins)
            b.buffer.assign(b.channels, std::vector<double>(N, 0.0));
        for (int f = 0; f < kFrames; ++f) {
            // Attribute changes queued before frame f take effect at its frame step.
            for (RefVoice& v : voices) {
                if (v.gain.changes.count(f))
                    v.instances[v.gainIndex]->SetParameterDeferred(GAIN_ATTRIBUTE_GAIN, v.gain.changes[f]);
                if (!v.route && v.sinkIndex >= 0 && v.sendGain.changes.count(f))
                    v.instances[v.sinkIndex]->SetParameterDeferred(SEND_ATTRIBUTE_SETGAIN, v.sendGain.changes[f]);
            }
            const int callsBefore = probe.calls;
            const double streamBefore = system->streamTime;
            dac->SendEvent(EVENT_OFFLINEMIXFRAME, nullptr);
            // One offline event must advance the stream by exactly one frame.
            EXPECT_DOUBLE_EQ(system->streamTime - streamBefore, double(system->frameDuration));
            if (f == 0) {
                // The mixer's list has the order the reference runs.
                std::vector<RefVoice*> order = Order();
                ASSERT_EQ(system->VoiceCount(), order.size());
                for (size_t i = 0; i < order.size(); ++i)
                    ASSERT_EQ(system->VoiceList()[i].voice, order[i]->voice) << "seed " << seed << " position " << i;
            }
            std::optional<Signal> want = ReferenceFrame(f);
            // The probe is called only if the master chain ran, so the call count shows whether
            // the core skipped the frames the reference skips.
            ASSERT_EQ(want.has_value(), probe.calls > callsBefore) << "seed " << seed << " frame " << f;
            std::vector<std::vector<float>> got = want ? probe.channels : std::vector<std::vector<float>>{};
            if (want) {
                ASSERT_EQ(probe.channels.size(), 6u);
                for (int k = 0; k < 6; ++k)
                    for (int i = 0; i < N; ++i) {
                        double e = (*want)[k][i];
                        // The tolerance is absolute near zero and relative for loud sums: 2e-5 at
                        // 0 and 8e-5 at 3.0.
                        ASSERT_NEAR(probe.channels[k][i], e, 2e-5 * (1.0 + std::fabs(e)))
                            << "seed " << seed << " frame " << f << " channel " << k << " sample " << i;
                    }
            }
            // A skipped frame is stored as an empty entry, so the two renders must also agree on
            // which frames were skipped.
            rendered->push_back(got);
        }
        // The core's voices go first, followed by one more processed frame. Clearing voices frees
        // the samples the scripts point into, so it has to come after that.
        for (RefVoice& v : voices)
            Voice::Destroy(v.voice);
        system->ProcessFrame();
        voices.clear();
        bins.clear();
    }

    std::vector<RefVoice> voices;
    std::vector<RefBin> bins;
    std::deque<RecordingSourceScript> scripts;
    std::deque<RecordingSourceScript*> scriptPointers;
    ProbeScript probe;
    PlugIn* dac = nullptr;
};

TEST_F(GraphRenderTest, RandomGraphsMatchTheDoublePrecisionEvaluatorOnBothPaths)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::vector<std::vector<std::vector<float>>> scalar, vector;
        SetUseSse(false);
        Render(seed, &scalar);
        // An ASSERT inside Render leaves only that function, so the failure has to be picked up
        // here before the results are compared.
        if (HasFailure())
            break;
        // Without SSE support this repeats the scalar run, and the comparison then checks that
        // rendering is repeatable.
        SetUseSse(HasSse());
        Render(seed, &vector);
        if (HasFailure())
            break;
        // Both paths compute the same single-precision operations in the same order.
        ASSERT_EQ(scalar, vector) << "seed " << seed;
    }
    SetUseSse(HasSse());
}

} // namespace
} // namespace audiotest
