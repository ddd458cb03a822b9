#pragma once
// The two movie screens of an online game room. The room screen (17, "OnlineGameRoom", a tree menu)
// answers the movie's questions about the players, the vote timers and the player list's changes,
// and shows the chosen event's settings; the room settings screen (18, "OnlineGRSettings") offers
// the host the race types, events, lap or time counts, tiers and the on/off setting, and hands the
// host's choice to the room.
#include "game/data/commands/OnlineCommands.h"
#include "game/frontend/framework/MoxMenuScreen.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace FE {

// One entry of a settings list: its shown text ("^"-prefixed) and its id.
struct RoomListItem {
    std::string text;
    int32_t id;
};

// The event list a kind's events come from (the room type): 1 for circuits (kind 1), 3 for cops
// and robbers (kind 2), else 0.
int32_t RoomEventListFor(int32_t kind);
// The event length as a distance text: kilometres (key 0x2CC9CD3D) with the metric unit setting,
// else miles (0x54D76C1F); and the length text "^" + key 0x7B84225D of it.
std::string RoomDistanceText(float metres, bool metric);
std::string RoomLengthText(float metres, bool metric);
// The lap or time choices of a race type: 3 (cops and robbers) rounds of 3-5 minutes, 1 (circuit)
// 2-6 laps, anything else one item, 1.
std::vector<RoomListItem> RoomLapOrTimeItems(int32_t raceType);
// The settings lists' starting positions for the room's event.
struct RoomToggleDefaults {
    int32_t toggle0, toggle1, toggle2, toggle3, toggle4;
};
RoomToggleDefaults RoomToggleDefaultsFor(int32_t kind, int32_t laps, int32_t eventPosition, int32_t tier,
                                         bool onOffSetting);
// bStringHash of "PREVIEW_<name>".
uint32_t RoomPreviewHash(const char* previewName);
// "^" + key 0xBC494921 (race now) or 0x71AE05CE (veto) formatted with the seconds as a race time.
std::string RoomTimerText(uint32_t key, float seconds);

// The event's settings the room screen shows ("UpdateSettings"), as member names and texts in
// order: the name, the mode's name, the tier, then by kind the mode and its distance or length,
// and the preview's hash.
std::vector<std::pair<std::string, std::string>> RoomSettingsFields(uint32_t eventKey);

// Replaces the framework's plain rows for screens 17 and 18 (once).
void RegisterGameroomScreenClasses();

class FEOnlineGameroom final : public MoxMenuTree {
public:
    static constexpr int32_t kScreenId = 17;
    FEOnlineGameroom(int32_t screenId, const char* movieName);
    ~FEOnlineGameroom() override;
    static FEOnlineGameroom* Get();
    void RegisterScreenCommands() override;
    // The room's flow keeps the screen in step with the room each tick; while a child flow of its
    // own (the messenger overlay, a profile, the car choice) runs over the room, the frame's
    // update reaches only that child, so the screen ticks the room's flow itself.
    void Tick() override;

    // The players info is read again; true when it differs from the cached copy (which it then
    // replaces). Only while the list is marked dirty.
    bool RefreshPlayers();
    void SetPlayerListDirty(bool dirty) { mPlayerListDirty = dirty; }
    const DALOnlineCommands::GetOnlinePlayersInfoCommand& Players() const { return mPlayers; }
    // "UpdateSettings" with the event's name, mode, tier, distance or length and preview.
    void UpdateSettings(uint32_t eventKey);

private:
    bool mPlayerListDirty = false;
    DALOnlineCommands::GetOnlinePlayersInfoCommand mPlayers;
};

class FEOnlineGameRoomSettings final : public MoxMenuScreen {
public:
    static constexpr int32_t kScreenId = 18;
    using MoxMenuScreen::MoxMenuScreen;
    void RegisterScreenCommands() override;
};

} // namespace FE
