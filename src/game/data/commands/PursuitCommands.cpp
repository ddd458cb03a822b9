/*
 * Copies the state of the player's pursuit into plain fields for the HUD. Setup fills a few of
 * them early, and Execute refreshes those and the meters, timers and other counters. CooldownMeter
 * works only from the last copied values, so it is as fresh as the last Execute that found a
 * pursuit.
 */
#include "game/data/commands/PursuitCommands.h"

#include "game/data/commands/DALPursuit.h"
#include "game/data/commands/DALRacerWorld.h"

namespace DALRacerCommands {

void PursuitCmd::Setup(DALLiveVehicle* hudVehicle, int32_t hudMode)
{
    vehicle = hudVehicle;
    mode = hudMode;
    const DALPursuitView* pursuit = DALPursuit::PlayerPursuit();
    if (pursuit == nullptr)
        return;
    counter1 = pursuit->Counter(1);
    counter2 = pursuit->Counter(2);
    held = pursuit->MeterHeld() ? 1 : 0;
    costToState = static_cast<float>(pursuit->CostToState());
}

void PursuitCmd::Execute()
{
    const DALPursuitView* pursuit = DALPursuit::PlayerPursuit();
    if (pursuit == nullptr)
        return;
    const float meter = pursuit->MeterValue();
    // The pursuit state comes from the player's current vehicle, not from the one given to Setup.
    const DALLiveVehicle* player = DALPursuit::PlayerVehicle();
    meterBust = DALPursuit::BustSide(meter);
    inPursuit = player != nullptr && player->AIPursuitState() ? 1 : 0;
    lostSight = DALPursuit::kLostSightLimit > pursuit->LostSightTimer() ? 1 : 0;
    meterScaled = DALPursuit::ScaledBustSide(meter);
    counter1 = pursuit->Counter(1);
    counter2 = pursuit->Counter(2);
    pursuitFloat2 = pursuit->Float2();
    meterEvade = DALPursuit::EvadeSide(meter);
    cooldownLength = DALPursuit::CooldownLength(*pursuit);
    cooldownTimer = pursuit->CooldownTimer();
    held = pursuit->MeterHeld() ? 1 : 0;
    costToState = static_cast<float>(pursuit->CostToState());
    counter3 = pursuit->Counter(3);
    counter4 = pursuit->Counter(6);
    counter5 = pursuit->Counter(4);
}

float PursuitCmd::CooldownMeter() const
{
    // The length test also prevents a division by zero. A timer of 3 with a length of 12 gives
    // 0.75.
    if (meterEvade < 1.0f || cooldownLength == 0.0f)
        return 0.0f;
    return 1.0f - cooldownTimer / cooldownLength;
}

} // namespace DALRacerCommands
