#pragma once
// The "key = value, key = value" contents of one bracket group of the configuration text.
#include <cstddef>
#include <cstdint>

namespace MemoryFramework {

class ParameterList {
public:
    static constexpr size_t kBufferSize = 1024;
    static constexpr unsigned kMaxPairs = 32;

    // Parses a comma-separated list of key = value pairs. False (and no pairs) on an error;
    // Error() then tells what went wrong.
    bool Parse(const char* text);
    // The value text of a key, or null.
    const char* Find(const char* key) const;
    // ParseNumber of the key's value, or the default when the key is absent.
    int64_t GetNumber(const char* key, int base, int64_t defaultValue) const;

    unsigned Count() const { return mCount; }
    const char* Key(unsigned i) const { return i < mCount ? mKeys[i] : nullptr; }
    const char* Value(unsigned i) const { return i < mCount ? mValues[i] : nullptr; }
    // Null when the last Parse succeeded.
    const char* Error() const { return mError; }
    void Clear();

private:
    unsigned mCount = 0;
    char mText[kBufferSize] = {};
    const char* mError = nullptr;
    char mErrorBuffer[256] = {};
    const char* mKeys[kMaxPairs] = {};
    const char* mValues[kMaxPairs] = {};
};

// Number with optional "0x" prefix (base 16), decimal fraction and exponent in base 10, and an
// optional suffix "k"/"K" (x 1,024) or "m"/"M" (x 1,048,576), truncated toward zero.
int64_t ParseNumber(const char* text, int base);

} // namespace MemoryFramework
