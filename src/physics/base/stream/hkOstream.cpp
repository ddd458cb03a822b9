/*
 * Formats values as text and passes the bytes to m_writer, on which the stream holds one
 * reference. The number and pointer operators go through printf, which fills a local buffer and
 * hands it to the string operator; strings and single characters go straight to write. Without a
 * writer, output is dropped and write returns 0.
 */
#include "physics/base/stream/hkOstream.h"

#include <cstdarg>
#include <cstdio>

#include "physics/base/fileSystem/hkFileSystem.h"
#include "physics/base/stream/hkArrayStreamWriter.h"
#include "physics/base/stream/hkBufferedStreamWriter.h"
#include "physics/base/string/hkTextString.h"

hkOstream::hkOstream(hkStreamWriter* writer) : m_writer(writer)
{
    if (m_writer) {
        m_writer->addReference();
    }
}

hkOstream::hkOstream(const char* fileName)
{
    if (hkFileSystem* fs = hkFileSystem::getInstancePtr()) {
        // No reference is added here although the destructor removes one: the stream takes over
        // the reference that createWriter hands out. Without a file system m_writer stays null.
        m_writer = fs->createWriter(fileName);
    }
}

hkOstream::hkOstream(void* buffer, int length, hkBool isString)
    : m_writer(hkCreateObject<hkBufferedStreamWriter>(buffer, length, isString))
{
}

hkOstream::hkOstream(hkArray<char>& array) : m_writer(hkCreateObject<hkArrayStreamWriter>(&array, 1)) {}

hkOstream::~hkOstream()
{
    if (m_writer) {
        m_writer->removeReference();
    }
}

void hkOstream::replaceWriter(hkStreamWriter* writer)
{
    // The new writer gains its reference before the old one loses its own, so passing the current
    // writer again cannot destroy it in between.
    if (writer) {
        writer->addReference();
    }
    if (m_writer) {
        m_writer->removeReference();
    }
    m_writer = writer;
}

void hkOstream::printf(const char* formatText, ...)
{
    char buffer[FORMAT_BUFFER_SIZE];
    va_list args;
    va_start(args, formatText);
    const int r = std::vsnprintf(buffer, sizeof(buffer), formatText, args);
    va_end(args);
    // A negative result is a formatting error that leaves the buffer's content unreliable, so an
    // empty string is sent. Text that is too long is not an error: its first 10023 characters are
    // kept.
    if (r < 0) {
        buffer[0] = 0;
    }
    *this << static_cast<const char*>(buffer);
}

void hkOstream::format(const char* formatText, ...)
{
    char buffer[FORMAT_BUFFER_SIZE];
    va_list args;
    va_start(args, formatText);
    const int r = std::vsnprintf(buffer, sizeof(buffer), formatText, args);
    va_end(args);
    if (r < 0) {
        buffer[0] = 0;
    }
    *this << static_cast<const char*>(buffer);
}

hkOstream& hkOstream::operator<<(const char* s)
{
    if (!s) {
        write("(null)", 6);
    } else {
        const int n = hkStringLength(s);
        // Empty text must not reach the writer, because hkStdioStreamWriter closes itself on a
        // write that stores nothing.
        if (n > 0) {
            write(s, n);
        }
    }
    return *this;
}

hkOstream& hkOstream::operator<<(const hkTextString& s)
{
    if (s.getLength() > 0) {
        write(s.cString(), s.getLength());
    }
    return *this;
}

hkOstream& hkOstream::operator<<(char c)
{
    write(&c, 1);
    return *this;
}

hkOstream& hkOstream::writeBool(hkBool b)
{
    return *this << (b ? "true" : "false");
}

hkOstream& hkOstream::operator<<(bool b)
{
    return writeBool(b ? 1 : 0);
}

hkOstream& hkOstream::operator<<(const void* p)
{
    printf("%p", p);
    return *this;
}

hkOstream& hkOstream::operator<<(short v)
{
    printf("%i", int(v));
    return *this;
}

hkOstream& hkOstream::operator<<(unsigned short v)
{
    printf("%u", unsigned(v));
    return *this;
}

hkOstream& hkOstream::operator<<(int v)
{
    printf("%i", v);
    return *this;
}

hkOstream& hkOstream::operator<<(unsigned int v)
{
    printf("%u", v);
    return *this;
}

hkOstream& hkOstream::operator<<(float v)
{
    printf("%f", double(v));
    return *this;
}

hkOstream& hkOstream::operator<<(double v)
{
    // Six digits follow the decimal point whatever the magnitude, so 0.0000001 is written as
    // 0.000000.
    printf("%f", v);
    return *this;
}

hkOstream& hkOstream::operator<<(long long v)
{
    printf("%lli", v);
    return *this;
}

hkOstream& hkOstream::operator<<(unsigned long long v)
{
    printf("%llu", v);
    return *this;
}

hkOstream& endLine(hkOstream& os)
{
    os.write("\r\n", 2);
    os.flush();
    return os;
}

hkOstream& flush(hkOstream& os)
{
    os.flush();
    return os;
}
