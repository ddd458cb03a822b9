#pragma once
// The SDK's byte output interface. Every writer is a reference-counted object; a writer that
// wraps another holds one reference to it.
#include "physics/base/stream/hkStreamReader.h"

class hkStreamWriter : public hkReferencedObject {
public:
    hkStreamWriter() = default;

    virtual hkBool isOk() const = 0;
    // Returns the number of bytes accepted; fewer than count means the destination stopped.
    virtual int write(const void* buffer, int count) = 0;
    virtual void flush() {}
    virtual hkBool canSeekAndTell() const { return 0; }
    virtual int seek(int, SeekOrigin) { return HK_FAILURE; }
    virtual int tell() const { return -1; }

    int getAllocationTag() const override { return HK_MEMORY_CLASS_STREAM; }
};
