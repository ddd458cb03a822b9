#pragma once
// Creating events from parameter records, and the rules creation functions share.
//
// A creation function gets the record and a creation context; it allocates its event in queue 0
// (EventSys::Post), constructs it from the record's fields in order (plus the context values its
// event takes) and returns it, or null when nothing could be allocated. The event fires when the
// pump reaches it; the caller never fires it.
#include "game/engine/events/EventSys.h"
#include "game/engine/events/EventTypeRegistry.h"
#include "game/engine/events/records/DynamicData.h"

#include <cstdint>

namespace EventSys {

// The queue every event made from data, or posted from code by the catalogues, goes to.
constexpr int kDataEventQueue = 0;

// Longest text an event copies into its queue; longer texts are cut there and terminated.
constexpr uint32_t kMaxEventTextLength = 4095;

// Creates the event of `record`: the descriptor of the record's name key, its creation function
// called with the record and the context. `size` covers the record and the texts its text fields
// name (as the record builder lays them out). Null, creating nothing, for a record shorter than 4
// bytes, an unknown key, a class without a creation function, and (with a diagnostic) a record
// shorter than the descriptor's record size or one whose texts are not inside `size` bytes.
Event* CreateFromRecord(const void* record, uint32_t size, const DynamicData& context);

// True when every text field of the record names no text or a text that starts inside the `size`
// bytes from `record` and ends with a zero before their end.
bool RecordTextsInside(const EventTypeDescriptor& type, const void* record, uint32_t size);

// The event of a fired world trigger: the context is built from the trigger (MakeTriggerContext).
Event* CreateFromTrigger(const void* record, uint32_t size, const WTrigger& trigger, uint32_t worldValue,
                         uint32_t activator);

// One argument of a script call: a number or a text.
struct ScriptValue {
    bool isText;
    double number;
    const char* text;
    static ScriptValue Number(double n) { return ScriptValue{false, n, nullptr}; }
    static ScriptValue Text(const char* t) { return ScriptValue{true, 0.0, t}; }
};

// Largest record (name key and fields) a script call may build.
constexpr uint32_t kMaxScriptRecordSize = 256;

// A script call creating the event `nameKey`: each argument is converted to its field's kind
// (numbers truncated for integer kinds, texts hashed for name keys and passed for text fields) and
// the creation function runs with an all-zero context. Null, creating nothing, for an unknown or
// non-script-creatable class, an argument count other than the field count, a record above 256
// bytes, or an argument that cannot fill its field (vectors and code-only kinds).
Event* CreateFromScript(uint32_t nameKey, const ScriptValue* arguments, uint32_t count);

// Copies `text` behind `event`, which must be the last event of queue 0, and returns the copy:
// null for a null text, one zero byte for "", texts over kMaxEventTextLength cut and terminated.
// Null (with a diagnostic from the queue) when the copy does not fit.
const char* CopyEventText(Event* event, const char* text);

// True for a null or empty text.
inline bool IsEmptyText(const char* text) { return text == nullptr || text[0] == '\0'; }

} // namespace EventSys
