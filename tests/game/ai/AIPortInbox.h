/*
 * Registers one handler per pair of type and port, each calling On, which appends a copy of the
 * message to the list that Count and Find scan.
 */
#pragma once
// A test's inbox: every message of the given types on the given ports, in arrival order, with its
// bytes (header and payload).
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianMessage.h"
#include "game/engine/events/PellianSystem.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace aitest {

class PortInbox {
public:
    struct Got {
        uint32_t type, port, size;
        std::vector<uint8_t> bytes;
        // Payload word i (after the 16-byte header), 0 past the message's end.
        int32_t Word(size_t i) const
        {
            int32_t w = 0;
            // With the 16-byte header, word 2 starts at byte 24, so it is read only if the message
            // holds at least 28 bytes.
            const size_t at = sizeof(Pellian::Message) + 4 * i;
            if (at + 4 <= bytes.size())
                std::memcpy(&w, bytes.data() + at, 4);
            return w;
        }
    };
    PortInbox(std::initializer_list<uint32_t> types, std::initializer_list<uint32_t> ports)
    {
        // Two types on three ports make six registrations; a zero id is not kept for the
        // destructor.
        for (uint32_t t : types)
            for (uint32_t p : ports)
                if (uint32_t id = Pellian::Handler::Register(Pellian::Handler::ForMember(this, &PortInbox::On, t, 0, true), p))
                    ids.push_back(id);
    }
    ~PortInbox()
    {
        for (uint32_t& id : ids)
            Pellian::Handler::Unregister(&id);
    }
    // The handlers are bound to this object's address, and a copy's destructor would unregister
    // the same ids again.
    PortInbox(const PortInbox&) = delete;
    PortInbox& operator=(const PortInbox&) = delete;
    int Count(uint32_t type, uint32_t port) const
    {
        int n = 0;
        for (const Got& g : got)
            n += g.type == type && g.port == port ? 1 : 0;
        return n;
    }
    // Returns the earliest match, as a pointer into got that a later arrival can invalidate by
    // growing the vector.
    const Got* Find(uint32_t type, uint32_t port) const
    {
        for (const Got& g : got)
            if (g.type == type && g.port == port)
                return &g;
        return nullptr;
    }
    std::vector<Got> got;
    std::vector<uint32_t> ids;

private:
    void On(const Pellian::Message& m)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&m);
        // m.size has to count header and payload together, since the copy starts at the message's
        // first byte.
        got.push_back(Got{m.type, m.port, m.size, std::vector<uint8_t>(bytes, bytes + m.size)});
    }
};

} // namespace aitest
