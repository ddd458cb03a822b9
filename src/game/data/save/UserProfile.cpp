/*
 * Tracks total play time by banking only the stretch since the last mark. BeforeSave adds that
 * stretch to the database and moves the mark, AfterLoad fetches the total if none is held, and
 * GetTotalPlayTime adds the unbanked stretch. One global profile holds this state.
 */
#include "game/data/save/UserProfile.h"

#include "game/core/string/bStringHash.h"
#include "game/core/util/WorldFrameClock.h"
#include "game/data/db/SqlQuery.h"
#include "game/data/save/SKDMemcardInterface.h"

#include <cstring>
#include <new>

namespace Database {

namespace {

UserProfile* gProfile = nullptr;

uint32_t PlayTimeKey()
{
    static const uint32_t key = bStringHash(UserProfile::kPlayTimeName);
    return key;
}

} // namespace

UserProfile::UserProfile() : mPlayTimeMark(GetGameTimeSeconds()) {}

void UserProfile::CopySaveGameName()
{
    const Qv::Memcard::SKDMemcardInterface* game = Qv::Memcard::SKDMemcardInterface::Peek();
    if (game == nullptr)
        return;
    const char* name = const_cast<Qv::Memcard::SKDMemcardInterface*>(game)->SaveGame().GetName();
    // Clearing first and copying at most 127 characters keeps the name terminated.
    std::memset(mName, 0, sizeof mName);
    std::strncpy(mName, name, kNameCapacity - 1);
}

void UserProfile::BeforeSave()
{
    // The clock is read once, so no time is lost between the sum and the new mark. With mark 100,
    // clock 160 and 500 banked, 60 is added and the total becomes 560.
    const float now = GetGameTimeSeconds();
    SqlQuery::AddFloat("UserData", "UDKey", "UDValue", PlayTimeKey(), now - mPlayTimeMark);
    mPlayTimeMark = now;
    mPlayTimeTotal = SqlQuery::SelectFloat("UserData", "UDKey", "UDValue", PlayTimeKey());
    CopySaveGameName();
}

void UserProfile::AfterLoad()
{
    if (mPlayTimeTotal == 0.0f)
        mPlayTimeTotal = SqlQuery::SelectFloat("UserData", "UDKey", "UDValue", PlayTimeKey());
    CopySaveGameName();
}

float UserProfile::GetTotalPlayTime() const { return (GetGameTimeSeconds() - mPlayTimeMark) + mPlayTimeTotal; }

int32_t UserProfile::GetInt(uint32_t key) { return SqlQuery::SelectInt("UserData", "UDKey", "UDValue", key); }

UserProfile* CreateUserProfileNotifiable()
{
    if (gProfile == nullptr)
        gProfile = new (std::nothrow) UserProfile;
    return gProfile;
}

UserProfile* GetUserProfile() { return gProfile; }

void DestroyUserProfile()
{
    delete gProfile;
    gProfile = nullptr;
}

} // namespace Database
