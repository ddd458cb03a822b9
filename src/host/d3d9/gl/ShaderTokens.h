#pragma once
// The numbers of Direct3D 9 shader byte code that the translator reads and the assembler writes:
// opcodes with their names and operand counts, register types, modifiers, comparisons and the
// bits of instruction, parameter and declaration tokens.
//
// Instruction token: opcode in bits 0-15, controls in 16-23 (a comparison in 16-18; texld's
// project 16 and bias 17), the count of following tokens in 24-27 (shader model 2 and later),
// predicated 28. Parameter token (bit 31 set): register number 0-10, register type in 28-30 and
// 11-12, relative addressing 13; a destination has its write mask in 16-19, modifiers in 20-23 and
// a shift in 24-27; a source its swizzle in 16-23 (two bits per component, x first) and modifier in
// 24-27. A relative source or destination of model 2 and later is followed by its address token
// (a0 or aL, the component in the swizzle's x). Declaration token: usage 0-4, usage index 16-19,
// sampler texture type 27-30, bit 31 set. Comment: opcode 0xFFFE with its length in words in 16-30.
#include <cstdint>

namespace host::d3d9::gl::shadertokens {

enum : uint32_t {
    kOpNop = 0, kOpMov = 1, kOpAdd = 2, kOpSub = 3, kOpMad = 4, kOpMul = 5, kOpRcp = 6, kOpRsq = 7,
    kOpDp3 = 8, kOpDp4 = 9, kOpMin = 10, kOpMax = 11, kOpSlt = 12, kOpSge = 13, kOpExp = 14, kOpLog = 15,
    kOpLit = 16, kOpDst = 17, kOpLrp = 18, kOpFrc = 19, kOpM4x4 = 20, kOpM4x3 = 21, kOpM3x4 = 22,
    kOpM3x3 = 23, kOpM3x2 = 24, kOpCall = 25, kOpCallNz = 26, kOpLoop = 27, kOpRet = 28, kOpEndLoop = 29,
    kOpLabel = 30, kOpDcl = 31, kOpPow = 32, kOpCrs = 33, kOpSgn = 34, kOpAbs = 35, kOpNrm = 36,
    kOpSinCos = 37, kOpRep = 38, kOpEndRep = 39, kOpIf = 40, kOpIfc = 41, kOpElse = 42, kOpEndIf = 43,
    kOpBreak = 44, kOpBreakC = 45, kOpMova = 46, kOpDefB = 47, kOpDefI = 48,
    kOpTexKill = 65, kOpTex = 66, kOpExpP = 78, kOpLogP = 79, kOpCnd = 80, kOpDef = 81, kOpCmp = 88,
    kOpDp2Add = 90, kOpDsx = 91, kOpDsy = 92, kOpTexLdd = 93, kOpSetp = 94, kOpTexLdl = 95, kOpBreakP = 96,
    kOpComment = 0xFFFE, kOpEnd = 0xFFFF,
};
constexpr uint32_t kEndToken = 0x0000FFFFu;

enum : uint32_t {
    kRegTemp = 0, kRegInput = 1, kRegConst = 2, kRegAddr = 3 /* a0 in a vertex shader, t# in a pixel shader */,
    kRegRastOut = 4, kRegAttrOut = 5, kRegOutput = 6 /* oT# below vs_3_0, o# in vs_3_0 */, kRegConstInt = 7,
    kRegColorOut = 8, kRegDepthOut = 9, kRegSampler = 10, kRegConst2 = 11, kRegConst3 = 12, kRegConst4 = 13,
    kRegConstBool = 14, kRegLoop = 15, kRegTempFloat16 = 16, kRegMisc = 17, kRegLabel = 18, kRegPredicate = 19,
};

enum : uint32_t {
    kModNone = 0, kModNeg = 1, kModBias = 2, kModBiasNeg = 3, kModSign = 4, kModSignNeg = 5, kModComp = 6,
    kModX2 = 7, kModX2Neg = 8, kModDz = 9, kModDw = 10, kModAbs = 11, kModAbsNeg = 12, kModNot = 13,
};
enum : uint32_t { kDstSaturate = 1, kDstPartialPrecision = 2, kDstCentroid = 4 };
enum : uint32_t { kCompareGT = 1, kCompareEQ = 2, kCompareGE = 3, kCompareLT = 4, kCompareNE = 5, kCompareLE = 6 };
enum : uint32_t { kSampler2D = 2, kSamplerCube = 3, kSamplerVolume = 4 };

constexpr uint32_t kSwizzleIdentity = 0xE4;
constexpr uint32_t kRelativeBit = 1u << 13;
constexpr uint32_t kPredicatedBit = 1u << 28;
constexpr uint32_t kTexLdProject = 1u << 16;
constexpr uint32_t kTexLdBias = 2u << 16;

constexpr uint32_t RegisterType(uint32_t token) { return ((token >> 28) & 7) | ((token >> 8) & 0x18); }
constexpr uint32_t RegisterBits(uint32_t type) { return ((type & 7) << 28) | ((type & 0x18) << 8); }

struct OpInfo {
    uint32_t op;
    const char* name;
    int dst;  // destination operands
    int src;  // source operands (the least; sincos and sgn of model 2 take two more)
};
// The instructions the translator and assembler know; null for others.
const OpInfo* FindOp(uint32_t op);
const OpInfo* FindOpByName(const char* name);

} // namespace host::d3d9::gl::shadertokens
