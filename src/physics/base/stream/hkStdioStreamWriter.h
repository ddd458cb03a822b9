#pragma once
// Writes a file through the runtime library's buffered files ("wb", truncating), or the
// process's standard output or error stream. A write that stores nothing closes the writer;
// every later write returns 0.
#include <cstdio>

#include "physics/base/stream/hkStreamWriter.h"

class hkStdioStreamWriter : public hkStreamWriter {
public:
    explicit hkStdioStreamWriter(const char* path);
    // 2 selects standard error, any other value standard output; neither is closed.
    explicit hkStdioStreamWriter(int standardStream);
    ~hkStdioStreamWriter() override { close(); }

    void close();

    hkBool isOk() const override { return m_file != nullptr; }
    int write(const void* buffer, int count) override;
    void flush() override;
    hkBool canSeekAndTell() const override { return 1; }
    int seek(int offset, SeekOrigin origin) override;
    int tell() const override;
    virtual hkBool isStdioWriter() const { return 1; }

private:
    std::FILE* m_file = nullptr;
    hkBool m_ownsFile;
};
