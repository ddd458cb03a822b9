#pragma once
// Reads a file through the runtime library's buffered files ("rb"). It stays ok until a read
// returns no bytes; a seek does not make it ok again. Marks are file positions.
#include <cstdio>

#include "physics/base/stream/hkStreamReader.h"

class hkStdioStreamReader : public hkSeekableStreamReader {
public:
    explicit hkStdioStreamReader(const char* path);
    ~hkStdioStreamReader() override;

    hkBool isOk() const override { return m_good; }
    int read(void* buffer, int count) override;
    hkBool canMark() const override { return 1; }
    int placeMark(int markLimit) override;
    int returnToMark() override { return seek(m_mark, SEEK_FROM_START); }
    hkBool canSeekAndTell() const override { return 1; }
    int seek(int offset, SeekOrigin origin) override;
    int tell() const override;

private:
    int m_mark = -1;
    std::FILE* m_file = nullptr;
    hkBool m_good = 0;
};
