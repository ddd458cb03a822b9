/*
 * Connects Lua scripts with the engine's typed messages: script arguments become a message posted
 * to a port, and a received message becomes a Lua table. MessageCatalogue.inl is included
 * repeatedly under different NR_ macros, so the field lists, send functions, push functions and
 * descriptors all follow one list. FindMessageDescriptor searches a tree that is built from those
 * descriptors on first use. RegisterScriptMessageTypes first adds missing names to the message
 * type registry, then hands one record per reflected type to the script message registry.
 */
#include "game/script/ScriptMessages.h"

#include "game/engine/events/MessageTypeRegistry.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/script/PostOffice.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <new>

namespace GameCore::Lua {

// ---- field kinds ----

namespace Kinds {

// Lua may free its string once it leaves the stack, while a queued message is read later. The
// field therefore holds the pointer InternScriptText returns, not the one Lua gives. lua_tolstring
// yields null for a value that is neither a string nor a number, and that null is passed on.
const char* Kind_text::FromScript(lua_State* L, int i) { return InternScriptText(lua_tolstring(L, i, nullptr)); }

void Kind_simable::ToScript(lua_State* L, uint32_t v)
{
    // The object can disappear between sending and delivery, so the handle is looked up at push
    // time. Zero and a handle that finds nothing both reach the script as nil.
    if (v != 0 && UCOM::FindObjectByHandle(v) != nullptr)
        PushSimableHandle(L, v);
    else
        lua_pushnil(L);
}

void Kind_instance::ToScript(lua_State* L, uint32_t v)
{
    // Zero skips the gameplay lookup altogether and goes on as a null instance.
    GRuntimeInstance* instance = v != 0 ? Seam<IGameplay>::Get().FindRuntimeInstance(v) : nullptr;
    PushRuntimeInstance(L, instance);
}

// Pushes a copy of the value's bytes as a full userdata, or nil when every byte is zero. The
// comparison reads from an eight-byte zero block, so size must not exceed 8.
void PushWrapper(lua_State* L, const void* value, size_t size)
{
    static const uint8_t kZero[8] = {};
    if (std::memcmp(value, kZero, size) == 0) {
        lua_pushnil(L);
        return;
    }
    std::memcpy(lua_newuserdata(L, size), value, size);
    SetMetatableByName(L, "GWrapper<T>");
}

} // namespace Kinds

void PushEmptyMessage(lua_State* L, const Pellian::Message*) { lua_createtable(L, 0, 0); }

// ---- generated per type ----

namespace {

// Copies a received message into a zeroed record of its type: never more than the message says it
// holds, never more than the record.
template <class M>
M ReadRecord(const Pellian::Message* data)
{
    // The member initialisers fill in the header and zero the fields, so whatever the copy below
    // doesn't reach reads as zero.
    M m;
    if (data != nullptr) {
        // Both sizes count the 16-byte header. If the record has 24 bytes and the message says 20,
        // then 20 are copied and the last four stay zero.
        const size_t n = std::min<size_t>(sizeof m, data->size);
        std::memcpy(static_cast<void*>(&m), data, n);
    }
    return m;
}

// Rebuilds the full record from an argument block and posts it. The type stored in the block is
// not read: the header comes from M, and only the port and the fields are taken over.
template <class M>
void SendTyped(const void* block, bool queued)
{
    M m;
    const auto* bytes = static_cast<const uint8_t*>(block);
    // Fields start at byte 16 in the record and at byte 8 in the block. A 24-byte record takes
    // bytes 8 to 15 of the block, and a record without fields copies nothing.
    std::memcpy(reinterpret_cast<uint8_t*>(&m) + 16, bytes + 8, sizeof m - 16);
    uint32_t port;
    std::memcpy(&port, bytes + 4, sizeof port);
    if (queued)
        Pellian::PortMessage::Send(&m.header, port, 0);
    else
        Pellian::PortMessage::SendNow(&m.header, port);
}

#define NR_NO_FIELDS
// M is the alias declared in the namespace that NR_MESSAGE opens, so this macro expands correctly
// only inside that namespace.
#define NR_FIELD(Name, Kind)                                                                      \
    MessageFieldDescriptor{Kinds::Kind_##Kind::kTypeId, UCrc32::Constant("f" #Name), 0,             \
                           uint16_t(sizeof(Kinds::Kind_##Kind::Type)), uint16_t(offsetof(M, f##Name)), #Name},
// The closing all-zero entry keeps the array legal for a message without fields and is left out of
// kCount. Two fields give three entries and a kCount of 2.
#define NR_MESSAGE(Name, Size32, Fields)                                                          \
    namespace Name##_ {                                                                           \
    using M = Messages::Name;                                                                     \
    const MessageFieldDescriptor kFields[] = {Fields MessageFieldDescriptor{0, 0, 0, 0, 0, nullptr}}; \
    constexpr uint32_t kCount = uint32_t(std::size(kFields) - 1);                                 \
    }
#include "game/script/MessageCatalogue.inl"
#undef NR_MESSAGE
#undef NR_FIELD

// Script send: (port name, one argument per field) -> a queued message.
#define NR_FIELD(Name, Kind) m.f##Name = Kinds::Kind_##Kind::FromScript(L, ++arg);
// The argument count must match exactly: a message with two fields needs three arguments, or
// nothing is sent. Fields are read in catalogue order, the first from stack index 2, because arg
// is raised before each read.
#define NR_MESSAGE(Name, Size32, Fields)                                                          \
    int ScriptSend_##Name(lua_State* L)                                                           \
    {                                                                                             \
        if (lua_gettop(L) != int(Name##_::kCount) + 1)                                            \
            return 0;                                                                             \
        const uint32_t port = UCrc32::HashString(lua_tolstring(L, 1, nullptr));                   \
        Messages::Name m;                                                                         \
        [[maybe_unused]] int arg = 1;                                                             \
        Fields                                                                                    \
        Pellian::PortMessage::Send(&m.header, port, 0);                                          \
        return 0;                                                                                 \
    }
#include "game/script/MessageCatalogue.inl"
#undef NR_MESSAGE
#undef NR_FIELD

// Script push: a table keyed by the field names.
#define NR_FIELD(Name, Kind)                                                                      \
    lua_pushstring(L, #Name);                                                                     \
    Kinds::Kind_##Kind::ToScript(L, m.f##Name);                                                   \
    lua_settable(L, -3);
// Each field needs its ToScript to push exactly one value, since lua_settable looks for the table
// at index -3. A field pushed as nil leaves its key absent from the table.
#define NR_MESSAGE(Name, Size32, Fields)                                                          \
    void ScriptPush_##Name(lua_State* L, const Pellian::Message* data)                            \
    {                                                                                             \
        lua_createtable(L, 0, 0);                                                                 \
        if (data == nullptr)                                                                      \
            return;                                                                               \
        [[maybe_unused]] const Messages::Name m = ReadRecord<Messages::Name>(data);               \
        Fields                                                                                    \
    }
#include "game/script/MessageCatalogue.inl"
#undef NR_MESSAGE
#undef NR_FIELD

#define NR_FIELD(Name, Kind)
// A type without fields gets a null field pointer and the shared PushEmptyMessage. Its record is
// the 16-byte header alone, so its block size is 8.
#define NR_MESSAGE(Name, Size32, Fields)                                                          \
    MessageDescriptor{Messages::Name::kType,                                                      \
                      #Name,                                                                      \
                      3,                                                                          \
                      &SendTyped<Messages::Name>,                                                 \
                      Name##_::kCount,                                                            \
                      Name##_::kCount != 0 ? Name##_::kFields : nullptr,                          \
                      uint32_t(sizeof(Messages::Name) - 8),                                       \
                      &ScriptSend_##Name,                                                         \
                      Name##_::kCount != 0 ? &ScriptPush_##Name : &PushEmptyMessage,              \
                      Size32},
// Flags of 0 make RegisterScriptMessageTypes pass these entries over, yet they still take a place
// in the tree and can be found by type.
#define NR_NAME_ONLY(Name) \
    MessageDescriptor{UCrc32::Constant(#Name), #Name, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, 0},
const MessageDescriptor kDescriptors[] = {
#include "game/script/MessageCatalogue.inl"
};
#undef NR_MESSAGE
#undef NR_NAME_ONLY
#undef NR_FIELD
#undef NR_NO_FIELDS

constexpr uint32_t kDescriptorCount = uint32_t(std::size(kDescriptors));

// The type keys in breadth-first (Eytzinger) order: entry i's children are 2i+1 (smaller keys) and
// 2i+2 (larger keys).
struct Tree {
    // Both arrays share one index, so a search compares keys alone and touches a descriptor only
    // on a match.
    uint32_t keys[kDescriptorCount];
    const MessageDescriptor* descriptors[kDescriptorCount];

    Tree()
    {
        std::array<const MessageDescriptor*, kDescriptorCount> sorted;
        for (uint32_t i = 0; i < kDescriptorCount; ++i)
            sorted[i] = &kDescriptors[i];
        // Pointers are sorted instead of descriptors, so kDescriptors keeps its catalogue order.
        std::sort(sorted.begin(), sorted.end(),
                  [](const MessageDescriptor* a, const MessageDescriptor* b) { return a->type < b->type; });
        uint32_t next = 0;
        Fill(sorted.data(), next, 0);
    }
    // An in-order walk of the implicit tree visits the sorted keys in order.
    void Fill(const MessageDescriptor* const* sorted, uint32_t& next, uint32_t i)
    {
        // An index past the end is a missing child and stops the recursion.
        if (i >= kDescriptorCount)
            return;
        // The left subtree takes the smaller keys before this node takes the next one. Sorted keys
        // 10, 20, 30 end up as 20, 10, 30: index 1 is filled first, then the root, then index 2.
        Fill(sorted, next, 2 * i + 1);
        descriptors[i] = sorted[next++];
        keys[i] = descriptors[i]->type;
        Fill(sorted, next, 2 * i + 2);
    }
};

const Tree& TheTree()
{
    // Built at the first call and only read afterwards.
    static const Tree tree;
    return tree;
}

// Record-form adapters for the message type registry: the argument, when not null, points at a
// bool that asks for a queued send.
#define NR_NO_FIELDS
#define NR_FIELD(Name, Kind)
// A null argument sends at once, just as a false one does. SendTyped reads the port at byte 4 of
// the pointer given here and the fields from byte 8.
#define NR_MESSAGE(Name, Size32, Fields)                                                          \
    MessageTypeDescriptor{Messages::Name::kType, #Name, [](const void* record, void* argument) {  \
                              SendTyped<Messages::Name>(record, argument != nullptr &&            \
                                                                    *static_cast<const bool*>(argument)); \
                          }},
#define NR_NAME_ONLY(Name) MessageTypeDescriptor{UCrc32::Constant(#Name), #Name, nullptr},
const MessageTypeDescriptor kRecordForms[] = {
#include "game/script/MessageCatalogue.inl"
};
#undef NR_MESSAGE
#undef NR_NAME_ONLY
#undef NR_FIELD
#undef NR_NO_FIELDS

void RegisterRecordForms()
{
    // Stays set for the life of the process, even after ClearScriptMessageRegistry, so a later
    // RegisterScriptMessageTypes refills only the script records.
    static bool done = false;
    if (done)
        return;
    done = true;
    // Types the message type registry already names (messages that code builds directly) keep
    // their entries.
    for (const MessageTypeDescriptor& d : kRecordForms)
        if (FindMessageType(d.key) == nullptr)
            RegisterMessageTypes(&d, 1);
}

} // namespace

const MessageDescriptor* FindMessageDescriptor(uint32_t type)
{
    const Tree& tree = TheTree();
    uint32_t i = 0;
    while (i < kDescriptorCount) {
        const uint32_t key = tree.keys[i];
        if (key == type)
            return tree.descriptors[i];
        // With the array 20, 10, 30, a search for 30 goes from index 0 to 2 and matches. A search
        // for 25 goes from 0 to 2 to 5, which is past the end, and gives null.
        i = type < key ? 2 * i + 1 : 2 * i + 2;
    }
    return nullptr;
}

const EventSys::EventTypeDescriptor* FindEventDescriptor(uint32_t type) { return EventSys::FindEventType(type); }

uint32_t MessageDescriptorCount() { return kDescriptorCount; }
// The index isn't checked and must be below MessageDescriptorCount. The same index in
// MessageTreeKeyAt gives this descriptor's type.
const MessageDescriptor& MessageDescriptorAt(uint32_t index) { return *TheTree().descriptors[index]; }
uint32_t MessageTreeKeyAt(uint32_t index) { return TheTree().keys[index]; }

void RegisterScriptMessageTypes()
{
    RegisterRecordForms();
    // Has room for every descriptor, but only the first n entries are set, so the sort and the
    // loop below must stop at n.
    std::array<const MessageDescriptor*, kDescriptorCount> sorted;
    uint32_t n = 0;
    for (const MessageDescriptor& d : kDescriptors)
        if (d.flags != 0)
            sorted[n++] = &d;
    std::sort(sorted.begin(), sorted.begin() + n,
              [](const MessageDescriptor* a, const MessageDescriptor* b) { return a->type < b->type; });
    for (uint32_t i = 0; i < n; ++i) {
        auto* record = new (std::nothrow) ScriptMessageRecord;
        // A failed allocation costs only this type its new record, and the loop goes on with the
        // rest.
        if (record == nullptr)
            continue;
        // Ownership passes to the registry here, so the pointer must not be freed in this
        // function.
        RegisterScriptMessageType(record, sorted[i]->type, sorted[i]->scriptSend, sorted[i]->scriptPush);
    }
}

} // namespace GameCore::Lua
