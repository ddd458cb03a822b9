#pragma once
// The cinematic camera system: the main take play state, the requested take, starting it,
// advancing it every frame (on its own clock, or on the clock of the current scene), stopping it;
// the current cinematic camera mover and the channel manager. The game is reached only through
// the interfaces of ICEInterfaces.h, whose instances live here once the game side has started.
#include "game/core/math/bVector.h"

#include <cstdint>

class ICECameraMover;
class ICEChannelManager;
class ICEGenericManager;
class ICEScene;
class ICESceneManager;
class ICETake;
class ICETimer;
class ICEWorldManager;
struct ICEGroup;

namespace ICEManager {

// Start-up: the main take, the channels, the channel manager with the four internal handlers.
void Init();
// Program exit (and tests): deletes the channel manager, the mover and the game-side managers and
// releases the main take.
void Shutdown();
bool IsInitialised();

void SetRequest(const char* name, int index, int context);
bool HasRequest();
uint32_t GetRequestedName();
int GetRequestedIndex();
int GetRequestedContext();

bool StartRequestedTake();
bool StartTake(ICEGroup* group, int index);
void Update(float dt);
void Stop();
void SetMover(ICECameraMover* mover);
ICECameraMover* GetMover();
ICETake* GetActiveTake();
ICETake* GetTake();
bool IsActive();
ICEChannelManager* GetChannels();

void UpdateSceneHeight();
float GetSceneHeight();
float GetSceneHeightOffset(const bVector3& point);
void RegisterSceneGroups();

// Scene queries: each attaches the chosen take at time 0 and leaves the system inactive.
float GetTakeLength(int context, uint32_t key, int index);
float GetSceneTakeLength(int context, uint32_t key, int index);
bool GetTakeStartEye(int context, uint32_t key, int index, bVector3* eye, int* space);
bool IsTakeBlocked(uint32_t sceneKey, int index);

// The game-side managers (owned once installed; null until then). Installing replaces and
// deletes the previous one.
void InstallTimer(ICETimer* timer);
void InstallSceneManager(ICESceneManager* manager);
void InstallGenericManager(ICEGenericManager* manager);
void InstallWorldManager(ICEWorldManager* manager);
ICETimer* GetTimer();
ICESceneManager* GetSceneManager();
ICEGenericManager* GetGenericManager();
ICEWorldManager* GetWorldManager();
// The scene manager's current scene, or null.
ICEScene* GetCurrentScene();

// Takes started since start-up (the run report).
int StartedTakeCount();

} // namespace ICEManager
