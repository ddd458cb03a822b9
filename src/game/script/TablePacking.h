#pragma once
// Script table packing: a script state table as a compact byte string that survives a script heap
// reset. A packed table is a sequence of items, key then value, closed by a byte with bit 7 clear
// (0x00). Every item starts with a tag:
//   bit 7  1 for every item        bit 6  1 for a key item
//   bit 5  compact payload         bit 4  boolean value
//   bits 3-0  Lua type: 1 boolean, 2 light userdata, 3 number, 4 string, 5 table, 7 full userdata
// Payloads: boolean none; number one signed byte (compact) or the 4-byte float; string the 5-bit
// letter code (compact, keys in compact mode only) or the text and its NUL; table a nested packed
// table; light userdata the 8-byte pointer value; full userdata a length byte, the block and the
// 4-byte name key of its metatable's registry name (0 for none). Multi-byte values little-endian.
//
// Userdata mode keeps light and full userdata; compact mode drops them and codes string keys.
// Numbers are stored as 32-bit floats, as every number the game keeps.
#include <lua.hpp>

#include <cstddef>
#include <cstdint>

namespace GameCore::Lua {

// Deepest nesting packed or unpacked; deeper tables (and tables that contain themselves) are
// dropped when packing and refused when unpacking.
constexpr int kMaxPackDepth = 32;
// Characters a letter code of at most 128 bytes can decode to, and the NUL.
constexpr size_t kDecodedLettersCapacity = 204;

// Packs the table on top of the stack into `output` (null: only counts) and returns the byte
// count, terminator included; a value that is not a table packs as the terminator alone. The stack
// is left as it was. Pairs that cannot be packed are dropped: keys other than booleans, numbers and
// strings; functions and threads; userdata in compact mode; strings holding a NUL; full userdata
// longer than 255 bytes.
size_t PackTable(lua_State* L, uint8_t* output, bool userdata);

// Pushes a new table built from the `length` bytes at `input` and returns the bytes read; on bad
// input returns 0 and leaves the stack as it was. Never reads outside the input. A pointer wrapper
// (a userdata whose metatable names a game object kind) whose object is no longer alive is dropped
// with its key.
size_t UnpackTable(lua_State* L, const uint8_t* input, size_t length, bool userdata);

// The 5-bit letter code of `text` (letters and "_" only) and its NUL; returns the byte count, 0 when
// the text holds anything else. Null output only counts.
size_t EncodeLetters(const char* text, uint8_t* output);
// Decodes a letter code from at most `length` bytes into `output` (kDecodedLettersCapacity bytes).
// Returns the bytes read, 0 when the input ends or the output fills before the NUL code.
size_t DecodeLetters(const uint8_t* input, size_t length, char* output);

} // namespace GameCore::Lua
