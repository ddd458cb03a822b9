#include "physics/debugger/hkCommandRouter.h"

#include "physics/debugger/hkDisplaySerializeIStream.h"
#include "physics/debugger/hkProcess.h"
#include "physics/debugger/hkVisualDebuggerProtocol.h"

void hkCommandRouter::registerProcess(hkProcess* process)
{
    const uint8_t* commands = nullptr;
    int n = 0;
    process->getConsumableCommands(commands, n);
    for (int i = 0; i < n; ++i) {
        m_commandMap.remove(commands[i]);
        m_commandMap.insert(commands[i], process);
    }
}

void hkCommandRouter::unregisterProcess(hkProcess* process)
{
    const uint8_t* commands = nullptr;
    int n = 0;
    process->getConsumableCommands(commands, n);
    for (int i = 0; i < n; ++i) {
        m_commandMap.remove(commands[i]);
    }
}

hkProcess* hkCommandRouter::findProcess(uint8_t command) const
{
    return m_commandMap.getWithDefault(command, nullptr);
}

namespace {

// Largest member write a client may send when no inspection process reads it.
constexpr int32_t kCrMaxSkippedWrite = 1 << 20;

// Skips the payload of a command that no process of this client consumes. Returns false for a
// byte that is no command of the protocol, or a payload whose lengths are out of range.
bool crSkipUnconsumed(uint8_t command, hkDisplaySerializeIStream* in)
{
    hkStreamReader* r = in->getReader();
    switch (command) {
    case hkVisualDebuggerProtocol::PICK_OBJECT:
        return r->skip(12 + 8) == 20;
    case hkVisualDebuggerProtocol::DRAG_OBJECT:
        return r->skip(12) == 12;
    case hkVisualDebuggerProtocol::RELEASE_OBJECT:
    case hkVisualDebuggerProtocol::SEND_OBJECT_ADDED:
    case hkVisualDebuggerProtocol::SEND_OBJECT_REMOVED:
    case hkVisualDebuggerProtocol::SEND_OBJECT_DATA:
        return true;
    case hkVisualDebuggerProtocol::INSPECT_OBJECT:
        return r->skip(8 + 8 + 1) == 17;
    case hkVisualDebuggerProtocol::WRITE_MEMBER: {
        if (r->skip(16) != 16) {
            return false;
        }
        const int pathLength = in->read16u();
        if (!in->isOk() || r->skip(2 * pathLength) != 2 * pathLength) {
            return false;
        }
        const int32_t n = in->read32();
        return in->isOk() && n >= 0 && n <= kCrMaxSkippedWrite && r->skip(n) == n;
    }
    case hkVisualDebuggerProtocol::CREATE_PROCESS:
    case hkVisualDebuggerProtocol::DELETE_PROCESS:
        return r->skip(4) == 4;
    default:
        return false;
    }
}

} // namespace

void hkCommandRouter::processCommands(hkDisplaySerializeIStream* in)
{
    if (!in) {
        return;
    }
    uint8_t command;
    do {
        command = in->read8u();
        if (!in->isOk() || command == hkVisualDebuggerProtocol::COMMAND_END) {
            break;
        }
        if (hkProcess* p = findProcess(command)) {
            p->consumeCommand(command);
        } else if (!crSkipUnconsumed(command, in)) {
            // A byte that is no command (or a payload out of range) leaves the stream out of
            // step: the client is ended rather than read further.
            in->setFormatError();
        }
    } while (in->isOk());
}
