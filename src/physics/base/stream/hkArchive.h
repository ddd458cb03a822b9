#pragma once
// Fixed-width binary values through a stream, optionally with every 2-, 4- and 8-byte value
// byte-reversed for a machine of the other byte order. Short transfers are not reported:
// isOk tells whether everything went through.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/stream/hkStreamReader.h"
#include "physics/base/stream/hkStreamWriter.h"

class hkIArchive : public hkReferencedObject {
public:
    hkIArchive(hkStreamReader* reader, hkBool swapBytes);
    hkIArchive(const char* fileName, hkBool swapBytes);
    // A block the caller keeps.
    hkIArchive(const void* buffer, int size, hkBool swapBytes);
    ~hkIArchive() override;

    // Reads elementSize x count bytes, then reverses each element of 2, 4 or 8 bytes.
    void readElements(void* buffer, int elementSize, int count);
    int readBytes(void* buffer, int n) { return m_reader ? m_reader->read(buffer, n) : 0; }

    int8_t read8() { return readOne<int8_t>(); }
    uint8_t read8u() { return readOne<uint8_t>(); }
    int16_t read16() { return readOne<int16_t>(); }
    uint16_t read16u() { return readOne<uint16_t>(); }
    int32_t read32() { return readOne<int32_t>(); }
    uint32_t read32u() { return readOne<uint32_t>(); }
    int64_t read64() { return readOne<int64_t>(); }
    uint64_t read64u() { return readOne<uint64_t>(); }
    float readFloat32() { return readOne<float>(); }
    double readDouble64() { return readOne<double>(); }
    template <class T>
    void readArray(T* values, int count)
    {
        readElements(values, int(sizeof(T)), count);
    }

    hkBool isOk() const { return m_reader ? m_reader->isOk() : hkBool(0); }
    hkStreamReader* getReader() const { return m_reader; }
    void replaceReader(hkStreamReader* reader);
    void setSwapBytes(hkBool swap) { m_swapBytes = swap; }
    hkBool getSwapBytes() const { return m_swapBytes; }
    int getAllocationTag() const override { return HK_MEMORY_CLASS_STREAM; }

private:
    template <class T>
    T readOne()
    {
        T v{};
        readElements(&v, int(sizeof(T)), 1);
        return v;
    }

    hkStreamReader* m_reader = nullptr;
    hkBool m_swapBytes;
};

class hkOArchive : public hkReferencedObject {
public:
    hkOArchive(hkStreamWriter* writer, hkBool swapBytes);
    hkOArchive(const char* fileName, hkBool swapBytes);
    // A fixed block: writes beyond it are cut.
    hkOArchive(void* buffer, int size, hkBool swapBytes);
    // Appends to a growable char array that the caller keeps.
    hkOArchive(hkArray<char>& array, hkBool swapBytes);
    ~hkOArchive() override;

    void writeInt8(int8_t v) { writeRaw(&v, 1); }
    void writeUInt8(uint8_t v) { writeRaw(&v, 1); }
    void writeInt16(int16_t v) { writeElements(&v, 2, 1); }
    void writeUInt16(uint16_t v) { writeElements(&v, 2, 1); }
    void writeInt32(int32_t v) { writeElements(&v, 4, 1); }
    void writeUInt32(uint32_t v) { writeElements(&v, 4, 1); }
    void writeInt64(int64_t v) { writeElements(&v, 8, 1); }
    void writeUInt64(uint64_t v) { writeElements(&v, 8, 1); }
    void writeFloat(float v) { writeElements(&v, 4, 1); }
    void writeDouble(double v) { writeElements(&v, 8, 1); }
    void writeInt8Array(const int8_t* v, int n) { writeElements(v, 1, n); }
    void writeUInt8Array(const uint8_t* v, int n) { writeElements(v, 1, n); }
    void writeInt16Array(const int16_t* v, int n) { writeElements(v, 2, n); }
    void writeUInt16Array(const uint16_t* v, int n) { writeElements(v, 2, n); }
    void writeInt32Array(const int32_t* v, int n) { writeElements(v, 4, n); }
    void writeUInt32Array(const uint32_t* v, int n) { writeElements(v, 4, n); }
    void writeInt64Array(const int64_t* v, int n) { writeElements(v, 8, n); }
    void writeUInt64Array(const uint64_t* v, int n) { writeElements(v, 8, n); }
    void writeFloatArray(const float* v, int n) { writeElements(v, 4, n); }
    void writeDoubleArray(const double* v, int n) { writeElements(v, 8, n); }

    // Without swapping, one write of elementSize x count bytes; with it, blocks of at most 512
    // bytes reversed on the stack (the caller's data is never modified).
    void writeElements(const void* buffer, int elementSize, int count);
    int writeBytes(const void* buffer, int n) { return m_writer ? m_writer->write(buffer, n) : 0; }

    hkBool isOk() const { return m_writer ? m_writer->isOk() : hkBool(0); }
    hkStreamWriter* getWriter() const { return m_writer; }
    void replaceWriter(hkStreamWriter* writer);
    void setSwapBytes(hkBool swap) { m_swapBytes = swap; }
    hkBool getSwapBytes() const { return m_swapBytes; }
    int getAllocationTag() const override { return HK_MEMORY_CLASS_STREAM; }

private:
    void writeRaw(const void* p, int n)
    {
        if (m_writer) {
            m_writer->write(p, n);
        }
    }

    hkStreamWriter* m_writer = nullptr;
    hkBool m_swapBytes;
};
