// The Direct3D 9 shader byte code to GLSL 3.30 translator: a first pass reads and checks every
// token into instructions, a second writes the declarations, the code of the main program and of
// each label, and the epilogues the device drives by uniforms (ShaderTranslator.h).
#include "host/d3d9/gl/ShaderTranslator.h"

#include "host/d3d9/gl/ShaderTokens.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

namespace host::d3d9::gl {

namespace {

using namespace shadertokens;

// The largest finite float as GLSL text. The helper functions return it where the mathematics
// would give infinity, such as the reciprocal of zero.
constexpr const char* kFltMax = "3.402823466e38";

// One operand as read from the byte code. The raw token is kept because swizzle, write mask and
// modifiers are decoded from it only when text is written; num is the 11-bit register number, 0 to
// 2047, not yet checked against the register file.
struct Param {
    uint32_t token = 0;
    uint32_t type = 0;
    uint32_t num = 0;
    bool relative = false;
    uint32_t relToken = 0;     // the address token (sm2+), 0 for vs_1_x's implicit a0.x
    bool relImplicit = false;
    size_t offset = 0;
};

// One parsed instruction. offset is its index in the token array and serves error messages.
// literal holds the raw words of def, defi and defb, to be read as float bits, signed integers or
// a truth value according to op; declToken is set by dcl alone.
struct Instr {
    uint32_t token = 0;
    uint32_t op = 0;
    size_t offset = 0;
    bool hasDst = false;
    Param dst;
    bool predicated = false;
    Param pred;
    std::vector<Param> src;
    uint32_t literal[4] = {0, 0, 0, 0};
    uint32_t declToken = 0;
};

// Links a Direct3D usage and index to one GLSL variable name. Both stages take their names from
// the same table, so a vertex shader and a pixel shader translated separately still link by name.
struct Varying {
    uint32_t usage;
    uint32_t index;
    const char* name;
};
// The vertex epilogue interface declares all of these as outputs, and the vertex main gives all of
// them a value. Position 0 and point size are absent because they go to gl_Position and
// gl_PointSize. A new entry therefore adds an output to all vertex shaders.
constexpr Varying kVaryings[] = {
    {D3DDECLUSAGE_COLOR, 0, "nr_Color0"},       {D3DDECLUSAGE_COLOR, 1, "nr_Color1"},
    {D3DDECLUSAGE_TEXCOORD, 0, "nr_TexCoord0"}, {D3DDECLUSAGE_TEXCOORD, 1, "nr_TexCoord1"},
    {D3DDECLUSAGE_TEXCOORD, 2, "nr_TexCoord2"}, {D3DDECLUSAGE_TEXCOORD, 3, "nr_TexCoord3"},
    {D3DDECLUSAGE_TEXCOORD, 4, "nr_TexCoord4"}, {D3DDECLUSAGE_TEXCOORD, 5, "nr_TexCoord5"},
    {D3DDECLUSAGE_TEXCOORD, 6, "nr_TexCoord6"}, {D3DDECLUSAGE_TEXCOORD, 7, "nr_TexCoord7"},
    {D3DDECLUSAGE_TEXCOORD, 8, "nr_TexCoord8"}, {D3DDECLUSAGE_TEXCOORD, 9, "nr_TexCoord9"},
    {D3DDECLUSAGE_FOG, 0, "nr_Fog"},            {D3DDECLUSAGE_NORMAL, 0, "nr_Normal0"},
    {D3DDECLUSAGE_NORMAL, 1, "nr_Normal1"},     {D3DDECLUSAGE_TANGENT, 0, "nr_Tangent0"},
    {D3DDECLUSAGE_BINORMAL, 0, "nr_Binormal0"}, {D3DDECLUSAGE_BLENDWEIGHT, 0, "nr_BlendWeight0"},
    {D3DDECLUSAGE_BLENDINDICES, 0, "nr_BlendIndices0"}, {D3DDECLUSAGE_DEPTH, 0, "nr_Depth0"},
    {D3DDECLUSAGE_SAMPLE, 0, "nr_Sample0"},     {D3DDECLUSAGE_POSITION, 1, "nr_Position1"},
};

// Returns null for a semantic with no entry; Declare refuses those, so the later writers can use
// the result without a test.
const char* VaryingName(uint32_t usage, uint32_t index) {
    for (const Varying& v : kVaryings)
        if (v.usage == usage && v.index == index) return v.name;
    return nullptr;
}

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
    // Output is cut at 511 characters. Keep expression text out of the arguments, since nested
    // operands can grow long, and join it with + as the callers do.
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

// Turns the bits of a def constant into GLSL text that reads back as the same float; nine
// significant digits are enough for that.
std::string FloatLiteral(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    // printf would write inf or nan, which GLSL cannot read, so such values are rebuilt from their
    // bits.
    if (!std::isfinite(f)) return Format("uintBitsToFloat(0x%08Xu)", unsigned(bits));
    std::string s = Format("%.9g", double(f));
    // Without a point or exponent the text would be an integer literal: 1.0f prints as "1" and
    // becomes "1.0".
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
}

// Bit 0 is x and bit 3 is w, so 5 gives ".xz". Masks 0 and 15 both give no suffix, so a caller has
// to deal with an empty mask before it asks for the text.
const char* MaskText(uint32_t mask) {
    static const char* const kMasks[16] = {"",    ".x",   ".y",   ".xy",   ".z",   ".xz",   ".yz",   ".xyz",
                                           ".w",  ".xw",  ".yw",  ".xyw",  ".zw",  ".xzw",  ".yzw",  ""};
    return kMasks[mask & 15];
}

// Two bits choose each component, lowest pair first: 0x1B gives ".wzyx" and 0x00 gives ".xxxx".
// The identity 0xE4 gives nothing, which keeps the generated source short.
std::string SwizzleText(uint32_t swizzle) {
    if (swizzle == kSwizzleIdentity) return "";
    static const char kComp[4] = {'x', 'y', 'z', 'w'};
    std::string s = ".";
    for (int i = 0; i < 4; ++i) s += kComp[(swizzle >> (2 * i)) & 3];
    return s;
}

// For scalar tests in if and break. The unused codes 0 and 7 give null, which callers report as an
// unknown comparison.
const char* CompareOperator(uint32_t compare) {
    switch (compare) {
    case kCompareGT: return ">";
    case kCompareEQ: return "==";
    case kCompareGE: return ">=";
    case kCompareLT: return "<";
    case kCompareNE: return "!=";
    case kCompareLE: return "<=";
    default: return nullptr;
    }
}
// The component-wise form for setp: GLSL's relational operators do not compare vectors by
// component, but these functions return a bvec.
const char* CompareFunction(uint32_t compare) {
    switch (compare) {
    case kCompareGT: return "greaterThan";
    case kCompareEQ: return "equal";
    case kCompareGE: return "greaterThanEqual";
    case kCompareLT: return "lessThan";
    case kCompareNE: return "notEqual";
    case kCompareLE: return "lessThanEqual";
    default: return nullptr;
    }
}

// A declared semantic bound to a register and some of its components. It describes vs_3_0 outputs
// and ps_3_0 inputs alike.
struct OutputDecl {
    uint32_t reg, usage, index, mask;
};

// Translates one shader and is used once, because its tables are never reset. Parse fills mCode.
// Emit then goes over mCode twice, first to collect declarations and then to write body lines into
// mBody. While those lines are made, the sets and flags below record which registers and helpers
// were used, and WriteSource reads them to declare just those ahead of the body.
class Translator {
public:
    Translator(const DWORD* tokens, size_t count) : mTokens(tokens), mCount(count) {}

    // On failure only error is set and out keeps its old content; on success error is left as it
    // was.
    bool Run(GlslShader& out, std::string& error) {
        if (!Parse() || !Emit()) {
            error = mError;
            return false;
        }
        mOut.source = std::move(mSource);
        out = std::move(mOut);
        return true;
    }

private:
    // ---- errors ----
    bool Fail(const std::string& text) {
        // The first message is kept, so a general failure reported further up cannot hide the
        // precise one. The false result lets callers write "return Fail(...)".
        if (mError.empty()) mError = text;
        return false;
    }
    bool FailAt(const Instr& in, const std::string& text) {
        return Fail(ShaderOpcodeName(in.token) + " at token " + std::to_string(in.offset) + ": " + text);
    }

    // ---- the first pass ----
    bool Parse() {
        // Reads the version token, then splits the rest into instructions. Nothing is written
        // here, so all later steps may assume that operands lie inside the token array.
        if (!mTokens || mCount == 0) return Fail("empty shader: no version token");
        uint32_t v = mTokens[0];
        // The high word names the stage and the low word the model: 0xFFFE0300 is vs_3_0 and
        // 0xFFFF0200 is ps_2_0.
        mVertex = (v & 0xFFFF0000u) == 0xFFFE0000u;
        bool pixel = (v & 0xFFFF0000u) == 0xFFFF0000u;
        mMajor = (v >> 8) & 0xFF;
        mMinor = v & 0xFF;
        if (!mVertex && !pixel) return Fail(Format("token 0 is not a shader version (0x%08X)", unsigned(v)));
        // Vertex shaders may be 1.1, 2.0, 2.1 or 3.0, pixel shaders 2.0, 2.1 or 3.0. Later code
        // relies on this: a major version below 2 implies a vertex shader.
        bool known = mVertex ? ((mMajor == 1 && mMinor == 1) || (mMajor == 2 && mMinor <= 1) || (mMajor == 3 && mMinor == 0))
                             : ((mMajor == 2 && mMinor <= 1) || (mMajor == 3 && mMinor == 0));
        if (!known)
            return Fail(Format("%s_%u_%u is not a shader model this translator takes", mVertex ? "vs" : "ps",
                               unsigned(mMajor), unsigned(mMinor)));
        mOut.stage = mVertex ? ShaderStage::Vertex : ShaderStage::Pixel;
        mOut.version = v;
        mOut.major = mMajor;
        mOut.minor = mMinor;
        size_t at = 1;
        bool ended = false;
        while (at < mCount) {
            uint32_t t = mTokens[at];
            // The whole word is compared, and words after the end token are not looked at.
            if (t == kEndToken) {
                ended = true;
                break;
            }
            uint32_t op = t & 0xFFFF;
            if (op == kOpComment) {
                // Comments are skipped by their length, since their payload may look like any
                // token, the end token included. The bound is written as a subtraction that cannot
                // wrap, because at is below mCount here.
                size_t length = (t >> 16) & 0x7FFF;
                if (length > mCount - at - 1)
                    return Fail("comment at token " + std::to_string(at) + ": runs past the end of the shader");
                at += 1 + length;
                continue;
            }
            Instr in;
            in.token = t;
            in.op = op;
            in.offset = at;
            if (t & 0x80000000u)
                return FailAt(in, "a parameter token where an instruction was expected");
            const OpInfo* info = FindOp(op);
            if (!info) return Fail(Format("unknown opcode 0x%04X at token %zu", unsigned(op), at));
            size_t length;
            // From model 2 on, the instruction token carries the number of words that follow.
            // Model 1 leaves it out, so the length comes from the operand table, with the
            // declaring instructions as exceptions: dcl has a usage word and a register, def a
            // register and four values.
            if (mMajor >= 2) {
                length = (t >> 24) & 0xF;
            } else {
                if (op == kOpDcl) length = 2;
                else if (op == kOpDef || op == kOpDefI) length = 5;
                else if (op == kOpDefB) length = 2;
                else length = size_t(info->dst + info->src);
            }
            if (length > mCount - at - 1) return FailAt(in, "the instruction runs past the end of the shader");
            if (!ReadOperands(in, *info, at + 1, at + 1 + length)) return false;
            mCode.push_back(std::move(in));
            at += 1 + length;
        }
        // Reaching mCount without an end token means the code was cut short, even if the last
        // instruction was whole.
        if (!ended) return Fail("the shader has no end token");
        return true;
    }

    // Reads one operand and moves at past it. end is the end of the instruction, not of the
    // shader, so a short instruction cannot borrow words from the next one.
    bool ReadParam(Instr& in, size_t& at, size_t end, Param& p) {
        if (at >= end) return FailAt(in, "an operand is missing");
        uint32_t t = mTokens[at];
        if (!(t & 0x80000000u)) return FailAt(in, "an operand token lacks its parameter bit");
        p.token = t;
        p.offset = at;
        p.type = RegisterType(t);
        p.num = t & 0x7FF;
        p.relative = (t & kRelativeBit) != 0;
        ++at;
        if (p.relative) {
            // From model 2 on, a relative operand takes a second word that names its index
            // register. Leaving that word unread would make it pass for the next operand.
            if (mMajor >= 2) {
                if (at >= end) return FailAt(in, "a relative address token is missing");
                p.relToken = mTokens[at++];
                if (!(p.relToken & 0x80000000u)) return FailAt(in, "a relative address token lacks its parameter bit");
            } else {
                p.relImplicit = true;
            }
        }
        return true;
    }

    // Operands come in a fixed order: destination, predicate, sources, each perhaps with its
    // address word. The declaring instructions are handled first because they hold words that are
    // not parameter tokens.
    bool ReadOperands(Instr& in, const OpInfo& info, size_t at, size_t end) {
        if (in.op == kOpDcl) {
            if (at >= end) return FailAt(in, "the declaration token is missing");
            in.declToken = mTokens[at++];
            in.hasDst = true;
            if (!ReadParam(in, at, end, in.dst)) return false;
            return at == end || FailAt(in, "extra tokens after the declaration");
        }
        if (in.op == kOpDef || in.op == kOpDefI || in.op == kOpDefB) {
            in.hasDst = true;
            if (!ReadParam(in, at, end, in.dst)) return false;
            size_t words = in.op == kOpDefB ? 1 : 4;
            if (end - at != words) return FailAt(in, "the constant's value has the wrong length");
            // These words are plain values, so they skip ReadParam: the float 1.0 is 0x3F800000,
            // which lacks the parameter bit and would be refused there.
            for (size_t i = 0; i < words; ++i) in.literal[i] = mTokens[at + i];
            return true;
        }
        if (info.dst) {
            in.hasDst = true;
            if (!ReadParam(in, at, end, in.dst)) return false;
        }
        // The predicate sits between the destination and the sources; read any later, it would be
        // taken for the first source.
        if (in.token & kPredicatedBit) {
            in.predicated = true;
            if (!ReadParam(in, at, end, in.pred)) return false;
            if (in.pred.type != kRegPredicate) return FailAt(in, "the predicate operand is not p0");
        }
        while (at < end) {
            Param p;
            if (!ReadParam(in, at, end, p)) return false;
            in.src.push_back(p);
        }
        // Model 1 must match the table exactly. Later models may bring more sources than the
        // table's minimum, as sincos does in model 2; the extra ones are parsed but not used when
        // text is written.
        if (mMajor < 2 && int(in.src.size()) != info.src) return FailAt(in, "wrong number of operands");
        if (mMajor >= 2 && int(in.src.size()) < info.src)
            return FailAt(in, Format("needs %d source operands, has %zu", info.src, in.src.size()));
        return true;
    }

    // ---- the second pass ----
    std::string& Line() {
        // Starts a new body line with two spaces for the function plus two for each open block.
        // The reference holds only until the next line is added to mBody.
        mBody.emplace_back(size_t(2 * mIndent + 2), ' ');
        return mBody.back();
    }
    void Put(const std::string& text) { Line() += text; }

    // A register set by def becomes a GLSL constant of its own, so c5 reads as "vc_d5" instead of
    // "vc[5]" and whatever the uniform array holds there has no effect. This needs mFloatDefs
    // complete, hence the separate declaration pass.
    std::string ConstName(uint32_t num) const {
        auto it = mFloatDefs.find(num);
        if (it != mFloatDefs.end()) return Format("%s_d%u", mVertex ? "vc" : "pc", unsigned(num));
        return Format("%s[%u]", mVertex ? "vc" : "pc", unsigned(num));
    }
    std::string IntName(uint32_t num) const {
        if (mIntDefs.count(num)) return Format("%s_d%u", mVertex ? "vi" : "pi", unsigned(num));
        return Format("%s[%u]", mVertex ? "vi" : "pi", unsigned(num));
    }
    std::string BoolName(uint32_t num) const {
        if (mBoolDefs.count(num)) return Format("%s_d%u", mVertex ? "vb" : "pb", unsigned(num));
        return Format("%s[%u]", mVertex ? "vb" : "pb", unsigned(num));
    }

    // The integer index of a relative operand: a0.<c> or the innermost loop's aL, plus the register.
    bool RelativeIndex(const Instr& in, const Param& p, std::string& text) {
        // Model 1 has no address word, and its only index is a0.x. With register number 5 the text
        // is "(a0.x + 5)".
        if (p.relImplicit) {
            if (!mVertex) return FailAt(in, "relative addressing in a pixel shader without an address token");
            mUsesA0 = true;
            text = Format("(a0.x + %u)", unsigned(p.num));
            return true;
        }
        uint32_t type = RegisterType(p.relToken);
        uint32_t comp = (p.relToken >> 16) & 3;
        static const char kComp[4] = {'x', 'y', 'z', 'w'};
        if (type == kRegAddr && mVertex) {
            mUsesA0 = true;
            text = Format("(a0.%c + %u)", kComp[comp], unsigned(p.num));
            return true;
        }
        // Each loop declares its own aL variable under a number, so the innermost open loop
        // decides which name is meant.
        if (type == kRegLoop) {
            if (mLoopsAL.empty()) return FailAt(in, "aL used outside a loop");
            text = Format("(aL%d + %u)", mLoopsAL.back(), unsigned(p.num));
            return true;
        }
        return FailAt(in, "relative addressing by a register other than a0 or aL");
    }

    // The base (unswizzled vec4) text of a source register.
    bool SourceBase(const Instr& in, const Param& p, uint32_t delta, std::string& text) {
        uint32_t num = p.num + delta;
        switch (p.type) {
        case kRegTemp:
            if (num >= 32) return FailAt(in, Format("r%u is out of range", unsigned(num)));
            mTemps.insert(num);
            text = Format("r%u", unsigned(num));
            return true;
        case kRegInput:
            if (mVertex) {
                if (p.relative) return FailAt(in, "relative addressing of a vertex input");
                if (num >= 16) return FailAt(in, Format("v%u is out of range", unsigned(num)));
                // Attributes are declared from the dcl list alone, so an undeclared input would
                // leave an unknown name in the GLSL.
                if (!mVertexInputs.count(num)) return FailAt(in, Format("v%u is read without a dcl", unsigned(num)));
                text = Format("v%u", unsigned(num));
                return true;
            }
            if (mMajor >= 3) {
                if (p.relative) {
                    std::string index;
                    if (!RelativeIndex(in, p, index)) return false;
                    // The index is known only when the shader runs, and reading outside a GLSL
                    // array is undefined, so it is clamped to the ten registers.
                    text = "vIn[clamp(" + index + Format(" + %u, 0, 9)]", unsigned(delta));
                    return true;
                }
                if (num >= 10) return FailAt(in, Format("v%u is out of range", unsigned(num)));
                text = Format("vIn[%u]", unsigned(num));
                return true;
            }
            if (num >= 2) return FailAt(in, Format("v%u is out of range", unsigned(num)));
            // Below model 3, v0 and v1 are the two interpolated colours. The set makes
            // WritePixelInterface declare them and their varyings.
            mPixelColors.insert(num);
            text = Format("v%u", unsigned(num));
            return true;
        case kRegConst: {
            uint32_t limit = mVertex ? 256 : 224;
            if (p.relative) {
                std::string index;
                if (!RelativeIndex(in, p, index)) return false;
                // An indexed constant goes through a generated function, because the index may
                // reach a register set by def, which lives outside the uniform array, or fall
                // outside the array altogether.
                mUsesConstRel = true;
                text = Format("nr_%sRel(", mVertex ? "vc" : "pc") + index + Format(" + %u)", unsigned(delta));
                return true;
            }
            if (num >= limit) return FailAt(in, Format("c%u is out of range", unsigned(num)));
            text = ConstName(num);
            return true;
        }
        // Register type 3 means a0 in a vertex shader and t# in a pixel shader, so the stage has
        // to be tested first.
        case kRegAddr:  // t# in a pixel shader
            if (mVertex) return FailAt(in, "a0 read as a value");
            if (mMajor >= 3) return FailAt(in, "ps_3_0 has no texture coordinate registers");
            if (num >= 8) return FailAt(in, Format("t%u is out of range", unsigned(num)));
            mPixelTexcoords.insert(num);
            text = Format("t%u", unsigned(num));
            return true;
        case kRegMisc:
            if (mVertex) break;
            if (num == 0) {
                mUsesVPos = true;
                text = "nr_vPos";
                return true;
            }
            if (num == 1) {
                mUsesVFace = true;
                text = "nr_vFace";
                return true;
            }
            break;
        default: break;
        }
        return FailAt(in, Format("register type %u cannot be read here", unsigned(p.type)));
    }

    // A source operand as a vec4 expression, swizzled and modified.
    bool Source(const Instr& in, size_t index, std::string& text, uint32_t delta = 0) {
        if (index >= in.src.size()) return FailAt(in, "an operand is missing");
        const Param& p = in.src[index];
        std::string base;
        if (!SourceBase(in, p, delta, base)) return false;
        std::string s = base + SwizzleText((p.token >> 16) & 0xFF);
        switch ((p.token >> 24) & 0xF) {
        case kModNone: text = s; return true;
        case kModNeg: text = "(-" + s + ")"; return true;
        case kModBias: text = "(" + s + " - 0.5)"; return true;
        case kModBiasNeg: text = "(0.5 - " + s + ")"; return true;
        case kModSign: text = "(2.0 * " + s + " - 1.0)"; return true;
        case kModSignNeg: text = "(1.0 - 2.0 * " + s + ")"; return true;
        case kModComp: text = "(1.0 - " + s + ")"; return true;
        case kModX2: text = "(2.0 * " + s + ")"; return true;
        case kModX2Neg: text = "(-2.0 * " + s + ")"; return true;
        // Divides the swizzled value by its own z, so the base appears twice in the text. Source
        // expressions have no side effects, which makes the repetition harmless.
        case kModDz: text = "(" + s + " / " + s + ".z)"; return true;
        case kModDw: text = "(" + s + " / " + s + ".w)"; return true;
        case kModAbs: text = "abs(" + s + ")"; return true;
        case kModAbsNeg: text = "(-abs(" + s + "))"; return true;
        default: return FailAt(in, "a source modifier that does not apply to this operand");
        }
    }

    // A boolean condition from a bool constant or a predicate component.
    bool Condition(const Instr& in, const Param& p, std::string& text) {
        if (p.type == kRegConstBool) {
            if (p.num >= 16) return FailAt(in, Format("b%u is out of range", unsigned(p.num)));
            text = BoolName(p.num);
            return true;
        }
        if (p.type == kRegPredicate) {
            static const char kComp[4] = {'x', 'y', 'z', 'w'};
            uint32_t comp = (p.token >> 16) & 3;
            uint32_t mod = (p.token >> 24) & 0xF;
            if (mod != kModNone && mod != kModNot) return FailAt(in, "a predicate takes only the ! modifier");
            mUsesP0 = true;
            text = Format("%sp0.%c", mod == kModNot ? "!" : "", kComp[comp]);
            return true;
        }
        return FailAt(in, "the condition is neither a bool constant nor p0");
    }

    // The destination's text (without mask); sets kind for a0 / p0.
    enum class DstKind { Float, Address, Predicate };
    // Besides the name, this records what the shader writes: temporaries and outputs to declare,
    // and the fog, point size, depth and render target facts kept in mOut. It must therefore run
    // before WriteSource, and only for real writes.
    bool Destination(const Instr& in, std::string& text, DstKind& kind) {
        const Param& p = in.dst;
        kind = DstKind::Float;
        uint32_t num = p.num;
        // Only the o registers of vs_3_0 may be indexed when written; they are the outputs kept as
        // an array.
        if (p.relative && !(p.type == kRegOutput && mVertex && mMajor >= 3))
            return FailAt(in, "relative addressing of this destination");
        switch (p.type) {
        case kRegTemp:
            if (num >= 32) return FailAt(in, Format("r%u is out of range", unsigned(num)));
            mTemps.insert(num);
            text = Format("r%u", unsigned(num));
            return true;
        case kRegAddr:
            if (!mVertex) break;
            if (num != 0) return FailAt(in, Format("a%u is out of range", unsigned(num)));
            mUsesA0 = true;
            kind = DstKind::Address;
            text = "a0";
            return true;
        case kRegRastOut:
            // vs_3_0 replaced the separate position, fog and point size registers with declared o
            // registers, so these names exist only in models 1 and 2.
            if (!mVertex || mMajor >= 3) break;
            if (num == 0) text = "o_Pos";
            else if (num == 1) { text = "o_Fog"; mOut.writesFog = true; }
            else if (num == 2) { text = "o_Pts"; mOut.writesPointSize = true; }
            else return FailAt(in, "an unknown rasteriser output");
            return true;
        case kRegAttrOut:
            if (!mVertex || mMajor >= 3) break;
            if (num >= 2) return FailAt(in, Format("oD%u is out of range", unsigned(num)));
            mColorOuts.insert(num);
            text = Format("o_D%u", unsigned(num));
            return true;
        // One register type serves two layouts: o0 to o11 of vs_3_0, whose meaning comes from
        // their dcl, and oT0 to oT7 of earlier models, which are texture coordinates.
        case kRegOutput:
            if (!mVertex) break;
            if (mMajor >= 3) {
                if (p.relative) {
                    std::string index;
                    if (!RelativeIndex(in, p, index)) return false;
                    text = "o[clamp(" + index + ", 0, 11)]";
                    return true;
                }
                if (num >= 12) return FailAt(in, Format("o%u is out of range", unsigned(num)));
                text = Format("o[%u]", unsigned(num));
                return true;
            }
            if (num >= 8) return FailAt(in, Format("oT%u is out of range", unsigned(num)));
            mTexOuts.insert(num);
            text = Format("o_T%u", unsigned(num));
            return true;
        case kRegColorOut:
            if (mVertex) break;
            if (num >= 4) return FailAt(in, Format("oC%u is out of range", unsigned(num)));
            // One bit per colour output written; WritePixelInterface declares outputs from these
            // bits.
            mOut.renderTargets |= 1u << num;
            text = Format("oC%u", unsigned(num));
            return true;
        case kRegDepthOut:
            if (mVertex) break;
            if (num != 0) return FailAt(in, "oDepth is out of range");
            mOut.writesDepth = true;
            text = "o_Depth";
            return true;
        case kRegPredicate:
            if (num != 0) return FailAt(in, "p0 is the only predicate register");
            mUsesP0 = true;
            kind = DstKind::Predicate;
            text = "p0";
            return true;
        default: break;
        }
        return FailAt(in, Format("register type %u cannot be written here", unsigned(p.type)));
    }

    // Writes `expr` (a vec4 expression) into the destination with its mask and modifiers.
    bool Store(const Instr& in, const std::string& expr, uint32_t maskLimit = 15) {
        std::string dst;
        DstKind kind;
        if (!Destination(in, dst, kind)) return false;
        // maskLimit drops components the instruction does not define, such as w of a cross
        // product.
        uint32_t mask = ((in.dst.token >> 16) & 15) & maskLimit;
        if (mask == 0) return FailAt(in, "the write mask is empty");
        uint32_t mods = (in.dst.token >> 20) & 0xF;
        uint32_t shift = (in.dst.token >> 24) & 0xF;
        std::string value = expr;
        // The shift is a signed four-bit exponent: 1 multiplies by 2, 2 by 4, while 15 gives 1/2
        // and 14 gives 1/4.
        if (shift) {
            float scale = shift < 8 ? float(1u << shift) : 1.0f / float(1u << (16 - shift));
            value = "(" + value + " * " + Format("%.9g", double(scale)) + ")";
        }
        if (mods & kDstSaturate) value = "clamp(" + value + ", 0.0, 1.0)";
        if (kind == DstKind::Address) {
            // A predicated write is built with mix, which has no integer form in GLSL 3.30, and a0
            // is an ivec4.
            if (in.predicated) return FailAt(in, "a predicated write of a0");
            // mov to a0 in model 1 rounds down, and other writes of a0 round to the nearest
            // integer: 2.7 selects 2 in the first case and 3 in the second.
            bool truncate = mMajor < 2 && in.op == kOpMov;
            value = truncate ? "ivec4(floor(" + value + "))" : "ivec4(floor(" + value + " + 0.5))";
        } else if (kind == DstKind::Predicate) {
            return FailAt(in, "p0 is written only by setp");
        }
        if (in.predicated) {
            std::string cond;
            if (!PredicateVector(in, cond)) return false;
            // With a bvec as its third argument mix selects instead of blending: components whose
            // predicate is false keep their old value.
            value = "mix(" + dst + ", " + value + ", " + cond + ")";
        }
        if (mask == 15) Put(dst + " = " + value + ";");
        else Put(dst + MaskText(mask) + " = (" + value + ")" + MaskText(mask) + ";");
        return true;
    }

    // Gives the predicate as a bvec4, after its swizzle. A replicated swizzle such as p0.xxxx lets
    // one component govern the whole write. Flow instructions reduce the result with any().
    bool PredicateVector(const Instr& in, std::string& text) {
        uint32_t mod = (in.pred.token >> 24) & 0xF;
        if (mod != kModNone && mod != kModNot) return FailAt(in, "a predicate takes only the ! modifier");
        mUsesP0 = true;
        std::string p = "p0" + SwizzleText((in.pred.token >> 16) & 0xFF);
        text = mod == kModNot ? "not(" + p + ")" : p;
        return true;
    }

    // Samplers must have been declared, because the texture type in the dcl decides the GLSL
    // sampler type and how many coordinates are used. The swizzle is handed back separately, as it
    // applies to the sampled texel.
    bool Sampler(const Instr& in, size_t index, std::string& name, SamplerType& type, std::string& swizzle) {
        if (index >= in.src.size()) return FailAt(in, "the sampler operand is missing");
        const Param& p = in.src[index];
        if (p.type != kRegSampler) return FailAt(in, "the sampler operand is not a sampler register");
        auto it = mSamplers.find(p.num);
        if (it == mSamplers.end()) return FailAt(in, Format("s%u is sampled without a dcl", unsigned(p.num)));
        name = it->second.name;
        type = it->second.type;
        swizzle = SwizzleText((p.token >> 16) & 0xFF);
        return true;
    }

    // The declarations: dcl, def, defi, defb, label. Done before the code so every use knows them.
    bool Declare(const Instr& in) {
        if (in.op == kOpDef || in.op == kOpDefI || in.op == kOpDefB) {
            uint32_t num = in.dst.num;
            if (in.op == kOpDef) {
                if (in.dst.type != kRegConst || num >= (mVertex ? 256u : 224u))
                    return FailAt(in, "def of a register that is not a float constant in range");
                mFloatDefs[num] = {in.literal[0], in.literal[1], in.literal[2], in.literal[3]};
            } else if (in.op == kOpDefI) {
                if (in.dst.type != kRegConstInt || num >= 16) return FailAt(in, "defi of a register that is not an integer constant in range");
                mIntDefs[num] = {in.literal[0], in.literal[1], in.literal[2], in.literal[3]};
            } else {
                if (in.dst.type != kRegConstBool || num >= 16) return FailAt(in, "defb of a register that is not a bool constant in range");
                mBoolDefs[num] = in.literal[0] != 0;
            }
            return true;
        }
        if (in.op == kOpLabel) {
            if (in.src.empty() || in.src[0].type != kRegLabel || in.src[0].num >= 2048) return FailAt(in, "the operand is not a label");
            // insert reports whether the number was new; two functions of the same name would not
            // compile.
            if (!mLabels.insert(in.src[0].num).second) return FailAt(in, Format("l%u is defined twice", unsigned(in.src[0].num)));
            return true;
        }
        if (in.op != kOpDcl) return true;
        const Param& p = in.dst;
        uint32_t usage = in.declToken & 0x1F;
        uint32_t usageIndex = (in.declToken >> 16) & 0xF;
        uint32_t mask = (p.token >> 16) & 15;
        switch (p.type) {
        case kRegSampler: {
            uint32_t kind = (in.declToken >> 27) & 0xF;
            SamplerUse s;
            s.index = p.num;
            if (kind == kSampler2D) s.type = SamplerType::Texture2D;
            else if (kind == kSamplerCube) s.type = SamplerType::Cube;
            else if (kind == kSamplerVolume) s.type = SamplerType::Volume;
            else return FailAt(in, "a sampler of an unknown texture type");
            if (mVertex) {
                if (mMajor < 3 || p.num >= 4) return FailAt(in, Format("vertex sampler s%u is not available", unsigned(p.num)));
                // Vertex samplers are called vs0 to vs3 because uniforms of the same name in both
                // stages of a linked program are one uniform, and the pixel stage already uses s0
                // to s15.
                s.name = Format("vs%u", unsigned(p.num));
            } else {
                if (p.num >= 16) return FailAt(in, Format("s%u is out of range", unsigned(p.num)));
                s.name = Format("s%u", unsigned(p.num));
            }
            mSamplers[p.num] = s;
            return true;
        }
        case kRegInput:
            if (mVertex) {
                if (p.num >= 16) return FailAt(in, Format("v%u is out of range", unsigned(p.num)));
                mVertexInputs[p.num] = {p.num, usage, usageIndex};
                return true;
            }
            if (mMajor >= 3) {
                if (p.num >= 10) return FailAt(in, Format("v%u is out of range", unsigned(p.num)));
                const char* name = VaryingName(usage, usageIndex);
                if (!name) return FailAt(in, Format("input usage %u index %u has no varying", unsigned(usage), unsigned(usageIndex)));
                // An empty mask in the dcl stands for the full register. The varying is recorded
                // as read here, even if no instruction uses the register later.
                mInputDecls.push_back({p.num, usage, usageIndex, mask ? mask : 15});
                mReadVaryings.insert(name);
                return true;
            }
            // Only the range is checked below model 3. The register is declared in GLSL once
            // SourceBase sees it read.
            if (p.num >= 2) return FailAt(in, Format("v%u is out of range", unsigned(p.num)));
            return true;
        case kRegAddr:  // t# of ps_2_x
            if (mVertex || mMajor >= 3 || p.num >= 8) return FailAt(in, "a declaration of a register that does not exist");
            return true;
        case kRegOutput:
            if (!mVertex || mMajor < 3) return FailAt(in, "an output declaration outside vs_3_0");
            if (p.num >= 12) return FailAt(in, Format("o%u is out of range", unsigned(p.num)));
            // Position 0 and point size are built-in GLSL outputs, so they are let through without
            // a varying name; other semantics need an entry in kVaryings.
            if (!(usage == D3DDECLUSAGE_POSITION && usageIndex == 0) && usage != D3DDECLUSAGE_PSIZE &&
                !VaryingName(usage, usageIndex))
                return FailAt(in, Format("output usage %u index %u has no varying", unsigned(usage), unsigned(usageIndex)));
            mOutputDecls.push_back({p.num, usage, usageIndex, mask ? mask : 15});
            if (usage == D3DDECLUSAGE_FOG) mOut.writesFog = true;
            if (usage == D3DDECLUSAGE_PSIZE) mOut.writesPointSize = true;
            return true;
        case kRegMisc:
            if (mVertex || p.num > 1) return FailAt(in, "a declaration of a register that does not exist");
            return true;
        default:
            return FailAt(in, Format("a declaration of register type %u", unsigned(p.type)));
        }
    }

    // Gives one float for instructions that work on a scalar, taking the fourth component after
    // the swizzle. With a replicated swizzle such as .x the four components are equal, so this is
    // the one the shader named.
    bool Scalar(const Instr& in, size_t index, std::string& text) {
        std::string s;
        if (!Source(in, index, s)) return false;
        text = "(" + s + ").w";
        return true;
    }

    // Expands a matrix product into one dot product per row, with the rows in consecutive
    // registers from the second operand. m3x2 with c4 uses c4.xyz and c5.xyz and can write only x
    // and y, since the mask limit is (1 << 2) - 1 = 3.
    bool Matrix(const Instr& in, int columns, int rows) {
        std::string a;
        if (!Source(in, 0, a)) return false;
        std::string parts[4];
        for (int i = 0; i < rows; ++i) {
            std::string row;
            if (!Source(in, 1, row, uint32_t(i))) return false;
            parts[i] = columns == 4 ? "dot(" + a + ", " + row + ")" : "dot((" + a + ").xyz, (" + row + ").xyz)";
        }
        std::string v = "vec4(";
        for (int i = 0; i < 4; ++i) v += (i ? ", " : "") + (i < rows ? parts[i] : std::string("0.0"));
        v += ")";
        return Store(in, v, (1u << rows) - 1);
    }

    // Builds the GLSL sampling call for the texld family. Vertex shaders are held to texldl
    // because the automatic choice of a mip level needs screen derivatives, which only the
    // fragment stage has.
    bool Texture(const Instr& in) {
        if (mVertex && in.op != kOpTexLdl) return FailAt(in, "a vertex shader samples only with texldl");
        std::string coord, name, swz;
        SamplerType type = SamplerType::Texture2D;
        if (!Source(in, 0, coord) || !Sampler(in, 1, name, type, swz)) return false;
        const char* c = type == SamplerType::Texture2D ? ".xy" : ".xyz";
        std::string call;
        if (in.op == kOpTexLdl) {
            call = "textureLod(" + name + ", (" + coord + ")" + c + ", (" + coord + ").w)";
        } else if (in.op == kOpTexLdd) {
            std::string dx, dy;
            if (!Source(in, 2, dx) || !Source(in, 3, dy)) return false;
            call = "textureGrad(" + name + ", (" + coord + ")" + c + ", (" + dx + ")" + c + ", (" + dy + ")" + c + ")";
        } else if (in.token & kTexLdProject) {
            // textureProj has no cube form, so the division by w is written out for cube maps. For
            // the other types the vec4 form of textureProj divides by w itself.
            if (type == SamplerType::Cube) call = "texture(" + name + ", (" + coord + ").xyz / (" + coord + ").w)";
            else call = "textureProj(" + name + ", " + coord + ")";
        } else if (in.token & kTexLdBias) {
            call = "texture(" + name + ", (" + coord + ")" + c + ", (" + coord + ").w)";
        } else {
            call = "texture(" + name + ", (" + coord + ")" + c + ")";
        }
        // A pixel sampler's texels are decoded from sRGB when its D3DSAMP_SRGBTEXTURE is set.
        if (!mVertex) call = Format("nr_Decode(%u, ", unsigned(in.src[1].num)) + call + ")";
        // The swizzle comes after decoding. The other way round, a swizzle could move alpha into a
        // colour component, and it would then be converted from sRGB.
        return Store(in, call + swz);
    }

    // Turns one instruction into body text. Operands are built before Store is called, so a faulty
    // operand stops the translation before a line is added.
    bool Instruction(const Instr& in) {
        std::string a, b, c;
        const uint32_t compare = (in.token >> 16) & 7;
        // Fills a, b and c with the first n sources, and stops at the first that fails.
        auto need = [&](size_t n) {
            if (n > 0 && !Source(in, 0, a)) return false;
            if (n > 1 && !Source(in, 1, b)) return false;
            if (n > 2 && !Source(in, 2, c)) return false;
            return true;
        };
        auto pixelOnly = [&]() { return !mVertex || FailAt(in, "not available in a vertex shader"); };
        // These shape the block structure or write the predicate itself, so a condition on them
        // has no meaning here; conditional branches and breaks have instructions of their own.
        if (in.predicated && (in.op == kOpIf || in.op == kOpIfc || in.op == kOpLoop || in.op == kOpRep ||
                              in.op == kOpElse || in.op == kOpEndIf || in.op == kOpEndLoop || in.op == kOpEndRep ||
                              in.op == kOpSetp))
            return FailAt(in, "this instruction cannot be predicated");
        switch (in.op) {
        case kOpNop:
        case kOpDcl:
        case kOpDef:
        case kOpDefI:
        case kOpDefB: return true;
        case kOpMov: return need(1) && Store(in, a);
        case kOpMova: return need(1) && (mVertex || FailAt(in, "not available in a pixel shader")) && Store(in, a);
        case kOpAdd: return need(2) && Store(in, "(" + a + " + " + b + ")");
        case kOpSub: return need(2) && Store(in, "(" + a + " - " + b + ")");
        case kOpMul: return need(2) && Store(in, "(" + a + " * " + b + ")");
        case kOpMad: return need(3) && Store(in, "(" + a + " * " + b + " + " + c + ")");
        // rcp, rsq, exp, log and pow compute one number, and vec4() copies it to all components so
        // that any write mask finds it.
        case kOpRcp: return Scalar(in, 0, a) && Store(in, "vec4(nr_rcp(" + a + "))");
        case kOpRsq: return Scalar(in, 0, a) && Store(in, "vec4(nr_rsq(" + a + "))");
        case kOpExp: return Scalar(in, 0, a) && Store(in, "vec4(exp2(" + a + "))");
        case kOpLog: return Scalar(in, 0, a) && Store(in, "vec4(nr_log(" + a + "))");
        case kOpExpP:
            // In model 1, expp and logp return four different partial results, so a helper builds
            // the vector. From model 2 on they are scalar like exp and log.
            if (!Scalar(in, 0, a)) return false;
            return Store(in, mMajor < 2 ? "nr_expp1(" + a + ")" : "vec4(exp2(" + a + "))");
        case kOpLogP:
            if (!Scalar(in, 0, a)) return false;
            return Store(in, mMajor < 2 ? "nr_logp1(" + a + ")" : "vec4(nr_log(" + a + "))");
        case kOpPow: return Scalar(in, 0, a) && Scalar(in, 1, b) && Store(in, "vec4(nr_pow(" + a + ", " + b + "))");
        case kOpFrc: return need(1) && Store(in, "(" + a + " - floor(" + a + "))");
        case kOpDp3: return need(2) && Store(in, "vec4(dot((" + a + ").xyz, (" + b + ").xyz))");
        case kOpDp4: return need(2) && Store(in, "vec4(dot(" + a + ", " + b + "))");
        case kOpDp2Add: return need(3) && Store(in, "vec4(dot((" + a + ").xy, (" + b + ").xy) + (" + c + ").x)");
        case kOpMin: return need(2) && Store(in, "min(" + a + ", " + b + ")");
        case kOpMax: return need(2) && Store(in, "max(" + a + ", " + b + ")");
        // vec4() of a bvec gives 1.0 for true and 0.0 for false, which are the values slt and sge
        // store.
        case kOpSlt: return need(2) && Store(in, "vec4(lessThan(" + a + ", " + b + "))");
        case kOpSge: return need(2) && Store(in, "vec4(greaterThanEqual(" + a + ", " + b + "))");
        case kOpLit: return need(1) && Store(in, "nr_lit(" + a + ")");
        case kOpDst: return need(2) && Store(in, "vec4(1.0, (" + a + ").y * (" + b + ").y, (" + a + ").z, (" + b + ").w)");
        // The argument order is turned round: lrp weights its second operand by the first, while
        // mix weights its second argument by the last. With a = 0.25 the result is 0.25 b + 0.75
        // c.
        case kOpLrp: return need(3) && Store(in, "mix(" + c + ", " + b + ", " + a + ")");
        case kOpM4x4: return Matrix(in, 4, 4);
        case kOpM4x3: return Matrix(in, 4, 3);
        case kOpM3x4: return Matrix(in, 3, 4);
        case kOpM3x3: return Matrix(in, 3, 3);
        case kOpM3x2: return Matrix(in, 3, 2);
        case kOpCrs: return need(2) && Store(in, "vec4(cross((" + a + ").xyz, (" + b + ").xyz), 0.0)", 7);
        case kOpSgn: return need(1) && Store(in, "sign(" + a + ")");
        case kOpAbs: return need(1) && Store(in, "abs(" + a + ")");
        case kOpNrm: return need(1) && Store(in, "nr_nrm(" + a + ")");
        case kOpSinCos:
            // The cosine goes to x and the sine to y; the mask limit of 3 leaves z and w of the
            // destination alone.
            return Scalar(in, 0, a) && Store(in, "vec4(cos(" + a + "), sin(" + a + "), 0.0, 0.0)", 3);
        // mix returns its second argument where the test holds, so b is taken for a >= 0 and c
        // otherwise. As this is a selection and not a blend, an infinity in the operand not chosen
        // does not spread.
        case kOpCmp: return need(3) && Store(in, "mix(" + c + ", " + b + ", greaterThanEqual(" + a + ", vec4(0.0)))");
        case kOpCnd: return need(3) && Store(in, "mix(" + c + ", " + b + ", greaterThan(" + a + ", vec4(0.5)))");
        case kOpDsx: return pixelOnly() && need(1) && Store(in, "dFdx(" + a + ")");
        case kOpDsy:
            // When nr_ScreenFixup.x is set, vertical positions run the other way, so the vertical
            // derivative changes sign. The same test turns nr_vPos round in WritePixelMain.
            return pixelOnly() && need(1) && Store(in, "(nr_ScreenFixup.x != 0.0 ? -dFdy(" + a + ") : dFdy(" + a + "))");
        case kOpTex:
        case kOpTexLdl:
        case kOpTexLdd: return Texture(in);
        case kOpTexKill: {
            if (!pixelOnly()) return false;
            // texkill has its operand in the destination slot although it only reads it. The
            // parameter is therefore copied and resolved as a source, and its write mask names the
            // components to test.
            Param p = in.dst;
            p.token = (p.token & ~0x0FFF0000u) | (kSwizzleIdentity << 16);
            std::string reg;
            if (!SourceBase(in, p, 0, reg)) return false;
            uint32_t mask = (in.dst.token >> 16) & 15;
            if (mask == 0) mask = 15;
            std::string test = "any(lessThan(" + reg + ", vec4(0.0))";
            // Mask 7 on r0 gives "any(lessThan(r0.xyz, vec3(0.0)))": the zero vector must have as
            // many components as the masked register.
            if (mask != 15) test = "any(lessThan(" + reg + MaskText(mask) + ", " +
                                   (std::popcount(mask) == 1 ? std::string("0.0") : Format("vec%d(0.0)", std::popcount(mask))) + "))";
            else test += ")";
            // lessThan takes vectors only, so a single component needs the plain operator.
            if (std::popcount(mask) == 1) test = "(" + reg + MaskText(mask) + " < 0.0)";
            if (in.predicated) {
                std::string cond;
                if (!PredicateVector(in, cond)) return false;
                test = "(any(" + cond + ") && " + test + ")";
            }
            Put("if (" + test + ") discard;");
            return true;
        }
        case kOpSetp: {
            const char* fn = CompareFunction(compare);
            if (!fn) return FailAt(in, "an unknown comparison");
            if (!need(2)) return false;
            std::string dst;
            DstKind kind;
            // p0 is written here directly because Store handles float values and refuses the
            // predicate register.
            if (!Destination(in, dst, kind)) return false;
            if (kind != DstKind::Predicate) return FailAt(in, "setp writes p0 only");
            uint32_t mask = (in.dst.token >> 16) & 15;
            std::string value = std::string(fn) + "(" + a + ", " + b + ")";
            if (mask == 15) Put("p0 = " + value + ";");
            else Put(std::string("p0") + MaskText(mask) + " = " + value + MaskText(mask) + ";");
            return true;
        }
        case kOpIf: {
            std::string cond;
            if (in.src.empty() || !Condition(in, in.src[0], cond)) return false;
            Put("if (" + cond + ") {");
            // The stack remembers which kind of block is open, so that else, endif, endloop and
            // endrep can refuse a wrong partner.
            mBlocks.push_back(kOpIf);
            ++mIndent;
            return true;
        }
        case kOpIfc: {
            const char* op = CompareOperator(compare);
            if (!op) return FailAt(in, "an unknown comparison");
            if (!need(2)) return false;
            Put("if ((" + a + ").x " + op + " (" + b + ").x) {");
            // Recorded as a plain if, so else and endif need no second case for the comparing
            // form.
            mBlocks.push_back(kOpIf);
            ++mIndent;
            return true;
        }
        case kOpElse:
            if (mBlocks.empty() || mBlocks.back() != kOpIf) return FailAt(in, "else without if");
            // Changing the entry makes a second else for the same if fail, while endif still
            // accepts it.
            mBlocks.back() = kOpElse;
            --mIndent;
            Put("} else {");
            ++mIndent;
            return true;
        case kOpEndIf:
            if (mBlocks.empty() || (mBlocks.back() != kOpIf && mBlocks.back() != kOpElse)) return FailAt(in, "endif without if");
            mBlocks.pop_back();
            --mIndent;
            Put("}");
            return true;
        case kOpRep:
        // The integer constant holds the count in x, the start of aL in y and its step in z; rep
        // uses the count alone. With vi[2] and number 0 a loop opens as "for (int nr_n0 = 0, aL0 =
        // vi[2].y; nr_n0 < clamp(vi[2].x, 0, 255); ++nr_n0, aL0 += vi[2].z) {".
        case kOpLoop: {
            bool loop = in.op == kOpLoop;
            size_t ci = loop ? 1 : 0;
            if (in.src.size() <= ci || in.src[ci].type != kRegConstInt || in.src[ci].num >= 16)
                return FailAt(in, "the count is not an integer constant in range");
            if (loop && in.src[0].type != kRegLoop) return FailAt(in, "the first operand is not aL");
            std::string i = IntName(in.src[ci].num);
            // The number is not reused within a shader, so nested loops do not hide each other's
            // variables.
            int k = mNextLoop++;
            if (loop) {
                Put(Format("for (int nr_n%d = 0, aL%d = ", k, k) + i + ".y; nr_n" + std::to_string(k) + " < clamp(" + i +
                    Format(".x, 0, 255); ++nr_n%d, aL%d += ", k, k) + i + ".z) {");
                mLoopsAL.push_back(k);
            } else {
                Put(Format("for (int nr_n%d = 0; nr_n%d < clamp(", k, k) + i + Format(".x, 0, 255); ++nr_n%d) {", k));
            }
            mLoops.push_back(k);
            mBlocks.push_back(in.op);
            ++mIndent;
            return true;
        }
        case kOpEndLoop:
        case kOpEndRep: {
            uint32_t open = in.op == kOpEndLoop ? kOpLoop : kOpRep;
            if (mBlocks.empty() || mBlocks.back() != open)
                return FailAt(in, in.op == kOpEndLoop ? "endloop without loop" : "endrep without rep");
            // The stacks must be popped together: mBlocks and mLoops for both kinds, mLoopsAL only
            // for loop, because rep pushed nothing there.
            mBlocks.pop_back();
            mLoops.pop_back();
            if (open == kOpLoop) mLoopsAL.pop_back();
            --mIndent;
            Put("}");
            return true;
        }
        case kOpBreak:
            // mLoops is tested, not the top of mBlocks, because a break normally stands inside an
            // if within the loop. It leaves the innermost for, as in GLSL.
            if (mLoops.empty()) return FailAt(in, "break outside a loop");
            if (in.predicated) {
                std::string cond;
                if (!PredicateVector(in, cond)) return false;
                Put("if (any(" + cond + ")) break;");
            } else {
                Put("break;");
            }
            return true;
        case kOpBreakC: {
            if (mLoops.empty()) return FailAt(in, "break outside a loop");
            const char* op = CompareOperator(compare);
            if (!op) return FailAt(in, "an unknown comparison");
            if (!need(2)) return false;
            Put("if ((" + a + ").x " + op + " (" + b + ").x) break;");
            return true;
        }
        case kOpBreakP: {
            if (mLoops.empty()) return FailAt(in, "break outside a loop");
            std::string cond;
            if (in.src.empty() || !Condition(in, in.src[0], cond)) return false;
            Put("if (" + cond + ") break;");
            return true;
        }
        case kOpCall:
        // A label becomes a GLSL function without parameters, and a call is a plain function call.
        // Caller and callee share registers because those are global variables.
        case kOpCallNz: {
            if (in.src.empty() || in.src[0].type != kRegLabel) return FailAt(in, "the operand is not a label");
            uint32_t label = in.src[0].num;
            if (!mLabels.count(label)) return FailAt(in, Format("l%u is called but never defined", unsigned(label)));
            if (int(label) == mCurrentLabel) return FailAt(in, Format("l%u calls itself", unsigned(label)));
            // Remembered for the search for indirect recursion in Emit; a direct self-call was
            // refused just above.
            mCalls[mCurrentLabel].insert(label);
            std::string call = Format("nr_l%u();", unsigned(label));
            if (in.op == kOpCallNz) {
                std::string cond;
                if (in.src.size() < 2 || !Condition(in, in.src[1], cond)) return false;
                call = "if (" + cond + ") " + call;
            } else if (in.predicated) {
                std::string cond;
                if (!PredicateVector(in, cond)) return false;
                call = "if (any(" + cond + ")) " + call;
            }
            Put(call);
            return true;
        }
        case kOpRet:
            // A ret at the top level ends the function; what follows up to the next label is
            // unreachable and still translated (so its faults show).
            Put("return;");
            return true;
        case kOpLabel: {
            // A label ends the function before it, so an open block here would leave its closing
            // brace in another function.
            if (!mBlocks.empty()) return FailAt(in, "a label inside a flow-control block");
            CloseFunction();
            // Calls met from now on are charged to this label. The value -1 before the first label
            // stands for the main program.
            mCurrentLabel = int(in.src[0].num);
            mBody.push_back(Format("void nr_l%u() {", unsigned(in.src[0].num)));
            return true;
        }
        default: return FailAt(in, "not translated");
        }
    }

    void CloseFunction() { mBody.push_back("}"); }

    // The order is fixed: declarations first, since names depend on them, then the body, then the
    // source text, which needs the register sets the body has filled.
    bool Emit() {
        for (const Instr& in : mCode)
            if (!Declare(in)) return false;
        // The main program gets a function of its own, so that a ret inside it returns to the
        // generated main, which still has to run the epilogue.
        mBody.push_back("void nr_main() {");
        for (const Instr& in : mCode)
            if (!Instruction(in)) return false;
        if (!mBlocks.empty()) return Fail("the shader ends inside a flow-control block");
        CloseFunction();
        // GLSL has no recursion (nor has Direct3D): a label that reaches itself refuses the shader.
        for (uint32_t label : mLabels) {
            // Walks the call graph from this label. With l1 calling l2 and l2 calling l1, the walk
            // takes l2, then finds l1 again and refuses the shader. Looking up a label that calls
            // nothing just adds an empty set.
            std::vector<uint32_t> stack(mCalls[int(label)].begin(), mCalls[int(label)].end());
            std::set<uint32_t> seen;
            while (!stack.empty()) {
                uint32_t next = stack.back();
                stack.pop_back();
                if (next == label) return Fail(Format("l%u calls itself through other labels", unsigned(label)));
                // Without this, a cycle that does not contain the starting label would keep the
                // walk going for good.
                if (!seen.insert(next).second) continue;
                for (uint32_t callee : mCalls[int(next)]) stack.push_back(callee);
            }
        }
        WriteSource();
        return true;
    }

    // Puts the pieces in the order GLSL demands, with names declared before they are used:
    // uniforms, constants, registers, helpers, the stage's interface, prototypes, the body and
    // main. The maps and sets are sorted, so the same byte code gives the same text.
    void WriteSource() {
        std::string& s = mSource;
        // The version directive must come first and end its line, because WithEpilogueStates
        // inserts its defines right after that line.
        s = "#version 330 core\n";
        const char* cf = mVertex ? "vc" : "pc";
        const char* ci = mVertex ? "vi" : "pi";
        const char* cb = mVertex ? "vb" : "pb";
        // Vertex and pixel arrays have different names, as a linked program shares its uniforms
        // between stages.
        s += Format("uniform vec4 %s[%d];\nuniform ivec4 %s[16];\nuniform bool %s[16];\n", cf, mVertex ? 256 : 224, ci, cb);
        for (auto& [num, v] : mFloatDefs)
            s += Format("const vec4 %s_d%u = vec4(", cf, unsigned(num)) + FloatLiteral(v[0]) + ", " + FloatLiteral(v[1]) +
                 ", " + FloatLiteral(v[2]) + ", " + FloatLiteral(v[3]) + ");\n";
        for (auto& [num, v] : mIntDefs)
            s += Format("const ivec4 %s_d%u = ivec4(%d, %d, %d, %d);\n", ci, unsigned(num), int32_t(v[0]), int32_t(v[1]),
                        int32_t(v[2]), int32_t(v[3]));
        for (auto& [num, v] : mBoolDefs) s += Format("const bool %s_d%u = %s;\n", cb, unsigned(num), v ? "true" : "false");
        if (mUsesConstRel) {
            // The def constants are tested first, so an indexed read sees the same value as a
            // direct one. An index outside the register file yields zeros and never reaches the
            // array.
            s += Format("vec4 nr_%sRel(int i) {\n", cf);
            for (auto& [num, v] : mFloatDefs) s += Format("  if (i == %u) return %s_d%u;\n", unsigned(num), cf, unsigned(num));
            s += Format("  return (i >= 0 && i < %d) ? %s[i] : vec4(0.0);\n}\n", mVertex ? 256 : 224, cf);
        }
        for (auto& [num, sampler] : mSamplers) {
            const char* type = sampler.type == SamplerType::Cube ? "samplerCube" : sampler.type == SamplerType::Volume ? "sampler3D" : "sampler2D";
            s += Format("uniform %s %s;\n", type, sampler.name.c_str());
            mOut.samplers.push_back(sampler);
        }
        // Temporaries are global so that the main program and the label functions work on the same
        // registers, and they start at zero because a read of an unset GLSL variable is undefined.
        for (uint32_t t : mTemps) s += Format("vec4 r%u = vec4(0.0);\n", unsigned(t));
        if (mUsesA0) s += "ivec4 a0 = ivec4(0);\n";
        if (mUsesP0) s += "bvec4 p0 = bvec4(false);\n";
        // The helpers replace results GLSL leaves undefined: a zero argument to rcp and rsq gives
        // the largest float and to log its negative, and rsq and log take the absolute value
        // first.
        s += "float nr_rcp(float x) { return x == 0.0 ? " + std::string(kFltMax) + " : 1.0 / x; }\n";
        s += "float nr_rsq(float x) { float a = abs(x); return a == 0.0 ? " + std::string(kFltMax) + " : inversesqrt(a); }\n";
        s += "float nr_log(float x) { float a = abs(x); return a == 0.0 ? -" + std::string(kFltMax) + " : log2(a); }\n";
        // GLSL's pow is undefined for a negative base, and for a zero base unless the exponent is
        // positive. The base is therefore made positive, and zero gives 0, 1 or the largest float
        // according to the sign of the exponent.
        s += "float nr_pow(float x, float y) { float a = abs(x); if (a == 0.0) return y > 0.0 ? 0.0 : (y == 0.0 ? 1.0 : " +
             std::string(kFltMax) + "); return pow(a, y); }\n";
        // The length is that of xyz, but w is scaled too: (3, 4, 0, 5) gives (0.6, 0.8, 0, 1). A
        // zero xyz returns zeros instead of dividing by zero.
        s += "vec4 nr_nrm(vec4 v) { float d = dot(v.xyz, v.xyz); return d == 0.0 ? vec4(0.0) : v * inversesqrt(d); }\n";
        // y is the diffuse term, x when positive. z is the specular term, y raised to w, and stays
        // 0 unless both x and y are positive, which also keeps pow within its defined range.
        s += "vec4 nr_lit(vec4 v) { vec4 d = vec4(1.0, 0.0, 0.0, 1.0); if (v.x > 0.0) { d.y = v.x; if (v.y > 0.0) d.z = "
             "pow(v.y, clamp(v.w, -127.9961, 127.9961)); } return d; }\n";
        if (mVertex && mMajor < 2) {
            // For 2.5 this gives 4, 0.5, about 5.657 and 1: the power of the whole part, the
            // fraction, the full power and one.
            s += "vec4 nr_expp1(float x) { float f = floor(x); return vec4(exp2(f), x - f, exp2(x), 1.0); }\n";
            // Splits the absolute value into exponent and mantissa: 10 gives 3, 1.25, about 3.322
            // and 1.
            s += "vec4 nr_logp1(float x) { float a = abs(x); if (a == 0.0) return vec4(-" + std::string(kFltMax) + ", 1.0, -" +
                 std::string(kFltMax) + ", 1.0); float e = floor(log2(a)); return vec4(e, a / exp2(e), log2(a), 1.0); }\n";
        }
        if (mVertex) WriteVertexInterface(s);
        else WritePixelInterface(s);
        // Prototypes let a function call a label whose body comes later in the text.
        for (uint32_t label : mLabels) s += Format("void nr_l%u();\n", unsigned(label));
        for (const std::string& line : mBody) s += line + "\n";
        if (mVertex) WriteVertexMain(s);
        else WritePixelMain(s);
    }

    void WriteVertexInterface(std::string& s) {
        for (auto& [num, input] : mVertexInputs) {
            // The attribute location equals the v register number, so vertex data can be bound by
            // register without asking the linked program for names.
            s += Format("layout(location = %u) in vec4 v%u;\n", unsigned(num), unsigned(num));
            mOut.inputs.push_back(input);
        }
        s += VertexEpilogueInterface();
        if (mMajor >= 3) {
            // vs_3_0 outputs form an array because the shader may index them; what each one means
            // is settled in WriteVertexMain.
            s += "vec4 o[12] = vec4[12](";
            for (int i = 0; i < 12; ++i) s += i ? ", vec4(0.0)" : "vec4(0.0)";
            s += ");\n";
        } else {
            // Fog starts at 1, which leaves the colour unfogged in the pixel epilogue, and point
            // size starts at 1.
            s += "vec4 o_Pos = vec4(0.0);\nvec4 o_Fog = vec4(1.0, 0.0, 0.0, 0.0);\nvec4 o_Pts = vec4(1.0);\n";
            for (uint32_t d : mColorOuts) s += Format("vec4 o_D%u = vec4(0.0);\n", unsigned(d));
            for (uint32_t t : mTexOuts) s += Format("vec4 o_T%u = vec4(0.0);\n", unsigned(t));
        }
    }

    void WriteVertexMain(std::string& s) {
        s += "void main() {\n  nr_main();\n";
        // All varyings get a value before the shader's own outputs are copied over them, so a
        // pixel shader that reads one this shader does not write sees a defined default.
        for (const Varying& v : kVaryings)
            s += Format("  %s = %s;\n", v.name, v.usage == D3DDECLUSAGE_FOG ? "vec4(1.0, 0.0, 0.0, 0.0)" : "vec4(0.0)");
        std::string pos = "vec4(0.0)";
        if (mMajor >= 3) {
            for (const OutputDecl& d : mOutputDecls) {
                std::string reg = Format("o[%u]", unsigned(d.reg));
                // Only remembered here: VertexEpilogue adjusts the position and then writes
                // gl_Position.
                if (d.usage == D3DDECLUSAGE_POSITION && d.index == 0) pos = reg;
                else if (d.usage == D3DDECLUSAGE_PSIZE) s += "  gl_PointSize = " + reg + ".x;\n";
                else {
                    const char* name = VaryingName(d.usage, d.index);
                    // The mask lets two semantics share one register, say one in o1.xy and another
                    // in o1.zw, each copied to the same components of its varying.
                    std::string m = MaskText(d.mask);
                    s += std::string("  ") + name + m + " = " + reg + m + ";\n";
                }
            }
        } else {
            pos = "o_Pos";
            // Colours are limited to 0 to 1 for the models before 3; vs_3_0 outputs pass through
            // as they are.
            for (uint32_t d : mColorOuts) s += Format("  nr_Color%u = clamp(o_D%u, 0.0, 1.0);\n", unsigned(d), unsigned(d));
            for (uint32_t t : mTexOuts) s += Format("  nr_TexCoord%u = o_T%u;\n", unsigned(t), unsigned(t));
            if (mOut.writesFog) s += "  nr_Fog = vec4(o_Fog.x, 0.0, 0.0, 0.0);\n";
            if (mOut.writesPointSize) s += "  gl_PointSize = o_Pts.x;\n";
        }
        s += VertexEpilogue(pos);
        s += "}\n";
    }

    // Declares what the pixel body reads. The sets were filled by SourceBase and Declare, so this
    // must follow the body pass.
    void WritePixelInterface(std::string& s) {
        if (mMajor >= 3) {
            s += "vec4 vIn[10] = vec4[10](";
            for (int i = 0; i < 10; ++i) s += i ? ", vec4(0.0)" : "vec4(0.0)";
            s += ");\n";
        } else {
            for (uint32_t c : mPixelColors) {
                s += Format("vec4 v%u;\n", unsigned(c));
                mReadVaryings.insert(Format("nr_Color%u", unsigned(c)));
            }
            for (uint32_t t : mPixelTexcoords) {
                s += Format("vec4 t%u;\n", unsigned(t));
                mReadVaryings.insert(Format("nr_TexCoord%u", unsigned(t)));
            }
        }
        // The fog code in the epilogue reads nr_Fog, so it is declared even when the shader itself
        // does not use it.
        mReadVaryings.insert("nr_Fog");
        for (const Varying& v : kVaryings)
            if (mReadVaryings.count(v.name)) s += Format("in vec4 %s;\n", v.name);
        if (mUsesVPos) s += "vec4 nr_vPos;\n";
        if (mUsesVFace) s += "vec4 nr_vFace;\n";
        s += "uniform vec4 nr_ScreenFixup;\n";
        s += PixelEpilogueInterface();
        // The epilogue tests and changes oC0, so output 0 has to exist even if the shader writes
        // only other targets.
        mOut.renderTargets |= 1;
        for (uint32_t i = 0; i < 4; ++i)
            if (mOut.renderTargets & (1u << i)) s += Format("layout(location = %u) out vec4 oC%u;\n", unsigned(i), unsigned(i));
        if (mOut.writesDepth) s += "vec4 o_Depth = vec4(0.0);\n";
    }

    void WritePixelMain(std::string& s) {
        s += "void main() {\n";
        // Gives defined values to components or targets the shader leaves unwritten.
        for (uint32_t i = 0; i < 4; ++i)
            if (mOut.renderTargets & (1u << i)) s += Format("  oC%u = vec4(0.0);\n", unsigned(i));
        // Starts from the rasterised depth, so a path that does not write oDepth keeps the depth
        // it would have had.
        if (mOut.writesDepth) s += "  o_Depth = vec4(gl_FragCoord.z);\n";
        if (mMajor >= 3) {
            // Copies the varyings into vIn, where the shader can index them. The masks let two
            // declarations fill different parts of one register.
            for (const OutputDecl& d : mInputDecls) {
                std::string m = MaskText(d.mask);
                s += Format("  vIn[%u]", unsigned(d.reg)) + m + " = " + VaryingName(d.usage, d.index) + m + ";\n";
            }
        } else {
            for (uint32_t c : mPixelColors) s += Format("  v%u = clamp(nr_Color%u, 0.0, 1.0);\n", unsigned(c), unsigned(c));
            for (uint32_t t : mPixelTexcoords) s += Format("  t%u = nr_TexCoord%u;\n", unsigned(t), unsigned(t));
        }
        // GL puts pixel centres at halves, while this register counts whole pixels. With the flip
        // set and nr_ScreenFixup.y at 600, a gl_FragCoord.y of 599.5 becomes 600 - 599.5 - 0.5 =
        // 0, the first row.
        if (mUsesVPos)
            s += "  nr_vPos = vec4(gl_FragCoord.x - 0.5, (nr_ScreenFixup.x != 0.0 ? nr_ScreenFixup.y - gl_FragCoord.y : "
                 "gl_FragCoord.y) - 0.5, 0.0, 0.0);\n";
        if (mUsesVFace) s += "  nr_vFace = vec4(gl_FrontFacing ? 1.0 : -1.0);\n";
        // The epilogue comes after the shader's code, since it works on the finished oC0.
        s += "  nr_main();\n";
        s += PixelEpilogue();
        if (mOut.writesDepth) s += "  gl_FragDepth = clamp(o_Depth.x, 0.0, 1.0);\n";
        s += "}\n";
    }

    // Borrowed from the caller, who must keep the array alive until Run returns.
    const DWORD* mTokens;
    size_t mCount;
    std::string mError;
    GlslShader mOut;
    std::string mSource;
    bool mVertex = true;
    uint32_t mMajor = 0, mMinor = 0;
    std::vector<Instr> mCode;

    // These tables are filled by Declare and stay unchanged while the body is written.
    std::map<uint32_t, std::array<uint32_t, 4>> mFloatDefs, mIntDefs;
    std::map<uint32_t, bool> mBoolDefs;
    std::map<uint32_t, SamplerUse> mSamplers;
    std::map<uint32_t, VertexInput> mVertexInputs;
    std::vector<OutputDecl> mOutputDecls, mInputDecls;
    std::set<std::string> mReadVaryings;
    std::set<uint32_t> mLabels, mTemps, mColorOuts, mTexOuts, mPixelColors, mPixelTexcoords;
    // Set as the body is written, so that WriteSource declares a0, p0, the indexing function and
    // the pixel position and face values only when they are needed.
    bool mUsesA0 = false, mUsesP0 = false, mUsesConstRel = false, mUsesVPos = false, mUsesVFace = false;

    // The body as finished lines, kept apart from mSource because the declarations that must stand
    // above it are known only once it is complete.
    std::vector<std::string> mBody;
    int mIndent = 0;
    // The open blocks by opcode: kOpIf, kOpElse, kOpLoop or kOpRep, with the innermost last.
    std::vector<uint32_t> mBlocks;
    std::vector<int> mLoops;    // the open loops and reps
    std::vector<int> mLoopsAL;  // the open loops' aL variables (the last is the one aL names)
    int mNextLoop = 0;
    int mCurrentLabel = -1;
    std::map<int, std::set<uint32_t>> mCalls;  // per label (-1: the main program) the labels it calls
};

} // namespace

// Names an instruction token for messages. Variants that share an opcode are told apart by their
// control bits: texld with the project bit is "texldp", and setp with comparison 1 is "setp_gt".
// An unknown opcode is shown as a number.
std::string ShaderOpcodeName(DWORD token) {
    uint32_t op = token & 0xFFFF;
    const OpInfo* info = shadertokens::FindOp(op);
    if (!info) return Format("opcode 0x%04X", unsigned(op));
    uint32_t compare = (token >> 16) & 7;
    static const char* const kSuffix[8] = {"", "_gt", "_eq", "_ge", "_lt", "_ne", "_le", ""};
    if (op == shadertokens::kOpIfc) return std::string("if") + kSuffix[compare];
    if (op == shadertokens::kOpBreakC) return std::string("break") + kSuffix[compare];
    if (op == shadertokens::kOpSetp) return std::string("setp") + kSuffix[compare];
    if (op == shadertokens::kOpTex) {
        if (token & shadertokens::kTexLdProject) return "texldp";
        if (token & shadertokens::kTexLdBias) return "texldb";
    }
    return info->name;
}

// Uses a fresh Translator for each shader, because its state belongs to a single run.
bool TranslateShader(const DWORD* tokens, size_t count, GlslShader& out, std::string& error) {
    Translator translator(tokens, count);
    return translator.Run(out, error);
}

// Takes code with or without its leading version token. If the first word already equals version
// it is passed on as it stands; otherwise a copy with the version in front is translated. Null or
// empty code leaves a lone version token, which fails for want of an end token.
bool TranslateShaderCode(DWORD version, const DWORD* code, size_t count, GlslShader& out, std::string& error) {
    if (code && count > 0 && code[0] == version) return TranslateShader(code, count, out, error);
    std::vector<DWORD> words;
    words.reserve(count + 1);
    words.push_back(version);
    if (code) words.insert(words.end(), code, code + count);
    return TranslateShader(words.data(), words.size(), out, error);
}

std::string VertexEpilogueInterface() {
    std::string s = "uniform vec4 nr_PosFixup;\nuniform vec4 nr_ClipPlanes[6];\nout float gl_ClipDistance[6];\n";
    // Outputs are declared for the whole table, whatever the shader writes, so any pixel shader's
    // inputs find a partner when linking.
    for (const Varying& v : kVaryings) s += Format("out vec4 %s;\n", v.name);
    return s;
}

// The same defaults WriteVertexMain writes, as text for a main function. Keep the two alike, with
// fog at 1 so that an unset value means no fog.
std::string VertexVaryingDefaults() {
    std::string s;
    for (const Varying& v : kVaryings)
        s += Format("  %s = %s;\n", v.name, v.usage == D3DDECLUSAGE_FOG ? "vec4(1.0, 0.0, 0.0, 0.0)" : "vec4(0.0)");
    return s;
}

// Takes a clip-space position as an expression and finishes it for GL. It declares a local p, so
// the text belongs inside main, once.
std::string VertexEpilogue(const std::string& position) {
    std::string s = "  vec4 p = " + position + ";\n";
    // Clip distances use the position as the shader left it, so they must be taken before the
    // lines below change p.
    s += "  for (int i = 0; i < 6; ++i) gl_ClipDistance[i] = dot(p, nr_ClipPlanes[i]);\n";
    s += "  if (nr_PosFixup.y != 0.0) p.y = -p.y;\n";
    // Scaling by w cancels the later division by w, so the shift is the same on screen at any
    // depth. It follows the flip and is therefore not mirrored.
    s += "  p.xy += nr_PosFixup.zw * p.w;\n";
    // Maps Direct3D's depth range of 0 to w onto GL's -w to w: z = 0 becomes -w, and z = w stays
    // w.
    s += "  if (nr_PosFixup.x != 0.0) p.z = p.z * 2.0 - p.w;\n";
    s += "  gl_Position = p;\n";
    return s;
}

std::string PixelEpilogueInterface() {
    // With NR_FIXED_EPILOGUE the fog and sRGB states are constants, so the GLSL compiler can drop
    // branches not taken; otherwise the same names are uniforms and one program serves all states.
    // The two colour functions are the sRGB curves with their linear parts near black. nr_Decode
    // leaves alpha as it is and looks at bit n for sampler n.
    return "uniform int nr_AlphaFunc;\nuniform float nr_AlphaRef;\n"
           "#ifdef NR_FIXED_EPILOGUE\n"
           "const int nr_FogMode = NR_FOG_MODE;\nconst bool nr_FogVertex = NR_FOG_VERTEX;\n"
           "const bool nr_SrgbWrite = NR_SRGB_WRITE;\nconst int nr_SrgbTextures = NR_SRGB_TEXTURES;\n"
           "#else\n"
           "uniform int nr_FogMode;\nuniform bool nr_FogVertex;\n"
           "uniform bool nr_SrgbWrite;\nuniform int nr_SrgbTextures;\n"
           "#endif\n"
           "uniform vec4 nr_FogParams;\nuniform vec4 nr_FogColor;\n"
           "vec3 nr_ToLinear(vec3 c) {\n"
           "  return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));\n"
           "}\n"
           "vec3 nr_ToSrgb(vec3 c) {\n"
           "  c = clamp(c, 0.0, 1.0);\n"
           "  return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));\n"
           "}\n"
           "vec4 nr_Decode(int n, vec4 c) {\n"
           "  return (nr_SrgbTextures & (1 << n)) != 0 ? vec4(nr_ToLinear(c.rgb), c.a) : c;\n"
           "}\n";
}

// Makes a variant of a pixel shader with fixed states by adding defines, with no new translation.
// They go directly after the first line because #version must stay first and the epilogue tests
// the macros further down. Source without a line break is returned unchanged.
std::string WithEpilogueStates(const std::string& source, const PixelEpilogueStates& states) {
    const size_t line = source.find('\n');
    if (line == std::string::npos) return source;
    std::string defines = states.alphaTest ? "" : "#define NR_NO_ALPHA_TEST\n";
    defines += "#define NR_FIXED_EPILOGUE\n";
    defines += Format("#define NR_FOG_MODE %u\n", unsigned(states.fogMode));
    defines += std::string("#define NR_FOG_VERTEX ") + (states.fogVertex ? "true" : "false") + "\n";
    defines += std::string("#define NR_SRGB_WRITE ") + (states.srgbWrite ? "true" : "false") + "\n";
    // One bit per pixel sampler, s0 to s15: decoding s0 and s2 gives 5.
    defines += Format("#define NR_SRGB_TEXTURES %u\n", unsigned(states.srgbTextures & 0xFFFFu));
    return source.substr(0, line + 1) + defines + source.substr(line + 1);
}

std::string PixelEpilogue() {
    // The order counts: the alpha test sees the shader's own alpha, fog is mixed in next, and sRGB
    // encoding comes last so that fog blends linear colours. Alpha and reference are rounded to
    // steps of 1/255, so equality works: 0.5 becomes 128 and matches a reference of 128/255.
    // Linear fog from 0.2 to 1.0 at depth 0.6 gives f = 0.5, half fog colour; equal ends turn it
    // into a step.
    return "#ifndef NR_NO_ALPHA_TEST\n"
           "  if (nr_AlphaFunc != 0) {\n"
           "    float a = floor(clamp(oC0.a, 0.0, 1.0) * 255.0 + 0.5);\n"
           "    float r = floor(clamp(nr_AlphaRef, 0.0, 1.0) * 255.0 + 0.5);\n"
           "    bool pass = nr_AlphaFunc == 2 ? a < r : nr_AlphaFunc == 3 ? a == r : nr_AlphaFunc == 4 ? a <= r :\n"
           "                nr_AlphaFunc == 5 ? a > r : nr_AlphaFunc == 6 ? a != r : nr_AlphaFunc == 7 ? a >= r :\n"
           "                nr_AlphaFunc != 1;\n"
           "    if (!pass) discard;\n"
           "  }\n"
           "#endif\n"
           "  if (nr_FogMode != 0 || nr_FogVertex) {\n"
           "    float f;\n"
           "    if (nr_FogVertex) f = nr_Fog.x;\n"
           "    else {\n"
           "      float z = gl_FragCoord.z;\n"
           "      float span = nr_FogParams.y - nr_FogParams.x;\n"
           "      if (nr_FogMode == 1) f = exp(-nr_FogParams.z * z);\n"
           "      else if (nr_FogMode == 2) f = exp(-(nr_FogParams.z * z) * (nr_FogParams.z * z));\n"
           "      else f = span != 0.0 ? (nr_FogParams.y - z) / span : (z < nr_FogParams.y ? 1.0 : 0.0);\n"
           "    }\n"
           "    oC0.rgb = mix(nr_FogColor.rgb, oC0.rgb, clamp(f, 0.0, 1.0));\n"
           "  }\n"
           "  if (nr_SrgbWrite) oC0.rgb = nr_ToSrgb(oC0.rgb);\n";
}

} // namespace host::d3d9::gl
