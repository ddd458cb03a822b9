#pragma once
// A named timer of the calling thread's monitor stream around a scope: the begin marker when
// made, "Et" when it ends, so a viewer's per-step work shows up in the profile.
#include "physics/base/monitor/hkMonitorStream.h"

class hkpViewerTimer {
public:
    explicit hkpViewerTimer(const char* name) { hkMonitorStream::timerBegin(name); }
    ~hkpViewerTimer() { hkMonitorStream::timerEnd("Et"); }
    hkpViewerTimer(const hkpViewerTimer&) = delete;
    hkpViewerTimer& operator=(const hkpViewerTimer&) = delete;
};
