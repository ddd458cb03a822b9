// Preparation and restoration of action streams: each stream is read once at fix-up, checked,
// and decoded into its native form (MoxPreparedStream); restoration releases that form.
#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxActionStream.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/DogmaAllocator.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxNameCache.h"
#include "packages/mox/script/MoxBoolean.h"
#include "packages/mox/script/MoxPreparedStream.h"
#include "packages/mox/script/MoxScriptFunction.h"
#include "packages/mox/script/MoxStringValue.h"
#include "packages/mox/script/MoxValue.h"
#include "packages/mox/script/string/QvString.h"
#include "packages/mox/script/string/StringPool.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Actions that read no name, make no call and construct nothing: pushes of constants and
// registers, register stores, stack moves, arithmetic and comparisons, branches and the ends of
// a body.
bool IsLeafAction(uint8_t op)
{
    // Run clears a function's bLeafBody at the first opcode of its body that is not listed here.
    // 0x88 and the function opcodes 0x9B and 0x8E are absent, so a body that defines another
    // function is not a leaf. An opcode may be added only if it keeps to the rule above.
    switch (op) {
    case 0x00: // End
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: // Add, Subtract, Multiply, Divide
    case 0x12: // Not
    case 0x17: // Pop
    case 0x3E: // Return
    case 0x3F: // Modulo
    case 0x47: case 0x48: // Add2, Less2
    case 0x4C: case 0x4D: // PushDuplicate, StackSwap
    case 0x50: case 0x51: // Increment, Decrement
    case 0x59: case 0x5A: // PushZero, PushOne
    case 0x73: case 0x74: case 0x75: case 0x76: // PushTrue, PushFalse, PushUndefined
    case 0x87: // StoreRegister
    case 0x96: // Push
    case 0x99: case 0x9D: case 0xB8: // Jump, If, IfFalse
    case 0xA1: case 0xA2: case 0xA3: // PushString, PushConstant
    case 0xB4: case 0xB5: case 0xB6: case 0xB7: // PushFloat, PushInt
    case 0xB9: // PushRegister
        return true;
    default:
        return false;
    }
}

// The step the actions after action i form with it (MoxFollowingStep), from their opcodes (and
// the register of a register update); kMoxStepNone when they form none.
uint8_t FollowingStep(const MoxPreparedAction* actions, uint32_t count, uint32_t i)
{
    const MoxPreparedAction& a = actions[i];
    // Reads an opcode k places ahead, giving -1 past the end of the stream. The result is a signed
    // int, so -1 can never equal an opcode, and no test below needs its own bounds check.
    const auto op = [&](uint32_t k) { return i + k < count ? int32_t(actions[i + k].nOpcode) : -1; };
    if (a.nOpcode == 0x96) {
        if (op(1) == 0x1C)
            return kMoxStepPushThenRead;
        if (op(1) == 0x3D || op(1) == 0x5B)
            return kMoxStepPushThenCall;
        if (op(1) == 0x52)
            return kMoxStepPushThenMethod;
        return kMoxStepNone;
    }
    if (a.nOpcode != 0xB9)
        return kMoxStepNone;
    // Matches a register pushed, changed, stored back to the same register and popped, such as
    // 0xB9 r3, 0x50, 0x87 r3, 0x17. If the store names r4 instead, the pattern does not match.
    // Reading actions[i + 2] is allowed only because op(2) has just proved that it exists.
    if ((op(1) == 0x50 || op(1) == 0x51 || op(1) == 0x47) && op(2) == 0x87 && actions[i + 2].nValue == a.nValue &&
        op(3) == 0x17)
        return kMoxStepRegisterUpdate;
    if (op(1) == 0xB9 && op(2) == 0x47)
        return kMoxStepRegisterSum;
    // The comparison counts as a step only when a conditional branch, 0x9D or 0xB8, comes straight
    // after it.
    if (op(1) == 0xB9 && op(2) == 0x48 && (op(3) == 0x9D || op(3) == 0xB8))
        return kMoxStepRegisterTest;
    // The push must carry exactly one value. With two or more, 0x4E would not be working on just
    // the register and that single value. The test of op(1) has to come first, since values has
    // meaning only for a push.
    if (op(1) == 0x96 && actions[i + 1].values.nCount == 1 && op(2) == 0x4E)
        return kMoxStepRegisterMember;
    return kMoxStepNone;
}

// Operand forms of the opcodes.
enum Form : uint8_t {
    kEmpty,     // no handler: never in a stream
    // The opcode byte is the whole action, so the next action starts at the following byte.
    kNone,
    kByte,
    kShort,
    kLong,      // 4 bytes, unaligned
    kWord,      // padding, one word
    kBranch,    // padding, one word: offset from the end of the word
    kString,    // padding, one string word
    kUrl,       // padding, two string words
    kValues,    // padding, count and constant-index array
    kWith,      // padding, block size
    kFunction,  // padding, 6-word record, body
    kFunction2, // padding, 7-word record, body
    kTry,       // padding, 5-word record, blocks
};

// Opcodes with a handler. One that is left out keeps the form kEmpty and makes Decode reject the
// whole stream. A new opcode that has operands also needs its form set in FormTable, or its
// operand bytes would be read as further opcodes.
constexpr uint8_t kFilled[] = {
    0x00, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13,
    0x14, 0x15, 0x17, 0x18, 0x1C, 0x1D, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A,
    0x2B, 0x2C, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40,
    0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51,
    0x52, 0x53, 0x54, 0x55, 0x56, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x60, 0x61, 0x62, 0x63, 0x64,
    0x65, 0x66, 0x67, 0x69, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x81, 0x83, 0x87, 0x88, 0x8A,
    0x8B, 0x8C, 0x8E, 0x8F, 0x94, 0x96, 0x99, 0x9A, 0x9B, 0x9D, 0x9E, 0x9F, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5,
    0xA6, 0xA7, 0xAE, 0xAF, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9,
};
static_assert(sizeof(kFilled) == 133, "133 opcodes have handlers");

// Maps each opcode byte to its operand form. It is built at compile time, and both Decode and
// RestoreActionStream index it directly, so all 256 byte values need an entry.
struct FormTable {
    Form form[256];
    constexpr FormTable() : form()
    {
        // The order of these steps matters, because later assignments overwrite earlier ones:
        // first everything is kEmpty, then the handled opcodes become kNone, and last those with
        // operands get their own form.
        for (int i = 0; i < 256; ++i)
            form[i] = kEmpty;
        for (uint8_t op : kFilled)
            form[op] = kNone;
        for (uint8_t op : {0xA2, 0xAE, 0xAF, 0xB0, 0xB1, 0xB2, 0xB3, 0xB5, 0xB9})
            form[op] = kByte;
        for (uint8_t op : {0xA3, 0xB6})
            form[op] = kShort;
        for (uint8_t op : {0x77, 0xB4, 0xB7})
            form[op] = kLong;
        for (uint8_t op : {0x81, 0x87, 0x9F})
            form[op] = kWord;
        for (uint8_t op : {0x99, 0x9D, 0xB8})
            form[op] = kBranch;
        for (uint8_t op : {0x8B, 0x8C, 0xA1, 0xA4, 0xA5, 0xA6, 0xA7})
            form[op] = kString;
        form[0x83] = kUrl;
        form[0x88] = kValues;
        form[0x96] = kValues;
        form[0x94] = kWith;
        form[0x9B] = kFunction;
        form[0x8E] = kFunction2;
        form[0x8F] = kTry;
    }
};
constexpr FormTable kForms;

// Assembles a little-endian word byte by byte, so p needs no alignment and the byte order of the
// host makes no difference. The caller must have checked that four bytes are there.
uint32_t Read32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// A byte range of the stream that must start and end on action boundaries.
struct Span {
    uint32_t action;   // the action that owns the range
    uint32_t begin;    // byte positions
    uint32_t end;
    uint8_t kind;      // 0 branch target (begin only), 1 with end, 2 function body, 3 try blocks
};

// Prepares one stream and is then finished with. Decoding gathers actions, values, functions and
// try records in growing vectors, since their numbers are unknown until the end. Positions that
// may lie ahead are kept as spans and resolved afterwards. Only then is everything copied into one
// block of exact size. Until that copy, the value lists own the references to the constants.
class Preparer {
public:
    Preparer(const uint8_t* image, size_t imageSize, uint32_t start, const MoxConstantFile& k, int32_t* running)
        : mpImage(image), mnImageSize(imageSize), mnStart(start), mK(k), mpRunning(running)
    {
    }

    MoxPreparedStream* Run();

private:
    bool Fail(const char* what, uint32_t pos)
    {
        // Only the first failure is printed. mbOk never returns to true, so Run can test it after
        // any step. The result is false throughout, which lets callers write return Fail(...).
        if (mbOk)
            MoxDebugPrintf(0, "ACTION STREAM at 0x%X IS DAMAGED: %s (byte %u)\n", mnStart, what, pos);
        mbOk = false;
        return false;
    }
    // Bytes of the stream (relative positions) available from pos.
    bool Has(uint64_t pos, uint64_t n) const { return mnStart + pos <= mnImageSize && n <= mnImageSize - mnStart - pos; }
    // Does no check of its own; call Has for the same range first.
    const uint8_t* At(uint32_t pos) const { return mpImage + mnStart + pos; }
    bool Word(uint32_t& pos, uint32_t& out)
    {
        // pos moves only when the word was read, so a failure is reported at the position where
        // the operand should begin.
        if (!Has(pos, 4))
            return Fail("operand past the end", pos);
        out = Read32(At(pos));
        pos += 4;
        return true;
    }
    bool Text(uint32_t word, const char*& out, uint32_t pos)
    {
        out = nullptr;
        // A text word is an offset from the start of the image, not of the stream. Zero means that
        // there is no text, and gives a null pointer and success.
        if (word == 0)
            return true;
        // The terminating zero must also lie inside the image, so later string reads stop in time.
        // The resulting pointer refers to the image itself, which therefore has to stay in memory
        // as long as the prepared stream.
        if (word >= mnImageSize || !std::memchr(mpImage + word, 0, mnImageSize - word))
            return Fail("text outside the image", pos);
        out = reinterpret_cast<const char*>(mpImage + word);
        return true;
    }
    bool Register(uint32_t r, uint32_t pos)
    {
        // A size of zero or less is taken as zero, so every register is then rejected. With a size
        // of 4, registers 0 to 3 pass.
        const int32_t size = MoxGetInitParms().iRegArraySize;
        if (r >= uint32_t(size > 0 ? size : 0))
            return Fail("register beyond the register array", pos);
        return true;
    }
    MoxValue* MakeValue(uint32_t index, uint32_t pos);
    bool Decode(MoxPreparedAction& a, uint32_t& pos);

    const uint8_t* mpImage;
    size_t mnImageSize;
    uint32_t mnStart;
    const MoxConstantFile& mK;
    int32_t* mpRunning;
    bool mbOk = true;
    std::vector<MoxPreparedAction> mActions;
    // Runs parallel to mActions and holds 0 for actions without a side entry. It means something
    // only together with the action's form, which tells which list the index belongs to.
    std::vector<uint32_t> mSide; // per action: its entry in the value, function or try lists
    // Decode leaves the side index here, and Run moves it into mSide along with the action. Run
    // resets it to 0 before each call.
    uint32_t mnPendingSide = 0;
    std::vector<Span> mSpans;
    std::vector<std::vector<MoxValue*>> mValueLists;
    std::vector<MoxPreparedFunction> mFunctions;
    std::vector<std::vector<const char*>> mNameLists;
    std::vector<std::vector<uint8_t>> mRegisterLists;
    std::vector<MoxPreparedTry> mTries;
    // Counts the constants of this stream alone, while *mpRunning belongs to the caller and goes
    // on from whatever value it had before.
    uint32_t mnConstants = 0;
};

MoxValue* Preparer::MakeValue(uint32_t index, uint32_t pos)
{
    // Turns one constant item into a value that carries a single reference owned by the caller.
    // Strings must be given back through StringPool::Release and other values through their own
    // Release, which is why the clean-up code asks isString() first.
    uint32_t kind, value;
    if (!mK.GetItem(index, &kind, &value)) {
        Fail("constant index beyond the constant items", pos);
        return nullptr;
    }
    MoxValue* v = nullptr;
    switch (kind) {
    case 1: {
        const char* text = mK.GetString(value);
        if (!text) {
            Fail("constant text outside the constant file", pos);
            return nullptr;
        }
        // Returns here to skip the AddRef at the end of the method, which would add a second
        // reference that nobody releases.
        return StringPool::Intern(text); // carries the pool's reference
    }
    case 3:
        v = MoxValue::GetUndefined();
        break;
    case 4:
        if (!Register(value, pos))
            return nullptr;
        v = MoxRegister::Get(int32_t(value));
        break;
    case 5:
        v = MoxBoolean::Get(value != 0 ? 1 : 0);
        break;
    case 6: {
        float f;
        std::memcpy(&f, &value, 4);
        // A zero float becomes the integer 0. Negative zero compares equal to 0.0f, so it takes
        // the same path and loses its sign.
        v = f == 0.0f ? static_cast<MoxValue*>(MoxInteger::Create(0)) : static_cast<MoxValue*>(MoxFloat::Create(f));
        break;
    }
    case 7:
        v = MoxInteger::Create(int32_t(value));
        break;
    case 8:
        if (value >= uint32_t(MoxGetInitParms().iLookupArraySize > 0 ? MoxGetInitParms().iLookupArraySize : 0)) {
            Fail("lookup index beyond the lookup array", pos);
            return nullptr;
        }
        v = MoxLookup::Get(int32_t(value));
        break;
    default:
        MoxReportAssert("pAtom", __FILE__, __LINE__);
        Fail("constant of an unknown kind", pos);
        return nullptr;
    }
    if (!v) {
        Fail("constant value not available", pos);
        return nullptr;
    }
    // Shared values, such as undefined and the booleans, get a reference as well, so that
    // releasing a list can treat all its values other than strings alike.
    v->AddRef();
    return v;
}

bool Preparer::Decode(MoxPreparedAction& a, uint32_t& pos)
{
    // On entry pos is just past the opcode; on success it is just past the operands, where the
    // next action begins. The action is not yet in mActions, so mActions.size() is the index it is
    // about to get, and the spans recorded below rely on that.
    const Form form = kForms.form[a.nOpcode];
    // Rounds up to a multiple of four counted from the start of the stream, not of the image: 5
    // becomes 8, and 8 stays 8.
    auto pad = [&]() { pos = (pos + 3u) & ~3u; };
    switch (form) {
    case kEmpty:
        MoxReportAssert("sGlobalTable[eAction].mCheckAlignment == eAction", __FILE__, __LINE__);
        return Fail("opcode without a handler", a.nPos);
    case kNone:
        return true;
    case kByte:
        if (!Has(pos, 1))
            return Fail("operand past the end", pos);
        // Only 0xB5 is signed: the byte 0xFF gives -1 there and 255 for the other opcodes of this
        // form.
        a.nValue = a.nOpcode == 0xB5 ? int32_t(int8_t(*At(pos))) : int32_t(*At(pos));
        if (a.nOpcode == 0xB9 && !Register(uint32_t(a.nValue), pos))
            return false;
        pos += 1;
        return true;
    case kShort: {
        if (!Has(pos, 2))
            return Fail("operand past the end", pos);
        const uint16_t v = uint16_t(At(pos)[0] | At(pos)[1] << 8);
        // The bytes 0xFE 0xFF give -2 for 0xB6 and 65534 for 0xA3.
        a.nValue = a.nOpcode == 0xB6 ? int32_t(int16_t(v)) : int32_t(v);
        pos += 2;
        return true;
    }
    case kLong: {
        uint32_t v;
        if (!Word(pos, v))
            return false;
        // The four bytes are the bit pattern of a float, so they are copied and not converted as a
        // number.
        if (a.nOpcode == 0xB4)
            std::memcpy(&a.fValue, &v, 4);
        else
            a.nValue = int32_t(v);
        return true;
    }
    case kWord: {
        pad();
        uint32_t v;
        if (!Word(pos, v))
            return false;
        a.nValue = int32_t(v);
        return a.nOpcode != 0x87 || Register(v, pos - 4);
    }
    case kBranch: {
        pad();
        uint32_t v;
        if (!Word(pos, v))
            return false;
        // pos is already past the word, which is the point the offset counts from. For an opcode
        // at 9 the word sits at 12 to 15, so an offset of -16 gives target 0. The sum is done in
        // 64 bits so that a target before the stream shows as negative.
        const int64_t target = int64_t(pos) + int32_t(v);
        if (target < 0 || target > int64_t(UINT32_MAX))
            return Fail("branch leaving the stream", pos - 4);
        // The target may lie ahead, among actions not yet decoded, so Run turns it into an action
        // index once the stream is complete.
        mSpans.push_back({uint32_t(mActions.size()), uint32_t(target), uint32_t(target), 0});
        return true;
    }
    case kString: {
        pad();
        uint32_t v;
        return Word(pos, v) && Text(v, a.pString, pos - 4);
    }
    case kUrl: {
        pad();
        uint32_t u, t;
        return Word(pos, u) && Word(pos, t) && Text(u, a.url.pUrl, pos - 8) && Text(t, a.url.pTarget, pos - 4);
    }
    case kValues: {
        pad();
        uint32_t count, array;
        if (!Word(pos, count) || !Word(pos, array))
            return false;
        // Dividing the remaining bytes by four avoids an overflow in count * 4. In an image of 100
        // bytes, an array at 92 has room for (100 - 92) / 4 = 2 indices. An empty list may have
        // any array word, since nothing is read from it.
        if (count != 0 && (array == 0 || array > mnImageSize || count > (mnImageSize - array) / 4))
            return Fail("constant index array outside the image", pos - 4);
        std::vector<MoxValue*> values;
        values.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t index = Read32(mpImage + array + size_t(i) * 4);
            // Constants are expected in running order across the streams that share this counter.
            // A mismatch is reported but is not recorded as damage; the value is still made from
            // the index in the stream.
            if (int64_t(index) != int64_t(*mpRunning))
                MoxReportAssert("nConstTableIndex == *pnCurrentConstantIndex", __FILE__, __LINE__);
            ++*mpRunning;
            ++mnConstants;
            MoxValue* v = MakeValue(index, pos - 4);
            // These values are not yet in mValueLists, where Run would find them, so the ones
            // already made have to be released here.
            if (!v) {
                for (MoxValue* made : values)
                    made->isString() ? StringPool::Release(static_cast<MoxStringValue*>(made)) : made->Release();
                return false;
            }
            values.push_back(v);
            if (index % 16 == 0)
                MoxReleaseAtEndFlush();
        }
        a.values.nCount = count;
        a.values.apValues = nullptr; // pointed at its list when the stream is laid out
        mValueLists.push_back(std::move(values));
        mnPendingSide = uint32_t(mValueLists.size() - 1);
        return true;
    }
    case kWith: {
        pad();
        uint32_t size;
        if (!Word(pos, size))
            return false;
        // The block starts right after the size word. The end is summed in 64 bits and capped, so
        // that a huge size cannot wrap round to a small position that looks valid.
        mSpans.push_back({uint32_t(mActions.size()), pos, uint32_t(std::min<uint64_t>(uint64_t(pos) + size, UINT32_MAX)), 1});
        return true;
    }
    case kFunction:
    case kFunction2: {
        pad();
        const bool two = form == kFunction2;
        uint32_t name, count, flags = 0, params, body, w1, w2;
        // The two records differ only by the flags word, which the first form lacks; its flags
        // stay 0.
        if (!Word(pos, name) || !Word(pos, count) || (two && !Word(pos, flags)) || !Word(pos, params) ||
            !Word(pos, body) || !Word(pos, w1) || !Word(pos, w2))
            return false;
        MoxPreparedFunction f{};
        if (!Text(name, f.pName, pos))
            return false;
        // The longer form stores a register and a name for each parameter, 8 bytes, and the
        // shorter one just the name, 4 bytes.
        const uint32_t entry = two ? 8 : 4;
        if (count != 0 && (params == 0 || params > mnImageSize || count > (mnImageSize - params) / entry))
            return Fail("parameter array outside the image", pos);
        std::vector<const char*> names(count);
        std::vector<uint8_t> registers(two ? count : 0);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* p = mpImage + params + size_t(i) * entry;
            if (two) {
                const uint32_t r = Read32(p);
                // Register 0 is accepted unchecked: it marks a parameter without a register of its
                // own, and one such parameter is enough to clear bRegisterArguments below.
                if (r != 0 && !Register(r, pos))
                    return false;
                registers[i] = uint8_t(r);
                p += 4;
            }
            if (!Text(Read32(p), names[i], pos))
                return false;
        }
        f.nParams = count;
        // Only the upper half of the flags word is kept: 0x00020001 gives 2.
        f.nPreloadFlags = uint16_t(flags >> 16);
        // True only for the longer form, with no preload flags and a nonzero register for each
        // parameter. A function without parameters meets the last condition as well.
        f.bRegisterArguments =
            two && f.nPreloadFlags == 0 && std::find(registers.begin(), registers.end(), uint8_t(0)) == registers.end();
        f.nBodyBytes = body;
        // pos is not moved past the body, so the main loop goes on to decode the body's actions as
        // part of this same stream. The span only records where they begin and end.
        mSpans.push_back({uint32_t(mActions.size()), pos, uint32_t(std::min<uint64_t>(uint64_t(pos) + body, UINT32_MAX)), 2});
        mFunctions.push_back(f);
        mNameLists.push_back(std::move(names));
        mRegisterLists.push_back(std::move(registers));
        mnPendingSide = uint32_t(mFunctions.size() - 1);
        return true;
    }
    case kTry: {
        pad();
        uint32_t t, c, f, flags, name;
        if (!Word(pos, t) || !Word(pos, c) || !Word(pos, f) || !Word(pos, flags) || !Word(pos, name))
            return false;
        MoxPreparedTry r{};
        r.nFlags = flags;
        r.nTrySize = t;
        r.nCatchSize = c;
        r.nFinallySize = f;
        // Bit 4 decides how the last word is read: as a register number when set, otherwise as the
        // image offset of a name.
        if (flags & 4) {
            if (!Register(name, pos))
                return false;
            r.nCatchRegister = name;
        } else if (!Text(name, r.pCatchName, pos)) {
            return false;
        }
        const uint64_t end = uint64_t(pos) + t + c + f;
        // Records just the outer edges. The starts of the catch and finally blocks are worked out
        // in Run from the sizes in the record.
        mSpans.push_back({uint32_t(mActions.size()), pos, uint32_t(std::min<uint64_t>(end, UINT32_MAX)), 3});
        mTries.push_back(r);
        mnPendingSide = uint32_t(mTries.size() - 1);
        return true;
    }
    }
    return Fail("opcode without a form", a.nPos);
}

MoxPreparedStream* Preparer::Run()
{
    MoxReleaseAtEndFlush();
    uint32_t pos = 0;
    while (true) {
        if (!Has(pos, 1)) {
            Fail("stream without its end", pos);
            break;
        }
        MoxPreparedAction a{};
        a.nOpcode = *At(pos);
        a.nPos = pos;
        ++pos;
        // The first 0x00 found where an action should start ends the stream, even if a recorded
        // block reaches further; such a block then fails the span check. This last action is
        // stored too, so a branch or a block end may point at it.
        if (a.nOpcode == 0x00) {
            a.nNext = pos;
            mActions.push_back(a);
            mSide.push_back(0);
            break;
        }
        mnPendingSide = 0;
        if (!Decode(a, pos))
            break;
        a.nNext = pos;
        mActions.push_back(a);
        mSide.push_back(mnPendingSide);
        MoxReleaseAtEndFlush();
    }
    const uint32_t bytes = pos;
    if (!mbOk)
        mSpans.clear();
    // Every target and block edge must fall on an action boundary inside the stream.
    auto index = [&](uint32_t p) -> int64_t {
        // Binary search for the action that starts exactly at p, which works because actions are
        // stored in rising order of position. If actions start at 0, 1 and 6, position 6 gives 2
        // and position 3 gives -1.
        size_t lo = 0, hi = mActions.size();
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            if (mActions[mid].nPos < p)
                lo = mid + 1;
            else
                hi = mid;
        }
        // Targets and block ends lie on an action of the stream, the final End at the latest:
        // nothing runs past it.
        if (lo < mActions.size() && mActions[lo].nPos == p)
            return int64_t(lo);
        return -1;
    };
    // Has to finish before the copy into the block, since the indices are written into the vectors
    // and reach the stream from there.
    for (const Span& s : mSpans) {
        if (!mbOk)
            break;
        const int64_t b = index(s.begin);
        const int64_t e = index(s.end);
        if (b < 0 || e < 0) {
            Fail(s.kind == 0 ? "branch leaving the stream or into an action" : s.kind == 1 ? "with block leaving the stream"
                 : s.kind == 2 ? "function body leaving the stream" : "try blocks leaving the stream",
                 mActions[s.action].nPos);
            break;
        }
        MoxPreparedAction& a = mActions[s.action];
        if (s.kind == 0 || s.kind == 1) {
            // A branch stores the action it jumps to, and a with block the action that follows its
            // last one.
            a.nTarget = uint32_t(s.kind == 0 ? b : e);
        } else if (s.kind == 2) {
            MoxPreparedFunction& f = mFunctions[mSide[s.action]];
            f.nBodyBegin = uint32_t(b);
            f.nBodyEnd = uint32_t(e);
            f.bLeafBody = true;
            // The end index is exclusive, and an empty body, where b equals e, counts as a leaf.
            for (int64_t i = b; i < e && f.bLeafBody; ++i)
                f.bLeafBody = IsLeafAction(mActions[size_t(i)].nOpcode);
        } else {
            MoxPreparedTry& t = mTries[mSide[s.action]];
            // With begin 20, a try size of 8 and a catch size of 12, the catch block starts at 28
            // and the finally block at 40. Both must be the start of an action, like the outer
            // edges.
            const int64_t c = index(s.begin + t.nTrySize);
            const int64_t f = index(s.begin + t.nTrySize + t.nCatchSize);
            if (c < 0 || f < 0) {
                Fail("try blocks leaving the stream", a.nPos);
                break;
            }
            t.nTryBegin = uint32_t(b);
            t.nCatchBegin = uint32_t(c);
            t.nFinallyBegin = uint32_t(f);
            t.nEnd = uint32_t(e);
        }
    }
    // For the ways out before the block exists. Once the lists are copied into it, the stream owns
    // these references and this must not run.
    auto releaseAll = [&]() {
        for (auto& list : mValueLists)
            for (MoxValue* v : list)
                v->isString() ? StringPool::Release(static_cast<MoxStringValue*>(v)) : v->Release();
    };
    if (!mbOk) {
        releaseAll();
        return nullptr;
    }

    // One pool block: the stream record, the actions, then the side arrays.
    size_t total = sizeof(MoxPreparedStream) + mActions.size() * sizeof(MoxPreparedAction);
    // Rounds each piece up to 8 bytes, 13 to 16 for example, so that the pointer arrays stay
    // aligned. The sizes added here must match the take calls below piece by piece, or the last
    // pieces would run past the block.
    auto align = [](size_t n) { return (n + 7) & ~size_t(7); };
    total = align(total);
    for (auto& list : mValueLists)
        total += align(list.size() * sizeof(MoxValue*));
    total += align(mFunctions.size() * sizeof(MoxPreparedFunction));
    for (size_t i = 0; i < mFunctions.size(); ++i)
        total += align(mNameLists[i].size() * sizeof(const char*)) + align(mRegisterLists[i].size());
    total += align(mTries.size() * sizeof(MoxPreparedTry));
    if (total > 0xFFFFFFF0u) {
        releaseAll();
        Fail("stream too large", 0);
        return nullptr;
    }
    auto* block = static_cast<uint8_t*>(MoxNonGCAllocSized(uint32_t(total)));
    if (!block) {
        releaseAll();
        Fail("out of memory", 0);
        return nullptr;
    }
    std::memset(block, 0, total);
    size_t at = 0;
    // Hands out the next piece of the block. A size of 0 returns the address where the next piece
    // will start, so such a pointer must not be read through.
    auto take = [&](size_t n) {
        uint8_t* p = block + at;
        at += align(n);
        return p;
    };
    // The record and its actions are taken as one piece because pActions points directly behind
    // the record.
    auto* stream = reinterpret_cast<MoxPreparedStream*>(take(sizeof(MoxPreparedStream) + mActions.size() * sizeof(MoxPreparedAction)));
    stream->nOffset = mnStart;
    stream->nBytes = bytes;
    stream->nActions = uint32_t(mActions.size());
    stream->pActions = reinterpret_cast<MoxPreparedAction*>(stream + 1);
    stream->nConstants = mnConstants;
    // The counter already includes this stream's constants: if it stands at 40 after 5 of them,
    // the first one was 35.
    stream->nFirstConstant = *mpRunning - int32_t(mnConstants);
    std::memcpy(stream->pActions, mActions.data(), mActions.size() * sizeof(MoxPreparedAction));
    auto* functions = reinterpret_cast<MoxPreparedFunction*>(take(mFunctions.size() * sizeof(MoxPreparedFunction)));
    auto* tries = reinterpret_cast<MoxPreparedTry*>(take(mTries.size() * sizeof(MoxPreparedTry)));
    for (size_t i = 0; i < mFunctions.size(); ++i) {
        functions[i] = mFunctions[i];
        auto** names = reinterpret_cast<const char**>(take(mNameLists[i].size() * sizeof(const char*)));
        if (!mNameLists[i].empty())
            std::memcpy(names, mNameLists[i].data(), mNameLists[i].size() * sizeof(const char*));
        functions[i].apParamNames = names;
        uint8_t* registers = take(mRegisterLists[i].size());
        if (!mRegisterLists[i].empty())
            std::memcpy(registers, mRegisterLists[i].data(), mRegisterLists[i].size());
        // Null tells that no registers are listed, as for the shorter function form, while
        // apParamNames is set even when there are no names.
        functions[i].anParamRegisters = mRegisterLists[i].empty() ? nullptr : registers;
    }
    for (size_t i = 0; i < mTries.size(); ++i)
        tries[i] = mTries[i];
    for (uint32_t i = 0; i < stream->nActions; ++i) {
        MoxPreparedAction& a = stream->pActions[i];
        switch (kForms.form[a.nOpcode]) {
        case kValues: {
            // The actions were copied with their side pointers still empty. mSide leads each one
            // back to its list, and from here on the pointers stay inside the block.
            auto& list = mValueLists[mSide[i]];
            auto** values = reinterpret_cast<MoxValue**>(take(list.size() * sizeof(MoxValue*)));
            if (!list.empty())
                std::memcpy(values, list.data(), list.size() * sizeof(MoxValue*));
            a.values.apValues = list.empty() ? nullptr : values;
            break;
        }
        case kFunction:
        case kFunction2:
            a.pFunction = &functions[mSide[i]];
            break;
        case kTry:
            a.pTry = &tries[mSide[i]];
            break;
        default:
            break;
        }
    }
    // The steps and dispatch cases, once every action's values are in place.
    for (uint32_t i = 0; i < stream->nActions; ++i) {
        // Looks only at opcodes, register numbers and value counts of this action and those after
        // it. It is stored before DispatchCaseOf is called, so that the action passed there
        // already has its nFollowing.
        stream->pActions[i].nFollowing = FollowingStep(stream->pActions, stream->nActions, i);
        stream->pActions[i].nCase = MoxActionInterpreter::DispatchCaseOf(stream->pActions[i]);
    }
    MoxReleaseAtEndFlush();
    return stream;
}

} // namespace

// Finds the action starting at a byte position by binary search over the ascending nPos values. A
// position inside an action, or past the last one, gives -1 and not the nearest action.
int32_t MoxPreparedStream::IndexOfPosition(uint32_t pos) const
{
    uint32_t lo = 0, hi = nActions;
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (pActions[mid].nPos < pos)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < nActions && pActions[lo].nPos == pos ? int32_t(lo) : -1;
}

bool MoxActionInterpreter::PrepareActionStream(MoxActionStream& stream, const uint8_t* image, size_t imageSize,
                                               const MoxConstantFile& constants, int32_t* running)
{
    MOX_ASSERT(image, "pBase");
    MOX_ASSERT(constants.pData, "aConstantFile");
    // Cleared before anything can fail, so after a false return the stream holds no prepared form
    // and RestoreActionStream has nothing to do for it.
    stream.pPrepared = nullptr;
    if (!image || !constants.pData || !running || stream.nOffset >= imageSize)
        return false;
    Preparer preparer(image, imageSize, stream.nOffset, constants, running);
    // The result keeps pointers into the image for its names and texts, so the image must not be
    // freed or moved before the stream is restored.
    MoxPreparedStream* prepared = preparer.Run();
    stream.pPrepared = prepared;
    return prepared != nullptr;
}

void MoxActionInterpreter::RestoreActionStream(MoxActionStream& stream, int32_t* running)
{
    auto* prepared = static_cast<MoxPreparedStream*>(stream.pPrepared);
    // Unhooked first, so a second call for the same stream returns at once and releases nothing
    // twice.
    stream.pPrepared = nullptr;
    if (!prepared)
        return;
    // Functions defined by this stream's code never run again. Call sites keyed by this stream's
    // actions and names forget their answers (new streams may be prepared in the same memory).
    MoxScriptFunction::DetachAll(prepared);
    MoxNameCacheInvalidate();
    for (uint32_t i = 0; i < prepared->nActions; ++i) {
        const MoxPreparedAction& a = prepared->pActions[i];
        // Only value lists hold references. Functions, try records and name arrays lie in the
        // block and go with it, and texts belong to the image.
        if (kForms.form[a.nOpcode] != kValues)
            continue;
        // The interpreter's constant pool must not outlive the stream whose values it names.
        if (a.nOpcode == 0x88 && a.values.apValues && gMoxActionInterpreter.constantPool.apValues == a.values.apValues)
            gMoxActionInterpreter.constantPool = {0, nullptr};
        for (uint32_t k = 0; k < a.values.nCount; ++k) {
            MoxValue* v = a.values.apValues[k];
            v->isString() ? StringPool::Release(static_cast<MoxStringValue*>(v)) : v->Release();
            // Counts one for each value released; a caller that does not need the number may pass
            // null.
            if (running)
                ++*running;
        }
    }
    // Must come last, since the actions and value arrays read above lie in this block. This one
    // call frees all the pieces that Run took from it.
    MoxNonGCFreeSized(prepared);
}

// The two functions belong together: a stream prepared by the first must be given back through the
// second, which alone knows how to release its constants and drop the caches that refer to it.
MoxStreamPreparation gMoxStreamPreparation = {&MoxActionInterpreter::PrepareActionStream,
                                              &MoxActionInterpreter::RestoreActionStream};
