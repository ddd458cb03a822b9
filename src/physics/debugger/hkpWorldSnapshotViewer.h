#pragma once
// The snapshot processes: creating "* Grab World Snapshot Native" or "* Grab World Snapshot PC"
// sends every world of the context once as a binary snapshot packfile (0xD0 packet: the four
// layout bytes, the size, the packfile), then the process deletes itself. The native layout is
// the running program's ({8, 1, 0, 1} here); the PC layout is {4, 1, 0, 1}, written by the
// cross-layout writer.
#include "physics/debugger/hkpPhysicsContext.h"

class hkpWorldSnapshotViewer : public hkpWorldViewerBase {
public:
    hkpWorldSnapshotViewer(const hkArray<hkProcessContext*>& contexts, bool convert)
        : hkpWorldViewerBase(contexts), m_convert(convert)
    {
    }

    static hkProcess* createNative(const hkArray<hkProcessContext*>& contexts);
    static hkProcess* createPc(const hkArray<hkProcessContext*>& contexts);
    static void registerViewer();
    int getProcessTag() override { return m_convert ? m_tagPc : m_tagNative; }
    void init() override;
    void step(float frameTimeMs) override;

    static inline int m_tagNative = 0;
    static inline int m_tagPc = 0;
    bool m_convert;
};
