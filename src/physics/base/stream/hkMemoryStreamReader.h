#pragma once
// A reader over a block of memory. The position size + 1 records that a read met the end of
// the data (isOk is then false until a seek or a return to the mark).
#include "physics/base/stream/hkStreamReader.h"

class hkMemoryStreamReader : public hkSeekableStreamReader {
public:
    enum MemoryOwnership : int { BUFFER_COPY = 0, BUFFER_TAKE = 1, BUFFER_BORROW = 2 };

    // BUFFER_COPY copies the block into thread memory; BUFFER_TAKE adopts a block from
    // hkThreadMemory::allocateSized; BUFFER_BORROW leaves the block to the caller.
    hkMemoryStreamReader(const void* buffer, int size, MemoryOwnership ownership);
    ~hkMemoryStreamReader() override;

    hkBool isOk() const override { return m_position != m_size + 1; }
    int read(void* buffer, int count) override;
    int skip(int count) override;
    hkBool canMark() const override { return m_size != 0; }
    int placeMark(int) override
    {
        m_mark = m_position;
        return HK_SUCCESS;
    }
    int returnToMark() override;
    hkBool canSeekAndTell() const override { return 1; }
    int seek(int offset, SeekOrigin origin) override;
    int tell() const override { return m_position; }

private:
    int advance(int count);

    const char* m_buffer;
    int m_position = 0;
    int m_size;
    int m_mark = -1;
    MemoryOwnership m_ownership;
};
