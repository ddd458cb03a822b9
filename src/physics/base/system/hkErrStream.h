#pragma once
// The text stream report sites build their messages with: it writes zero-terminated text into
// a buffer on the caller's stack and allocates nothing.
#include "physics/base/stream/hkBufferedStreamWriter.h"
#include "physics/base/stream/hkOstream.h"

class hkErrStream : public hkOstream {
public:
    hkErrStream(void* buffer, int size) : m_bufferWriter(buffer, size, 1) { m_writer = &m_bufferWriter; }
    ~hkErrStream() override { m_writer = nullptr; }

private:
    hkBufferedStreamWriter m_bufferWriter; // embedded: never counted or freed
};
