#pragma once
// The player's profile as the save system sees it: a notifiable that banks the play time into the
// game database's user value "TOTAL_GAME_TIME" before every save and reads it back after a load,
// and keeps the active save game's name (the profile name). The garage it owns in the game is
// the player car database (GetPlayerCarDB), saved by its own savable.
#include "game/data/save/MemcardSavable.h"

#include <cstdint>

namespace Database {

class UserProfile final : public Qv::Memcard::IMemcardNotifiable {
public:
    static constexpr const char* kPlayTimeName = "TOTAL_GAME_TIME";
    static constexpr size_t kNameCapacity = 128;

    // The play-time mark starts at the game clock.
    UserProfile();

    // Adds the play time since the last save to the database's total, rereads the total and
    // copies the save game's name.
    void BeforeSave() override;
    // Reads the total when none is known yet and copies the save game's name.
    void AfterLoad() override;
    // (game clock - mark) + banked total, in seconds.
    float GetTotalPlayTime() const;
    // The user-data value of a key (bStringHash of a name such as "TOTAL_CARS_PURCHASED") through
    // the game database's cached single-value read; 0 when the table has no such row.
    static int32_t GetInt(uint32_t key);
    const char* GetName() const { return mName; }

private:
    void CopySaveGameName();

    char mName[kNameCapacity] = {};
    float mPlayTimeMark = 0.0f;
    float mPlayTimeTotal = 0.0f;
};

// The one profile, made at the profile's boot stage (a second call keeps the first); null before.
UserProfile* CreateUserProfileNotifiable();
UserProfile* GetUserProfile();
void DestroyUserProfile();

} // namespace Database
