#pragma once
// Writes MOPP byte code command by command, for tests and tools: every opcode of the command set,
// forward offsets given as labels (resolved by finish), chunk padding, and raw bytes for invalid
// code. The result can be wrapped in an hkpMoppCode with a given origin and scale.
#include <cstdint>
#include <string>
#include <vector>

#include "physics/collide/mopp/hkpMoppCode.h"

class MoppAssembler {
public:
    using Label = int;

    Label newLabel();
    // The label stands for the current position.
    void bind(Label label);
    int position() const { return int(m_bytes.size()); }

    void end();
    void rescale(int n, uint8_t ox, uint8_t oy, uint8_t oz);
    // Jumps of 8, 16 or 24 bits to the label.
    void jump(int bits, Label to);
    void addTerminalBase(int bits, uint32_t v); // 8 or 16
    void setTerminalBase(uint32_t v);
    void gotoChunk(uint16_t k);
    void chunkHeader(uint32_t ignored = 0);
    // Two-plane split (opcode 0x10..0x1C): left child follows, right child at the label.
    void split(uint8_t op, uint8_t hi, uint8_t lo, Label right);
    // One-plane node on axis (0..2): left child follows, right child at the label.
    void plane(int axis, uint8_t p, Label right);
    void farSplit(int axis, uint8_t hi, uint8_t lo, Label left, Label right);
    void bound(int axis, uint8_t lo, uint8_t hi);
    void bound24(int axis, uint32_t lo, uint32_t hi);
    // The shortest terminal command for id t.
    void terminal(uint32_t t);
    // A terminal of the given operand width in bytes (0: CMD_TERMINAL_0 + t, t < 32).
    void terminalSized(int bytes, uint32_t t);
    // Property slot (0..3) := v with an operand of 1, 2 or 4 bytes.
    void property(int slot, uint32_t v, int bytes);
    void raw(std::initializer_list<uint8_t> bytes);
    // Fills with CMD_END up to the next multiple of 512 bytes.
    void padToChunk();

    // Resolves every label; false (with why) when a label is unbound, lies behind its command or
    // does not fit its operand.
    bool finish(std::vector<uint8_t>& out, std::string* why = nullptr) const;
    // A code over the finished bytes (owned), origin xyz and scale w; null when finish fails.
    hkpMoppCode* makeCode(const hkVector4& offset,
                          hkpMoppCode::BuildType type = hkpMoppCode::BUILT_WITHOUT_CHUNK_SUBDIVISION) const;

private:
    struct Fixup {
        int at;    // operand position
        int bytes; // operand width
        int next;  // position the offset counts from
        Label label;
    };
    void put(uint32_t v, int bytes);
    void offsetTo(Label label, int bytes, int next);

    std::vector<uint8_t> m_bytes;
    std::vector<int> m_labels;
    std::vector<Fixup> m_fixups;
};

// Wraps bytes in a new code (owned storage) with the given origin and scale.
hkpMoppCode* makeMoppCode(const std::vector<uint8_t>& bytes, const hkVector4& offset,
                          hkpMoppCode::BuildType type = hkpMoppCode::BUILT_WITHOUT_CHUNK_SUBDIVISION);
