/*
 * Runs a chain of rank requests, one icon in flight at a time, and writes each answer onto its
 * icon as time texts, holder and state flags. Start sends the first request; each later one is
 * sent from the callback that ends the one before, so a cache that stays silent halts the chain.
 * mRankedIcon ties an answer to its icon, and the icon's own ranked flag keeps it from being
 * chosen again. Attach has to come before Start, because a Start without icons still uses up the
 * single start.
 */
#include "game/frontend/worldmap/WorldMapStandings.h"

#include "game/core/util/Timer.h"
#include "game/frontend/framework/FEFlowHooks.h"
#include "game/frontend/worldmap/MoxMapItem.h"
#include "game/online/public/IOnline.h"

#include <algorithm>
#include <cstdio>

namespace FE {

namespace {
IWorldMapRankCache gDefaultRankCache;
IWorldMapRankCache* gRankCache = nullptr;

constexpr int32_t kStoryKind = 10;
// Three bits of stateFlags that SetStanding treats as one group: all are cleared, then the player
// or the friend bit is set.
constexpr int32_t kPlayerFlag = 0x40, kFriendFlag = 0x20, kNeutralFlag = 0x10;

// An event icon not yet ranked and not a story event; null otherwise.
MoxMapEventItem* Rankable(MoxMapItem* item)
{
    // The type test also spares other icons the dynamic_cast.
    if (item == nullptr || item->type != MapIconType::kEvent)
        return nullptr;
    auto* icon = dynamic_cast<MoxMapEventItem*>(item);
    return icon != nullptr && !icon->ranked && icon->Kind() != kStoryKind ? icon : nullptr;
}

void TimeText(char* out, size_t size, float seconds)
{
    // The timer counts 4000 ticks a second; adding 0.5 rounds to the nearest tick, so 83.25 s
    // gives 333000. The clamp turns negative times into 0 and keeps large ones inside int32_t for
    // the cast.
    const double ticks = std::clamp(double(seconds) * 4000.0 + 0.5, 0.0, 2.0e9);
    char text[Timer::kTimeTextSize + 2] = {};
    Timer(int32_t(ticks)).PrintToString(text, 0);
    std::snprintf(out, size, "%s", text);
}
} // namespace

bool IWorldMapRankCache::IsLoggedIn() { return Seam<IOnline>::Get().IsOnlineLoggedIn(); }

void IWorldMapRankCache::RequestRanks(int32_t list, const char* key, WorldMapStandings* listener)
{
    (void)listener;
    FEGetFlowStandInLog().requests.push_back("rank cache " + std::to_string(list) + " " + (key != nullptr ? key : ""));
}

void SetWorldMapRankCache(IWorldMapRankCache* cache) { gRankCache = cache; }
IWorldMapRankCache& WorldMapRankCache() { return gRankCache != nullptr ? *gRankCache : gDefaultRankCache; }

void SetStanding(MoxMapEventItem& icon, float shownScore, float ownScore, const std::string& holder, bool isPlayer)
{
    TimeText(icon.recordTimeText, sizeof icon.recordTimeText, shownScore);
    TimeText(icon.ownTimeText, sizeof icon.ownTimeText, ownScore);
    std::snprintf(icon.recordHolder, sizeof icon.recordHolder, "%s", holder.c_str());
    icon.holderIsPlayer = isPlayer;
    // Bits outside the group survive: flags 0x13 with a friend as holder become 0x23.
    icon.SetFlags((icon.stateFlags & ~(kPlayerFlag | kFriendFlag | kNeutralFlag)) | (isPlayer ? kPlayerFlag : kFriendFlag));
}

void WorldMapStandings::Attach(const std::vector<MoxMapItem*>* icons, MoxMapItem* const* hovered,
                               const float* screenWidth)
{
    // Only pointers are kept, so the list, the hovered slot and the width must outlive this
    // object. The hovered icon is read through its slot each time and so is current at every
    // choice.
    mIcons = icons;
    mHovered = hovered;
    mScreenWidth = screenWidth;
}

void WorldMapStandings::Start(bool flowExists, bool quickRace)
{
    // A refused call leaves mStarted unset, so a later call can still start once the login is
    // there.
    if (!flowExists || !quickRace || mStarted || !WorldMapRankCache().IsLoggedIn())
        return;
    mStarted = true;
    mDone = false;
    RequestNext();
}

MoxMapEventItem* WorldMapStandings::NextRankedIcon()
{
    // This comes before the mDone test, so an unranked hovered icon is still returned after the
    // list has run out.
    if (MoxMapEventItem* hovered = Rankable(mHovered != nullptr ? *mHovered : nullptr))
        return hovered;
    if (mDone || mIcons == nullptr)
        return nullptr;
    const float width = mScreenWidth != nullptr ? *mScreenWidth : 1280.0f;
    for (MoxMapItem* item : *mIcons)
        if (MoxMapEventItem* icon = Rankable(item); icon != nullptr && icon->IsOnScreen(width))
            return icon;
    for (MoxMapItem* item : *mIcons)
        if (MoxMapEventItem* icon = Rankable(item))
            return icon;
    mDone = true;
    return nullptr;
}

void WorldMapStandings::Request(MoxMapEventItem* icon)
{
    char key[16];
    // The key has no leading zeros: 0x00AB12CD is asked for as "AB12CD".
    std::snprintf(key, sizeof key, "%X", unsigned(icon->eventKey));
    WorldMapRankCache().RequestRanks(kRankList, key, this);
}

void WorldMapStandings::RequestNext()
{
    // Stored before the request goes out, so an answer delivered from inside RequestRanks already
    // finds its icon.
    mRankedIcon = NextRankedIcon();
    if (mRankedIcon != nullptr)
        Request(mRankedIcon);
}

void WorldMapStandings::OnRanksReceived(const std::vector<RankRow>& rows)
{
    MoxMapEventItem* icon = mRankedIcon;
    const bool applied = ApplyStanding(rows, icon, WorldMapRankCache().PlayerName());
    const MoxMapItem* hovered = mHovered != nullptr ? *mHovered : nullptr;
    // ApplyStanding also returns true for a null icon, hence the separate null test.
    if (applied && icon != nullptr && icon == hovered && onHoveredRanked != nullptr)
        onHoveredRanked(icon, context);
    RequestNext();
}

void WorldMapStandings::OnRankRequestEnded()
{
    // A request that ends without a list moves on: the icon counts as ranked, so that the next
    // choice is another icon rather than the same request again.
    if (mRankedIcon != nullptr)
        mRankedIcon->ranked = true;
    RequestNext();
}

bool WorldMapStandings::ApplyStanding(const std::vector<RankRow>& rows, MoxMapEventItem* icon,
                                      const std::string& playerName)
{
    if (icon == nullptr || icon->ranked)
        return true;
    // Set before the empty-list return, or RequestNext would pick the same icon again.
    icon->ranked = true;
    if (rows.empty())
        return false;
    float own = 0.0f;
    std::string leader;
    float leaderScore = 0.0f;
    for (const RankRow& row : rows) {
        if (!playerName.empty() && row.name == playerName)
            own = row.score;
        if (row.rank == 1) {
            leader = row.name;
            leaderScore = row.score;
        }
    }
    // A zero own time means no row carried the player's name. Equal times go to the player, which
    // covers the player being the leader: own 91.8 against a leader at 92.4 or 91.8 shows the
    // player, against 90.0 the leader.
    if (own > 0.0f && leaderScore >= own)
        SetStanding(*icon, own, own, playerName, true);
    else
        SetStanding(*icon, leaderScore, own, leader, false);
    return true;
}

} // namespace FE
