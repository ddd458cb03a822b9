#pragma once
// Text input over a stream reader: whitespace-separated integers, reals, booleans, words and
// lines. Parsing looks ahead with the reader's mark, so exactly the parsed text is consumed.
#include <cstdint>

#include "physics/base/stream/hkStreamReader.h"

class hkBufferedStreamReader;
class hkTextString;

class hkIstream : public hkReferencedObject {
public:
    // Takes a reference to reader. A reader that cannot mark, or a file reader, is read through
    // a 4096-byte buffered reader, since every parse looks ahead and returns.
    explicit hkIstream(hkStreamReader* reader);
    // A file opened through the global file system.
    explicit hkIstream(const char* fileName);
    // A block the caller keeps.
    hkIstream(const void* buffer, int size);
    ~hkIstream() override;

    hkBool isOk() const { return m_reader ? m_reader->isOk() : hkBool(0); }

    hkIstream& operator>>(short& v);
    hkIstream& operator>>(unsigned short& v);
    hkIstream& operator>>(int& v);
    hkIstream& operator>>(unsigned int& v);
    hkIstream& operator>>(long long& v);
    hkIstream& operator>>(unsigned long long& v);
    hkIstream& operator>>(float& v);
    hkIstream& operator>>(double& v);
    hkIstream& operator>>(bool& v);
    // One raw byte, whitespace included.
    hkIstream& operator>>(char& c);
    // One whitespace-delimited word; the whitespace after it stays unread.
    hkIstream& operator>>(hkTextString& s);
    // "true" or "false" followed by whitespace or the end of the data; else unchanged.
    hkIstream& readBool(hkBool& v);

    // Bytes up to the delimiter (consumed, not stored) or the end of the data; returns the
    // length stored with its terminator, or -1 when size bytes came without either (the buffer
    // then holds no terminator).
    int readLine(char* buffer, int size, char delimiter = '\n');
    int read(void* buffer, int n) { return m_reader ? m_reader->read(buffer, n) : 0; }
    hkStreamReader* getStreamReader() const { return m_reader; }

    int getAllocationTag() const override { return HK_MEMORY_CLASS_STREAM; }

private:
    void setReader(hkStreamReader* reader);
    void skipWhitespace();
    uint64_t parseInteger(bool& negative);
    float parseReal();
    // The number's bytes scanned in the buffered bytes of the stream's own buffered reader, when
    // they end there: true with the number (or -1 for none) as parseReal gives it, having
    // consumed the same bytes and left the same mark; false otherwise, having consumed at most
    // the whitespace before the number (the reads of parseReal skip the rest of it).
    bool parseBufferedReal(float& value);

    hkStreamReader* m_reader = nullptr;
    // m_reader when it is the buffered reader this stream made for itself, else null.
    hkBufferedStreamReader* m_ownBuffer = nullptr;
};
