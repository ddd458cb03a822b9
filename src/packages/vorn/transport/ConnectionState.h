#pragma once
// The state of one service connection and up to 8 listeners of its changes: 0 disconnected,
// 1 resolving the host, 2 connecting (address known), 3 connected, 4 ready (the hello was
// answered). A request's required state is compared with it.
#include <cstdint>

namespace Vorn {

class ConnectionStateListener {
public:
    virtual ~ConnectionStateListener() = default;
    // error: a pointer to the error code of the change, or null.
    virtual void OnConnectionStateChanged(int32_t state, void* context, const int32_t* error) = 0;
};

class ConnectionState {
public:
    enum : int32_t { kDisconnected = 0, kResolving = 1, kConnecting = 2, kConnected = 3, kReady = 4 };
    static constexpr int kListeners = 8;

    int32_t Get() const { return m_state; }
    // A different state is stored and every listener entry is told, in entry order (an entry
    // removed during the loop is skipped); the same state does nothing.
    void Set(int32_t state, const int32_t* error);
    // The first free entry; false when all 8 are used (or the listener is null).
    bool AddListener(ConnectionStateListener* listener, void* context);
    void RemoveListener(ConnectionStateListener* listener);
    bool HasListener(const ConnectionStateListener* listener) const;

private:
    struct Entry {
        ConnectionStateListener* listener = nullptr;
        void* context = nullptr;
    };
    int32_t m_state = kDisconnected;
    Entry m_entries[kListeners];
};

} // namespace Vorn
