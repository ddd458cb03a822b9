/*
 * Keeps a fixed list of loading requests and one shared instance bound to the screen on display.
 * Update polls the requests, ranks each wanted screen by the priority read from its collection,
 * and passes the winner to UpdateOn, which rebinds the instance and then calls the installed hook.
 * Whether a screen is on is read from that binding alone, so no separate flag has to be kept in
 * step.
 */
#include "game/core/attrib/LoadingMonitor.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/UCrc32.h"

#include <algorithm>
#include <cstring>

namespace LoadingMonitor {
namespace {

IRequest* gRequests[kMaxRequests];
int gNumRequests = 0;
ShowScreenFn gShow = nullptr;

constexpr uint32_t kPriorityKey = UCrc32::Constant("Priority");

int32_t PriorityOf(const Attrib::Instance& screen)
{
    const void* value = screen.GetAttributePointer(kPriorityKey, 0);
    if (!value)
        return 0; // a missing attribute reads as zero
    int32_t priority;
    std::memcpy(&priority, value, sizeof(priority));
    return priority;
}

} // namespace

bool AddRequest(IRequest* request)
{
    if (gNumRequests >= kMaxRequests)
        return false;
    gRequests[gNumRequests++] = request;
    return true;
}

void RemoveRequest(IRequest* request)
{
    // std::remove closes the gap without reordering the rest, which matters because Update settles
    // ties by list order. Every copy of the pointer goes, and an unknown one changes nothing.
    auto end = std::remove(gRequests, gRequests + gNumRequests, request);
    gNumRequests = static_cast<int>(end - gRequests);
}

int GetNumRequests() { return gNumRequests; }

void SetShowScreen(ShowScreenFn show) { gShow = show; }

Attrib::Instance& GetCurrentScreen()
{
    static Attrib::Instance screen;
    return screen;
}

void UpdateOn(uint32_t screenKey, const char* name, int parameter0, int parameter1)
{
    UpdateOff();
    GetCurrentScreen().SetCollection(Attrib::FindCollection(kLoadingScreenClassKey, screenKey));
    if (gShow)
        gShow(screenKey, name, parameter0, parameter1);
}

void UpdateOff() { GetCurrentScreen().SetCollection(nullptr); }

bool IsOn() { return GetCurrentScreen().GetCollection() != nullptr; }

int32_t GetScreenPriority(uint32_t screenKey)
{
    // A temporary instance reads the priority, so the binding of the shown screen stays untouched.
    Attrib::Instance screen(Attrib::FindCollection(kLoadingScreenClassKey, screenKey), nullptr);
    return PriorityOf(screen);
}

void Update()
{
    bool found = false;
    int32_t bestPriority = 0;
    uint32_t bestKey = 0;
    const char* bestName = nullptr;
    int bestParameters[2] = {0, 0};
    const bool shown = IsOn();
    const int32_t shownPriority = shown ? PriorityOf(GetCurrentScreen()) : 0;
    for (int i = 0; i < gNumRequests; ++i) {
        IRequest* request = gRequests[i];
        const uint32_t key = request->IsLoading();
        if (!key)
            continue;
        const int32_t priority = GetScreenPriority(key);
        // The found test lets a first candidate with a negative priority win; without it, -5 would
        // lose to the initial 0. Equal priorities keep the earlier request.
        if (found && priority <= bestPriority)
            continue;
        if (shown && priority <= shownPriority)
            continue;
        found = true;
        bestPriority = priority;
        bestKey = key;
        bestName = request->GetName();
        bestParameters[0] = request->GetParameter(0);
        bestParameters[1] = request->GetParameter(1);
    }
    if (found)
        UpdateOn(bestKey, bestName, bestParameters[0], bestParameters[1]);
}

} // namespace LoadingMonitor
