#include "game/frontend/hud/FEngHud.h"

#include "game/audio/IAudio.h"
#include "game/engine/Seam.h"
#include "game/engine/events/PellianSystem.h"
#include "game/script/PostOffice.h"
#include "game/script/ScriptMessages.h"

#include <cmath>

namespace {
// The audio game-state bit the countdown sets while it runs.
constexpr int kCountdownSoundFlag = 8;
} // namespace

FEngHud::FEngHud(int type, IPlayer* player, int playerIndex)
    : UCOM::Object(2), mType(type), mPlayer(player), mPlayerIndex(playerIndex), mHud(*this), mCountdownElement(*this)
{
    HudList::Add(HUD_ALL, &mHud);
}

FEngHud::~FEngHud() { HudList::Remove(HUD_ALL, &mHud); }

int FEngHud::GetCount() const
{
    if (!mCountdown.running)
        return 0;
    return int(std::ceil(mCountdown.left));
}

void FEngHud::StartCountdown(int value)
{
    mCountdown.running = true;
    mCountdown.valueGiven = value != 0;
    mCountdown.left = kCountdownSeconds;
    Seam<IAudio>::Get().SetGameStateFlag(kCountdownSoundFlag, true, nullptr);
}

void FEngHud::Update(float seconds)
{
    if (!mCountdown.running || !(seconds > 0.0f))
        return;
    mCountdown.left -= seconds;
    if (mCountdown.left > 0.0f)
        return;
    mCountdown.running = false;
    mCountdown.left = 0.0f;
    ++mCountdown.done;
    GameCore::Lua::Messages::MCountdownDone done;
    Pellian::PortMessage::Post(&done.header, GameCore::Lua::PostOffice::kGameplayPort);
}
