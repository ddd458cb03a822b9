/*
 * Reads a binary file through a FILE that the object opens and closes itself. The mark is a
 * position taken by tell and restored by seek, so the limit given to placeMark plays no part.
 */
#include "physics/base/stream/hkStdioStreamReader.h"

#include <climits>

hkStdioStreamReader::hkStdioStreamReader(const char* path)
{
    m_file = path ? std::fopen(path, "rb") : nullptr;
    m_good = m_file != nullptr;
}

hkStdioStreamReader::~hkStdioStreamReader()
{
    if (m_file) {
        std::fclose(m_file);
    }
}

int hkStdioStreamReader::read(void* buffer, int count)
{
    const size_t n = m_file && count > 0 ? std::fread(buffer, 1, size_t(count), m_file) : 0;
    // A count of zero or less also ends up here and ends isOk.
    if (n == 0) {
        m_good = 0;
    }
    return int(n);
}

int hkStdioStreamReader::placeMark(int)
{
    m_mark = tell();
    return m_mark == -1 ? HK_FAILURE : HK_SUCCESS;
}

int hkStdioStreamReader::seek(int offset, SeekOrigin origin)
{
    static const int whence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (!m_file || origin < 0 || origin > 2) {
        return HK_FAILURE;
    }
    return std::fseek(m_file, offset, whence[origin]) != 0 ? HK_FAILURE : HK_SUCCESS;
}

int hkStdioStreamReader::tell() const
{
    if (!m_file) {
        return -1;
    }
    const long t = std::ftell(m_file);
    // A position that does not fit an int is reported as -1, which makes placeMark fail there.
    return t < 0 || t > INT_MAX ? -1 : int(t);
}
