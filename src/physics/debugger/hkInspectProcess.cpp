#include "physics/debugger/hkInspectProcess.h"

#include <cstdio>
#include <cstring>

#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkClass.h"
#include "physics/base/reflection/hkClassMember.h"
#include "physics/base/reflection/hkStructureLayout.h"
#include "physics/base/serialize/hkRelocationInfo.h"
#include "physics/base/string/hkString.h"
#include "physics/base/system/hkError.h"
#include "physics/debugger/hkDisplaySerializeIStream.h"
#include "physics/debugger/hkDisplaySerializeOStream.h"
#include "physics/debugger/hkProcessContext.h"
#include "physics/debugger/hkProcessFactory.h"
#include "physics/debugger/hkVisualDebugger.h"
#include "physics/debugger/hkVisualDebuggerProtocol.h"

namespace {

using namespace hkVisualDebuggerProtocol;

const uint8_t kIpCommands[5] = {SEND_OBJECT_ADDED, SEND_OBJECT_REMOVED, INSPECT_OBJECT, SEND_OBJECT_DATA,
                                WRITE_MEMBER};
// Largest member write accepted; a longer payload is refused (and its bytes are still read).
constexpr int32_t kIpMaxWrite = 1 << 20;
// Longest member path accepted.
constexpr int kIpMaxPath = 64;

// Members a client may not write: the reference-counted header (memory size and count), fields
// the class table marks as not serialised (owner offsets, caches) and the island storage index.
// They are the engine's bookkeeping, not the object's data: a written count frees an object in
// use, a written index or offset makes the engine use another object.
bool ipIsBookkeeping(const hkClassMember& m)
{
    if ((m.getFlags() & hkClassMember::SERIALIZE_IGNORED) != 0) {
        return true;
    }
    for (int i = 0; i < hkReferencedObjectClass.getNumDeclaredMembers(); ++i) {
        if (&m == &hkReferencedObjectClass.getDeclaredMember(i)) {
            return true;
        }
    }
    return hkStringCompare(m.getName(), "storageIndex") == 0;
}

void ipRefuseWrite(const hkClassMember& m)
{
    char text[160];
    std::snprintf(text, sizeof(text), "Member write refused: '%s' is engine bookkeeping, not the object's data",
                  m.getName() ? m.getName() : "");
    hkError::report(hkError::MESSAGE_WARNING, 0x2A6F0025, text, __FILE__, __LINE__);
}

uint64_t ipId(const void* p)
{
    return uint64_t(reinterpret_cast<uintptr_t>(p));
}

} // namespace

hkInspectProcess::hkInspectProcess(const hkArray<hkProcessContext*>& contexts) : hkProcess(true)
{
    if (!contexts.isEmpty() && contexts[0]) {
        m_server = contexts[0]->getOwner();
    }
    if (m_server) {
        m_server->addReference();
        m_server->addTrackedObjectCallback(trackedObjectCallback, this);
    }
}

hkInspectProcess::~hkInspectProcess()
{
    if (m_server) {
        for (const hkVisualDebugger::TrackedObject& t : m_server->getTrackedObjects()) {
            sendObjectRemoved(t.m_object);
        }
        m_server->removeTrackedObjectCallback(trackedObjectCallback);
        m_server->removeReference();
        m_server = nullptr;
    }
    m_autoUpdateList.clearAndDeallocate();
}

hkProcess* hkInspectProcess::create(const hkArray<hkProcessContext*>& contexts)
{
    return new hkInspectProcess(contexts);
}

int hkInspectProcess::registerProcess()
{
    m_tag = hkProcessFactory::get().registerProcess(getName(), create);
    return m_tag;
}

void hkInspectProcess::getConsumableCommands(const uint8_t*& commands, int& numCommands)
{
    commands = kIpCommands;
    numCommands = 5;
}

void hkInspectProcess::announce(const void* object, const hkClass* klass)
{
    m_announced.insert(ipId(object), ipId(klass));
}

bool hkInspectProcess::isAnnounced(uint64_t objectId, uint64_t classId) const
{
    uint64_t klass = 0;
    return m_announced.get(objectId, &klass) == HK_SUCCESS && klass == classId;
}

void hkInspectProcess::sendObjectAdded(const void* object, const hkClass* klass)
{
    announce(object, klass);
    if (m_outStream) {
        StreamLock lock(*this);
        m_outStream->writeInt32(17);
        m_outStream->writeUInt8(SEND_OBJECT_ADDED);
        m_outStream->writeUInt64(ipId(object));
        m_outStream->writeUInt64(ipId(klass));
    }
}

void hkInspectProcess::sendObjectRemoved(const void* object)
{
    m_announced.remove(ipId(object));
    if (m_outStream) {
        StreamLock lock(*this);
        m_outStream->writeInt32(9);
        m_outStream->writeUInt8(SEND_OBJECT_REMOVED);
        m_outStream->writeUInt64(ipId(object));
    }
}

void hkInspectProcess::trackedObjectCallback(void* object, const hkClass* klass, bool added, void* handle)
{
    auto* self = static_cast<hkInspectProcess*>(handle);
    if (added) {
        self->sendObjectAdded(object, klass);
        return;
    }
    self->sendObjectRemoved(object);
    for (int i = 0; i < self->m_autoUpdateList.getSize(); ++i) {
        if (self->m_autoUpdateList[i].m_object == object) {
            self->m_autoUpdateList.removeAt(i);
            break;
        }
    }
}

void hkInspectProcess::init()
{
    if (!m_server) {
        return;
    }
    if (m_outStream) {
        StreamLock lock(*this);
        const hkStructureLayout::LayoutRules& rules = hkStructureLayout::HostLayoutRules;
        m_outStream->writeInt32(13);
        m_outStream->writeUInt8(SEND_INSPECTION_LAYOUT);
        m_outStream->writeUInt64(ipId(&hkClassClass));
        m_outStream->writeUInt8(rules.m_bytesInPointer);
        m_outStream->writeUInt8(rules.m_littleEndian);
        m_outStream->writeUInt8(rules.m_reusePaddingOptimization);
        m_outStream->writeUInt8(rules.m_emptyBaseClassOptimization);
    }
    for (const hkVisualDebugger::TrackedObject& t : m_server->getTrackedObjects()) {
        sendObjectAdded(t.m_object, t.m_class);
    }
}

int hkInspectProcess::writeObject(const void* object, const hkClass& klass, bool followReferences,
                                  hkPointerMap<const void*, int>& visited)
{
    if (!m_outStream || !object) {
        return -1;
    }
    if (followReferences) {
        if (visited.hasKey(object)) {
            return 0;
        }
        visited.insert(object, 1);
    }
    hkArray<char> record;
    hkRelocationInfo globals;
    int size;
    {
        hkDisplaySerializeOStream recordStream(record);
        size = recordStream.writeObjectRecord(object, klass, &globals);
    }
    if (size <= 0 || size != record.getSize()) {
        return -1;
    }
    {
        StreamLock lock(*this);
        m_outStream->writeInt32(1 + size);
        m_outStream->writeUInt8(SEND_OBJECT_DATA);
        m_outStream->writeUInt8Array(reinterpret_cast<const uint8_t*>(record.begin()), size);
    }
    int sent = 1 + size;
    if (followReferences) {
        for (const hkRelocationInfo::Global& g : globals.m_global) {
            if (g.m_toAddress && g.m_toClass) {
                const int more = writeObject(g.m_toAddress, *g.m_toClass, true, visited);
                if (more > 0) {
                    sent += more;
                }
            }
        }
    }
    return sent;
}

void* hkInspectProcess::resolveMember(void* object, const hkClass& klass, const uint16_t* path, int pathLength,
                                      int& memberBytes)
{
    memberBytes = 0;
    if (!object || pathLength < 1 || path[0] >= klass.getNumMembers()) {
        return nullptr;
    }
    const hkClassMember* member = &klass.getMember(path[0]);
    if (ipIsBookkeeping(*member)) {
        ipRefuseWrite(*member);
        return nullptr;
    }
    char* address = static_cast<char*>(object) + member->getOffset();
    int type = member->getType();
    const hkClass* structClass = member->getStructClass();
    int bytes = member->getSizeInBytes();
    int at = 1;
    for (int guard = 0; guard < kIpMaxPath; ++guard) {
        switch (type) {
        case hkClassMember::TYPE_MATRIX3:
        case hkClassMember::TYPE_ROTATION:
        case hkClassMember::TYPE_QSTRANSFORM:
        case hkClassMember::TYPE_MATRIX4:
        case hkClassMember::TYPE_TRANSFORM: {
            if (at >= pathLength) {
                return nullptr;
            }
            const int vectors = bytes / 16;
            if (path[at] >= vectors) {
                return nullptr;
            }
            memberBytes = 16;
            return address + 16 * path[at];
        }
        case hkClassMember::TYPE_ARRAY:
        case hkClassMember::TYPE_SIMPLEARRAY: {
            if (at >= pathLength) {
                return nullptr;
            }
            char* data = nullptr;
            int32_t size = 0;
            std::memcpy(&data, address, sizeof(data));
            std::memcpy(&size, address + sizeof(void*), sizeof(size));
            const int elementBytes = member->getArrayMemberSize() > 0
                                         ? member->getArrayMemberSize()
                                         : hkClassMember::getClassMemberTypeProperties(member->getArrayType()).m_size;
            if (!data || elementBytes <= 0 || path[at] >= size) {
                return nullptr;
            }
            address = data + int64_t(elementBytes) * path[at];
            ++at;
            type = member->getArrayType();
            bytes = elementBytes;
            if (type == hkClassMember::TYPE_STRUCT) {
                structClass = member->getStructClass();
            }
            break;
        }
        case hkClassMember::TYPE_STRUCT: {
            if (!structClass || at >= pathLength || path[at] >= structClass->getNumMembers()) {
                return nullptr;
            }
            member = &structClass->getMember(path[at]);
            if (ipIsBookkeeping(*member)) {
                ipRefuseWrite(*member);
                return nullptr;
            }
            ++at;
            address += member->getOffset();
            type = member->getType();
            structClass = member->getStructClass();
            bytes = member->getSizeInBytes();
            break;
        }
        case hkClassMember::TYPE_ZERO:
        case hkClassMember::TYPE_POINTER:
        case hkClassMember::TYPE_FUNCTIONPOINTER:
        case hkClassMember::TYPE_INPLACEARRAY:
        case hkClassMember::TYPE_HOMOGENEOUSARRAY:
        case hkClassMember::TYPE_VARIANT:
        case hkClassMember::TYPE_CSTRING:
        case hkClassMember::TYPE_VOID:
            return nullptr;
        default:
            if (type >= hkClassMember::TYPE_MAX || bytes <= 0) {
                return nullptr;
            }
            memberBytes = bytes;
            return address;
        }
    }
    return nullptr;
}

void hkInspectProcess::consumeCommand(uint8_t command)
{
    if (!m_inStream) {
        return;
    }
    if (command == INSPECT_OBJECT) {
        const uint64_t objectId = m_inStream->read64u();
        const uint64_t classId = m_inStream->read64u();
        const uint8_t flags = m_inStream->read8u();
        if (!m_inStream->isOk() || objectId == 0 || classId == 0 || !isAnnounced(objectId, classId)) {
            return;
        }
        const void* object = reinterpret_cast<const void*>(uintptr_t(objectId));
        const hkClass* klass = reinterpret_cast<const hkClass*>(uintptr_t(classId));
        const bool follow = klass == &hkClassClass || (flags & 2) != 0;
        hkPointerMap<const void*, int> visited;
        writeObject(object, *klass, follow, visited);
        int index = -1;
        for (int i = 0; i < m_autoUpdateList.getSize(); ++i) {
            if (m_autoUpdateList[i].m_object == object && m_autoUpdateList[i].m_class == klass) {
                index = i;
            }
        }
        if (flags & 1) {
            if (index < 0) {
                m_autoUpdateList.pushBack(ObjectAndClass{object, klass});
            }
        } else if (index >= 0) {
            m_autoUpdateList.removeAt(index);
        }
    } else if (command == WRITE_MEMBER) {
        const uint64_t objectId = m_inStream->read64u();
        const uint64_t classId = m_inStream->read64u();
        const int k = m_inStream->read16u();
        uint16_t path[kIpMaxPath];
        for (int i = 0; i < k; ++i) {
            const uint16_t index = m_inStream->read16u();
            if (i < kIpMaxPath) {
                path[i] = index;
            }
        }
        const int32_t n = m_inStream->read32();
        if (!m_inStream->isOk() || n < 0 || n > kIpMaxWrite) {
            m_inStream->setFormatError();
            return;
        }
        hkArray<char> bytes;
        bytes.setSize(n);
        if (n > 0) {
            m_inStream->readArray(bytes.begin(), n);
        }
        if (!m_inStream->isOk() || objectId == 0 || classId == 0 || k == 0 || k > kIpMaxPath || n == 0 ||
            !isAnnounced(objectId, classId)) {
            return;
        }
        int memberBytes = 0;
        void* target = resolveMember(reinterpret_cast<void*>(uintptr_t(objectId)),
                                     *reinterpret_cast<const hkClass*>(uintptr_t(classId)), path, k, memberBytes);
        if (target && memberBytes > 0) {
            std::memcpy(target, bytes.begin(), size_t(n < memberBytes ? n : memberBytes));
        }
    }
    // 0x21, 0x22 and 0x24 from the viewer carry nothing and change nothing.
}

void hkInspectProcess::step(float)
{
    for (const ObjectAndClass& o : m_autoUpdateList) {
        hkPointerMap<const void*, int> visited;
        writeObject(o.m_object, *o.m_class, false, visited);
    }
}
