#pragma once
// Writer of the game's in-place collision packfiles in the running layout {8, 1, 0, 1} and of the
// collision chunks that bundle them (one packfile per 16-byte aligned sub-chunk).
#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

class ChunkWriter;

class CollisionPackfileWriter {
public:
    // Appends a zeroed object of `size` bytes at the next `alignment` boundary of the data area;
    // returns its offset there.
    uint32_t Add(size_t size, size_t alignment = 16);
    // Copies bytes into the data area at an offset Add returned (or within such an object).
    void Put(uint32_t offset, const void* bytes, size_t size);
    template <class T>
    void Put(uint32_t offset, const T& value) { Put(offset, &value, sizeof(T)); }
    uint32_t AddString(const std::string& text);

    // A local fixup: the pointer at `location` will point at `target`.
    void Pointer(uint32_t location, uint32_t target);
    // An unused fixup entry (location -1) in the local or the virtual table.
    void UnusedPointer();
    void UnusedObject();
    // A virtual fixup: the object at `location` is of the named class.
    void Object(uint32_t location, const char* className);

    // The whole packfile: header, data area (from offset 48 rounded to 16), fixup tables.
    std::vector<uint8_t> Packfile(int32_t contentsVersion = 0x50500) const;

private:
    std::vector<uint8_t> mData;
    std::vector<std::pair<int32_t, uint32_t>> mLocal;
    std::vector<std::pair<int32_t, uint32_t>> mVirtual;
};

// A bounds tree to write: each node one scgBounds record with its children.
struct BoundsSpec {
    uint32_t nameHash = 0;
    uint8_t type = 1;
    uint8_t flags = 0;
    std::string debugName;
    std::vector<BoundsSpec> children;
};

// A packfile holding one scgHeader (fNameHash = nameHash) whose root is the given tree.
std::vector<uint8_t> WriteCollisionPackfile(uint32_t nameHash, const BoundsSpec& root);

// A collision chunk (id 0x8003b900) of the packfiles, each in its own sub-chunk with the given
// id, its payload at a 16-byte boundary of the stream.
void WriteCollisionChunk(ChunkWriter& out, const std::vector<std::vector<uint8_t>>& packfiles,
                         uint32_t subChunkId = 0x0003b901);

} // namespace nrtools
