#pragma once
// The port-mapping client: finds the local router by SSDP, reads its device description and asks
// it over SOAP (UPnP Internet Gateway Device control) for the external address and a UDP mapping
// of the game port. One shared, reference-counted client, stepped from the idle table on the game
// thread. Work starts by commands and by macros (fixed lists of commands run one after another):
// 'dscg' discovers, describes and reads the external address; 'addp' queries and adds the mapping.
#include <cstdint>

struct UpnpClient;

// States (the 'ctrl' status gives their names).
enum : int {
    kUpnpIdle = 0,
    kUpnpDiscover = 1,
    kUpnpDescription = 2,
    kUpnpServiceDescription = 3,
    kUpnpQueryVariable = 4,
    kUpnpExternalAddress = 5,
    kUpnpGetMapping = 6,
    kUpnpDeleteMapping = 7,
    kUpnpAddMapping = 8,
};

// Result flags ('stat').
constexpr int kUpnpDiscovered = 1;
constexpr int kUpnpDescribed = 2;
constexpr int kUpnpHaveAddress = 4;
constexpr int kUpnpMapped = 8;
constexpr int kUpnpUnmapped = 16;

constexpr uint32_t kUpnpSsdpAddress = 0xEFFFFFFA; // 239.255.255.250
constexpr uint16_t kUpnpSsdpPort = 1900;
constexpr uint32_t kUpnpDiscoverIntervalMs = 15000;

// A macro record; a list ends with selector 0.
struct UpnpMacroRecord {
    uint32_t selector;
    int value;
    void* pointer;
    void* pointer2;
};

// Makes the one client or adds a reference to it; null when it cannot be made.
UpnpClient* UpnpClientCreate();
void UpnpClientRelease(UpnpClient* client);
// Settings ('abrt', 'extp', 'host', 'intp', 'ldur', 'port', 'spam') are always taken. Commands
// ('macr', 'disc', 'desc', 'sdsc', 'gvar', 'gadr', 'ggpt', 'gprt', 'dprt', 'aprt') return -1 while
// busy, before discovery (all but 'macr' and 'disc') or without a service (all but 'desc').
int UpnpClientControl(UpnpClient* client, uint32_t selector, int value, void* pointer, void* pointer2);
// 'body', 'ctrl', 'disc', 'dnam', 'durn', 'idle', 'macr', 'rbdy', 'stat'; 'eror' the last UPnP
// error code, 'extn' the external address; others go to the HTTP client.
int UpnpClientStatus(UpnpClient* client, uint32_t selector, void* buffer, int bufferLength);
// One step of the running command or macro.
void UpnpClientUpdate(UpnpClient* client);
void UpnpClientIdle(void* user, uint32_t nowMs);
