#pragma once
// The message type registry: one descriptor per typed message class, found by its type key. The
// typed-message layer registers its reflection records here; the post office reads the names (for
// queued deliveries) and the record functions (to send messages described by data records).
#include <cstdint>

// Builds the message described by `record` and sends it.
using MessageRecordFunction = void (*)(const void* record, void* argument);

struct MessageTypeDescriptor {
    uint32_t key;     // UCrc32 of `name`
    const char* name; // the message class name
    MessageRecordFunction fromRecord; // null while the type has no record form
};

// The descriptor of `key`, or null (always null for 0).
const MessageTypeDescriptor* FindMessageType(uint32_t key);

// Adds descriptors; the same rules as the event type registry (the key must be the name's key, no
// two descriptors share a key, an address already registered is skipped).
bool RegisterMessageTypes(const MessageTypeDescriptor* table, uint32_t count);
