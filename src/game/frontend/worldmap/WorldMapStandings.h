#pragma once
// The quick-race map's online standings: while the player is logged in, the district view asks
// the online rank cache (rank list 22, keyed by the event key as upper-case hexadecimal) for one
// event icon at a time, the hovered one first, then those on screen, then the rest, and shows on
// each icon who of the player's friends holds the best time ("STATE_QR_PLAYER" when it is the
// player, else "STATE_QR_FRIEND"). Scores are race times in seconds: lower is better.
#include <cstdint>
#include <string>
#include <vector>

namespace FE {

class MoxMapItem;
class MoxMapEventItem;
class WorldMapStandings;

struct RankRow {
    std::string name;
    int32_t rank = 0;
    float score = 0.0f;
};

// The online layer's rank cache and identity. The default: the online seam's login state, no
// player name, and a cache that records each request (FEGetFlowStandInLog, "rank cache 22 <key>")
// and never answers.
class IWorldMapRankCache {
public:
    virtual ~IWorldMapRankCache() = default;
    virtual bool IsLoggedIn();
    virtual std::string PlayerName() { return std::string(); }
    // Asks for rank list `list` under `key`; the answer comes later through the listener's
    // OnRanksReceived or OnRankRequestEnded.
    virtual void RequestRanks(int32_t list, const char* key, WorldMapStandings* listener);
};
void SetWorldMapRankCache(IWorldMapRankCache* cache); // null: the default
IWorldMapRankCache& WorldMapRankCache();

// The icon's standing: the shown time, the player's own time, the holder and whether the holder
// is the player (the state label follows).
void SetStanding(MoxMapEventItem& icon, float shownScore, float ownScore, const std::string& holder, bool isPlayer);

class WorldMapStandings {
public:
    static constexpr int32_t kRankList = 22;

    // Where the icons are: the screen's list, its hovered icon and its width.
    void Attach(const std::vector<MoxMapItem*>* icons, MoxMapItem* const* hovered, const float* screenWidth);
    // Starts the ranking once per screen: with a world-map flow, in quick-race mode, when the
    // player is logged in.
    void Start(bool flowExists, bool quickRace);
    MoxMapEventItem* NextRankedIcon();
    void OnRanksReceived(const std::vector<RankRow>& rows);
    void OnRankRequestEnded();
    // Applies a rank list to an icon; false when the list had no rows (the icon is then only
    // marked ranked).
    static bool ApplyStanding(const std::vector<RankRow>& rows, MoxMapEventItem* icon, const std::string& playerName);

    MoxMapEventItem* RankedIcon() const { return mRankedIcon; }
    bool Done() const { return mDone; }
    bool Started() const { return mStarted; }
    // Called after a standing came in for the hovered icon (the screen refreshes its data sheet).
    void (*onHoveredRanked)(MoxMapEventItem* icon, void* context) = nullptr;
    void* context = nullptr;

private:
    void Request(MoxMapEventItem* icon);
    void RequestNext();

    const std::vector<MoxMapItem*>* mIcons = nullptr;
    MoxMapItem* const* mHovered = nullptr;
    const float* mScreenWidth = nullptr;
    MoxMapEventItem* mRankedIcon = nullptr;
    bool mDone = true;
    bool mStarted = false;
};

} // namespace FE
