// A traffic car's horn heard in the sound the whole sound system mixes: the sound system with its
// real audio core, asset manager, state managers and dynamic mixer through its load stage on the
// demo's sound content (its mix map, sound events, horn patterns and the misc bank whose module
// plays the horn's tone), the output on the stepped sound clock writing a WAV file, and two cars
// through their car sound connections: the player's car (the listener's, the camera riding on it)
// and a traffic car. The sound's random stream is seeded from the game's, as at a commit. The test
// sets up each kind of meeting twelve times over, the traffic car placed beside the player's car
// (or the player's car coming the other way, or standing by as the traffic car is hit), and reads
// the horn back from the WAV's samples: the blasts of the pattern it plays, their times and
// lengths and the horn's pitch, or silence.
//
// A car alongside (facing the same way within 0.2 of the dot product, within 6 m, 20 m/s or more
// faster or slower) starts the alongside pattern one time in three, its two variants in turn; a
// car coming the other way within 6 m, 40 m/s or more apart, the oncoming pattern one time in
// three; a collision message for the traffic car harder than 0.2 the status pattern every other
// time. Just outside each bound no horn sounds in any of the twelve meetings.
#include "demo/DemoAudio.h"
#include "game/audio/CarSoundConn.h"
#include "game/audio/CarSoundPackets.h"
#include "game/audio/CarSoundState.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SoundListener.h"
#include "game/audio/SoundSystemNeighbours.h"
#include "game/audio/objects/CSTATEMGR_Base.h"
#include "game/audio/objects/CSTATE_Base.h"
#include "game/audio/objects/SndTypeInfo.h"
#include "game/audio/world/TrafficHorn.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/UCrc32.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/engine/sim/SimConnection.h"
#include "support/WavSamples.h"
#include "tests/game/audio/CarSoundSupport.h"
#include "tests/game/audio/WholeSoundSystemSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace traffichornmix {

constexpr float kMixFrame = wholesound::kFrame;

std::string gMixWav;

// One player; the game's random stream hands the sound its seed. (The car tests' neighbours answer
// the asset queue as idle, which the whole sound system's load stage must ask of its asset
// manager.)
class MixNeighbours final : public SoundSystemNeighbours {
public:
    int CountPlayers() override { return 1; }
    int GlobalRandom(int) override { return int(seed); }
    uint32_t seed = 0;
};

// How the player's car meets the traffic car (sound axes: x along the street, y across it, z up).
// The traffic car drives along +x at `trafficSpeed`; the player's car drives along x at
// `playerSpeed` (negative: the other way), `lane` metres to the side, and draws level with it;
// its nose is turned `turn` degrees off its course; `hit` posts a collision message of that
// strength for the traffic car as they draw level (0: none).
struct Meeting {
    const char* name;
    float trafficSpeed, playerSpeed, lane, turn, hit;
    uint32_t pattern; // the pattern key whose variants the horn plays, or 0: silence
};

class TrafficHornMix : public wholesound::WholeSoundSystem {
protected:
    void SetUp() override
    {
        WholeSoundSystem::SetUp();
        if (HasFatalFailure())
            return;
        gMixWav = (std::filesystem::path(::testing::TempDir()) / "nr_traffic_horn_mix.wav").string();
        previousNeighbours = SetSoundSystemNeighbours(&neighbours);
        cameras.has[0] = true;
        vehicle.fail = true;
        previousCameras = Sound::SetListenerCameraSource(&cameras);
        TrafficHornSound::ResetCounters();
        // The cars' engines stay silent and no music plays, so that what sounds at the horn's
        // pitch is the horn.
        WriteSoundContent(false);
    }
    void TearDown() override
    {
        StopSound();
        Sound::SetListenerCameraSource(previousCameras);
        SetSoundSystemNeighbours(previousNeighbours);
        TrafficHornSound::ResetCounters();
        std::filesystem::remove(gMixWav);
        WholeSoundSystem::TearDown();
    }
    // The sound system on the stepped clock (WAV frame 0 here), the two cars' connections, and
    // the load stage with the sound's random stream seeded from the game's, as at a commit.
    void StartSound(uint32_t seed)
    {
        StartSoundSystem(gMixWav);
        if (HasFatalFailure())
            return;
        player = OpenCar(SoundConn::kSoundHuman, 1);
        traffic = OpenCar(SoundConn::kSoundTraffic, 2);
        ASSERT_NE(player, nullptr);
        ASSERT_NE(traffic, nullptr);
        neighbours.seed = seed;
        LoadStage();
    }
    void StopSound()
    {
        for (Sim::Connection* c : connections)
            c->Release();
        connections.clear();
        StopSoundSystem();
    }
    CarSoundConn* OpenCar(int32_t kind, uint32_t key)
    {
        SoundConn::Pkt_Car_Open open;
        open.worldId = key;
        open.soundKind = kind;
        open.handle = 1000 + key;
        open.flag1 = 1;
        Sim::Connection* c = Sim::OpenConnection(Sim::kDomainCarSound, &vehicle, &open);
        if (c != nullptr)
            connections.push_back(c);
        auto* conn = dynamic_cast<CarSoundConn*>(c);
        if (conn != nullptr) {
            conn->Opened = true;
            conn->CarState->AssetsReady = true;
            conn->CarState->Serviced = true;
            conn->CarState->Health = 1.0f;
        }
        return conn;
    }
    // The car at `at` moving at `velocity`, its nose along `forward` (level).
    static void Place(CarSoundConn* c, const bVector3& at, const bVector3& velocity, const bVector3& forward)
    {
        QvX_CarState& s = *c->CarState;
        s.Transform.v0 = bVector4{forward.x, forward.y, 0.0f, 0.0f};
        s.Transform.v1 = bVector4{-forward.y, forward.x, 0.0f, 0.0f};
        s.Transform.v2 = bVector4{0.0f, 0.0f, 1.0f, 0.0f};
        s.Transform.v3 = bVector4{at.x, at.y, at.z, 1.0f};
        s.Velocity = velocity;
        s.Speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
        s.Serviced = true;
    }
    SFXObj_TrafficHorn* Horn() const
    {
        const CSTATEMGR_Base* m = gSoundGlobals.stateManagers[SM_TRAFFIC_CAR];
        for (CSTATE_Base* s = m != nullptr ? m->states : nullptr; s != nullptr; s = s->next)
            if (s->attached)
                for (SndBase* o = s->objects; o != nullptr; o = o->next)
                    if (auto* h = dynamic_cast<SFXObj_TrafficHorn*>(o))
                        return h;
        return nullptr;
    }

    MixNeighbours neighbours;
    // The player's view: one driving camera, on the player's car.
    carsoundtest::ScriptedCameras cameras;
    // The vehicles' side of the connections: every service is refused (no world body), the test
    // sets the car states itself.
    carsoundtest::ScriptedCar vehicle;
    SoundSystemNeighbours* previousNeighbours = nullptr;
    Sound::ListenerCameraSource* previousCameras = nullptr;
    std::vector<Sim::Connection*> connections;
    CarSoundConn* player = nullptr;
    CarSoundConn* traffic = nullptr;
};


// The horn as the WAV holds it: 10 ms windows louder than a whisper, joined into blasts (pauses
// shorter than 30 ms inside one), each with its start, length and pitch (from its zero crossings).
struct HeardBlast {
    double from, length, hz;
};
std::vector<HeardBlast> HeardBlasts(const std::vector<int16_t>& s, int channels, int rate, double from, double to)
{
    constexpr double kWindow = 0.01;
    constexpr double kLoud = 300.0; // RMS; the horn reads about 2000 at 6 m, the rest is silence
    const size_t step = size_t(double(rate) * kWindow);
    std::vector<HeardBlast> blasts;
    bool on = false;
    double start = 0.0, quietSince = 0.0;
    size_t crossings = 0, crossingsAtQuiet = 0;
    int previousSign = 0;
    for (size_t frame = size_t(from * rate); frame + step <= size_t(to * rate) && (frame + step) * size_t(channels) <= s.size();
         frame += step) {
        double energy = 0.0;
        size_t windowCrossings = 0;
        for (size_t i = frame; i < frame + step; ++i) {
            // Both channels, as a listener hears them together: a horn panned to one side counts.
            double v = 0.0;
            for (int c = 0; c < channels; ++c)
                v += double(s[i * size_t(channels) + size_t(c)]);
            v /= double(channels);
            energy += v * v;
            const int sign = v > 0 ? 1 : v < 0 ? -1 : 0;
            if (sign != 0 && previousSign != 0 && sign != previousSign)
                ++windowCrossings;
            if (sign != 0)
                previousSign = sign;
        }
        const double t = double(frame) / rate;
        const bool loud = std::sqrt(energy / double(step)) > kLoud;
        if (loud) {
            if (!on) {
                on = true;
                start = t;
                crossings = 0;
            }
            crossings += windowCrossings;
            crossingsAtQuiet = crossings;
            quietSince = t + kWindow;
        } else if (on && t + kWindow - quietSince > 0.03) {
            blasts.push_back({start, quietSince - start, double(crossingsAtQuiet) / (2.0 * (quietSince - start))});
            on = false;
        }
    }
    if (on)
        blasts.push_back({start, quietSince - start, double(crossingsAtQuiet) / (2.0 * (quietSince - start))});
    return blasts;
}

// The blasts of a pattern's steps: {start, length} of each step that sounds.
std::vector<std::pair<double, double>> PatternBlasts(uint32_t key)
{
    HornPatternData data;
    std::vector<HornStep> steps;
    std::vector<std::pair<double, double>> blasts;
    if (!data.Pattern(key, &steps))
        return blasts;
    double t = 0.0;
    for (const HornStep& step : steps) {
        if (step.on != 0)
            blasts.push_back({t, double(step.duration)});
        t += double(step.duration);
    }
    return blasts;
}

// The patterns a trigger's key plays in turn: the alongside key's two variants, the others
// themselves.
std::vector<uint32_t> PatternsInTurn(uint32_t key)
{
    if (key == SFXObj_TrafficHorn::kAlongsidePattern)
        return {Attrib::StringToKey(nrtools::kDemoHornAlongsideVariants[0]),
                Attrib::StringToKey(nrtools::kDemoHornAlongsideVariants[1])};
    return {key};
}

constexpr int kMeetings = 12;
constexpr int kApartFrames = 60;
constexpr int kMeetingFrames = 240; // 4 s: a pattern and the 2 s a horn holds after it fit in one
constexpr uint32_t kMixSeed = 0x5EED1234u;

// Sound axes: x along the street (the traffic car drives along +x), y across it, z up.
const Meeting kMeetingsTable[] = {
    {"passing 4 m off at 22 m/s faster", 8.0f, 30.0f, 4.0f, 0.0f, 0.0f, SFXObj_TrafficHorn::kAlongsidePattern},
    {"passed 4 m off by traffic 22 m/s faster", 30.0f, 8.0f, 4.0f, 0.0f, 0.0f, SFXObj_TrafficHorn::kAlongsidePattern},
    {"passing 5.5 m off", 8.0f, 30.0f, 5.5f, 0.0f, 0.0f, SFXObj_TrafficHorn::kAlongsidePattern},
    {"passing turned 30 degrees", 8.0f, 30.0f, 4.0f, 30.0f, 0.0f, SFXObj_TrafficHorn::kAlongsidePattern},
    {"passing 6.5 m off", 8.0f, 30.0f, 6.5f, 0.0f, 0.0f, 0},
    {"passing at 18 m/s faster", 8.0f, 26.0f, 4.0f, 0.0f, 0.0f, 0},
    {"passing turned 40 degrees", 8.0f, 30.0f, 4.0f, 40.0f, 0.0f, 0},
    {"coming the other way 41 m/s apart", 8.0f, -33.0f, 4.0f, 0.0f, 0.0f, SFXObj_TrafficHorn::kOncomingPattern},
    {"coming the other way 39 m/s apart", 8.0f, -31.0f, 4.0f, 0.0f, 0.0f, 0},
    {"standing by, hit at 0.5", 0.0f, 0.0f, 8.0f, 0.0f, 0.5f, SFXObj_TrafficHorn::kStatusPattern},
    {"standing by, hit at 0.2", 0.0f, 0.0f, 8.0f, 0.0f, 0.2f, 0},
};

TEST_F(TrafficHornMix, EachMeetingHonksItsPatternOrStaysSilentAsItsBoundsSay)
{
    StartSound(kMixSeed);
    if (HasFatalFailure())
        return;
    auto apart = [&] {
        // The cars 100 m apart, standing: the horn lets go of any pattern it still holds.
        for (int i = 0; i < kApartFrames; ++i) {
            Place(player, {-100.0f, 0.0f, 0.0f}, {0, 0, 0}, {1, 0, 0});
            Place(traffic, {0.0f, 4.0f, 0.0f}, {0, 0, 0}, {1, 0, 0});
            cameras.cameras[0].position = bVector3{-100.0f, 0.0f, 1.2f};
            cameras.cameras[0].velocity = bVector3{0, 0, 0};
            Frame();
        }
    };
    // The horn's bank loads and its event starts.
    apart();
    apart();
    ASSERT_NE(Horn(), nullptr) << "the traffic car's state carries its horn";

    // Each meeting: the cars draw level 0.75 s in, the player's car `lane` metres to the side,
    // and drive on.
    struct Span {
        const Meeting* meeting;
        int firstFrame;
    };
    std::vector<Span> spans;
    for (const Meeting& m : kMeetingsTable) {
        apart();
        const float closing = m.playerSpeed - m.trafficSpeed;
        const float radians = m.turn * 3.14159265f / 180.0f;
        const float way = m.playerSpeed < 0.0f ? -1.0f : 1.0f;
        const bVector3 nose{way * std::cos(radians), std::sin(radians), 0.0f};
        for (int meeting = 0; meeting < kMeetings; ++meeting) {
            spans.push_back({&m, frames});
            for (int f = 0; f < kMeetingFrames; ++f) {
                const float t = float(f) * kMixFrame - 0.75f; // 0 as the cars draw level
                const float tx = m.trafficSpeed * t;
                const float px = tx + closing * t;
                Place(traffic, {tx, m.lane, 0.0f}, {m.trafficSpeed, 0.0f, 0.0f}, {1, 0, 0});
                Place(player, {px, 0.0f, 0.0f}, {m.playerSpeed, 0.0f, 0.0f}, nose);
                cameras.cameras[0].position = bVector3{px, 0.0f, 1.2f};
                cameras.cameras[0].velocity = bVector3{m.playerSpeed, 0.0f, 0.0f};
                if (m.hit != 0.0f && f == 45) {
                    MAudioNotifyCollision hit(traffic->CarState->Key, m.hit);
                    Pellian::PortMessage::SendNow(&hit, UCrc32::Constant("Traffic"));
                }
                Frame();
            }
        }
    }
    const int allFrames = frames;
    StopSound();

    int channels = 0, rate = 0;
    const std::vector<int16_t> samples = testsupport::ReadWavSamples(gMixWav, &channels, &rate);
    ASSERT_GT(channels, 0);
    ASSERT_GT(rate, 0);
    const double seconds = double(samples.size() / size_t(channels)) / double(rate);
    ASSERT_GE(seconds, double(allFrames) * double(kMixFrame) - 0.1);
    EXPECT_TRUE(HeardBlasts(samples, channels, rate, 0.0, double(spans[0].firstFrame) * kMixFrame - 1.0).empty())
        << "a horn before the first meeting";

    // Meeting by meeting: silence, or the blasts of the pattern in turn, at the horn's pitch. The
    // n-th pattern any horn starts takes its key's variant n mod their number.
    int started = 0;
    const Meeting* current = nullptr;
    int honked = 0;
    auto closeCase = [&] {
        if (current != nullptr && current->pattern != 0) {
            // One time in three (every other time for a hit) on the seeded stream: some of the
            // meetings honk, not all.
            EXPECT_GE(honked, 1) << current->name << ": no meeting honked";
            EXPECT_LT(honked, kMeetings) << current->name << ": every meeting honked";
        }
        honked = 0;
    };
    for (size_t k = 0; k < spans.size(); ++k) {
        const Meeting& m = *spans[k].meeting;
        if (&m != current) {
            closeCase();
            current = &m;
        }
        SCOPED_TRACE(testing::Message() << m.name << ", meeting " << (k % kMeetings));
        const double from = double(spans[k].firstFrame) * kMixFrame;
        const std::vector<HeardBlast> heard = HeardBlasts(samples, channels, rate, from, from + kMeetingFrames * kMixFrame);
        if (m.pattern == 0) {
            EXPECT_TRUE(heard.empty()) << heard.size() << " blast(s) from " << (heard.empty() ? 0.0 : heard[0].from) << " s";
            continue;
        }
        if (heard.empty())
            continue;
        const std::vector<uint32_t> inTurn = PatternsInTurn(m.pattern);
        const std::vector<std::pair<double, double>> want = PatternBlasts(inTurn[size_t(started) % inTurn.size()]);
        ASSERT_FALSE(want.empty());
        ++started;
        ++honked;
        ASSERT_EQ(heard.size(), want.size()) << "blasts from " << heard[0].from << " s";
        // The pattern starts as its trigger rises: as the cars come within 6 m, or at the hit.
        EXPECT_GT(heard[0].from, from + 0.3) << "the horn from " << heard[0].from << " s";
        EXPECT_LT(heard[0].from, from + 1.0) << "the horn from " << heard[0].from << " s";
        for (size_t b = 0; b < want.size(); ++b) {
            EXPECT_NEAR(heard[b].from - heard[0].from, want[b].first, 0.05) << "blast " << b;
            EXPECT_NEAR(heard[b].length, want[b].second, 0.05) << "blast " << b;
            // 440 Hz, 6 % or 12 % higher by horn type, and the Doppler shift of cars passing
            // 20-40 m/s apart.
            EXPECT_GT(heard[b].hz, 440.0 * 0.85) << "blast " << b;
            EXPECT_LT(heard[b].hz, 440.0 * 1.12 * 1.15) << "blast " << b;
        }
    }
    closeCase();
}

} // namespace traffichornmix
