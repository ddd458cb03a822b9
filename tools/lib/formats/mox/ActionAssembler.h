#pragma once
// Action-stream assembler and disassembler for the UI movie runtime's converted streams.
//
// Text: one action a line, `;` starts a comment, `name:` defines a label. Operands:
//   PushInt8 -3 / PushConstant16 400 / PushFloat 2.5 / GotoFrame 5 / StoreRegister 3
//   Jump L1 / If L1 / IfFalse L1          branch to a label
//   With L2                               block from after the size word to the label
//   PushString "text" / GetURL "url", "target"
//   Push 1, 2.5, "s", true, undefined, r:3, lookup:2     (also ConstantPool)
//   DefineFunction "f", ("a", "b"), L3                   body from after the record to L3
//   DefineFunction2 "g", 5, (2:"x", 0:"y"), L4           preload flags, {register: name}
//   Try 0, "e", L5, L6, L7                               catch name (or r:N with flag 4), then the
//                                                        ends of the try, catch and finally blocks
// The last action must be End. Push and ConstantPool entries become constant items of the stream
// in order; texts and arrays are written after the stream's End. The run-time words of function
// records hold 0x98765432 and 0x12345678, so a prepared and restored stream equals its bytes.
#include "formats/mox/MovieImageWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

// The stream for the movie writer, or an empty stream with `error` set (line number and reason).
MovieStream AssembleActions(const std::string& text, std::string* error = nullptr);

// The text of the stream at `offset` of a written image, its constants read from the constant
// file; labels are named L1, L2, ... in the order of their positions. Empty with `error` set
// when the bytes are not a stream.
std::string DisassembleActions(const std::vector<uint8_t>& image, uint32_t offset,
                               const std::vector<uint8_t>& constants, std::string* error = nullptr);

} // namespace nrtools
