#pragma once
// The port-mapping client as the network state uses it: made (or referenced) at start-up, given
// the discovery macro when the game goes online, released at shutdown. Port mapping itself is
// not built yet: the client keeps a reference count and records the controls it is given, so the
// network state's calls can be followed; it reports no mapping.
#include <cstdint>

struct UpnpClient;

// Makes the one client or adds a reference to it; null when its record cannot be allocated.
UpnpClient* UpnpClientCreate();
void UpnpClientRelease(UpnpClient* client);
// Records the control; returns 0 (nothing is mapped yet).
int UpnpClientControl(UpnpClient* client, uint32_t selector, int value, int value2, void* pointer);

// What the client recorded (for the network state's tests): the number of controls given and the
// selector and first value of the last one; the current reference count.
struct UpnpClientRecord {
    int controls;
    uint32_t lastSelector;
    int lastValue;
    int references;
};
UpnpClientRecord UpnpClientRecorded();
