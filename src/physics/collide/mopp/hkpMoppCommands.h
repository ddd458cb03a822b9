#pragma once
// The MOPP command set and what every machine shares while it walks a code: checked reads of
// commands and operands, the per-query failure report, and the limits that keep a corrupt code
// from running away (nesting depth, total commands).
//
// A command is one opcode byte and its operands; multi-byte operands are big-endian. Offsets
// count forward from the byte after the command ("next").
#include <cstdint>

#include "physics/collide/mopp/hkpMoppCode.h"

enum MoppCommand : uint8_t {
    CMD_END = 0x00,
    CMD_RESCALE_1 = 0x01,
    CMD_RESCALE_2 = 0x02,
    CMD_RESCALE_3 = 0x03,
    CMD_RESCALE_4 = 0x04,
    CMD_JUMP_8 = 0x05,
    CMD_JUMP_16 = 0x06,
    CMD_JUMP_24 = 0x07,
    CMD_ADD_TERMINAL_BASE_8 = 0x09,
    CMD_ADD_TERMINAL_BASE_16 = 0x0A,
    CMD_SET_TERMINAL_BASE_32 = 0x0B,
    CMD_GOTO_CHUNK = 0x0C,
    CMD_CHUNK_HEADER = 0x0D,
    CMD_SPLIT_X = 0x10,
    CMD_SPLIT_Y = 0x11,
    CMD_SPLIT_Z = 0x12,
    CMD_SPLIT_YZ = 0x13,
    CMD_SPLIT_Y_MINUS_Z = 0x14,
    CMD_SPLIT_XZ = 0x15,
    CMD_SPLIT_X_MINUS_Z = 0x16,
    CMD_SPLIT_XY = 0x17,
    CMD_SPLIT_X_MINUS_Y = 0x18,
    CMD_SPLIT_XYZ = 0x19,
    CMD_SPLIT_XY_MINUS_Z = 0x1A,
    CMD_SPLIT_X_MINUS_Y_PLUS_Z = 0x1B,
    CMD_SPLIT_X_MINUS_Y_MINUS_Z = 0x1C,
    CMD_PLANE_X = 0x20,
    CMD_PLANE_Y = 0x21,
    CMD_PLANE_Z = 0x22,
    CMD_FAR_SPLIT_X = 0x23,
    CMD_FAR_SPLIT_Y = 0x24,
    CMD_FAR_SPLIT_Z = 0x25,
    CMD_BOUND_X = 0x26,
    CMD_BOUND_Y = 0x27,
    CMD_BOUND_Z = 0x28,
    CMD_BOUND24_X = 0x29,
    CMD_BOUND24_Y = 0x2A,
    CMD_BOUND24_Z = 0x2B,
    CMD_TERMINAL_0 = 0x30,
    CMD_TERMINAL_31 = 0x4F,
    CMD_TERMINAL_8 = 0x50,
    CMD_TERMINAL_16 = 0x51,
    CMD_TERMINAL_24 = 0x52,
    CMD_TERMINAL_32 = 0x53,
    CMD_PROPERTY_8 = 0x60,
    CMD_PROPERTY_16 = 0x64,
    CMD_PROPERTY_32 = 0x68,
};

// A walk's command switch is compiled as a tree of compares rather than one indirect jump
// through a table: the commands a query meets follow no pattern the processor's indirect-branch
// prediction learns (about half of the table jumps were mispredicted), while the compares on the
// opcode's value are predicted far better. Only how the switch is lowered changes (g++; clang
// keeps its own lowering).
#if defined(__GNUC__) && !defined(__clang__)
#define NR_MOPP_WALK_DISPATCH __attribute__((optimize("no-jump-tables")))
#else
#define NR_MOPP_WALK_DISPATCH
#endif

namespace hkpMopp {

// The error id of a corrupt code, and the report text of an opcode a machine does not accept.
constexpr int ERROR_ID = 0x1298FEDD;
extern const char* const UNKNOWN_COMMAND_TEXT;
extern const char* const OUT_OF_RANGE_TEXT;

// Two-child nodes nest at most this deep on one path; deeper code is taken as corrupt.
constexpr int MAX_DEPTH = 256;

// Size in bytes of the command of opcode op, 0 when op is not a command. Without chunk support
// CMD_GOTO_CHUNK and CMD_CHUNK_HEADER count as invalid.
extern const uint8_t g_commandSizes[256];
inline int commandSize(uint8_t op, bool chunkSupport)
{
    if (!chunkSupport && (op == CMD_GOTO_CHUNK || op == CMD_CHUNK_HEADER)) {
        return 0;
    }
    return g_commandSizes[op];
}

// One of the diagonal directions 0x13..0x1C: the coefficients of x, y, z (+1, -1 or 0), the plane
// factor (2 or 3) and the plane offset (0, -255 or -510): plane value = factor * b + offset.
struct Diagonal {
    int c[3];
    int factor;
    int offset;
};
const Diagonal& diagonal(uint8_t op);

inline uint32_t u16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
inline uint32_t u24(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }
inline uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The guard of one query: every command, jump and chunk the walk takes is checked against the
// code's data; the first fault is reported (id ERROR_ID) and stops the whole query, keeping what
// it found so far.
class WalkGuard {
public:
    static constexpr bool CHECKED = true;

    WalkGuard(const hkpMoppCode* code, bool chunkSupport);

    const uint8_t* begin() const { return m_begin; }
    bool stopped() const { return m_stopped; }
    void stop()
    {
        m_stopped = true;
        m_budget = STOPPED_BUDGET;
    }
    uint32_t chunkMask() const { return m_chunkMask; }

    // The opcode at p when a whole command the machine accepts lies there (and the command budget
    // is not used up); otherwise reports, stops and returns -1. A stopped walk has a negative
    // budget, so one test covers both; a null or earlier p is far past the data as an offset.
    int fetch(const uint8_t* p)
    {
        const uint64_t at = offsetOf(p);
        if (at < m_length && --m_budget >= 0) {
            const uint64_t size = m_sizes[*p];
            if (size - 1u < m_length - at) { // 1 <= size <= the bytes from p on
                return *p;
            }
        }
        return fetchFailed(p);
    }
    // next + d when that is a command position inside the data; otherwise reports, stops, null.
    const uint8_t* target(const uint8_t* next, uint32_t d)
    {
        const uint64_t at = offsetOf(next);
        if (at <= m_length && m_length - at > d) {
            return next + d;
        }
        fail(OUT_OF_RANGE_TEXT);
        return nullptr;
    }
    // The first byte of chunk k when it lies inside the data and after the jump at from (chunk
    // jumps only go forward, so no walk can loop); otherwise reports, stops, null.
    const uint8_t* chunk(const uint8_t* from, uint32_t k);
    // Whether a recursion to depth is allowed; reports and stops when it is not.
    bool enter(int depth)
    {
        if (depth > MAX_DEPTH) {
            fail(OUT_OF_RANGE_TEXT);
            return false;
        }
        return !m_stopped;
    }
    // Whether a rescale by n keeps the level shift within 16; reports and stops when not.
    bool rescale(int levelShift, int n);
    // The key of terminal t: (chunkMask & (chunkId << 8)) | (t + terminalBase).
    uint32_t key(uint32_t t, uint32_t terminalBase, uint32_t chunkId) const
    {
        return (m_chunkMask & (chunkId << 8)) | (t + terminalBase);
    }

private:
    // Far below any budget a walk can count down to.
    static constexpr int64_t STOPPED_BUDGET = INT64_MIN / 2;

    uint64_t offsetOf(const uint8_t* p) const { return uint64_t(uintptr_t(p) - uintptr_t(m_begin)); }
    void fail(const char* text);
    int fetchFailed(const uint8_t* p);

    const uint8_t* m_begin;
    uint64_t m_length;
    const uint8_t* m_sizes; // command sizes by opcode as this walk accepts them
    int64_t m_budget;
    uint32_t m_chunkMask;
    bool m_chunkSupport;
    bool m_stopped;
};

// The guard of a query on a code whose walks verifyCode proved sound (hkpMoppCode::verifyWalks):
// no command, target, chunk, rescale or nesting level such a walk can meet is out of bounds and
// no walk reads more commands than a checked walk's budget, so every check answers "sound" and
// the walk is the checked walk without its tests.
class VerifiedWalk {
public:
    static constexpr bool CHECKED = false;

    explicit VerifiedWalk(const hkpMoppCode* code)
        : m_begin(code->m_data.begin()), m_chunkMask(code->isChunked() ? 0xFFFFFFFFu : 0u)
    {
    }

    const uint8_t* begin() const { return m_begin; }
    static constexpr bool stopped() { return false; }
    uint32_t chunkMask() const { return m_chunkMask; }
    static int fetch(const uint8_t* p) { return *p; }
    static const uint8_t* target(const uint8_t* next, uint32_t d) { return next + d; }
    const uint8_t* chunk(const uint8_t*, uint32_t k) const { return m_begin + size_t(k) * hkpMoppCode::CHUNK_SIZE; }
    static constexpr bool enter(int) { return true; }
    static constexpr bool rescale(int, int) { return true; }
    uint32_t key(uint32_t t, uint32_t terminalBase, uint32_t chunkId) const
    {
        return (m_chunkMask & (chunkId << 8)) | (t + terminalBase);
    }

private:
    const uint8_t* m_begin;
    uint32_t m_chunkMask;
};

// Whether a target the guard G gave is lost (null: the walk stopped); never for a verified walk.
template <class G>
inline bool lost(const uint8_t* p)
{
    return G::CHECKED && p == nullptr;
}

// Runs walk(guard) once: with a VerifiedWalk when the code is verified for walks of this chunk
// support, with a checked WalkGuard otherwise. True when the walk stopped at a fault.
template <class Walk>
inline bool walkCode(const hkpMoppCode* code, bool chunkSupport, Walk&& walk)
{
    if (code->walksVerified(chunkSupport)) {
        VerifiedWalk verified(code);
        walk(verified);
        return false;
    }
    WalkGuard guard(code, chunkSupport);
    walk(guard);
    return guard.stopped();
}

// Proves that no checked walk of the code as it is can fault, whatever its query: every command
// reachable from the start (both children of every node, so every path any query can take) is a
// whole command inside the data, every jump and child target lies inside it, every chunk jump
// goes forward to a chunk inside it, no path rescales beyond a level shift of 16, none nests
// more than MAX_DEPTH two-child nodes (counting either child, as the ray walks may recurse into
// either) and all paths together read at most the commands a checked walk's budget allows.
// Returns the hkpMoppCode::VerifiedWalks that hold (0 when the code is unsound: its queries then
// keep their checks and report the fault they meet). Nothing is reported; the work is bounded by
// the budget.
uint8_t verifyCode(const hkpMoppCode* code);

// The terminal id of terminal command op at p (0x30..0x53).
inline uint32_t terminalId(uint8_t op, const uint8_t* p)
{
    switch (op) {
    case CMD_TERMINAL_8: return p[1];
    case CMD_TERMINAL_16: return u16(p + 1);
    case CMD_TERMINAL_24: return u24(p + 1);
    case CMD_TERMINAL_32: return u32(p + 1);
    default: return uint32_t(op - CMD_TERMINAL_0);
    }
}

// The property value and slot of property command op at p (0x60..0x6B).
inline uint32_t propertyValue(uint8_t op, const uint8_t* p)
{
    return op < CMD_PROPERTY_16 ? p[1] : op < CMD_PROPERTY_32 ? u16(p + 1) : u32(p + 1);
}
inline int propertySlot(uint8_t op) { return (op - CMD_PROPERTY_8) & 3; }

// Rounds v to the nearest integer, clamped to +-2^30 (NaN gives 0), so a query far outside the
// code (or malformed) never overflows the integer arithmetic.
int32_t roundClamped(float v);

} // namespace hkpMopp

namespace hkpMopp {

// Resolves the two children of a node. first is the child walked by recursion when both are
// reached (null otherwise); p is where the walk goes on. dFirst and dSecond are the children's
// offsets from next. False when neither child is reached or a target is outside the code.
template <class Guard>
inline bool pickChildren(Guard& g, bool first, bool second, const uint8_t* next, uint32_t dFirst, uint32_t dSecond,
                         const uint8_t*& recurse, const uint8_t*& p)
{
    recurse = nullptr;
    if (first && second) {
        recurse = g.target(next, dFirst);
        p = g.target(next, dSecond);
        return !lost<Guard>(recurse) && !lost<Guard>(p);
    }
    if (first || second) {
        p = g.target(next, first ? dFirst : dSecond);
        return !lost<Guard>(p);
    }
    return false;
}

} // namespace hkpMopp
