#pragma once
// Helpers of the online-client tests that run connections: a manual clock for one scope (tick
// values chosen by the test, the wrap included), a pump that waits in real time for sockets, and
// recording listeners.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "host/Clock.h"
#include "packages/vorn/connmgr/ConnectionListener.h"
#include "packages/vorn/login/LoginRecords.h"
#include "packages/vorn/transport/ServiceConnection.h"

namespace vorntest {

// Manual clock starting at the given millisecond tick; the monotonic clock again afterwards.
class ManualTicks {
public:
    explicit ManualTicks(uint32_t startMs) { host::UseManualClock(uint64_t(startMs) * 1000000ull); }
    ~ManualTicks()
    {
        host::SetClockWait(nullptr);
        host::SetClockSource(nullptr);
    }
    static uint32_t Now() { return host::TickCountMs(); }
    static void Advance(uint32_t ms) { host::AdvanceManualClock(uint64_t(ms) * 1000000ull); }
    // Moves the clock to exactly `tick` (forward, across the wrap).
    static void SetTo(uint32_t tick) { Advance(tick - Now()); }
};

// Calls `step` until `done` holds, sleeping 1 ms of real time between calls; false after
// `limitMs` of real time.
inline bool PumpUntil(const std::function<void()>& step, const std::function<bool()>& done, int limitMs = 30000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        step();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The game's connection listener: every notification as one text, in order.
class RecordingConnectionListener : public Vorn::ConnectionListener {
public:
    std::vector<std::string> calls;
    std::vector<std::pair<std::string, int32_t>> fields; // of the last field-error notification
    void Reserved0(int32_t, int32_t) override { calls.push_back("Reserved0"); }
    void OnLoggedIn(const char* info) override { calls.push_back(std::string("OnLoggedIn(") + (info ? "info" : "null") + ")"); }
    void OnLocalConnected() override { calls.push_back("OnLocalConnected"); }
    void OnOffline() override { calls.push_back("OnOffline"); }
    void OnDisconnected() override { calls.push_back("OnDisconnected"); }
    void OnConnectFailed(int32_t c) override { calls.push_back("OnConnectFailed(" + std::to_string(c) + ")"); }
    void OnLocalStartFailed(int32_t c) override { calls.push_back("OnLocalStartFailed(" + std::to_string(c) + ")"); }
    void OnConnectionLost(int32_t c) override { calls.push_back("OnConnectionLost(" + std::to_string(c) + ")"); }
    void OnRequestFailed(int32_t c) override { calls.push_back("OnRequestFailed(" + std::to_string(c) + ")"); }
    void OnCreateAccountFailed(int32_t c, int n, const Vorn::FieldError* f) override
    {
        calls.push_back("OnCreateAccountFailed(" + std::to_string(c) + ")");
        fields.clear();
        for (int i = 0; i < n; ++i)
            fields.emplace_back(f[i].name, f[i].code);
    }
    void OnAddPersonaFailed(int32_t c) override { calls.push_back("OnAddPersonaFailed(" + std::to_string(c) + ")"); }
    void OnLoginFailed(int32_t c, int n, const Vorn::FieldError* f) override
    {
        calls.push_back("OnLoginFailed(" + std::to_string(c) + ")");
        fields.clear();
        for (int i = 0; i < n; ++i)
            fields.emplace_back(f[i].name, f[i].code);
    }
    void OnLoginPersonaFailed(int32_t c) override { calls.push_back("OnLoginPersonaFailed(" + std::to_string(c) + ")"); }
    void OnDisablePersonaFailed(int32_t c) override
    {
        calls.push_back("OnDisablePersonaFailed(" + std::to_string(c) + ")");
    }
    void OnLoginRequired() override { calls.push_back("OnLoginRequired"); }
    void Reserved15() override { calls.push_back("Reserved15"); }
    void OnCountryList(const Vorn::CountryList& list) override
    {
        calls.push_back("OnCountryList(" + std::to_string(list.Count()) + ")");
    }
    void OnTermsOfService(const char* text) override { calls.push_back(std::string("OnTermsOfService(") + text + ")"); }
    void OnAccountInfoRequired(Vorn::AccountInfo*) override { calls.push_back("OnAccountInfoRequired"); }
    void OnParentalEmailRequired(Vorn::AccountInfo*) override { calls.push_back("OnParentalEmailRequired"); }
    void Reserved21(int32_t) override { calls.push_back("Reserved21"); }
    void OnPersonaList(const Vorn::NameList& list) override
    {
        std::string t = "OnPersonaList(";
        for (int i = 0; i < list.Count(); ++i)
            t += (i > 0 ? "," : "") + std::string(list.Name(i));
        calls.push_back(t + ")");
    }
    void OnPersonaSuggestions(const Vorn::NameList& list, const Vorn::PersonaRecord* persona) override
    {
        std::string t = "OnPersonaSuggestions(" + std::string(persona != nullptr ? persona->name : "") + ":";
        for (int i = 0; i < list.Count(); ++i)
            t += (i > 0 ? "," : "") + std::string(list.Name(i));
        calls.push_back(t + ")");
    }
    void Reserved24(int32_t, int32_t, int32_t) override { calls.push_back("Reserved24"); }
    void Reserved25(int32_t, int32_t, int32_t, int32_t) override { calls.push_back("Reserved25"); }
};

// A service connection's listener that records its events.
class RecordingLinkListener : public Vorn::ServiceConnectionListener {
public:
    std::vector<std::string> events;
    std::vector<std::string> bodies;
    void OnConnected() override { events.push_back("connected"); }
    void OnDisconnected() override { events.push_back("disconnected"); }
    void OnConnectError(int32_t code) override { events.push_back("error " + std::to_string(code)); }
    void OnPacket(const Vorn::RawPacket& p) override
    {
        events.push_back("packet");
        bodies.emplace_back(p.body, p.length);
    }
    bool Has(const std::string& e) const
    {
        for (const auto& x : events)
            if (x == e)
                return true;
        return false;
    }
};

// A loopback port with nothing listening on it.
inline uint16_t ClosedLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

} // namespace vorntest
