#pragma once
// The SDK's byte input interface. Every reader is a reference-counted object; a reader that
// wraps another holds one reference to it. Operations that can fail return 0 for success and
// 1 for failure.
#include "physics/base/object/hkReferencedObject.h"

enum SeekOrigin : int { SEEK_FROM_START = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2 };

class hkStreamReader : public hkReferencedObject {
public:
    hkStreamReader() = default;

    virtual hkBool isOk() const = 0;
    // Copies up to count bytes; fewer means the data ended (or nothing is available now).
    virtual int read(void* buffer, int count) = 0;
    // Consumes up to count bytes through read, 512 at a time; returns the number consumed.
    virtual int skip(int count);
    virtual hkBool canMark() const { return 0; }
    // Remembers the position so that up to markLimit bytes read after it can be read again.
    virtual int placeMark(int markLimit);
    virtual int returnToMark() { return HK_FAILURE; }
    virtual hkBool canSeekAndTell() const { return 0; }
    virtual int seek(int offset, SeekOrigin origin);
    virtual int tell() const { return -1; }

    // One byte as a signed 8-bit value widened to int; -1 at the end of the data (and for 0xFF).
    int readChar()
    {
        signed char c;
        return read(&c, 1) == 1 ? int(c) : -1;
    }

    int getAllocationTag() const override { return HK_MEMORY_CLASS_STREAM; }
};

// A reader that can seek; adds no operations.
class hkSeekableStreamReader : public hkStreamReader {};
