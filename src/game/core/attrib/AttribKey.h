#pragma once
// Attribute names as keys: the same name hash as UCrc32, plus a case-folding form for names that
// are typed by people (A-Z fold to a-z before hashing; other bytes are unchanged).
#include <cstdint>

namespace Attrib {

// Same value as UCrc32::HashString.
uint32_t StringToKey(const char* name);
// Same value as UCrc32::HashBuffer.
uint32_t BufferToKey(const void* bytes, uint32_t length);
// The key of the name with A-Z turned into a-z; 0 for null or "". Folding happens while hashing,
// so a name of any length gives exactly StringToKey of its lower-case copy and nothing is copied
// into a fixed buffer.
uint32_t StringToLowerCaseKey(const char* name);

} // namespace Attrib
