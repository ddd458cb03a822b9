#pragma once
// Choice of the loading screen: among the active loading requests, the one whose screen has the
// highest "Priority" is shown, unless the screen already shown ranks as high.
#include "game/core/attrib/Instance.h"

#include <cstdint>

namespace LoadingMonitor {

// Key of the attribute class "loadingscreen".
constexpr uint32_t kLoadingScreenClassKey = 0x6810F431u;

// A loading request, implemented by the loaders.
class IRequest {
public:
    virtual ~IRequest() = default;
    // The collection key of the loading screen wanted, or 0 when not loading.
    virtual uint32_t IsLoading() = 0;
    virtual const char* GetName() = 0;
    virtual void SetValue(int value) { (void)value; }
    virtual int GetParameter(int index) = 0;
};

// The list of active requests (at most 20), in the order they were added. False when full.
bool AddRequest(IRequest* request);
void RemoveRequest(IRequest* request);
int GetNumRequests();
constexpr int kMaxRequests = 20;

// The screen shown: called with the chosen request's key, name and parameters. The front end
// installs the real one; by default the monitor's instance is bound to the screen's collection.
using ShowScreenFn = void (*)(uint32_t screenKey, const char* name, int parameter0, int parameter1);
void SetShowScreen(ShowScreenFn show);

// Turns the shown screen (if any) to the given collection of the loading-screen class.
void UpdateOn(uint32_t screenKey, const char* name, int parameter0, int parameter1);
// Hides the screen and unbinds the instance.
void UpdateOff();
bool IsOn();
// The instance of the screen shown (unbound when none).
Attrib::Instance& GetCurrentScreen();

// Priority of a loading screen collection; 0 when the attribute or the collection is missing.
int32_t GetScreenPriority(uint32_t screenKey);

// Once per rendered frame: picks the best request and shows its screen.
void Update();

} // namespace LoadingMonitor
