/*
 * Appends commands to one growing byte vector and leaves zeros where a forward offset belongs,
 * because its target is not known yet. Each such gap is noted as a fixup holding its place, its
 * width, the position it counts from and its label. bind gives labels their positions, in any
 * order relative to their uses, and finish patches the offsets into a copy of the bytes. Operands
 * of more than one byte are written high byte first.
 */
#include "tools/mopp/MoppAssembler.h"

#include <cstring>

#include "physics/collide/mopp/hkpMoppCommands.h"

// A label is an index into m_labels; -1 marks it unbound until bind stores a position.
MoppAssembler::Label MoppAssembler::newLabel()
{
    m_labels.push_back(-1);
    return Label(m_labels.size() - 1);
}

// Binding a label again moves it, also for commands already written, since offsets are worked out
// only in finish.
void MoppAssembler::bind(Label label)
{
    m_labels[size_t(label)] = position();
}

// Bits above the given width are dropped without notice: put(0x12345, 2) writes 0x23 0x45.
void MoppAssembler::put(uint32_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i) {
        m_bytes.push_back(uint8_t(v >> (8 * i)));
    }
}

void MoppAssembler::offsetTo(Label label, int bytes, int next)
{
    // The fixup must be recorded before put, while position() still names the first operand byte.
    m_fixups.push_back({position(), bytes, next, label});
    put(0, bytes);
}

void MoppAssembler::end()
{
    m_bytes.push_back(CMD_END);
}

void MoppAssembler::rescale(int n, uint8_t ox, uint8_t oy, uint8_t oz)
{
    m_bytes.insert(m_bytes.end(), {uint8_t(n), ox, oy, oz});
}

void MoppAssembler::jump(int bits, Label to)
{
    const int bytes = bits / 8;
    // Relies on the three jump opcodes being consecutive: 24 bits give 3 bytes and so CMD_JUMP_8 +
    // 2. The opcode is already written when the next line takes position(), so the offset counts
    // from the end of the command.
    m_bytes.push_back(uint8_t(CMD_JUMP_8 + bytes - 1));
    offsetTo(to, bytes, position() + bytes);
}

void MoppAssembler::addTerminalBase(int bits, uint32_t v)
{
    m_bytes.push_back(bits == 8 ? CMD_ADD_TERMINAL_BASE_8 : CMD_ADD_TERMINAL_BASE_16);
    put(v, bits / 8);
}

void MoppAssembler::setTerminalBase(uint32_t v)
{
    m_bytes.push_back(CMD_SET_TERMINAL_BASE_32);
    put(v, 4);
}

void MoppAssembler::gotoChunk(uint16_t k)
{
    m_bytes.push_back(CMD_GOTO_CHUNK);
    put(k, 2);
}

void MoppAssembler::chunkHeader(uint32_t ignored)
{
    m_bytes.push_back(CMD_CHUNK_HEADER);
    put(ignored, 4);
}

void MoppAssembler::split(uint8_t op, uint8_t hi, uint8_t lo, Label right)
{
    m_bytes.insert(m_bytes.end(), {op, hi, lo});
    offsetTo(right, 1, position() + 1);
}

void MoppAssembler::plane(int axis, uint8_t p, Label right)
{
    m_bytes.insert(m_bytes.end(), {uint8_t(CMD_PLANE_X + axis), p});
    offsetTo(right, 1, position() + 1);
}

void MoppAssembler::farSplit(int axis, uint8_t hi, uint8_t lo, Label left, Label right)
{
    m_bytes.insert(m_bytes.end(), {uint8_t(CMD_FAR_SPLIT_X + axis), hi, lo});
    // Taken once, before the first offsetTo moves the position: both 2-byte offsets count from the
    // end of the whole command.
    const int next = position() + 4;
    offsetTo(left, 2, next);
    offsetTo(right, 2, next);
}

void MoppAssembler::bound(int axis, uint8_t lo, uint8_t hi)
{
    m_bytes.insert(m_bytes.end(), {uint8_t(CMD_BOUND_X + axis), lo, hi});
}

void MoppAssembler::bound24(int axis, uint32_t lo, uint32_t hi)
{
    m_bytes.push_back(uint8_t(CMD_BOUND24_X + axis));
    put(lo, 3);
    put(hi, 3);
}

// Id 31 fits in the opcode itself, 32 needs one operand byte and 0x100 needs two.
void MoppAssembler::terminal(uint32_t t)
{
    terminalSized(t < 32 ? 0 : t < 0x100 ? 1 : t < 0x10000 ? 2 : t < 0x1000000 ? 3 : 4, t);
}

void MoppAssembler::terminalSized(int bytes, uint32_t t)
{
    if (bytes == 0) {
        m_bytes.push_back(uint8_t(CMD_TERMINAL_0 + t));
        return;
    }
    m_bytes.push_back(uint8_t(CMD_TERMINAL_8 + bytes - 1));
    put(t, bytes);
}

void MoppAssembler::property(int slot, uint32_t v, int bytes)
{
    // The slot is added to the opcode, and a width other than 1 or 2 takes the 32-bit form.
    const uint8_t base = bytes == 1 ? CMD_PROPERTY_8 : bytes == 2 ? CMD_PROPERTY_16 : CMD_PROPERTY_32;
    m_bytes.push_back(uint8_t(base + slot));
    put(v, bytes);
}

void MoppAssembler::raw(std::initializer_list<uint8_t> bytes)
{
    m_bytes.insert(m_bytes.end(), bytes);
}

// Adds nothing when the size is already a multiple, zero included; 700 bytes grow to 1024.
void MoppAssembler::padToChunk()
{
    while (m_bytes.size() % hkpMoppCode::CHUNK_SIZE != 0) {
        m_bytes.push_back(CMD_END);
    }
}

// Leaves the assembler unchanged, so more code can be added and finish called again. After a false
// return, out holds a partly patched copy. A label that no command uses may stay unbound.
bool MoppAssembler::finish(std::vector<uint8_t>& out, std::string* why) const
{
    out = m_bytes;
    for (const Fixup& f : m_fixups) {
        const int at = m_labels[size_t(f.label)];
        if (at < 0) {
            if (why) {
                *why = "unbound label";
            }
            return false;
        }
        // For a plane command at position 0 the operand is at 2 and next is 3, so a label bound at
        // 10 stores 7. One byte reaches at most 255.
        const int64_t d = int64_t(at) - f.next;
        if (d < 0 || d >= (int64_t(1) << (8 * f.bytes))) {
            if (why) {
                *why = "offset " + std::to_string(d) + " does not fit " + std::to_string(f.bytes) + " byte(s)";
            }
            return false;
        }
        for (int i = 0; i < f.bytes; ++i) {
            out[size_t(f.at + i)] = uint8_t(uint64_t(d) >> (8 * (f.bytes - 1 - i)));
        }
    }
    return true;
}

// The reason for a failure is not passed on; call finish to get its text.
hkpMoppCode* MoppAssembler::makeCode(const hkVector4& offset, hkpMoppCode::BuildType type) const
{
    std::vector<uint8_t> bytes;
    if (!finish(bytes)) {
        return nullptr;
    }
    return makeMoppCode(bytes, offset, type);
}

hkpMoppCode* makeMoppCode(const std::vector<uint8_t>& bytes, const hkVector4& offset, hkpMoppCode::BuildType type)
{
    hkpMoppCode* code = hkCreateObject<hkpMoppCode>();
    if (!code) {
        return nullptr;
    }
    code->m_info.m_offset = offset;
    code->m_buildType = type;
    code->m_data.setSize(int(bytes.size()));
    // An empty vector may return a null data(), which memcpy must not be given.
    if (!bytes.empty()) {
        std::memcpy(code->m_data.begin(), bytes.data(), bytes.size());
    }
    // Called last, when the bytes, offset and build type are in place.
    code->verifyWalks();
    return code;
}
