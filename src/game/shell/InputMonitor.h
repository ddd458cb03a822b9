#pragma once
// The run's input monitor: the program's own consumer of player input while the game's own
// consumers (driver, front end, HUD) are not built. It is an action queue on port 0 with the
// "debug" controller configuration, made as soon as the boot has selected the input devices, so
// that device input reaches a queue (and the input journal) in every run.
#include <string>

class ActionQueue;

// Makes the monitor once (the callback the input layer calls when the ports are enabled).
void CreateInputMonitor();
ActionQueue* GetInputMonitor();

// The input part of the run report: the devices of the port table, the queues, and the actions
// queued with their hash.
std::string DescribeInput();
// The force-feedback wheel layer: whether device selection made it, and its frame steps so far.
std::string DescribeWheelLayer();
