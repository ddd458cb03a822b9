#pragma once
// The client's telemetry: owns the network library's telemetry module, fetches the telemetry
// token from the account service when the client comes online, decides from the player's country
// whether telemetry may run, and sends the usage and hardware records of the library and the
// game. It is a component of the connection manager (states 3 and 4 both count as ready, so a
// telemetry failure never holds up the connection) and has a share of every idle.
#include <cstdint>

#include "packages/vorn/connmgr/ConnMgr.h"
#include "packages/vorn/transport/TransactorImpl.h"

struct TelemetryRef;

namespace Vorn {

class FieldPacket;
class ServiceHubImpl;

// The four letters of a kind or event code, most significant first ("HDWR" is 0x48445752).
constexpr uint32_t TelemetryCode(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

class TelemetryManager final : public IdleClient, public ConnMgrComponent {
public:
    enum State : int32_t { kConstructed = 1, kOffline = 2, kRunning = 3, kNotRunning = 4 };
    enum CountryMode : int32_t { kCountryDisabled = 0, kCountryEnabled = 1, kCountryUnlisted = 2 };
    static constexpr int32_t kErrorHalted = -1101;
    static constexpr int32_t kErrorRefused = 99;
    static constexpr uint32_t kTokenTimeoutMs = 10000;
    static constexpr int kTextBufferSize = 16;

    explicit TelemetryManager(ServiceHubImpl* hub);
    ~TelemetryManager() override;
    TelemetryManager(const TelemetryManager&) = delete;
    TelemetryManager& operator=(const TelemetryManager&) = delete;

    // -1101 (record dropped) while the module is halted; 0 when queued.
    int Send(uint32_t kind, uint32_t event, const char* text);
    // In country mode 2 only: halts the module for false, resumes it for true.
    void SetEnabled(bool enabled);
    int32_t GetCountryMode() const { return m_countryMode; }
    int32_t GetState() const { return m_state; }
    int32_t GetError() const { return m_error; }
    TelemetryRef* Module() const { return m_module; }

    // "HDWR" "OPSY" with the operating-system text, then "HDWR" "HDSP" with the free space of the
    // current folder's file system in GiB.
    void SendHardwareReport();
    // The hub's telemetry manager, or null.
    static TelemetryManager* Get();

    // Idle interface.
    void Idle(uint32_t tick) override;
    // Connection-manager component.
    void OnInit() override;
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

    // Watches every record handed to the module (tests and diagnostics); null removes it.
    using RecordObserver = void (*)(void* user, uint32_t kind, uint32_t event, const char* text);
    static void SetRecordObserver(RecordObserver observer, void* user);

    // Free space of the file system that holds `path`, in bytes; false when it cannot be read.
    using FreeSpaceQuery = bool (*)(const char* path, uint64_t* bytes);
    // Replaces the query (tests); null restores statvfs.
    static void SetFreeSpaceQuery(FreeSpaceQuery query);

private:
    void OnTokenReply(FieldPacket* reply, void* data, int length);

    TelemetryRef* m_module = nullptr;
    int32_t m_state = kConstructed;
    int32_t m_error = 0;
    int32_t m_countryMode = kCountryDisabled;
    ServiceHubImpl* m_hub;
};

// The operating-system text of the hardware report: "xp_home", "xp_pro", "vista" or "unknown".
const char* TelemetryOsText();
// Formats like the numeric senders: "%d", and "%f" cut to 15 characters.
void FormatTelemetryNumber(char (&out)[TelemetryManager::kTextBufferSize], int number);
void FormatTelemetryFloat(char (&out)[TelemetryManager::kTextBufferSize], double value);

// Through the hub's telemetry manager: -1 when there is none, else Send's result.
int SendTelemetry(uint32_t kind, uint32_t event, const char* text);
int SendTelemetryNumbers(uint32_t kind, uint32_t event, int number);
int SendTelemetryFloat(uint32_t kind, uint32_t event, double value);

} // namespace Vorn
