#pragma once
// Collects bytes in a buffer and hands them to an inner writer in whole buffers; or, without
// an inner writer, writes into a caller's fixed buffer and cuts what does not fit.
#include "physics/base/stream/hkStreamWriter.h"

class hkBufferedStreamWriter : public hkStreamWriter {
public:
    // Fixed-buffer mode. With isString one byte is kept for the terminator and the buffer is
    // zero-filled first, so the text written is always zero-terminated.
    hkBufferedStreamWriter(void* buffer, int length, hkBool isString);
    // Takes a reference to inner; the buffer (capacity bytes, 64-byte aligned) comes from the
    // thread memory.
    hkBufferedStreamWriter(hkStreamWriter* inner, int capacity);
    ~hkBufferedStreamWriter() override;

    hkBool isOk() const override;
    int write(const void* buffer, int count) override;
    void flush() override;
    hkBool canSeekAndTell() const override;
    int seek(int offset, SeekOrigin origin) override;
    int tell() const override;

    // Hands the buffered bytes on; returns their number, or the count handed on before the
    // inner writer stopped (the rest stays buffered). Fixed-buffer mode: 0.
    int flushBuffer();

    int getUsed() const { return m_used; }

private:
    hkStreamWriter* m_inner;
    char* m_buffer;
    int m_used = 0;
    int m_capacity;
    hkBool m_ownsBuffer;
};
