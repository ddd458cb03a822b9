// The game-speech module on a scripted voice: a chosen line streams its samples, is recorded and
// reported when it ends, a fade notifies its end once, chirps frame the lines that ask for them,
// an urgent line cuts in, and a line with a missing sample is dropped whole.
#include "SpeechTestSupport.h"

#include "game/core/UCrc32.h"
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/audio/CarSoundConn.h"
#include "game/audio/CarSoundState.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SoundListener.h"
#include "game/audio/objects/DMixIO.h"
#include "game/audio/objects/SndTypeInfo.h"
#include "game/speech/GameSpeech.h"
#include "game/speech/SFXObj_Speech.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives the speech module frame by frame against a voice and output under test control, so line
// timing depends on a hand-set clock and not on real audio. The rig wires table, queues, sentence
// builder, mixer words and module together. A test posts a line, steps frames, then reads what the
// doubles recorded and what the port counters heard. The later tests take the mixer-side speech
// object by itself: its packed words, its message handlers, the car it follows and the bank it
// requests. Events must be initialised before any handler registers, and globals a test installs
// are put back at its end.
struct GameSpeechEvents {
    // Init gets a pointer to the member allocator, which therefore has to live until Shutdown. The
    // destructor body runs before members are destroyed, so that holds.
    GameSpeechEvents()
    {
        EventSys::Config config;
        config.allocator = &allocator;
        config.queueSize[0] = config.queueSize[1] = 1024;
        config.queueSize[2] = config.queueSize[3] = 256;
        config.postOffice = 1;
        ok = EventSys::Init(config);
    }
    ~GameSpeechEvents()
    {
        // Shutdown is paired with a successful Init; after a failed one there is no system to take
        // down.
        if (ok)
            EventSys::Shutdown();
    }
    EventSys::EventAllocator allocator;
    bool ok = false;
};

// A voice that plays one second per 64 bytes queued, advanced by the test.
class ScriptedVoice final : public Speech::ISpeechVoice {
public:
    float Stream(uint64_t position, uint32_t length) override
    {
        // Positions are kept in call order, so a test can check both how many phrases were queued
        // and where each one starts.
        streams.push_back(position);
        // Lengths add up over calls: two requests of 64 bytes give 2.0 seconds queued. The return
        // value is that running total, not the length of the latest piece.
        queued += float(length) / 64.0f;
        // Playback restarts from zero at each request, and time does not move by itself
        // afterwards. A line therefore lasts until the test calls Finish.
        played = 0.0f;
        loaded = true;
        return queued;
    }
    // -1 marks a voice with no samples loaded, which keeps it distinct from a loaded voice
    // standing at 0.
    float Position() const override { return loaded ? played : -1.0f; }
    // An unloaded voice counts as ended whatever second is asked for, so a caller waiting for the
    // end cannot hang after Stop.
    bool AtEnd(float seconds) const override { return !loaded || played >= seconds; }
    bool PlayFlag() const override { return loaded && played < queued && !paused; }
    void Stop() override
    {
        ++stops;
        // Stop unloads as well as rewinding, so Position turns to -1. Pause state and levels are
        // left as they were.
        loaded = false;
        queued = played = 0.0f;
    }
    void SetPaused(bool p) override
    {
        paused = p;
        // Counts pause and resume calls alike, so one pause followed by one resume gives 2.
        ++pauseCalls;
    }
    void SetLevels(float g, float s, float p) override { gain = g, send = s, pan = p; }
    float Meter() const override { return 0.25f; }
    void SetClock(double seconds) override { clocks.push_back(seconds); }
    // Jumps to the end of what is queued but leaves the voice loaded: AtEnd turns true and
    // PlayFlag false, and the module has to notice this in its next Service.
    void Finish() { played = queued; }

    std::vector<uint64_t> streams;
    std::vector<double> clocks;
    float queued = 0.0f, played = 0.0f;
    bool loaded = false, paused = false;
    int stops = 0, pauseCalls = 0;
    // The gain starts at -1, outside the levels tested here, so a voice whose levels were not set
    // cannot pass for a silent one.
    float gain = -1.0f, send = 0.0f, pan = 0.0f;
};

class ScriptedOutput final : public Speech::ISpeechOutput {
public:
    Speech::ISpeechVoice* CreateVoice() override
    {
        ++voicesMade;
        // The voice is a member of this output, so the caller gets a borrowed pointer and must not
        // delete it. A second call would hand out the same voice.
        return &voice;
    }
    bool FindSampleData(uint32_t bankHandle, uint64_t* position) override
    {
        // Bank 1 is the one bank with samples. For another bank the position stays unwritten, so
        // the caller has to look at the result first.
        if (bankHandle != 1)
            return false;
        *position = 1000000;
        return true;
    }
    bool StartChirp(int entry) override
    {
        chirpEntries.push_back(entry);
        // A started chirp goes on until the test clears this flag; DestroyChirp counts its calls
        // without touching it.
        chirping = true;
        return true;
    }
    bool UpdateChirp(float) override { return chirping; }
    void DestroyChirp() override { ++chirpsDestroyed; }

    ScriptedVoice voice;
    int voicesMade = 0;
    std::vector<int> chirpEntries;
    bool chirping = false;
    int chirpsDestroyed = 0;
};

// Counts the speech status messages sent to one port. The handler is bound to this object's
// address, so the counter must stay where it was built and must be destroyed before the event
// system shuts down. Declaring it after the rig gives that order.
struct PortCounter {
    explicit PortCounter(const char* port)
        : id(Pellian::Handler::Register(
              Pellian::Handler::ForMember(this, &PortCounter::On, MNotifySpeechStatus::kType, 0, true),
              UCrc32::HashString(port)))
    {
    }
    // Takes the port's key directly, for a port that a test addresses by number and not by name.
    PortCounter(uint32_t portKey)
        : id(Pellian::Handler::Register(
              Pellian::Handler::ForMember(this, &PortCounter::On, MNotifySpeechStatus::kType, 0, true), portKey))
    {
    }
    ~PortCounter() { Pellian::Handler::Unregister(&id); }
    void On(const Pellian::Message&) { ++count; }
    uint32_t id;
    int count = 0;
};

// Member order matters here. The event system comes first, so it is built before and destroyed
// after everything that may use it; the queues precede the builder and module that hold references
// to them.
struct GameSpeechRig {
    GameSpeechRig()
    {
        EXPECT_TRUE(events.ok);
        // Ids follow the order of the list: Spotted 30, CallForBU 31, LostVisual 32, Arrest 33.
        // The tests compare against these numbers, so a new name belongs at the end.
        int32_t id = 30;
        for (const char* e : {"Spotted", "CallForBU", "LostVisual", "Arrest"}) {
            Speech::SpeechDataRecord r = SpeechTest::Record(e, id++);
            r.sentenceLifetimeSeconds = 0.0f;
            if (std::string(e) == "CallForBU")
                r.chirps = 1;
            if (std::string(e) == "Spotted")
                r.interruptible = 1;
            if (std::string(e) == "Arrest")
                r.interrupt = 1; // priority + 100
            table.Add(r);
        }
        queues.Start(table);
        queues.SetSentenceBuilder(&builder);
        // The clock runs at 4000 ticks a second, so the rig starts at 1.0 s.
        queues.Environment().now = 4000;
        module.SetSpeechObject(&io);
        // 16384 is half of 32768, so with a voice gain of 1 the level reaching the voice is 0.5.
        for (int i = 0; i < Speech::SpeechMixIO::kOutputs; ++i)
            io.outputs[i] = 16384;
    }
    // Stops the queues while the table, builder and speaker they were given still exist.
    ~GameSpeechRig() { queues.Stop(); }

    // Posts a line and pumps the queues until it is ready to play.
    void Post(const char* event)
    {
        uint32_t word = speaker.voiceType;
        // A failed ASSERT leaves Post but not the calling test, which carries on with no line
        // posted.
        ASSERT_EQ(queues.PostEvent(4, &word, SpeechTest::Event(event), &speaker), Speech::kPosted) << event;
        queues.FlushScheduledEvents();
    }
    void Frame(float seconds = 0.1f)
    {
        // The clock moves before Service, so the module sees the new time in the same frame. The
        // default 0.1 s adds 400 ticks.
        queues.Environment().now += int32_t(seconds * 4000.0f);
        module.Service();
    }

    GameSpeechEvents events;
    Speech::SpeechDataTable table;
    Speech::SpeechEventQueues queues;
    SpeechTest::ScriptedBuilder builder{queues};
    SpeechTest::FakeSpeaker speaker{4};
    ScriptedOutput output;
    Speech::SpeechMixIO io;
    Speech::GameSpeech module{queues, output};
};

TEST(GameSpeechTest, AChosenLineStreamsItsSamplesAndIsRecordedWhenItEnds)
{
    GameSpeechRig rig;
    PortCounter playStart("PlayStart");
    rig.module.Pause(); // no voice yet: nothing to pause
    EXPECT_EQ(rig.output.voice.pauseCalls, 0);
    rig.Post("Spotted");
    rig.Frame(); // the first pass readies the event
    rig.Frame(); // chosen and played
    ASSERT_NE(rig.module.Current(), nullptr);
    EXPECT_EQ(playStart.count, 1);
    EXPECT_EQ(rig.output.voicesMade, 1);
    ASSERT_EQ(rig.output.voice.streams.size(), 2u);
    // The voice has the game clock (tick 4800: 1.2 s) before the line's phrases queue.
    ASSERT_FALSE(rig.output.voice.clocks.empty());
    // Two frames of 400 ticks on top of 4000 give 4800, and 4800 / 4000 is 1.2 s.
    EXPECT_NEAR(rig.output.voice.clocks.back(), 1.2, 1e-6);
    // The output places the bank at 1000000 and record 30 adds 30 x 1024, giving 1030720. The
    // second phrase starts 64 bytes further, at 1030784.
    EXPECT_EQ(rig.output.voice.streams[0], 1000000u + 30u * 1024u);
    EXPECT_EQ(rig.output.voice.streams[1], 1000000u + 30u * 1024u + 64u);
    EXPECT_EQ(rig.queues.Module().current, rig.module.Current());
    rig.Frame();
    EXPECT_TRUE(rig.module.IsPlaying());
    EXPECT_EQ(rig.io.inputs[0], 32767);
    // Voice type 4 reads output 3: 16384 x gain 1, x 2^-15.
    EXPECT_FLOAT_EQ(rig.output.voice.gain, 0.5f);
    rig.module.Pause();
    rig.module.Resume();
    EXPECT_EQ(rig.output.voice.pauseCalls, 2);
    // A line still playing is not in the history yet. The count rises in the frame that finds the
    // voice at its end.
    EXPECT_EQ(rig.queues.History().Count(30), 0);
    rig.output.voice.Finish();
    rig.Frame();
    EXPECT_EQ(rig.io.inputs[0], 0);
    EXPECT_EQ(rig.queues.History().Count(30), 1);
    EXPECT_EQ(rig.queues.Recent().At(0), 30);
    EXPECT_EQ(rig.module.Current(), nullptr);
    EXPECT_FALSE(rig.module.IsPlaying());
    EXPECT_EQ(rig.queues.LastSpeakingVoiceType(), 4);
}

TEST(GameSpeechTest, AFadeThatReachesItsEndNotifiesExactlyOnce)
{
    GameSpeechRig rig;
    PortCounter fadeDone("SpeechEventFadeDone");
    rig.Post("Spotted");
    rig.Frame();
    rig.Frame();
    rig.Frame();
    ASSERT_TRUE(rig.module.IsPlaying());
    rig.module.Fade(0.75f);
    // 0.5 s is 2000 of the fade's 3000 ticks, so the gain has to lie strictly between silence and
    // the starting 0.5.
    rig.Frame(0.5f);
    EXPECT_EQ(fadeDone.count, 0);
    EXPECT_GT(rig.output.voice.gain, 0.0f);
    EXPECT_LT(rig.output.voice.gain, 0.5f);
    // Now 4000 ticks have passed, beyond the 3000 of the fade: the gain is 0 and the notice goes
    // out in this same frame.
    rig.Frame(0.5f);
    EXPECT_EQ(fadeDone.count, 1);
    EXPECT_FLOAT_EQ(rig.output.voice.gain, 0.0f);
    // The line is still loaded and silent during these frames, since Finish was not called. A
    // module that tested only for zero gain would notify again here.
    for (int i = 0; i < 5; ++i)
        rig.Frame(0.5f);
    EXPECT_EQ(fadeDone.count, 1);
    EXPECT_EQ(rig.module.FadesDone(), 1);
    // A fade the line does not outlast ends with the line, once.
    rig.output.voice.Finish();
    rig.Frame();
    rig.Post("LostVisual");
    rig.Frame();
    rig.Frame();
    ASSERT_TRUE(rig.module.Current() != nullptr);
    rig.module.Fade(10.0f);
    rig.Frame();
    rig.output.voice.Finish();
    rig.Frame();
    rig.Frame();
    // One notice from each of the two fades. The end of the first line added none, because its
    // fade had already been reported.
    EXPECT_EQ(fadeDone.count, 2);
}

TEST(GameSpeechTest, ChirpsFrameOnlyTheLinesThatAskAndNeverOverlap)
{
    GameSpeechRig rig;
    rig.Post("Spotted");
    rig.Frame();
    rig.Frame();
    EXPECT_TRUE(rig.output.chirpEntries.empty());
    rig.output.voice.Finish();
    rig.Frame();
    EXPECT_TRUE(rig.output.chirpEntries.empty());

    rig.Post("CallForBU");
    rig.Frame();
    rig.Frame();
    ASSERT_EQ(rig.output.chirpEntries.size(), 1u); // before the line
    EXPECT_GE(rig.output.chirpEntries[0], 0);
    // The entry is one of 22, numbered 0 to 21. The test checks the range and not a particular
    // entry.
    EXPECT_LT(rig.output.chirpEntries[0], 22);
    rig.output.voice.Finish();
    rig.Frame(); // the line ends while the first chirp still plays: no second one
    EXPECT_EQ(rig.output.chirpEntries.size(), 1u);
    // The chirp reports its end through UpdateChirp in the next frame, and the module then
    // destroys it once.
    rig.output.chirping = false;
    rig.Frame();
    EXPECT_EQ(rig.output.chirpsDestroyed, 1);
    EXPECT_FALSE(rig.module.ChirpPlaying());
}

TEST(GameSpeechTest, AnUrgentLineCutsInAndAMissingSampleDropsTheLine)
{
    GameSpeechRig rig;
    PortCounter dropped(0x20D60DBFu);
    rig.Post("Spotted");
    rig.Frame();
    rig.Frame();
    rig.Frame();
    ASSERT_TRUE(rig.module.IsPlaying());
    // The count so far is taken as a baseline, so the check below measures the cut-in alone:
    // exactly one Stop.
    const int stops = rig.output.voice.stops;
    rig.Post("Arrest"); // an urgent line may interrupt "Spotted"
    rig.Frame();
    rig.Frame();
    ASSERT_NE(rig.module.Current(), nullptr);
    EXPECT_EQ(rig.module.Current()->speechId, 33);
    EXPECT_EQ(rig.output.voice.stops, stops + 1);
    rig.module.StopAll();
    EXPECT_EQ(rig.module.Current(), nullptr);

    // Samples of a phrase set the archive lacks.
    rig.builder.bank = 9;
    // Bank 9 makes FindSampleData fail, so the line can be chosen but its samples cannot be
    // located.
    rig.Post("LostVisual");
    rig.Frame();
    rig.Frame();
    rig.Frame();
    EXPECT_EQ(dropped.count, 1);
    EXPECT_EQ(rig.module.Current(), nullptr);
    EXPECT_EQ(rig.queues.History().Count(32), 0);
    // Covers the whole test: the interrupted, the stopped and the dropped line must all have given
    // their events back.
    EXPECT_EQ(rig.queues.EventsInUse(), 0);
}

TEST(GameSpeechTest, VoiceGainsNeedTheSpeechObject)
{
    GameSpeechRig rig;
    const float gains[12] = {0.0f, 2.0f, 1.0f, 1.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    rig.module.SetVoiceGains(gains, 12);
    rig.io.outputs[11] = 1000; // the dispatcher's output
    rig.io.outputs[3] = 1000;  // voice type 4
    // Voice type 1 reads output 11, and 1000 x 2.0 is 2000. The other outputs still hold 16384, so
    // reading a wrong one would show.
    EXPECT_EQ(rig.module.VoiceGain(1), 2000);
    EXPECT_EQ(rig.module.VoiceGain(4), 500);
    // 12 is one past the last of the twelve gains and yields 0.
    EXPECT_EQ(rig.module.VoiceGain(12), 0);
    rig.module.SetSpeechObject(nullptr);
    EXPECT_EQ(rig.module.VoiceGain(1), 0);
}

} // namespace

namespace {

TEST(SFXObjSpeechTest, TheSpeechObjectIsTheModulesOutputAndCarriesItsMixerWords)
{
    SndTypeInfo record;
    record.name = "SFXObj_Speech";
    int32_t inputs[Tabrel::DMixIO::kInputWords] = {};
    uint32_t outputs[Tabrel::DMixIO::kOutputWords] = {};
    // Each word packs two 16-bit outputs, the even one in the low half: 0x00020001 gives output 0
    // the value 1 and output 1 the value 2.
    outputs[0] = 0x00020001u; // outputs 0 and 1
    outputs[7] = 0x7FFF1234u; // outputs 14 and 15
    Tabrel::DMixIO io;
    io.input = inputs;
    io.output = outputs;
    {
        Speech::SFXObj_Speech object(&record);
        object.mixIO = &io;
        EXPECT_STREQ(object.GetClassName(), "SFXObj_Speech");
        EXPECT_EQ(object.GetControllerType(0), 2);
        EXPECT_EQ(object.GetControllerType(1), -1);
        object.InitSFX();
        EXPECT_TRUE(object.IsOutput());
        EXPECT_EQ(outputs[Tabrel::DMixIO::kReadyWord], 1u);
        object.ProcessUpdate();
        EXPECT_EQ(object.Mirror().outputs[0], 1);
        EXPECT_EQ(object.Mirror().outputs[1], 2);
        EXPECT_EQ(object.Mirror().outputs[14], 0x1234);
        EXPECT_EQ(object.Mirror().outputs[15], 0x7FFF);
        // Mirror returns a const reference. The cast lets the test play the module's part and
        // write the inputs that the next ProcessUpdate copies out.
        const_cast<Speech::SpeechMixIO&>(object.Mirror()).inputs[0] = 32767;
        const_cast<Speech::SpeechMixIO&>(object.Mirror()).inputs[6] = 99;
        const_cast<Speech::SpeechMixIO&>(object.Mirror()).inputs[5] = 7; // the bust meter's level
        const_cast<Speech::SpeechMixIO&>(object.Mirror()).inputs[1] = 5; // no word of the speech
        object.ProcessUpdate();
        EXPECT_EQ(inputs[0], 32767);
        EXPECT_EQ(inputs[6], 99);
        EXPECT_EQ(inputs[5], 7);
        // The 5 written to mirror input 1 must not reach the mixer, whose word keeps its initial
        // 0.
        EXPECT_EQ(inputs[1], 0);
    }
}

} // namespace

namespace {

uint32_t SFXObjSpeechTestVariants(uint32_t key) { return key == 0x1234u ? Speech::SFXObj_Speech::kRadioLineFamily : 0x99u; }

TEST(SFXObjSpeechTest, RadioLinesRaiseMixerInputFourWhilePlaying)
{
    GameSpeechEvents events;
    ASSERT_TRUE(events.ok);
    SndTypeInfo record;
    record.name = "SFXObj_Speech";
    Speech::SFXObj_Speech::SetVariantLookup(SFXObjSpeechTestVariants);
    {
        // InitSFX is not called in this test, so construction alone has to register the handlers,
        // and the event system must already be up.
        Speech::SFXObj_Speech object(&record);
        Speech::SpeechDataRecord radio, other;
        radio.key = 0x1234u;
        other.key = 0x5678u;
        Speech::ScheduledSpeechEvent line, plain, bare;
        line.data = &radio;
        plain.data = &other;
        auto send = [](Speech::ScheduledSpeechEvent* e, const char* port) {
            MNotifySpeechStatus m(e);
            Pellian::PortMessage::SendNow(&m, UCrc32::HashString(port));
        };
        auto input4 = [&] { return object.Mirror().inputs[4]; };
        send(&plain, "PlayStart");
        EXPECT_EQ(input4(), 0) << "not of the radio-line family";
        send(&bare, "PlayStart");
        EXPECT_EQ(input4(), 0) << "no speech data";
        send(&line, "PlayStart");
        EXPECT_EQ(input4(), 32767);
        // The end of a line outside the family must not lower the input while the radio line is
        // still playing.
        send(&plain, "NoSentence");
        EXPECT_EQ(input4(), 32767);
        MNotifySpeechStatus over(&line);
        Pellian::PortMessage::SendNow(&over, 0x20D60DBFu);
        EXPECT_EQ(input4(), 0);
        send(&line, "PlayStart");
        send(&line, "NoSentence");
        EXPECT_EQ(input4(), 0);
    }
    // Gone, it hears nothing (its handlers were removed).
    Speech::ScheduledSpeechEvent after;
    MNotifySpeechStatus m(&after);
    Pellian::PortMessage::SendNow(&m, UCrc32::HashString("PlayStart"));
    // The lookup is static and would otherwise carry over into later tests.
    Speech::SFXObj_Speech::SetVariantLookup(nullptr);
}

} // namespace

namespace {

// The speech object's position: while the radio effect is on it follows the last police car of
// the AI car states within range of listener 0's car.
TEST(SFXObjSpeechTest, RadioLinesComeFromTheLastPoliceCarInRange)
{
    SndTypeInfo record;
    record.name = "SFXObj_Speech";
    SndTypeInfo stateRecord;
    stateRecord.name = "QvXCar";
    Sound::ResetListeners();
    Sound::Listener(0).CarPosition = bVector3{10.0f, 0.0f, 20.0f};
    QvX_CarState racer(nullptr, 1, 1, 101), copA(nullptr, 2, 2, 102), copB(nullptr, 2, 3, 103), far(nullptr, 2, 4, 104);
    auto place = [](QvX_CarState& car, float x, float z) {
        car.Transform.v3 = bVector4{x, 0.0f, z, 1.0f};
    };
    place(racer, 1.0f, 1.0f);
    place(copA, 100.0f, 0.0f);
    place(copB, 200.0f, 0.0f);
    place(far, 40000.0f, 0.0f);
    CSTATEMGR_AICar manager;
    QvXCar s0(&stateRecord), s1(&stateRecord), s2(&stateRecord), s3(&stateRecord), s4(&stateRecord);
    s0.Car = &copA;
    s1.Car = &racer;
    s2.Car = &copB;
    s3.Car = &far; // out of range
    s4.Car = nullptr;
    // The scan order decides the result: copA qualifies, the racer is passed over, copB replaces
    // copA, the far car is out of range and the last state has no car. That leaves copB, id 103.
    CSTATE_Base* order[] = {&s0, &s1, &s2, &s3, &s4};
    for (int i = 0; i + 1 < 5; ++i)
        order[i]->next = order[i + 1];
    manager.states = &s0;
    gSoundGlobals.stateManagers[SM_AI_CAR] = &manager;
    {
        Speech::SFXObj_Speech object(&record);
        auto& mirror = const_cast<Speech::SpeechMixIO&>(object.Mirror());
        object.InitSFX();
        EXPECT_FLOAT_EQ(object.GetPosition().x, 10.0f) << "placed at the listener's car until a radio line";
        object.ProcessUpdate();
        EXPECT_FALSE(object.IsFollowing());
        mirror.inputs[2] = 32767; // the radio effect comes on
        object.ProcessUpdate();
        EXPECT_TRUE(object.IsFollowing());
        EXPECT_EQ(object.FollowedCar(), 103u) << "the last police car in range, not the far one";
        EXPECT_FLOAT_EQ(object.GetPosition().x, 200.0f);
        place(copB, 210.0f, 5.0f);
        object.ProcessUpdate();
        EXPECT_FLOAT_EQ(object.GetPosition().x, 210.0f) << "refreshed while it stays the last";
        EXPECT_FLOAT_EQ(object.GetPosition().z, 5.0f);
        // Moving to copA would put x at 100. Staying at 210 shows that a line in progress does not
        // jump from one car to another.
        s2.Car = nullptr; // the followed car leaves its state: copA is now the last
        object.ProcessUpdate();
        EXPECT_FLOAT_EQ(object.GetPosition().x, 210.0f) << "no longer the last car: the position stays";
        EXPECT_EQ(object.FollowedCar(), 103u);
        mirror.inputs[2] = 0;
        object.ProcessUpdate();
        EXPECT_FALSE(object.IsFollowing());
        EXPECT_EQ(object.FollowedCar(), 0u);
        // With no police car in range the line comes from the listener's car.
        s0.Car = nullptr;
        // Any non-zero level turns the effect on; 1 does as well as 32767. The cars left are the
        // racer and the far one, so no car is chosen.
        mirror.inputs[2] = 1;
        object.ProcessUpdate();
        EXPECT_FALSE(object.IsFollowing());
        EXPECT_FLOAT_EQ(object.GetPosition().x, 10.0f);
        EXPECT_FLOAT_EQ(object.GetPosition().z, 20.0f);
    }
    // The global and the manager point at objects on this test's stack, so the links are cut
    // before those go out of scope.
    gSoundGlobals.stateManagers[SM_AI_CAR] = nullptr;
    manager.states = nullptr;
    for (CSTATE_Base* s : order)
        s->next = nullptr;
    Sound::ResetListeners();
}

} // namespace

#include "game/audio/objects/SndAssetQueue.h"

namespace {

// What the speech object asks the asset queue for.
class SpeechObjectAssetQueue final : public SndAssetQueue {
public:
    // Records the request and loads nothing, so the object under test has to manage without the
    // bank.
    int32_t QueueAsset(const SndAssetRequest& request, int32_t category) override
    {
        requests.push_back(request);
        categories.push_back(category);
        return 0;
    }
    std::vector<SndAssetRequest> requests;
    std::vector<int32_t> categories;
};

TEST(SFXObjSpeechTest, TheChirpBankIsQueuedAsSpliceBankSevenWithoutHoldingTheObjectBack)
{
    SpeechObjectAssetQueue queue;
    // The setter returns the queue installed before, which is put back after the object is gone.
    SndAssetQueue* previous = SetSndAssetQueue(&queue);
    SndTypeInfo record;
    record.name = "SFXObj_Speech";
    {
        Speech::SFXObj_Speech object(&record);
        object.RequestAssets();
        ASSERT_EQ(queue.requests.size(), 1u);
        const SndAssetRequest& r = queue.requests[0];
        EXPECT_EQ(r.bankIndex, 7);
        EXPECT_EQ(r.type, 7) << "a splice bank";
        EXPECT_EQ(r.folder, 14) << "sound\\Splicer\\";
        EXPECT_STREQ(r.name, "Splicer_Radio_Chirps.bnk");
        EXPECT_EQ(r.requester, nullptr) << "a missing bank must not keep the object from its set-up";
        EXPECT_EQ(queue.categories[0], -1);
        EXPECT_TRUE(object.IsOutput()) << "set up at once";
    }
    SetSndAssetQueue(previous);
}

} // namespace
