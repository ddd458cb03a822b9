#pragma once
// A writer that stores nothing and only tracks its position and the furthest position reached,
// so a layout can be measured before it is written.
#include "physics/base/stream/hkStreamWriter.h"

class hkOffsetOnlyStreamWriter : public hkStreamWriter {
public:
    hkBool isOk() const override { return 1; }
    int write(const void*, int count) override
    {
        m_offset += count;
        m_end = m_offset > m_end ? m_offset : m_end;
        return count;
    }
    hkBool canSeekAndTell() const override { return 1; }
    int seek(int offset, SeekOrigin origin) override
    {
        switch (origin) {
        case SEEK_FROM_START: m_offset = offset; break;
        case SEEK_FROM_CURRENT: m_offset += offset; break;
        case SEEK_FROM_END: m_offset = m_end - offset; break;
        default: break;
        }
        m_end = m_offset > m_end ? m_offset : m_end;
        return HK_SUCCESS;
    }
    int tell() const override { return m_offset; }
    int getEnd() const { return m_end; }

private:
    int m_offset = 0;
    int m_end = 0;
};
