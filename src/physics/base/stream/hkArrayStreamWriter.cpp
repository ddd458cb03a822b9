/*
 * Stores written bytes at an offset inside an hkArray, growing it on demand. write and seek
 * reserve one byte more than the new size, so the zero after the last counted byte has a place. As
 * long as nothing else shrinks the array, the offset never passes its size, because seek extends
 * the array before moving beyond the end.
 */
#include "physics/base/stream/hkArrayStreamWriter.h"

#include <cstring>

hkArrayStreamWriter::hkArrayStreamWriter(hkArray<char>* array, int arrayNotOwned)
    : m_array(array), m_offset(array->getSize()), m_arrayNotOwned(arrayNotOwned)
{
    ensureRoom(m_array->getSize() + 1);
    m_array->begin()[m_array->getSize()] = 0;
}

hkArrayStreamWriter::~hkArrayStreamWriter()
{
    if (m_arrayNotOwned == 0) {
        delete m_array;
    }
}

void hkArrayStreamWriter::ensureRoom(int need)
{
    const int cap = m_array->getCapacity();
    if (cap < need) {
        // At least doubling spares a reallocation on each small write: from capacity 16, a need of
        // 17 reserves 32 and a need of 40 reserves 40.
        if (m_array->reserveExactly(2 * cap > need ? 2 * cap : need) != HK_SUCCESS) {
            hkArrayUtil::outOfMemory();
        }
    }
}

int hkArrayStreamWriter::write(const void* buffer, int count)
{
    if (count <= 0) {
        return 0;
    }
    const int size = m_array->getSize();
    // At size 10 and offset 4, six bytes overwrite in place, while seven grow the array to 11.
    if (size - m_offset < count) {
        const int newSize = m_offset + count;
        ensureRoom(newSize + 1);
        m_array->setSize(newSize);
        m_array->begin()[newSize] = 0;
    } else if (size < m_array->getCapacity()) {
        m_array->begin()[size] = 0;
    }
    std::memcpy(m_array->begin() + m_offset, buffer, size_t(count));
    m_offset += count;
    return count;
}

int hkArrayStreamWriter::seek(int offset, SeekOrigin origin)
{
    const int size = m_array->getSize();
    long long target;
    switch (origin) {
    case SEEK_FROM_START: target = offset; break;
    case SEEK_FROM_CURRENT: target = (long long)m_offset + offset; break;
    case SEEK_FROM_END: target = (long long)size - offset; break;
    default: target = m_offset; break;
    }
    if (target < 0 || target > 0x3FFFFFFE) {
        return HK_FAILURE;
    }
    const int t = int(target);
    if (t > size) {
        ensureRoom(t + 1);
        m_array->setSize(t);
        // The extra byte is the terminator: going from size 10 to 14 clears five bytes.
        std::memset(m_array->begin() + size, 0, size_t(t - size + 1));
    }
    m_offset = t;
    return HK_SUCCESS;
}

void hkArrayStreamWriter::clear()
{
    m_array->clear();
    m_offset = 0;
    ensureRoom(1);
    m_array->begin()[0] = 0;
}
