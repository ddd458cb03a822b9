// A random script of camera requests over thousands of frames, checked after every frame against
// a small model of the directors' timers and action names; the same seed replays the same camera
// matrices frame for frame.
#include "CameraSpineTestSupport.h"

#include "game/render/device/draw/eRenderViewIds.h"

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Sends the same random requests to the real camera directors and to a small model, then compares
// the two. In each frame RunScript moves the cars, applies at most one request or world change to
// both sides, steps the directors and movers, and calls ScriptModel::Frame with the same time
// step. The model has no cameras, just timers, action names and a count of posted messages. Both
// sides must start empty, so the tests rebuild the fixture between runs.
constexpr float kScriptFrame = 1.0f / 60.0f;

// The model of one director.
struct ScriptModelDirector {
    int view = 0;
    // A positive timer is running and zero is idle. A negative one has ended or been cancelled:
    // the next Decide sets it to 0 and asks for the drive action.
    float trackCar = 0.0f, cop = 0.0f, opponent = 0.0f, copInView = 0.0f;
    bool hasOpponent = false;
    bool copShown = false; // the director's cop is one the cop cut can show
    std::string desired = "CDActionDrive";
    std::string current;
};

struct ScriptModel {
    std::vector<ScriptModelDirector> directors;
    bool players[3] = {false, false, false};
    bool gameplayPaused = false, simPaused = false, ice = false;
    int cancels = 0; // cop cuts that found no cop to show

    // The pointer goes into the vector, so it is stale once Frame adds or erases a director.
    ScriptModelDirector* Find(int view)
    {
        for (ScriptModelDirector& d : directors)
            if (d.view == view)
                return &d;
        return nullptr;
    }
    // Every action of the script can be made while the view has its player's car; the cinematic
    // take also needs a take request.
    bool CanCreate(const std::string& name, int view) const
    {
        if (!players[view])
            return false;
        return name != "CDActionIce" || ice;
    }
    void SetAction(ScriptModelDirector& d, const std::string& wanted)
    {
        d.desired = wanted;
        if (d.current == d.desired || d.desired.empty())
            return;
        if (CanCreate(d.desired, d.view))
            Became(d);
    }
    // The switch to the cop cut with no cop to show cancels the cop and opponent timers below 2.
    void Became(ScriptModelDirector& d)
    {
        d.current = d.desired;
        if (d.current != "CDActionTrackCop" || d.copShown)
            return;
        ++cancels;
        // Idle timers are below 2 as well, so they also go to -1: cop 1.98, opponent 0 and
        // copInView 2.4 become -1, -1 and 2.4. The next Decide then falls back to driving.
        for (float* t : {&d.cop, &d.opponent, &d.copInView})
            if (*t < 2.0f)
                *t = -1.0f;
    }
    static void RunDown(float* t, float dt)
    {
        // The script compares timers for exact equality, so the rounding matters: subtract in
        // double, then round to float. A timer that steps past zero, such as 0.01 to about
        // -0.0067, stays negative so that Decide sees it end.
        if (*t > 0.0f)
            *t = float(double(*t) - double(dt));
    }
    void Decide(ScriptModelDirector& d, int* posts)
    {
        // The order sets the priority. Ended timers fall back to driving first, then running ones
        // overwrite that wish, the later check winning: with cop at 1.5 and opponent at 1.0 the
        // opponent is wanted, but copInView at 1.5 would beat both.
        if (d.trackCar < 0.0f) d.trackCar = 0.0f, d.desired = "CDActionDrive";
        if (d.cop < 0.0f) d.cop = 0.0f, d.desired = "CDActionDrive";
        if (d.opponent < 0.0f) d.opponent = 0.0f, d.hasOpponent = false, d.desired = "CDActionDrive";
        if (d.copInView < 0.0f) d.copInView = 0.0f, d.copShown = false, d.desired = "CDActionDrive";
        // At 60 frames a second the timer spends four or five frames in this window and posts in
        // each. While the simulation is paused it stands still, so a pause inside the window posts
        // every frame.
        if (d.opponent > 0.0f && d.opponent < 0.07f)
            ++*posts;
        if (d.cop > 0.0f && d.cop < 2.0f)
            d.desired = "CDActionTrackCop";
        if (d.opponent > 0.0f)
            d.desired = "CDActionTrackOpponent";
        if (d.copInView > 0.0f && d.copInView < 2.0f)
            d.desired = "CDActionTrackCop";
        if (ice) {
            d.desired = "CDActionIce";
            d.trackCar = d.cop = d.opponent = d.copInView = 0.0f;
        } else if (d.current == "CDActionIce") {
            // This posts once as a take ends: a director that gets here has its player, so the
            // switch below succeeds and current leaves CDActionIce in the same frame.
            d.desired = "CDActionDrive";
            ++*posts;
        }
        if (d.current == d.desired || d.desired.empty())
            return;
        if (CanCreate(d.desired, d.view))
            Became(d);
    }
    void Frame(float dt, int* posts)
    {
        // Directors are matched to the players before the timers run, so a new one already picks
        // its first action in the frame it appears.
        for (int view = 1; view <= 2; ++view) {
            ScriptModelDirector* d = Find(view);
            if (d != nullptr && !players[view]) {
                directors.erase(directors.begin() + (d - directors.data()));
            } else if (d == nullptr && players[view]) {
                ScriptModelDirector fresh;
                fresh.view = view;
                directors.push_back(fresh);
            }
        }
        for (ScriptModelDirector& d : directors) {
            // The pauses are separate: a gameplay pause holds the crash shot's timer, a simulation
            // pause holds the other three, and Decide runs in either case.
            if (!gameplayPaused)
                RunDown(&d.trackCar, dt);
            if (!simPaused) {
                RunDown(&d.cop, dt);
                RunDown(&d.opponent, dt);
                RunDown(&d.copInView, dt);
            }
            Decide(d, posts);
        }
    }
};

class CameraSpineScriptTest : public camspine::SpineFixture {
protected:
    // Runs the script; returns a digest of both player cameras' matrices per frame.
    std::set<std::string> seen; // the action names the script reached
    int cancelledCuts = 0;

    // Expects fresh services and no directors, since its model starts empty. With check off it
    // skips the comparison with the model and leaves seen alone. The script takes raw mt19937
    // output modulo a range, because the standard fixes that sequence but not the results of its
    // distributions.
    std::vector<uint64_t> RunScript(uint32_t seed, int frames, bool check)
    {
        std::mt19937 rng(seed);
        ScriptModel model;
        int opponentTag = 0;
        IVehicle* opponent = reinterpret_cast<IVehicle*>(&opponentTag);
        services.vehicleIds[opponent] = 77;
        services.AddPlayer(1, 42);
        model.players[1] = true;
        // The cops: one near each player's car, one 400 m away (never shown), and none at all.
        IVehicle* nearCop[3] = {nullptr, services.AddCop(88, 0.0f), services.AddCop(90, 0.0f)};
        IVehicle* farCop = services.AddCop(89, 0.0f);
        std::vector<uint64_t> digests;
        int modelPosts = 0;
        const uint32_t finishedBoss = UCrc32::Constant("MPostBossFlowCameraFinished");
        const uint32_t finishedIce = UCrc32::Constant("MICECameraFinished");
        for (int frame = 0; frame < frames; ++frame) {
            // The cars move a little every frame.
            services.PlaceBody(42, float(frame) * 0.5f, std::sin(float(frame) * 0.01f) * 20.0f);
            if (model.players[2])
                services.PlaceBody(43, float(frame) * 0.4f, 10.0f);
            services.PlaceBody(77, float(frame) * 0.45f + 15.0f, -5.0f);
            services.PlaceBody(88, float(frame) * 0.5f - 30.0f, 4.0f);
            services.PlaceBody(90, float(frame) * 0.4f - 25.0f, 12.0f);
            // View 1's car stays within 20 m of y = 0, so this cop is at least 380 m from it,
            // beyond the 300 m up to which a cop is shown.
            services.PlaceBody(89, float(frame) * 0.5f, 400.0f);
            // Rolls below 31 make a camera request and rolls from 970 up change the world. The 939
            // values between do neither, so timers get time to run down.
            const int roll = int(rng() % 1000);
            CameraAI::Director* d1 = CameraAI::Director::FindByView(1);
            ScriptModelDirector* m1 = model.Find(1);
            const int view = (rng() % 4 == 0) ? 2 : 1;
            CameraAI::Director* d = CameraAI::Director::FindByView(view);
            ScriptModelDirector* m = model.Find(view);
            (void)d1, (void)m1;
            if (d != nullptr && m != nullptr) {
                const int copPick = int(rng() % 6);
                // Of the six picks, 0 gives no cop, 1 the far one and 2 to 5 the one near this
                // view's car, hence copPick >= 2 for copShown.
                IVehicle* cop = copPick == 0 ? nullptr : copPick == 1 ? farCop : nearCop[view];
                if (roll < 8) {
                    d->TrackCop(cop);
                    // A running timer keeps its first request and the new cop is ignored. At 0, or
                    // at -1 awaiting its end, the new request is taken.
                    if (m->cop <= 0.0f)
                        m->cop = 2.5f, m->copShown = copPick >= 2;
                } else if (roll < 14) {
                    const float seconds = 0.5f + float(rng() % 350) / 100.0f;
                    d->TrackOpponent(opponent, seconds);
                    if (m->opponent <= 0.0f)
                        m->opponent = seconds, m->hasOpponent = true;
                } else if (roll < 20) {
                    d->TrackCopInView(cop);
                    if (m->copInView <= 0.0f)
                        m->copInView = 2.5f, m->copShown = copPick >= 2;
                } else if (roll < 26) {
                    const float seconds = 0.5f + float(rng() % 300) / 100.0f;
                    d->TrackCarAfterCrash(seconds);
                    // Unlike the cop and opponent requests, this one restarts a running timer and
                    // switches the action during the call, not at the next update.
                    m->desired = "CDActionTrackCar";
                    m->trackCar = seconds;
                    model.SetAction(*m, m->desired);
                } else if (roll < 29) {
                    d->EndTrackCar();
                    // An idle timer is below 1 too, so this asks for the drive action even with no
                    // crash shot running. A shot with 1 second or more left goes on.
                    if (m->trackCar < 1.0f)
                        m->trackCar = -1.0f;
                } else if (roll < 31) {
                    d->StopTrackOpponent();
                    m->opponent = -1.0f, m->hasOpponent = false, m->desired = "CDActionDrive";
                }
            }
            if (roll >= 990) {
                model.ice = !model.ice;
                services.icePending = model.ice;
            } else if (roll >= 982) {
                model.gameplayPaused = !model.gameplayPaused;
                services.gameplayPaused = model.gameplayPaused;
            } else if (roll >= 975) {
                model.simPaused = !model.simPaused;
                services.simPaused = model.simPaused;
            } else if (roll >= 970) {
                model.players[2] = !model.players[2];
                if (model.players[2])
                    services.AddPlayer(2, 43, float(frame) * 0.4f);
                else
                    services.players.erase(2);
            }
            const size_t postsBefore = services.posts.size();
            CameraAI::Director::UpdateAll(kScriptFrame);
            CameraAI::UpdateMovers(kScriptFrame);
            model.Frame(kScriptFrame, &modelPosts);
            for (size_t i = postsBefore; i < services.posts.size(); ++i)
                EXPECT_TRUE(services.posts[i] == finishedBoss || services.posts[i] == finishedIce);
            if (check) {
                EXPECT_EQ(int(services.posts.size()), modelPosts) << "frame " << frame;
                EXPECT_EQ(CameraAI::Director::Count(), int(model.directors.size())) << "frame " << frame;
                for (const ScriptModelDirector& md : model.directors) {
                    seen.insert(std::to_string(md.view) + md.current);
                    CameraAI::Director* real = CameraAI::Director::FindByView(md.view);
                    EXPECT_NE(real, nullptr) << "frame " << frame;
                    // The ASSERT macros need a function that returns void, so the null case has to
                    // leave by hand.
                    if (real == nullptr)
                        return digests;
                    EXPECT_STREQ(CurrentName(md.view), md.current.c_str()) << "frame " << frame << " view " << md.view;
                    EXPECT_STREQ(real->GetDesired().name, md.desired.c_str()) << "frame " << frame;
                    EXPECT_EQ(real->GetTrackCarTimer(), md.trackCar) << "frame " << frame;
                    EXPECT_EQ(real->GetCopTimer(), md.cop) << "frame " << frame;
                    EXPECT_EQ(real->GetOpponentTimer(), md.opponent) << "frame " << frame;
                    EXPECT_EQ(real->GetCopInViewTimer(), md.copInView) << "frame " << frame;
                    EXPECT_EQ(real->GetOpponent() != nullptr, md.hasOpponent) << "frame " << frame;
                }
                if (::testing::Test::HasFailure())
                    return digests;
            }
            // The hash starts anew each frame, so a mismatch names the frame where it occurs. It
            // works on raw bytes, so even 0.0 against -0.0 counts as a difference, and multiplying
            // after each byte makes their order matter.
            uint64_t digest = 1469598103934665603ull;
            for (int v = 1; v <= 2; ++v) {
                const Camera* camera = GetViewCamera(v);
                const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&camera->current.viewMatrix);
                for (size_t i = 0; i < sizeof(bMatrix4); ++i)
                    digest = (digest ^ bytes[i]) * 1099511628211ull;
            }
            digests.push_back(digest);
        }
        cancelledCuts += model.cancels;
        return digests;
    }
};

TEST_F(CameraSpineScriptTest, RandomScriptFollowsTheModel)
{
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        RunScript(seed, 10000, true);
        // TearDown has to come before the services are replaced, so the old directors go while
        // their recorded state is intact. SetUp must follow, because the framework calls TearDown
        // once more when the test ends.
        TearDown();
        services = camspine::RecordingServices{};
        SetUp();
        if (HasFailure())
            return;
    }
    // Without this check, a script that never left the drive action could still agree with the
    // model and pass.
    for (const char* name : {"1CDActionDrive", "1CDActionTrackCop", "1CDActionTrackOpponent", "1CDActionTrackCar",
                             "1CDActionIce", "2CDActionDrive", "2CDActionTrackCop"})
        EXPECT_TRUE(seen.count(name)) << name;
    EXPECT_GT(cancelledCuts, 0); // the script met cop cuts with no cop to show
}

TEST_F(CameraSpineScriptTest, SameSeedSameMatrices)
{
    const std::vector<uint64_t> first = RunScript(11, 3000, false);
    TearDown();
    services = camspine::RecordingServices{};
    SetUp();
    const std::vector<uint64_t> second = RunScript(11, 3000, false);
    ASSERT_EQ(first.size(), second.size());
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first.front(), first.back()); // the cameras did move
    for (size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(first[i], second[i]) << "frame " << i;
}

} // namespace
