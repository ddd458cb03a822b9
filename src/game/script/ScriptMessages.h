#pragma once
// Typed messages as the script bridge knows them: a record structure, a type descriptor, a typed
// sender and a script send and push function for every reflected type of the catalogue
// (MessageCatalogue.inl), and descriptors without function or fields for the types declared by
// name only. All are generated from the one catalogue table.
//
// Record layout: the 16-byte header (type, port, size, filter 0), then the fields in catalogue
// order as native members (a one-byte field takes the next byte, a 4-byte or wider field the next
// multiple of 4, a pointer field the next multiple of 8); the size is rounded up to the record's
// alignment. The argument block of a typed sender is the record without its first 8 bytes: type,
// port, then the fields, each 8 bytes earlier than in the record.
#include "game/core/UCrc32.h"
#include "game/engine/events/EventTypeRegistry.h"
#include "game/engine/events/PellianMessage.h"
#include "game/script/MessageKinds.h"
#include "game/script/ScriptMessageRegistry.h"

#include <lua.hpp>

#include <cstdint>

namespace GameCore::Lua {

namespace Messages {
#define NR_NO_FIELDS
#define NR_FIELD(Name, Kind) Kinds::Kind_##Kind::Type f##Name{};
#define NR_MESSAGE(Name, Size32, Fields)                                  \
    struct Name {                                                         \
        static constexpr uint32_t kType = UCrc32::Constant(#Name);        \
        Pellian::Message header{kType, 0, uint32_t(sizeof(Name)), 0};     \
        Fields                                                            \
    };
#include "game/script/MessageCatalogue.inl"
#undef NR_MESSAGE
#undef NR_FIELD
#undef NR_NO_FIELDS
} // namespace Messages

// (argument block, queued): builds the record and sends it queued (event queue 0) or at once.
using TypedSender = void (*)(const void* block, bool queued);

struct MessageFieldDescriptor {
    uint32_t typeId;   // the field kind's type id
    uint32_t nameHash; // name key of "f" + name
    uint16_t flags;    // 0 in every message field
    uint16_t size;     // bytes
    uint16_t offset;   // from the start of the record
    const char* name;  // the script table key
};

struct MessageDescriptor {
    uint32_t type;       // name key of the name
    const char* name;
    uint32_t flags;      // 3 for reflected types, 0 for types declared by name only
    TypedSender function;
    uint32_t fieldCount;
    const MessageFieldDescriptor* fields;
    uint32_t size;       // argument block bytes: the record size minus 8; 0 for name-only types
    lua_CFunction scriptSend;
    ScriptPushFunction scriptPush;
    uint32_t size32;     // the record size with 4-byte pointers (the catalogue's figure)
};

// The descriptor of a message type, or null: a search of a breadth-first ordered binary tree of
// the type keys.
const MessageDescriptor* FindMessageDescriptor(uint32_t type);
// The descriptor of an event type (the event type registry), or null.
const EventSys::EventTypeDescriptor* FindEventDescriptor(uint32_t type);

// Every declared message type, reflected or not, in the tree's array order.
uint32_t MessageDescriptorCount();
const MessageDescriptor& MessageDescriptorAt(uint32_t index);
uint32_t MessageTreeKeyAt(uint32_t index);

// Pushes an empty table: the Lua form of every message type without fields.
void PushEmptyMessage(lua_State* L, const Pellian::Message* data);

// Fills the script message registry with one record per reflected type, in ascending key order,
// and makes the types' names known to the message type registry. A repeated call replaces every
// record.
void RegisterScriptMessageTypes();

} // namespace GameCore::Lua
