#pragma once
// The work of the frame's main events: input, simulation, general services, front end, online,
// audio, streaming and rendering, and the boot frame's minimal set. Each function is one main
// event's action; InstallMainEventActions hands them to the main events.
#include <cstdint>

void InstallMainEventActions();
// Takes them back out (the main events then only report themselves).
void RemoveMainEventActions();

void RunMainMinBoot();
void RunMainIO();
// The input step the input main event and the blocking frame run: while the port table is enabled,
// the replayed device events, or (outside a replay) the device poll, the queues' update and the
// end marker of the frame's device events; then the polling flag is cleared.
void RunInputStep();
void RunMainSimulation();
void RunMainService();
void RunMainUI();
void RunMainOnline();
void RunMainAudio();
void RunMainStreamer();
void RunMainRender();

// Joylog channel of the frame's device events, and the end marker written after them.
constexpr int kJoylogDeviceChannel = 2;
constexpr uint32_t kJoylogDeviceEndMarker = 0xFF; // -1 in 8 bits

// Online clock constants of the simulation time step.
constexpr float kOnlineLagThreshold = 0.12f;
constexpr float kOnlineStepLimit = 0.1f;
