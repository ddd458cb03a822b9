/*
 * Turns action text into the bytes of an action stream, and such bytes back into text. Parse
 * checks the whole text and builds a Program of lines, labels and constants; an Emitter later lays
 * that Program out once the caller knows the index of the stream's first constant and the stream's
 * offset in the image. DisassembleActions goes the other way, decoding records up to the first End
 * and then naming the jump targets. Both directions take opcodes from one table and record sizes
 * from ActionSize, so a change to a record's layout must be made in the emitter and the
 * disassembler alike.
 */
#include "formats/mox/ActionAssembler.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace nrtools {

namespace {

// The operand layouts. kByte to kFloat store their value directly after the opcode, while the
// forms from kWord on start at the next multiple of four. A new form needs a case in ActionSize,
// Parse, Emitter::Run and DisassembleActions, since their defaults treat it as having no operand
// bytes or as taking one unchecked operand.
enum Form : uint8_t {
    kEmpty, kNone, kByte, kSByte, kShort, kSShort, kLong, kFloat, kWord, kBranch, kString, kUrl, kValues, kWith,
    kFunction, kFunction2, kTry,
};

// One row of the opcode table: the byte in the stream, the mnemonic in the text, and the layout
// that joins them.
struct OpInfo {
    uint8_t op;
    const char* name;
    Form form;
};

// Names and opcodes must each be unique, because both lookups return the first match. A high
// opcode does not imply operands: 0x9A and 0x9E are single bytes here, so the size must come from
// the form and not from the opcode's value.
constexpr OpInfo kOps[] = {
    {0x00, "End", kNone}, {0x04, "NextFrame", kNone}, {0x05, "PreviousFrame", kNone}, {0x06, "Play", kNone},
    {0x07, "Stop", kNone}, {0x08, "ToggleQuality", kNone}, {0x09, "StopSounds", kNone}, {0x0A, "Add", kNone},
    {0x0B, "Subtract", kNone}, {0x0C, "Multiply", kNone}, {0x0D, "Divide", kNone}, {0x0E, "Equals", kNone},
    {0x0F, "Less", kNone}, {0x10, "And", kNone}, {0x11, "Or", kNone}, {0x12, "Not", kNone},
    {0x13, "StringEquals", kNone}, {0x14, "StringLength", kNone}, {0x15, "StringExtract", kNone},
    {0x17, "Pop", kNone}, {0x18, "ToInteger", kNone}, {0x1C, "GetVariable", kNone}, {0x1D, "SetVariable", kNone},
    {0x20, "SetTarget2", kNone}, {0x21, "StringAdd", kNone}, {0x22, "GetProperty", kNone},
    {0x23, "SetProperty", kNone}, {0x24, "CloneSprite", kNone}, {0x25, "RemoveSprite", kNone},
    {0x26, "Trace", kNone}, {0x27, "StartDrag", kNone}, {0x28, "EndDrag", kNone}, {0x29, "StringLess", kNone},
    {0x2A, "Throw", kNone}, {0x2B, "CastOp", kNone}, {0x2C, "ImplementsOp", kNone},
    {0x30, "RandomNumber", kNone}, {0x31, "MBStringLength", kNone}, {0x32, "CharToAscii", kNone},
    {0x33, "AsciiToChar", kNone}, {0x34, "GetTime", kNone}, {0x35, "MBStringExtract", kNone},
    {0x36, "MBCharToAscii", kNone}, {0x37, "MBAsciiToChar", kNone}, {0x3A, "Delete", kNone},
    {0x3B, "Delete2", kNone}, {0x3C, "DefineLocal", kNone}, {0x3D, "CallFunction", kNone},
    {0x3E, "Return", kNone}, {0x3F, "Modulo", kNone}, {0x40, "NewObject", kNone}, {0x41, "DefineLocal2", kNone},
    {0x42, "InitArray", kNone}, {0x43, "InitObject", kNone}, {0x44, "TypeOf", kNone},
    {0x45, "TargetPath", kNone}, {0x46, "Enumerate", kNone}, {0x47, "Add2", kNone}, {0x48, "Less2", kNone},
    {0x49, "Equals2", kNone}, {0x4A, "ToNumber", kNone}, {0x4B, "ToString", kNone},
    {0x4C, "PushDuplicate", kNone}, {0x4D, "StackSwap", kNone}, {0x4E, "GetMember", kNone},
    {0x4F, "SetMember", kNone}, {0x50, "Increment", kNone}, {0x51, "Decrement", kNone},
    {0x52, "CallMethod", kNone}, {0x53, "NewMethod", kNone}, {0x54, "InstanceOf", kNone},
    {0x55, "Enumerate2", kNone}, {0x56, "PushThisName", kNone}, {0x58, "PushGlobalName", kNone},
    {0x59, "PushZero", kNone}, {0x5A, "PushOne", kNone}, {0x5B, "CallFunctionPop", kNone},
    {0x5C, "CallFunctionSet", kNone}, {0x5D, "CallMethodPop", kNone}, {0x5E, "CallMethodSet", kNone},
    {0x60, "BitAnd", kNone}, {0x61, "BitOr", kNone}, {0x62, "BitXor", kNone}, {0x63, "BitLShift", kNone},
    {0x64, "BitRShift", kNone}, {0x65, "BitURShift", kNone}, {0x66, "StrictEquals", kNone},
    {0x67, "Greater", kNone}, {0x69, "Extends", kNone}, {0x70, "PushThis", kNone}, {0x71, "PushGlobal", kNone},
    {0x72, "SetVariableZero", kNone}, {0x73, "PushTrue", kNone}, {0x74, "PushFalse", kNone},
    {0x75, "PushNull", kNone}, {0x76, "PushUndefined", kNone}, {0x77, "DiscardArguments", kLong},
    {0x81, "GotoFrame", kWord}, {0x83, "GetURL", kUrl}, {0x87, "StoreRegister", kWord},
    {0x88, "ConstantPool", kValues}, {0x8A, "WaitForFrame", kNone}, {0x8B, "SetTarget", kString},
    {0x8C, "GoToLabel", kString}, {0x8E, "DefineFunction2", kFunction2}, {0x8F, "Try", kTry},
    {0x94, "With", kWith}, {0x96, "Push", kValues}, {0x99, "Jump", kBranch}, {0x9A, "GetURL2", kNone},
    {0x9B, "DefineFunction", kFunction}, {0x9D, "If", kBranch}, {0x9E, "Call", kNone},
    {0x9F, "GotoFrame2", kWord}, {0xA1, "PushString", kString}, {0xA2, "PushConstant8", kByte},
    {0xA3, "PushConstant16", kShort}, {0xA4, "GetVariableString", kString}, {0xA5, "GetMemberString", kString},
    {0xA6, "SetVariableString", kString}, {0xA7, "SetMemberString", kString},
    {0xAE, "GetVariableConstant8", kByte}, {0xAF, "GetMemberConstant8", kByte},
    {0xB0, "CallFunctionConstant8Pop", kByte}, {0xB1, "CallFunctionConstant8Set", kByte},
    {0xB2, "CallMethodConstant8Pop", kByte}, {0xB3, "CallMethodConstant8Set", kByte},
    {0xB4, "PushFloat", kFloat}, {0xB5, "PushInt8", kSByte}, {0xB6, "PushInt16", kSShort},
    {0xB7, "PushInt32", kLong}, {0xB8, "IfFalse", kBranch}, {0xB9, "PushRegister", kByte},
};
static_assert(sizeof(kOps) / sizeof(kOps[0]) == 133, "133 opcodes with a handler");

// Matches the mnemonic exactly, case included; null means that the text names no known action.
const OpInfo* ByName(const std::string& name)
{
    for (const OpInfo& o : kOps)
        if (name == o.name)
            return &o;
    return nullptr;
}

// Null means that the byte is not in the table. The disassembler has to stop there, because
// without a form it cannot tell where the next action starts.
const OpInfo* ByOpcode(uint8_t op)
{
    for (const OpInfo& o : kOps)
        if (o.op == op)
            return &o;
    return nullptr;
}

// Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
uint32_t Padded(uint32_t pos) { return (pos + 3u) & ~3u; }

// Bytes of an action starting at `pos` (the opcode byte), its record included.
uint32_t ActionSize(Form form, uint32_t pos)
{
    // Distance from the opcode to its aligned operands, from 1 to 4 bytes. A Jump at position 0
    // has its word at 4 and takes 8 bytes; at position 3 the word is also at 4 and the action
    // takes only 5. The size therefore depends on the position, and actions must be sized in order
    // from the start.
    const uint32_t word = Padded(pos + 1) - pos;
    switch (form) {
    case kNone: return 1;
    case kByte: case kSByte: return 2;
    case kShort: case kSShort: return 3;
    case kLong: case kFloat: return 5;
    case kWord: case kBranch: case kString: case kWith: return word + 4;
    case kUrl: case kValues: return word + 8;
    case kFunction: return word + 24;
    case kFunction2: return word + 28;
    case kTry: return word + 20;
    default: return 1;
    }
}

// ---------------------------------------------------------------------------------------------
// Text

std::string Quote(const std::string& s)
{
    // Escapes just what Unquote undoes: the quote, the backslash and the newline. A raw newline
    // would otherwise split the text, since Parse works line by line.
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\', out += c;
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out + "\"";
}

// Nine significant digits are enough to read back the same float.
std::string FloatText(float f)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.9g", double(f));
    std::string s = text;
    // Without a point, exponent, inf or nan the text would be read back as an integer constant. 1
    // prints as "1" and so becomes "1.0", while 1e+10 is left alone because of its "e".
    if (s.find_first_of(".ein") == std::string::npos)
        s += ".0";
    return s;
}

// Splits an operand list at top-level commas (outside quotes and parentheses).
std::vector<std::string> SplitOperands(const std::string& text)
{
    // Quotes and escapes stay in the pieces for Unquote to remove later. The operands "f", 0,
    // (1:"a", 2:"b"), L1 give four pieces, with the parameter list whole as the third; the callers
    // strip its parentheses and split it again with this same function.
    std::vector<std::string> out;
    std::string cur;
    int depth = 0;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            cur += c;
            // The character after a backslash is copied along with it, so an escaped quote does
            // not end the quoted part.
            if (c == '\\' && i + 1 < text.size())
                cur += text[++i];
            else if (c == '"')
                quoted = false;
            continue;
        }
        if (c == '"')
            quoted = true;
        else if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        if (c == ',' && depth == 0) {
            out.push_back(cur);
            cur.clear();
            continue;
        }
        cur += c;
    }
    out.push_back(cur);
    for (std::string& s : out) {
        const size_t b = s.find_first_not_of(" \t");
        const size_t e = s.find_last_not_of(" \t");
        s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    }
    // Blank text means no operands, not one empty operand. This lets an action without operands,
    // an empty Push and an empty parameter list "()" pass the count checks.
    if (out.size() == 1 && out[0].empty())
        out.clear();
    return out;
}

// Returns false when the token is not enclosed in quotes, which callers use to tell text from
// other operands. In that case out is left as it was.
bool Unquote(const std::string& token, std::string& out)
{
    if (token.size() < 2 || token.front() != '"' || token.back() != '"')
        return false;
    out.clear();
    for (size_t i = 1; i + 1 < token.size(); ++i) {
        char c = token[i];
        // The bound keeps an escape from swallowing the closing quote: a backslash directly before
        // that quote is taken literally. Apart from "n", an escaped character stands for itself.
        if (c == '\\' && i + 2 < token.size()) {
            c = token[++i];
            if (c == 'n')
                c = '\n';
        }
        out += c;
    }
    return true;
}

// Accepts a whole token within lo and hi, both inclusive, and leaves out unchanged on failure.
// Base 0 means that 0x10 is 16 and 010 is 8.
bool Integer(const std::string& token, int64_t lo, int64_t hi, int64_t& out)
{
    // strtoll would stop at once on an empty token, find the terminator there and let it pass as
    // 0.
    if (token.empty())
        return false;
    // strtoll reports a value beyond 64 bits only through errno, which it does not reset on
    // success, so an earlier error has to be cleared first.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(token.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

// Reads one constant in the notation that ConstantText prints. The order of the tests matters:
// "true", "false" and "undefined" contain letters that the float test below looks for, so they
// must be recognised before it.
bool Constant(const std::string& token, MovieConstant& out)
{
    std::string text;
    int64_t v;
    if (Unquote(token, text)) {
        out = MovieConstant::String(text);
        return true;
    }
    if (token == "true" || token == "false") {
        out = MovieConstant::Boolean(token == "true");
        return true;
    }
    if (token == "undefined") {
        out = MovieConstant::Undefined();
        return true;
    }
    if (token.rfind("r:", 0) == 0 && Integer(token.substr(2), 0, UINT32_MAX, v)) {
        out = MovieConstant::Register(uint32_t(v));
        return true;
    }
    if (token.rfind("lookup:", 0) == 0 && Integer(token.substr(7), 0, UINT32_MAX, v)) {
        out = MovieConstant::Lookup(uint32_t(v));
        return true;
    }
    // Any of these characters marks a float, including inf and nan. So 1.0 gives a Float and 1 an
    // Integer, a difference in kind that is kept in the constant file.
    if (token.find_first_of(".ein") != std::string::npos) {
        char* end = nullptr;
        const float f = std::strtof(token.c_str(), &end);
        if (*end != '\0')
            return false;
        out = MovieConstant::Float(f);
        return true;
    }
    if (Integer(token, INT32_MIN, INT32_MAX, v)) {
        out = MovieConstant::Integer(int32_t(v));
        return true;
    }
    return false;
}

// Turns one item of the constant file into text. The flag ok is only ever cleared, never set, so a
// caller can pass the same flag through many calls and test it once at the end.
std::string ConstantText(uint32_t kind, uint32_t value, const std::vector<uint8_t>& k, bool& ok)
{
    switch (kind) {
    case 1: {
        // A text item holds an offset into the constant file. The terminator must be found before
        // the end of the file, or building the string would read past it.
        if (value >= k.size() || !std::memchr(k.data() + value, 0, k.size() - value)) {
            ok = false;
            return {};
        }
        return Quote(reinterpret_cast<const char*>(k.data() + value));
    }
    case 3: return "undefined";
    case 4: return "r:" + std::to_string(value);
    // Any nonzero value prints as true, so the original number is not kept.
    case 5: return value ? "true" : "false";
    case 6: {
        float f;
        std::memcpy(&f, &value, 4);
        return FloatText(f);
    }
    case 7: return std::to_string(int32_t(value));
    case 8: return "lookup:" + std::to_string(value);
    default: ok = false; return {};
    }
}

// One parsed action. The operands stay as text that Parse has checked; the emitter converts them
// again when it writes the bytes. The number is the source line, kept for errors found after the
// reading loop.
struct Line {
    int number;
    const OpInfo* op;
    std::vector<std::string> operands;
};

// What the assembler made of the text: the actions and their labels, ready to lay out at any
// offset.
struct Program {
    std::vector<Line> lines;
    std::map<std::string, size_t> labelLine; // label -> index of the line it precedes
    std::vector<MovieConstant> constants;
};

// Lays one Program out at one place. It holds the Program by reference, so the Program must
// outlive it, and Run adds to the member lists, so each layout needs a new Emitter.
class Emitter {
public:
    // The first argument is the index that the stream's first constant has in the constant file.
    // The second is the stream's position in the image; it should be a multiple of four, because
    // padding is counted from the stream's start here but from the image's start in
    // DisassembleActions.
    Emitter(const Program& p, uint32_t first, uint32_t offset) : P(p), mFirst(first), mOffset(offset) {}

    std::vector<uint8_t> Run()
    {
        // Positions of every line (sizes depend only on the opcode and the position).
        uint32_t pos = 0;
        // All positions are fixed before any operand is written, because a label may lie further
        // on than the action that names it.
        for (const Line& l : P.lines) {
            mPos.push_back(pos);
            pos += ActionSize(l.op->form, pos);
        }
        // One entry more than there are lines, so a label after the last action resolves to the
        // end of the actions instead of running off the list.
        mPos.push_back(pos);
        // Starting from zeros also fills the padding between an opcode and its aligned operands.
        out.assign(pos, 0);
        uint32_t constant = mFirst;
        for (size_t i = 0; i < P.lines.size(); ++i) {
            const Line& l = P.lines[i];
            uint32_t at = mPos[i];
            out[at] = l.op->op;
            const uint32_t w = Padded(at + 1);
            // Takes the operand's index and gives the label's position relative to the stream.
            // Parse has checked that the name exists, so at() does not throw here.
            auto label = [&](size_t k) { return mPos[P.labelLine.at(l.operands[k])]; };
            switch (l.op->form) {
            case kByte: case kSByte: out[at + 1] = uint8_t(std::strtol(l.operands[0].c_str(), nullptr, 0)); break;
            case kShort: case kSShort: {
                const uint16_t v = uint16_t(std::strtol(l.operands[0].c_str(), nullptr, 0));
                out[at + 1] = uint8_t(v);
                out[at + 2] = uint8_t(v >> 8);
                break;
            }
            // Parse allows values from INT32_MIN to UINT32_MAX, which need a 64-bit conversion; -1
            // and 4294967295 give the same four bytes.
            case kLong: PutU(at + 1, uint32_t(std::strtoll(l.operands[0].c_str(), nullptr, 0))); break;
            case kFloat: {
                const float f = std::strtof(l.operands[0].c_str(), nullptr);
                uint32_t bits;
                std::memcpy(&bits, &f, 4);
                PutU(at + 1, bits);
                break;
            }
            case kWord: PutU(w, uint32_t(std::strtoll(l.operands[0].c_str(), nullptr, 0))); break;
            // The distance counts from the end of the record and may be negative. A Jump at 0 back
            // to itself has its word at 4 and its end at 8, so it stores -8.
            case kBranch: PutU(w, uint32_t(int32_t(label(0)) - int32_t(w + 4))); break;
            // A length rather than a signed distance: the label marks the end of the block that
            // follows the record.
            case kWith: PutU(w, label(0) - (w + 4)); break;
            case kString: Text(w, l.operands[0]); break;
            case kUrl: Text(w, l.operands[0]); Text(w + 4, l.operands[1]); break;
            case kValues: {
                // Constants are numbered in the order in which Parse collected them, line by line
                // and operand by operand. Both loops must keep that order, or an action would
                // refer to another action's constant.
                PutU(w, uint32_t(l.operands.size()));
                std::vector<uint32_t> indices;
                for (size_t k = 0; k < l.operands.size(); ++k)
                    indices.push_back(constant++);
                // The array's address is not known yet, so the position of the word to fill in is
                // remembered. Take Push "a", 5 then End, with first 10 and offset 64: the actions
                // take 13 bytes, the array starts at 16 after padding, the word at 8 receives 80,
                // and the array holds 10 and 11.
                mArrays.push_back({w + 4, indices});
                break;
            }
            case kFunction: case kFunction2: {
                const bool two = l.op->form == kFunction2;
                Text(w, l.operands[0]);
                const std::string& list = l.operands[two ? 2 : 1];
                // Drops the parentheses, which Parse has already checked, and splits what is left.
                std::vector<std::string> params = SplitOperands(list.substr(1, list.size() - 2));
                PutU(w + 4, uint32_t(params.size()));
                uint32_t next = w + 8;
                if (two) {
                    // The preload flags take the upper 16 bits of this word; the lower 16 are
                    // written as zero.
                    PutU(next, uint32_t(std::strtol(l.operands[1].c_str(), nullptr, 0)) << 16);
                    next += 4;
                }
                mParams.push_back({next, two, params});
                // Four words remain from here: the parameter address, the body length and two
                // fixed words. The body starts directly after them, so its length is measured from
                // this point to the label. For a DefineFunction at 0 that is byte 28, the size
                // ActionSize gives.
                const uint32_t record = next + 16;
                PutU(next + 4, label(two ? 3 : 2) - record);
                // These two fixed words fill the last eight bytes of the record; the disassembler
                // skips over them.
                PutU(next + 8, 0x98765432u);
                PutU(next + 12, 0x12345678u);
                break;
            }
            case kTry: {
                const uint32_t flags = uint32_t(std::strtol(l.operands[0].c_str(), nullptr, 0));
                const uint32_t record = w + 20;
                // The labels mark the ends of three blocks that follow each other, and the sizes
                // stored are the differences. With the record ending at 24 and labels at 30, 40
                // and 40, the sizes are 6, 10 and 0. The labels must not go backwards, as a
                // difference would then wrap around.
                PutU(w, label(2) - record);
                PutU(w + 4, label(3) - label(2));
                PutU(w + 8, label(4) - label(3));
                PutU(w + 12, flags);
                // Bit 2 of the flags decides whether the last word is a register number, written
                // "r:" and a number, or the address of a name. The disassembler makes the same
                // choice.
                if (flags & 4)
                    PutU(w + 16, uint32_t(std::strtol(l.operands[1].c_str() + 2, nullptr, 0)));
                else
                    Text(w + 16, l.operands[1]);
                break;
            }
            default: break;
            }
        }
        // Data after the End: index arrays, parameter arrays, texts.
        for (auto& [word, indices] : mArrays) {
            // The three kinds of data must be written in this order: the parameter arrays add
            // entries to the list of texts, so the texts come last. Addresses include the stream's
            // offset and thus count from the start of the image, and an empty list gets the
            // address 0.
            Align();
            PutU(word, indices.empty() ? 0 : mOffset + uint32_t(out.size()));
            for (uint32_t index : indices)
                Append(index);
        }
        for (auto& param : mParams) {
            Align();
            PutU(param.word, param.names.empty() ? 0 : mOffset + uint32_t(out.size()));
            std::vector<uint32_t> slots;
            for (const std::string& p : param.names) {
                std::string name = p;
                // DefineFunction2 stores a number and a name address for each parameter, so 1:"x"
                // takes eight bytes, while DefineFunction stores four bytes with just the name.
                // The first colon separates the two parts, so the name itself may contain colons.
                if (param.two) {
                    const size_t colon = p.find(':');
                    Append(uint32_t(std::strtol(p.substr(0, colon).c_str(), nullptr, 0)));
                    name = p.substr(colon + 1);
                }
                slots.push_back(uint32_t(out.size()));
                // The slot is remembered as a position, not a pointer, because the buffer may move
                // while it grows. The zero appended next is replaced when the texts are written.
                mTexts.push_back({slots.back(), name});
                Append(0);
            }
        }
        for (auto& [word, token] : mTexts) {
            std::string text;
            Unquote(token, text);
            // Each use gets its own copy, even of a text that occurs before. An empty text still
            // has an address and one zero byte.
            PutU(word, mOffset + uint32_t(out.size()));
            out.insert(out.end(), text.begin(), text.end());
            out.push_back(0);
        }
        // Leaves the length a multiple of four, so data placed directly after this stream stays
        // aligned.
        Align();
        return out;
    }

private:
    struct Params {
        uint32_t word;
        bool two;
        std::vector<std::string> names;
    };
    // Writes a little-endian word over four bytes that must already exist; Append makes room for
    // them first.
    void PutU(uint32_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out[at + i] = uint8_t(v >> (8 * i));
    }
    void Append(uint32_t v)
    {
        out.resize(out.size() + 4);
        PutU(uint32_t(out.size() - 4), v);
    }
    void Align()
    {
        while (out.size() % 4)
            out.push_back(0);
    }
    void Text(uint32_t word, const std::string& token) { mTexts.push_back({word, token}); }

    const Program& P;
    uint32_t mFirst, mOffset;
    std::vector<uint32_t> mPos;
    std::vector<uint8_t> out;
    // Positions of words to fill in, each with the constant indices its array will hold.
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> mArrays;
    std::vector<Params> mParams;
    // Positions of words to fill in, with the text still quoted; Run unquotes it when writing.
    std::vector<std::pair<uint32_t, std::string>> mTexts;
};

// Reads one action, label or comment line at a time and stops at the first error, naming its line.
// Everything the emitter relies on is checked here, since Run itself has no way to report a
// failure.
bool Parse(const std::string& text, Program& p, std::string& error)
{
    int number = 0;
    size_t start = 0;
    std::vector<std::string> pending;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        // Strip a comment (outside quotes).
        bool quoted = false;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '"' && (i == 0 || line[i - 1] != '\\'))
                quoted = !quoted;
            if (line[i] == ';' && !quoted) {
                line.resize(i);
                break;
            }
        }
        // The carriage return counts as blank, so text with Windows line ends works too.
        const size_t b = line.find_first_not_of(" \t\r");
        if (b == std::string::npos)
            continue;
        line = line.substr(b, line.find_last_not_of(" \t\r") - b + 1);
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        // A label stands alone on its line, without blanks or quotes, so an action with operands
        // is not taken for one. It refers to the next action to be read; several labels in a row
        // share that action.
        if (line.back() == ':' && line.find_first_of(" \t\"") == std::string::npos) {
            const std::string name = line.substr(0, line.size() - 1);
            if (p.labelLine.count(name))
                return fail("label defined twice: " + name);
            p.labelLine[name] = p.lines.size();
            continue;
        }
        const size_t space = line.find_first_of(" \t");
        const std::string mnemonic = line.substr(0, space);
        const OpInfo* op = ByName(mnemonic);
        if (!op)
            return fail("unknown action " + mnemonic);
        Line l{number, op, SplitOperands(space == std::string::npos ? "" : line.substr(space + 1))};
        size_t want = 0;
        switch (op->form) {
        case kNone: want = 0; break;
        case kUrl: want = 2; break;
        // Any number of values is allowed, so the count is compared with itself.
        case kValues: want = l.operands.size(); break;
        case kFunction: want = 3; break;
        case kFunction2: want = 4; break;
        case kTry: want = 5; break;
        default: want = 1; break;
        }
        if (l.operands.size() != want)
            return fail(mnemonic + " takes " + std::to_string(want) + " operand(s)");
        int64_t v;
        std::string s;
        switch (op->form) {
        case kByte: if (!Integer(l.operands[0], 0, 255, v)) return fail("byte operand"); break;
        case kSByte: if (!Integer(l.operands[0], -128, 127, v)) return fail("signed byte operand"); break;
        case kShort: if (!Integer(l.operands[0], 0, 65535, v)) return fail("16-bit operand"); break;
        case kSShort: if (!Integer(l.operands[0], -32768, 32767, v)) return fail("signed 16-bit operand"); break;
        case kLong: if (!Integer(l.operands[0], INT32_MIN, UINT32_MAX, v)) return fail("32-bit operand"); break;
        case kWord: if (!Integer(l.operands[0], 0, UINT32_MAX, v)) return fail("word operand"); break;
        // Kind 6 is the float, so the operand must be written as one: 1.0 is accepted and 1 is
        // refused.
        case kFloat: { MovieConstant c; if (!Constant(l.operands[0], c) || c.kind != 6) return fail("float operand"); break; }
        case kString: if (!Unquote(l.operands[0], s)) return fail("text operand"); break;
        case kUrl: if (!Unquote(l.operands[0], s) || !Unquote(l.operands[1], s)) return fail("text operands"); break;
        case kValues:
            for (const std::string& t : l.operands) {
                MovieConstant c;
                if (!Constant(t, c))
                    return fail("constant " + t);
                // Collected in operand order over the whole text, which is the order the emitter
                // counts in.
                p.constants.push_back(c);
            }
            break;
        case kFunction: case kFunction2: {
            const bool two = op->form == kFunction2;
            const std::string& list = l.operands[two ? 2 : 1];
            if (!Unquote(l.operands[0], s) || list.size() < 2 || list.front() != '(' || list.back() != ')')
                return fail("function name and (parameters)");
            if (two && !Integer(l.operands[1], 0, 65535, v))
                return fail("preload flags");
            for (const std::string& param : SplitOperands(list.substr(1, list.size() - 2))) {
                const size_t colon = param.find(':');
                if (two ? colon == std::string::npos || !Integer(param.substr(0, colon), 0, 255, v) ||
                              !Unquote(param.substr(colon + 1), s)
                        : !Unquote(param, s))
                    return fail("parameter " + param);
            }
            break;
        }
        case kTry:
            if (!Integer(l.operands[0], 0, UINT32_MAX, v))
                return fail("try flags");
            if ((v & 4) ? !(l.operands[1].rfind("r:", 0) == 0) : !Unquote(l.operands[1], s))
                return fail("catch name or register");
            break;
        default: break;
        }
        p.lines.push_back(l);
    }
    // The emitter puts its arrays and texts directly after the last action, so without an End the
    // data would follow as if it were more actions.
    if (p.lines.empty() || p.lines.back().op->op != 0x00) {
        error = "the stream must end with End";
        return false;
    }
    // Every label an operand names must exist.
    for (const Line& l : p.lines) {
        // Done after all lines are read, so that a label may be used before it is defined. The
        // numbers are operand positions and must match the ones that Emitter::Run passes to its
        // label lookup.
        std::vector<size_t> refs;
        switch (l.op->form) {
        case kBranch: case kWith: refs = {0}; break;
        case kFunction: refs = {2}; break;
        case kFunction2: refs = {3}; break;
        case kTry: refs = {2, 3, 4}; break;
        default: break;
        }
        for (size_t k : refs)
            if (!p.labelLine.count(l.operands[k])) {
                error = "line " + std::to_string(l.number) + ": unknown label " + l.operands[k];
                return false;
            }
    }
    return true;
}

// Reads a little-endian word, the reverse of PutU. The caller must have made sure that four bytes
// exist at this position.
uint32_t Read32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

} // namespace

// Checks the text now but leaves the layout to the returned stream's assemble function, because
// the constant index and offset are not known yet. On an error the result is a default MovieStream
// and the message goes to error, if given; on success error is cleared.
MovieStream AssembleActions(const std::string& text, std::string* error)
{
    auto program = std::make_shared<Program>();
    std::string why;
    if (!Parse(text, *program, why)) {
        if (error)
            *error = why;
        return {};
    }
    if (error)
        error->clear();
    MovieStream s;
    s.constants = program->constants;
    // The function shares ownership of the Program, so it stays usable after this call returns. A
    // new Emitter for each call means it can be laid out again at another place.
    s.assemble = [program](uint32_t first, uint32_t offset) { return Emitter(*program, first, offset).Run(); };
    return s;
}

// Decodes the stream at offset in the image, with k as the constant file that its indices refer
// to. Returns an empty string on failure, with the reason in error if that is given. Output that
// succeeds has at least its End line and so is not empty.
std::string DisassembleActions(const std::vector<uint8_t>& image, uint32_t offset, const std::vector<uint8_t>& k,
                               std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return std::string();
    };
    // The header must reach past the word at 0x1c, which holds the position of the constant items.
    if (k.size() < 0x20)
        return fail("constant file too short");
    const uint32_t items = Read32(k, 0x1c);
    // Subtracting only after the first test keeps the sum of position and length from wrapping
    // around; the 64-bit arguments do the same for count times entry size.
    auto has = [&](uint64_t at, uint64_t n) { return at <= image.size() && n <= image.size() - at; };
    // Follows an address in the image to a zero-terminated text. On a bad address it clears ok,
    // and the loop ends after the current action.
    auto text = [&](uint32_t word, bool& ok) -> std::string {
        if (word >= image.size() || !std::memchr(image.data() + word, 0, image.size() - word)) {
            ok = false;
            return {};
        }
        return Quote(reinterpret_cast<const char*>(image.data() + word));
    };
    // Targets are kept apart from the operands because label names can be given only when the
    // whole stream has been read. They are printed last, which is where Parse expects labels.
    struct Decoded {
        uint32_t pos;
        const OpInfo* op;
        std::vector<std::string> operands;
        std::vector<uint32_t> targets; // absolute positions (relative to the stream) named by labels
    };
    std::vector<Decoded> actions;
    uint32_t pos = 0;
    bool ok = true;
    while (ok) {
        if (!has(uint64_t(offset) + pos, 1))
            return fail("stream without its End");
        const OpInfo* op = ByOpcode(image[offset + pos]);
        if (!op)
            return fail("opcode without a handler at byte " + std::to_string(pos));
        Decoded d{pos, op, {}, {}};
        // Padding is measured from the start of the image here, so the position passed in includes
        // the offset.
        const uint32_t size = ActionSize(op->form, offset + pos) ;
        // Covers the whole record, so the reads of its words below need no check of their own.
        // Only the arrays and texts that those words point to are checked separately.
        if (!has(uint64_t(offset) + pos, size))
            return fail("action past the end at byte " + std::to_string(pos));
        const size_t at = offset + pos;
        const size_t w = Padded(uint32_t(at + 1));
        const uint32_t end = pos + size;
        switch (op->form) {
        case kByte: d.operands.push_back(std::to_string(image[at + 1])); break;
        case kSByte: d.operands.push_back(std::to_string(int8_t(image[at + 1]))); break;
        case kShort: d.operands.push_back(std::to_string(uint16_t(image[at + 1] | image[at + 2] << 8))); break;
        case kSShort: d.operands.push_back(std::to_string(int16_t(uint16_t(image[at + 1] | image[at + 2] << 8)))); break;
        // PushInt32 prints as signed and the other action of this form as unsigned; the
        // assembler's range for this operand takes both.
        case kLong: d.operands.push_back(std::to_string(op->op == 0xB7 ? int64_t(int32_t(Read32(image, at + 1))) : int64_t(Read32(image, at + 1)))); break;
        case kFloat: {
            const uint32_t bits = Read32(image, at + 1);
            float f;
            std::memcpy(&f, &bits, 4);
            d.operands.push_back(FloatText(f));
            break;
        }
        case kWord: d.operands.push_back(std::to_string(Read32(image, w))); break;
        case kBranch: d.targets.push_back(uint32_t(int64_t(end) + int32_t(Read32(image, w)))); break;
        case kWith: d.targets.push_back(end + Read32(image, w)); break;
        case kString: d.operands.push_back(text(Read32(image, w), ok)); break;
        case kUrl:
            d.operands.push_back(text(Read32(image, w), ok));
            d.operands.push_back(text(Read32(image, w + 4), ok));
            break;
        case kValues: {
            const uint32_t count = Read32(image, w);
            const uint32_t array = Read32(image, w + 4);
            // An array address matters only when there are entries, as the emitter writes 0 for an
            // empty list. Checking the full size first also limits the loop to what the image can
            // hold.
            if (count && (!has(array, uint64_t(count) * 4)))
                return fail("constant indices outside the image");
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t index = Read32(image, array + size_t(i) * 4);
                // Each item takes eight bytes, a kind word and a value word. The 64-bit arithmetic
                // keeps a huge index from wrapping back into the file.
                const uint64_t item = uint64_t(items) + uint64_t(index) * 8;
                if (item + 8 > k.size())
                    return fail("constant index beyond the constant file");
                d.operands.push_back(ConstantText(Read32(k, item), Read32(k, item + 4), k, ok));
            }
            break;
        }
        case kFunction: case kFunction2: {
            const bool two = op->form == kFunction2;
            d.operands.push_back(text(Read32(image, w), ok));
            const uint32_t count = Read32(image, w + 4);
            size_t next = w + 8;
            if (two) {
                d.operands.push_back(std::to_string(Read32(image, next) >> 16));
                next += 4;
            }
            const uint32_t params = Read32(image, next);
            const uint32_t entry = two ? 8 : 4;
            if (count && !has(params, uint64_t(count) * entry))
                return fail("parameters outside the image");
            std::string list = "(";
            for (uint32_t i = 0; i < count; ++i) {
                const size_t p = params + size_t(i) * entry;
                if (i)
                    list += ", ";
                if (two)
                    list += std::to_string(Read32(image, p)) + ":";
                list += text(Read32(image, p + (two ? 4 : 0)), ok);
            }
            d.operands.push_back(list + ")");
            d.targets.push_back(end + Read32(image, next + 4));
            break;
        }
        case kTry: {
            const uint32_t t = Read32(image, w), c = Read32(image, w + 4), f = Read32(image, w + 8);
            const uint32_t flags = Read32(image, w + 12);
            d.operands.push_back(std::to_string(flags));
            d.operands.push_back((flags & 4) ? "r:" + std::to_string(Read32(image, w + 16)) : text(Read32(image, w + 16), ok));
            // Adds the block sizes up again to recover the three labels: with the record ending at
            // 24, the sizes 6, 10 and 0 give 30, 40 and 40.
            d.targets = {end + t, end + t + c, end + t + c + f};
            break;
        }
        default: break;
        }
        actions.push_back(d);
        pos = end;
        if (op->op == 0x00)
            break;
    }
    if (!ok)
        return fail("text or constant outside its block");
    // The set drops duplicates and sorts by position, so a place named by several actions gets one
    // label and the numbers rise through the text.
    std::set<uint32_t> targets;
    for (const Decoded& d : actions)
        targets.insert(d.targets.begin(), d.targets.end());
    std::map<uint32_t, std::string> names;
    for (uint32_t t : targets) {
        // A label can be printed only in front of an action, so a target inside a record or after
        // the End is refused.
        const bool onAction = std::any_of(actions.begin(), actions.end(), [&](const Decoded& d) { return d.pos == t; });
        if (!onAction)
            return fail("a target at byte " + std::to_string(t) + " is not on an action");
        // The right side is evaluated before the new entry is inserted, so the first label is L1.
        names[t] = "L" + std::to_string(names.size() + 1);
    }
    std::string out;
    for (const Decoded& d : actions) {
        if (names.count(d.pos))
            out += names[d.pos] + ":\n";
        out += d.op->name;
        // Fixed operands first, then labels, in the order that Parse checks them.
        std::vector<std::string> operands = d.operands;
        for (uint32_t t : d.targets)
            operands.push_back(names[t]);
        for (size_t i = 0; i < operands.size(); ++i)
            out += (i ? ", " : " ") + operands[i];
        out += "\n";
    }
    if (error)
        error->clear();
    return out;
}

} // namespace nrtools
