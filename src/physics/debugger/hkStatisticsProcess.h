#pragma once
// The "Statistics" process: sends the SDK's per-thread timer streams to its client every frame
// (packet 0x0A) for profiling in the viewer, with the frame information that says how to read
// their time counters and the map from the timer-name addresses the streams hold to the names.
#include "physics/base/container/hkArray.h"
#include "physics/base/object/hkReferencedObject.h"
#include "physics/debugger/hkProcess.h"

class hkProcessContext;

class hkStatisticsProcess : public hkReferencedObject, public hkProcess {
public:
    explicit hkStatisticsProcess(const hkArray<hkProcessContext*>& contexts);
    ~hkStatisticsProcess() override;

    static hkProcess* create(const hkArray<hkProcessContext*>& contexts);
    // Registers "Statistics" with the process factory (once) and returns its tag.
    static int registerProcess();
    static const char* getName() { return "Statistics"; }

    int getProcessTag() override { return m_tag; }
    // Sends the timer streams of the first context that has any, else the calling thread's own
    // stream; nothing when they hold no bytes.
    void step(float frameTimeMs) override;

    static inline int m_tag = 0;

    hkArray<hkProcessContext*> m_contexts;
    // The object record of the frame information, made once.
    hkArray<char> m_infoBuffer;
    // The object record of this frame's name map.
    hkArray<char> m_strBuffer;
};
