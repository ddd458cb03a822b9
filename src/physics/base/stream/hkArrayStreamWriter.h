#pragma once
// Writes into a growable char array. The array always holds a zero byte one past its last
// counted byte, so its data reads as a zero-terminated string.
#include "physics/base/container/hkArray.h"
#include "physics/base/stream/hkStreamWriter.h"

class hkArrayStreamWriter : public hkStreamWriter {
public:
    enum ArrayOwnership : int { ARRAY_TAKE = 0, ARRAY_BORROW = 1 };

    // Writing starts at the array's end. With ARRAY_TAKE the writer deletes the array object
    // (made with new) when it is destroyed.
    hkArrayStreamWriter(hkArray<char>* array, int arrayNotOwned);
    ~hkArrayStreamWriter() override;

    hkBool isOk() const override { return 1; }
    int write(const void* buffer, int count) override;
    hkBool canSeekAndTell() const override { return 1; }
    // A target beyond the end extends the array with zero bytes.
    int seek(int offset, SeekOrigin origin) override;
    int tell() const override { return m_offset; }
    virtual void clear();

private:
    void ensureRoom(int need);

    hkArray<char>* m_array;
    int m_offset;
    int m_arrayNotOwned;
};
