/*
 * Writes each world of the context into a memory buffer, sends it as one packet, and then asks the
 * process handler to delete this process. One class serves both registered names: m_convert, fixed
 * at creation, selects the layout rules and the tag that getProcessTag() answers.
 */
#include "physics/debugger/hkpWorldSnapshotViewer.h"

#include "physics/base/reflection/hkStructureLayout.h"
#include "physics/base/stream/hkArrayStreamWriter.h"
#include "physics/debugger/hkDisplaySerializeOStream.h"
#include "physics/debugger/hkProcessFactory.h"
#include "physics/debugger/hkVisualDebuggerProtocol.h"
#include "physics/utilities/serialize/hkpRudarSnapshot.h"

hkProcess* hkpWorldSnapshotViewer::createNative(const hkArray<hkProcessContext*>& contexts)
{
    return new hkpWorldSnapshotViewer(contexts, false);
}

hkProcess* hkpWorldSnapshotViewer::createPc(const hkArray<hkProcessContext*>& contexts)
{
    return new hkpWorldSnapshotViewer(contexts, true);
}

void hkpWorldSnapshotViewer::registerViewer()
{
    m_tagNative = hkProcessFactory::get().registerProcess("* Grab World Snapshot Native", createNative);
    m_tagPc = hkProcessFactory::get().registerProcess("* Grab World Snapshot PC", createPc);
}

void hkpWorldSnapshotViewer::init()
{
    addContextWorlds();
}

void hkpWorldSnapshotViewer::step(float)
{
    if (m_outStream && m_context) {
        hkArray<char> buffer;
        buffer.reserve(102400);
        const hkStructureLayout::LayoutRules rules =
            m_convert ? hkStructureLayout::Rules4101 : hkStructureLayout::HostLayoutRules;
        for (int i = 0; i < m_context->getNumWorlds(); ++i) {
            // The buffer is shared by all worlds; without this the second packet would also carry
            // the first world's bytes.
            buffer.clear();
            hkArrayStreamWriter* writer =
                hkCreateObject<hkArrayStreamWriter>(&buffer, hkArrayStreamWriter::ARRAY_BORROW);
            if (!writer) {
                break;
            }
            hkpRudarSnapshot::saveWorld(m_context->getWorld(i), writer, true, &rules);
            // The writer goes before the buffer is read; the buffer outlives it because it was
            // only borrowed.
            writer->removeReference();
            const int n = buffer.getSize();
            if (n < 1) {
                continue;
            }
            // Held until the packet is complete, so its fields stay together in the stream.
            StreamLock lock(*this);
            // The length counts what follows it: 1 type byte, 4 layout bytes, 4 size bytes and the
            // n data bytes, so 1000 bytes of data give 1009.
            m_outStream->writeInt32(n + 9);
            m_outStream->writeUInt8(hkVisualDebuggerProtocol::SEND_WORLD_SNAPSHOT);
            m_outStream->writeUInt8(rules.m_bytesInPointer);
            m_outStream->writeUInt8(rules.m_littleEndian);
            m_outStream->writeUInt8(rules.m_reusePaddingOptimization);
            m_outStream->writeUInt8(rules.m_emptyBaseClassOptimization);
            m_outStream->writeInt32(n);
            m_outStream->writeUInt8Array(reinterpret_cast<const uint8_t*>(buffer.begin()), n);
        }
        buffer.clearAndDeallocate();
    }
    // Reached even when there was no stream or context to serve. It stays the last step because
    // the handler may destroy this object.
    if (m_processHandler) {
        m_processHandler->deleteProcess(getProcessTag());
    }
}
