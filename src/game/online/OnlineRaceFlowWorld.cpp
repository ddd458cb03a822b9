/*
 * Connects the online race flow to the simulation, the world and the online game by forwarding
 * each question or command to the system that holds the answer. UpdateOnlineRaceFlow builds the
 * adapter for one step and passes it to the shared OnlineRaceState, which calls back through the
 * IOnlineCarWorld interface. The adapter declares no fields of its own: game, room and manager are
 * looked up afresh in each call, and a missing one gives a neutral answer or no action.
 */
#include "game/online/OnlineRaceFlowWorld.h"

#include "game/core/UCrc32.h"
#include "game/data/dal/DALManager.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sim/SimSystem.h"
#include "game/online/OnlineActiveGame.h"
#include "game/online/OnlineCarStates.h"
#include "game/online/OnlineClockSync.h"
#include "game/online/OnlineGameRoom.h"
#include "game/online/OnlineMessagePool.h"
#include "game/online/OnlineMessages.h"
#include "game/online/OnlineRacers.h"
#include "game/online/OnlineTransport.h"
#include "game/online/OnlineVornClient.h"
#include "game/render/cars/OnlineRaceState.h"
#include "game/world/public/WWorldRay.h"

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
// The leading :: selects the free function; without it this method would call itself without end.
float OnlineRaceFlowWorld::OnlineSessionSeconds() const { return ::OnlineSessionSeconds(); }

bool OnlineRaceFlowWorld::GroundHeightNear(const float position[3], float& height) const
{
    // Probed into a local, so the caller's height is unchanged when no ground is found.
    float found = 0.0f;
    if (!WWorldRay::GroundHeightNear(bVector3{position[0], position[1], position[2]}, &found, nullptr))
        return false;
    height = found;
    return true;
}

bool OnlineRaceFlowWorld::LocalCarPosition(float out[3]) const
{
    IRigidBody* body = FirstLocalPlayerBody();
    const bVector3* position = body != nullptr ? body->GetPosition() : nullptr;
    if (position == nullptr)
        return false;
    out[0] = position->x, out[1] = position->y, out[2] = position->z;
    return true;
}

void OnlineRaceFlowWorld::PostCameraCut(uint32_t worldId)
{
    MJumpCut cut(worldId);
    Pellian::PortMessage::SendNow(&cut, UCrc32::Constant("CameraMessagePort"));
}

int OnlineRaceFlowWorld::OnlinePlayerCount() const
{
    const ActiveGame* game = GetActiveGame();
    return game != nullptr ? game->PlayerCount() : 0;
}

ExtrapolatedCar* OnlineRaceFlowWorld::OnlinePlayerCar(int index)
{
    const ActiveGame* game = GetActiveGame();
    const OnlineGamePlayer* record = game != nullptr ? game->PlayerAtPosition(index) : nullptr;
    // A racerId of -1 marks a player without a racer, who therefore has no car. This only looks
    // up; RegisterOpponent is what adds a racer.
    return record != nullptr && record->racerId != -1 ? OnlineRacerCar(record->racerId) : nullptr;
}

void OnlineRaceFlowWorld::RegisterOpponent(int index)
{
    ActiveGame* game = GetActiveGame();
    const OnlineGamePlayer* record = game != nullptr ? game->PlayerAtPosition(index) : nullptr;
    if (record != nullptr && record->racerId != -1)
        OnlineEnsureRemoteRacer(game->PeerGame(), record->peer, record->racerId);
}

void OnlineRaceFlowWorld::PostRaceMessage(const char* type)
{
    if (type == nullptr)
        return;
    // The message is a bare header: the hashed name is its kind, and its size is that of the
    // header alone.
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
    // Without a room the answer is true. This reads the room's flag, not the roundLoaded mark that
    // SendRoundLoaded puts on the game.
    return room == nullptr || !room->roundLoading;
}

bool OnlineRaceFlowWorld::EventRunning() const
{
    int32_t value = 0;
    // A value that cannot be read counts as not running.
    return DALManager::Get().GetInt(kDataEventRunning, &value) && value != 0;
}

void SendRoundLoaded()
{
    if (OLMSG_RoundLoaded* m = NewOnlineMessage<OLMSG_RoundLoaded>())
        QueueOutgoingOnlineMessage(m);
    // The peers have been told: the game's round has loaded here (until its race state resets).
    if (ActiveGame* game = GetActiveGame())
        game->roundLoaded = true;
}

void UpdateOnlineRaceFlow()
{
    // The adapter ends with this call, so Update must not keep a reference to it.
    OnlineRaceFlowWorld world;
    OnlineRaceState::Get().Update(world);
}
