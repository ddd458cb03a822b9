/*
 * Turns Direct3D 9 shader assembly text into the shader's token stream and a list of named
 * constants, which can then be packed into a binary blob. One pass takes the text line by line: a
 * line is a directive, the version, or an instruction, and instructions go through operand parsing
 * to Emit, which appends their tokens. The version line must come before any instruction, because
 * the shader kind and major version it stores decide which operands are allowed and how tokens are
 * laid out. Parsing methods return false after storing a message, and the first failure stops the
 * run with its line number.
 */
#include "shader/ShaderAssembler.h"

#include "host/d3d9/D3D9Types.h"
#include "host/d3d9/gl/ShaderTokens.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace nrtools {

namespace {

using namespace host::d3d9::gl::shadertokens;

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// rfind with position 0 tests the start alone, so a long string is not searched further.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Splits at commas outside brackets.
std::vector<std::string> SplitOperands(const std::string& s) {
    std::vector<std::string> parts;
    std::string current;
    // Depth keeps a comma inside [ ] part of its operand; only a comma at depth 0 splits.
    int depth = 0;
    for (char c : s) {
        if (c == '[') ++depth;
        if (c == ']') --depth;
        if (c == ',' && depth == 0) {
            parts.push_back(Trim(current));
            current.clear();
        } else {
            current += c;
        }
    }
    // Blank text gives no operands, but a trailing comma gives an empty last one: "r0, r1," yields
    // "r0", "r1" and "". Operand later rejects the empty one, so a stray comma is reported and not
    // dropped.
    if (!Trim(current).empty() || !parts.empty()) parts.push_back(Trim(current));
    return parts;
}

// A parsed register: the type is one of the kReg codes of the token format, the number at most
// 0x7FF once parsing has succeeded.
struct Register {
    uint32_t type = 0;
    uint32_t num = 0;
};

// The usage numbers are those of D3DDECLUSAGE. Declaration puts them straight into the low bits of
// the dcl token, so they are part of the binary format and cannot be renumbered.
constexpr struct {
    const char* name;
    uint32_t usage;
} kUsages[] = {
    {"position", 0}, {"blendweight", 1}, {"blendindices", 2}, {"normal", 3}, {"psize", 4}, {"texcoord", 5},
    {"tangent", 6},  {"binormal", 7},    {"tessfactor", 8},   {"positiont", 9}, {"color", 10}, {"fog", 11},
    {"depth", 12},   {"sample", 13},
};

// Holds the state of one assembly. Run moves the collected tokens and constants out at the end and
// resets nothing, so an object serves for one text.
class Assembler {
public:
    // Writes to `out` only after the whole text has been accepted; on failure `out` keeps what it
    // held and `error` is set. Blank and comment lines count towards the line number, which starts
    // at 1.
    bool Run(const std::string& text, AssembledShader& out, std::string& error) {
        size_t start = 0;
        int lineNumber = 0;
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            ++lineNumber;
            mLine = lineNumber;
            // A comment starts at whichever marker comes first. npos is the largest size_t, so min
            // picks the marker that exists when the other is absent, and gives npos when neither
            // is there.
            size_t comment = std::min(line.find(';'), line.find("//"));
            if (comment != std::string::npos) line = line.substr(0, comment);
            line = Trim(line);
            if (!line.empty() && !Line(line)) {
                error = "line " + std::to_string(mLine) + ": " + mError;
                return false;
            }
            // On the last line `end` is text.size(), so this steps past the size and ends the
            // loop. Text that ends in a newline gets one more pass over an empty line, which is
            // harmless.
            start = end + 1;
        }
        if (!mHaveVersion) {
            error = "the text has no version line (vs_3_0, ps_2_0, ...)";
            return false;
        }
        // The end token closes the stream, and it is added only once a version token is known to
        // be at its front.
        mTokens.push_back(kEndToken);
        out.tokens = std::move(mTokens);
        out.constants = std::move(mConstants);
        return true;
    }

private:
    // Returns false so that callers can store the message and leave in one statement. Callers up
    // the chain pass the false on without replacing the message.
    bool Fail(const std::string& text) {
        mError = text;
        return false;
    }

    // Directives are tested first, so .constant lines may stand before the version line as well as
    // after it. `line` must not be empty, since its first character is read; Run trims it and
    // skips blanks.
    bool Line(const std::string& line) {
        if (line[0] == '.') return Directive(line);
        if (!mHaveVersion) return Version(Lower(line));
        return Instruction(line);
    }

    bool Version(const std::string& v) {
        // The _x, _a and _b forms of a 2.0 shader share minor version 1, so vs_2_x and vs_2_a give
        // the same version token. Lower-case names suffice because Line lowers the text first.
        static const struct {
            const char* name;
            bool vertex;
            uint32_t major, minor;
        } kVersions[] = {{"vs_1_1", true, 1, 1}, {"vs_2_0", true, 2, 0}, {"vs_2_x", true, 2, 1}, {"vs_2_a", true, 2, 1}, {"vs_3_0", true, 3, 0},
                         {"ps_2_0", false, 2, 0}, {"ps_2_x", false, 2, 1}, {"ps_2_a", false, 2, 1},
                         {"ps_2_b", false, 2, 1}, {"ps_3_0", false, 3, 0}};
        for (const auto& k : kVersions)
            if (v == k.name) {
                mVertex = k.vertex;
                mMajor = k.major;
                mHaveVersion = true;
                // This must be the first token of the stream: Blob reads the version from
                // tokens[0].
                mTokens.push_back(k.vertex ? host::d3d9::D3DVS_VERSION(k.major, k.minor) : host::d3d9::D3DPS_VERSION(k.major, k.minor));
                return true;
            }
        return Fail("expected a version (vs_1_1, vs_2_0, vs_2_x, vs_3_0, ps_2_0, ps_2_x, ps_3_0), found \"" + v + "\"");
    }

    // Reads ".constant name register key=value ...", as in ".constant World c4 count=4
    // class=matrix_rows". Words are split at white space, so a pair cannot have spaces around its
    // '='. The name keeps its case, while the register, keys and values are lowered.
    bool Directive(const std::string& line) {
        std::vector<std::string> words;
        size_t at = 0;
        while (at < line.size()) {
            while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
            size_t b = at;
            while (at < line.size() && !std::isspace(static_cast<unsigned char>(line[at]))) ++at;
            if (at > b) words.push_back(line.substr(b, at - b));
        }
        if (words.empty() || words[0] != ".constant") return Fail("unknown directive \"" + (words.empty() ? line : words[0]) + "\"");
        if (words.size() < 3) return Fail(".constant needs a name and a register");
        using namespace host::d3d9;
        ShaderConstant c;
        c.name = words[1];
        std::string reg = Lower(words[2]);
        if (reg.size() < 2) return Fail("bad constant register \"" + words[2] + "\"");
        char kind = reg[0];
        uint32_t index = 0;
        if (!Number(reg.substr(1), index) || index > 0xFFFF) return Fail("bad constant register \"" + words[2] + "\"");
        c.registerIndex = uint16_t(index);
        // The register letter sets the register set and a matching default type; b and s also set
        // the class and a single column. The attributes are read afterwards and so can override
        // the type, class and columns chosen here.
        switch (kind) {
        case 'c': c.registerSet = D3DXRS_FLOAT4; c.type = D3DXPT_FLOAT; break;
        case 'i': c.registerSet = D3DXRS_INT4; c.type = D3DXPT_INT; break;
        case 'b': c.registerSet = D3DXRS_BOOL; c.type = D3DXPT_BOOL; c.parameterClass = D3DXPC_SCALAR; c.columns = 1; break;
        case 's': c.registerSet = D3DXRS_SAMPLER; c.type = D3DXPT_SAMPLER2D; c.parameterClass = D3DXPC_OBJECT; c.columns = 1; break;
        default: return Fail("a constant's register is c#, i#, b# or s#, not \"" + words[2] + "\"");
        }
        for (size_t i = 3; i < words.size(); ++i) {
            size_t eq = words[i].find('=');
            if (eq == std::string::npos) return Fail("expected key=value, found \"" + words[i] + "\"");
            std::string key = Lower(words[i].substr(0, eq)), value = Lower(words[i].substr(eq + 1));
            uint32_t n = 0;
            // A failed parse is not yet an error, because class and type take words. For the
            // numeric keys a value that is no number or is too large for its field falls through
            // to the "bad constant attribute" message.
            bool numeric = Number(value, n);
            if (key == "count" && numeric && n <= 0xFFFF) c.registerCount = uint16_t(n);
            else if (key == "rows" && numeric && n <= 255) c.rows = uint8_t(n);
            else if (key == "columns" && numeric && n <= 255) c.columns = uint8_t(n);
            else if (key == "elements" && numeric && n <= 0xFFFF) c.elements = uint16_t(n);
            else if (key == "class") {
                // The position in this list is cast to D3DXPARAMETER_CLASS, so the order must stay
                // that of the enum, from scalar as 0 to struct as 5.
                static const char* const kClasses[] = {"scalar", "vector", "matrix_rows", "matrix_columns", "object", "struct"};
                bool found = false;
                for (uint32_t k = 0; k < 6; ++k)
                    if (value == kClasses[k]) c.parameterClass = D3DXPARAMETER_CLASS(k), found = true;
                if (!found) return Fail("unknown constant class \"" + value + "\"");
            } else if (key == "type") {
                static const struct { const char* name; D3DXPARAMETER_TYPE type; } kTypes[] = {
                    {"void", D3DXPT_VOID}, {"bool", D3DXPT_BOOL}, {"int", D3DXPT_INT}, {"float", D3DXPT_FLOAT},
                    {"sampler", D3DXPT_SAMPLER}, {"sampler2d", D3DXPT_SAMPLER2D}, {"sampler3d", D3DXPT_SAMPLER3D},
                    {"samplercube", D3DXPT_SAMPLERCUBE}};
                bool found = false;
                for (const auto& t : kTypes)
                    if (value == t.name) c.type = t.type, found = true;
                if (!found) return Fail("unknown constant type \"" + value + "\"");
            } else {
                return Fail("bad constant attribute \"" + words[i] + "\"");
            }
        }
        mConstants.push_back(std::move(c));
        return true;
    }

    static bool Number(const std::string& s, uint32_t& out) {
        // Nine digits reach at most 999999999, which fits in 32 bits, so the sum below cannot
        // overflow. Signs, spaces and hexadecimal are refused, and `out` is left alone on failure.
        if (s.empty() || s.size() > 9) return false;
        uint32_t v = 0;
        for (char c : s) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
            v = v * 10 + uint32_t(c - '0');
        }
        out = v;
        return true;
    }

    // A register name without modifiers, swizzle or brackets: "r3", "oPos", "c", "vFace".
    bool ParseRegister(const std::string& text, Register& r, bool allowNoNumber = false) {
        std::string t = text;
        // These names carry no number, or have one implied by the name, so they are matched whole
        // before the text is split into prefix and digits. The position, fog and point size
        // outputs share one register type and differ by number.
        static const struct { const char* name; uint32_t type; uint32_t num; } kNamed[] = {
            {"opos", kRegRastOut, 0}, {"ofog", kRegRastOut, 1}, {"opts", kRegRastOut, 2}, {"odepth", kRegDepthOut, 0},
            {"al", kRegLoop, 0},      {"vpos", kRegMisc, 0},    {"vface", kRegMisc, 1},
        };
        std::string lower = Lower(t);
        for (const auto& n : kNamed)
            if (lower == n.name) {
                r.type = n.type;
                r.num = n.num;
                return true;
            }
        // Walks back over the trailing digits to part the prefix from the number: "oC1" gives "oc"
        // and "1". Matching the whole prefix keeps oC, oD and oT apart from plain o.
        size_t digits = lower.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(lower[digits - 1]))) --digits;
        std::string prefix = lower.substr(0, digits);
        std::string number = lower.substr(digits);
        uint32_t num = 0;
        if (number.empty()) {
            // Relative addressing allows a bare "c" in front of the bracket, which then counts as
            // register 0; elsewhere a number is required.
            if (!allowNoNumber) return Fail("register \"" + text + "\" has no number");
        } else if (!Number(number, num) || num > 0x7FF) {
            return Fail("bad register number in \"" + text + "\"");
        }
        r.num = num;
        // Some prefixes share a type because the token format reuses its number: a (address) with
        // t (pixel shader texture coordinates), and oT with the o outputs of vs_3_0. The shader
        // kind and version tell them apart.
        if (prefix == "r") r.type = kRegTemp;
        else if (prefix == "v") r.type = kRegInput;
        else if (prefix == "c") r.type = kRegConst;
        else if (prefix == "a" || prefix == "t") r.type = kRegAddr;
        else if (prefix == "od") r.type = kRegAttrOut;
        else if (prefix == "ot" || prefix == "o") r.type = kRegOutput;
        else if (prefix == "i") r.type = kRegConstInt;
        else if (prefix == "b") r.type = kRegConstBool;
        else if (prefix == "s") r.type = kRegSampler;
        else if (prefix == "oc") r.type = kRegColorOut;
        else if (prefix == "l") r.type = kRegLabel;
        else if (prefix == "p") r.type = kRegPredicate;
        else return Fail("unknown register \"" + text + "\"");
        return true;
    }

    static bool ComponentIndex(char c, uint32_t& out) {
        switch (c) {
        case 'x': case 'r': out = 0; return true;
        case 'y': case 'g': out = 1; return true;
        case 'z': case 'b': out = 2; return true;
        case 'w': case 'a': out = 3; return true;
        default: return false;
        }
    }

    // Packs four component indexes of two bits, x in the lowest. A short swizzle repeats its last
    // letter: ".xy" means x, y, y, y and gives 0 + 4 + 16 + 64 = 0x54, while ".w" gives 0xFF.
    bool Swizzle(const std::string& s, uint32_t& out) {
        if (s.empty() || s.size() > 4) return Fail("bad swizzle \"." + s + "\"");
        uint32_t comps[4];
        for (size_t i = 0; i < 4; ++i) {
            char c = i < s.size() ? s[i] : s.back();
            if (!ComponentIndex(char(std::tolower(static_cast<unsigned char>(c))), comps[i])) return Fail("bad swizzle \"." + s + "\"");
        }
        out = comps[0] | (comps[1] << 2) | (comps[2] << 4) | (comps[3] << 6);
        return true;
    }

    // One bit per component, x being bit 0: ".xz" gives 1 + 4 = 5. Letters must rise strictly in
    // x, y, z, w order (r, g, b, a count as the same), so both ".zx" and ".xx" fail.
    bool Mask(const std::string& s, uint32_t& out) {
        out = 0;
        int last = -1;
        for (char ch : s) {
            uint32_t c;
            if (!ComponentIndex(char(std::tolower(static_cast<unsigned char>(ch))), c) || int(c) <= last)
                return Fail("bad write mask \"." + s + "\"");
            last = int(c);
            out |= 1u << c;
        }
        if (!out) return Fail("empty write mask");
        return true;
    }

    // "c[a0.x + 4]", "c4[a0.x]", "v[aL]": the register, its offset and the address token.
    bool Relative(const std::string& base, const std::string& inside, Register& r, uint32_t& addressToken) {
        if (!ParseRegister(base, r, true)) return false;
        std::string body;
        for (char c : inside)
            if (!std::isspace(static_cast<unsigned char>(c))) body += c;
        std::string addr;
        uint32_t offset = 0;
        size_t plus = body.find('+');
        std::vector<std::string> terms;
        // At most one '+' is split, and the number may stand on either side of it. A second '+'
        // stays inside a term, which then parses neither as a number nor as an address register,
        // so it ends in an error.
        if (plus == std::string::npos) terms = {body};
        else terms = {body.substr(0, plus), body.substr(plus + 1)};
        for (const std::string& term : terms) {
            uint32_t n;
            if (Number(term, n)) offset += n;
            else if (addr.empty()) addr = term;
            else return Fail("bad relative address [" + inside + "]");
        }
        if (addr.empty()) return Fail("relative address [" + inside + "] names no address register");
        std::string lower = Lower(addr);
        uint32_t comp = 0;
        uint32_t type;
        if (lower == "al") {
            type = kRegLoop;
        } else if (StartsWith(lower, "a0")) {
            type = kRegAddr;
            if (lower.size() == 4 && lower[2] == '.') {
                if (!ComponentIndex(lower[3], comp)) return Fail("bad address component in [" + inside + "]");
            } else if (lower.size() != 2) {
                return Fail("bad address register in [" + inside + "]");
            }
        } else {
            return Fail("relative addressing by \"" + addr + "\" (a0 or aL)");
        }
        // A vs_1_1 operand gets no address token, just the relative bit, so there is no place to
        // record aL or another component.
        if (mMajor < 2 && (type != kRegAddr || comp != 0)) return Fail("vs_1_1 addresses only by a0.x");
        // The offset is folded into the register number: "c4[a0.x + 2]" becomes register 6 plus
        // a0.x at run time. The range is tested again because ParseRegister checked the base
        // number alone.
        r.num += offset;
        if (r.num > 0x7FF) return Fail("relative register number out of range");
        // Multiplying by 0x55 copies the two-bit component into all four swizzle places: for a0.y,
        // 1 * 0x55 gives yyyy.
        addressToken = 0x80000000u | RegisterBits(type) | ((comp * 0x55u) << 16);
        return true;
    }

    // One operand: `dst` true for a destination (write mask), false for a source.
    bool Operand(const std::string& textIn, bool dst, uint32_t dstModifiers, std::vector<uint32_t>& out) {
        std::string text = Trim(textIn);
        if (text.empty()) return Fail("an empty operand");
        uint32_t mod = kModNone;
        bool negate = false, complement = false, logicalNot = false;
        if (!dst) {
            if (text[0] == '-') {
                negate = true;
                text = Trim(text.substr(1));
            } else if (text[0] == '!') {
                logicalNot = true;
                text = Trim(text.substr(1));
            } else if (StartsWith(text, "1-") || StartsWith(text, "1 -")) {
                complement = true;
                text = Trim(text.substr(text.find('-') + 1));
            }
        }
        // Split ".swizzle" from the end (after any bracket).
        std::string suffix;
        size_t close = text.rfind(']');
        size_t dot = text.rfind('.');
        // A dot before the closing bracket belongs to the address register: "c[a0.x]" has no
        // swizzle, while "c[a0.x].y" has ".y".
        if (dot != std::string::npos && (close == std::string::npos || dot > close)) {
            suffix = text.substr(dot + 1);
            text = text.substr(0, dot);
        }
        // Source modifier suffixes (_abs, _bias, _bx2, _x2, _dz, _dw) on the register.
        if (!dst) {
            static const struct { const char* name; uint32_t plain, negated; } kMods[] = {
                {"_abs", kModAbs, kModAbsNeg}, {"_bias", kModBias, kModBiasNeg}, {"_bx2", kModSign, kModSignNeg},
                {"_x2", kModX2, kModX2Neg},    {"_dz", kModDz, kModDz},          {"_dw", kModDw, kModDw}};
            std::string lower = Lower(text);
            for (const auto& m : kMods) {
                size_t n = std::strlen(m.name);
                if (lower.size() > n && lower.compare(lower.size() - n, n, m.name) == 0) {
                    // The format has one modifier field, so '-' with a suffix needs a combined
                    // code such as kModAbsNeg. Clearing `negate` afterwards keeps the plain
                    // negation below from overwriting that code.
                    mod = negate ? m.negated : m.plain;
                    if (negate && (m.plain == kModDz || m.plain == kModDw)) return Fail("_dz and _dw cannot be negated");
                    negate = false;
                    text = text.substr(0, text.size() - n);
                    break;
                }
            }
            if (negate) mod = kModNeg;
            if (complement) {
                if (mod != kModNone) return Fail("1- cannot be combined with another modifier");
                mod = kModComp;
            }
            if (logicalNot) mod = kModNot;
        }
        Register r;
        bool relative = false;
        uint32_t addressToken = 0;
        size_t open = text.find('[');
        if (open != std::string::npos) {
            if (text.back() != ']') return Fail("unclosed [ in \"" + textIn + "\"");
            if (!Relative(text.substr(0, open), text.substr(open + 1, text.size() - open - 2), r, addressToken)) return false;
            relative = true;
        } else if (!ParseRegister(text, r)) {
            return false;
        }
        if (!mVertex && r.type == kRegOutput) return Fail("o# registers exist only in vertex shaders");
        // Bit 31 is set in every parameter token; the type and the number fill in the register.
        // The mask or swizzle goes in from bit 16, and a source modifier from bit 24.
        uint32_t token = 0x80000000u | RegisterBits(r.type) | r.num;
        if (relative) token |= kRelativeBit;
        if (dst) {
            // Without a suffix, a destination writes all four components.
            uint32_t mask = 15;
            if (!suffix.empty() && !Mask(suffix, mask)) return false;
            // dstModifiers arrives already shifted into place by the caller, unlike `mod`, which
            // is shifted below.
            token |= (mask << 16) | dstModifiers;
        } else {
            uint32_t swizzle = kSwizzleIdentity;
            if (!suffix.empty() && !Swizzle(suffix, swizzle)) return false;
            token |= (swizzle << 16) | (mod << 24);
        }
        out.push_back(token);
        // The address token must directly follow its register token, and it makes one operand two
        // tokens long, which Emit has to count.
        if (relative && mMajor >= 2) out.push_back(addressToken);
        return true;
    }

    bool FloatValue(const std::string& s, uint32_t& bits) {
        std::string t = Trim(s);
        if (t.empty()) return Fail("a missing number");
        errno = 0;
        char* end = nullptr;
        float f = std::strtof(t.c_str(), &end);
        // The whole text must be consumed, so "1.0f" is refused for its last letter.
        if (end == t.c_str() || *end) return Fail("\"" + t + "\" is not a number");
        // The token holds the float's bit pattern, not a converted integer: 1.0 is stored as
        // 0x3F800000.
        std::memcpy(&bits, &f, 4);
        return true;
    }
    bool IntValue(const std::string& s, uint32_t& bits) {
        std::string t = Trim(s);
        char* end = nullptr;
        errno = 0;
        // Base 0 accepts the C prefixes: "0x10" is 16 and "010" is 8.
        long v = std::strtol(t.c_str(), &end, 0);
        // The explicit limits matter where long has 64 bits, as errno then stays 0 for values that
        // do not fit 32. Negative values are stored in two's complement, -1 as 0xFFFFFFFF.
        if (t.empty() || end == t.c_str() || *end || errno || v < INT32_MIN || v > INT32_MAX)
            return Fail("\"" + t + "\" is not an integer");
        bits = uint32_t(int32_t(v));
        return true;
    }

    void Emit(uint32_t opToken, const std::vector<uint32_t>& operands) {
        uint32_t token = opToken;
        // From version 2 on, the opcode token carries the number of tokens that follow it, from
        // bit 24. It counts tokens and not operands: "add r0, r1, r2" gives 3, and one relative
        // source makes it 4. Version 1 tokens have no such length.
        if (mMajor >= 2) token |= uint32_t(operands.size()) << 24;
        mTokens.push_back(token);
        mTokens.insert(mTokens.end(), operands.begin(), operands.end());
    }

    // Reads an optional predicate, then the mnemonic, strips the mnemonic's suffixes and looks up
    // the rest. For "(p0.x) add_sat r0, r1, r2" the tokens after the opcode are r0 with the
    // saturate bit, p0.x, r1 and r2.
    bool Instruction(const std::string& lineIn) {
        std::string line = lineIn;
        std::vector<uint32_t> predicate;
        if (line[0] == '(') {
            size_t close = line.find(')');
            if (close == std::string::npos) return Fail("unclosed predicate");
            if (!Operand(line.substr(1, close - 1), false, 0, predicate)) return false;
            if (RegisterType(predicate[0]) != kRegPredicate) return Fail("the predicate prefix is not p0");
            line = Trim(line.substr(close + 1));
        }
        size_t space = line.find_first_of(" \t");
        std::string mnemonic = Lower(line.substr(0, space));
        std::string rest = space == std::string::npos ? "" : Trim(line.substr(space));
        std::vector<std::string> operands = SplitOperands(rest);

        // Declarations and definitions leave before the suffix loop, which would otherwise cut
        // "_centroid" off a dcl name; Declaration handles that suffix itself.
        if (StartsWith(mnemonic, "dcl")) return Declaration(mnemonic, operands);
        if (mnemonic == "def" || mnemonic == "defi" || mnemonic == "defb") return Definition(mnemonic, operands);

        // Suffixes: modifiers, shifts, comparisons.
        uint32_t controls = 0, dstMods = 0;
        std::string name = mnemonic;
        // The shift is a signed four-bit power of two from bit 24: _x4 is 2, and _d2, _d4 and _d8
        // are -1, -2 and -3, stored as 15, 14 and 13.
        static const struct { const char* suffix; uint32_t value; bool shift; } kDstSuffixes[] = {
            {"_sat", kDstSaturate << 20, false}, {"_pp", kDstPartialPrecision << 20, false},
            {"_centroid", kDstCentroid << 20, false}, {"_x2", 1u << 24, true}, {"_x4", 2u << 24, true},
            {"_x8", 3u << 24, true}, {"_d2", 15u << 24, true}, {"_d4", 14u << 24, true}, {"_d8", 13u << 24, true}};
        static const struct { const char* suffix; uint32_t compare; } kCompares[] = {
            {"_gt", kCompareGT}, {"_eq", kCompareEQ}, {"_ge", kCompareGE}, {"_lt", kCompareLT}, {"_ne", kCompareNE}, {"_le", kCompareLE}};
        bool stripped = true;
        uint32_t compare = 0;
        // Repeats until a pass removes nothing, so suffixes may come in any order. In "mul_sat_x2"
        // the first pass finds _sat hidden behind _x2 and strips only _x2; the second pass then
        // strips _sat.
        while (stripped) {
            stripped = false;
            for (const auto& s : kDstSuffixes) {
                size_t n = std::strlen(s.suffix);
                if (name.size() > n && name.compare(name.size() - n, n, s.suffix) == 0) {
                    dstMods |= s.value;
                    name.resize(name.size() - n);
                    stripped = true;
                }
            }
            for (const auto& s : kCompares) {
                size_t n = std::strlen(s.suffix);
                if (name.size() > n && name.compare(name.size() - n, n, s.suffix) == 0) {
                    compare = s.compare;
                    name.resize(name.size() - n);
                    stripped = true;
                }
            }
        }
        uint32_t op;
        const OpInfo* info = nullptr;
        // These spellings name no opcode of their own: texldp and texldb are texld with control
        // bits, and a comparison turns if and break into their comparing forms. Other names go to
        // the opcode table.
        if (name == "texld") op = kOpTex;
        else if (name == "texldp") op = kOpTex, controls = kTexLdProject;
        else if (name == "texldb") op = kOpTex, controls = kTexLdBias;
        else if (name == "if" && compare) op = kOpIfc;
        else if (name == "break" && compare) op = kOpBreakC;
        else if (name == "if_pred") op = kOpIf;
        else {
            info = FindOpByName(name.c_str());
            if (!info) return Fail("unknown instruction \"" + mnemonic + "\"");
            op = info->op;
        }
        // The spellings above set just the opcode, so their operand counts are fetched here.
        if (!info) info = FindOp(op);
        // Zero stands for no comparison given, so the kCompare codes must be nonzero.
        if (compare) {
            if (op != kOpIfc && op != kOpBreakC && op != kOpSetp) return Fail("\"" + mnemonic + "\" takes no comparison");
            controls |= compare << 16;
        } else if (op == kOpSetp) {
            return Fail("setp needs a comparison (setp_gt, ...)");
        }
        if (dstMods && !info->dst) return Fail("\"" + mnemonic + "\" has no destination to modify");
        // Too few operands is an error; texkill is let through with its single operand whatever
        // counts the table gives for it.
        if (operands.size() < size_t(info->dst + info->src) && !(op == kOpTexKill && operands.size() == 1))
            return Fail(std::string(info->name) + " needs " + std::to_string(info->dst + info->src) + " operands");
        std::vector<uint32_t> tokens;
        size_t i = 0;
        if (info->dst) {
            if (!Operand(operands[0], true, dstMods, tokens)) return false;
            i = 1;
        }
        // The predicate belongs after the destination and before the sources, though the text
        // writes it first.
        tokens.insert(tokens.end(), predicate.begin(), predicate.end());
        for (; i < operands.size(); ++i)
            if (!Operand(operands[i], false, 0, tokens)) return false;
        Emit(op | controls | (predicate.empty() ? 0 : kPredicatedBit), tokens);
        return true;
    }

    // The rest of the mnemonic gives a sampler kind or a usage with an optional index:
    // "dcl_texcoord1 v0" sets usage 5 and index 1. A bare "dcl v0" leaves both at zero. The tokens
    // are the declaration followed by the register as a destination, whose mask tells which
    // components are declared.
    bool Declaration(const std::string& mnemonic, const std::vector<std::string>& operands) {
        if (operands.size() != 1) return Fail("dcl takes one register");
        std::string kind = mnemonic.size() > 3 ? mnemonic.substr(3) : "";
        if (!kind.empty() && kind[0] == '_') kind = kind.substr(1);
        uint32_t declToken = 0x80000000u;
        uint32_t dstMods = 0;
        // Centroid is removed first, so that the digits of "texcoord1_centroid" are at the end
        // when the index is read. It goes on the register token, not on the declaration token.
        if (kind.size() > 9 && kind.compare(kind.size() - 9, 9, "_centroid") == 0) {
            dstMods = kDstCentroid << 20;
            kind.resize(kind.size() - 9);
        }
        if (kind == "2d") declToken |= kSampler2D << 27;
        else if (kind == "cube") declToken |= kSamplerCube << 27;
        else if (kind == "volume") declToken |= kSamplerVolume << 27;
        else if (!kind.empty()) {
            size_t digits = kind.size();
            while (digits > 0 && std::isdigit(static_cast<unsigned char>(kind[digits - 1]))) --digits;
            std::string usageName = kind.substr(0, digits);
            uint32_t index = 0;
            // The index is capped at 15 to fit its four bits from bit 16; without digits it stays
            // 0.
            if (digits < kind.size() && (!Number(kind.substr(digits), index) || index > 15))
                return Fail("bad usage index in \"" + mnemonic + "\"");
            bool found = false;
            for (const auto& u : kUsages)
                if (usageName == u.name) {
                    declToken |= u.usage | (index << 16);
                    found = true;
                }
            if (!found) return Fail("unknown declaration \"" + mnemonic + "\"");
        }
        std::vector<uint32_t> tokens{declToken};
        if (!Operand(operands[0], true, dstMods, tokens)) return false;
        Emit(kOpDcl, tokens);
        return true;
    }

    // A definition puts raw values after its register token: "def c0, 1, 0, 0, 0" emits five
    // tokens after the opcode. These values lack the parameter layout, so they are appended
    // directly and do not go through Operand.
    bool Definition(const std::string& mnemonic, const std::vector<std::string>& operands) {
        bool boolean = mnemonic == "defb";
        if (operands.size() != (boolean ? 2u : 5u)) return Fail(mnemonic + " takes a register and " + (boolean ? "a value" : "four values"));
        std::vector<uint32_t> tokens;
        if (!Operand(operands[0], true, 0, tokens)) return false;
        uint32_t expected = mnemonic == "def" ? kRegConst : mnemonic == "defi" ? kRegConstInt : kRegConstBool;
        // The opcode fixes how the values are read, so def needs a c register, defi an i and defb
        // a b.
        if (RegisterType(tokens[0]) != expected) return Fail(mnemonic + " of a register of the wrong kind");
        for (size_t i = 1; i < operands.size(); ++i) {
            uint32_t bits = 0;
            if (boolean) {
                std::string v = Lower(Trim(operands[i]));
                if (v == "true" || v == "1") bits = 1;
                else if (v == "false" || v == "0") bits = 0;
                else return Fail("defb takes true or false");
            } else if (mnemonic == "def" ? !FloatValue(operands[i], bits) : !IntValue(operands[i], bits)) {
                return false;
            }
            tokens.push_back(bits);
        }
        Emit(boolean ? kOpDefB : mnemonic == "def" ? kOpDef : kOpDefI, tokens);
        return true;
    }

    std::vector<uint32_t> mTokens;
    std::vector<host::d3d9::ShaderConstant> mConstants;
    std::string mError;
    int mLine = 0;
    // mHaveVersion guards the use of mVertex and mMajor, whose starting values mean nothing before
    // the version line.
    bool mHaveVersion = false, mVertex = true;
    uint32_t mMajor = 0;
};

} // namespace

// Packs the full token stream, version and end tokens included, with the constants. An empty
// shader gets version 0. The words are copied out in the machine's own byte order.
std::vector<uint8_t> AssembledShader::Blob() const {
    host::d3d9::ShaderBlob blob;
    blob.version = tokens.empty() ? 0 : tokens[0];
    blob.constants = constants;
    blob.code = tokens;
    std::vector<host::d3d9::DWORD> words = host::d3d9::WriteShaderBlob(blob);
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

bool AssembleShader(const std::string& text, AssembledShader& out, std::string& error) {
    // A new Assembler for each call keeps tokens and the version of one text from reaching the
    // next.
    Assembler assembler;
    return assembler.Run(text, out, error);
}

} // namespace nrtools
