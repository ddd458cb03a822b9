#pragma once
// Passes reads through and counts the line feeds among the bytes read, so that messages can
// name the line of a text being parsed. A return to the mark restores the count at the mark.
#include "physics/base/stream/hkStreamReader.h"

class hkLineNumberStreamReader : public hkStreamReader {
public:
    explicit hkLineNumberStreamReader(hkStreamReader* inner);
    ~hkLineNumberStreamReader() override;

    hkBool isOk() const override { return m_inner->isOk(); }
    int read(void* buffer, int count) override;
    hkBool canMark() const override { return m_inner->canMark(); }
    int placeMark(int markLimit) override;
    int returnToMark() override;

    int m_lineNumber = 0;
    int m_markedLineNumber = 0;

private:
    hkStreamReader* m_inner;
};
