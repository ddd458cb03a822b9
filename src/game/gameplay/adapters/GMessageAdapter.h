#pragma once
// The message adapters: the one active adapter stands between the gameplay flow's requests (posted
// to "Adapter", or by the front end to "Frontend") and the notifications the flow waits for on
// "Gameplay". Offline (mode 1) it answers at once; online (mode 2) it turns the request into a peer
// race message and the notification arrives when the peers have answered; disconnected online
// (mode 4) it lets the event finish locally. The online adapter remembers which of the four
// event-flow notifications it waits for and posts it itself when it is deactivated, so a lost
// connection loses no step. Main thread only.
#include "game/core/UCrc32.h"
#include "game/engine/events/PellianMessage.h"

#include <cstdint>

// A bust of a racer, requested on "Adapter" and notified on "Gameplay": the racer key and a flag.
struct MNotifyPlayerBusted : Pellian::Message {
    static constexpr uint32_t kType = UCrc32::Constant("MNotifyPlayerBusted");
    MNotifyPlayerBusted(uint32_t racerKey, bool busted)
        : Pellian::Message{kType, 0, sizeof(MNotifyPlayerBusted), 0}, fRacerKey(racerKey), fBusted(busted ? 1 : 0)
    {
    }
    uint32_t fRacerKey;
    uint8_t fBusted;
    uint8_t fPad[3] = {};
};
static_assert(sizeof(MNotifyPlayerBusted) == 24);

class GIMessageAdapter {
public:
    enum Mode : uint32_t { kModeNone = 0, kModeOffline = 1, kModeOnline = 2, kModeDisconnected = 4 };
    static constexpr int kHandleCount = 27;

    virtual ~GIMessageAdapter() = default;
    GIMessageAdapter(const GIMessageAdapter&) = delete;
    GIMessageAdapter& operator=(const GIMessageAdapter&) = delete;

    // ---- the adapters and the mode ----
    // Creates the three adapters (once; a second call keeps them) with every handle 0.
    static void CreateAll();
    // Deactivates and frees the three adapters and sets the mode back to 0 (tests and a clean exit).
    static void DestroyAll();
    // Stores the mode and activates the adapter of its lowest set bit (1, 2, 4), deactivating the
    // other two; other values activate nothing.
    static void SetMode(uint32_t mode);
    static uint32_t GetMode() { return sMode; }
    static bool IsOnlineMode() { return (sMode & 6u) != 0; }
    static bool IsDisconnectedMode() { return (sMode & 4u) != 0; }
    // The escape-safe flag, else a game status in play state 1 with the player free.
    static bool IsSafeToLeave();
    static bool IsEscapeSafe() { return sEscapeSafe; }

    static class GOfflineMessageAdapter* Offline() { return sOffline; }
    static class GOnlineMessageAdapter* Online() { return sOnline; }
    static class GDisconnectMessageAdapter* Disconnect() { return sDisconnect; }

    // ---- operations, in slot order ----
    virtual void Activate();
    virtual void Deactivate();
    virtual void OnFrontendCarChanged(const Pellian::Message& message) = 0;
    virtual void OnHubCarChanged(const Pellian::Message& message) = 0;
    virtual void OnHubEventChanged(const Pellian::Message& message) = 0;
    virtual void OnHubEventChangedLocal(const Pellian::Message& message) { (void)message; }
    virtual void OnHubEventStart(const Pellian::Message& message);
    virtual void OnArbitrationEntered(const Pellian::Message& message) = 0;
    virtual void OnHubActivityStateChanged(const Pellian::Message& message) = 0;
    virtual void OnHubEntered(const Pellian::Message& message) { (void)message; }
    virtual void OnExitArbitration(const Pellian::Message& message);
    virtual void OnExitRound(const Pellian::Message& message);
    virtual void OnRacerFinished(const Pellian::Message& message);
    virtual void OnRaceStateEnter(const Pellian::Message& message) = 0;
    virtual void OnEventReady(const Pellian::Message& message) = 0;
    virtual void OnPreRaceSynch(const Pellian::Message& message);
    virtual void OnLoadingComplete(const Pellian::Message& message);
    virtual void OnEscapeSafe(const Pellian::Message& message);
    virtual void OnEscaped(const Pellian::Message& message);
    virtual void OnEscapeRequest(const Pellian::Message& message);
    virtual void OnFlowReadyForOutro(const Pellian::Message& message);

    // True while the adapter has any handler registered.
    bool IsActive() const;
    uint32_t GetHandle(int field) const { return unsigned(field) < unsigned(kHandleCount) ? mHandles[field] : 0; }

protected:
    GIMessageAdapter() = default;

    // One handler of a class: the message type, the port name key and the operation, kept in the
    // handle field `field`.
    template <class T>
    struct Registration {
        uint32_t type;
        uint32_t port;
        void (T::*operation)(const Pellian::Message&);
        int field;
    };
    // Registers every entry whose handle field is 0.
    template <class T, int N>
    static void RegisterAll(T* self, const Registration<T> (&table)[N], uint32_t* handles);
    // Removes every non-zero handle of the array from all ports and zeroes it.
    static void RemoveAll(uint32_t* handles, int count);
    // Queued send of a message without payload to a port.
    static void PostEmpty(uint32_t type, uint32_t port);
    // The event's round is over: the round index advances when a round follows, then
    // MNotifyExitEvent (after the last round, or `endEvent`) or MNotifyLoadRound {next round, 0.0}
    // is posted to "Gameplay".
    static void PostNextRoundOrExit(bool endEvent);

    uint32_t mHandles[kHandleCount] = {};

private:
    static inline uint32_t sMode = 0;
    static inline bool sEscapeSafe = false;
    static inline GOfflineMessageAdapter* sOffline = nullptr;
    static inline GOnlineMessageAdapter* sOnline = nullptr;
    static inline GDisconnectMessageAdapter* sDisconnect = nullptr;
};

// Mode 1: answers every request at once.
class GOfflineMessageAdapter final : public GIMessageAdapter {
public:
    void Activate() override;
    void OnFrontendCarChanged(const Pellian::Message& message) override { (void)message; }
    void OnHubCarChanged(const Pellian::Message& message) override { (void)message; }
    void OnHubEventChanged(const Pellian::Message& message) override;
    void OnHubEventChangedLocal(const Pellian::Message& message) override;
    void OnArbitrationEntered(const Pellian::Message& message) override;
    void OnHubActivityStateChanged(const Pellian::Message& message) override { (void)message; }
    void OnRaceStateEnter(const Pellian::Message& message) override { (void)message; }
    void OnEventReady(const Pellian::Message& message) override;

    void OnRequestPickUp(const Pellian::Message& message);
    void OnRequestPickUpPoint(const Pellian::Message& message);
    void OnRequestDropOff(const Pellian::Message& message);
    void OnRequestDropOffPoint(const Pellian::Message& message);
    void OnPlayerBusted(const Pellian::Message& message);

private:
    friend class GIMessageAdapter;
    GOfflineMessageAdapter() = default;
    void PostPickUpOrDropOff(const Pellian::Message& message, uint32_t notifyType);
};

// Mode 2: turns requests into peer race messages; remembers the awaited event-flow notification.
class GOnlineMessageAdapter final : public GIMessageAdapter {
public:
    enum Pending : int32_t { kPendingNone = 0, kPendingLoadRound = 1, kPendingLoadingComplete = 2,
                             kPendingPreRaceSynch = 3, kPendingExitEvent = 4, kPendingArbitration = 5 };
    // The four awaited event-flow notifications and the end of the results arbitration.
    static constexpr int kExtraHandleCount = 5;

    void Activate() override;
    // Discards the queued peer messages, removes its own handlers, posts the awaited notification
    // locally, clears the pending step, then removes the base handlers.
    void Deactivate() override;
    void OnFrontendCarChanged(const Pellian::Message& message) override { (void)message; }
    void OnHubCarChanged(const Pellian::Message& message) override;
    void OnHubEventChanged(const Pellian::Message& message) override;
    void OnArbitrationEntered(const Pellian::Message& message) override;
    void OnHubActivityStateChanged(const Pellian::Message& message) override { (void)message; }
    void OnHubEntered(const Pellian::Message& message) override;
    void OnRacerFinished(const Pellian::Message& message) override;
    void OnRaceStateEnter(const Pellian::Message& message) override { (void)message; }
    void OnEventReady(const Pellian::Message& message) override;
    void OnPreRaceSynch(const Pellian::Message& message) override;
    void OnLoadingComplete(const Pellian::Message& message) override;

    void OnHubLoadRoom(const Pellian::Message& message) { (void)message; }
    void OnRequestPickUp(const Pellian::Message& message);
    void OnRequestPickUpPoint(const Pellian::Message& message);
    void OnRequestDropOff(const Pellian::Message& message);
    void OnRequestDropOffPoint(const Pellian::Message& message);
    void OnPlayerBusted(const Pellian::Message& message);
    void OnCarHeavenUnloaded(const Pellian::Message& message);
    void OnLoadEventReceived(const Pellian::Message& message);
    // Any of the awaited notifications arrived on "Gameplay".
    void ClearPending(const Pellian::Message& message);

    int32_t GetPending() const { return mPending; }

private:
    friend class GIMessageAdapter;
    GOnlineMessageAdapter() = default;
    void SendOpponentRequest(const Pellian::Message& message, uint32_t kind);

    uint32_t mExtraHandles[kExtraHandleCount] = {};
    int32_t mPending = kPendingNone;
};

// Mode 4: an online game whose connection was lost finishes locally.
class GDisconnectMessageAdapter final : public GIMessageAdapter {
public:
    void Activate() override;
    void OnFrontendCarChanged(const Pellian::Message& message) override { (void)message; }
    void OnHubCarChanged(const Pellian::Message& message) override { (void)message; }
    void OnHubEventChanged(const Pellian::Message& message) override { (void)message; }
    void OnArbitrationEntered(const Pellian::Message& message) override;
    void OnHubActivityStateChanged(const Pellian::Message& message) override { (void)message; }
    void OnRacerFinished(const Pellian::Message& message) override { (void)message; }
    void OnRaceStateEnter(const Pellian::Message& message) override { (void)message; }
    void OnEventReady(const Pellian::Message& message) override;

private:
    friend class GIMessageAdapter;
    GDisconnectMessageAdapter() = default;
};
