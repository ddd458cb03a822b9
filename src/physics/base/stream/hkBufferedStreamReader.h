#pragma once
// Reads another reader in large blocks and offers one mark over its buffer. While a mark
// holds bytes, a refill moves them so that they end on a 512-byte boundary of the buffer and
// the inner reader is always read from such a boundary.
#include "physics/base/stream/hkStreamReader.h"

class hkBufferedStreamReader : public hkStreamReader {
public:
    // Takes a reference to inner; the buffer (capacity bytes, 64-byte aligned) comes from the
    // thread memory.
    hkBufferedStreamReader(hkStreamReader* inner, int capacity);
    ~hkBufferedStreamReader() override;

    hkBool isOk() const override;
    int read(void* buffer, int count) override;
    int skip(int count) override;
    hkBool canMark() const override { return m_capacity != 0; }
    // Fails (1) when the limit exceeds the capacity; the mark is set all the same.
    int placeMark(int markLimit) override;
    int returnToMark() override;
    hkBool canSeekAndTell() const override { return m_inner ? m_inner->canSeekAndTell() : hkBool(0); }
    // Drops the mark and the buffered bytes; the offset counts from the inner reader's position.
    int seek(int offset, SeekOrigin origin) override;
    int tell() const override;

    // Compacts the buffer (keeping the marked bytes) and reads once into the free room.
    virtual int refill();

    // The bytes buffered after the current position (count of them in `count`), to be looked at
    // in place; consumeBuffered(n) then moves on by n of them (at most the count).
    const char* peekBuffered(int& count) const
    {
        count = m_filled - m_current;
        return m_buffer + m_current;
    }
    void consumeBuffered(int n) { m_current += n; }

    // Buffer indexes, for inspection.
    int getCurrent() const { return m_current; }
    int getFilled() const { return m_filled; }
    int getMarkIndex() const { return m_markIndex; }

private:
    template <bool Copy>
    int transfer(char* out, int count);
    void compact();

    hkStreamReader* m_inner;
    char* m_buffer = nullptr;
    int m_current = 0;
    int m_filled = 0;
    int m_capacity;
    int m_markIndex = -1;
    int m_markLimit = -1;
};
