#pragma once
// The offline opponent fill: before an offline event the offline picker's list is refilled with
// the AI characters that will race the player. The event's own opponents come first; the rest of
// the field comes from the cast of available AI characters whose car performance (handling,
// acceleration, top speed) best matches the player's car within the event's AI strength windows.
#include <cstdint>
#include <functional>
#include <vector>

class GOfflineOpponentPicker;
class GHub;

// One cast member that may join: its character's collection key and its car's three values.
struct GOpponentCandidate {
    uint32_t key = 0;
    float stats[3] = {}; // handling, acceleration, top speed (0-1)
};

// The strength windows the hub's race set-up gives (handling, acceleration, top speed).
struct GOpponentWindows {
    float low[3] = {0.0f, 0.0f, 0.0f};
    float high[3] = {1.0f, 1.0f, 1.0f};
    float bias[3] = {0.0f, 0.0f, 0.0f};
};

// What the fill reads of the rest of the game. Tests install a recording set.
class GOpponentPickServices {
public:
    virtual ~GOpponentPickServices() = default;
    // The collection name key of element 0 of the listing collection's `races`; 0 without one.
    virtual uint32_t FirstListedEvent(uint32_t listingKey);
    // Finds the event, makes its data resident and lets the current hub fill a fresh set-up:
    // the AI-racing flag, the opponent count and the windows. False without the event.
    virtual bool PrepareEvent(uint32_t eventCollectionKey, bool* aiRacing, int* count, GOpponentWindows* windows);
    // The event's `Opponents` as character keys (elements without a character instance left out),
    // and its `FixedOpponents` flag with the number of `Opponents` elements.
    virtual std::vector<uint32_t> EventOpponents(uint32_t eventCollectionKey);
    virtual bool HasFixedOpponents(uint32_t eventCollectionKey, int* opponentElements);
    // The largest ratings over the players' vehicles whose ratings can be read (0 without any).
    virtual void PlayerPerformance(float out[3]);
    // The children of "cast" with an available character, in cast order.
    virtual std::vector<GOpponentCandidate> Candidates();
    // An integer below `range` (bRandom).
    virtual int Random(int range);

    static GOpponentPickServices& Get();
    static void Install(GOpponentPickServices* services); // null restores the default set
};

namespace GOpponentPicks {
// The targets of the three stats: the player's value plus the bias clamped to 0-1, then into
// [min(low, high), high].
void Targets(const float player[3], const GOpponentWindows& windows, float out[3]);
// The first `m` candidates by preference (steps 6-9 of the fill); `random(m)` is drawn once per
// candidate, in candidate order.
std::vector<uint32_t> Choose(const std::vector<GOpponentCandidate>& candidates, const float target[3],
                             const GOpponentWindows& windows, int m, const std::function<int(int)>& random);
// The whole fill of the picker for the listing collection `listingKey`.
void Fill(GOfflineOpponentPicker& picker, uint32_t listingKey);
} // namespace GOpponentPicks
