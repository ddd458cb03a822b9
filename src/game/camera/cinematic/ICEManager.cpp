/*
 * Plays one cinematic take at a time and advances it every frame. A single state block holds the
 * take, its active flag, the pending request, the mover and the installed game interfaces. Init
 * must run before a take can start; StartTake then attaches the data, evaluates time 0 and hands
 * the take to the mover, Update moves the time forward, and Stop withdraws the take from the
 * mover. The length, eye and blocked queries borrow the same take object, so a query that finds
 * its take ends playback.
 */
#include "game/camera/cinematic/ICEManager.h"

#include "game/camera/public/ICEScene.h"
#include "game/camera/cinematic/ICECameraMover.h"
#include "game/camera/cinematic/ICEChannelManager.h"
#include "game/camera/cinematic/ICEContext.h"
#include "game/camera/cinematic/ICEElementManager.h"
#include "game/camera/cinematic/ICEInterfaces.h"
#include "game/camera/cinematic/ICETake.h"
#include "game/core/string/bStringHash.h"

namespace {

struct ICEManagerState {
    ICETake* take = nullptr;
    // Set only by a StartTake that found a take longer than zero; Stop, a successful query, the
    // release of the take's data and Shutdown clear it.
    bool active = false;
    float sceneHeight = 0.0f;
    // 0xFFFFFFFF stands for no request.
    uint32_t requestedName = 0xFFFFFFFFu;
    int requestedIndex = -1;
    int requestedContext = 0;
    ICECameraMover* mover = nullptr;
    ICEChannelManager* channels = nullptr;
    ICETimer* timer = nullptr;
    ICESceneManager* scenes = nullptr;
    ICEGenericManager* generic = nullptr;
    ICEWorldManager* world = nullptr;
    // Counts the starts that became active; Shutdown leaves it as it is.
    int started = 0;
};
ICEManagerState gICE;

// Takes ownership of value and deletes the object it replaces. Without the equality test,
// installing the same pointer twice would delete the object that stays in the slot.
template <class T>
void ICEReplace(T*& slot, T* value)
{
    if (slot == value)
        return;
    delete slot;
    slot = value;
}

// The take's streams point straight into the data's bytes, so it has to let go when either its
// main data or its current sub-take is released. The forced SetTime refills the values from the
// element defaults, since Attach(nullptr) only zeroes them. The mover is told in every case,
// because it may hold other take data.
void ICEOnTakeReleased(const ICETakeData* data)
{
    if (gICE.take != nullptr && (gICE.take->GetData() == data || gICE.take->GetSubData() == data)) {
        gICE.take->Attach(nullptr, false);
        gICE.take->SetTime(0.0f, true, false);
        gICE.active = false;
        if (gICE.mover != nullptr)
            gICE.mover->SetTake(nullptr);
    }
    if (gICE.mover != nullptr)
        gICE.mover->OnTakeDataReleased(data);
}

void ICEOnLoaded()
{
    if (gICE.mover != nullptr)
        gICE.mover->AttachShakeTakes();
}

ICETakeData* ICEChosenTake(int context, uint32_t key, int index)
{
    ICEGroup* group = ICEContextList::FindGroup(context, key);
    return group != nullptr ? group->GetTake(index) : nullptr;
}

// Attaches the take for a scene query; false when there is none.
bool ICEQueryAttach(int context, uint32_t key, int index)
{
    // When no take is found, the one that was playing stays attached and active.
    ICETakeData* data = ICEChosenTake(context, key, index);
    if (data == nullptr || gICE.take == nullptr)
        return false;
    gICE.active = false;
    gICE.take->Attach(data, false);
    gICE.take->SetTime(0.0f, true, false);
    return true;
}

// The last "ASSEMBLY" segment that plays a sub-take, -1 for none.
int ICELastSubtakeSegment(const ICETake& take)
{
    for (int s = int(take.Channel(ICE::kChAssembly).segmentCount) - 1; s >= 0; --s)
        if (take.GetKeyValueInt(ICE::kContainsSubtake, s) != 0)
            return s;
    return -1;
}

} // namespace

namespace ICEManager {

void Init()
{
    if (gICE.take == nullptr)
        gICE.take = new ICETake;
    ICEElementManager::Get().PrepareChannels();
    // A second Init keeps the existing manager, so the handlers are not added twice.
    if (gICE.channels == nullptr) {
        gICE.channels = new ICEChannelManager;
        gICE.channels->Add(new ICEChannelMain);
        gICE.channels->Add(new ICEChannelAssembly);
        gICE.channels->Add(new ICEChannelSim);
        gICE.channels->Add(new ICEChannelShake);
    }
    ICEContextList::SetHooks(&ICEOnTakeReleased, &ICEOnLoaded);
}

// The mover goes before the take, because SetTake has given it a pointer to that take. The state
// is then put back to its initial values, so Init can run again.
void Shutdown()
{
    delete gICE.channels;
    gICE.channels = nullptr;
    delete gICE.mover; // clears gICE.mover itself
    gICE.mover = nullptr;
    ICEReplace<ICETimer>(gICE.timer, nullptr);
    ICEReplace<ICESceneManager>(gICE.scenes, nullptr);
    ICEReplace<ICEGenericManager>(gICE.generic, nullptr);
    ICEReplace<ICEWorldManager>(gICE.world, nullptr);
    if (gICE.take != nullptr) {
        // Frees the bytes of owned take data, which must happen while the take still knows its
        // main data.
        gICE.take->Release();
        delete gICE.take;
        gICE.take = nullptr;
    }
    gICE.active = false;
    gICE.requestedName = 0xFFFFFFFFu;
    gICE.requestedIndex = -1;
    gICE.requestedContext = 0;
    gICE.sceneHeight = 0.0f;
    ICEContextList::SetHooks(nullptr, nullptr);
}

bool IsInitialised()
{
    return gICE.take != nullptr;
}

void SetRequest(const char* name, int index, int context)
{
    gICE.requestedName = name == nullptr || name[0] == '\0' ? 0xFFFFFFFFu : bStringHash(name);
    gICE.requestedIndex = index;
    gICE.requestedContext = context;
}

bool HasRequest()
{
    return gICE.requestedName != 0xFFFFFFFFu;
}

uint32_t GetRequestedName() { return gICE.requestedName; }
int GetRequestedIndex() { return gICE.requestedIndex; }
int GetRequestedContext() { return gICE.requestedContext; }

ICEScene* GetCurrentScene()
{
    return gICE.scenes != nullptr ? gICE.scenes->GetCurrentScene() : nullptr;
}

bool StartRequestedTake()
{
    // A current scene wins over the stored request: its key and take index choose the take, and
    // SetRequest's values are ignored.
    if (ICEScene* scene = GetCurrentScene()) {
        const uint32_t key = scene->GetSceneKey();
        const int context = gICE.scenes->GetContextNumber(key);
        return StartTake(ICEContextList::FindGroup(context, key), scene->GetTakeIndex());
    }
    return StartTake(ICEContextList::FindGroup(gICE.requestedContext, gICE.requestedName), gICE.requestedIndex);
}

// Returns whether the take is now playing. A null group, a missing index or a take of length 0
// gives false, and the mover is then handed null so that it drops the take it had.
bool StartTake(ICEGroup* group, int index)
{
    gICE.active = false;
    ICETakeData* data = group != nullptr ? group->GetTake(index) : nullptr;
    if (data != nullptr && gICE.take != nullptr) {
        gICE.take->Attach(data, false);
        gICE.take->SetTime(0.0f, true, false);
        if (gICE.channels != nullptr)
            gICE.channels->TakeStartAll();
        // Update divides by the length, so a take of length 0 must never become active.
        if (gICE.take->GetLength() > 0.0f) {
            gICE.active = true;
            ++gICE.started;
            if (ICEScene* scene = GetCurrentScene()) {
                // A sub-take may begin part of the way in, so the scene clock is moved to match.
                // With a sub-take of length 4 and a sub time of 0.25, the scene starts at 1.0.
                if (gICE.take->GetInt(ICE::kContainsSubtake) != 0)
                    scene->SetTime(gICE.take->GetSubLength() * gICE.take->GetSubTime());
                UpdateSceneHeight();
            }
        }
    }
    if (gICE.mover != nullptr)
        gICE.mover->SetTake(gICE.active ? gICE.take : nullptr);
    return gICE.active;
}

void Update(float dt)
{
    // The timer gets the step even when the mover is paused or nothing plays.
    if (gICE.timer != nullptr)
        gICE.timer->SetStep(dt);
    if ((gICE.mover != nullptr && gICE.mover->IsPaused()) || !gICE.active || gICE.take == nullptr)
        return;
    ICETake& take = *gICE.take;
    const float length = take.GetLength();
    if (ICEScene* scene = GetCurrentScene()) {
        // Without assembly segments the scene clock maps directly onto the take: scene time 3 in a
        // take of length 12 is 0.25.
        if (!take.HasSegments(ICE::kChAssembly)) {
            const float f = scene->GetTime() / length;
            take.SetTime(f);
            if (f >= 1.0f)
                scene->Finish();
            return;
        }
        const float subLength = take.GetSubLength();
        if (take.GetInt(ICE::kContainsSubtake) == 0 || subLength <= 0.0f) {
            scene->Finish();
            return;
        }
        // Turns scene time into main take time, the inverse of the mapping in ICETake::SetTime.
        // With main length 10, sub-take length 4, take start 0.25, segment start 0.5 and scene
        // time 2: (0.5 - 0.25) * 0.4 + 0.5 = 0.6.
        float u = (scene->GetTime() / subLength - take.GetFloat(ICE::kTakeStart)) * (subLength / length) +
                  take.GetCurrentSegmentStart(ICE::kChAssembly);
        // Written as a negation so that NaN also becomes 0.
        if (!(u >= 0.0f))
            u = 0.0f;
        if (u >= 1.0f) {
            scene->Finish();
            return;
        }
        // True when another assembly segment was entered. Its sub-take has its own start, so the
        // scene clock must jump there, or the next frame would compute u from a time that belongs
        // to the previous sub-take.
        if (take.SetTime(u)) {
            if (take.GetInt(ICE::kContainsSubtake) == 0) {
                scene->Finish();
                return;
            }
            if (gICE.mover != nullptr)
                gICE.mover->Restart();
            scene->SetTime(take.GetSubLength() * take.GetSubTime());
            if (gICE.world != nullptr)
                gICE.world->NotifyCut();
        }
        return;
    }
    // Without a scene the take runs on the frame step, scaled by the mover: dt 0.1 at scale 0.5 in
    // a take of length 5 adds 0.01.
    const float scale = gICE.mover != nullptr ? gICE.mover->GetTimeScale() : 1.0f;
    const float t = take.GetTime() + scale * dt / length;
    take.SetTime(t);
    // Only the request's name and index are dropped; the take stays active and holds its last
    // frame until something stops or replaces it.
    if (t >= 1.0f) {
        gICE.requestedName = 0xFFFFFFFFu;
        gICE.requestedIndex = -1;
    }
}

// The take keeps its data, so GetTake still returns it while GetActiveTake gives null.
void Stop()
{
    if (gICE.channels != nullptr)
        gICE.channels->StopAll();
    gICE.active = false;
    if (gICE.mover != nullptr)
        gICE.mover->SetTake(nullptr);
}

// Unlike the Install functions, this does not delete the previous mover. Setting null skips the
// channel reset.
void SetMover(ICECameraMover* mover)
{
    gICE.mover = mover;
    if (mover != nullptr && gICE.channels != nullptr)
        gICE.channels->ResetAll();
}

ICECameraMover* GetMover() { return gICE.mover; }
ICETake* GetActiveTake() { return gICE.active ? gICE.take : nullptr; }
ICETake* GetTake() { return gICE.take; }
bool IsActive() { return gICE.active; }
ICEChannelManager* GetChannels() { return gICE.channels; }

void UpdateSceneHeight()
{
    gICE.sceneHeight = 0.0f;
    ICEScene* scene = GetCurrentScene();
    if (scene != nullptr && scene->UsesSceneHeight() && scene->GetPosition() != nullptr)
        gICE.sceneHeight = scene->GetPosition()[2];
}

float GetSceneHeight() { return gICE.sceneHeight; }

float GetSceneHeightOffset(const bVector3& point)
{
    ICEScene* scene = GetCurrentScene();
    if (scene == nullptr || !scene->UsesSceneHeight() || gICE.world == nullptr)
        return 0.0f;
    // The scene height is also the query's default, so a query that returns its default yields an
    // offset of 0. With scene height 12 and ground at 12.5 the result is 0.5.
    return gICE.world->GetGroundHeight(gICE.sceneHeight, point) - gICE.sceneHeight;
}

void RegisterSceneGroups()
{
    if (gICE.scenes == nullptr)
        return;
    const int n = gICE.scenes->GetSceneCount();
    for (int i = 0; i < n; ++i) {
        const uint32_t key = gICE.scenes->GetSceneKey(i);
        // Scenes whose context number matches no context are skipped.
        if (ICEContext* context = ICEContextList::FindByNumber(gICE.scenes->GetContextNumber(key)))
            context->FindOrAddGroup(key);
    }
}

// For an assembly take the length runs to the end of the last segment that plays a sub-take, so
// trailing empty segments do not count: length 10 with that end at 0.8 gives 8. Without such a
// segment it is 0.
float GetTakeLength(int context, uint32_t key, int index)
{
    if (!ICEQueryAttach(context, key, index))
        return 0.0f;
    ICETake& take = *gICE.take;
    const float length = take.GetLength();
    if (take.HasSegments(ICE::kChAssembly) && length > 0.0f) {
        const int s = ICELastSubtakeSegment(take);
        return s < 0 ? 0.0f : length * take.GetSegmentEnd(ICE::kChAssembly, s);
    }
    return length;
}

// For an assembly take this is the scene clock's reading when the last sub-take segment ends, not
// the total playing time. With sub-take length 4, take start 0.25, main length 10 and segment
// duration 0.3 it is 1 + 3 = 4.
float GetSceneTakeLength(int context, uint32_t key, int index)
{
    if (!ICEQueryAttach(context, key, index))
        return 0.0f;
    ICETake& take = *gICE.take;
    const float length = take.GetLength();
    if (take.HasSegments(ICE::kChAssembly) && length > 0.0f) {
        const int s = ICELastSubtakeSegment(take);
        if (s < 0)
            return 0.0f;
        const ICEGroup* group = take.GetData()->group;
        const ICETakeData* sub = group != nullptr ? group->PlainAt(take.GetKeyValueInt(ICE::kTakeNumber, s)) : nullptr;
        const float subLength = sub != nullptr ? sub->GetLength() : 0.0f;
        return subLength * take.GetKeyValue(ICE::kTakeStart, s) + length * take.GetSegmentDuration(ICE::kChAssembly, s);
    }
    return length;
}

// On failure neither output is written.
bool GetTakeStartEye(int context, uint32_t key, int index, bVector3* eye, int* space)
{
    if (!ICEQueryAttach(context, key, index))
        return false;
    *eye = bVector3{gICE.take->GetFloat(ICE::kEyeX), gICE.take->GetFloat(ICE::kEyeY), gICE.take->GetFloat(ICE::kEyeZ)};
    *space = gICE.take->GetInt(ICE::kSpaceEye);
    return true;
}

bool IsTakeBlocked(uint32_t sceneKey, int index)
{
    if (gICE.scenes == nullptr || gICE.world == nullptr)
        return false;
    if (!ICEQueryAttach(gICE.scenes->GetContextNumber(sceneKey), sceneKey, index))
        return false;
    ICETake& take = *gICE.take;
    bMatrix4 player, scene;
    // The identity leaves points unchanged should a getter write nothing.
    bIdentityMatrix(&player);
    bIdentityMatrix(&scene);
    gICE.scenes->GetPlayerMatrix(&player);
    gICE.scenes->GetSceneMatrix(&scene);
    const int segments = take.Channel(ICE::kChMain).segmentCount;
    // Tests the line from eye to look point at the first key of each main segment. Positions are
    // stored per key and spaces per segment, hence the indices k and s.
    for (int s = 0; s < segments; ++s) {
        const int k = take.KeyOf(ICE::kChMain, s);
        bVector3 points[2] = {
            {take.GetKeyValue(ICE::kEyeX, k), take.GetKeyValue(ICE::kEyeY, k), take.GetKeyValue(ICE::kEyeZ, k)},
            {take.GetKeyValue(ICE::kLookX, k), take.GetKeyValue(ICE::kLookY, k), take.GetKeyValue(ICE::kLookZ, k)}};
        const int spaces[2] = {take.GetKeyValueInt(ICE::kSpaceEye, s), take.GetKeyValueInt(ICE::kSpaceLook, s)};
        for (int i = 0; i < 2; ++i) {
            bVector3 placed = points[i];
            // Spaces 0 and 2 go through the player matrix and 3 through the scene matrix; points
            // in other spaces are used as stored.
            if (spaces[i] == 0 || spaces[i] == 2)
                bTransformPoint(&points[i], &player, &placed);
            else if (spaces[i] == 3)
                bTransformPoint(&points[i], &scene, &placed);
            points[i] = placed;
        }
        if (gICE.world->IsBlocked(points[0], points[1]))
            return true;
    }
    return false;
}

void InstallTimer(ICETimer* timer) { ICEReplace(gICE.timer, timer); }
void InstallSceneManager(ICESceneManager* manager) { ICEReplace(gICE.scenes, manager); }
void InstallGenericManager(ICEGenericManager* manager) { ICEReplace(gICE.generic, manager); }
void InstallWorldManager(ICEWorldManager* manager) { ICEReplace(gICE.world, manager); }
ICETimer* GetTimer() { return gICE.timer; }
ICESceneManager* GetSceneManager() { return gICE.scenes; }
ICEGenericManager* GetGenericManager() { return gICE.generic; }
ICEWorldManager* GetWorldManager() { return gICE.world; }

int StartedTakeCount() { return gICE.started; }

} // namespace ICEManager
