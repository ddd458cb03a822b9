#pragma once
// An action stream of a movie image as the fix-up hands it to the interpreter: where its bytes
// lie in the image, and the interpreter's prepared form of it. Preparation decodes a stream once
// into a native form and consumes its constant items in order from the movie's running constant
// index; restoration frees that form and walks the index the same way.
//
// gMoxStreamPreparation holds the interpreter's preparation (MoxActionInterpreter::
// PrepareActionStream and RestoreActionStream); tests may install their own. With null members
// streams are only located and checked to lie inside the image, and stay unprepared.
#include <cstddef>
#include <cstdint>

struct MoxActionStream {
    uint32_t nOffset;    // offset of the stream in the image
    void* pPrepared;     // the interpreter's prepared form, null while unprepared
};

// The constant file as the fix-up reads it: the item array runs from the offset held at word
// 0x1c to the end of the file.
struct MoxConstantFile {
    const uint8_t* pData;
    size_t nSize;
    uint32_t nItemsOffset;
    uint32_t nItems;

    // Item i; false when i is beyond the items.
    bool GetItem(uint32_t i, uint32_t* kind, uint32_t* value) const;
    // The NUL-terminated text at `offset` inside the file, or null when it does not end inside.
    const char* GetString(uint32_t offset) const;
};

struct MoxStreamPreparation {
    // Prepares the stream at stream.nOffset of the image (image bytes, size), taking constant
    // items from *runningIndex on. False refuses the movie (the stream is malformed); the
    // preparer then leaves stream.pPrepared null.
    bool (*pfnPrepare)(MoxActionStream& stream, const uint8_t* image, size_t imageSize,
                       const MoxConstantFile& constants, int32_t* runningIndex);
    // Frees the prepared form and advances *runningIndex past the stream's constants.
    void (*pfnRestore)(MoxActionStream& stream, int32_t* runningIndex);
};

extern MoxStreamPreparation gMoxStreamPreparation;
