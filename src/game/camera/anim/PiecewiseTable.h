#pragma once
// A piecewise-linear table of (input, output) float pairs sorted by input (the pairs are not
// owned), and a growable vector of pointer-sized elements whose storage comes from FastMem.
#include <cstddef>
#include <cstdint>

struct PiecewiseTable {
    const float* pairs = nullptr; // input0, output0, input1, output1, ...
    int count = 0;

    // Outside the inputs the end outputs; one pair its output; no pairs leave out unchanged.
    void Evaluate(float x, float* out) const;
    // The evaluated value, or x itself for an empty table.
    float GetValue(float x) const;
};

class FastMemVector {
public:
    FastMemVector() = default;
    ~FastMemVector();
    FastMemVector(const FastMemVector&) = delete;
    FastMemVector& operator=(const FastMemVector&) = delete;

    // Inserts before position (0..Size()); an element that lies in the moved range is read from
    // its new place, so its value is what gets inserted.
    void Insert(size_t position, const uintptr_t& element);
    void PushBack(uintptr_t element) { Insert(Size(), element); }
    size_t Size() const { return size_t(mEnd - mBegin); }
    size_t Capacity() const { return size_t(mCapacityEnd - mBegin); }
    uintptr_t operator[](size_t i) const { return mBegin[i]; }
    const uintptr_t* Data() const { return mBegin; }

private:
    uintptr_t* mBegin = nullptr;
    uintptr_t* mEnd = nullptr;
    uintptr_t* mCapacityEnd = nullptr;
};
