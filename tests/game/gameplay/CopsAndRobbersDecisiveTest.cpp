// The decisive test of the cops-and-robbers mode: seeded events of two rounds on one machine of an
// online game, against the fake peers of the message adapters. Pick-ups, drop-offs, busts (decided
// here by the bust meter or by the carrier's machine), timeouts and leavers come in random order;
// after every notification the racer records' scores and counts, the event's round values and the
// team totals equal a plain model of the rules.
#include "game/gameplay/observers/GRaceObserverRegistry.h"
#include "tests/game/gameplay/CopsAndRobbersTestSupport.h"
#include "tests/game/gameplay/GMessageAdapterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

namespace CnrDecisiveMsg = cnrtest::Msg;
HSIMABLE CnrDecisiveVehicle(uint32_t key) { return cnrtest::VehicleOf(key); }

// Check compares this directly with the observer's GetCarrier, so it has to be the same value the
// observer reports while nobody carries.
constexpr uint32_t kCnrModelNone = 0xFFFFFFFFu;

// The rules as plain bookkeeping.
struct CnrModel {
    std::vector<uint32_t> keys;         // every participant, key order
    // Holds 1 or 2 while the player is in. The entry is kept after a leaver goes to -1, so records
    // of players who left are still checked.
    std::map<uint32_t, int> team;       // -1 once gone
    // pending counts bust checks a cop took part in that have not been sent yet; contribution is
    // what has been sent and is what a bust is shared out by.
    std::map<uint32_t, float> score, contribution, pending;
    std::map<uint32_t, int> scoreCount, pickUps, busted;
    // Indexed by round, then by player. Reading with [] adds a zero entry, so a player who never
    // scored compares as 0.
    std::map<uint32_t, float> roundValue[2];
    // Indexed by team number 1 or 2, then by round; row 0 is there only so that the team number
    // can be the index.
    float teamTotal[3][2] = {};
    int round = 0;
    int copTeam = 1;
    uint32_t carrier = kCnrModelNone;
    float total = 0.0f;
    float meter = 0.0f;
    // Remembers that an empty meter has been reported, so that it is reported once and not again
    // until the meter has risen. Reset leaves it alone; only StartRound and BustCheck change it.
    bool zeroSent = false;
    float lastUpdate = 0.0f;
    float carryStart = 0.0f;
    float waitStart = 0.0f;
    // True from the moment the peers agree a pick-up point until the next Reset. Together with
    // carrier it tells PlaySeed whether to wait, pick up or chase.
    bool pointChosen = false;
    int copsLeft = 0, robbersLeft = 0;
    bool over = false;
    CopsAndRobbersConstants c = cnrtest::TestConstants();

    std::vector<uint32_t> Cops() const
    {
        std::vector<uint32_t> out;
        for (uint32_t k : keys)
            if (team.at(k) == copTeam)
                out.push_back(k);
        return out;
    }
    std::vector<uint32_t> Robbers() const
    {
        std::vector<uint32_t> out;
        // Players who left have team -1 and would pass a bare "not the cop team" test, hence the
        // check for a positive team.
        for (uint32_t k : keys)
            if (team.at(k) > 0 && team.at(k) != copTeam)
                out.push_back(k);
        return out;
    }
    void Totals()
    {
        // Only the current round's totals are rebuilt. A leaver's values stay in roundValue but
        // drop out of the total the next time this runs, not at the moment of leaving.
        teamTotal[1][round] = teamTotal[2][round] = 0.0f;
        for (uint32_t k : keys)
            if (team.at(k) == 1 || team.at(k) == 2)
                teamTotal[team.at(k)][round] += roundValue[round][k];
    }
    void StartRound(int r, float now)
    {
        round = r;
        // The teams swap sides: team 1 are the cops in round 0 and team 2 in round 1. This must
        // precede the counts and Reset, which both go by copTeam.
        copTeam = r % 2 == 0 ? 1 : 2;
        copsLeft = robbersLeft = 0;
        for (uint32_t k : keys)
            if (team.at(k) >= 0)
                (team.at(k) == copTeam ? copsLeft : robbersLeft) += 1;
        zeroSent = false;
        // Reset zeroes waitStart, so the start of the wait is set after it, here as in DropOff and
        // Busted.
        Reset();
        waitStart = now;
    }
    void Reset()
    {
        carrier = kCnrModelNone;
        total = meter = 0.0f;
        lastUpdate = carryStart = waitStart = 0.0f;
        pointChosen = false;
        // Only the present cops are cleared. The robbers' leftovers from a round as cops do no
        // harm, since StartRound calls this again once the sides have swapped.
        for (uint32_t k : Cops())
            contribution[k] = pending[k] = 0.0f;
    }
    void PickUp(uint32_t key, float now)
    {
        carrier = key;
        pickUps[key] += 1;
        carryStart = now;
    }
    void DropOff(float now)
    {
        // The carrier is read throughout this method, so Reset, which forgets it, has to come
        // last.
        score[carrier] = std::max(0.0f, score[carrier] + float(c.DropOffPoints));
        scoreCount[carrier] += 1;
        roundValue[round][carrier] += float(c.DropOffPoints);
        Totals();
        Reset();
        waitStart = now;
    }
    void Busted(uint32_t key, bool lost, float now)
    {
        busted[key] += 1;
        // A lost bust, where the time ran out, counts against the carrier but pays the cops
        // nothing.
        if (!lost) {
            int shared = 0;
            const std::vector<uint32_t> cops = Cops();
            for (uint32_t k : cops) {
                const float w = contribution[k];
                if (w > 0.0f && total > 0.0f) {
                    // Each share is cut down to a whole number. If BustPoints were 100 and three
                    // cops had contributed 1 each of a total of 3, each would get 33 and 1 point
                    // would remain.
                    const int p = int(std::trunc(double(c.BustPoints) * double(w) / double(total)));
                    score[k] = std::max(0.0f, score[k] + float(p));
                    scoreCount[k] += 1;
                    contribution[k] = 0.0f;
                    roundValue[round][k] += float(p);
                    shared += p;
                }
            }
            // The remainder goes out in one pass, one point per cop in key order, without raising
            // the score count. It can exceed the number of cops: with 100 points and contributions
            // of 2 each of a total of 6, if one of three cops has left, the other two get 33 each,
            // and of the 34 remaining only 2 are given. With a total of 0 each cop gets at most
            // this single point.
            int remainder = c.BustPoints - shared;
            for (uint32_t k : cops) {
                if (remainder <= 0)
                    break;
                score[k] = std::max(0.0f, score[k] + 1.0f);
                roundValue[round][k] += 1.0f;
                --remainder;
            }
            Totals();
        }
        Reset();
        waitStart = now;
    }
    // One bust check on the carrier's machine with `chasers` close cops; true when busted.
    bool BustCheck(const std::vector<uint32_t>& chasers, float now)
    {
        const int n = int(chasers.size());
        bool bust = false;
        if (n == 0) {
            // The meter may dip below zero for one check: 3 goes to 1, then -1, then 0. At -1
            // neither the "above zero" nor the "exactly zero" test below holds, so nothing is sent
            // until the next check.
            meter = meter <= 0.0f ? 0.0f : meter - 2.0f;
        } else {
            const float thresholds[] = {c.BustThreshold1, c.BustThreshold2, c.BustThreshold3, c.BustThreshold4};
            // Four or more chasers share the last threshold. The meter grows by a power of two
            // plus a bonus per cop, so three chasers add 8 and three times CloseCopBonus.
            const float t = thresholds[std::min(n, 4) - 1];
            meter += float(1 << n) + c.CloseCopBonus * float(n);
            bust = meter >= t;
        }
        for (uint32_t k : chasers)
            pending[k] += 1.0f;
        // A bust forces the update even before the interval is over, so the last check's
        // contributions are in the total before the points are shared.
        if (bust || now > lastUpdate + c.PursuitUpdateInterval) {
            const bool send = meter > 0.0f || (meter == 0.0f && !zeroSent);
            if (meter > 0.0f)
                zeroSent = false;
            else if (meter == 0.0f && !zeroSent)
                zeroSent = true;
            if (send)
                for (uint32_t k : chasers) {
                    // Only cops chasing in this very check hand over what they have pending. One
                    // who has dropped back keeps it until an update finds him close again.
                    contribution[k] += pending[k];
                    total += pending[k];
                    pending[k] = 0.0f;
                }
            // The interval restarts even when nothing was sent.
            lastUpdate = now;
        }
        return bust;
    }
    // A player left; true when a team is now empty (the team forfeits).
    bool Leave(uint32_t key)
    {
        // The leaver must still have the old team here, both to count on the right side and to be
        // among those whose values a forfeit clears. The caller sets -1 afterwards.
        if (team.at(key) == copTeam)
            --copsLeft;
        else
            --robbersLeft;
        if (copsLeft > 0 && robbersLeft > 0)
            return false;
        // If cops remain, it is the robbers' team that emptied. In round 1 the cops are team 2, so
        // the last robber leaving makes team 1 forfeit.
        const int forfeiting = copsLeft > 0 ? (copTeam == 1 ? 2 : 1) : copTeam;
        // A forfeit costs the team its values of both rounds, though players who had left earlier,
        // already at -1, keep theirs.
        for (int r = 0; r < 2; ++r)
            for (uint32_t k : keys)
                if (team.at(k) == forfeiting)
                    roundValue[r][k] = 0.0f;
        return true;
    }
};

class CopsAndRobbersDecisiveFixture : public cnrtest::CopsAndRobbersFixture {
protected:
    void SetUp() override
    {
        cnrtest::CopsAndRobbersFixture::SetUp();
        GAdapterServices::Install(&peers);
        GIMessageAdapter::CreateAll();
        GIMessageAdapter::SetMode(GIMessageAdapter::kModeOnline);
        // A registry still standing is dropped first, so each event starts with new observers.
        GRaceObserverRegistry::DestroyForTests();
        registry = GRaceObserverRegistry::Create();
    }
    void TearDown() override
    {
        GRaceObserverRegistry::DestroyForTests();
        GIMessageAdapter::DestroyAll();
        GAdapterServices::Install(nullptr);
        cnrtest::CopsAndRobbersFixture::TearDown();
    }
    void Tick() override { registry->Update(0.1f); }
    CopsAndRobbersObserver* Observer() { return static_cast<CopsAndRobbersObserver*>(registry->GetCopsAndRobbers()); }
    void BeginRound()
    {
        registry->BeginEvent(3);
        MCopsAndRobbersConstants m;
        // The observer gets the model's own constants, before the race begins, so both sides
        // reckon with the same numbers.
        m.constants = model.c;
        Deliver(m);
        registry->BeginRace();
    }
    // The peers agree every queued request: the notification reaches this machine's "Gameplay".
    void AnswerPeers()
    {
        // Delivering a notification may queue further requests, so the queue is swapped out before
        // it is walked and the loop runs until none are left. The guard ends an exchange that
        // would never settle.
        for (int guard = 0; guard < 100 && !peers.peerQueue.empty(); ++guard) {
            std::vector<GAdapterPeerMessage> queue;
            queue.swap(peers.peerQueue);
            for (const GAdapterPeerMessage& m : queue) {
                switch (m.kind) {
                case GAdapterPeerMessage::kNotifyPickUpPoint: {
                    CnrDecisiveMsg::MNotifyPickUpPoint n;
                    n.fPointIndex = m.a;
                    DeliverRecord(n);
                    break;
                }
                case GAdapterPeerMessage::kNotifyPickUp: {
                    CnrDecisiveMsg::MNotifyPickUp n;
                    n.fOpponentId = uint32_t(m.a);
                    DeliverRecord(n);
                    break;
                }
                case GAdapterPeerMessage::kNotifyDropOff: {
                    CnrDecisiveMsg::MNotifyDropOff n;
                    n.fOpponentId = uint32_t(m.a);
                    DeliverRecord(n);
                    break;
                }
                case GAdapterPeerMessage::kNotifyPlayerBusted: {
                    MNotifyPlayerBusted n(uint32_t(m.a), m.b != 0);
                    Deliver(n);
                    // Only a bust is entered in the model here. Pick-up points, pick-ups and
                    // drop-offs are entered by PlaySeed after this returns, so entering them here
                    // too would count them twice.
                    model.Busted(uint32_t(m.a), m.b != 0, obs.now);
                    Check("busted answer");
                    break;
                }
                default:
                    break;
                }
            }
        }
    }
    void Check(const char* what)
    {
        SCOPED_TRACE(what);
        for (uint32_t k : model.keys) {
            GRacerInfo* r = Record(k);
            ASSERT_NE(r, nullptr);
            // Floats are compared exactly: the model is meant to do the same whole-point sums in
            // the same way, so any difference counts.
            EXPECT_EQ(r->GetPoints(), model.score[k]) << "score of " << k;
            EXPECT_EQ(r->GetScoreCount(), model.scoreCount[k]) << "score count of " << k;
            EXPECT_EQ(r->GetPickUpCount(), model.pickUps[k]) << "pick-ups of " << k;
            EXPECT_EQ(r->GetBustedCount(), model.busted[k]) << "busts of " << k;
            for (int round = 0; round < 2; ++round)
                EXPECT_EQ(event->GetRoundValue(k, round), model.roundValue[round][k]) << k << " round " << round;
        }
        for (int t = 1; t <= 2; ++t)
            for (int round = 0; round < 2; ++round)
                EXPECT_EQ(event->GetTeamValue(t, round), model.teamTotal[t][round]) << "team " << t << " round " << round;
        if (CopsAndRobbersObserver* o = Observer()) {
            EXPECT_EQ(o->GetCarrier(), model.carrier);
            EXPECT_EQ(o->GetCopsLeft(), model.copsLeft);
            EXPECT_EQ(o->GetRobbersLeft(), model.robbersLeft);
        }
    }

    // One seeded event on the table as it is.
    void PlaySeed(uint32_t seed, int* forfeits, int* busts, int* drops);
    // A fresh table for the next seed.
    void Fresh()
    {
        // TearDown takes the peers out of use before they are replaced below. The closing SetUp
        // leaves the fixture as gtest expects it, so gtest's own TearDown pairs with the last one
        // here.
        TearDown();
        obs = obstest::RecordingObserverServices{};
        raceServices = rstest::RecordingRaceServices{};
        peers = AdapterTest::AdapterFakePeers{};
        model = CnrModel{};
        event.reset();
        SetUp();
    }

    AdapterTest::AdapterFakePeers peers;
    GRaceObserverRegistry* registry = nullptr;
    CnrModel model;
};

void CopsAndRobbersDecisiveFixture::PlaySeed(uint32_t seed, int* forfeits, int* busts, int* drops)
{
    // Every choice comes from this one generator, and mt19937 gives the same sequence everywhere,
    // so a seed replays the same event. Adding or removing a draw changes all the steps after it.
    std::mt19937 rng(seed);
    auto chance = [&](int percent) { return int(rng() % 100) < percent; };
    // The local player is on team 1: a cop in round 0 and a robber in round 1. So this machine can
    // be the carrier's, and run the bust meter, only in round 1.
    const uint32_t local = 2;
    MakeOpponents({{1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 2}}, local);
    for (uint32_t k = 1; k <= 6; ++k) {
        model.keys.push_back(k);
        model.team[k] = k <= 3 ? 1 : 2;
        GAdapterOpponent o;
        o.racerKey = o.opponentKey = k;
        o.localHuman = o.local = k == local;
        peers.opponents[CnrDecisiveVehicle(k)] = o;
    }
    obs.pickUps = {11, 12, 13};
    obs.dropOffs = {21, 22, 23};
    for (uint32_t key : obs.pickUps)
        obs.triggers[key] = bVector3{1000.0f + float(key), 0.0f, 0.0f};
    // Draws of 0 to 2 fit as an index into either list of three points.
    for (int i = 0; i < 4000; ++i)
        obs.draws.push_back(int(rng() % 3));
    obs.now = 10.0f;
    int leavers = 0;

    for (int round = 0; round < 2 && !model.over; ++round) {
        event->SetRound(round);
        BeginRound();
        model.StartRound(round, obs.now);
        Check("round start");
        for (int step = 0; step < 60 && !model.over; ++step) {
            CopsAndRobbersObserver* o = Observer();
            ASSERT_NE(o, nullptr);
            // A remote player leaves now and then.
            if (leavers < 3 && chance(4)) {
                std::vector<uint32_t> remote;
                for (uint32_t k : model.keys)
                    if (k != local && model.team[k] > 0)
                        remote.push_back(k);
                // At most two of the five remote players have gone before, so the list is never
                // empty.
                const uint32_t leaver = remote[rng() % remote.size()];
                ++leavers;
                const bool wasCarrier = leaver == model.carrier;
                CnrDecisiveMsg::MNotifyRacerFinished left;
                left.fRacer = CnrDecisiveVehicle(leaver);
                left.fReason = CopsAndRobbersObserver::kLeftCode;
                DeliverRecord(left);
                const bool forfeit = model.Leave(leaver);
                // The opponent manager drops the player who left.
                auto& list = obs.opponents;
                list.erase(std::remove_if(list.begin(), list.end(),
                                          [&](const GObserverOpponent& x) { return x.key == leaver; }),
                           list.end());
                obs.bodies.erase(CnrDecisiveVehicle(leaver));
                // Set only after Leave has used the team, and before Totals, which then skips the
                // leaver.
                model.team[leaver] = -1;
                if (forfeit) {
                    model.Totals();
                    model.over = true;
                    ++*forfeits;
                    EXPECT_TRUE(event->IsDecided());
                    EXPECT_EQ(o->GetState(), CopsAndRobbersObserver::kPending);
                    Check("forfeit");
                    break;
                }
                Check("leaver");
                // The check above still expects the leaver as carrier; the model lets go only when
                // the peers' answer brings the bust.
                if (wasCarrier)
                    AnswerPeers();
                continue;
            }
            if (model.carrier == kCnrModelNone && !model.pointChosen) {
                // The wait ends: this machine draws a point and the peers agree it.
                obs.now = std::max(obs.now, model.waitStart + model.c.PickUpDelay) + 0.5f;
                Frame(obs.now);
                AnswerPeers();
                model.pointChosen = true;
                Check("point");
                continue;
            }
            if (model.carrier == kCnrModelNone) {
                const std::vector<uint32_t> robbers = model.Robbers();
                // Never empty: a side without players ends the event in the leaver branch.
                const uint32_t picker = robbers[rng() % robbers.size()];
                obs.now += 1.0f;
                // A local pick-up goes the whole way, from request through the peers to the
                // notification. For a remote one this machine sees only the notification.
                // Drop-offs below are split the same way.
                if (picker == local) {
                    CnrDecisiveMsg::MRequestPickUp request;
                    request.fElement = CnrDecisiveVehicle(local);
                    DeliverRecord(request);
                    AnswerPeers();
                } else {
                    CnrDecisiveMsg::MNotifyPickUp n;
                    n.fOpponentId = picker;
                    DeliverRecord(n);
                }
                model.PickUp(picker, obs.now);
                EXPECT_EQ(o->GetState(), CopsAndRobbersObserver::kCarrying);
                Check("pick-up");
                continue;
            }
            const bool localCarrier = model.carrier == local;
            // Out of ten, 0 to 4 continue the chase, 5 and 6 are a bust, 7 and 8 a drop-off and 9
            // a timeout. A 5 or 6 with the local player carrying passes the step without an event.
            const int what = int(rng() % 10);
            if (what < 5) {
                // The chase goes on.
                if (localCarrier) {
                    std::vector<uint32_t> chasers;
                    // The loop walks a copy of the map, so erasing from the original does not
                    // disturb it. Afterwards only the carrier and the cops picked in this step are
                    // placed.
                    for (const auto& [k, body] : std::map<HSIMABLE, GObserverBody>(obs.bodies))
                        obs.bodies.erase(k);
                    PlaceVehicle(local, 0.0f);
                    for (uint32_t cop : model.Cops())
                        if (chance(50)) {
                            PlaceVehicle(cop, 5.0f);
                            chasers.push_back(cop);
                        }
                    obs.now += 0.4f;
                    const bool bust = model.BustCheck(chasers, obs.now);
                    // A bust takes precedence over a timeout in the same check.
                    const bool timeout = !bust && obs.now >= model.carryStart + model.c.CarryTimeLimit;
                    Frame(obs.now);
                    // Checked before the peers answer: a bust decided here must not yet have
                    // changed a score or a count.
                    Check("chase");
                    if (bust)
                        ++*busts;
                    if (bust || timeout)
                        AnswerPeers();
                } else {
                    MNotifyPursuitData data;
                    int slot = 0;
                    for (uint32_t cop : model.Cops())
                        if (chance(60)) {
                            const float c = float(rng() % 4);
                            data.keys[slot] = cop;
                            data.contributions[slot++] = c;
                            model.contribution[cop] += c;
                            model.total += c;
                        }
                    if (chance(30))
                        data.keys[slot] = 99; // an opponent this machine does not know
                    // The 5 is written whether or not key 99 is, and the model adds it nowhere, so
                    // the observer's total has to leave it out.
                    data.contributions[slot] = 5.0f;
                    Deliver(data);
                    EXPECT_FLOAT_EQ(o->GetPursuitTotal(), model.total);
                    Check("pursuit data");
                }
            } else if (what < 7) {
                // Busted: here by the meter's last push is covered above; a remote carrier's
                // machine decides for itself.
                if (!localCarrier) {
                    MNotifyPlayerBusted n(model.carrier, false);
                    Deliver(n);
                    // This notification does not pass through AnswerPeers, so the model is told
                    // here.
                    model.Busted(model.carrier, false, obs.now);
                    ++*busts;
                    Check("remote bust");
                }
            } else if (what < 9) {
                obs.now += 1.0f;
                if (localCarrier) {
                    CnrDecisiveMsg::MRequestDropOff request;
                    request.fElement = CnrDecisiveVehicle(local);
                    DeliverRecord(request);
                    AnswerPeers();
                } else {
                    CnrDecisiveMsg::MNotifyDropOff n;
                    n.fOpponentId = model.carrier;
                    DeliverRecord(n);
                }
                model.DropOff(obs.now);
                ++*drops;
                Check("drop-off");
            } else {
                // Time runs out.
                if (localCarrier) {
                    obs.bodies.clear();
                    obs.now = std::max(obs.now, model.carryStart + model.c.CarryTimeLimit) + 0.1f;
                    // With no chasers the meter only falls, but the call still matters: it may set
                    // zeroSent, which outlives the Reset that the bust brings.
                    model.BustCheck({}, obs.now);
                    Frame(obs.now);
                    AnswerPeers();
                } else {
                    MNotifyPlayerBusted n(model.carrier, true);
                    Deliver(n);
                    model.Busted(model.carrier, true, obs.now);
                }
                Check("timeout");
            }
            // A failed ASSERT inside Check leaves only Check, so the event is stopped here at the
            // first step that differs.
            if (::testing::Test::HasFailure())
                return;
        }
        if (model.over)
            break;
        // The round ends: the race finishes and the scripts declare it done.
        CnrDecisiveMsg::MNotifyRaceFinished finished;
        DeliverRecord(finished);
        // The end of the race drops the carrier and the chase but keeps scores and round values,
        // which the next round builds on.
        model.Reset();
        registry->RaceDone();
        model.Totals();
        Check("round done");
    }
}

TEST_F(CopsAndRobbersDecisiveFixture, SeededEventsOfTwoRoundsMatchThePlainModel)
{
    int forfeits = 0, busts = 0, drops = 0;
    PlaySeed(20261220u, &forfeits, &busts, &drops);
    EXPECT_GT(busts, 0);
    EXPECT_GT(drops, 0);
}

TEST_F(CopsAndRobbersDecisiveFixture, ManySeedsMatchThePlainModelAndReachEveryEnding)
{
    int forfeits = 0, busts = 0, drops = 0;
    // The counts add up over all seeds, since a forfeit is too rare to expect of each one. The
    // loop stops at the first seed that fails.
    for (uint32_t seed = 1; seed <= 24 && !HasFailure(); ++seed) {
        SCOPED_TRACE(seed);
        Fresh();
        PlaySeed(seed, &forfeits, &busts, &drops);
    }
    EXPECT_GT(forfeits, 0);
    EXPECT_GT(busts, 10);
    EXPECT_GT(drops, 10);
}

} // namespace
