#pragma once
// The network state that the online-service client and the game's online layer start, connect and
// query, and the table of idle callbacks that the client pumps from the game thread.
#include <cstdint>

struct UpnpClient;

// -1 when the state exists already, -2 when it cannot be allocated, else 0. Starts the socket
// layer at the highest thread priority and makes (or references) the port-mapping client.
int NetworkStartup(const void* params);
// -1 without a state, else 0.
int NetworkShutdown(const void* params);
int NetworkConnect(int a, int b, int c);
int NetworkDisconnect();
// 'open', 'addr', 'conn', 'macx', 'bbnd', 'onln', 'type'; -1 for others or without a state.
int NetworkStatus(uint32_t selector, int value, void* buffer, int bufferLength);
// The adapter address into the first six bytes of the buffer: 0, or -1 when no adapter answers.
int NetworkMacAddress(uint8_t* buffer, int bufferLength);
// "$" and twelve lower-case hexadecimal digits of the adapter address; empty without a state or
// an adapter. Read once and kept.
const char* NetworkMacAddressText();
// The port-mapping client of the state, or null.
UpnpClient* NetworkUpnpClient();

using NetIdleCallback = void (*)(void* user, uint32_t nowMs);
constexpr int kNetIdleEntries = 32;
constexpr uint32_t kNetIdleMinimumMs = 5;
// 0 when added, -1 when the pair is present already, -2 when the table is full.
int NetIdleAdd(NetIdleCallback callback, void* user);
int NetIdleDel(NetIdleCallback callback, void* user);
// Calls every callback (in table order) at most once every 5 ms.
void NetIdleDispatch();
void NetIdleClear();
