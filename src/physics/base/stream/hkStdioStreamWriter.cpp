/*
 * Writes to a FILE that is either opened here or one of the process's standard streams. A non-null
 * m_file is the whole open state: close clears it, and the other methods test it first.
 */
#include "physics/base/stream/hkStdioStreamWriter.h"

#include <climits>

hkStdioStreamWriter::hkStdioStreamWriter(const char* path) : m_ownsFile(1)
{
    if (path) {
        m_file = std::fopen(path, "wb");
    }
}

hkStdioStreamWriter::hkStdioStreamWriter(int standardStream) : m_ownsFile(0)
{
    m_file = standardStream == 2 ? stderr : stdout;
}

void hkStdioStreamWriter::close()
{
    // A standard stream is only let go of, since the rest of the process still uses it.
    if (m_file && m_ownsFile) {
        std::fclose(m_file);
    }
    // Clearing the pointer lets the destructor call close again after an explicit close.
    m_file = nullptr;
}

int hkStdioStreamWriter::write(const void* buffer, int count)
{
    if (!m_file) {
        return 0;
    }
    const size_t n = count > 0 ? std::fwrite(buffer, 1, size_t(count), m_file) : 0;
    if (n == 0) {
        close();
    }
    return int(n);
}

void hkStdioStreamWriter::flush()
{
    if (m_file) {
        std::fflush(m_file);
    }
}

int hkStdioStreamWriter::seek(int offset, SeekOrigin origin)
{
    // Indexed by SeekOrigin, so the order must match that enum.
    static const int whence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (!m_file || origin < 0 || origin > 2) {
        return HK_FAILURE;
    }
    return std::fseek(m_file, offset, whence[origin]) != 0 ? HK_FAILURE : HK_SUCCESS;
}

int hkStdioStreamWriter::tell() const
{
    if (!m_file) {
        return -1;
    }
    const long t = std::ftell(m_file);
    return t < 0 || t > INT_MAX ? -1 : int(t);
}
