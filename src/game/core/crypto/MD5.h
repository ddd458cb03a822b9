#pragma once
// The MD5 message digest (RFC 1321) as an object fed in chunks. After Final the object holds the
// 16-byte digest and its 32-character lower-case hexadecimal text; feeding it again starts a new
// digest.
#include <cstdint>

class MD5 {
public:
    MD5();
    virtual ~MD5();

    // Starts over: initial state, nothing fed.
    void Reset();
    // Feeds `length` bytes; a negative length means `bytes` is a zero-terminated string. A finished
    // object starts over first. Returns how many bytes wait in the block buffer.
    int Update(const void* bytes, int length);
    // Pads, runs the last block(s), stores the digest and its text and marks the object finished.
    void Final();
    // Null when nothing has been fed; otherwise finishes the object if needed and returns the
    // 16-byte digest.
    const uint8_t* GetDigest();
    // The digest as 32 lower-case hexadecimal characters (empty until finished).
    const char* GetDigestText() const { return mText; }
    bool IsFinished() const { return mFinished != 0; }
    uint64_t GetByteCount() const { return mCount; }

    // One call: the digest of `length` bytes into `digest`.
    static void Digest(const void* bytes, uint64_t length, uint8_t digest[16]);

private:
    void Transform(const uint8_t* block);

    // The byte count is kept in 64 bits so inputs of 4 GB and more still get the right length
    // in the padding.
    uint64_t mCount;
    uint32_t mState[4];
    uint8_t mBuffer[64];
    uint8_t mFinished;
    uint8_t mDigest[16];
    char mText[33];
};
