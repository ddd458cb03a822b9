// The active game's choice of the local player's car for an event's car tier.
#include "game/online/OnlineActiveGame.h"

#include "game/core/string/bStringHash.h"
#include "game/data/dal/DALManager.h"
#include "game/data/db/SqlQuery.h"
#include "game/engine/events/PellianSystem.h"
#include "game/gameplay/opponents/GOpponent.h"
#include "game/online/OnlineRacers.h"
#include "game/script/ScriptMessages.h"

namespace {
constexpr int32_t kCarTierValue = 7011;    // a car's tier in the player's car database
constexpr int32_t kDefaultTierCar = 7007;  // a car of the tier the player may drive
constexpr uint32_t kCarGameplayPort = 0x20D60DBFu;
constexpr uint32_t kCarHudPort = 0x4B505784u;

// The UserData key of the tier's preferred car (any tier but 1-3 uses the fourth).
uint32_t TierPreferenceKey(int32_t tier)
{
    switch (tier) {
    case 1: return bStringHash("ONLINE_TIER_ONE_PREFERENCE");
    case 2: return bStringHash("ONLINE_TIER_TWO_PREFERENCE");
    case 3: return bStringHash("ONLINE_TIER_THREE_PREFERENCE");
    default: return bStringHash("ONLINE_TIER_FOUR_PREFERENCE");
    }
}

// The car's tier; false for a car the player's car database does not hold.
bool CarTier(int32_t car, int32_t* tier) { return car != -1 && DALManager::Get().GetInt(kCarTierValue, tier, car); }
} // namespace

void ActiveGame::OnEventSettings(int32_t tier, int32_t previousTier)
{
    GIOpponent* racer = FindOnlineRacer(localRacerId);
    GILocalHumanOpponent* human = OpponentInterface<GILocalHumanOpponent>(racer);
    if (human == nullptr)
        return;
    const int32_t current = human->GetCarHandle();
    int32_t currentTier = 0;
    const bool keep = CarTier(current, &currentTier) &&
                      (currentTier == tier || (tier == previousTier && currentTier >= tier));
    int32_t car = current;
    if (!keep) {
        const int32_t preferred = SqlQuery::SelectInt("UserData", "UDKey", "UDValue", TierPreferenceKey(tier));
        int32_t preferredTier = 0;
        if (!(CarTier(preferred, &preferredTier) && preferredTier == tier)) {
            car = -1;
            if (!DALManager::Get().GetInt(kDefaultTierCar, &car, tier))
                car = -1;
        } else {
            car = preferred;
        }
    }
    GiveCar(human, tier, car, !(keep && carChosen));
}

void ActiveGame::GiveCar(GILocalHumanOpponent* human, int32_t tier, int32_t car, bool tell)
{
    // A kept car the game already took needs no notice; a new choice goes to the HUD and gameplay.
    if (tell) {
        GameCore::Lua::Messages::MHubCarChanged changed;
        changed.fCarHandle = decltype(changed.fCarHandle)(car);
        changed.fPlayerIndex = human->GetPlayerIndex();
        Pellian::PortMessage::Send(&changed.header, kCarHudPort, 0);
        Pellian::PortMessage::Send(&changed.header, kCarGameplayPort, 0);
    }
    SqlQuery::UpdateInt("UserData", "UDKey", "UDValue", TierPreferenceKey(tier), car);
    carChosen = true;
    // The car's own customisation comes with its handle; without a car the default record.
    if (car == -1)
        human->SetCustomization(GOpponentCustomization{});
    human->SetCarHandle(car);
}

bool ActiveGame::ChooseCar(int32_t tier, int32_t car)
{
    GILocalHumanOpponent* human = OpponentInterface<GILocalHumanOpponent>(FindOnlineRacer(localRacerId));
    int32_t carTier = 0;
    if (human == nullptr || !CarTier(car, &carTier) || carTier != tier)
        return false;
    GiveCar(human, tier, car, car != human->GetCarHandle() || !carChosen);
    return true;
}
