#pragma once
// The loading monitor: the list of active loading requests, the loading screen it shows while one
// of them is loading, and the queries the engine loop asks of it each frame.
#include <cstdint>

namespace Attrib {
class Instance;
}

namespace LoadingMonitor {

constexpr uint32_t kMaxRequests = 20;

// A loading request. Constructing one enters it in the global list (at most 20, in the order they
// were added; a request that finds the list full is not listed and says so); destroying it takes
// it out.
class IRequest {
public:
    IRequest();
    virtual ~IRequest();
    IRequest(const IRequest&) = delete;
    IRequest& operator=(const IRequest&) = delete;

    // The loading-screen key while loading, 0 when not loading.
    virtual uint32_t IsLoading() = 0;
    virtual const char* GetName() const { return ""; }
    // Receives a value from NotifyLoadingRequest; the base does nothing.
    virtual void SetValue(int32_t value) { (void)value; }
    // The two parameters the screen is shown with (index 0 or 1).
    virtual int32_t GetParameter(int index) const
    {
        (void)index;
        return 0;
    }

    bool IsListed() const { return mListed; }

private:
    bool mListed = false;
};

// A request that loads while it exists, under a fixed loading-screen key.
class Screen final : public IRequest {
public:
    Screen(uint32_t loadingScreenKey, const char* name) : mKey(loadingScreenKey), mName(name) {}
    uint32_t IsLoading() override { return mKey; }
    const char* GetName() const override { return mName; }

private:
    uint32_t mKey;
    const char* mName;
};

uint32_t RequestCount();
// The request at `index` in list order, or null.
IRequest* RequestAt(uint32_t index);

// True while the monitor's loading-screen instance is bound to a collection.
bool IsOn();
// The collection key the monitor is bound to (0 when off).
uint32_t CurrentScreen();
// The monitor's current-screen instance (LoadingScreenInstance of the screen while on; unbound
// when off).
const Attrib::Instance& CurrentScreenInstance();
// Turns the monitor off (UpdateOff(1)), binds it to `collectionKey`, raises the screen's audio flag,
// hides the first player's HUD, fades to black and asks the front end to show the screen with the
// two parameters. When the front end refuses, the monitor is unbound again and the flag, the HUD
// and the fade are put back. Returns IsOn.
bool UpdateOn(uint32_t collectionKey, const char* name, int32_t p0, int32_t p1);
// Clears the screen's audio flag; when the monitor is bound: unbinds it, dismisses the loading
// screen with `flag`, shows the first player's HUD again and clears the fade.
void UpdateOff(int32_t flag = 0);
// When on and no request answers a nonzero key, turns the monitor off.
void UpdateOffIfIdle();

// When the monitor is on, the first request whose loading-screen key equals `collectionKey` (the
// collection key of the attribute instance that changed) receives the value. False when none did.
bool NotifyLoadingRequest(uint32_t collectionKey, int32_t value);
// The same for an attribute instance: its collection key is the one compared.
bool NotifyLoadingRequest(const Attrib::Instance& instance, int32_t value);

// Priority of a loading-screen collection (its "Priority" attribute; 0 when the attribute or the
// collection is missing).
int32_t GetScreenPriority(uint32_t collectionKey);
// Once per rendered frame: among the requests that are loading, in list order, the one whose
// screen has the highest priority is shown (UpdateOn), unless the screen already shown ranks as
// high. Ties keep the earlier request and the screen shown.
void Update();

} // namespace LoadingMonitor
