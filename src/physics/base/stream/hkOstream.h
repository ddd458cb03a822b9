#pragma once
// Text output over a stream writer: numbers, booleans, pointers and strings formatted as text.
// Every formatted operation goes through one 10024-byte buffer, cut to fit and terminated.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/stream/hkStreamWriter.h"

class hkTextString;

class hkOstream : public hkReferencedObject {
public:
    enum : int { FORMAT_BUFFER_SIZE = 10024 };

    // Takes a reference to writer (when not null).
    explicit hkOstream(hkStreamWriter* writer);
    // A file opened through the global file system.
    explicit hkOstream(const char* fileName);
    // A caller's fixed buffer (cut when full; with isString always zero-terminated).
    hkOstream(void* buffer, int length, hkBool isString);
    // Appends to a growable char array that the caller keeps, zero-terminated.
    explicit hkOstream(hkArray<char>& array);
    ~hkOstream() override;

    hkOstream& operator<<(const char* s);
    hkOstream& operator<<(const hkTextString& s);
    hkOstream& operator<<(char c);
    hkOstream& operator<<(bool b);
    hkOstream& operator<<(const void* p);
    hkOstream& operator<<(short v);
    hkOstream& operator<<(unsigned short v);
    hkOstream& operator<<(int v);
    hkOstream& operator<<(unsigned int v);
    hkOstream& operator<<(float v);
    hkOstream& operator<<(double v);
    hkOstream& operator<<(long long v);
    hkOstream& operator<<(unsigned long long v);
    hkOstream& operator<<(long v) { return *this << (long long)v; }
    hkOstream& operator<<(unsigned long v) { return *this << (unsigned long long)v; }
    hkOstream& operator<<(hkOstream& (*manipulator)(hkOstream&)) { return manipulator(*this); }

    // "true" for a nonzero byte, "false" otherwise.
    hkOstream& writeBool(hkBool b);
    void format(const char* formatText, ...) __attribute__((format(printf, 2, 3)));
    int write(const void* buffer, int n) { return m_writer ? m_writer->write(buffer, n) : 0; }
    void flush()
    {
        if (m_writer) {
            m_writer->flush();
        }
    }
    hkBool isOk() const { return m_writer ? m_writer->isOk() : hkBool(0); }
    hkStreamWriter* getStreamWriter() const { return m_writer; }
    // Takes a reference to the new writer and drops one from the current one; both non-null.
    void replaceWriter(hkStreamWriter* writer);

    int getAllocationTag() const override { return HK_MEMORY_CLASS_STREAM; }

protected:
    // For derived streams that install their writer themselves.
    hkOstream() = default;
    void printf(const char* formatText, ...) __attribute__((format(printf, 2, 3)));

    hkStreamWriter* m_writer = nullptr;
};

// Writes carriage return and line feed, then flushes.
hkOstream& endLine(hkOstream& os);
// Only flushes.
hkOstream& flush(hkOstream& os);
