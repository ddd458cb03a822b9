/*
 * Builds the opponent line-up of an offline event: the event's own opponents first, then
 * characters from the cast whose car ratings lie closest to a target derived from the player's
 * cars. Fill drives the work and reaches game data only through the installed
 * GOpponentPickServices, so a replacement set can feed it other data. Targets turns the player's
 * ratings into one target per stat, and Choose ranks the candidates against those targets.
 * PrepareEvent has to succeed before the ranking, because it supplies the opponent count and the
 * windows that both steps use.
 */
#include "game/gameplay/progress/GOpponentPicks.h"

#include "game/core/UCrc32.h"
#include "game/core/math/bRandom.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/public/GHub.h"
#include "game/gameplay/instances/GCharacter.h"
#include "game/gameplay/public/GameplayRecord.h"
#include "game/gameplay/opponents/GOpponentManager.h"
#include "game/gameplay/race/GRaceAttributes.h"
#include "game/gameplay/race/GRaceDatabase.h"
#include "game/gameplay/race/GRaceParametersImpl.h"

#include <algorithm>
#include <cmath>
#include <list>

namespace {

constexpr uint32_t kRacesKey = UCrc32::Constant("races");
constexpr uint32_t kCastKey = UCrc32::Constant("cast");
constexpr uint32_t kChildrenKey = UCrc32::Constant("Children");
// The walks over loaded lists are bounded.
constexpr uint32_t kMaxListed = 256;

GOpponentPickServices gDefaultPickServices;
// Never null: it starts at the default set and Install swaps null for that set, so Get can
// dereference it unchecked.
GOpponentPickServices* gPickServices = &gDefaultPickServices;

// The finite test comes first because std::clamp hands a NaN straight back. Infinity also gives 0,
// not 1.
float Clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

GRaceParametersImpl* FindRace(uint32_t eventCollectionKey)
{
    GRaceDatabase* db = GRaceDatabase::Get();
    return db != nullptr ? GRaceDatabase::AsRace(db->FindByCollectionKey(eventCollectionKey)) : nullptr;
}

} // namespace

// ---- default services ----

GOpponentPickServices& GOpponentPickServices::Get() { return *gPickServices; }
// Only the pointer is kept, so the caller owns the set and must keep it alive until another one is
// installed.
void GOpponentPickServices::Install(GOpponentPickServices* services)
{
    gPickServices = services != nullptr ? services : &gDefaultPickServices;
}

// Returns 0 for a zero key, a missing collection or an empty race list; Fill takes 0 as no event
// and stops.
uint32_t GOpponentPickServices::FirstListedEvent(uint32_t listingKey)
{
    const Attrib::Gen::gameplay listing(listingKey);
    if (listingKey == 0 || listing.GetCollection() == nullptr || listing.GetLength(kRacesKey) == 0)
        return 0;
    return GRaceRead::CollectionRef(listing, kRacesKey, 0);
}

// The outputs are written only on success; when the event is not found they keep the caller's
// values.
bool GOpponentPickServices::PrepareEvent(uint32_t eventCollectionKey, bool* aiRacing, int* count,
                                         GOpponentWindows* windows)
{
    GRaceDatabase* db = GRaceDatabase::Get();
    IEventParameters* event = db != nullptr ? db->FindByCollectionKey(eventCollectionKey) : nullptr;
    if (event == nullptr)
        return false;
    event->MakeDataResident();
    GRaceSettings settings;
    // A fresh set-up: low windows 0, high windows 1, biases 0.
    for (int i = 0; i < 3; ++i) {
        // These values stay in force when there is no current hub to fill the set-up: a window of
        // 0 to 1 with no bias leaves a target anywhere in that range unchanged.
        settings.skillFractions[i] = 0.0f;
        settings.skillFractions[3 + i] = 1.0f;
        settings.skillFractions[6 + i] = 0.0f;
    }
    if (GHub* hub = Seam<IGameplay>::Get().CurrentHub())
        hub->FillRaceSetup(event, &settings);
    *aiRacing = settings.enabled;
    *count = settings.opponentCount;
    // The nine fractions are three groups of three stats: 0 to 2 low, 3 to 5 high, 6 to 8 bias.
    for (int i = 0; i < 3; ++i) {
        windows->low[i] = settings.skillFractions[i];
        windows->high[i] = settings.skillFractions[3 + i];
        windows->bias[i] = settings.skillFractions[6 + i];
    }
    return true;
}

std::vector<uint32_t> GOpponentPickServices::EventOpponents(uint32_t eventCollectionKey)
{
    std::vector<uint32_t> out;
    GRaceParametersImpl* race = FindRace(eventCollectionKey);
    if (race == nullptr)
        return out;
    const int count = std::min(race->GetNumOpponents(), int(kMaxListed));
    // Empty slots are skipped, so the result can be shorter than the event's opponent count.
    for (int i = 0; i < count; ++i)
        if (GRuntimeInstance* character = race->GetOpponent(i))
            out.push_back(character->GetKey());
    return out;
}

bool GOpponentPickServices::HasFixedOpponents(uint32_t eventCollectionKey, int* opponentElements)
{
    GRaceParametersImpl* race = FindRace(eventCollectionKey);
    if (race == nullptr)
        return false;
    *opponentElements = std::max(0, race->GetNumOpponents());
    return race->HasFixedOpponents();
}

// Takes the best value per stat over the player vehicles, so the result can mix cars: ratings 0.4,
// 0.7, 0.2 and 0.6, 0.5, 0.2 give 0.6, 0.7, 0.2. With no rated vehicle it stays at zero.
void GOpponentPickServices::PlayerPerformance(float out[3])
{
    out[0] = out[1] = out[2] = 0.0f;
    const int count = VehicleList::Count(VEHICLE_PLAYERS);
    for (int i = 0; i < count && i < int(kMaxListed); ++i) {
        IVehicle* vehicle = VehicleList::At(VEHICLE_PLAYERS, i);
        float rating[3] = {};
        if (vehicle == nullptr || !vehicle->GetPerformanceRating(rating))
            continue;
        for (int s = 0; s < 3; ++s)
            if (std::isfinite(rating[s]))
                out[s] = std::max(out[s], rating[s]);
    }
}

std::vector<GOpponentCandidate> GOpponentPickServices::Candidates()
{
    std::vector<GOpponentCandidate> out;
    const Attrib::Gen::gameplay cast(kCastKey);
    const uint32_t count = std::min(cast.GetLength(kChildrenKey), kMaxListed);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t key = GRaceRead::CollectionRef(cast, kChildrenKey, i);
        // The cast yields null both for an unknown key and for an instance that is not a
        // GCharacter, so one test drops both.
        auto* character = dynamic_cast<GCharacter*>(GRuntimeInstance::Find(key, GRuntimeInstance::kCharacter));
        if (character == nullptr || character->GetCarFlag() == 0)
            continue;
        GOpponentCandidate c;
        c.key = key;
        for (int s = 0; s < 3; ++s)
            c.stats[s] = character->GetCarRating()[s];
        out.push_back(c);
    }
    return out;
}

int GOpponentPickServices::Random(int range) { return bRandom(range); }

// ---- the fill ----

namespace GOpponentPicks {

// Example: rating 0.5 with bias 0.2 gives 0.7, which a window of 0.3 to 0.6 pulls down to 0.6.
void Targets(const float player[3], const GOpponentWindows& windows, float out[3])
{
    for (int s = 0; s < 3; ++s) {
        const float high = windows.high[s];
        // std::clamp requires low not to exceed high, so an inverted window collapses onto its
        // high bound. Choose repeats this so that both work with the same bounds.
        const float low = std::min(windows.low[s], high);
        const float t = Clamp01(player[s] + windows.bias[s]);
        out[s] = std::clamp(t, low, high);
    }
}

// Ranks by a summed score where lower is better, and returns at most m keys, best first. Fewer
// come back when there are fewer candidates.
std::vector<uint32_t> Choose(const std::vector<GOpponentCandidate>& candidates, const float target[3],
                             const GOpponentWindows& windows, int m, const std::function<int(int)>& random)
{
    const size_t n = candidates.size();
    if (m <= 0 || n == 0)
        return {};
    // Per stat: each candidate's band (0 A, 1 B, 2 C, 3 D) and its index inside the band.
    std::vector<int> band[3];
    std::vector<int> within[3];
    size_t bandTotal[4] = {};
    for (int s = 0; s < 3; ++s) {
        const float high = windows.high[s];
        const float low = std::min(windows.low[s], high);
        const float t = target[s];
        std::vector<size_t> order(n);
        for (size_t i = 0; i < n; ++i)
            order[i] = i;
        // Equal stats are ordered by key, so the ranking inside a band does not depend on the
        // order of the cast.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            const float va = candidates[a].stats[s], vb = candidates[b].stats[s];
            if (va != vb)
                return va < vb;
            return candidates[a].key < candidates[b].key;
        });
        // Band 3 doubles as the mark for not yet placed, which the later passes test before
        // claiming a candidate.
        band[s].assign(n, 3);
        within[s].assign(n, 0);
        int counts[4] = {};
        // A: target to the high bound, ascending; C: above the high bound, ascending.
        for (size_t k = 0; k < n; ++k) {
            // With low 0.2, target 0.5 and high 0.8, the stats 0.1, 0.4, 0.5, 0.7 and 0.9 fall
            // into D, B, A, A and C; 0.5 gets index 0 in A and 0.7 gets index 1.
            const size_t i = order[k];
            const float v = candidates[i].stats[s];
            if (v >= t && v <= high)
                band[s][i] = 0, within[s][i] = counts[0]++;
        }
        // B: the low bound up to the target, taken from the target downwards.
        for (size_t k = n; k-- > 0;) {
            const size_t i = order[k];
            const float v = candidates[i].stats[s];
            if (band[s][i] == 3 && v >= low && v <= t)
                band[s][i] = 1, within[s][i] = counts[1]++;
        }
        for (size_t k = 0; k < n; ++k) {
            const size_t i = order[k];
            if (band[s][i] == 3 && candidates[i].stats[s] > high)
                band[s][i] = 2, within[s][i] = counts[2]++;
        }
        // D: below the low bound, taken from the low bound downwards (anything left over).
        for (size_t k = n; k-- > 0;) {
            const size_t i = order[k];
            if (band[s][i] == 3 && !(candidates[i].stats[s] > high))
                within[s][i] = counts[3]++;
        }
        for (int b = 0; b < 4; ++b)
            bandTotal[b] += size_t(counts[b]);
    }
    // Each band starts after the totals of the bands before it, summed over all three stats.
    // Totals of 6, 5, 3 and 1 give starts 0, 6, 11 and 14, so index 2 in band B adds 8 to a score.
    const size_t start[4] = {0, bandTotal[0], bandTotal[0] + bandTotal[1], bandTotal[0] + bandTotal[1] + bandTotal[2]};
    struct Scored {
        int64_t score;
        uint32_t key;
    };
    std::list<Scored> ranked;
    for (size_t i = 0; i < n; ++i) {
        int64_t score = 0;
        for (int s = 0; s < 3; ++s)
            score += int64_t(start[band[s][i]]) + within[s][i];
        const int draw = random ? random(m) : 0;
        // The draw adds 0 to m - 1, letting close candidates change places: with m = 3, a score of
        // 6 that draws 0 beats a 5 that draws 2. The clamp holds this range whatever the supplied
        // function returns.
        score += std::clamp(draw, 0, std::max(0, m - 1));
        // Inserting before the first strictly greater score keeps the list ascending and leaves
        // ties in candidate order.
        auto at = std::find_if(ranked.begin(), ranked.end(), [&](const Scored& e) { return e.score > score; });
        ranked.insert(at, Scored{score, candidates[i].key});
    }
    std::vector<uint32_t> out;
    for (const Scored& e : ranked) {
        if (int(out.size()) >= m)
            break;
        out.push_back(e.key);
    }
    return out;
}

// The picker's list is changed in place and cleared first, so an early return for a missing event
// leaves it empty rather than holding the previous field.
void Fill(GOfflineOpponentPicker& picker, uint32_t listingKey)
{
    GOpponentPickServices& services = GOpponentPickServices::Get();
    std::vector<uint32_t>& list = picker.List();
    list.clear();
    const uint32_t eventKey = services.FirstListedEvent(listingKey);
    if (eventKey == 0)
        return;
    bool aiRacing = false;
    int n = 0;
    GOpponentWindows windows;
    if (!services.PrepareEvent(eventKey, &aiRacing, &n, &windows))
        return;
    n = std::clamp(n, 0, GOpponentManager::kPoolSize);
    float player[3] = {};
    services.PlayerPerformance(player);
    float target[3] = {};
    Targets(player, windows, target);
    // The event's opponents take the first places, in event order, up to n.
    if (aiRacing)
        for (uint32_t key : services.EventOpponents(eventKey))
            if (int(list.size()) < n)
                list.push_back(key);
    int elements = 0;
    // A fixed field is left as it is, even if shorter than n. With AI racing off the list is still
    // empty here, so the picks supply the whole field.
    if (services.HasFixedOpponents(eventKey, &elements) && aiRacing)
        return;
    if (int(list.size()) >= n)
        return;
    // At least 1 here: an event asking for 5 that lists 3 leaves 2 to pick.
    const int m = n - int(list.size());
    // A character already in the field is not picked twice.
    std::vector<GOpponentCandidate> candidates = services.Candidates();
    std::erase_if(candidates, [&list](const GOpponentCandidate& c) {
        return std::find(list.begin(), list.end(), c.key) != list.end();
    });
    const std::vector<uint32_t> chosen =
        Choose(candidates, target, windows, m, [&services](int range) { return services.Random(range); });
    list.insert(list.end(), chosen.begin(), chosen.end());
}

} // namespace GOpponentPicks
