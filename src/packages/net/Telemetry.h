#pragma once
// Telemetry: small usage events (two four-character codes and a short text) wait in a ring and go
// in batches of up to 21 records over a framed-packet connection to the telemetry server. The
// authentication text is sent, never logged; the 'secu' setting carries it over SSL.
#include <cstdint>

struct TelemetryRef;

constexpr int kTelemetryBatch = 21;

// Capacity 0 means 64; created empty and halted. Null when it cannot be allocated.
TelemetryRef* TelemetryCreate(int capacity, int overwrite);
void TelemetryDestroy(TelemetryRef* ref);
// "address,port,locale,authentication": 0, or 'miss' when a part is missing.
int TelemetrySetServer(TelemetryRef* ref, const char* text);
// Makes the framed connection (it connects when the first batch goes out): 1, or 0.
int TelemetryConnect(TelemetryRef* ref);
void TelemetryDisconnect(TelemetryRef* ref);
// Records an event; ignored for codes that are not four letters or digits.
void TelemetryEvent(TelemetryRef* ref, uint32_t module, uint32_t group, const char* text);
void TelemetryUpdate(TelemetryRef* ref);
// 'auth', 'cdbl' (text), 'halt', 'logc', 'secu' (batches over SSL), 'thrs', 'time', 'unbl'; 0
// ('logc' -1 for a character that is not allowed).
int TelemetryControl(TelemetryRef* ref, uint32_t selector, int value, const char* text);
// 'ctry', 'evth', 'evtt', 'full', 'mpty', 'halt', 'locl', 'maxe', 'mflt', 'nabl', 'nflt', 'nume',
// 'ssiz', 'time'; others -1.
int TelemetryStatus(TelemetryRef* ref, uint32_t selector, void* buffer, int bufferLength);
