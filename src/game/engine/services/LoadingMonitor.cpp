/*
 * Keeps a fixed list of loading requests and shows the screen of the one that ranks highest.
 * Requests enter and leave the list through their constructor and destructor. Update polls them
 * and passes a winner to UpdateOn, which closes the current screen, binds the new one and asks the
 * front end to show it. The list, the on flag and the current key are plain globals, so all calls
 * belong on one thread.
 */
#include "game/engine/services/LoadingMonitor.h"

#include "game/engine/events/EventSys.h"
#include "game/engine/flow/StageHooks.h"
#include "game/engine/services/AttribServices.h"
#include "game/frontend/public/IFrontEnd.h"

#include <algorithm>

#include "game/core/UCrc32.h"
#include "game/core/attrib/Instance.h"

namespace LoadingMonitor {
namespace {

IRequest* gRequests[kMaxRequests] = {};
uint32_t gCount = 0;
bool gOn = false;
uint32_t gScreen = 0;

// The current-screen instance: bound (to the screen's data, or to the default data when the
// database has none) while the monitor is on.
Attrib::Gen::Accessor& ScreenInstance()
{
    static Attrib::Gen::Accessor screen(kLoadingScreenClass, 0);
    return screen;
}

void Bind(uint32_t collectionKey)
{
    ScreenInstance() = LoadingScreenInstance(collectionKey);
    gOn = true;
    gScreen = collectionKey;
}

void Unbind()
{
    ScreenInstance().SetCollection(nullptr);
    gOn = false;
    gScreen = 0;
}

} // namespace

IRequest::IRequest()
{
    if (gCount >= kMaxRequests) {
        EventSys::Internal::Diagnostic("LoadingMonitor: the request list is full (%u); request not listed\n",
                                       kMaxRequests);
        // mListed stays false, so the destructor leaves the list alone. The request is not entered
        // later either, even when a slot becomes free.
        return;
    }
    gRequests[gCount++] = this;
    mListed = true;
}

IRequest::~IRequest()
{
    if (!mListed)
        return;
    // Closing the gap keeps the others in order, which decides ties in Update: A, B, C without B
    // becomes A, C with a count of 2, and the freed slot is nulled.
    IRequest** end = std::remove(gRequests, gRequests + gCount, this);
    gCount = uint32_t(end - gRequests);
    std::fill(end, gRequests + kMaxRequests, nullptr);
}

uint32_t RequestCount()
{
    return gCount;
}

IRequest* RequestAt(uint32_t index)
{
    return index < gCount ? gRequests[index] : nullptr;
}

bool IsOn()
{
    return gOn;
}

uint32_t CurrentScreen()
{
    return gOn ? gScreen : 0;
}

const Attrib::Instance& CurrentScreenInstance()
{
    return ScreenInstance();
}

bool UpdateOn(uint32_t collectionKey, const char* name, int32_t p0, int32_t p1)
{
    (void)name;
    // Must come before Bind, because UpdateOff acts on whatever is bound and would otherwise take
    // down the new screen.
    UpdateOff(1);
    Bind(collectionKey);
    GameFlow::LoadingScreenSideOn(collectionKey);
    if (!Seam<IFrontEnd>::Get().ShowLoadingScreen(collectionKey, p0, p1)) {
        // No screen came up: the audio flag, the HUD and the fade must not stay as for one.
        GameFlow::LoadingScreenAudioOff(collectionKey);
        GameFlow::LoadingScreenSideRestore();
        Unbind();
    }
    return gOn;
}

void UpdateOff(int32_t flag)
{
    // Runs even when the monitor is off, then with key 0. It has to precede Unbind, which clears
    // gScreen.
    GameFlow::LoadingScreenAudioOff(gOn ? gScreen : 0);
    if (!gOn)
        return;
    Unbind();
    Seam<IFrontEnd>::Get().DismissLoadingScreen(flag);
    GameFlow::LoadingScreenSideRestore();
}

void UpdateOffIfIdle()
{
    if (!gOn)
        return;
    for (uint32_t i = 0; i < gCount; ++i)
        if (gRequests[i]->IsLoading() != 0)
            return;
    UpdateOff();
}

bool NotifyLoadingRequest(uint32_t collectionKey, int32_t value)
{
    if (!gOn)
        return false;
    for (uint32_t i = 0; i < gCount; ++i) {
        if (gRequests[i]->IsLoading() == collectionKey) {
            gRequests[i]->SetValue(value);
            return true;
        }
    }
    return false;
}

bool NotifyLoadingRequest(const Attrib::Instance& instance, int32_t value)
{
    return NotifyLoadingRequest(instance.GetCollectionKey(), value);
}

int32_t GetScreenPriority(uint32_t collectionKey)
{
    static constexpr uint32_t kPriorityKey = UCrc32::Constant("Priority");
    const Attrib::Instance screen(Attrib::FindCollection(kLoadingScreenClass, collectionKey), nullptr);
    return screen.ValueOr<int32_t>(kPriorityKey, 0); // a missing or too short attribute reads as zero
}

void Update()
{
    IRequest* best = nullptr;
    uint32_t bestKey = 0;
    int32_t bestPriority = 0;
    const int32_t shownPriority = gOn ? GetScreenPriority(gScreen) : 0;
    for (uint32_t i = 0; i < gCount; ++i) {
        const uint32_t key = gRequests[i]->IsLoading();
        if (key == 0)
            continue;
        const int32_t priority = GetScreenPriority(key);
        // With a shown priority of 2 and requests at 2, 5, 5 and 3, the first does not beat the
        // screen, the second is chosen, the third only ties and the last is lower. When nothing is
        // shown, the first loading request is taken whatever its priority.
        if ((best != nullptr && priority <= bestPriority) || (gOn && priority <= shownPriority))
            continue;
        best = gRequests[i];
        bestKey = key;
        bestPriority = priority;
    }
    // Switching after the loop means at most one screen change per call, however many requests
    // outrank the shown one.
    if (best != nullptr)
        UpdateOn(bestKey, best->GetName(), best->GetParameter(0), best->GetParameter(1));
}

} // namespace LoadingMonitor
