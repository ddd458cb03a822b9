#pragma once
// The prepared form of an action stream. A stream in a movie image is a word-aligned sequence of
// actions ended by 0x00, each an opcode byte and its operand; branch, with, function and try
// sizes are byte counts, strings are image offsets and Push/ConstantPool records hold constant
// indices. Preparation reads the stream once, checks every operand against the stream, the image
// and the constant file, and decodes it into this native form: one record per action with its
// operand decoded (texts as pointers into the image, constants as counted script values, byte
// targets as action indices). The stream's bytes are never written.
#include <cstddef>
#include <cstdint>

class MoxValue;
class MoxScriptFunction;

// Registers a function's parameters may use for its arguments to be read in place.
constexpr uint32_t kMoxInPlaceRegisters = 16;

// DefineFunction (0x9B) and DefineFunction2 (0x8E).
struct MoxPreparedFunction {
    const char* pName;        // null or empty for an anonymous function
    uint32_t nParams;
    const char** apParamNames;
    uint8_t* anParamRegisters; // DefineFunction2: register of each parameter (0 = none)
    uint16_t nPreloadFlags;    // DefineFunction2
    // DefineFunction2 that preloads no register and gives every parameter a register of its
    // own: a call binds its arguments to registers with nothing to look up by name.
    bool bRegisterArguments;
    // The body reads no name, makes no call and constructs nothing (register, stack, arithmetic
    // and branch actions only): nothing it runs looks at the this stack.
    bool bLeafBody;
    // bRegisterArguments with no two parameters sharing a register, and the registers the
    // parameters use (the highest one plus one): a call opens its frame with them in use and
    // moves its arguments without marking each one. Worked out when a function is made from
    // the record.
    bool bDistinctRegisters;
    uint16_t nParamRegisterTop;
    // bDistinctRegisters with every parameter in a register below kMoxInPlaceRegisters and a
    // leaf body that reads its registers only by PushRegister, never stores into one and never
    // reaches below the values it pushed itself: a call leaves the arguments where they lie on
    // the stack and each PushRegister reads its argument's slot there (anArgumentOfRegister:
    // the parameter's index plus one, 0 for a register no parameter has), with no register
    // frame to open, fill and clear. Worked out once, when a function is first made from the
    // record (bInPlaceKnown).
    bool bInPlaceKnown;
    bool bArgumentsInPlace;
    uint16_t nRegisterReadTop; // the highest register a PushRegister of the body reads, plus one
    uint16_t nBodyStackDepth;  // the most values the body holds on the stack at once
    uint8_t anArgumentOfRegister[kMoxInPlaceRegisters];
    uint32_t nBodyBegin;       // action index of the body's first action
    uint32_t nBodyEnd;         // action index just after the body
    uint32_t nBodyBytes;
    // Written each time the definition runs: the constant pool current at that moment, which
    // calls of the functions made from this record use.
    int32_t nPoolCount;
    MoxValue** apPoolValues;
};

// Try (0x8F).
struct MoxPreparedTry {
    uint32_t nFlags;
    const char* pCatchName;     // when flag bit 2 is clear
    uint32_t nCatchRegister;    // when flag bit 2 is set
    uint32_t nTryBegin, nCatchBegin, nFinallyBegin, nEnd; // action indices
    uint32_t nTrySize, nCatchSize, nFinallySize;          // byte sizes
};

// What the actions after a Push or a PushRegister make of it, worked out once from their
// opcodes when the stream is prepared, so the dispatch loop tries only the one step the actions
// can form (it still checks the operands, and the actions themselves when it tries one).
// kMoxStepUnknown (an action not prepared from a stream) tries every step.
enum MoxFollowingStep : uint8_t {
    kMoxStepUnknown = 0,
    kMoxStepNone,           // the action runs alone
    kMoxStepRegisterUpdate, // PushRegister r; Increment, Decrement or Add2; StoreRegister r; Pop
    kMoxStepRegisterSum,    // PushRegister; PushRegister; Add2
    kMoxStepRegisterTest,   // PushRegister; PushRegister; Less2; If or IfFalse
    kMoxStepPushThenRead,   // Push ..., name; GetVariable
    kMoxStepPushThenCall,   // Push ..., count, name; CallFunction or CallFunctionPop
    kMoxStepRegisterMember, // PushRegister; Push name; GetMember
    kMoxStepPushThenMethod, // Push ..., name; CallMethod
};

struct MoxPreparedAction {
    uint8_t nOpcode;
    uint8_t nFollowing; // MoxFollowingStep
    // The dispatch loop's case plus one, worked out when the stream is prepared
    // (MoxActionInterpreter::DispatchCaseOf): the opcode's, or for a Push or PushRegister that
    // forms one step with the actions after it (nFollowing), that step's own case, so each step
    // jumps on it without a table look-up or a test of the step; 0 (an action not prepared from
    // a stream) has the loop look the opcode's case up.
    uint8_t nCase;
    uint32_t nPos;      // byte position of the opcode in the stream
    uint32_t nNext;     // byte position after the operand (and after a record, before its body)
    union {
        int32_t nValue;       // byte, 16-bit and 32-bit operands (sign-extended where signed), words
        float fValue;         // PushFloat
        const char* pString;  // one string word
        struct {
            const char* pUrl;
            const char* pTarget;
        } url;
        struct {
            uint32_t nCount;
            MoxValue** apValues;
        } values;             // Push, ConstantPool
        uint32_t nTarget;     // Jump, If, IfFalse: action index; With: index of the first action after the block
        MoxPreparedFunction* pFunction;
        MoxPreparedTry* pTry;
    };
};

struct MoxPreparedStream {
    uint32_t nOffset;   // where the stream starts in the image
    uint32_t nBytes;    // bytes up to and including the final 0x00
    uint32_t nActions;  // the final End included
    MoxPreparedAction* pActions;
    uint32_t nConstants; // constant items the stream took
    int32_t nFirstConstant;
    // The script functions whose code lies in this stream: restoring the stream detaches them
    // (they never run again) before its memory goes.
    mutable MoxScriptFunction* pFunctions;

    // The action starting at byte position `pos`, or -1 when no action starts there.
    int32_t IndexOfPosition(uint32_t pos) const;
};
