#pragma once
// Sources of the big pages that the large-block allocator carves. The system server takes them
// from hkSystemMalloc and can enforce a memory limit.
#include <cstdint>

class hkMemoryBlockServer {
public:
    virtual ~hkMemoryBlockServer() = default;
    // The deleting destructor: frees the object with hkSystemFree.
    void deleteObject(bool freeMemory);

    virtual bool isSingleBlockServer() { return false; }
    virtual int64_t recommendSize(int64_t size) = 0;
    // A block of at least size bytes (sizeOut = its real size), or null.
    virtual void* allocate(int64_t size, int64_t& sizeOut) = 0;
    virtual void free(void* block, int64_t size) = 0;
    virtual bool resize(void* block, int64_t oldSize, int64_t newSize, int64_t& sizeOut) = 0;
    // -1 without a limit.
    virtual int64_t getTotalAvailableMemory() = 0;
    virtual int64_t getMemoryLimit() = 0;
    virtual bool setMemoryLimit(int64_t size) = 0;
    // Allocation outside the limit, for the memory managers' own bookkeeping.
    virtual void* criticalAlloc(int64_t size) = 0;
    virtual void criticalFree(void* block, int64_t size) = 0;
};

class hkSystemMemoryBlockServer : public hkMemoryBlockServer {
public:
    // minAllocSize 0 selects 131072 bytes.
    explicit hkSystemMemoryBlockServer(int64_t minAllocSize = 0);

    int64_t recommendSize(int64_t size) override;
    void* allocate(int64_t size, int64_t& sizeOut) override;
    void free(void* block, int64_t size) override;
    bool resize(void*, int64_t, int64_t, int64_t&) override { return false; }
    int64_t getTotalAvailableMemory() override;
    int64_t getMemoryLimit() override { return m_memoryLimit; }
    // Refused when size is not 0 and below what is already allocated; 0 removes the limit.
    bool setMemoryLimit(int64_t size) override;
    void* criticalAlloc(int64_t size) override;
    void criticalFree(void* block, int64_t size) override;

    int64_t getTotalAllocated() const { return m_totalAllocated; }

private:
    int64_t m_minAllocSize;
    int64_t m_totalAllocated = 0;
    int64_t m_memoryLimit = 0;
};
