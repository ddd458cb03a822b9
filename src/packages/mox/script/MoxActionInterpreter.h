#pragma once
// The action interpreter's state that native functions share with it: the value stack, whose
// top entries are the arguments of the running native call.
#include "packages/mox/script/MoxActionStack.h"

#include <cstddef>
#include <cstdint>

struct MoxActionStream;
struct MoxConstantFile;

struct MoxActionInterpreter {
    MoxBasePtrStack stack;

    // Argument i of the running native call (i = 0 is the first), or null when there is none.
    MoxValue* Arg(int32_t i, int32_t argc) const { return i >= 0 && i < argc ? stack.Peek(i) : nullptr; }

    // Reads a stream of a movie image once, checks it (opcodes with a handler, operands, texts,
    // branch, with, function and try extents on action boundaries inside the stream, constant,
    // register and lookup indices) and decodes it into its prepared form (MoxPreparedStream),
    // taking constant items from *running on. False refuses the stream (nothing is kept).
    static bool PrepareActionStream(MoxActionStream& stream, const uint8_t* image, size_t imageSize,
                                    const MoxConstantFile& constants, int32_t* running);
    // Releases the prepared form's values and storage, advancing *running past its constants.
    static void RestoreActionStream(MoxActionStream& stream, int32_t* running);
};

extern MoxActionInterpreter gMoxActionInterpreter;
