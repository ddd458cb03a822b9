// Seeded random posts over many frames against a plain model of the queue rules: the four queues,
// the dispatch order, the chosen events, the history and the recent list must agree every step.
#include "SpeechTestSupport.h"

#include "game/core/util/SimRandom.h"
#include "game/speech/SpeechQueues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <tuple>

using namespace Speech;

namespace {

// Record i takes descriptor i * 7 and id 3 + i * 11, so the ids run from 3 to 146 without repeats
// and can index the model's history directly.
constexpr int kModelRecords = 14;

// The scripted scheduler shared by both sides: the part count and whether a sentence is built
// depend on the id alone.
int ModelParts(int32_t id) { return id % 4; }
// Of the ids used, 25, 80 and 135 fail to build a sentence, while 36 and 124 build one with no
// parts. This way the drop path and the retry path of the dispatch are both reached.
bool ModelSentence(int32_t id) { return id % 5 != 0; }

class ModelBuilder : public ISentenceBuilder {
public:
    explicit ModelBuilder(SpeechEventQueues& q) : q(q) {}
    // Remembers the event because the two service calls read it; they must not run before a Send.
    // The logged ids are compared with the model's to prove the dispatch order.
    int Send(ScheduledSpeechEvent& e) override
    {
        event = &e;
        sent.push_back(e.speechId);
        return 0;
    }
    bool ServiceChannel() override { return ModelSentence(event->speechId); }
    // Delivers the samples at once, inside the call. Each id has its own 1024-byte range and uses
    // at most three parts of 64 bytes, so ranges do not overlap, and even id 146 stays within the
    // 1 MiB bank.
    int Service() override
    {
        const int n = ModelParts(event->speechId);
        for (int i = 0; i < n; ++i) {
            SpeechSampleRef r;
            r.bankHandle = 1;
            r.byteOffset = uint32_t(event->speechId) * 1024u + uint32_t(i) * 64u;
            r.byteSize = 64;
            r.bankBytes = 1u << 20;
            q.OnSample(r);
        }
        return n;
    }
    SpeechEventQueues& q;
    ScheduledSpeechEvent* event = nullptr;
    std::vector<int32_t> sent;
};

// The model's copy of a scheduled event. Bit 2 of the flags means that the start delay is still
// running. The slot is unique among live events and decides the dispatch order.
struct MEvent {
    int index; // record index
    int32_t id;
    int actor; // -1 none
    int32_t posted, created;
    uint16_t seq, flags;
    int priority;
    uint32_t param;
    bool ready = false;
    int samples = 0;
    int slot;
};

// The last time means something only once the count is above zero.
struct MHist {
    int count = 0;
    int32_t last = 0;
};

// The plain model.
struct Model {
    std::vector<SpeechDataRecord> recs;
    // 0 holds waiting events, 1 ordinary events about to be dispatched, 2 dispatched events open
    // to choice, 3 interrupts. The numbering must match the real queue enumeration, since the test
    // compares them index by index.
    std::vector<MEvent> q[4];
    bool hasCurrent = false;
    MEvent current{};
    bool forced = false;
    std::vector<int> freeSlots; // LIFO
    MHist hist[kSpeechIdCount];
    std::vector<int32_t> recent; // newest first
    std::vector<int32_t> sent;
    int32_t now = 0;
    uint16_t seq = 0;
    int mode = 1;
    float silence = 0, speed = 0;
    int heat = 0;
    float distance[3] = {};

    // Slots are pushed from high to low so that slot 0 is handed out first. A freed slot is the
    // next one reused, and because dispatch sorts by slot, the reuse order shows in the results.
    Model()
    {
        for (int i = kScheduledEventSlots - 1; i >= 0; --i)
            freeSlots.push_back(i);
    }
    int Alive() const
    {
        return kScheduledEventSlots - int(freeSlots.size());
    }
    const SpeechDataRecord& R(const MEvent& e) const { return recs[size_t(e.index)]; }
    // The clock runs at 4000 ticks a second, so 2000 ticks give 0.5 s.
    float Since(int32_t t) const { return float(now - t) * 0.00025f; }
    int IdToIndex(int32_t id) const
    {
        for (size_t i = 0; i < recs.size(); ++i)
            if (recs[i].speechId == id)
                return int(i);
        return -1;
    }
    void Free(const MEvent& e) { freeSlots.push_back(e.slot); }

    // The checks have a fixed order that decides the code returned: full pool, zero parameter,
    // then duplicate. Only a post that passes all three cancels other events, so a refused post
    // removes nothing.
    int Post(int index, int actor, uint32_t param)
    {
        const SpeechDataRecord& r = recs[size_t(index)];
        if (Alive() == kScheduledEventSlots)
            return -5;
        if (param == 0)
            return -7;
        for (auto& qq : q)
            for (MEvent& e : qq)
                if (e.id == r.speechId) {
                    // A duplicate is refused either way, but it refreshes the queued event when
                    // neither has a speaker or when both have different ones. The refresh restarts
                    // the lifetime and keeps slot, sequence and queue position.
                    if ((actor < 0 && e.actor < 0) || (actor >= 0 && e.actor >= 0 && actor != e.actor)) {
                        e.actor = actor;
                        e.posted = now;
                        e.param = param;
                    }
                    return -4;
                }
        for (uint32_t key : r.cancels)
            for (auto& qq : q)
                for (size_t i = 0; i < qq.size();)
                    if (recs[size_t(qq[i].index)].key == key) {
                        Free(qq[i]);
                        qq.erase(qq.begin() + long(i));
                    } else
                        ++i;
        MEvent e{};
        e.index = index;
        e.id = r.speechId;
        e.actor = actor;
        e.posted = e.created = now;
        e.seq = seq++;
        // Interrupts are lifted by 100: priority 5 becomes 105. Priority 0 becomes exactly 100,
        // which the choice does not count as above 100.
        e.priority = r.priority + (r.interrupt ? 100 : 0);
        e.flags = r.startDelaySeconds > 0 ? 2 : 0;
        e.param = param;
        e.slot = freeSlots.back();
        freeSlots.pop_back();
        q[0].push_back(e);
        return 0;
    }

    // Returns 0 to pass, 2 to drop for good and 4 to wait. Without `all` only the delay and the
    // lifetime are checked. The call can change the event, since it ends an elapsed delay.
    int Gate(MEvent& e, bool all)
    {
        const SpeechDataRecord& r = R(e);
        if (e.flags & 2) {
            if (r.startDelaySeconds > Since(e.posted))
                return 4;
            // The lifetime starts when the delay ends: with a 1 s delay and a 2 s lifetime the
            // event can last 3 s from its post.
            e.posted = now;
            e.flags = 0;
        }
        if (Since(e.posted) > r.lifetimeSeconds)
            return 2;
        if (!all)
            return 0;
        const MHist& h = hist[e.id];
        // A used-up count drops the event because the history only grows; a negative limit means
        // no limit. The conditions after this one can still change, so they answer wait.
        if (r.maxCount >= 0 && h.count >= r.maxCount)
            return 2;
        if (r.minSilenceSeconds > 0 && silence < r.minSilenceSeconds)
            return 4;
        if (h.count > 0 && r.minRepeatSeconds > Since(h.last))
            return 4;
        if (e.actor >= 0 && r.distanceRangeCount > 0 && distance[e.actor] > r.distanceRange[0])
            return 4;
        if (!r.prerequisites.empty()) {
            bool ok = false;
            for (uint32_t key : r.prerequisites) {
                int32_t pid = -1;
                for (const auto& rr : recs)
                    if (rr.key == key)
                        pid = rr.speechId;
                const bool isCurrent = hasCurrent && current.id == pid;
                // With a window, the other sentence must be playing or have ended within that
                // time. Without one it must be the newest in the recent list or be playing, and an
                // empty list fails even while it plays.
                if (r.prerequisiteWindowSeconds > 0)
                    ok = ok || (hist[pid].count > 0 && Since(hist[pid].last) <= r.prerequisiteWindowSeconds) || isCurrent;
                else
                    ok = ok || (!recent.empty() && (recent.front() == pid || isCurrent));
            }
            if (!ok)
                return 4;
        }
        if (heat < r.minHeat || heat > r.maxHeat)
            return 4;
        // Speed is judged by its size, since the test also feeds negative values down to -20.
        const float t = std::fabs(speed);
        return (r.minSpeed <= t && t <= r.maxSpeed) ? 0 : 4;
    }

    int Dispatch(MEvent& e)
    {
        // Returns before the id is logged, because in mode 3 nothing reaches the builder. The
        // result -2 means try again later, -5 means drop.
        if (mode == 3)
            return -2;
        sent.push_back(e.id);
        if (!ModelSentence(e.id))
            return -5;
        e.samples = ModelParts(e.id);
        return e.samples == 0 ? -2 : 0;
    }

    // Slot order is not posting order: a newer event that got a reused low slot goes ahead of an
    // older one.
    static void SortSlot(std::vector<MEvent>& v)
    {
        std::stable_sort(v.begin(), v.end(), [](const MEvent& a, const MEvent& b) { return a.slot < b.slot; });
    }

    void Flush()
    {
        // Queue 0 is emptied first and then sorted by outcome, so events put back during this pass
        // are not looked at twice.
        std::vector<MEvent> kept, old;
        old.swap(q[0]);
        for (MEvent& e : old) {
            int c;
            if ((e.flags & 2) && R(e).startDelaySeconds > Since(e.posted))
                c = 4;
            else {
                if (e.flags & 2)
                    e.posted = now, e.flags = 0;
                // Ordinary events go on to dispatch without the full gate, which they meet only
                // when chosen. Interrupts have to answer to it here.
                c = !R(e).interrupt ? 0 : Gate(e, true) == 0 ? 1 : Gate(e, true);
            }
            if (c == 0)
                q[1].push_back(e);
            else if (c == 1)
                q[3].push_back(e);
            else if (c == 4)
                kept.push_back(e);
            else
                Free(e);
        }
        for (MEvent& e : kept) {
            if (Gate(e, false) == 2)
                Free(e);
            else if (R(e).interrupt)
                q[3].push_back(e);
            else
                q[0].insert(q[0].begin(), e);
        }
        SortSlot(q[1]);
        std::vector<MEvent> s;
        s.swap(q[1]);
        // An event without parts returns to the waiting queue and is sent again at the next flush
        // until its lifetime runs out, as ids 36 and 124 do.
        for (MEvent& e : s) {
            const int r = Dispatch(e);
            if (r == -5)
                Free(e);
            else if (r == -2) {
                if (Gate(e, false) == 2)
                    Free(e);
                else
                    q[0].insert(q[0].begin(), e);
            } else
                q[2].push_back(e);
        }
        while (!q[3].empty()) {
            SortSlot(q[3]);
            MEvent first = q[3].front();
            // A current sentence that may not be interrupted holds all interrupts back, unless
            // forced or unless it is itself an interrupt of lower priority. Against a current 120,
            // a 130 goes ahead and another 120 waits. The candidate is the one in the lowest slot,
            // not the one with the highest priority.
            if (hasCurrent && !forced && !R(current).interruptible &&
                !(R(current).interrupt && current.priority < first.priority)) {
                q[0].insert(q[0].end(), q[3].begin(), q[3].end());
                q[3].clear();
                break;
            }
            const int r = Dispatch(first);
            q[3].erase(q[3].begin());
            if (r == -5) {
                Free(first);
                continue;
            }
            if (r == -2) {
                if (Gate(first, false) == 2) {
                    Free(first);
                    continue;
                }
                // Only this interrupt goes back to waiting; the others stay in queue 3 until the
                // next flush.
                q[0].insert(q[0].begin(), first);
                break;
            }
            // The winner replaces interrupts dispatched earlier but not yet chosen, sparing those
            // whose delay is still running. It then takes the front, and its rivals return to
            // waiting.
            for (size_t i = 0; i < q[2].size();)
                if (R(q[2][i]).interrupt && !(q[2][i].flags & 2)) {
                    Free(q[2][i]);
                    q[2].erase(q[2].begin() + long(i));
                } else
                    ++i;
            q[2].insert(q[2].begin(), first);
            q[0].insert(q[0].end(), q[3].begin(), q[3].end());
            q[3].clear();
            break;
        }
    }

    bool Choose(MEvent* out)
    {
        auto& v = q[2];
        size_t from = 0;
        // Leading events above 100 keep their places, so the interrupt a flush put in front stays
        // there. The rest sort by higher priority, then earlier post, then sequence.
        while (from < v.size() && v[from].priority > 100)
            ++from;
        std::stable_sort(v.begin() + long(from), v.end(), [](const MEvent& a, const MEvent& b) {
            return std::make_tuple(-a.priority, a.posted, a.seq) < std::make_tuple(-b.priority, b.posted, b.seq);
        });
        for (size_t i = 0; i < v.size(); ++i) {
            MEvent& e = v[i];
            // An event needs two calls at least: the first marks it ready and ends with no choice,
            // a later one can pick it. Becoming ready restarts the lifetime unless a delay is
            // pending.
            if (!e.ready) {
                if (e.samples > 0) {
                    e.ready = true;
                    if (!(e.flags & 2))
                        e.posted = now;
                } else if (Gate(e, false) == 2 || e.samples == 0) {
                    Free(e);
                    v.erase(v.begin() + long(i));
                }
                return false;
            }
            const int r = Gate(e, true);
            if (r == 2) {
                Free(e);
                v.erase(v.begin() + long(i));
                return false;
            }
            // A waiting event does not block the ones behind it, whereas a dropped one ends the
            // call.
            if (r == 4)
                continue;
            *out = e;
            // Leaves the queue but keeps its slot, which is freed only when the sentence has
            // finished.
            v.erase(v.begin() + long(i));
            return true;
        }
        return false;
    }

    // Called when a sentence ends, not when it is chosen, so repeat times count from the end. The
    // same id may stand in the recent list more than once.
    void Record(const MEvent& e, int voiceType)
    {
        hist[e.id].count++;
        hist[e.id].last = now;
        (void)voiceType;
        recent.insert(recent.begin(), e.id);
        if (recent.size() > size_t(kRecentEventCapacity))
            recent.pop_back();
    }
};

using Row = std::tuple<int32_t, int, int32_t, int, uint16_t, bool, int, uint32_t>;

// Turns speaker pointers into indices, with -1 for none, so that both sides can be compared. Field
// order must match the model's rows; slot and sequence are left out and show only through the
// ordering.
std::vector<Row> RealRows(const std::vector<ScheduledSpeechEvent*>& v, ISpeaker* const* actors)
{
    std::vector<Row> rows;
    for (const ScheduledSpeechEvent* e : v) {
        int actor = -1;
        for (int i = 0; i < 3; ++i)
            if (e->voiceActor == actors[i])
                actor = i;
        uint32_t param;
        std::memcpy(&param, e->parameters, 4);
        rows.emplace_back(e->speechId, actor, e->postedTime, e->priority, e->flags, e->ready != 0, e->sampleCount,
                          param);
    }
    return rows;
}

std::vector<Row> ModelRows(const std::vector<MEvent>& v)
{
    std::vector<Row> rows;
    for (const MEvent& e : v)
        rows.emplace_back(e.id, e.actor, e.posted, e.priority, e.flags, e.ready, e.samples, e.param);
    return rows;
}

} // namespace

TEST(SpeechQueueModel, SeededRandomPostsMatchThePlainModel)
{
    const SpeechEventDescriptor* d = SpeechEventDescriptors();
    for (uint32_t seed : {1u, 7u, 42u, 1234u}) {
        std::mt19937 rng(seed);
        // The standard fixes the generator's output, and plain modulo avoids the library
        // distributions, whose results may differ between implementations. A failing seed can
        // therefore be replayed anywhere.
        auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
        Model m;
        SpeechDataTable table;
        for (int i = 0; i < kModelRecords; ++i) {
            SpeechDataRecord r = SpeechTest::Record(d[i * 7].name, 3 + i * 11, uint8_t(pick(60)));
            r.interrupt = pick(4) == 0;
            r.interruptible = pick(3) == 0;
            r.startDelaySeconds = pick(4) == 0 ? float(pick(3)) * 0.5f : 0.0f;
            r.lifetimeSeconds = 1.0f + float(pick(8));
            r.maxCount = pick(3) == 0 ? 1 + pick(3) : -1;
            r.minRepeatSeconds = float(pick(3));
            r.minSilenceSeconds = pick(4) == 0 ? 1.0f : 0.0f;
            if (pick(3) == 0) {
                r.distanceRange[0] = 50.0f;
                r.distanceRangeCount = 1;
            }
            if (i > 0 && pick(4) == 0) {
                // Picks from earlier records only, so the key is found in the model's list and the
                // history lookup gets a valid id.
                r.prerequisites = {SpeechTest::Record(d[pick(i) * 7].name, 0).key};
                r.prerequisiteWindowSeconds = float(pick(3));
            }
            if (i > 1 && pick(6) == 0)
                r.cancels = {SpeechTest::Record(d[pick(i) * 7].name, 0).key};
            r.minHeat = int8_t(pick(2));
            r.maxHeat = int8_t(3 + pick(3));
            if (pick(4) == 0)
                r.maxSpeed = 40.0f;
            ASSERT_TRUE(table.Add(r));
            m.recs.push_back(r);
        }
        SpeechEventQueues q;
        ModelBuilder builder(q);
        SimRandom simRandom;
        q.Start(table);
        q.SetSentenceBuilder(&builder);
        q.Environment().activityExists = true;
        q.Environment().random = &simRandom;
        SpeechTest::FakeSpeaker a0(2), a1(3), a2(4);
        ISpeaker* actors[3] = {&a0, &a1, &a2};
        SpeechTest::FakeSpeaker* fakes[3] = {&a0, &a1, &a2};
        ScheduledSpeechEvent* playing = nullptr;
        int playFrames = 0;
        int chosen = 0;

        for (int frame = 0; frame < 3000; ++frame) {
            // A frame lasts 400 to 1199 ticks, about 0.1 to 0.3 s.
            m.now += 400 + pick(800);
            q.Environment().now = m.now;
            q.BeginFrame();
            // The sequence restarts with every frame, so it only settles ties between events
            // posted at the same time.
            m.seq = 0;
            m.silence = float(pick(3));
            m.heat = pick(6);
            m.speed = float(pick(80)) - 20.0f;
            m.mode = pick(20) == 0 ? 3 : 1;
            m.forced = pick(5) == 0;
            q.Environment().silenceSeconds = m.silence;
            q.Environment().heat = m.heat;
            q.Environment().pursuitSpeed = m.speed;
            q.Environment().startMode = m.mode;
            q.Module().forcedInterrupt = m.forced;
            for (int i = 0; i < 3; ++i)
                m.distance[i] = fakes[i]->distance = float(pick(100));
            for (int p = pick(4); p > 0; --p) {
                const int index = pick(kModelRecords);
                const int actor = pick(4) - 1;
                // About one post in twelve carries a zero parameter, to reach the refusal.
                const uint32_t param = pick(12) == 0 ? 0u : 1u + uint32_t(pick(1000));
                const int expect = m.Post(index, actor, param);
                const int got = q.PostEvent(4, &param, FindSpeechEvent(d[index * 7].name),
                                            actor < 0 ? nullptr : actors[actor]);
                ASSERT_EQ(got, expect) << "seed " << seed << " frame " << frame;
            }
            // Flushing only every second frame lets posts pile up and makes the choice also run on
            // queues that have not just been refilled.
            if (frame % 2 == 0) {
                m.Flush();
                q.FlushScheduledEvents();
            }
            // Comes after the flush, so a sentence in its last frame still holds interrupts back
            // there. The event is recorded while it is still alive, and the current pointer is
            // cleared before the release.
            if (playing && --playFrames <= 0) {
                const int v = playing->voiceActor ? playing->voiceActor->GetVoiceType() : 0;
                q.RecordSentence(playing, false);
                m.Record(m.current, v);
                q.Module().current = nullptr;
                q.ReleaseEvent(playing);
                m.Free(m.current);
                m.hasCurrent = false;
                playing = nullptr;
            }
            if (!playing) {
                MEvent next{};
                const bool modelChose = m.Choose(&next);
                ScheduledSpeechEvent* e = q.ChooseNextEvent();
                ASSERT_EQ(e != nullptr, modelChose) << "seed " << seed << " frame " << frame;
                if (e) {
                    ASSERT_EQ(e->speechId, next.id);
                    playing = e;
                    q.Module().current = e;
                    m.current = next;
                    m.hasCurrent = true;
                    playFrames = 1 + pick(4);
                    ++chosen;
                }
            }
            // Compares contents and order of all four queues every frame, so a mismatch is
            // reported in the frame where it arises.
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(RealRows(q.QueueAt(SpeechEventQueues::Queue(k)), actors), ModelRows(m.q[k]))
                    << "seed " << seed << " frame " << frame << " queue " << k;
            ASSERT_EQ(builder.sent, m.sent) << "seed " << seed << " frame " << frame;
            // The playing event counts on both sides, although it is in none of the queues.
            ASSERT_EQ(q.EventsInUse(), m.Alive());
            std::vector<int32_t> recent;
            for (int i = 0; i < q.Recent().Size(); ++i)
                recent.push_back(q.Recent().At(i));
            ASSERT_EQ(recent, m.recent);
        }
        for (const SpeechDataRecord& r : m.recs)
            EXPECT_EQ(q.History().Count(r.speechId), m.hist[r.speechId].count);
        // Guards against a run that agrees only because hardly anything was chosen.
        EXPECT_GT(chosen, 50) << "seed " << seed;
        // The playing event is outside the queues, so it is released by hand before they are
        // cleared; after that no sample entry may remain in use.
        if (playing) {
            q.Module().current = nullptr;
            q.ReleaseEvent(playing);
        }
        q.ClearQueues();
        EXPECT_EQ(q.SampleMap().Used(), 0);
    }
}
