#pragma once
// The registration record of a message handler: what to call, for which message type, and which
// messages pass its filter. The post office keeps copies of registered records.
#include "game/engine/events/PellianMessage.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Pellian {

struct Handler;
// Calls the stored callable with the message.
using InvokeFunction = void (*)(const Message& message, const Handler& handler);

struct Handler {
    alignas(8) uint8_t callable[32] = {}; // what invoke calls: e.g. a member function and its object
    InvokeFunction invoke = nullptr;
    uint32_t type = 0;        // the message type handled
    uint32_t id = 0;          // unique in the process; 0 means "no handler"
    uint32_t filterValue = 0; // a message passes when its filter word equals this
    uint8_t acceptAll = 0;    // set: every message of the type passes

    // Registers a copy of `handler` for (port, handler.type). Returns handler.id, or 0 (nothing
    // registered) when the id is 0 or already registered, for port 0 with type 0, or when the post
    // office is missing or out of memory.
    static uint32_t Register(const Handler& handler, uint32_t port);
    // When *heldId is not 0: removes that handler now and sets *heldId to 0.
    static void Unregister(uint32_t* heldId);
    // A fresh handler id from the process-wide counter (never 0).
    static uint32_t NewId();

    // A record that calls object->method(message), with a fresh id.
    template <class T>
    static Handler ForMember(T* object, void (T::*method)(const Message&), uint32_t type, uint32_t filterValue = 0,
                             bool acceptAll = false)
    {
        struct Bound {
            T* object;
            void (T::*method)(const Message&);
        };
        static_assert(sizeof(Bound) <= sizeof(Handler::callable) && std::is_trivially_copyable_v<Bound>);
        Handler h = Make(type, filterValue, acceptAll);
        Bound bound{object, method};
        std::memcpy(h.callable, &bound, sizeof bound);
        h.invoke = [](const Message& message, const Handler& self) {
            Bound b;
            std::memcpy(&b, self.callable, sizeof b);
            (b.object->*b.method)(message);
        };
        return h;
    }

    // A record that calls function(message, user), with a fresh id.
    using PlainFunction = void (*)(const Message& message, void* user);
    static Handler ForFunction(PlainFunction function, void* user, uint32_t type, uint32_t filterValue = 0,
                               bool acceptAll = false);

private:
    static Handler Make(uint32_t type, uint32_t filterValue, bool acceptAll);
};

} // namespace Pellian
