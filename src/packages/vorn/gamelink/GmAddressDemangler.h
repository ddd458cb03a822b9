#pragma once
// The game manager's address demangler (the simple kind): a peer link hands it the address of the
// player it is about to connect to and gets a request id; the requests wait in the order they
// came, and each idle call of the game manager completes the first one whose address is an
// address pair, choosing the pair's internal address when its external one is this side's own
// public address (both players behind the same public address) or the pair has no external one,
// else its external one. Another
// kind of address needs no choice: it completes with its current address. The completion
// listeners hear (0, the request id, the address, the owner data); a cancelled request completes
// with -652 ("cancelation succeeded"), a failure is logged first.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "packages/vorn/base/IpAddress.h"

namespace Vorn {

class PeerAddress;

class GmAddressDemangler {
public:
    static constexpr int kCancelled = -652;
    // A completion: the result (0 or an error code), its text (null on success), the request, the
    // address chosen (null on failure) and the request's owner data.
    using Completion = void (*)(void* user, int result, const char* text, int32_t requestId, const IpAddress* address,
                                void* ownerData);

    GmAddressDemangler() = default;
    ~GmAddressDemangler();
    GmAddressDemangler(const GmAddressDemangler&) = delete;
    GmAddressDemangler& operator=(const GmAddressDemangler&) = delete;

    // This side's public address (the game port's, as the echo learned it; 0 while unknown).
    void SetPublicAddress(uint32_t address) { m_publicAddress = address; }
    uint32_t PublicAddress() const { return m_publicAddress; }

    // A request for `address` (copied), made for the link of `ownerData`: its id (1, 2, ...).
    int32_t Request(const PeerAddress& address, uint16_t port, void* ownerData);
    // Completes the request with kCancelled; false when there is no such pending request.
    bool Cancel(int32_t requestId);
    // Completes the first pending request (one a call).
    void Idle();
    size_t Pending() const { return m_requests.size(); }

    // Listeners are kept by their slot; a removed one is cleared, not erased.
    int AddListener(Completion completion, void* user);
    void RemoveListener(int slot);

private:
    struct Entry {
        int32_t id;
        PeerAddress* address;
        uint16_t port;
        void* ownerData;
    };
    struct Listener {
        Completion completion = nullptr;
        void* user = nullptr;
    };
    void Complete(const Entry& request, int result, const char* text, const IpAddress* address);

    std::vector<Entry> m_requests;
    std::vector<Listener> m_listeners;
    int32_t m_lastId = 0;
    uint32_t m_publicAddress = 0;
};

} // namespace Vorn
