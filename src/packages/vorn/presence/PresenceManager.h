#pragma once
// The presence manager: follows the online status of the users other parts of the client care
// about and publishes the local player's own. It keeps no user list of its own: it watches
// reference keys of the user manager, subscribes every cached user that holds a watched key at
// the presence service, and drops the subscription when the user holds none any more. Server
// events update the stored status and reach the listeners registered for all users or for a key
// the user holds. A component of the connection manager: it works while the client is online.
#include <cstdint>
#include <map>
#include <set>

#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/base/ListenerList.h"
#include "packages/vorn/connmgr/ConnMgr.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/presence/PresenceService.h"
#include "packages/vorn/users/UserManager.h"

namespace Vorn {

class PresenceManager;

// A presence block with its read operations (what the manager stores per subscribed user).
class Presence {
public:
    Presence() = default;
    explicit Presence(const PresenceStatus& status) : m_status(status) {}
    virtual ~Presence() = default;
    virtual uint32_t GetFlags() const { return m_status.flags; }
    // Values outside 0-5 read as 6.
    virtual int32_t GetShow() const;
    virtual const char* GetStatusText() const { return m_status.statusText; }
    virtual int32_t GetValue() const { return m_status.value; }
    virtual bool IsJoinable() const { return (m_status.flags & kPresenceJoinable) != 0; }

    const PresenceStatus& Status() const { return m_status; }
    void SetStatus(const PresenceStatus& status) { m_status = status; }

protected:
    PresenceStatus m_status;
};

class LocalPresenceListener {
public:
    virtual ~LocalPresenceListener() = default;
    // After the local presence was published.
    virtual void OnLocalPresencePublished() = 0;
};

// What the local player publishes.
class LocalPresence final : public Presence {
public:
    explicit LocalPresence(PresenceManager* owner) : m_owner(owner) {}
    void SetFlags(uint32_t flags) { m_status.flags = flags; }
    // Values outside 0-5 are stored as 6.
    void SetShow(int32_t show) { m_status.show = show >= 0 && show <= 5 ? show : kPresenceUnknown; }
    void SetJoinable(bool joinable);
    // Null empties it; a longer text is cut to 127 characters.
    void SetStatusText(const char* text);
    void SetValue(int32_t value) { m_status.value = value; }
    // Sends the block one-way, then tells every local-presence listener.
    void Publish();

    ListenerList& Listeners() { return m_listeners; }

private:
    PresenceManager* m_owner;
    ListenerList m_listeners;
};

class PresenceManagerListener {
public:
    virtual ~PresenceManagerListener() = default;
    virtual void OnPresenceChanged(User* user, const Presence* presence) = 0;
};

class PresenceManager final : public UserManagerListener, public LocalPresenceListener, public ConnMgrComponent {
public:
    enum State : int32_t { kConstructed = 1, kOffline = 2, kOnline = 3 };
    static constexpr uint32_t kRequestTimeoutMs = 10000;
    static constexpr uint32_t kPacketChunk = 2048;

    explicit PresenceManager(ServiceHubImpl* hub);
    ~PresenceManager() override;
    PresenceManager(const PresenceManager&) = delete;
    PresenceManager& operator=(const PresenceManager&) = delete;

    // The record of a subscribed user, or null.
    const Presence* GetPresence(const User* user) const;
    LocalPresence* GetLocalPresence() { return &m_local; }
    void WatchKey(const IdPair* key);
    void UnwatchKey(const IdPair* key);
    // A null key: every user.
    void AddListener(PresenceManagerListener* listener, const IdPair* key);
    void RemoveListener(PresenceManagerListener* listener, const IdPair* key);

    // User-manager listener.
    void OnUserReferenced(const IdPair& key, User* const* users, int count) override;
    void OnUserReleased(const IdPair& key, User* const* users, int count) override;
    // Local-presence listener.
    void OnLocalPresencePublished() override;
    // Connection-manager component.
    void OnInit() override { m_state = kOffline; }
    void OnContextChanged(void*) override {}
    void OnOnline() override;
    void OnLocalStart() override {}
    void OnDisconnected() override;
    void OnShutdown() override {}
    void Update(uint32_t) override {}
    int32_t GetOnlineStatus() override { return m_state; }
    int32_t GetLocalStatus() override { return 0; }
    int32_t GetOnlineError() override { return m_error; }
    int32_t GetLocalError() override { return 0; }

    int32_t GetState() const { return m_state; }
    int SubscribedCount() const { return int(m_presences.size()); }
    bool IsWatched(const IdPair& key) const { return m_watched.count(key) != 0; }
    // Sends the local block one-way (the local presence's Publish).
    void SendLocalPresence();

private:
    template <class T>
    using Set = std::set<T, std::less<T>, StlAllocator<T>>;
    using ListenerSet = Set<PresenceManagerListener*>;

    UserManager* Users() const;
    PresenceService* Service() const;
    TransactorImpl* Engine() const;
    bool HoldsWatchedKey(const User* user) const;
    void Subscribe(User* const* users, int count);
    void Unsubscribe(User* const* users, int count);
    void SendRequest(bool subscribe, const int64_t* ids, int count);
    void OnSubscribeReply(FieldPacket* reply, void* data, int length);
    void OnUnsubscribeReply(FieldPacket* reply, void* data, int length);
    void OnPresenceEvent(FieldPacket* packet, void* data, int length);
    void UpdatePresence(User* user, const PresenceStatus& status);
    void ClearPresences();

    ServiceHubImpl* m_hub;
    FieldPacket m_request;
    int32_t m_state = kConstructed;
    ListenerSet m_allListeners;
    std::map<IdPair, ListenerSet, std::less<IdPair>, StlAllocator<std::pair<const IdPair, ListenerSet>>> m_keyListeners;
    Set<IdPair> m_watched;
    std::map<int64_t, Presence*, std::less<int64_t>, StlAllocator<std::pair<const int64_t, Presence*>>> m_presences;
    int32_t m_error = 0;
    LocalPresence m_local;
};

} // namespace Vorn
