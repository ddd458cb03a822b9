/*
 * Turns a road pack and one section's grid chunk into a table of ground cells, and answers which
 * cells a point, rectangle or segment touches. A loaded chunk is opened in place and handed to the
 * maker, which drops the old grid, makes a new one from the section's entry and fills it with
 * pointers to the chunk's cell records. Pack and chunk may come in either order, as Rebuild does
 * whatever its present inputs allow. Slots point into chunk memory and grids borrow the maker's
 * table, so a grid must be released before either goes away.
 */
#include "game/world/WGrid.h"

#include "game/core/chunk/bChunk.h"
#include "host/DebugOutput.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

WGridMaker* gMaker = nullptr;

// Counts the start cell too: the 101st cell of a walk is refused and the walk is given up.
constexpr uint32_t kMaxWalk = 100;

void Message(const std::string& text)
{
    host::DebugOutput(("world grid: " + text + "\n").c_str());
}

void ChunkMessage(const char* what, const char* text)
{
    host::DebugOutput((std::string("world: ") + what + text + "\n").c_str());
}

// Truncation toward zero, with values far outside any grid (and NaN) kept in int range.
int Trunc(float v)
{
    // Written as a negated comparison so that NaN lands here as well and gives 0; converting NaN
    // or an out-of-range float to int is undefined.
    if (!(v > -1.0e9f))
        return v != v ? 0 : -1000000000;
    if (v > 1.0e9f)
        return 1000000000;
    return int(v);
}

int Clamp(int v, uint32_t count)
{
    // The unsigned cast turns negatives into huge values, so one test catches both sides. With a
    // count of 10, -3 gives 0 and 12 gives 9; a count of 0 gives 0.
    if (uint32_t(v) >= count)
        return v < 0 || count == 0 ? 0 : int(count - 1);
    return v;
}

uint32_t ReadU32(const uint8_t* p)
{
    uint32_t v;
    // Copied bytewise because the fields read here need not be aligned.
    std::memcpy(&v, p, 4);
    return v;
}

uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

float ReadF32(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// A failed search can show as kNone or as the group's end position; both mean there is no such
// item.
bool IsItem(const UGroup::Block& tree, uint32_t group, uint32_t item)
{
    return item != UGroup::kNone && item != UGroup::ItemsEnd(tree, group);
}

} // namespace

uint32_t FindWorldGroup(const UGroup::Block& tree, uint32_t root, uint32_t tag)
{
    UGroup::Record r;
    if (!tree.ReadRecord(root, r))
        return UGroup::kNone;
    if (r.id == tag)
        return root;
    const uint32_t child = UGroup::FindChild(tree, root, tag);
    // The end position is folded into kNone, so callers need to test for one value only.
    if (child == UGroup::kNone || child == UGroup::ChildrenEnd(tree, root))
        return UGroup::kNone;
    return child;
}

// ---- WGrid ----

WGrid::WGrid(const bVector4& origin, float cellSize, uint32_t rows, uint32_t columns, std::vector<WGridCellSlot>* table)
    : fOrigin(origin), fCellSize(cellSize), fInverseCellSize(1.0f / cellSize), fRows(rows), fColumns(columns), fTable(table)
{
    if (fTable == nullptr) {
        fTable = new std::vector<WGridCellSlot>(size_t(rows) * columns);
        fOwnsTable = true;
    }
    // Slots are overwritten, not freed: a lent table must arrive without node lists, or those
    // nodes are lost.
    for (size_t i = 0; i < size_t(rows) * columns && i < fTable->size(); ++i)
        (*fTable)[i] = WGridCellSlot{};
}

WGrid::~WGrid()
{
    // A lent table is left untouched here, so whoever lent it calls Release before deleting the
    // grid, as ReleaseGrid does.
    if (fOwnsTable) {
        Release();
        delete fTable;
    }
}

// Points outside the grid land in the nearest edge cell. With origin x 0 and cell size 50, x = 120
// gives 2.4 and so column 2.
void WGrid::CellOf(const bVector4& point, int* row, int* column) const
{
    *column = Clamp(Trunc((point.x - fOrigin.x) * fInverseCellSize), fColumns);
    *row = Clamp(Trunc((point.z - fOrigin.z) * fInverseCellSize), fRows);
}

void WGrid::AddCell(std::vector<uint32_t>& out, int row, int column) const
{
    row = Clamp(row, fRows);
    column = Clamp(column, fColumns);
    out.push_back(uint32_t(column) + fColumns * uint32_t(row));
}

// The points may be any two opposite corners. With 10 columns, corners in row 2, column 3 and row
// 1, column 4 append 13, 23, 14, 24.
void WGrid::CellsInRect(const bVector4& a, const bVector4& b, std::vector<uint32_t>& out) const
{
    int ra, ca, rb, cb;
    CellOf(a, &ra, &ca);
    CellOf(b, &rb, &cb);
    const int c0 = Clamp(std::min(ca, cb), fColumns), c1 = Clamp(std::max(ca, cb), fColumns);
    const int r0 = Clamp(std::min(ra, rb), fRows), r1 = Clamp(std::max(ra, rb), fRows);
    for (int c = c0; c <= c1; ++c)
        for (int r = r0; r <= r1; ++r)
            out.push_back(uint32_t(c) + fColumns * uint32_t(r));
}

void WGrid::CellsNear(const bVector4& point, float halfSize, std::vector<uint32_t>& out) const
{
    CellsInRect(bVector4{point.x - halfSize, 0, point.z - halfSize, 0}, bVector4{point.x + halfSize, 0, point.z + halfSize, 0}, out);
}

// Cuts to whole units first, then to cells: at cell size 50, 120.7 past the origin becomes 120,
// then 2.4, then 2. Unlike CellOf the result is not clamped, which lets the segment walk notice
// ends outside the grid.
int WGrid::WalkColumn(float x) const { return Trunc(float(Trunc(x - fOrigin.x)) * fInverseCellSize); }
int WGrid::WalkRow(float z) const { return Trunc(float(Trunc(z - fOrigin.z)) * fInverseCellSize); }

// Works in three stages: an end outside the grid is pulled back to the border, short segments are
// answered directly, and longer ones are walked from border to border until the end cell is
// reached.
void WGrid::CellsAlongSegment(const bVector4 segment[2], std::vector<uint32_t>& out) const
{
    const float ux = segment[0].x, uz = segment[0].z;
    float sx = ux, sz = uz, ex = segment[1].x, ez = segment[1].z;
    float dx = ex - sx, dz = ez - sz;
    // Keeps the divisions by dx and dz below away from zero. A smaller difference becomes +0.05
    // whatever its sign.
    if (std::fabs(dx) < 0.05f)
        dx = 0.05f;
    if (std::fabs(dz) < 0.05f)
        dz = 0.05f;
    auto inside = [&](int c, int r) { return c >= 0 && c < int(fColumns) && r >= 0 && r < int(fRows); };
    const float width = float(fColumns) * fCellSize, depth = float(fRows) * fCellSize;

    int sc = WalkColumn(sx), sr = WalkRow(sz), ec = WalkColumn(ex), er = WalkRow(ez);
    // A segment with neither end inside appends nothing. With only the start outside, the entry
    // point is found by going back from the end.
    if (!inside(sc, sr)) {
        if (!inside(ec, er))
            return;
        // The border lies on the side the segment comes from, moved 0.1 inward so the clipped
        // point falls in an edge cell.
        const float lineX = dx >= 0 ? fOrigin.x + 0.1f : fOrigin.x + width - 0.1f;
        const float lineZ = dz >= 0 ? fOrigin.z + 0.1f : fOrigin.z + depth - 0.1f;
        // Fractions of the way back from the end to each border line; the smaller one is met
        // first. With origin 0, a segment from x = -100 to 100 has dx = 200 and px = (0.1 - 100) /
        // -200, about 0.5.
        const float px = (lineX - ex) / -dx, pz = (lineZ - ez) / -dz;
        if (px < pz) {
            sx = lineX;
            sz = ez + px * -dz;
        } else {
            sx = ex + pz * -dx;
            sz = lineZ;
        }
        sc = WalkColumn(sx);
        sr = WalkRow(sz);
    } else if (!inside(ec, er)) {
        // The mirror case: the segment leaves through the border it heads for, and the fractions
        // count forward from the start.
        const float lineX = dx > 0 ? fOrigin.x + width - 0.1f : fOrigin.x + 0.1f;
        const float lineZ = dz > 0 ? fOrigin.z + depth - 0.1f : fOrigin.z + 0.1f;
        const float px = (lineX - sx) / dx, pz = (lineZ - sz) / dz;
        if (px < pz) {
            ex = lineX;
            ez = sz + px * dz;
        } else {
            ex = sx + pz * dx;
            ez = lineZ;
        }
        ec = WalkColumn(ex);
        er = WalkRow(ez);
    }

    AddCell(out, sr, sc);
    uint32_t count = 1;
    bool capped = false;
    // Refuses the cell that would exceed the cap and sets the flag that ends both walking loops,
    // so the calls there may ignore the result.
    auto append = [&](int r, int c) {
        if (count + 1 > kMaxWalk) {
            capped = true;
            return false;
        }
        ++count;
        AddCell(out, r, c);
        return true;
    };

    // dx and dz are still those of the unclipped segment, so this is the full length, not the
    // clipped one.
    const float length = std::sqrt(dx * dx + dz * dz);
    // A segment no longer than a cell needs no walk when its end cells share a row or column.
    // Cells that differ in both go on to the walk, which finds the cell passed between them.
    if (fCellSize >= length) {
        if (sc == ec) {
            if (sr != er)
                AddCell(out, er, ec);
            return;
        }
        if (sr == er) {
            AddCell(out, er, ec);
            return;
        }
    }

    const float gx = dx / length, gz = dz / length;
    // Distance travelled along the segment per unit of x. For a segment almost parallel to the z
    // axis a large fixed value stands in, so the z borders are met first.
    const float stepX = std::fabs(gx) >= 0.0001f ? 1.0f / gx : 10000.0f;
    const float stepZ = std::fabs(gz) >= 0.0001f ? 1.0f / gz : 10000.0f;
    float x = sx, z = sz;
    // The next cell border in the direction of travel. Borders are taken at multiples of the cell
    // size in world units, so they match the grid's cells only if its origin lies on such a
    // multiple.
    float nextX = (gx >= 0 ? std::ceil(x * fInverseCellSize) : std::floor(x * fInverseCellSize)) * fCellSize;
    float nextZ = (gz >= 0 ? std::ceil(z * fInverseCellSize) : std::floor(z * fInverseCellSize)) * fCellSize;
    const int dc = gx >= 0 ? 1 : -1, dr = gz >= 0 ? 1 : -1;
    const float moveX = gx >= 0 ? fCellSize : -fCellSize, moveZ = gz >= 0 ? fCellSize : -fCellSize;
    int c = sc, r = sr;
    while (!capped && c != ec) {
        // Once the end row is reached, the rest is a straight run along it, free of rounding in
        // the border distances.
        if (r == er) {
            while (c != ec) {
                c += ec > c ? 1 : -1;
                if (!append(r, c))
                    break;
            }
            break;
        }
        // Distances to the next x and z border; the nearer one is crossed, a tie going to z. At
        // cell size 50, from (10, 30) with direction (0.8, 0.6), tx = 40 x 1.25 = 50 and tz = 20 /
        // 0.6 = 33.3, so the row advances and x becomes 36.7.
        const float tx = (nextX - x) * stepX, tz = (nextZ - z) * stepZ;
        if (tz > tx) {
            x = nextX;
            z += tx * gz;
            c += dc;
            nextX += moveX;
        } else {
            z = nextZ;
            x += tz * gx;
            r += dr;
            nextZ += moveZ;
        }
        append(r, c);
    }
    // In the end column only rows remain; stepping toward er also brings back a row that went past
    // it.
    while (!capped && c == ec && r != er) {
        r += er > r ? 1 : -1;
        append(r, c);
    }
    if (capped) {
        // Drops the whole vector, including what it held before the call. The replacement is
        // centred on the original start, not the clipped one.
        out.clear();
        CellsInRect(bVector4{ux - 1, 0, uz - 1, 0}, bVector4{ux + 1, 0, uz + 1, 0}, out);
    }
}

// Works in two passes, so a bad record leaves the table as it was. A missing group or item, or a
// count of 0, gives false without a message. True does not promise a filled cell: IsBuilt tells
// whether a record matched.
bool WGrid::Fill(const UGroup::Block& data, uint32_t root, const WGridSectionEntry& entry, uint32_t worldCellsPerRow)
{
    const uint32_t arti = FindWorldGroup(data, root, WorldGridTags::kArti);
    if (arti == UGroup::kNone)
        return false;
    const uint32_t item = UGroup::FindItem(data, arti, WorldGridTags::kCGcn);
    if (!IsItem(data, arti, item))
        return false;
    UGroup::Record rec;
    data.ReadRecord(item, rec);
    const uint32_t count = rec.word;
    uint32_t at = UGroup::ItemData(data, item);
    if (count == 0)
        return false;
    if (at == UGroup::kNone || worldCellsPerRow == 0) {
        Message("cell records without data; chunk refused");
        return false;
    }
    // Every record and its road list must lie in the data before any is entered.
    std::vector<const uint8_t*> records;
    // The count comes from the chunk and is not yet checked, so it may not dictate the allocation.
    records.reserve(count < 65536 ? count : 65536);
    for (uint32_t i = 0; i < count; ++i) {
        // The header must be readable before Size can take the list counts from it.
        const uint8_t* head = data.At(at, WGridCellRecord::kHeaderSize);
        if (head == nullptr) {
            Message("cell record " + std::to_string(i) + " lies outside the chunk; chunk refused");
            return false;
        }
        const WGridCellRecord view(head);
        const uint32_t size = view.Size();
        const uint8_t* bytes = data.At(at, size);
        // The 16-bit value at byte 18 is the road list's offset after the header. List counts 1,
        // 0, 2, 3 give a size of 20 + 4 x 6 = 44; an offset of 12 with 3 segments ends at 20 + 12
        // + 12 = 44 and just fits.
        const uint32_t listEnd = WGridCellRecord::kHeaderSize + ReadU16(head + 18) + 4u * view.SegmentCount();
        if (bytes == nullptr || listEnd > size) {
            Message("cell record " + std::to_string(i) + " leaves the chunk or its road list leaves the record; chunk refused");
            return false;
        }
        records.push_back(bytes);
        // The next position would not fit 32 bits; the records gathered so far are still entered.
        if (uint64_t(at) + size > 0xFFFFFFFFull)
            break;
        at += size;
    }
    for (const uint8_t* bytes : records) {
        const WGridCellRecord view(bytes);
        // The record's key is signed, so it is compared as 16 bits unsigned. An entry key of
        // 0xFFFF accepts records of any section.
        if (uint16_t(view.SectionKey()) != entry.key && entry.key != 0xFFFF)
            continue;
        // With 100 world cells per row, cell 1234 is row 12, column 34; an entry starting at row
        // 10, column 30 makes that local row 2, column 4.
        const int row = int(view.GlobalCell() / worldCellsPerRow) - int(entry.firstRow);
        const int column = int(view.GlobalCell() % worldCellsPerRow) - int(entry.firstColumn);
        if (row < 0 || row >= int(fRows) || column < 0 || column >= int(fColumns))
            continue;
        (*fTable)[size_t(column) + size_t(fColumns) * size_t(row)].record = bytes;
        // Set with the first record entered. Release relies on it to know that there are slots to
        // clear.
        fBuilt = true;
    }
    return true;
}

// The list is a ring closed by its sentinel, which is deleted last because the loop compares
// against it. The attached values are not freed.
void WGrid::FreeCellNodes(WGridCellSlot& slot)
{
    WGridCellNode* sentinel = slot.nodes;
    if (sentinel == nullptr)
        return;
    for (WGridCellNode* n = sentinel->next; n != nullptr && n != sentinel;) {
        WGridCellNode* next = n->next;
        delete n;
        n = next;
    }
    delete sentinel;
    slot.nodes = nullptr;
}

// Only a cell with a record takes nodes. New nodes go right behind the sentinel, so the newest
// comes first.
bool WGrid::AttachNode(uint32_t cell, void* value)
{
    if (cell >= Cells() || (*fTable)[cell].record == nullptr)
        return false;
    WGridCellSlot& slot = (*fTable)[cell];
    if (slot.nodes == nullptr) {
        slot.nodes = new WGridCellNode;
        // A sentinel pointing at itself is the empty list.
        slot.nodes->next = slot.nodes;
    }
    auto* node = new WGridCellNode;
    node->value = value;
    node->next = slot.nodes->next;
    slot.nodes->next = node;
    return true;
}

uint32_t WGrid::NodeCount(uint32_t cell) const
{
    if (cell >= Cells() || (*fTable)[cell].nodes == nullptr)
        return 0;
    uint32_t n = 0;
    for (const WGridCellNode* p = (*fTable)[cell].nodes->next; p != (*fTable)[cell].nodes; p = p->next)
        ++n;
    return n;
}

uint32_t WGrid::Release()
{
    // Nodes need a record and records set the built flag, so an unbuilt grid has nothing to free.
    if (fBuilt) {
        for (uint32_t i = 0; i < Cells(); ++i) {
            FreeCellNodes((*fTable)[i]);
            (*fTable)[i].record = nullptr;
        }
    }
    fBuilt = false;
    return Cells();
}

// ---- WGridMaker ----

WGridMaker& WGridMaker::Instance()
{
    if (gMaker == nullptr)
        gMaker = new WGridMaker;
    return *gMaker;
}

// Null when no maker was made yet, so unloading can look without creating one.
WGridMaker* WGridMaker::Existing() { return gMaker; }

void WGridMaker::Destroy()
{
    delete gMaker;
    gMaker = nullptr;
}

// Runs while the shared table is still alive, which releasing the grid's slots needs.
WGridMaker::~WGridMaker() { ReleaseGrid(); }

void WGridMaker::ReleaseGrid()
{
    if (fGrid == nullptr)
        return;
    // The grid's destructor skips a lent table; without this call the nodes would leak and stale
    // record pointers would stay in the shared table.
    fGrid->Release();
    delete fGrid;
    fGrid = nullptr;
}

std::vector<WGridSectionEntry> WGridMaker::Entries(bool report) const
{
    std::vector<WGridSectionEntry> entries;
    if (!fHasPack)
        return entries;
    const uint32_t cdat = FindWorldGroup(fPack, fPackRoot, WorldGridTags::kCDat);
    if (cdat == UGroup::kNone)
        return entries;
    // Entries are numbered without gaps: the first missing number ends the search, while an
    // unusable entry is only skipped.
    for (uint32_t n = 0; n <= 0xFFFF; ++n) {
        const uint32_t item = UGroup::FindItem(fPack, cdat, WorldGridTags::kSectionEntry + n);
        if (!IsItem(fPack, cdat, item))
            break;
        const uint32_t at = UGroup::ItemData(fPack, item);
        const uint8_t* p = at == UGroup::kNone ? nullptr : fPack.At(at, 10);
        if (p == nullptr) {
            if (report)
                Message("section entry " + std::to_string(n) + " lies outside the road pack; ignored");
            continue;
        }
        const WGridSectionEntry e{ReadU16(p), ReadU16(p + 2), ReadU16(p + 4), ReadU16(p + 6), ReadU16(p + 8)};
        // The shared cell table is sized by the largest entry: one leaving the world grid is refused.
        if (uint32_t(e.firstRow) + e.rows > fWorldRows || uint32_t(e.firstColumn) + e.columns > fWorldColumns) {
            if (report)
                Message("section entry " + std::to_string(n) + " (key " + std::to_string(e.key) + ", " +
                        std::to_string(e.columns) + " x " + std::to_string(e.rows) + " cells at row " +
                        std::to_string(e.firstRow) + ", column " + std::to_string(e.firstColumn) + ") leaves the " +
                        std::to_string(fWorldColumns) + " x " + std::to_string(fWorldRows) + " world grid; refused");
            continue;
        }
        entries.push_back(e);
    }
    return entries;
}

// Reads the pack again on each call and takes the first entry with the key. The initial key of -1
// matches none, as entry keys are unsigned 16-bit values.
bool WGridMaker::FindEntry(int key, WGridSectionEntry* out) const
{
    for (const WGridSectionEntry& e : Entries()) {
        if (int(e.key) == key) {
            *out = e;
            return true;
        }
    }
    return false;
}

bool WGridMaker::FindLargestEntry(WGridSectionEntry* out)
{
    if (!fTable.empty())
        return false;
    bool found = false;
    for (const WGridSectionEntry& e : Entries()) {
        // Strictly greater, so the first of equally large entries wins.
        if (!found || e.Cells() > out->Cells()) {
            *out = e;
            found = true;
        }
    }
    if (found)
        fTable.assign(out->Cells(), WGridCellSlot{});
    return found;
}

bool WGridMaker::SetRoadPack(const UGroup::Block* pack, uint32_t root)
{
    if (pack == nullptr) {
        ReleaseGrid();
        fHasPack = false;
        fPack = UGroup::Block();
        return true;
    }
    const uint32_t cdat = FindWorldGroup(*pack, root, WorldGridTags::kCDat);
    const uint32_t item = cdat == UGroup::kNone ? UGroup::kNone : UGroup::FindItem(*pack, cdat, WorldGridTags::kCGrd);
    const uint32_t at = IsItem(*pack, cdat, item) ? UGroup::ItemData(*pack, item) : UGroup::kNone;
    const uint8_t* p = at == UGroup::kNone ? nullptr : pack->At(at, 32);
    if (p == nullptr) {
        Message("road pack without a grid description; no grid");
        return false;
    }
    const float cellSize = ReadF32(p + 16);
    const uint32_t rows = ReadU32(p + 24), columns = ReadU32(p + 28);
    // The negated test also rejects NaN, and the 64-bit product cannot wrap. 0x10000 cells is the
    // most a record's 16-bit cell number can address.
    if (!(cellSize > 0.0f) || !std::isfinite(cellSize) || columns == 0 || rows == 0 || uint64_t(rows) * columns > 0x10000u) {
        Message("grid description with a bad cell size or cell count; no grid");
        return false;
    }
    // Nothing is stored before the checks pass, so a refused pack leaves the present one in use.
    fPack = *pack;
    fPackRoot = root;
    fHasPack = true;
    fWorldOrigin = bVector4{ReadF32(p), ReadF32(p + 4), ReadF32(p + 8), ReadF32(p + 12)};
    fCellSize = cellSize;
    // Must be set before Entries runs, which measures each entry against the world's rows and
    // columns.
    fWorldRows = rows;
    fWorldColumns = columns;
    Entries(true); // says once which entries are refused; every lookup skips them
    fHasFallback = FindLargestEntry(&fFallback);
    CreateGrid();
    Rebuild();
    return true;
}

void WGridMaker::CreateGrid()
{
    if (fGrid != nullptr || !fHasPack)
        return;
    WGridSectionEntry entry;
    // A key without an entry falls back to the largest one, so a grid can exist before any section
    // is loaded.
    if (!FindEntry(fSectionKey, &entry)) {
        if (!fHasFallback)
            return;
        entry = fFallback;
    }
    // A section larger than the shared table grows it (no grid holds the table now).
    if (fTable.size() < entry.Cells())
        fTable.resize(entry.Cells());
    // Columns shift x and rows shift z: world origin x -1000, cell size 50 and first column 30
    // give x = 500.
    const bVector4 origin{fWorldOrigin.x + float(entry.firstColumn) * fCellSize, fWorldOrigin.y,
                          fWorldOrigin.z + float(entry.firstRow) * fCellSize, fWorldOrigin.w};
    fGrid = new WGrid(origin, fCellSize, entry.rows, entry.columns, &fTable);
    fCurrent = entry;
    fHasCurrent = true;
}

void WGridMaker::Rebuild()
{
    // A filled grid is left alone, which keeps the listeners to one round per build. An unfilled
    // one is tried again on each call.
    if (fGrid != nullptr && fGrid->IsBuilt())
        return;
    if (fHasPack && fGrid == nullptr)
        CreateGrid();
    if (fGrid != nullptr && fHasData && fHasCurrent)
        fGrid->Fill(fData, fDataRoot, fCurrent, fWorldColumns);
    if (fGrid != nullptr && fGrid->IsBuilt()) {
        for (size_t i = 0; i < fListeners.size(); ++i)
            fListeners[i]();
    }
}

namespace {
// Compares the first segment's address and the total size, not the contents. A chunk at a new
// address therefore counts as new data and gets its grid rebuilt.
bool SameData(const UGroup::Block& a, const UGroup::Block* b)
{
    return b != nullptr && a.SegmentCount() > 0 && b->SegmentCount() > 0 &&
           a.GetSegment(0).base == b->GetSegment(0).base && a.Size() == b->Size();
}
} // namespace

void WGridMaker::SetSectionData(const UGroup::Block* data, int key, uint32_t root)
{
    if (data != nullptr && fHasData && SameData(fData, data))
        return;
    // Clearing a section that is no longer current must not take away the grid of the one that is.
    if (data == nullptr && key != fSectionKey)
        return;
    // Comes before the data is replaced, because the slots point into the old block.
    ReleaseGrid();
    if (data != nullptr) {
        fData = *data;
        fDataRoot = root;
        fHasData = true;
    } else {
        fData = UGroup::Block();
        fHasData = false;
    }
    fSectionKey = key;
    // The stored entry belongs to the old key; Rebuild has CreateGrid choose one for the new key.
    fHasCurrent = false;
    Rebuild();
}

void WGridMaker::ForgetSectionData(const UGroup::Block* data, int key)
{
    // A late unload is ignored: if key 13 has replaced key 12, forgetting 12 changes nothing.
    if (!fHasData || key != fSectionKey || (data != nullptr && !SameData(fData, data)))
        return;
    ReleaseGrid();
    fData = UGroup::Block();
    fHasData = false;
    fHasCurrent = false;
    Rebuild();
}

// ---- the grid chunk ----

bool OpenWorldChunkTree(bChunk* chunk, const char* what, UGroup::Block* tree, uint32_t* key)
{
    uint8_t* body = chunk->GetData();
    uint8_t* payload = chunk->GetAlignedData();
    // Wraps if the alignment padding exceeds the chunk size; the next test checks for that first.
    const uint64_t available = uint64_t(chunk->GetSize()) - uint64_t(payload - body);
    if (uint64_t(payload - body) > chunk->GetSize() || available < 16) {
        ChunkMessage(what, " too short for its header; refused");
        return false;
    }
    const uint32_t dataSize = ReadU32(payload);
    // At least one record must fit behind the 16-byte header. A chunk of 1040 bytes with 8 bytes
    // of padding has 1032 available, so the tree may take up to 1016.
    if (dataSize < UGroup::kRecordSize || dataSize > available - 16) {
        ChunkMessage(what, " data size leaves the chunk; refused");
        return false;
    }
    *key = ReadU32(payload + 4);
    *tree = UGroup::Block(payload + 16, dataSize);
    uint32_t flags = ReadU32(payload + 8);
    // Bit 0 is kept in the chunk itself, so a tree is relocated once even if the chunk is opened
    // again. A failed relocation leaves it clear.
    if ((flags & 1u) == 0) {
        if (!UGroup::Relocate(*tree, 0)) {
            ChunkMessage(what, " tree does not fit the chunk; refused");
            return false;
        }
        flags |= 1u;
        std::memcpy(payload + 8, &flags, 4);
    }
    // The address is kept as a mark only: positions stay valid wherever the chunk lies.
    const uint32_t mark = uint32_t(reinterpret_cast<uintptr_t>(payload));
    std::memcpy(payload + 12, &mark, 4);
    // The block is made anew on each call, so its state is set here also when the flag skipped the
    // relocation.
    tree->relocated = true;
    tree->relocatedAt = payload + 16;
    return true;
}

int LoadWorldGridChunk(bChunk* chunk)
{
    if (chunk == nullptr || chunk->GetID() != kWorldGridChunkId)
        return 0;
    UGroup::Block tree;
    uint32_t key = 0;
    if (!OpenWorldChunkTree(chunk, "grid chunk", &tree, &key))
        return 1;
    // The key is cut to 16 bits to match the width of the entry keys.
    WGridMaker::Instance().SetSectionData(&tree, int(key & 0xFFFFu), 0);
    return 1;
}

int UnloadWorldGridChunk(bChunk* chunk)
{
    if (chunk == nullptr || chunk->GetID() != kWorldGridChunkId)
        return 0;
    WGridMaker* maker = WGridMaker::Existing();
    if (maker == nullptr || !maker->HasSectionData())
        return 1;
    uint8_t* payload = chunk->GetAlignedData();
    // The header must lie in the chunk before its size and key are read.
    if (uint64_t(payload - chunk->GetData()) + 16 > chunk->GetSize())
        return 1;
    const uint32_t dataSize = ReadU32(payload);
    // Serves only for the comparison in SameData, so the tree is not checked again.
    const UGroup::Block tree(payload + 16, dataSize);
    maker->ForgetSectionData(&tree, int(ReadU32(payload + 4) & 0xFFFFu));
    return 1;
}
