#include "game/online/OnlineRaceFlowWorld.h"

#include "game/core/UCrc32.h"
#include "game/data/dal/DALManager.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/sim/SimSystem.h"
#include "game/online/OnlineActiveGame.h"
#include "game/online/OnlineClockSync.h"
#include "game/online/OnlineGameRoom.h"
#include "game/online/OnlineMessagePool.h"
#include "game/online/OnlineMessages.h"
#include "game/online/OnlineTransport.h"
#include "game/online/OnlineVornClient.h"
#include "game/render/cars/OnlineRaceState.h"

namespace {
constexpr uint32_t kRaceFlowPort = 0x353D9A44u;
constexpr int32_t kDataEventRunning = 3023;
} // namespace

float OnlineRaceFlowWorld::SimTime() const { return float(double(Sim::GetTimeMicroseconds()) / 1.0e6); }
float OnlineRaceFlowWorld::SimTimeScale() const { return Sim::GetTimeScale(); }
bool OnlineRaceFlowWorld::SimRunning() const { return Sim::GetSystem() != nullptr; }
float OnlineRaceFlowWorld::OnlineClockSeconds() const
{
    return GetOnlineClockSync().ClockSeconds(Sim::GetTimeMicroseconds());
}
float OnlineRaceFlowWorld::OnlineSessionSeconds() const { return ::OnlineSessionSeconds(); }

bool OnlineRaceFlowWorld::GroundHeightNear(const float position[3], float& height) const
{
    (void)position, (void)height;
    return false;
}

bool OnlineRaceFlowWorld::LocalCarPosition(float out[3]) const
{
    (void)out;
    return false;
}

void OnlineRaceFlowWorld::PostRaceMessage(const char* type)
{
    if (type == nullptr)
        return;
    Pellian::Message message{UCrc32::HashString(type), 0, uint32_t(sizeof(Pellian::Message)), 0};
    Pellian::PortMessage::Send(&message, kRaceFlowPort, 0);
}

bool OnlineRaceFlowWorld::HasActiveGame() const { return GetActiveGame() != nullptr; }

void OnlineRaceFlowWorld::ShutdownGame()
{
    if (OnlineActiveGameManager* manager = OnlineActiveGameManager::Get())
        manager->ShutdownGame();
}

void OnlineRaceFlowWorld::NotifyMonitor(int value)
{
    if (OnlineMonitor* monitor = OnlineMonitor::Get())
        monitor->OnGameEnded(value);
}

void OnlineRaceFlowWorld::QueueRoundLoaded() { SendRoundLoaded(); }

bool OnlineRaceFlowWorld::RoundLoaded() const
{
    const OnlineGameRoom* room = OnlineGameRoom::Get();
    return room == nullptr || !room->roundLoading;
}

bool OnlineRaceFlowWorld::EventRunning() const
{
    int32_t value = 0;
    return DALManager::Get().GetInt(kDataEventRunning, &value) && value != 0;
}

void SendRoundLoaded()
{
    if (OLMSG_RoundLoaded* m = NewOnlineMessage<OLMSG_RoundLoaded>())
        QueueOutgoingOnlineMessage(m);
}

void UpdateOnlineRaceFlow()
{
    OnlineRaceFlowWorld world;
    OnlineRaceState::Get().Update(world);
}
