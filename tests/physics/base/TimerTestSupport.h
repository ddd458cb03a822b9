/*
 * Builds streams in memory by appending the bytes of each record to one vector, in the order of
 * the calls, and turns the resulting trees into strings that tests can compare whole. The begin
 * and end pointers go to the analyzer's functions once the recording is complete.
 */
#pragma once
// Monitor streams written record by record for the timer-tree, report and image tests, and a
// compact text form of a timer tree: name(count:value of column 0)[children...].
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "physics/base/monitor/hkTimerStreamAnalyzer.h"

namespace physics_test {

// The first letter of string decides which of the other fields add() uses: sub for L, value for M,
// time0 for L and the timer records.
struct Rec {
    const char* string;
    uint32_t time0 = 0;
    float value = 0;
    const char* sub = nullptr;
};

// A record holds the pointer to its string, not the text, so the strings must outlive the stream;
// literals do. Appending may move the bytes, so take begin() and end() after the last record.
struct Recorder {
    std::vector<char> bytes;
    template <class T>
    void put(const T& v)
    {
        const char* p = reinterpret_cast<const char*>(&v);
        bytes.insert(bytes.end(), p, p + sizeof(T));
    }
    Recorder& timer(const char* s, uint32_t t0, uint32_t t1 = 0)
    {
        hkMonitorStream::TimerCommand c;
        c.string = s;
        c.time0 = t0;
        c.time1 = t1;
        put(c);
        return *this;
    }
    Recorder& add(const std::vector<Rec>& records)
    {
        for (const Rec& r : records) {
            switch (r.string[0]) {
            case 'L': {
                hkMonitorStream::TimerListCommand c;
                c.string = r.string;
                c.time0 = r.time0;
                c.time1 = 0;
                c.subString = r.sub;
                put(c);
                break;
            }
            case 'M': {
                hkMonitorStream::ValueCommand c;
                c.string = r.string;
                c.value = r.value;
                c.unused = 0;
                put(c);
                break;
            }
            // These records are the string pointer alone, with no time words, so they are shorter
            // than a timer record.
            case 'P': case 'p': case 'N': case 'F':
                put(hkMonitorStream::Command{r.string});
                break;
            default:
                timer(r.string, r.time0);
            }
        }
        return *this;
    }
    // Records with raw words, as another program would have written them.
    Recorder& raw(uint64_t word, uint32_t t0, uint32_t t1)
    {
        put(word);
        put(t0);
        put(t1);
        return *this;
    }
    Recorder& rawValue(uint64_t word, bool swap, float value)
    {
        // The float travels as an integer so that its bytes can be reversed without ever forming a
        // float from the reversed pattern.
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        put(word);
        put(swap ? __builtin_bswap32(bits) : bits);
        put(uint32_t(0));
        return *this;
    }
    // A lone 8-byte word of value 1 where a record's string word would stand; readers step over it
    // to the next record.
    Recorder& filler(bool swap)
    {
        const uint64_t one = 1;
        put(swap ? __builtin_bswap64(one) : one);
        return *this;
    }
    char* begin() { return bytes.data(); }
    char* end() { return bytes.data() + bytes.size(); }
};

inline std::string describe(const hkTimerStreamAnalyzer::Node* n)
{
    if (!n) {
        return "(null)";
    }
    std::string s = n->name;
    // A node without counts, such as a directory or a timer that was never closed, shows its name
    // only, as a does in "r[a]".
    if (n->count[0] != 0) {
        char buf[64];
        std::snprintf(buf, sizeof(buf), "(%d:%g)", n->count[0], double(n->value[0]));
        s += buf;
    }
    if (!n->children.isEmpty()) {
        s += "[";
        for (int i = 0; i < n->children.getSize(); ++i) {
            s += (i ? "," : "") + describe(n->children[i]);
        }
        s += "]";
    }
    return s;
}

} // namespace physics_test
