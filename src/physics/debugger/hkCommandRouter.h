#pragma once
// Hands each command byte a client sends to the process that consumes it; the process reads its
// own payload. A frame's commands end with the end-of-commands byte.
#include <cstdint>

#include "physics/base/container/hkPointerMap.h"
#include "physics/base/object/hkReferencedObject.h"

class hkDisplaySerializeIStream;
class hkProcess;

class hkCommandRouter : public hkReferencedObject {
public:
    // Maps each of the process's command bytes to it (a newer process takes a byte over).
    void registerProcess(hkProcess* process);
    void unregisterProcess(hkProcess* process);
    hkProcess* findProcess(uint8_t command) const;

    // Reads commands until the end byte or a bad stream. The payload of a protocol command that
    // no process consumes is skipped, so the stream stays aligned; a byte that is no command
    // marks the stream bad, which ends that client.
    void processCommands(hkDisplaySerializeIStream* in);

private:
    hkPointerMap<uint32_t, hkProcess*> m_commandMap;
};
