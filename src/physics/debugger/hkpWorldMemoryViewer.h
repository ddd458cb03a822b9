#pragma once
// The "World Memory" process: on every visual-debugger step walks every world of the context
// with a memory-statistics collector and sends the collected records to the client as one
// memory-statistics dump. The collector keeps a fixed 500000-byte buffer; a walk that fills it
// is sent cut short.
#include "physics/debugger/hkpPhysicsContext.h"

class hkStreamStatisticsCollector;

class hkpWorldMemoryViewer : public hkpWorldViewerBase {
public:
    enum : int { BUFFER_BYTES = 500000 };

    explicit hkpWorldMemoryViewer(const hkArray<hkProcessContext*>& contexts);
    ~hkpWorldMemoryViewer() override;

    static hkProcess* create(const hkArray<hkProcessContext*>& contexts);
    static void registerViewer();
    static const char* getName() { return "World Memory"; }
    int getProcessTag() override { return m_tag; }
    void init() override;
    void step(float frameTimeMs) override;

    static inline int m_tag = 0;
    hkStreamStatisticsCollector* m_collector = nullptr;
};
