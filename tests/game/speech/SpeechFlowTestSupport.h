/*
 * Lets a test step a real PursuitRadio by hand and read back what it tried to say. Rig joins the
 * recording radio, the counting actor pool and a dispatcher to one PursuitRadio. A test changes
 * the world, calls Task, which moves the clock and then runs the speech task on that world, and
 * looks at the recorded lines. Time stands still between calls, since the clock is a plain field
 * of the radio.
 */
#pragma once
// Stand-ins for the pursuit-radio tests: a radio that records every line (speaker voice type,
// event, words) and answers the flows' questions from settable fields, and a voice-actor pool
// with a capacity.
#include "game/speech/SpeechFlow.h"
#include "game/speech/SpeechPursuitRadio.h"
#include "game/speech/SpeechQueues.h"

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace SpeechRadioTest {

struct Line {
    int voiceType; // 0: raised without a speaker
    std::string event;
    std::vector<uint32_t> words;
};

class RecordingRadio final : public Speech::IRadio {
public:
    // A refused event is still recorded and still counted in the history; only the result differs,
    // -6 instead of 0. Tests therefore see each attempt, not just the accepted posts.
    int Say(Speech::RadioVoice* speaker, const char* event, std::initializer_list<uint32_t> words) override
    {
        lines.push_back({speaker ? speaker->GetVoiceType() : 0, event, std::vector<uint32_t>(words)});
        if (speaker)
            lastVoice = speaker->GetVoiceType();
        auto id = ids.find(event);
        if (id != ids.end())
            ++history[id->second];
        return refuse.count(event) ? -6 : 0;
    }
    bool Busy() const override { return busy; }
    void FlushScheduled() override { ++flushes; }
    void StopCurrent() override { ++stops; }
    int PlayingId() const override { return playingId; }
    uint32_t PlayingWord(int index) const override
    {
        return index >= 0 && index < int(playingWords.size()) ? playingWords[size_t(index)] : 0;
    }
    bool IsQueued(int id) const override { return queued.count(id) != 0; }
    void CancelQueued(int id) override
    {
        queued.erase(id);
        cancelled.push_back(id);
    }
    bool IsRecent(int id) const override { return recent.count(id) != 0; }
    // An id without an entry gives -1, which keeps it apart from a tracked id that was never said,
    // which gives 0.
    int HistoryCount(int id) const override
    {
        auto it = history.find(id);
        return it == history.end() ? -1 : it->second;
    }
    // Scripted draws are used up front to back, then defaultDraw repeats: with draws {0.9, 0} the
    // third call gives 0.25.
    float Draw() override
    {
        if (draws.empty())
            return defaultDraw;
        const float d = draws.front();
        draws.pop_front();
        return d;
    }
    int32_t Now() const override { return now; }
    int LastSpeakingVoiceType() const override { return lastVoice; }

    // The clock runs at 4000 ticks a second; the added half rounds to the nearest tick before the
    // cast truncates, so 0.25 s adds 1000.
    void Advance(float seconds) { now += int32_t(seconds * 4000.0f + 0.5f); }
    int Count(const std::string& event) const
    {
        int n = 0;
        for (const Line& l : lines)
            n += l.event == event ? 1 : 0;
        return n;
    }
    // The pointer goes into lines and must not be used after the next Say or a clear.
    const Line* Last(const std::string& event) const
    {
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            if (it->event == event)
                return &*it;
        return nullptr;
    }
    // Index of the first line of `event`, or -1.
    int IndexOf(const std::string& event) const
    {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].event == event)
                return int(i);
        return -1;
    }

    std::vector<Line> lines;
    std::map<std::string, int> ids; // event name -> speech id whose history the radio keeps
    std::map<int, int> history;     // speech id -> count (absent: untracked)
    std::set<std::string> refuse;   // posts of these events fail
    std::set<int> queued, recent;
    std::vector<int> cancelled;
    std::deque<float> draws;
    float defaultDraw = 0.25f;
    bool busy = false;
    int playingId = 407;
    std::vector<uint32_t> playingWords;
    int32_t now = 40000;
    int lastVoice = 0;
    int flushes = 0;
    int stops = 0;
};

class TestActorPool final : public Speech::IVoiceActorPool {
public:
    explicit TestActorPool(int capacity = 20) : capacity(capacity) {}
    // A refusal returns null and leaves live and made unchanged; an actor made here is freed
    // through Destroy.
    Speech::CopVoiceActor* Make(int voiceType, bool helicopter) override
    {
        if (live >= capacity)
            return nullptr;
        ++live;
        ++made;
        return new Speech::CopVoiceActor(queues, context, voiceType, helicopter);
    }
    void Destroy(Speech::CopVoiceActor* actor) override
    {
        --live;
        ++destroyed;
        delete actor;
    }
    Speech::SpeechEventQueues queues;
    Speech::VoiceLineContext context;
    int capacity;
    int live = 0, made = 0, destroyed = 0;
};

// A radio with its stand-ins, a dispatcher and a world with the player on road 5.
struct Rig {
    RecordingRadio radio;
    TestActorPool pool;
    Speech::VoiceLineContext context;
    Speech::SpeechEventQueues queues;
    Speech::RadioVoice dispatcher{queues, context, Speech::kVoiceTypeDispatcher};
    Speech::SpeechTuning tuning;
    // Declared after the radio, pool, dispatcher and tuning it is built on, so it is destroyed
    // before them.
    std::unique_ptr<Speech::PursuitRadio> sound;
    Speech::RadioWorld world;

    Rig()
    {
        sound = std::make_unique<Speech::PursuitRadio>(radio, pool, dispatcher, tuning);
        world.player.exists = true;
        world.player.roadId = 5;
        // The ids whose history the flows ask about, tracked from the start.
        radio.ids = {{"InitialCallForBU", 161}, {"CallForBU", 67}, {"CallForSwarming", 73}, {"CallForRB", 76}};
        // Without these zeros HistoryCount would answer -1 until the first such line.
        for (const auto& [name, id] : radio.ids)
            radio.history[id] = 0;
    }
    // The reference is into the world's vector and may dangle once another pursuit is added.
    Speech::RadioPursuit& AddPursuit(uint32_t id = 1)
    {
        Speech::RadioPursuit p;
        p.id = id;
        world.pursuits.push_back(p);
        return world.pursuits.back();
    }
    // Puts the unit on the player's road 5, at x along the first axis. As with AddPursuit, the
    // reference is good only until the next unit is added.
    Speech::RadioCopVehicle& AddCop(uint32_t vehicle, float x, bool engaged = true, float sight = 0.0f)
    {
        Speech::RadioCopVehicle c;
        c.vehicle = vehicle;
        c.model = "cop_car_ptn_01";
        c.engaged = engaged;
        c.sight = sight;
        c.position[0] = x;
        c.roadId = 5;
        world.cops.push_back(c);
        return world.cops.back();
    }
    // One 0.1-s speech task after the clock moved on.
    void Task(float seconds = 0.1f)
    {
        radio.Advance(seconds);
        sound->RunSpeechTask(world);
    }
};

} // namespace SpeechRadioTest
