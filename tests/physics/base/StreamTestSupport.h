#pragma once
// Streams that record what passes through them, and the random comparison of readers built
// over the same bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "physics/base/stream/hkBufferedStreamReader.h"
#include "physics/base/stream/hkMemoryStreamReader.h"
#include "physics/base/stream/hkStreamWriter.h"

namespace physics_test {

// Passes reads to an inner reader and records every count asked for.
class RecordingReader : public hkStreamReader {
public:
    explicit RecordingReader(hkStreamReader* inner) : m_inner(inner) { m_inner->addReference(); }
    ~RecordingReader() override { m_inner->removeReference(); }
    hkBool isOk() const override { return m_inner->isOk(); }
    int read(void* buffer, int count) override
    {
        requests.push_back(count);
        return m_inner->read(buffer, count);
    }
    hkBool canSeekAndTell() const override { return m_inner->canSeekAndTell(); }
    int seek(int offset, SeekOrigin origin) override { return m_inner->seek(offset, origin); }
    int tell() const override { return m_inner->tell(); }
    std::vector<int> requests;

private:
    hkStreamReader* m_inner;
};

// Keeps every byte written and the size of every write; acceptLimit >= 0 accepts that many
// more bytes and then nothing.
class RecordingWriter : public hkStreamWriter {
public:
    hkBool isOk() const override { return 1; }
    int write(const void* buffer, int count) override
    {
        blocks.push_back(count);
        int n = count;
        if (acceptLimit >= 0) {
            n = count < acceptLimit ? count : acceptLimit;
            acceptLimit -= n;
        }
        data.append(static_cast<const char*>(buffer), size_t(n));
        return n;
    }
    void flush() override { ++flushes; }
    hkBool canSeekAndTell() const override { return 1; }
    int tell() const override { return int(data.size()); }
    std::string data;
    std::vector<int> blocks;
    int acceptLimit = -1;
    int flushes = 0;
};

// Readers over the same bytes: the first is the memory reader every other is compared with.
struct ReaderSet {
    std::vector<hkStreamReader*> readers;
    std::vector<std::string> names;
    void add(hkStreamReader* r, const char* name)
    {
        readers.push_back(r);
        names.push_back(name);
    }
    ~ReaderSet()
    {
        for (hkStreamReader* r : readers) {
            r->removeReference();
        }
    }
};

inline void addMemoryReaders(ReaderSet& set, const char* data, int size, int capacity)
{
    set.add(hkCreateObject<hkMemoryStreamReader>(data, size, hkMemoryStreamReader::BUFFER_BORROW), "memory");
    hkStreamReader* inner = hkCreateObject<hkMemoryStreamReader>(data, size, hkMemoryStreamReader::BUFFER_BORROW);
    set.add(hkCreateObject<hkBufferedStreamReader>(inner, capacity), "buffered memory");
    inner->removeReference();
}

// Runs up to `steps` random operations on every reader of the set and compares each result
// with the first reader's. A run ends at the first short read or skip (the readers' end-of-data
// states differ by design). Marks are only returned to while the bytes read since stay within
// the limit, and limits stay below the smallest buffer.
inline void runRandomOps(ReaderSet& set, std::mt19937& rng, int size, int minCapacity, int steps)
{
    std::vector<char> expect(4096), got(4096);
    int pos = 0;
    int markPos = -1, markLimit = 0, maxSinceMark = 0;
    for (int step = 0; step < steps; ++step) {
        const int op = int(rng() % 6);
        auto trackRead = [&](int n) {
            pos += n;
            if (markPos >= 0 && pos - markPos > maxSinceMark) {
                maxSinceMark = pos - markPos;
            }
        };
        if (op <= 1) { // read
            const int n = int(rng() % 1500);
            const int e = set.readers[0]->read(expect.data(), n);
            for (size_t i = 1; i < set.readers.size(); ++i) {
                const int g = set.readers[i]->read(got.data(), n);
                ASSERT_EQ(g, e) << set.names[i] << " read " << n << " at " << pos;
                ASSERT_EQ(0, std::memcmp(got.data(), expect.data(), size_t(e))) << set.names[i] << " at " << pos;
            }
            trackRead(e);
            if (e < n) {
                return;
            }
        } else if (op == 2) { // skip
            const int n = int(rng() % 1500);
            const int e = set.readers[0]->skip(n);
            for (size_t i = 1; i < set.readers.size(); ++i) {
                ASSERT_EQ(set.readers[i]->skip(n), e) << set.names[i] << " skip " << n << " at " << pos;
            }
            trackRead(e);
            if (e < n) {
                return;
            }
        } else if (op == 3) { // mark
            const int limit = minCapacity > 1 ? int(rng() % unsigned(minCapacity)) : 0;
            for (size_t i = 0; i < set.readers.size(); ++i) {
                ASSERT_EQ(set.readers[i]->placeMark(limit), HK_SUCCESS) << set.names[i];
            }
            markPos = pos;
            markLimit = limit;
            maxSinceMark = 0;
        } else if (op == 4) { // return to the mark
            if (markPos >= 0 && maxSinceMark <= markLimit) {
                for (size_t i = 0; i < set.readers.size(); ++i) {
                    ASSERT_EQ(set.readers[i]->returnToMark(), HK_SUCCESS) << set.names[i] << " at " << pos;
                }
                pos = markPos;
            }
        } else { // seek from the start
            const int target = size > 0 ? int(rng() % unsigned(size + 1)) : 0;
            for (size_t i = 0; i < set.readers.size(); ++i) {
                ASSERT_EQ(set.readers[i]->seek(target, SEEK_FROM_START), HK_SUCCESS) << set.names[i];
            }
            pos = target;
            markPos = -1; // a buffered reader drops its mark when it seeks
        }
        for (size_t i = 0; i < set.readers.size(); ++i) {
            ASSERT_EQ(set.readers[i]->tell(), pos) << set.names[i] << " after op " << op;
        }
    }
}

} // namespace physics_test
