#pragma once
// A table pairing integer codes with their names (the input action table is one). Large tables
// (31 entries or more) keep two sorted copies of their entries so a number's name is found by
// binary search; small ones are scanned in source order.
#include <cstddef>
#include <cstdint>

class FastMem;

struct bNameNumberEntry {
    int32_t number;
    const char* name; // null ends a source array
};

class bNameNumberTable {
public:
    static constexpr int kSortedCopyThreshold = 31;

    // Builds a table over source (which must outlive it) from the given FastMem (the global
    // one by default). Destroy gives everything back.
    static bNameNumberTable* Build(const bNameNumberEntry* source, FastMem* fastMem = nullptr);
    static void Destroy(bNameNumberTable* table);

    // The name of an entry with that number, or null. With sorted copies any of equal numbers;
    // without, the first in source order.
    const char* NameOf(int32_t number) const;

    int32_t Count() const { return mCount; }
    bool HasSortedCopies() const { return mByName != nullptr; }
    // The copy sorted by name (bytes compared unsigned, a prefix first); null for small tables.
    const bNameNumberEntry* ByName() const { return mByName; }
    const bNameNumberEntry* ByNumber() const { return mByNumber; }

private:
    bNameNumberTable() = default;
    const bNameNumberEntry* mSource = nullptr;
    int32_t mCount = 0;
    bNameNumberEntry* mByName = nullptr;
    bNameNumberEntry* mByNumber = nullptr;
    FastMem* mFastMem = nullptr;
};
