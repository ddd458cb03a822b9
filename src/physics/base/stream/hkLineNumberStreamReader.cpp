/*
 * Counts line feeds as bytes pass through read, which the inherited skip also uses, so skipped
 * lines count too: reading "a", a line feed and "b" leaves m_lineNumber at 1.
 */
#include "physics/base/stream/hkLineNumberStreamReader.h"

hkLineNumberStreamReader::hkLineNumberStreamReader(hkStreamReader* inner) : m_inner(inner)
{
    m_inner->addReference();
}

hkLineNumberStreamReader::~hkLineNumberStreamReader()
{
    m_inner->removeReference();
}

int hkLineNumberStreamReader::read(void* buffer, int count)
{
    const int n = m_inner->read(buffer, count);
    const char* p = static_cast<const char*>(buffer);
    for (int i = 0; i < n; ++i) {
        m_lineNumber += p[i] == '\n';
    }
    return n;
}

int hkLineNumberStreamReader::placeMark(int markLimit)
{
    const int r = m_inner->placeMark(markLimit);
    // A refused mark leaves the saved count alone, so it changes only together with a newly placed
    // mark.
    if (r == HK_SUCCESS) {
        m_markedLineNumber = m_lineNumber;
    }
    return r;
}

int hkLineNumberStreamReader::returnToMark()
{
    const int r = m_inner->returnToMark();
    if (r == HK_SUCCESS) {
        m_lineNumber = m_markedLineNumber;
    }
    return r;
}
