#pragma once
// The world grid: a uniform grid of square cells over the ground plane (x, z) indexing the static
// world of one track section. Each cell points at its cell record inside the section's grid chunk
// (chunk 0x3B802); a record lists, among others, the road segments touching the cell.
//
// One WGridMaker owns the grid. It takes the world-wide grid description (`CGrd`) and the section
// entries (`cl` + n) from the road pack, and the cell records (`Arti`/`CGcn`) of the current
// section from its grid chunk; at most one section's WGrid exists at a time. Whenever a build
// leaves a filled grid, the maker calls its grid-built listeners in registration order.
//
// Chunk trees are read through UGroup blocks (positions, never stored addresses); cell records are
// used in place and checked against the block before any is entered. What attaches to a cell at
// run time lives in a native side table beside the cell table.
#include "game/core/group/UGroup.h"
#include "game/core/math/bVector.h"

#include <cstdint>
#include <functional>
#include <vector>

class bChunk;

constexpr uint32_t kWorldGridChunkId = 0x0003B802;

namespace WorldGridTags {
constexpr uint32_t kArti = 0x41727469; // "Arti"
constexpr uint32_t kCGcn = 0x4347636E; // "CGcn"
constexpr uint32_t kCDat = 0x43446174; // "CDat"
constexpr uint32_t kCGrd = 0x43477264; // "CGrd"
constexpr uint32_t kSectionEntry = 0x636C0000; // "cl" + entry number
} // namespace WorldGridTags

// One cell record of a grid chunk, read in place (20-byte header, then four item lists).
class WGridCellRecord {
public:
    static constexpr uint32_t kHeaderSize = 20;

    explicit WGridCellRecord(const uint8_t* bytes) : fBytes(bytes) {}
    uint16_t GlobalCell() const { return U16(4); }
    int16_t SectionKey() const { return int16_t(U16(6)); }
    uint8_t ListCount(int list) const { return fBytes[8 + list]; }
    // Road segments: list 3.
    uint32_t SegmentCount() const { return ListCount(3); }
    uint16_t Segment(uint32_t i) const { return U16(kHeaderSize + U16(18) + 4 * i); }
    // Bytes of a record with these counts.
    uint32_t Size() const { return kHeaderSize + 4u * (uint32_t(ListCount(0)) + ListCount(1) + ListCount(2) + ListCount(3)); }
    const uint8_t* Bytes() const { return fBytes; }

private:
    uint16_t U16(uint32_t at) const { return uint16_t(fBytes[at] | (fBytes[at + 1] << 8)); }
    const uint8_t* fBytes;
};

// A section entry of the road pack: the section's rectangle in the world grid.
struct WGridSectionEntry {
    uint16_t key = 0;
    uint16_t firstRow = 0;
    uint16_t firstColumn = 0;
    uint16_t columns = 0;
    uint16_t rows = 0;
    uint32_t Cells() const { return uint32_t(columns) * rows; }
};

// A 16-byte run-time node attached to a cell (the list's sentinel is one too).
struct WGridCellNode {
    WGridCellNode* next = nullptr;
    void* value = nullptr;
};

// The cell table: per cell its record (null for none) and its run-time node list (sentinel or null).
struct WGridCellSlot {
    const uint8_t* record = nullptr;
    WGridCellNode* nodes = nullptr;
};

class WGrid {
public:
    // `table` is lent (at least rows x columns slots); null makes the grid allocate its own.
    WGrid(const bVector4& origin, float cellSize, uint32_t rows, uint32_t columns, std::vector<WGridCellSlot>* table);
    ~WGrid();
    WGrid(const WGrid&) = delete;
    WGrid& operator=(const WGrid&) = delete;

    void CellOf(const bVector4& point, int* row, int* column) const;
    // Appends the cells of the rectangle, column-major, each once.
    void CellsInRect(const bVector4& a, const bVector4& b, std::vector<uint32_t>& out) const;
    void CellsNear(const bVector4& point, float halfSize, std::vector<uint32_t>& out) const;
    // The cells the segment's ground projection crosses (start then end), at most 100; a longer
    // walk gives the cells within one unit of the start instead.
    void CellsAlongSegment(const bVector4 segment[2], std::vector<uint32_t>& out) const;
    // Appends column + columns x row after clamping both into the grid.
    void AddCell(std::vector<uint32_t>& out, int row, int column) const;

    // Enters the records of the section data for the entry; false (nothing entered, with a
    // message) when a record does not lie in the data or its lists leave it.
    bool Fill(const UGroup::Block& data, uint32_t root, const WGridSectionEntry& entry, uint32_t worldCellsPerRow);
    // Frees every cell's node list, clears the table and the built flag; returns rows x columns.
    uint32_t Release();

    // The record of a cell index (null for none or out of range).
    const uint8_t* Record(uint32_t cell) const { return cell < Cells() ? (*fTable)[cell].record : nullptr; }
    // Attaches a run-time node with the value to the cell's list (made on first use).
    bool AttachNode(uint32_t cell, void* value);
    uint32_t NodeCount(uint32_t cell) const;

    const bVector4& Origin() const { return fOrigin; }
    float CellSize() const { return fCellSize; }
    uint32_t Rows() const { return fRows; }
    uint32_t Columns() const { return fColumns; }
    uint32_t Cells() const { return fRows * fColumns; }
    bool IsBuilt() const { return fBuilt; }
    bool OwnsTable() const { return fOwnsTable; }

private:
    int WalkColumn(float x) const;
    int WalkRow(float z) const;
    void FreeCellNodes(WGridCellSlot& slot);

    bVector4 fOrigin;
    float fCellSize;
    float fInverseCellSize;
    uint32_t fRows;
    uint32_t fColumns;
    std::vector<WGridCellSlot>* fTable;
    bool fOwnsTable = false;
    bool fBuilt = false;
};

class WGridMaker {
public:
    static WGridMaker& Instance();
    static WGridMaker* Existing();
    // Region unload: destroys the maker (grid, shared table, listeners).
    static void Destroy();

    // With a pack (the road pack's tree, root record at `root`): takes the grid description and
    // the fallback entry, then creates and rebuilds the grid. Null releases the grid and forgets
    // the pack. False (with a message) for a pack whose grid description is unusable. A section
    // entry leaving the world grid is refused with a message and never used.
    bool SetRoadPack(const UGroup::Block* pack, uint32_t root = 0);
    // A section's grid chunk tree (null: none) for the key.
    void SetSectionData(const UGroup::Block* data, int key, uint32_t root = 0);
    // The current section's grid chunk unloads: the grid goes, the key stays, an empty grid follows.
    void ForgetSectionData(const UGroup::Block* data, int key);
    void Rebuild();
    void CreateGrid();

    bool FindEntry(int key, WGridSectionEntry* out) const;
    // Only while no shared table exists: the entry with the most cells, and the table for it.
    bool FindLargestEntry(WGridSectionEntry* out);

    void AddGridBuiltListener(std::function<void()> listener) { fListeners.push_back(std::move(listener)); }

    WGrid* Grid() const { return fGrid; }
    int SectionKey() const { return fSectionKey; }
    bool HasRoadPack() const { return fHasPack; }
    bool HasSectionData() const { return fHasData; }
    size_t SharedTableSize() const { return fTable.size(); }
    float CellSize() const { return fCellSize; }
    const bVector4& WorldOrigin() const { return fWorldOrigin; }
    uint32_t WorldCellsPerRow() const { return fWorldColumns; }
    uint32_t WorldRows() const { return fWorldRows; }

    ~WGridMaker();

private:
    WGridMaker() = default;
    void ReleaseGrid();
    // The section entries lying inside the world grid, in entry order; `report` says which are refused.
    std::vector<WGridSectionEntry> Entries(bool report = false) const;

    WGrid* fGrid = nullptr;
    UGroup::Block fPack;
    uint32_t fPackRoot = 0;
    bool fHasPack = false;
    UGroup::Block fData;
    uint32_t fDataRoot = 0;
    bool fHasData = false;
    int fSectionKey = -1;
    WGridSectionEntry fCurrent;
    bool fHasCurrent = false;
    WGridSectionEntry fFallback;
    bool fHasFallback = false;
    bVector4 fWorldOrigin{0, 0, 0, 0};
    uint32_t fWorldRows = 0;
    uint32_t fWorldColumns = 0;
    float fCellSize = 0;
    std::vector<WGridCellSlot> fTable;
    std::vector<std::function<void()>> fListeners;
};

// The grid chunk (0x3B802): payload header {data size, section key, flags, fix-up mark}, then the
// tree. Loading relocates a fresh tree once and hands it to the maker; a moved chunk only rebinds.
// Both answer 1 for the id (a bad chunk is refused with a message) and 0 for any other.
int LoadWorldGridChunk(bChunk* chunk);
int UnloadWorldGridChunk(bChunk* chunk);

// Reads the payload header and tree of an in-place world chunk (the grid chunk and the collision
// pack share the layout); relocates it once and marks it. False, with a message, when the header
// or tree does not fit the chunk.
bool OpenWorldChunkTree(bChunk* chunk, const char* what, UGroup::Block* tree, uint32_t* key);
// The group `tag` of a tree: the root itself when it has the tag, else its child; kNone if absent.
uint32_t FindWorldGroup(const UGroup::Block& tree, uint32_t root, uint32_t tag);
