// Collision audio: the listener radius, the band classification (thresholds, candidates in turn,
// a band whose last candidate lies before its first), the live-list cap, the pool's stealing
// rule and the scrape's tail after its caller lets go.
#include "CarAudioRecordSupport.h"
#include "CarSoundSupport.h"

#include "formats/soundevents/DreskBlockWriter.h"
#include "game/audio/collision/CollisionAudio.h"
#include "game/audio/moments/AudioMoments.h"
#include "game/core/UCrc32.h"
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/frame/UpdateEvents.h"
#include "game/world/WorldEffect.h"
#include "packages/dresk/Dresk.h"
#include "packages/qv/CoreAllocator.h"

#include "tests/game/audio/AudioTestHelpers.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

using namespace carsoundtest;

namespace {

// Runs the collision manager on the fixture's globals, with one camera at the origin and a small
// record database that each test fills for the impact class it needs.
class CollisionAudioTest : public CarSoundFixture {
protected:
    void SetUp() override
    {
        CarSoundFixture::SetUp();
        // has[0] is view 1. With that camera at the origin, the x given to Impact is the distance
        // from the camera.
        cameras.has[0] = true;
        cameras.cameras[0].position = bVector3{0.0f, 0.0f, 0.0f};
        Sound::CollisionEvent::ResetCounters();
    }
    // The states let their events go (their references on the records' collections) before the
    // records' database is taken down.
    void TearDown() override
    {
        // Walks every state of the manager but detaches only the attached ones. The base TearDown
        // deletes the managers later, so this has to happen while they still exist.
        for (CSTATE_Base* s = Collisions()->states; s != nullptr; s = s->next)
            if (s->attached)
                s->Detach();
        records.reset();
        CarSoundFixture::TearDown();
    }
    // Builds the database for one class and keeps it in the fixture until TearDown. The returned
    // reference ends with that database, so a second call in the same test would leave the first
    // reference dangling.
    CarAudioTestRecords& Records(uint32_t classKey)
    {
        records = std::make_unique<CarAudioTestRecords>(classKey);
        return *records;
    }
    std::unique_ptr<CarAudioTestRecords> records;
    CSTATEMGR_Base* Collisions() { return gSoundGlobals.stateManagers[SM_COLLISION]; }
    // Counts busy states by adding the attached flag of each, which is 1 for a state that holds an
    // event and 0 for a free one.
    int Attached()
    {
        int n = 0;
        for (CSTATE_Base* s = Collisions()->states; s != nullptr; s = s->next)
            n += s->attached;
        return n;
    }
    // Keys the event to class kB by default. Tests for another class call SetKeys again on the
    // result, which replaces both the class and the collection.
    Sound::AudioEventParams Impact(float x, float intensity, uint32_t collection = 0x77)
    {
        Sound::AudioEventParams p;
        p.Position = bVector3{x, 0.0f, 0.0f};
        p.Intensity = intensity;
        p.Attributes.SetKeys(Sound::ImpactClass::kB, collection);
        return p;
    }
};

TEST_F(CollisionAudioTest, ListenerRadiusIsOneHundredUnits)
{
    CarAudioTestRecords& records = Records(Sound::ImpactClass::kB);
    ASSERT_NE(records.Add(0x77), nullptr);
    // The other tests fill exactly this many states, so the count is checked once here.
    ASSERT_EQ(Collisions()->stateCount, 7);
    const int heard = Sound::CollisionsHeard();
    // The limit is inclusive: 100.0 is heard and takes a state, while 100.01 below changes neither
    // count.
    EXPECT_EQ(Sound::AudioEvent::Create(Impact(100.0f, 0.5f)), nullptr); // impacts belong to their state
    EXPECT_EQ(Sound::CollisionsHeard(), heard + 1);
    EXPECT_EQ(Attached(), 1);
    Sound::AudioEvent::Create(Impact(100.01f, 0.5f));
    EXPECT_EQ(Sound::CollisionsHeard(), heard + 1);
    EXPECT_EQ(Attached(), 1);
    // No collection key, or a class without a creator: nothing.
    Sound::AudioEvent::Create(Impact(1.0f, 0.5f, 0));
    Sound::AudioEventParams other = Impact(1.0f, 0.5f);
    other.Attributes.SetKeys(0x1234, 0x77);
    EXPECT_EQ(Sound::AudioEvent::Create(other), nullptr);
    EXPECT_EQ(Sound::CollisionsHeard(), heard + 1);
}

TEST_F(CollisionAudioTest, TheWorldsEffectRequestsReachTheCreators)
{
    CarAudioTestRecords& records = Records(Sound::ImpactClass::kB);
    ASSERT_NE(records.Add(0x77), nullptr);
    const int heard = Sound::CollisionsHeard();
    WorldEffect::Request r;
    // Offsets of 3 and 4 put the request 5 units from the camera, well inside the hearing radius.
    r.position = bVector3{3.0f, 4.0f, 0.0f};
    r.intensity = 0.5f;
    r.classKey = Sound::ImpactClass::kB;
    r.collectionKey = 0x77;
    EXPECT_EQ(WorldEffect::Send(r), nullptr); // an impact: owned by its state, no handler back
    EXPECT_EQ(Sound::CollisionsHeard(), heard + 1);
}

TEST_F(CollisionAudioTest, ALouderEventTakesTheFirstWeakerState)
{
    CarAudioTestRecords& records = Records(Sound::ImpactClass::kB);
    ASSERT_NE(records.Add(0x77), nullptr);
    // One event for each of the seven states, so no free state is left. The first is the loudest,
    // which shows that the search stops at the first state weaker than the new event: 0.6 beats
    // 0.5 and goes there, although six states at 0.1 follow.
    const float intensities[7] = {0.5f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f};
    for (float i : intensities)
        Sound::AudioEvent::Create(Impact(5.0f, i));
    ASSERT_EQ(Attached(), 7);
    Sound::AudioEvent::Create(Impact(5.0f, 0.6f));
    auto* first = dynamic_cast<CSTATE_Collision*>(Collisions()->states);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->Event, nullptr);
    EXPECT_FLOAT_EQ(first->Event->Params.Intensity, 0.6f); // not the weaker states further on
    // Still seven: the event that was replaced has left the live list and the new one has joined
    // it.
    EXPECT_EQ(Sound::CollisionEvent::LiveCount(), 7);
    // An event no louder than any state's finds none and is dropped: a quieter one, and one as loud
    // as the weakest busy state (a busy state gives way only to a louder event).
    std::vector<const Sound::CollisionEvent*> playing;
    // Keeps the addresses only, to compare them state by state after each refused event. An equal
    // list means that no state changed its event.
    for (CSTATE_Base* s = Collisions()->states; s != nullptr; s = s->next)
        if (auto* c = dynamic_cast<CSTATE_Collision*>(s))
            playing.push_back(c->Event);
    for (float quiet : {0.05f, 0.1f}) {
        Sound::AudioEvent::Create(Impact(5.0f, quiet));
        EXPECT_EQ(Sound::CollisionEvent::LiveCount(), 7) << quiet;
        std::vector<const Sound::CollisionEvent*> now;
        for (CSTATE_Base* s = Collisions()->states; s != nullptr; s = s->next)
            if (auto* c = dynamic_cast<CSTATE_Collision*>(s))
                now.push_back(c->Event);
        EXPECT_EQ(now, playing) << "an event of intensity " << quiet << " replaced a busy one";
    }
}

TEST_F(CollisionAudioTest, TheThirtyThirdLiveEventIsRefused)
{
    CarAudioTestRecords& records = Records(Sound::ImpactClass::kB);
    ASSERT_NE(records.Add(0x77), nullptr);
    std::vector<std::unique_ptr<Sound::CollisionEvent>> held;
    // Constructing an event is enough to put it on the live list. No state is involved, so the cap
    // is reached without the seven states limiting it.
    for (int i = 0; i < Sound::kMaxLiveEvents; ++i) // (their references go with them)
        held.push_back(std::make_unique<Sound::CollisionEvent>(Impact(1.0f, 0.5f), 1));
    EXPECT_EQ(Sound::CollisionEvent::LiveCount(), 32);
    const int heard = Sound::CollisionsHeard();
    Sound::AudioEvent::Create(Impact(1.0f, 0.5f));
    // The refusal comes before the event is counted as heard, so this counter stays as it was.
    EXPECT_EQ(Sound::CollisionsHeard(), heard);
    EXPECT_EQ(Sound::CollisionEvent::LiveCount(), 32);
    // Deletes the fourth event. Both lists then close up, so index 3 names the event that was
    // fifth, and the two still agree.
    held.erase(held.begin() + 3); // removal keeps the order of the others
    EXPECT_EQ(Sound::CollisionEvent::LiveCount(), 31);
    EXPECT_EQ(Sound::CollisionEvent::Live(3), held[3].get());
}

TEST_F(CollisionAudioTest, BandsThresholdsAndCandidates)
{
    CarAudioTestRecords& records = Records(Sound::ImpactClass::kB);
    Attrib::Collection* c = records.Add(0x77);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(records.SetArray<float>(c, CarAudioTestRecords::kThresholds, {0.2f, 0.5f, 0.8f}));
    // Each number is the last candidate of its band, and a band starts one after the end of the
    // band before it. Ends of 1, 4 and 2 give band 0 the candidates 0 to 1 and band 1 the
    // candidates 2 to 4, while band 2 starts at 5 and ends at 2.
    ASSERT_TRUE(records.SetArray<int32_t>(c, CarAudioTestRecords::kBandEnds, {1, 4, 2}));
    ASSERT_TRUE(records.SetArray<int32_t>(c, CarAudioTestRecords::kBandVolumes, {1000, 2000, 3000}));
    // Candidate n plays entry 10 + n, so an expected entry of 14 means candidate 4.
    ASSERT_TRUE(records.SetArray<int32_t>(c, CarAudioTestRecords::kEntries, {10, 11, 12, 13, 14, 15}));
    WorldConn::Server* server = WorldConn::Server::Create();
    ASSERT_NE(server, nullptr);
    server->AcquireBody(42); // the world knows the body
    // Every call makes a new event, yet the turn within a band carries over from one call to the
    // next. The order and number of the calls below therefore matter: one more call for a band
    // would shift every later entry expected from it.
    auto classify = [&](float intensity) {
        Sound::AudioEventParams p = Impact(1.0f, intensity);
        p.ObjectKeyA = 42;
        Sound::CollisionEvent e(p, 1);
        e.Classify();
        return std::make_tuple(e.Flags, e.BandVolume, e.SpliceEntry);
    };
    EXPECT_NE(std::get<0>(classify(0.1f)) & Sound::CollisionEvent::kRejected, 0u); // below the first band
    // Exactly on a threshold: the band that starts there (band 1, candidates 2..4 in turn from 3).
    EXPECT_EQ(std::get<1>(classify(0.5f)), 2000);
    EXPECT_EQ(std::get<2>(classify(0.5f)), 14);
    EXPECT_EQ(std::get<2>(classify(0.6f)), 12);
    EXPECT_EQ(std::get<2>(classify(0.7f)), 13);
    // 1.0 and above: the last band, whose last candidate (2) lies before its first (5): it plays
    // its first, with no division by zero.
    EXPECT_EQ(std::get<1>(classify(1.0f)), 3000);
    EXPECT_EQ(std::get<2>(classify(1.0f)), 15);
    // Band 0 alternates through 0 and 1.
    EXPECT_EQ(std::get<2>(classify(0.3f)), 11);
    EXPECT_EQ(std::get<2>(classify(0.3f)), 10);
    // The body is given back while the server still exists.
    server->ReleaseBody(42);
    WorldConn::Server::Destroy();
}

TEST_F(CollisionAudioTest, ScrapeSoundsAQuarterSecondAfterRelease)
{
    CarAudioTestRecords& records = Records(Sound::ImpactClass::kSurface);
    ASSERT_NE(records.Add(0x78), nullptr);
    Sound::AudioEventParams p = Impact(1.0f, 0.5f, 0x78);
    // Replaces the class kB that Impact set, so the event matches the surface records made above.
    p.Attributes.SetKeys(Sound::ImpactClass::kSurface, 0x78);
    auto* e = new Sound::CollisionEvent(p, 0);
    // The fields of a held scrape are filled in by hand, since the event is built directly and not
    // through AudioEvent::Create.
    e->Flags |= Sound::CollisionEvent::kHeldScrape;
    e->Held = 1;
    e->ScrapeType = 2;
    // With two references the caller's Release leaves the event alive for the state, and the
    // state's own release at the end of the tail deletes it.
    e->RefCount = 2; // the state's and the caller's
    CSTATE_Base* state = Collisions()->GetFreeState(e);
    ASSERT_NE(state, nullptr);
    state->Attach(e);
    // The loop calls ProcessObjects without Update, so the frame time that the tail is measured
    // with has to be set here.
    state->frameTime = 1.0f / 60.0f;
    // Thirty frames are half a second, twice the length of the tail. A tail that ran while the
    // scrape was held would have ended within this loop.
    for (int f = 0; f < 30; ++f) {
        state->ProcessObjects(); // held: no tail counting
        ASSERT_TRUE(state->attached);
    }
    e->Release(); // the caller lets go
    EXPECT_TRUE(state->attached);
    int frames = 0;
    // The limit of 60 frames ends the loop with a failed check, not a hang, if the state never
    // lets go.
    while (state->attached && frames < 60) {
        state->ProcessObjects();
        ++frames;
    }
    // Fifteen frames of 1/60 s make 0.25 s, but the float sum may land just short of it, so a
    // sixteenth frame is allowed.
    EXPECT_GE(frames, 15); // 0.25 s of 1/60 s frames
    EXPECT_LE(frames, 16);
    EXPECT_FALSE(state->attached);
    EXPECT_EQ(Sound::CollisionEvent::LiveCount(), 0); // the state's release deleted the event
}

// A moment source that records the keys it is asked for and has none of them.
struct ImpactMomentRecorder final : Sound::MomentSource {
    std::vector<uint32_t> keys;
    // The key is noted before the refusal, so a test can see what was asked for although nothing
    // is ever loaded. The data argument is left untouched.
    bool Load(uint32_t key, Sound::MomentData*) override
    {
        keys.push_back(key);
        return false;
    }
    void MarkerTriggers(std::vector<Sound::MomentTrigger>*) override {}
};

TEST_F(CollisionAudioTest, MomentImpactsQueueTheirMomentAndPlayNothing)
{
    ImpactMomentRecorder source;
    // The recorder lives on this test's stack, so the previous source must be put back before the
    // test returns.
    Sound::MomentSource* previous = Sound::SetMomentSource(&source);
    CarAudioTestRecords& records = Records(Sound::ImpactClass::kE);
    Attrib::Collection* c = records.Add(0x79);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(records.SetArray<float>(c, CarAudioTestRecords::kThresholds, {0.2f}));
    // A single band with the candidates 0 and 1. Either of the two moments may be picked, which is
    // why the check below accepts both keys.
    ASSERT_TRUE(records.SetArray<int32_t>(c, CarAudioTestRecords::kBandEnds, {1}));
    ASSERT_TRUE(records.SetArray<int32_t>(c, CarAudioTestRecords::kBandVolumes, {1000}));
    ASSERT_TRUE(records.SetArray<int32_t>(c, CarAudioTestRecords::kMoments, {0x1234, 0x5678}));
    WorldConn::Server* server = WorldConn::Server::Create();
    ASSERT_NE(server, nullptr);
    server->AcquireBody(43);
    // This class compares half the intensity with the bands: 0.8 counts as 0.4 and passes the
    // threshold of 0.2, while the 0.3 used further down counts as 0.15.
    Sound::AudioEventParams p = Impact(1.0f, 0.8f, 0x79);
    p.Attributes.SetKeys(Sound::ImpactClass::kE, 0x79);
    p.ObjectKeyA = 43;
    const int before = Sound::ImpactMoments();
    EXPECT_EQ(Sound::AudioEvent::Create(p), nullptr);
    EXPECT_EQ(Sound::ImpactMoments(), before + 1);
    // One impact asks the source for its moment exactly once.
    ASSERT_EQ(source.keys.size(), 1u);
    EXPECT_TRUE(source.keys[0] == 0x1234u || source.keys[0] == 0x5678u) << source.keys[0];
    EXPECT_EQ(Attached(), 0); // no state plays it
    // Half of 0.3 lies below the first band: refused, nothing queued.
    p.Intensity = 0.3f;
    Sound::AudioEvent::Create(p);
    EXPECT_EQ(Sound::ImpactMoments(), before + 1);
    EXPECT_EQ(source.keys.size(), 1u);
    // Neither the queued impact nor the refused one leaves an event behind.
    EXPECT_EQ(Sound::CollisionEvent::LiveCount(), 0);
    server->ReleaseBody(43);
    WorldConn::Server::Destroy();
    Sound::SetMomentSource(previous);
}

using ScrapeEventAllocator = audiotest::MallocCoreAllocator;

// The handler's lambda captures nothing and reaches its list through this function. The list
// outlives a single test, so it is cleared before use.
std::vector<FrontBarrierMessage>& ScrapeBarrierHits()
{
    static std::vector<FrontBarrierMessage> hits;
    return hits;
}

TEST_F(CollisionAudioTest, ASoundingScrapeTellsTheBarrierPortEachFrame)
{
    EventSys::EventAllocator allocator;
    EventSys::Config config;
    // The allocator and the sizes have to be in the configuration before Init reads it.
    config.allocator = &allocator;
    config.queueSize[0] = config.queueSize[1] = config.queueSize[2] = config.queueSize[3] = 1024;
    config.postOffice = 1;
    ASSERT_TRUE(EventSys::Init(config));
    Pellian::Handler handler{};
    handler.id = 78;
    handler.type = FrontBarrierMessage::kTypeKey;
    handler.acceptAll = 1;
    handler.invoke = [](const Pellian::Message& m, const Pellian::Handler&) {
        // Stores a copy of the whole message, because the checks read it after the call that
        // delivered it has returned.
        ScrapeBarrierHits().push_back(reinterpret_cast<const FrontBarrierMessage&>(m));
    };
    uint32_t id = Pellian::Handler::Register(handler, UCrc32::Constant("FRONT_BARRIER_HIT"));
    // Registration hands back the id that was asked for. Unregister takes the same variable at the
    // end.
    ASSERT_EQ(id, 78u);
    ScrapeBarrierHits().clear();

    ScrapeEventAllocator dreskAllocator;
    // Clears whatever an earlier test left in the library, so that the allocator can be set and
    // Init can succeed.
    Dresk::ShutdownForTest();
    ASSERT_EQ(Dresk::SetAllocator(&dreskAllocator), 0);
    ASSERT_EQ(Dresk::Init(), 0);
    std::vector<uint8_t> block = nrtools::WriteDreskBlock({0x6cdc, {}, {"FX_SCRAPE"}, {}});
    // The library is given the address of the vector's bytes, and UnregisterData is given the same
    // address later, so the block must not be resized or destroyed in between.
    ASSERT_EQ(Dresk::RegisterData(block.data(), block.size()), 0);
    {
        CarAudioTestRecords& records = Records(Sound::ImpactClass::kSurface);
        ASSERT_NE(records.Add(0x7A), nullptr);
        Sound::AudioEventParams p = Impact(1.0f, 0.5f, 0x7A);
        p.Attributes.SetKeys(Sound::ImpactClass::kSurface, 0x7A);
        // This key comes back as the filter of the message, which lets a receiver tell whose
        // scrape it is.
        p.ObjectKeyA = 0xCAFE;
        auto* e = new Sound::CollisionEvent(p, 0);
        e->Flags |= Sound::CollisionEvent::kHeldScrape;
        e->Held = 1;
        e->ScrapeType = 2;
        e->RefCount = 2;
        CSTATE_Base* state = Collisions()->GetFreeState(e);
        ASSERT_NE(state, nullptr);
        // The counter is global and other tests may have raised it, so only the difference is
        // checked.
        const int started = Sound::SoundEvent::StartedCount();
        state->Attach(e); // starts "FX_SCRAPE"
        EXPECT_EQ(Sound::SoundEvent::StartedCount(), started + 1);
        for (int f = 0; f < 3; ++f) {
            // Update passes the frame time on before ProcessObjects works with it. Each of the
            // three rounds sends one message, so exactly three hits are expected.
            state->Update(1.0f / 60.0f);
            state->ProcessObjects();
        }
        ASSERT_EQ(ScrapeBarrierHits().size(), 3u);
        const FrontBarrierMessage& hit = ScrapeBarrierHits().back();
        EXPECT_EQ(hit.header.size, 28u);
        EXPECT_EQ(hit.header.filter, 0xCAFEu); // the scraping object's key
        EXPECT_EQ(hit.distance, 0.0f);
        EXPECT_EQ(hit.flag, 0);
        // The caller's reference goes first and the state's follows with Detach, both while the
        // sound-event library and the event system are still running.
        e->Release();
        state->Detach();
    }
    // Taken down in the opposite order to the set-up: the block and its library, then the handler,
    // then the event system it was registered with.
    Dresk::UnregisterData(block.data());
    Dresk::ShutdownForTest();
    Pellian::Handler::Unregister(&id);
    EventSys::Shutdown();
}

} // namespace
