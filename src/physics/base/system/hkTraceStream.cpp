/*
 * Drops lines with a disabled title, counts the rest, and formats them on the stack for a writer
 * the stream holds a reference to.
 */
#include "physics/base/system/hkTraceStream.h"

#include <cstdarg>
#include <cstdio>

#include "physics/base/string/hkString.h"

void* hkTraceStream::create()
{
    return hkCreateObject<hkTraceStream>();
}

void hkTraceStream::setWriter(hkStreamWriter* writer)
{
    // Referencing the new writer before releasing the old one keeps it alive when both are the
    // same object.
    if (writer) {
        writer->addReference();
    }
    if (m_writer) {
        m_writer->removeReference();
    }
    m_writer = writer;
}

void hkTraceStream::disableTitle(const char* title)
{
    Title t{};
    hkStringCopyN(t.value, title ? title : "", 31);
    m_disabledTitles.pushBack(t);
}

void hkTraceStream::printf(const char* title, const char* format, ...)
{
    for (const Title& t : m_disabledTitles) {
        if (hkStringCompare(t.value, title ? title : "") == 0) {
            return;
        }
    }
    // Counted before the writer check, so numbers advance even while no writer is set.
    ++m_lineCount;
    if (!m_writer || !format) {
        return;
    }
    if (format[0] == '#') {
        char number[32];
        const int n = hkStringPrint(number, sizeof(number), "%4i\t\t", m_lineCount);
        m_writer->write(number, n);
        ++format;
    }
    char buffer[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (n < 0) {
        return;
    }
    // vsnprintf returns the uncut length: for 1500 characters, n becomes 1023, leaving out the
    // terminator.
    if (n >= int(sizeof(buffer))) {
        n = int(sizeof(buffer)) - 1;
    }
    m_writer->write(buffer, n);
}
