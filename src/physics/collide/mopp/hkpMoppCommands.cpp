#include "physics/collide/mopp/hkpMoppCommands.h"

#include <cmath>

#include "physics/base/system/hkError.h"

namespace hkpMopp {

const char* const UNKNOWN_COMMAND_TEXT =
    "Unknown command - This mopp data has been corrupted (check for memory trashing), or an hkpMoppBvTreeShape "
    "has been pointed at invalid mopp data.\n";
const char* const OUT_OF_RANGE_TEXT =
    "Corrupt mopp data - a command, jump or chunk lies outside the code, or the tree nests too deep.\n";

namespace {
// Command sizes by opcode; 0 = invalid. Chunk commands are filtered by the machine's support.
struct SizeTable {
    uint8_t size[256];
    constexpr SizeTable() : size{}
    {
        size[0x00] = 1;
        for (int i = 0x01; i <= 0x04; ++i) {
            size[i] = 4;
        }
        size[0x05] = 2;
        size[0x06] = 3;
        size[0x07] = 4;
        size[0x09] = 2;
        size[0x0A] = 3;
        size[0x0B] = 5;
        size[0x0C] = 3;
        size[0x0D] = 5;
        for (int i = 0x10; i <= 0x1C; ++i) {
            size[i] = 4;
        }
        for (int i = 0x20; i <= 0x22; ++i) {
            size[i] = 3;
        }
        for (int i = 0x23; i <= 0x25; ++i) {
            size[i] = 7;
        }
        for (int i = 0x26; i <= 0x28; ++i) {
            size[i] = 3;
        }
        for (int i = 0x29; i <= 0x2B; ++i) {
            size[i] = 7;
        }
        for (int i = 0x30; i <= 0x4F; ++i) {
            size[i] = 1;
        }
        size[0x50] = 2;
        size[0x51] = 3;
        size[0x52] = 4;
        size[0x53] = 5;
        for (int i = 0; i < 4; ++i) {
            size[0x60 + i] = 2;
            size[0x64 + i] = 3;
            size[0x68 + i] = 5;
        }
    }
};
constexpr SizeTable g_sizes;

const Diagonal g_diagonals[10] = {
    {{0, 1, 1}, 2, 0},     // y + z
    {{0, 1, -1}, 2, -255}, // y - z
    {{1, 0, 1}, 2, 0},     // x + z
    {{1, 0, -1}, 2, -255}, // x - z
    {{1, 1, 0}, 2, 0},     // x + y
    {{1, -1, 0}, 2, -255}, // x - y
    {{1, 1, 1}, 3, 0},     // x + y + z
    {{1, 1, -1}, 3, -255}, // x + y - z
    {{1, -1, 1}, 3, -255}, // x - y + z
    {{1, -1, -1}, 3, -510} // x - y - z
};
} // namespace

int commandSize(uint8_t op, bool chunkSupport)
{
    if (!chunkSupport && (op == CMD_GOTO_CHUNK || op == CMD_CHUNK_HEADER)) {
        return 0;
    }
    return g_sizes.size[op];
}

const Diagonal& diagonal(uint8_t op)
{
    return g_diagonals[op - CMD_SPLIT_YZ];
}

int32_t roundClamped(float v)
{
    if (!(v == v)) {
        return 0;
    }
    const float limit = 1073741824.0f;
    v = v < -limit ? -limit : v > limit ? limit : v;
    return int32_t(std::nearbyint(v));
}

WalkGuard::WalkGuard(const hkpMoppCode* code, bool chunkSupport)
    : m_begin(code->m_data.begin()),
      m_end(code->m_data.begin() + code->m_data.getSize()),
      m_budget(int64_t(code->m_data.getSize()) * 4 + 256),
      m_chunkMask(code->isChunked() ? 0xFFFFFFFFu : 0u),
      m_chunkSupport(chunkSupport),
      m_stopped(false)
{
}

void WalkGuard::fail(const char* text)
{
    if (!m_stopped) {
        m_stopped = true;
        hkError::report(hkError::MESSAGE_ERROR, ERROR_ID, text, __FILE__, __LINE__);
    }
}

int WalkGuard::fetch(const uint8_t* p)
{
    if (m_stopped) {
        return -1;
    }
    if (!p || p < m_begin || p >= m_end || --m_budget < 0) {
        fail(OUT_OF_RANGE_TEXT);
        return -1;
    }
    const int size = commandSize(*p, m_chunkSupport);
    if (size == 0) {
        fail(UNKNOWN_COMMAND_TEXT);
        return -1;
    }
    if (m_end - p < size) {
        fail(OUT_OF_RANGE_TEXT);
        return -1;
    }
    return *p;
}

const uint8_t* WalkGuard::target(const uint8_t* next, uint32_t d)
{
    if (next < m_begin || next > m_end || uint64_t(m_end - next) <= d) {
        fail(OUT_OF_RANGE_TEXT);
        return nullptr;
    }
    return next + d;
}

const uint8_t* WalkGuard::chunk(const uint8_t* from, uint32_t k)
{
    const uint64_t at = uint64_t(k) * hkpMoppCode::CHUNK_SIZE;
    if (at >= uint64_t(m_end - m_begin) || at <= uint64_t(from - m_begin)) {
        fail(OUT_OF_RANGE_TEXT);
        return nullptr;
    }
    return m_begin + at;
}

bool WalkGuard::enter(int depth)
{
    if (depth > MAX_DEPTH) {
        fail(OUT_OF_RANGE_TEXT);
        return false;
    }
    return !m_stopped;
}

bool WalkGuard::rescale(int levelShift, int n)
{
    if (levelShift + n > 16) {
        fail(OUT_OF_RANGE_TEXT);
        return false;
    }
    return true;
}

} // namespace hkpMopp
