// What scripts compute, where the interpreter's quick paths (numbers changed in place, sums of
// registers, the plain-name look-up cache, plain objects' own members, calls binding register
// arguments, built-in methods kept at their call sites) could answer otherwise than the general ones: each script runs once for a clip and
// once for a plain object (whose code the quick paths serve) and must leave the same texts in
// both.
#include "MoxScriptCall.h"
#include "MoxScriptFixture.h"

#include "packages/mox/script/MoxScriptFunction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace moxtest;

namespace {

using MoxScriptResultsTest = MoxScriptTest;

// One row of the table, filled by position in the order description, script, names, expected text,
// so a new member in the middle would shift each row of kCases. The pointers are borrowed and
// nothing here frees them: they point to literals, or into kSumBodiesText for the one script that
// is put together at start-up. One row serves four runs, two in each of the tests that walk the
// table.
struct ScriptCase {
    // Printed when an expectation fails and used for nothing else. No code looks a case up by it,
    // so two rows could share a text, but a failure could then not be traced to its row.
    const char* what;
    // The case's own actions alone: Script() puts the shared functions before them and End after
    // them. The text has to finish with a line break, since "End" is joined straight to it. Its
    // labels share one text with L1 to L4 of the shared functions, so the rows use other label
    // names. Results go into variables of the context, which are what the test can read by name
    // afterwards.
    const char* script;
    // name=text of each variable read after the run, joined by ';'.
    std::vector<const char*> names;
    const char* expected;
};

// f1(a, b) of the first definition form gives "a/b", f2(a, b) of the second "a|b"; count(n) of
// the second form sums n down to zero by calling itself.
const char* const kJoin1 = R"(DefineFunction "f1", ("a", "b"), L1
Push "a"
GetVariable
Push "/"
Add2
Push "b"
GetVariable
Add2
Return
L1:
)";
// The parameters arrive in registers 1 and 2, so this body looks up no name, whereas f1 reads its
// own through GetVariable. With "a" and "b" the stack goes from "a", "|" to "a|", then "a|", "b"
// to "a|b". A missing argument is undefined and adds no text, so f2("a") gives "a|" and f2() gives
// "|". The different separators show in a result which of the two functions answered, which the
// cases that replace one with the other depend on.
const char* const kJoin2 = R"(DefineFunction2 "f2", 0, (1:"a", 2:"b"), L2
PushRegister 1
Push "|"
Add2
PushRegister 2
Add2
Return
L2:
)";
// The first test joins n < 0 and n == 0 with Or, so a negative or fractional start ends as well as
// a whole one. Otherwise n is pushed twice: one copy waits on the stack for Add2 while the other,
// less one, goes to the inner call. count(3) therefore gives 3 + 2 + 1 + 0 = 6 with four calls
// open at the deepest point, each with its own register 1 and one waiting value. That growth is
// what the recursion cases use: 25 gives 325, while 60 runs out of room and stops the run.
const char* const kCount = R"(DefineFunction2 "count", 0, (1:"n"), L3
PushRegister 1
PushZero
Less2
PushRegister 1
PushZero
Equals2
Or
IfFalse L4
PushZero
Return
L4:
PushRegister 1
PushRegister 1
Decrement
Push 1, "count"
CallFunction
Add2
Return
L3:
)";

// Gives the whole text of one run. The definitions come first because they are actions too: f1, f2
// and count exist only once those have run. As they run again each time, a case may replace or
// delete f2, as one does, without harm to the cases after it.
std::string Script(const ScriptCase& c)
{
    // The first part is made a std::string because two plain character pointers cannot be added;
    // from there each + appends. Every part ends with its own line break, so none is put between
    // them.
    return std::string(kJoin1) + kJoin2 + kCount + c.script + "End\n";
}

// rep(a, b, c) of the second form calls `callee` with its first `args` parameters three times
// from one call site (the site keeps the function after the first call) and gives the last result.
std::string RepeatedCall(const std::string& name, const std::string& callee, int args)
{
    // The label is made from the function's name, so that several of these functions can stand in
    // one script, as the seven in kSumBodiesText do; two calls with one name would give the same
    // labels twice. All three parameters are declared whatever `args` is, which limits `args` to 0
    // to 3: a fourth argument would be read from register 4, the loop's counter.
    std::string text = "DefineFunction2 \"" + name + "\", 0, (1:\"a\", 2:\"b\", 3:\"c\"), L" + name + "\n";
    // Register 4 counts the rounds, as registers 1 to 3 hold the parameters. StoreRegister leaves
    // its value on the stack, hence the Pop after it. The loop's label is the name with a "t"
    // added, so a second function must not be called by the first one's name plus "t".
    text += "PushZero\nStoreRegister 4\nPop\nL" + name + "t:\n";
    // Pushed from the last to the first, because a call takes its first argument from the top of
    // the stack. With `args` 2 this pushes registers 2 and 1, so the callee gets (a, b). With 1 it
    // gets a alone and its second parameter is undefined; with 3, sum2 is handed one more than it
    // declares. With 0 nothing is pushed.
    for (int i = args; i >= 1; --i)
        text += "PushRegister " + std::to_string(i) + "\n";
    // The count and then the name go on top of the arguments, in one Push directly before the
    // call. The result is moved to register 5 and popped, so each round leaves the stack as high
    // as it found it and only the last result is kept. This holds for sumz too, which has no
    // Return: its call still leaves a value, undefined, and r11 ends up without text.
    text += "Push " + std::to_string(args) + ", \"" + callee + "\"\nCallFunction\nStoreRegister 5\nPop\n";
    // Here the counter stays on the stack after StoreRegister, because Less2 compares it with 3
    // next. It is 1, 2 and 3 after the three rounds, so the jump back is taken twice and the call
    // is made three times. The test stands at the end of the loop, so the call is made at least
    // once and register 5 is set before it is returned.
    text += "PushRegister 4\nIncrement\nStoreRegister 4\nPush 3\nLess2\nIf L" + name + "t\nPushRegister 5\nReturn\nL" +
            name + ":\n";
    // The text ends with the closing label and a line break, so further definitions or actions can
    // follow directly. As an example, RepeatedCall("rep2", "sum2", 2) called with 3 and 4 runs
    // sum2(3, 4) three times and returns 7.
    return text;
}

// Functions whose bodies sum two registers (sum2 a + b, sumr b + a, sum3 a + b + a, sumu a + an
// unused register, sumz a + b without a Return), called through RepeatedCall.
const std::string kSumBodiesText =
    std::string("DefineFunction2 \"sum2\", 0, (1:\"a\", 2:\"b\"), Ls2\nPushRegister 1\nPushRegister 2\nAdd2\nReturn\nLs2:\n"
                "DefineFunction2 \"sumr\", 0, (1:\"a\", 2:\"b\"), Lsr\nPushRegister 2\nPushRegister 1\nAdd2\nReturn\nLsr:\n"
                "DefineFunction2 \"sum3\", 0, (1:\"a\", 2:\"b\"), Ls3\nPushRegister 1\nPushRegister 2\nAdd2\n"
                "PushRegister 1\nAdd2\nReturn\nLs3:\n"
                "DefineFunction2 \"sumu\", 0, (1:\"a\"), Lsu\nPushRegister 1\nPushRegister 3\nAdd2\nReturn\nLsu:\n"
                "DefineFunction2 \"sumz\", 0, (1:\"a\", 2:\"b\"), Lsz\nPushRegister 1\nPushRegister 2\nAdd2\nLsz:\n") +
    RepeatedCall("rep2", "sum2", 2) + RepeatedCall("rep1", "sum2", 1) + RepeatedCall("rep3", "sum2", 3) +
    RepeatedCall("repr", "sumr", 2) + RepeatedCall("repa", "sum3", 2) + RepeatedCall("repu", "sumu", 1) +
    RepeatedCall("repz", "sumz", 2) +
    "Push \"r1\", 4, 3, 2, \"rep2\"\nCallFunction\nSetVariable\n"
    "Push \"r2\", 1, 2147483647, 2, \"rep2\"\nCallFunction\nSetVariable\n"
    "Push \"r3\", 2, 0.5, 2, \"rep2\"\nCallFunction\nSetVariable\n"
    "Push \"r4\", \"y\", \"x\", 2, \"rep2\"\nCallFunction\nSetVariable\n"
    "Push \"r5\", 1, 1, \"rep1\"\nCallFunction\nSetVariable\n"
    "Push \"r6\", \"y\", \"x\", 2, \"repr\"\nCallFunction\nPush 0.25, 2, 2, \"repr\"\nCallFunction\nAdd2\nSetVariable\n"
    "Push \"r7\", 6, 5, 2, \"repa\"\nCallFunction\nSetVariable\n"
    "Push \"r8\", 9, 2, 1, 3, \"rep3\"\nCallFunction\nSetVariable\n"
    "Push \"r9\", 1, \"q\", 2, 1\nInitObject\nPush 2, \"rep2\"\nCallFunction\nSetVariable\n"
    "Push \"r10\", 4, 1, \"repu\"\nCallFunction\nSetVariable\n"
    "Push \"r11\", 2, 1, 2, \"repz\"\nCallFunction\nSetVariable\n"
    "Push \"r12\", -0.5, 1.5\nAdd2\nPush 2, 2, \"rep2\"\nCallFunction\nPush 7, 2, \"rep2\"\nCallFunction\nSetVariable\n";
// A row holds plain pointers, so the text put together above is reached through this one. It stays
// valid because kSumBodiesText is const and lives as long as the program. The order of the
// definitions matters: objects in one source file are set up from top to bottom, so the string has
// to come before this pointer, and this pointer before the table that copies it.
const char* const kSumBodies = kSumBodiesText.c_str();

// Scripts read from left to right: the last value of a Push is on top. SetVariable takes the value
// from the top and the name below it, so a result's name is pushed first. A call takes its name,
// then the count, then the arguments from first to last. So `"r", "z", "y", "x", 2, "f2"` calls
// f2("x", "y"), giving "x|y"; then `2, "f1"` calls f1("x|y", "z"), giving "x|y/z" for r. Rows do
// not depend on each other, because the tests empty the context after each run, so a row can be
// added anywhere.
const ScriptCase kCases[] = {
    // Pushes of one value of each kind: a text, numbers, a boolean, undefined, pool entries in
    // and past the pool, registers set and never set.
    {"single pushes of every kind of value",
     "ConstantPool \"pa\", \"pb\"\nPush 7\nStoreRegister 1\nPop\nPush \"r\"\nPush lookup:1\nPush r:1\nAdd2\n"
     "Push lookup:5\nAdd2\nPush r:3\nAdd2\nPush 2.5\nAdd2\nPush true\nAdd2\nPush undefined\nAdd2\nPush 4\nAdd2\n"
     "SetVariable\nPush \"s\"\nPush 1.5\nPush 2\nAdd2\nPush true\nAdd2\nSetVariable\n",
     {"r", "s"}, "r=pb72.500000true4;s=4.500000"},
    // Numbers and their texts.
    {"a string that is no number is undefined", "Push \"r\", \"abc\"\nToNumber\nSetVariable\n", {"r"}, "r="},
    {"two numbers that are no numbers compare equal (both undefined)",
     "Push \"r\", \"abc\"\nToNumber\nStoreRegister 1\nPushRegister 1\nEquals2\nSetVariable\n", {"r"}, "r=true"},
    {"minus zero", "Push \"r\", -0.0\nSetVariable\nPush \"s\", -0.0, 0\nAdd2\nSetVariable\n", {"r", "s"}, "r=0;s=0"},
    {"the integer sum wraps", "Push \"r\", 2147483647, 1\nAdd2\nSetVariable\n", {"r"}, "r=-2147483648"},
    {"the integer step wraps", "Push \"r\", -2147483648\nDecrement\nSetVariable\n", {"r"}, "r=2147483647"},
    {"a large float keeps single precision", "Push \"r\", 16777217.0, 0\nAdd2\nSetVariable\n", {"r"},
     "r=16777216"},
    {"float texts", "Push \"r\", 0.1\nSetVariable\nPush \"s\", 1.5e20\nSetVariable\nPush \"t\", 1, 3\nDivide\nSetVariable\n",
     {"r", "s", "t"}, "r=0.100000;s=150000003006131601408;t=0.333333"},
    {"integer and float sums", "Push \"r\", 3, 0.5\nAdd2\nSetVariable\nPush \"s\", 0.5, 3\nAdd2\nSetVariable\nPush \"t\", 6, 4\nDivide\nSetVariable\n",
     {"r", "s", "t"}, "r=3.500000;s=3.500000;t=1.500000"},
    {"integer products and remainders", "Push \"r\", 7, 2\nModulo\nSetVariable\nPush \"s\", 65536, 65536\nMultiply\nSetVariable\nPush \"t\", 7.5, 2\nModulo\nSetVariable\n",
     {"r", "s", "t"}, "r=1;s=0;t=1.500000"},
    {"a string sum joins texts", "Push \"r\", \"a\", 1.5\nAdd2\nSetVariable\nPush \"s\", 2, \"3\"\nAdd2\nSetVariable\n",
     {"r", "s"}, "r=a1.500000;s=23"},
    {"a number in a register stays its own after the register changes",
     "Push 5\nStoreRegister 1\nStoreRegister 2\nPop\nPushRegister 1\nIncrement\nStoreRegister 1\nPop\n"
     "Push \"r\"\nPushRegister 1\nSetVariable\nPush \"s\"\nPushRegister 2\nSetVariable\n",
     {"r", "s"}, "r=6;s=5"},
    {"a member's number stays its own after a sum made from it",
     "Push \"o\", \"x\", 1, 1\nInitObject\nSetVariable\nPush \"o\"\nGetVariable\nPush \"x\"\nGetMember\nStoreRegister 1\n"
     "Push 2\nAdd2\nPop\nPush \"r\", \"o\"\nGetVariable\nPush \"x\"\nGetMember\nSetVariable\n",
     {"r"}, "r=1"},
    {"sums of two registers",
     "Push 2147483647\nStoreRegister 1\nPop\nPush 1\nStoreRegister 2\nPop\nPush 0.5\nStoreRegister 3\nPop\n"
     "Push \"s\"\nStoreRegister 4\nPop\n"
     "Push \"r1\"\nPushRegister 1\nPushRegister 2\nAdd2\nSetVariable\nPush \"r2\"\nPushRegister 2\nPushRegister 3\nAdd2\nSetVariable\n"
     "Push \"r3\"\nPushRegister 3\nPushRegister 3\nAdd2\nSetVariable\nPush \"r4\"\nPushRegister 4\nPushRegister 2\nAdd2\nSetVariable\n"
     "Push \"r5\"\nPushRegister 2\nPushRegister 4\nAdd2\nSetVariable\n"
     "Push \"r6\"\nPushRegister 1\nSetVariable\nPush \"r7\"\nPushRegister 3\nSetVariable\n",
     {"r1", "r2", "r3", "r4", "r5", "r6", "r7"}, "r1=-2147483648;r2=1.500000;r3=1;r4=s1;r5=1s;r6=2147483647;r7=0.500000"},
    // Numbers the stack holds without a value (results of arithmetic and of Math), converted,
    // compared, stored and handed on.
    {"NaN, infinities and minus zero made on the stack, as texts and in comparisons",
     "Push \"r1\", -1, 1, \"Math\"\nGetVariable\nPush \"sqrt\"\nCallMethod\nSetVariable\n"
     "Push \"r2\", 0, 1, \"Math\"\nGetVariable\nPush \"log\"\nCallMethod\nSetVariable\n"
     "Push \"r3\", -0.5, 1, \"Math\"\nGetVariable\nPush \"ceil\"\nCallMethod\nSetVariable\n"
     "Push \"r4\", \"<\", 0.0, -1\nMultiply\nAdd2\nSetVariable\n"
     "Push \"r5\", -1, 1, \"Math\"\nGetVariable\nPush \"sqrt\"\nCallMethod\nPush \">\"\nAdd2\nSetVariable\n"
     "Push \"r6\", -1, 1, \"Math\"\nGetVariable\nPush \"sqrt\"\nCallMethod\nStoreRegister 1\nPushRegister 1\nEquals2\nSetVariable\n"
     "Push \"r7\", -1, 1, \"Math\"\nGetVariable\nPush \"sqrt\"\nCallMethod\nPush 1\nLess2\nSetVariable\n"
     "Push \"r8\", 1, 0, 1, \"Math\"\nGetVariable\nPush \"log\"\nCallMethod\nLess2\nSetVariable\n"
     "Push \"r9\", -2, 1, \"Math\"\nGetVariable\nPush \"abs\"\nCallMethod\nTypeOf\nSetVariable\n"
     "Push \"r10\", 0.0, -1\nMultiply\nToString\nSetVariable\n",
     {"r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10"},
     "r1=-nan;r2=-inf;r3=0;r4=<0;r5=-nan>;r6=false;r7=false;r8=false;r9=number;r10=0"},
    {"integers and floats made on the stack: wrapping, rounding and single precision",
     "Push \"r1\", 100000, 100000\nMultiply\nSetVariable\n"
     "Push \"r2\", -2147483648, 1, \"Math\"\nGetVariable\nPush \"abs\"\nCallMethod\nSetVariable\n"
     "Push \"r3\", 2.5, 1, \"Math\"\nGetVariable\nPush \"round\"\nCallMethod\nPush -2.5, 1, \"Math\"\nGetVariable\n"
     "Push \"round\"\nCallMethod\nPush \",\"\nAdd2\nAdd2\nSetVariable\n"
     "Push \"r4\", 10000000000.0, 1, \"Math\"\nGetVariable\nPush \"round\"\nCallMethod\nSetVariable\n"
     "Push \"r5\", 0, 16777217, 2, \"Math\"\nGetVariable\nPush \"max\"\nCallMethod\nSetVariable\n"
     "Push \"r6\", 16777217, 1\nMultiply\nSetVariable\nPush \"r7\", 16777217, 1.0\nMultiply\nSetVariable\n"
     "Push \"r8\", 7, 2\nDivide\nSetVariable\nPush \"r9\", 1, 0\nDivide\nSetVariable\nPush \"r10\", -7, 2\nModulo\nSetVariable\n"
     "Push \"r11\", 0.5\nIncrement\nSetVariable\nPush \"r12\", -0.5\nDecrement\nIncrement\nSetVariable\n"
     "Push \"r13\", 2147483647\nPushOne\nAdd2\nPushOne\nSubtract\nSetVariable\n"
     "Push \"r14\", 3, 0.25\nAdd2\nPushOne\nAdd2\nPush 2\nMultiply\nSetVariable\n",
     {"r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11", "r12", "r13", "r14"},
     "r1=1410065408;r2=-2147483648;r3=3-3,;r4=-2147483648;r5=16777216;r6=16777217;r7=16777216;r8=3.500000;r9=;"
     "r10=-1;r11=1.500000;r12=-0.500000;r13=2147483647;r14=8.500000"},
    {"numbers made on the stack stored into objects, arrays and registers and read back",
     "Push \"o\", \"x\", 0, 1\nInitObject\nSetVariable\nPush \"l\", 0, 0, 2\nInitArray\nSetVariable\n"
     "Push \"o\"\nGetVariable\nPush \"x\", 2, 3\nAdd2\nSetMember\n"
     "Push \"o\"\nGetVariable\nPush \"y\", -1.5, 1, \"Math\"\nGetVariable\nPush \"abs\"\nCallMethod\nSetMember\n"
     "Push \"l\"\nGetVariable\nPush 1, 4, 5\nMultiply\nSetMember\n"
     "Push \"l\"\nGetVariable\nPush 0, 2.5, 1, \"Math\"\nGetVariable\nPush \"floor\"\nCallMethod\nSetMember\n"
     "Push \"r1\", \"o\"\nGetVariable\nPush \"x\"\nGetMember\nSetVariable\n"
     "Push \"r2\", \"o\"\nGetVariable\nPush \"x\"\nGetMember\nPush \"o\"\nGetVariable\nPush \"y\"\nGetMember\nAdd2\nSetVariable\n"
     "Push \"r3\", \"l\"\nGetVariable\nSetVariable\n"
     "Push \"o\"\nGetVariable\nPush \"a\", 7\nPushOne\nAdd2\nPushDuplicate\nStoreRegister 1\nStoreRegister 2\nPop\nSetMember\n"
     "Push \"o\"\nGetVariable\nPush \"b\"\nPushRegister 1\nSetMember\n"
     "Push \"o\"\nGetVariable\nPush \"a\", \"o\"\nGetVariable\nPush \"a\"\nGetMember\nIncrement\nSetMember\n"
     "PushRegister 1\nIncrement\nStoreRegister 1\nPop\n"
     "Push \"r4\", \"o\"\nGetVariable\nPush \"a\"\nGetMember\nSetVariable\nPush \"r5\", \"o\"\nGetVariable\nPush \"b\"\nGetMember\nSetVariable\n"
     "Push \"r6\"\nPushRegister 1\nSetVariable\nPush \"r7\"\nPushRegister 2\nSetVariable\n"
     "Push \"r8\", 1, 3\nSubtract\nSetVariable\nPush \"r9\", \"r8\"\nGetVariable\nTypeOf\nSetVariable\n",
     {"r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9"},
     "r1=5;r2=6.500000;r3=2,20;r4=9;r5=8;r6=9;r7=8;r8=-2;r9=number"},
    {"numbers made on the stack kept in registers: copies stay apart, steps and sums change only their register",
     "PushOne\nPushOne\nAdd2\nStoreRegister 1\nStoreRegister 2\nPop\nPushRegister 1\nIncrement\nStoreRegister 1\nPop\n"
     "Push 0.5, 0.25\nAdd2\nStoreRegister 3\nStoreRegister 4\nPop\nPush 2\nPushRegister 3\nAdd2\nStoreRegister 3\nPop\n"
     "PushRegister 2\nStoreRegister 5\nPop\nPushRegister 5\nDecrement\nStoreRegister 5\nPop\n"
     "Push \"r1\"\nPushRegister 1\nSetVariable\nPush \"r2\"\nPushRegister 2\nSetVariable\n"
     "Push \"r3\"\nPushRegister 3\nSetVariable\nPush \"r4\"\nPushRegister 4\nSetVariable\n"
     "Push \"r5\"\nPushRegister 5\nSetVariable\nPush \"r6\", r:2, r:4\nAdd2\nSetVariable\n"
     "Push \"r7\"\nPushRegister 1\nPushRegister 5\nLess2\nSetVariable\nPush \"r8\"\nPushRegister 4\nPushRegister 2\nLess2\nSetVariable\n"
     "Push \"r9\"\nPushRegister 3\nTypeOf\nSetVariable\n",
     {"r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9"},
     "r1=3;r2=2;r3=2.750000;r4=0.750000;r5=1;r6=2.750000;r7=false;r8=true;r9=number"},
    {"a member's number changed by a sum made on the stack: its own changes, one another holder sees does not",
     "Push \"o\", \"m\", 1, \"f\", 0.5, \"s\", 10, 3\nInitObject\nSetVariable\n"
     "Push \"keep\", \"o\"\nGetVariable\nPush \"s\"\nGetMember\nSetVariable\n"
     "Push \"o\"\nGetVariable\nPush \"m\", \"o\"\nGetVariable\nPush \"m\"\nGetMember\nPush 2\nAdd2\nSetMember\n"
     "Push \"o\"\nGetVariable\nPush \"m\", \"o\"\nGetVariable\nPush \"m\"\nGetMember\nIncrement\nSetMember\n"
     "Push \"o\"\nGetVariable\nPush \"f\", \"o\"\nGetVariable\nPush \"f\"\nGetMember\nPush 2\nAdd2\nSetMember\n"
     "Push \"o\"\nGetVariable\nPush \"s\", \"o\"\nGetVariable\nPush \"s\"\nGetMember\nPushOne\nAdd2\nSetMember\n"
     "Push \"o\"\nGetVariable\nPush \"m\"\nGetMember\nStoreRegister 1\nPop\n"
     "Push \"o\"\nGetVariable\nPush \"m\", 0.5, 0.5\nAdd2\nSetMember\n"
     "Push \"o\"\nGetVariable\nPush \"f\", 3, 4\nMultiply\nSetMember\n"
     "Push \"r1\", \"o\"\nGetVariable\nPush \"m\"\nGetMember\nSetVariable\nPush \"r2\", \"o\"\nGetVariable\nPush \"f\"\nGetMember\nSetVariable\n"
     "Push \"r3\", \"o\"\nGetVariable\nPush \"s\"\nGetMember\nSetVariable\nPush \"r4\", \"keep\"\nGetVariable\nSetVariable\n"
     "Push \"r5\"\nPushRegister 1\nSetVariable\nPush \"r6\", \"o\"\nGetVariable\nPush \"m\"\nGetMember\nTypeOf\nSetVariable\n",
     {"r1", "r2", "r3", "r4", "r5", "r6"}, "r1=1;r2=12;r3=11;r4=10;r5=4;r6=number"},
    {"numbers made on the stack compared, combined and converted without values",
     "Push \"r1\"\nPush 1, 0\nAdd2\nPush 1.0, 0.0\nAdd2\nEquals2\nSetVariable\nPush \"r2\"\nPush 1, 0\nAdd2\nPush 1.0005, 0.0\nAdd2\nEquals2\nSetVariable\nPush \"r3\"\nPush 1.002, 0.0\nAdd2\nPush 1, 0\nAdd2\nEquals2\nSetVariable\nPush \"r4\"\nPush 1, 0\nAdd2\nPush 1.0005, 0.0\nAdd2\nStrictEquals\nSetVariable\nPush \"r5\"\nPush 2.5, 0.0\nAdd2\nPush 2, 0\nAdd2\nGreater\nSetVariable\nPush \"r6\"\nPush 2, 0\nAdd2\nPush 3, 0\nAdd2\nGreater\nSetVariable\nPush \"r7\"\nPush 1.5, 0.0\nAdd2\nPush 2, 0\nAdd2\nLess\nSetVariable\nPush \"r8\"\nPush 1, 0\nAdd2\nPush 1.0005, 0.0\nAdd2\nEquals\nSetVariable\nPush \"r9\"\nPush 2, 0\nAdd2\nPush 0.0, 0.0\nAdd2\nAnd\nSetVariable\nPush \"r10\"\nPush 0, 0\nAdd2\nPush 0.5, 0.0\nAdd2\nOr\nSetVariable\nPush \"r11\"\nPush 6, 0\nAdd2\nPush 3, 0\nAdd2\nBitAnd\nSetVariable\nPush \"r12\"\nPush 1, 0\nAdd2\nPush 33, 0\nAdd2\nBitLShift\nSetVariable\nPush \"r13\"\nPush -1, 1, \"Math\"\nGetVariable\nPush \"sqrt\"\nCallMethod\nPush -1, 1, \"Math\"\nGetVariable\nPush \"sqrt\"\nCallMethod\nEquals2\nSetVariable\nPush \"r14\"\nPush -1, 1, \"Math\"\nGetVariable\nPush \"sqrt\"\nCallMethod\nPush -1, 1, \"Math\"\nGetVariable\nPush \"sqrt\"\nCallMethod\nStrictEquals\nSetVariable\nPush \"r15\"\nPush -1, 1, \"Math\"\nGetVariable\nPush \"sqrt\"\nCallMethod\nPush 1, 0\nAdd2\nGreater\nSetVariable\nPush \"r16\"\nPush 0.25, 0.0\nAdd2\nPush 0.25, 0.0\nAdd2\nEquals2\nSetVariable\nPush \"r17\"\nPush -5, 0\nAdd2\nPush 2, 0\nAdd2\nBitRShift\nSetVariable\n"
     "Push \"r18\"\nPush 2.5, 0.0\nAdd2\nToNumber\nSetVariable\n",
     {"r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15", "r16", "r17", "r18"},
     "r1=true;r2=true;r3=false;r4=true;r5=true;r6=false;r7=true;r8=true;r9=false;r10=true;r11=2;r12=2;r13=false;"
     "r14=false;r15=false;r16=true;r17=-2;r18=2.500000"},
    {"numbers made on the stack as arguments, results and through re-entrant calls",
     "DefineFunction \"junk\", (), Lj\nPush \"x\", \"y\"\nPushOne\nPushOne\nAdd2\nReturn\nLj:\n"
     "DefineFunction2 \"twice\", 0, (1:\"v\"), Lt\nPushRegister 1\nPushRegister 1\nAdd2\nReturn\nLt:\n"
     "Push \"r1\", 5, 1, \"Math\"\nGetVariable\nPush \"sqrt\"\nCallMethod\nPush -3, 1, \"Math\"\nGetVariable\nPush \"abs\"\n"
     "CallMethod\nPush 2, \"f2\"\nCallFunction\nSetVariable\n"
     "Push \"r2\", 2, 5\nAdd2\nPush 1.5, 1\nSubtract\nPush 2, \"f1\"\nCallFunction\nSetVariable\n"
     "Push \"r3\", -4, 1, \"Math\"\nGetVariable\nPush \"abs\"\nCallMethod\nPush 1, \"count\"\nCallFunction\nSetVariable\n"
     "Push \"r4\", 0, \"junk\"\nCallFunction\nSetVariable\n"
     "Push \"r5\", 0, \"junk\"\nCallFunction\nPush 1, \"twice\"\nCallFunction\nPush 1, \"twice\"\nCallFunction\nSetVariable\n"
     "Push \"r6\", 0.25, 1, \"twice\"\nCallFunction\nPush 1, \"Math\"\nGetVariable\nPush \"sqrt\"\nCallMethod\nSetVariable\n",
     {"r1", "r2", "r3", "r4", "r5", "r6"}, "r1=3|2.236068;r2=0.500000/7;r3=10;r4=2;r5=8;r6=0.707107"},
    {"numbers made on the stack as the string and array natives' arguments, and the numbers they give",
     "Push \"s\", \"abcabc\"\nSetVariable\nPush \"l\", 0\nInitArray\nSetVariable\nPush \"r1\", 1, 2\nAdd2\n"
     "Push \"c\", 2, \"s\"\nGetVariable\nPush \"indexOf\"\nCallMethod\nSetVariable\nPush \"r2\", 2.0, 0.5\nAdd2\n"
     "Push \"c\", 2, \"s\"\nGetVariable\nPush \"indexOf\"\nCallMethod\nSetVariable\nPush \"r3\", 4, 1\nSubtract\n"
     "Push \"a\", 2, \"s\"\nGetVariable\nPush \"lastIndexOf\"\nCallMethod\nSetVariable\nPush \"r4\", \"b\", 1, \"s\"\nGetVariable\n"
     "Push \"indexOf\"\nCallMethod\nPush 10\nAdd2\nSetVariable\nPush \"r5\", \"b\", 1, \"s\"\nGetVariable\n"
     "Push \"indexOf\"\nCallMethod\nTypeOf\nSetVariable\nPush \"r6\", 8, 7, 2, \"l\"\nGetVariable\nPush \"push\"\n"
     "CallMethod\nSetVariable\nPush \"r7\", 1, 1\nAdd2\nPush 1, \"l\"\nGetVariable\nPush \"unshift\"\n"
     "CallMethod\nSetVariable\nPush \"r8\", \"l\"\nGetVariable\nSetVariable\nPush \"r9\", 3, 1, 0\nAdd2\n"
     "Push 2, \"l\"\nGetVariable\nPush \"slice\"\nCallMethod\nSetVariable\nPush \"r10\", \"q\", 1, \"x\"\nPush \"indexOf\"\n"
     "CallMethod\nIncrement\nSetVariable\nPush \"r11\", 0, \"s\"\nGetVariable\nPush \"indexOf\"\nCallMethod\n"
     "SetVariable\nPush \"r12\", \"a\", 3, 1\nAdd2\nStoreRegister 1\nPop\nPushRegister 1\nPush \"lastIndexOf\"\n"
     "GetMember\nPop\nPush 1, \"s\"\nGetVariable\nPush \"lastIndexOf\"\nCallMethod\nPop\n"
     "PushRegister 1\nSetVariable\n",
     {"r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11", "r12"},
     "r1=5;r2=2;r3=3;r4=11;r5=number;r6=2;r7=3;r8=2,7,8;r9=7,8;r10=0;r11=;r12=4"},
    // Members, prototypes and names that change under a cached answer.
    {"a member read after the prototype's member changes and an own one hides it",
     "Push \"p\", 0\nInitObject\nSetVariable\nPush \"o\", 0\nInitObject\nSetVariable\n"
     "Push \"o\"\nGetVariable\nPush \"__proto__\", \"p\"\nGetVariable\nSetMember\n"
     "Push \"p\"\nGetVariable\nPush \"m\", 1\nSetMember\nPush \"r1\", \"o\"\nGetVariable\nPush \"m\"\nGetMember\nSetVariable\n"
     "Push \"p\"\nGetVariable\nPush \"m\", 2\nSetMember\nPush \"r2\", \"o\"\nGetVariable\nPush \"m\"\nGetMember\nSetVariable\n"
     "Push \"o\"\nGetVariable\nPush \"m\", 3\nSetMember\nPush \"r3\", \"o\"\nGetVariable\nPush \"m\"\nGetMember\nSetVariable\n"
     "Push \"o\"\nGetVariable\nPush \"m\"\nDelete\nPop\nPush \"r4\", \"o\"\nGetVariable\nPush \"m\"\nGetMember\nSetVariable\n",
     {"r1", "r2", "r3", "r4"}, "r1=1;r2=2;r3=3;r4=2"},
    {"a member read and stored at one place run again: its new number or text, another object's, the member moved "
     "by the hash growing, deleted and stored again",
     "DefineFunction2 \"rw\", 0, (1:\"obj\", 2:\"v\"), Lrw\nPushRegister 1\nPush \"x\"\nGetMember\nPushRegister 1\nPush \"x\"\nPushRegister 2\nSetMember\n"
     "Return\nLrw:\nPush \"o\", \"x\", 1, 1\nInitObject\nSetVariable\nPush \"p\", \"x\", 100, 1\nInitObject\nSetVariable\n"
     "Push \"o\"\nGetVariable\nStoreRegister 20\nPop\nPush \"p\"\nGetVariable\nStoreRegister 21\nPop\n"
     "Push 2, 3\nAdd2\nPushRegister 20\nPush 2, \"rw\"\nCallFunction\nStoreRegister 1\nPop\nPush 6\n"
     "PushRegister 20\nPush 2, \"rw\"\nCallFunction\nStoreRegister 2\nPop\nPush 7\nPushRegister 21\nPush 2, \"rw\"\n"
     "CallFunction\nStoreRegister 3\nPop\nPush 8\nPushRegister 20\nPush 2, \"rw\"\nCallFunction\nStoreRegister 4\n"
     "Pop\nPushRegister 20\nPush \"x\", \"s\"\nSetMember\nPush 9\nPushRegister 20\nPush 2, \"rw\"\nCallFunction\n"
     "StoreRegister 5\nPop\nPush 0\nStoreRegister 23\nPop\nLg:\nPushRegister 20\nPush \"m\"\n"
     "PushRegister 23\nAdd2\nPushRegister 23\nSetMember\nPushRegister 23\nIncrement\nStoreRegister 23\nPush 12\n"
     "Less2\nIf Lg\nPush 10\nPushRegister 20\nPush 2, \"rw\"\nCallFunction\nStoreRegister 6\nPop\n"
     "PushRegister 20\nPush \"x\"\nDelete\nPop\nPush 11\nPushRegister 20\nPush 2, \"rw\"\nCallFunction\n"
     "StoreRegister 7\nPop\nPush 12\nPushRegister 20\nPush 2, \"rw\"\nCallFunction\nStoreRegister 8\nPop\n"
     "Push \"r1\"\nPushRegister 1\nSetVariable\nPush \"r2\"\nPushRegister 2\nSetVariable\nPush \"r3\"\nPushRegister 3\n"
     "SetVariable\nPush \"r4\"\nPushRegister 4\nSetVariable\nPush \"r5\"\nPushRegister 5\nSetVariable\nPush \"r6\"\n"
     "PushRegister 6\nSetVariable\nPush \"r7\"\nPushRegister 7\nSetVariable\nPush \"r8\"\nPushRegister 8\nSetVariable\n"
     "Push \"ox\", \"o\"\nGetVariable\nPush \"x\"\nGetMember\nSetVariable\nPush \"px\", \"p\"\nGetVariable\nPush \"x\"\n"
     "GetMember\nSetVariable\nPush \"om\", \"o\"\nGetVariable\nPush \"m11\"\nGetMember\nSetVariable\n",
     {"r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "ox", "px", "om"},
     "r1=1;r2=5;r3=100;r4=6;r5=s;r6=9;r7=;r8=11;ox=12;px=7;om=11"},
    {"a number made on the stack stored at one place run again: in place of the member's own number, beside a "
     "number another holder shares, of the other kind, into another object",
     "DefineFunction2 \"st\", 0, (1:\"obj\", 2:\"v\"), Lst\nPushRegister 1\nPush \"x\"\nPushRegister 2\nSetMember\n"
     "Push 0\nReturn\nLst:\nPush \"o\", \"x\", 1, 1\nInitObject\nSetVariable\nPush \"p\", \"x\", 100, 1\nInitObject\nSetVariable\n"
     // The variables exist before the stores: no name is added between them.
     "Push \"keep\", 0\nSetVariable\nPush \"r1\", 0\nSetVariable\nPush \"r2\", 0\nSetVariable\nPush \"r3\", 0\nSetVariable\n"
     "Push 2, 3\nAdd2\nPush \"o\"\nGetVariable\nPush 2, \"st\"\nCallFunction\nPop\n"
     "Push 3, 4\nAdd2\nPush \"o\"\nGetVariable\nPush 2, \"st\"\nCallFunction\nPop\n"
     "Push \"keep\", \"o\"\nGetVariable\nPush \"x\"\nGetMember\nSetVariable\n"
     "Push 4, 5\nAdd2\nPush \"o\"\nGetVariable\nPush 2, \"st\"\nCallFunction\nPop\n"
     "Push \"r1\", \"o\"\nGetVariable\nPush \"x\"\nGetMember\nSetVariable\n"
     "Push 0.25, 0.25\nAdd2\nPush \"o\"\nGetVariable\nPush 2, \"st\"\nCallFunction\nPop\n"
     "Push \"r2\", \"o\"\nGetVariable\nPush \"x\"\nGetMember\nSetVariable\n"
     "Push 0.5, 0.25\nAdd2\nPush \"o\"\nGetVariable\nPush 2, \"st\"\nCallFunction\nPop\n"
     "Push \"r3\", \"o\"\nGetVariable\nPush \"x\"\nGetMember\nSetVariable\n"
     "Push 1, 1\nAdd2\nPush \"o\"\nGetVariable\nPush 2, \"st\"\nCallFunction\nPop\n"
     "Push 5, 6\nAdd2\nPush \"p\"\nGetVariable\nPush 2, \"st\"\nCallFunction\nPop\n"
     "Push \"ox\", \"o\"\nGetVariable\nPush \"x\"\nGetMember\nSetVariable\n"
     "Push \"px\", \"p\"\nGetVariable\nPush \"x\"\nGetMember\nSetVariable\n",
     {"keep", "r1", "r2", "r3", "ox", "px"}, "keep=7;r1=9;r2=0.500000;r3=0.750000;ox=2;px=11"},
    {"a member read at one place of a member that is missing, inherited, special, own, then deleted",
     "DefineFunction2 \"rd\", 0, (1:\"obj\", 2:\"k\"), Lrd\nPushRegister 1\nPushRegister 2\nGetMember\nReturn\nLrd:\n"
     "Push \"p\", \"x\", \"px\", 1\nInitObject\nSetVariable\nPush \"o\", \"y\", 1, 1\nInitObject\nSetVariable\n"
     "Push \"q\", 0\nInitObject\nSetVariable\n"
     "Push \"r1\", \"x\", \"o\"\nGetVariable\nPush 2, \"rd\"\nCallFunction\nSetVariable\n"
     "Push \"r2\", \"x\", \"q\"\nGetVariable\nPush 2, \"rd\"\nCallFunction\nSetVariable\n"
     "Push \"o\"\nGetVariable\nPush \"__proto__\", \"p\"\nGetVariable\nSetMember\n"
     "Push \"r3\", \"x\", \"o\"\nGetVariable\nPush 2, \"rd\"\nCallFunction\nSetVariable\n"
     "Push \"r4\", \"x\", \"__PROTO__\", \"o\"\nGetVariable\nPush 2, \"rd\"\nCallFunction\nPush 2, \"rd\"\nCallFunction\nSetVariable\n"
     "Push \"r5\", \"prototype\", \"o\"\nGetVariable\nPush 2, \"rd\"\nCallFunction\nTypeOf\nSetVariable\n"
     "Push \"o\"\nGetVariable\nPush \"x\", \"ox\"\nSetMember\n"
     "Push \"r6\", \"X\", \"o\"\nGetVariable\nPush 2, \"rd\"\nCallFunction\nSetVariable\n"
     "Push \"o\"\nGetVariable\nPush \"x\"\nDelete\nPop\n"
     "Push \"r7\", \"x\", \"o\"\nGetVariable\nPush 2, \"rd\"\nCallFunction\nSetVariable\n"
     "Push \"r8\", \"y\", \"o\"\nGetVariable\nPush 2, \"rd\"\nCallFunction\nSetVariable\n",
     {"r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8"}, "r1=;r2=;r3=px;r4=px;r5=undefined;r6=ox;r7=px;r8=1"},
    {"a prototype's method found through two links, then hidden by an own one",
     "Push \"a\", 0\nInitObject\nSetVariable\nPush \"b\", 0\nInitObject\nSetVariable\nPush \"o\", 0\nInitObject\nSetVariable\n"
     "Push \"b\"\nGetVariable\nPush \"__proto__\", \"a\"\nGetVariable\nSetMember\n"
     "Push \"o\"\nGetVariable\nPush \"__proto__\", \"b\"\nGetVariable\nSetMember\n"
     "Push \"a\"\nGetVariable\nPush \"m\", \"f2\"\nGetVariable\nSetMember\n"
     "Push \"r1\", \"x\", \"y\", 2, \"o\"\nGetVariable\nPush \"m\"\nCallMethod\nSetVariable\n"
     "Push \"o\"\nGetVariable\nPush \"m\", \"f1\"\nGetVariable\nSetMember\n"
     "Push \"r2\", \"x\", \"y\", 2, \"o\"\nGetVariable\nPush \"m\"\nCallMethod\nSetVariable\n",
     {"r1", "r2"}, "r1=y|x;r2=y/x"},
    {"a function name answered again after it is replaced and deleted",
     "Push \"r1\", 0\nSetVariable\nPush \"r2\", 0\nSetVariable\nPush \"r3\", 0\nSetVariable\nPush \"g\", \"f1\"\nGetVariable\nSetVariable\n"
     "Push \"r1\", 2, 1, 2, \"f2\"\nCallFunction\nSetVariable\n"
     "Push \"f2\", \"g\"\nGetVariable\nSetVariable\nPush \"r2\", 4, 3, 2, \"f2\"\nCallFunction\nSetVariable\n"
     "Push \"f2\"\nDelete2\nPop\nPush \"r3\", 6, 5, 2, \"f2\"\nCallFunction\nSetVariable\n",
     {"r1", "r2", "r3"}, "r1=1|2;r2=3/4;r3="},
    {"a variable gained after a miss",
     "Push \"r1\", \"late\"\nGetVariable\nSetVariable\nPush \"late\", 7\nSetVariable\nPush \"r2\", \"late\"\nGetVariable\nSetVariable\n",
     {"r1", "r2"}, "r1=;r2=7"},
    {"a variable read at one place run again: the object replaced, a number, deleted, a call's own local, Math",
     "DefineFunction2 \"rd\", 0, (), Lrd\nPush \"g\"\nGetVariable\nReturn\nLrd:\n"
     "DefineFunction \"pick\", (\"which\"), Lpk\nPush \"which\"\nGetVariable\nIfFalse Lno\n"
     "Push \"g\", \"o2\"\nGetVariable\nDefineLocal\nLno:\nPush \"g\"\nGetVariable\nPush \"n\"\nGetMember\nReturn\nLpk:\n"
     "DefineFunction2 \"ab\", 0, (1:\"v\"), Lab\nPushRegister 1\nPush 1, \"Math\"\nGetVariable\nPush \"abs\"\nCallMethod\n"
     "Return\nLab:\n"
     "Push \"o1\", \"n\", \"one\", 1\nInitObject\nSetVariable\nPush \"o2\", \"n\", \"two\", 1\nInitObject\nSetVariable\n"
     "Push \"g\", \"o1\"\nGetVariable\nSetVariable\n"
     "Push \"r1\", 0, \"rd\"\nCallFunction\nPush \"n\"\nGetMember\nSetVariable\n"
     "Push \"r2\", 0, \"rd\"\nCallFunction\nPush \"n\"\nGetMember\nSetVariable\n"
     "Push \"g\", \"o2\"\nGetVariable\nSetVariable\nPush \"r3\", 0, \"rd\"\nCallFunction\nPush \"n\"\nGetMember\nSetVariable\n"
     "Push \"g\", \"o1\"\nGetVariable\nSetVariable\n"
     "Push \"r4\", false, 1, \"pick\"\nCallFunction\nSetVariable\nPush \"r5\", true, 1, \"pick\"\nCallFunction\nSetVariable\n"
     "Push \"r6\", false, 1, \"pick\"\nCallFunction\nSetVariable\n"
     "Push \"g\", 5\nSetVariable\nPush \"r7\", 0, \"rd\"\nCallFunction\nSetVariable\n"
     "Push \"g\"\nDelete2\nPop\nPush \"r8\", 0, \"rd\"\nCallFunction\nSetVariable\n"
     "Push \"r9\", -2, 1, \"ab\"\nCallFunction\nPush 1, \"ab\"\nCallFunction\nPush -3, 1, \"ab\"\nCallFunction\nAdd2\nSetVariable\n",
     {"r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9"}, "r1=one;r2=one;r3=two;r4=one;r5=two;r6=one;r7=5;r8=;r9=5"},
    {"with reads and writes the object's member, then the code's own",
     "Push \"x\", 1\nSetVariable\nPush \"o\", \"x\", 5, \"y\", 6, 2\nInitObject\nSetVariable\n"
     "Push \"o\"\nGetVariable\nWith Lw\nPush \"x\"\nGetVariable\nStoreRegister 1\nPop\nPush \"x\", 9\nSetVariable\nLw:\n"
     "Push \"r1\"\nPushRegister 1\nSetVariable\nPush \"r2\", \"x\"\nGetVariable\nSetVariable\nPush \"r3\", \"o\"\nGetVariable\nPush \"x\"\nGetMember\nSetVariable\n",
     {"r1", "r2", "r3"}, "r1=5;r2=1;r3=9"},
    {"a loop of reads, a built-in method's call and jumps inside a with block, where every action returns "
     "to the loop's head, and a loop of calls made from a push, method calls and jumps outside it",
     "Push \"k\", 7\nSetVariable\nPush \"o\", \"k\", 2, 1\nInitObject\nSetVariable\nPush \"o\"\nGetVariable\nWith Lw\n"
     "PushZero\nStoreRegister 1\nPop\nPushZero\nStoreRegister 2\nPop\nLat:\nPushRegister 1\nPush 3\nLess2\nIfFalse Lad\nPushRegister 2\nPush \"k\"\nGetVariable\nAdd2\nPushRegister 1\nPush 1, \"abc\", \"charAt\"\nCallMethod\nAdd2\nStoreRegister 2\nPop\nPushRegister 1\nIncrement\nStoreRegister 1\nPop\nJump Lat\nLad:\n"
     "Lw:\nPush \"r1\"\nPushRegister 2\nSetVariable\n"
     "PushZero\nStoreRegister 1\nPop\nPushZero\nStoreRegister 2\nPop\nLbt:\nPushRegister 1\nPush 3\nLess2\nIfFalse Lbd\nPushRegister 2\nPushRegister 1\nPush \"k\"\nGetVariable\nPush 2, \"f2\"\nCallFunction\nAdd2\nPushRegister 1\nPush 1, \"abc\", \"charAt\"\nCallMethod\nAdd2\nStoreRegister 2\nPop\nPushRegister 1\nIncrement\nStoreRegister 1\nPop\nJump Lbt\nLbd:\n"
     "Push \"r2\"\nPushRegister 2\nSetVariable\n",
     {"r1", "r2"}, "r1=2a2b2c;r2=07|0a7|1b7|2c"},
    {"a loop of a register test, a register member read, a register sum, a call made from a push, a member "
     "store and a counter update gives the same inside a with block (whose object holds the function), where every "
     "action returns to the loop's head, and outside it",
     "Push 3\nStoreRegister 4\nPop\nPush \"o\", \"k\", 7, 1\nInitObject\nSetVariable\nPush \"o\"\nGetVariable\nPush \"f2\", \"f2\"\nGetVariable\nSetMember\n"
     "Push \"x\", 0, 1\nInitObject\nStoreRegister 3\nPop\nPush \"o\"\nGetVariable\nWith Lw\n"
     "PushZero\nStoreRegister 1\nPop\nLta:\nPushRegister 1\nPushRegister 4\nLess2\nIfFalse Lda\nPushRegister 3\nPush \"x\"\nPushRegister 3\nPush \"x\"\nGetMember\nPushRegister 1\nPushRegister 4\nAdd2\nPush 2, \"f2\"\nCallFunction\nSetMember\nPushRegister 1\nIncrement\nStoreRegister 1\nPop\nJump Lta\nLda:\nLw:\n"
     "Push \"r1\"\nPushRegister 3\nPush \"x\"\nGetMember\nSetVariable\n"
     "Push \"x\", 0, 1\nInitObject\nStoreRegister 3\nPop\nPushZero\nStoreRegister 1\nPop\nLtb:\nPushRegister 1\nPushRegister 4\nLess2\nIfFalse Ldb\nPushRegister 3\nPush \"x\"\nPushRegister 3\nPush \"x\"\nGetMember\nPushRegister 1\nPushRegister 4\nAdd2\nPush 2, \"f2\"\nCallFunction\nSetMember\nPushRegister 1\nIncrement\nStoreRegister 1\nPop\nJump Ltb\nLdb:\n"
     "Push \"r2\"\nPushRegister 3\nPush \"x\"\nGetMember\nSetVariable\nPush \"r3\"\nPushRegister 1\nSetVariable\n",
     {"r1", "r2", "r3"}, "r1=5|4|3|0;r2=5|4|3|0;r3=3"},
    // Calls.
    {"missing arguments are undefined (no text), extra ones are dropped",
     "Push \"r1\", \"a\", 1, \"f1\"\nCallFunction\nSetVariable\nPush \"r2\", \"a\", 1, \"f2\"\nCallFunction\nSetVariable\n"
     "Push \"r3\", \"c\", \"b\", \"a\", 3, \"f1\"\nCallFunction\nSetVariable\n"
     "Push \"r4\", \"c\", \"b\", \"a\", 3, \"f2\"\nCallFunction\nSetVariable\n"
     "Push \"r5\", 0, \"f2\"\nCallFunction\nSetVariable\n",
     {"r1", "r2", "r3", "r4", "r5"}, "r1=a/;r2=a|;r3=a/b;r4=a|b;r5=|"},
    {"a call's count and name as the push before it gives them: a pooled name, a float or negative count, no "
     "function, a name that is no text, the call's result dropped",
     "ConstantPool \"f2\", \"hit\"\nPush \"r1\", \"b\", \"a\", 2, lookup:0\nCallFunction\nSetVariable\n"
     "Push \"r2\", \"b\", \"a\", 2.0, \"f2\"\nCallFunction\nSetVariable\n"
     "Push \"r3\", -1, \"f2\"\nCallFunction\nSetVariable\n"
     "Push \"r4\", 0, \"nothere\"\nCallFunction\nSetVariable\n"
     "Push \"r5\", 0, 5\nCallFunction\nSetVariable\n"
     "DefineFunction2 \"g\", 0, (1:\"v\"), Lg\nPush lookup:1\nPushRegister 1\nSetVariable\nPush \"gone\"\nReturn\nLg:\n"
     "Push \"r7\"\nPush 7, 1, \"g\"\nCallFunctionPop\nPush \"v\"\nSetVariable\n"
     "Push \"r6\", \"hit\"\nGetVariable\nSetVariable\n",
     {"r1", "r2", "r3", "r4", "r5", "r6", "r7"}, "r1=a|b;r2=a|b;r3=|;r4=;r5=;r6=7;r7=v"},
    {"a call whose push holds its count and name alone (the arguments pushed before it): a pooled name, an "
     "integer, float or text count, fewer arguments than parameters, the call's result dropped",
     "ConstantPool \"f2\"\nPush \"r1\", \"b\", \"a\"\nPush 2, lookup:0\nCallFunction\nSetVariable\n"
     "Push \"r2\", \"b\", \"a\"\nPush 2, \"f2\"\nCallFunction\nSetVariable\n"
     "Push \"r3\", \"b\", \"a\"\nPush 2.0, \"f2\"\nCallFunction\nSetVariable\n"
     "Push \"r4\", \"b\", \"a\"\nPush \"2\", \"f2\"\nCallFunction\nSetVariable\n"
     "Push \"r5\", \"a\"\nPush 1, \"f2\"\nCallFunction\nSetVariable\n"
     "DefineFunction2 \"g\", 0, (1:\"v\"), Lg\nPush \"seen\"\nPushRegister 1\nSetVariable\nPush \"gone\"\nReturn\nLg:\n"
     "Push \"r6\", 6\nPush 1, \"g\"\nCallFunctionPop\nPush \"done\"\nSetVariable\n",
     {"r1", "r2", "r3", "r4", "r5", "r6", "seen"}, "r1=a|b;r2=a|b;r3=a|b;r4=a|b;r5=a|;r6=done;seen=6"},
    {"arguments made for the call stay alive in the registers and where the body stores them",
     "DefineFunction2 \"keep\", 0, (1:\"a\", 2:\"b\"), Lk\nPush \"kept\"\nPushRegister 1\nSetVariable\n"
     "Push \"kept2\"\nPushRegister 2\nSetVariable\nPushRegister 1\nPushRegister 2\nAdd2\nReturn\nLk:\n"
     "Push \"r1\", 3, 4\nAdd2\nPush \"x\", \"y\"\nStringAdd\nPush 2, \"keep\"\nCallFunction\nSetVariable\n"
     "Push \"z1\", 100, 1\nAdd2\nSetVariable\nPush \"z2\", \"p\", \"q\"\nStringAdd\nSetVariable\n"
     "Push \"r2\", \"kept\"\nGetVariable\nSetVariable\nPush \"r3\", \"kept2\"\nGetVariable\nSetVariable\n",
     {"r1", "r2", "r3", "z1", "z2"}, "r1=xy7;r2=xy;r3=7;z1=101;z2=pq"},
    {"an anonymous function called from the stack, where nothing else holds it",
     "Push \"r1\", \"b\", \"a\", 2\nDefineFunction2 \"\", 0, (1:\"a\", 2:\"b\"), La\nPushRegister 2\nPushRegister 1\nAdd2\n"
     "Return\nLa:\nCallFunction\nSetVariable\nPush \"r2\", 0\nDefineFunction \"\", (), Lb\nPush \"x\"\nReturn\nLb:\n"
     "CallFunction\nSetVariable\n",
     {"r1", "r2"}, "r1=ba;r2=x"},
    {"a call's result as another call's argument",
     "Push \"r\", \"z\", \"y\", \"x\", 2, \"f2\"\nCallFunction\nPush 2, \"f1\"\nCallFunction\nSetVariable\n",
     {"r"}, "r=x|y/z"},
    {"re-entrant calls of the same function keep their own registers",
     "Push \"r\", 10, 1, \"count\"\nCallFunction\nSetVariable\n", {"r"}, "r=55"},
    {"a native sort calling a script comparison",
     "DefineFunction2 \"cmp\", 0, (1:\"a\", 2:\"b\"), Lc\nPushRegister 2\nPushRegister 1\nSubtract\nReturn\nLc:\n"
     "Push \"l\", 2, 9, 4, 3\nInitArray\nSetVariable\nPush \"cmp\"\nGetVariable\nPush 1, \"l\"\nGetVariable\nPush \"sort\"\n"
     "CallMethod\nPop\nPush \"r\", \"l\"\nGetVariable\nSetVariable\n",
     {"r"}, "r=9,4,2"},
    {"arguments of either form: the second form's preload is undefined and the parameter takes its register", "DefineFunction2 \"fa\", 4, (1:\"a\"), La\nPushRegister 1\nReturn\nLa:\n"
                                 "DefineFunction \"fb\", (\"a\"), Lb\nPush \"arguments\"\nGetVariable\nReturn\nLb:\n"
                                 "Push \"r1\", 1, 1, \"fa\"\nCallFunction\nSetVariable\n"
                                 "Push \"r2\", 1, 1, \"fb\"\nCallFunction\nSetVariable\n",
     {"r1", "r2"}, "r1=1;r2="},
    {"the receiver of a method: MovieClip.prototype as the receiver, directly or by call(), sees the calling code; "
     "call() names another",
     "Push \"tag\", \"T\"\nSetVariable\nPush \"MovieClip\"\nGetVariable\nPush \"prototype\"\nGetMember\nPush \"who\"\n"
     "DefineFunction \"\", (), Lw\nPush \"this\"\nGetVariable\nPush \"tag\"\nGetMember\nReturn\nLw:\nSetMember\n"
     "Push \"o\", \"tag\", \"O\", 1\nInitObject\nSetVariable\n"
     "Push \"r1\", 0, \"MovieClip\"\nGetVariable\nPush \"prototype\"\nGetMember\nPush \"who\"\nCallMethod\nSetVariable\n"
     "Push \"r2\", \"o\"\nGetVariable\nPush 1, \"MovieClip\"\nGetVariable\nPush \"prototype\"\nGetMember\nPush \"who\"\n"
     "GetMember\nPush \"call\"\nCallMethod\nSetVariable\n"
     "Push \"r3\", \"MovieClip\"\nGetVariable\nPush \"prototype\"\nGetMember\nPush 1, \"MovieClip\"\nGetVariable\n"
     "Push \"prototype\"\nGetMember\nPush \"who\"\nGetMember\nPush \"call\"\nCallMethod\nSetVariable\n",
     {"r1", "r2", "r3"}, "r1=T;r2=O;r3=T"},
    // One call site run again: what its name finds now, not what it found before.
    {"a call site calls what its name finds now: the function replaced, then deleted",
     "DefineFunction \"one\", (), Lo\nPush \"one\"\nReturn\nLo:\nDefineFunction \"two\", (), Lt\nPush \"two\"\nReturn\nLt:\n"
     "DefineFunction2 \"callg\", 0, (), Lc\nPush 0, \"g\"\nCallFunction\nReturn\nLc:\n"
     "Push \"g\", \"one\"\nGetVariable\nSetVariable\nPush \"r1\", 0, \"callg\"\nCallFunction\nSetVariable\n"
     "Push \"r2\", 0, \"callg\"\nCallFunction\nSetVariable\n"
     "Push \"g\", \"two\"\nGetVariable\nSetVariable\nPush \"r3\", 0, \"callg\"\nCallFunction\nSetVariable\n"
     "Push \"g\"\nDelete2\nPop\nPush \"r4\", 0, \"callg\"\nCallFunction\nSetVariable\n",
     {"r1", "r2", "r3", "r4"}, "r1=one;r2=one;r3=two;r4="},
    {"a call site in a function of the first form finds each call's own local, then the caller's variable",
     "DefineFunction \"one\", (), Lo\nPush \"one\"\nReturn\nLo:\nDefineFunction \"two\", (), Lt\nPush \"two\"\nReturn\nLt:\n"
     "DefineFunction \"pick\", (\"which\"), Lp\nPush \"g\", \"which\"\nGetVariable\nGetVariable\nDefineLocal\n"
     "Push 0, \"g\"\nCallFunction\nReturn\nLp:\n"
     "DefineFunction \"plain\", (), Lq\nPush 0, \"g\"\nCallFunction\nReturn\nLq:\n"
     "Push \"r1\", \"one\", 1, \"pick\"\nCallFunction\nSetVariable\nPush \"r2\", \"two\", 1, \"pick\"\nCallFunction\nSetVariable\n"
     "Push \"r3\", \"one\", 1, \"pick\"\nCallFunction\nSetVariable\n"
     "Push \"r4\", 0, \"plain\"\nCallFunction\nSetVariable\n"
     "Push \"g\", \"two\"\nGetVariable\nSetVariable\nPush \"r5\", 0, \"plain\"\nCallFunction\nSetVariable\n",
     {"r1", "r2", "r3", "r4", "r5"}, "r1=one;r2=two;r3=one;r4=;r5=two"},
    {"a call site whose name comes from the constant pool calls what the pool names when it runs",
     "DefineFunction \"one\", (), Lo\nPush \"one\"\nReturn\nLo:\nDefineFunction \"two\", (), Lt\nPush \"two\"\nReturn\nLt:\n"
     "PushZero\nStoreRegister 1\nPop\nPush \"\"\nStoreRegister 2\nPop\nConstantPool \"one\"\n"
     "Ll:\nPushRegister 2\nPush 0, lookup:0\nCallFunction\nAdd2\nStoreRegister 2\nPop\nConstantPool \"two\"\n"
     "PushRegister 1\nIncrement\nStoreRegister 1\nPush 3\nLess2\nIf Ll\nPush \"r\"\nPushRegister 2\nSetVariable\n",
     {"r"}, "r=onetwotwo"},
    {"a call site of a function stored as another object's method and called from it: each finds its own",
     "DefineFunction \"one\", (), Lo\nPush \"one\"\nReturn\nLo:\n"
     "DefineFunction2 \"callg\", 0, (), Lc\nPush 0, \"g\"\nCallFunction\nReturn\nLc:\n"
     "Push \"g\", \"one\"\nGetVariable\nSetVariable\nPush \"o\", \"m\", \"callg\"\nGetVariable\nPush 1\nInitObject\nSetVariable\n"
     "Push \"r1\", 0, \"o\"\nGetVariable\nPush \"m\"\nCallMethod\nSetVariable\nPush \"r2\", 0, \"callg\"\nCallFunction\nSetVariable\n",
     {"r1", "r2"}, "r1=one;r2=one"},
    {"a register call that throws is unwound: its frame closes and the caller's registers and later calls stand",
     "DefineFunction2 \"boom\", 0, (1:\"a\", 2:\"b\"), Lb\nPushRegister 1\nPushRegister 2\nAdd2\nThrow\nLb:\n"
     "Push 5\nStoreRegister 1\nPop\nPush \"t\"\nStoreRegister 2\nPop\n"
     "Try 1, \"e\", Lx1, Lx2, Lx2\nPush \"y\", \"x\", 2, \"boom\"\nCallFunction\nPush \"notReached\", 1\nSetVariable\nLx1:\n"
     "Push \"r1\", \"e\"\nGetVariable\nSetVariable\nLx2:\n"
     "Push \"r2\"\nPushRegister 1\nPushRegister 2\nAdd2\nSetVariable\nPush \"r3\", \"b\", \"a\", 2, \"f2\"\nCallFunction\nSetVariable\n",
     {"r1", "r2", "r3", "notReached"}, "r1=xy;r2=5t;r3=a|b;notReached=<none>"},
    {"a script function called through call and apply, and from a native sort, by the same call site",
     "DefineFunction2 \"less\", 0, (1:\"a\", 2:\"b\"), Ll\nPushRegister 1\nPushRegister 2\nPush 2, \"diff\"\nCallFunction\n"
     "Return\nLl:\nDefineFunction2 \"diff\", 0, (1:\"a\", 2:\"b\"), Ld\nPushRegister 1\nPushRegister 2\nSubtract\nReturn\nLd:\n"
     "Push \"r1\", 2, 7, \"x\", 3, \"less\"\nGetVariable\nPush \"call\"\nCallMethod\nSetVariable\n"
     "Push \"r2\", 4, 9, 2\nInitArray\nPush \"x\", 2, \"less\"\nGetVariable\nPush \"apply\"\nCallMethod\nSetVariable\n"
     "Push \"l\", 2, 9, 4, 3\nInitArray\nSetVariable\nPush \"less\"\nGetVariable\nPush 1, \"l\"\nGetVariable\nPush \"sort\"\n"
     "CallMethod\nPop\nPush \"r3\", \"l\"\nGetVariable\nSetVariable\n",
     {"r1", "r2", "r3"}, "r1=-5;r2=-5;r3=9,4,2"},
    {"a function defined in a call reads that call's locals while it runs and after the call is over",
     "DefineFunction \"mk\", (\"v\"), Lmk\nDefineFunction \"\", (), Lin\nPush \"v\"\nGetVariable\nReturn\nLin:\nReturn\nLmk:\n"
     "DefineFunction \"outer\", (\"w\"), Lou\nPush \"loc\", \"L\"\nDefineLocal\nPush 0\n"
     "DefineFunction \"\", (), Lin2\nPush \"loc\"\nGetVariable\nPush \"w\"\nGetVariable\nAdd2\nReturn\nLin2:\n"
     "CallFunction\nReturn\nLou:\n"
     "Push \"g1\", \"A\", 1, \"mk\"\nCallFunction\nSetVariable\nPush \"g2\", \"B\", 1, \"mk\"\nCallFunction\nSetVariable\n"
     "Push \"r1\", 0, \"g1\"\nCallFunction\nSetVariable\nPush \"r2\", 0, \"g2\"\nCallFunction\nSetVariable\n"
     "Push \"r3\", 0, \"g1\"\nCallFunction\nSetVariable\nPush \"r4\", \"W\", 1, \"outer\"\nCallFunction\nSetVariable\n"
     "Push \"r5\", \"loc\"\nGetVariable\nSetVariable\n",
     {"r1", "r2", "r3", "r4", "r5"}, "r1=A;r2=B;r3=A;r4=LW;r5="},
    {"this and the receiver's members after a call of a function whose body reads no name",
     "DefineFunction2 \"leaf\", 0, (1:\"a\"), Llf\nPushRegister 1\nIncrement\nReturn\nLlf:\n"
     "DefineFunction \"meth\", (), Lme\nPush 1, 1, \"leaf\"\nCallFunction\nPush \"this\"\nGetVariable\nPush \"tag\"\n"
     "GetMember\nAdd2\nPush 2, 1, \"leaf\"\nCallFunction\nAdd2\nPush \"this\"\nGetVariable\nPush \"tag\"\nGetMember\nAdd2\n"
     "Return\nLme:\n"
     "Push \"tag\", \"T\"\nSetVariable\nPush \"o\", \"tag\", \"O\", \"m\", \"meth\"\nGetVariable\nPush 2\nInitObject\nSetVariable\n"
     "Push \"r1\", 0, \"o\"\nGetVariable\nPush \"m\"\nCallMethod\nSetVariable\nPush \"r2\", 0, \"meth\"\nCallFunction\nSetVariable\n"
     "Push \"r3\", 5, 1, \"leaf\"\nCallFunction\nPush 1, \"leaf\"\nCallFunction\nSetVariable\n"
     "Push \"r4\", \"this\"\nGetVariable\nPush \"tag\"\nGetMember\nSetVariable\n",
     {"r1", "r2", "r3", "r4"}, "r1=2O3O;r2=2T3T;r3=7;r4=T"},
    {"method recursion that fills the this stack stops at the same call when each level calls a body that "
     "reads no name",
     "DefineFunction2 \"leaf\", 0, (1:\"a\"), Llf\nPushRegister 1\nIncrement\nReturn\nLlf:\n"
     "DefineFunction2 \"rec\", 0, (1:\"n\"), Lrc\nPush \"before\"\nPushRegister 1\nSetVariable\n"
     "PushRegister 1\nPush 1, \"leaf\"\nCallFunction\nPop\nPush \"after\"\nPushRegister 1\nSetVariable\n"
     "PushRegister 1\nIncrement\nPush 1, \"o\"\nGetVariable\nPush \"rec\"\nCallMethod\nReturn\nLrc:\n"
     "Push \"o\", \"rec\", \"rec\"\nGetVariable\nPush 1\nInitObject\nSetVariable\n"
     "Push 0, 1, \"rec\"\nCallFunction\nPop\nPush \"done\", 1\nSetVariable\n",
     {"before", "after", "done"}, "before=15;after=14;done=<none>"},
    {"a method named by a number made on the stack, and a method that drops every other reference to its receiver",
     "DefineFunction \"drop\", (), Ld\nPush \"o\"\nDelete2\nPop\nPush \"this\"\nGetVariable\nPush \"tag\"\nGetMember\nReturn\nLd:\n"
     "Push \"o\", \"tag\", \"K\", \"m\", \"drop\"\nGetVariable\nPush 2\nInitObject\nSetVariable\n"
     "Push \"o\"\nGetVariable\nPush \"3\", \"f2\"\nGetVariable\nSetMember\n"
     "Push \"r1\", \"b\", \"a\", 2, \"o\"\nGetVariable\nPush 1, 2\nAdd2\nCallMethod\nSetVariable\n"
     "Push \"r2\", 0, \"o\"\nGetVariable\nPush \"m\"\nCallMethod\nSetVariable\nPush \"r3\", \"o\"\nGetVariable\nTypeOf\nSetVariable\n",
     {"r1", "r2", "r3"}, "r1=a|b;r2=K;r3=undefined"},
    {"bodies that return the sum of two registers, given integers, floats, texts, an object, too few and too many "
     "arguments, and sums that other actions follow, each called three times from one call site",
     kSumBodies, {"r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11", "r12"},
     "r1=7;r2=-2147483648;r3=2.500000;r4=xy;r5=1;r6=yx2.250000;r7=16;r8=3;r9=2;r10=4;r11=;r12=10"},
    {"two parameters in one register: the later argument stays there, the earlier one is let go",
     "DefineFunction2 \"dup\", 0, (1:\"a\", 1:\"b\"), Ldp\nPushRegister 1\nReturn\nLdp:\n"
     "Push \"r1\", \"y\", \"x\", 2, \"dup\"\nCallFunction\nSetVariable\n"
     "Push \"r2\", 0, \"q\", 1\nInitObject\nPush 2, 3\nAdd2\nPush 2, \"dup\"\nCallFunction\nSetVariable\n"
     "Push \"r3\", 2, 3\nAdd2\nPush \"p\", 7, 1\nInitObject\nPush 2, \"dup\"\nCallFunction\nPush \"p\"\nGetMember\nSetVariable\n"
     "Push \"r4\", \"x\", 1, \"dup\"\nCallFunction\nSetVariable\n",
     {"r1", "r2", "r3", "r4"}, "r1=y;r2=[object Object];r3=;r4="},
    {"parameters in registers apart from each other, called again at the same sites: every register a call used is "
     "clear for the next call",
     "DefineFunction2 \"gap\", 0, (2:\"a\", 5:\"b\"), Lgp\nPushRegister 5\nPushRegister 2\nAdd2\nPushRegister 4\n"
     "Add2\nReturn\nLgp:\n"
     "DefineFunction2 \"peek\", 0, (), Lpk\nPush \"<\"\nPushRegister 2\nAdd2\nPush \",\"\nAdd2\nPushRegister 5\nAdd2\n"
     "Push \">\"\nAdd2\nReturn\nLpk:\n"
     "Push 7\nStoreRegister 1\nPop\nPush \"o\", \"k\", 3, 1\nInitObject\nSetVariable\nPush \"acc\", \"\"\nSetVariable\n"
     "PushZero\nStoreRegister 2\nPop\nLgl:\nPush \"acc\", \"acc\"\nGetVariable\n"
     "Push \"x\", 10, 2, \"gap\"\nCallFunction\nAdd2\nPush 0, \"peek\"\nCallFunction\nAdd2\n"
     "Push \"t\", 1, \"gap\"\nCallFunction\nAdd2\nPush 0, \"peek\"\nCallFunction\nAdd2\n"
     "Push 9, \"o\"\nGetVariable\nPush \"s\", 3, \"gap\"\nCallFunction\nAdd2\nPush 0, \"peek\"\nCallFunction\nAdd2\n"
     "Push \";\"\nAdd2\nSetVariable\nPushRegister 2\nIncrement\nStoreRegister 2\nPush 3\nLess2\nIf Lgl\n"
     "Push \"r1\", \"acc\"\nGetVariable\nSetVariable\nPush \"r2\"\nPushRegister 1\nSetVariable\n"
     "Push \"r3\"\nPushRegister 2\nSetVariable\n",
     {"r1", "r2", "r3"},
     "r1=x10<,>t<,>[object Object]s<,>;x10<,>t<,>[object Object]s<,>;x10<,>t<,>[object Object]s<,>;;r2=7;r3=3"},
    // Bodies that read no name, run by the loop for such bodies: branches and a loop of their
    // own, sums of registers holding texts, objects and nothing, stack moves, pops below the
    // body's base and a body that runs off its end.
    {"functions whose bodies read no name: loops, branches, texts, objects, stack moves, pops and a missing Return",
     "DefineFunction2 \"sumto\", 0, (1:\"n\"), Ls\nPushZero\nStoreRegister 2\nPop\nPushZero\nStoreRegister 3\nPop\n"
     "Ls1:\nPushRegister 3\nPushRegister 1\nLess2\nIfFalse Ls2\nPushRegister 2\nPushRegister 3\nAdd2\nStoreRegister 2\n"
     "Pop\nPushRegister 3\nIncrement\nStoreRegister 3\nPop\nJump Ls1\nLs2:\nPushRegister 2\nReturn\nLs:\n"
     "DefineFunction2 \"plus\", 0, (1:\"a\", 2:\"b\"), Lp\nPushRegister 1\nPushRegister 2\nAdd2\nReturn\nLp:\n"
     "DefineFunction2 \"odd\", 0, (1:\"a\"), Lo\nPushZero\nPushRegister 1\nPush 2\nModulo\nLess2\nIf Lo1\n"
     "Push \"even\"\nReturn\nLo1:\nPush \"odd\", \"x\"\nStackSwap\nPop\nPushDuplicate\nAdd2\nReturn\nLo:\n"
     "DefineFunction2 \"under\", 0, (1:\"a\"), Lu\nPushRegister 1\nPop\nPop\nPop\nPushTrue\nNot\nReturn\nLu:\n"
     "DefineFunction2 \"runs\", 0, (1:\"a\"), Lr\nPushRegister 1\nPushRegister 1\nAdd2\nLr:\n"
     "DefineFunction2 \"dirty\", 0, (1:\"a\"), Ld\nPushRegister 1\nPushOne\nPushZero\nReturn\nLd:\n"
     "DefineFunction \"forty\", (), Lf\nPush 40\nReturn\nLf:\nDefineFunction \"boom\", (), Lb\nPush \"bad\"\nThrow\nLb:\n"
     "Push \"v\", \"valueOf\", \"forty\"\nGetVariable\nPush 1\nInitObject\nSetVariable\n"
     "Push \"w\", \"valueOf\", \"boom\"\nGetVariable\nPush 1\nInitObject\nSetVariable\n"
     "Push \"r1\", 10, 1, \"sumto\"\nCallFunction\nSetVariable\n"
     "Push \"r2\", 2, \"x\", 2, \"plus\"\nCallFunction\nSetVariable\nPush \"r3\", 2, 1.5, 2, \"plus\"\nCallFunction\nSetVariable\n"
     "Push \"r4\", 2, \"v\"\nGetVariable\nPush 2, \"plus\"\nCallFunction\nSetVariable\n"
     "Try 1, \"e\", Lt1, Lt2, Lt2\nPush 3, \"w\"\nGetVariable\nPush 2, \"plus\"\nCallFunction\nPush \"r5\"\nStackSwap\n"
     "SetVariable\nLt1:\nPush \"r6\", \"e\"\nGetVariable\nSetVariable\nLt2:\n"
     "Push \"r7\", 4, 1, \"odd\"\nCallFunction\nPush 7, 1, \"odd\"\nCallFunction\nAdd2\nSetVariable\n"
     "Push \"r8\", 9, 1, \"under\"\nCallFunction\nSetVariable\n"
     "Push \"r10\", 9, 1, \"runs\"\nCallFunction\nTypeOf\nSetVariable\nPush \"r11\", 0, \"plus\"\nCallFunction\nSetVariable\n"
     "Push \"r12\", 100, 5, 1, \"dirty\"\nCallFunction\nAdd2\nSetVariable\n",
     {"r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r10", "r11", "r12"},
     "r1=45;r2=x2;r3=3.500000;r4=3;r5=4;r6=<none>;r7=evenxx;r8=false;r10=undefined;r11=0;r12=100"},
    {"recursion well inside the stacks", "Push \"r\", 25, 1, \"count\"\nCallFunction\nSetVariable\n", {"r"}, "r=325"},
    {"recursion beyond the stacks stops the run",
     "Push \"before\", 1\nSetVariable\nPush \"r\", 60, 1, \"count\"\nCallFunction\nSetVariable\nPush \"after\", 1\nSetVariable\n",
     {"before", "r", "after"}, "before=1;r=<none>;after=<none>"},
    // Built-in methods of strings, arrays and Math, whose calls keep the method at their site.
    {"a local of the running call named as a built-in method hides it from the next call at the same site",
     "DefineFunction2 \"own\", 0, (1:\"s\"), Lbo\nPush \"\"\nStoreRegister 2\nPop\nPushZero\nStoreRegister 3\nPop\n"
     "Lbo1:\nPushRegister 3\nPush 2\nLess2\nIfFalse Lbo2\nPushRegister 2\nPush \"c\", 1\nPushRegister 1\n"
     "Push \"indexOf\"\nCallMethod\nAdd2\nPush \",\"\nAdd2\nStoreRegister 2\nPop\n"
     "Push \"indexOf\"\nDefineFunction \"\", (), Lbo3\nPush \"mine\"\nReturn\nLbo3:\nDefineLocal\n"
     "PushRegister 3\nIncrement\nStoreRegister 3\nPop\nJump Lbo1\nLbo2:\nPushRegister 2\nReturn\nLbo:\n"
     "Push \"r1\", \"abcabc\", 1, \"own\"\nCallFunction\nSetVariable\n"
     "Push \"r2\", \"c\", 1, \"abcabc\"\nPush \"indexOf\"\nCallMethod\nSetVariable\n",
     {"r1", "r2"}, "r1=2,mine,;r2=2"},
    {"one method call site given a string, an array, Math, a plain object, a number and a constructed array in turn",
     "DefineFunction2 \"tail\", 0, (1:\"x\"), Lbt\nPush 1, 1\nPushRegister 1\nPush \"slice\"\nCallMethod\nReturn\nLbt:\n"
     "Push \"o\", \"slice\"\nDefineFunction \"\", (), Lbt1\nPush \"own slice\"\nReturn\nLbt1:\nPush 1\nInitObject\nSetVariable\n"
     "Push \"r1\", \"abc\", 1, \"tail\"\nCallFunction\nSetVariable\n"
     "Push \"r2\", 3, 2, 1, 3\nInitArray\nPush 1, \"tail\"\nCallFunction\nSetVariable\n"
     "Push \"r3\", \"Math\"\nGetVariable\nPush 1, \"tail\"\nCallFunction\nTypeOf\nSetVariable\n"
     "Push \"r4\", \"o\"\nGetVariable\nPush 1, \"tail\"\nCallFunction\nSetVariable\n"
     "Push \"r5\", 12345, 1, \"tail\"\nCallFunction\nTypeOf\nSetVariable\n"
     "Push \"r6\", 9, 8, 7, 3, \"Array\"\nNewObject\nPush 1, \"tail\"\nCallFunction\nSetVariable\n"
     "Push \"r7\", \"xyz\", 1, \"tail\"\nCallFunction\nSetVariable\n"
     "Push \"r8\", 4, 5, 2\nInitArray\nPush 1, \"tail\"\nCallFunction\nSetVariable\n"
     // A loop that calls the one site on a string, then on an array, with nothing freed between.
     "DefineFunction2 \"pair\", 0, (1:\"a\", 2:\"b\"), Lbp\nPush \"\"\nStoreRegister 4\nPop\nPushZero\nStoreRegister 3\nPop\n"
     "Lbp1:\nPushRegister 3\nPush 2\nLess2\nIfFalse Lbp3\nPushRegister 1\nStoreRegister 5\nPop\n"
     "PushRegister 3\nPushZero\nEquals2\nIf Lbp2\nPushRegister 2\nStoreRegister 5\nPop\nLbp2:\n"
     "PushRegister 4\nPush 1, 1\nPushRegister 5\nPush \"slice\"\nCallMethod\nAdd2\nPush \";\"\nAdd2\nStoreRegister 4\nPop\n"
     "PushRegister 3\nIncrement\nStoreRegister 3\nPop\nJump Lbp1\nLbp3:\nPushRegister 4\nReturn\nLbp:\n"
     "Push \"r9\", 3, 2, 1, 3\nInitArray\nPush \"abc\", 2, \"pair\"\nCallFunction\nSetVariable\n",
     {"r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9"},
     "r1=bc;r2=2,3;r3=undefined;r4=own slice;r5=undefined;r6=8,9;r7=yz;r8=4;r9=bc;2,3;"},
    {"one call site naming its method at run time, entered again from a sort's compare functions: one that throws "
     "(which ends that comparison's own run) and one that overflows the stacks (which stops the whole run)",
     "DefineFunction2 \"call1\", 0, (1:\"x\", 2:\"m\", 3:\"y\"), Lbc\nPushRegister 3\nPush 1\nPushRegister 1\n"
     "PushRegister 2\nCallMethod\nReturn\nLbc:\n"
     "DefineFunction2 \"cmp\", 0, (1:\"a\", 2:\"b\"), Lbc1\n"
     "Push \"seen\", \"c\", \"indexOf\", \"abcabc\", 3, \"call1\"\nCallFunction\nSetVariable\n"
     "PushRegister 1\nPushRegister 2\nSubtract\nReturn\nLbc1:\n"
     "DefineFunction2 \"bad\", 0, (), Lbc2\nPush \"boom\"\nThrow\nLbc2:\n"
     "Push \"seen\", 0\nSetVariable\nPush \"l\", 3, 1, 2, 3\nInitArray\nSetVariable\n"
     "Push \"r1\", \"cmp\"\nGetVariable\nPush \"sort\", \"l\"\nGetVariable\nPush 3, \"call1\"\nCallFunction\nSetVariable\n"
     "Try 1, \"e\", Lbc3, Lbc4, Lbc4\nPush \"bad\"\nGetVariable\nPush \"sort\", \"l\"\nGetVariable\nPush 3, \"call1\"\n"
     "CallFunction\nPop\nPush \"r2\", \"not reached\"\nSetVariable\nLbc3:\nPush \"r3\", \"e\"\nGetVariable\nSetVariable\nLbc4:\n"
     "Push \"r4\", \"b\", \"lastIndexOf\", \"abcabc\", 3, \"call1\"\nCallFunction\nSetVariable\n"
     "DefineFunction2 \"deep\", 0, (1:\"a\", 2:\"b\"), Lbc5\nPush 60, 1, \"count\"\nCallFunction\nReturn\nLbc5:\n"
     "Push \"r5\", \"deep\"\nGetVariable\nPush \"sort\", \"l\"\nGetVariable\nPush 3, \"call1\"\nCallFunction\nSetVariable\n"
     "Push \"r6\", 1\nSetVariable\n",
     {"r1", "seen", "r2", "r3", "r4", "l", "r5", "r6"},
     "r1=;seen=2;r2=not reached;r3=<none>;r4=4;l=1,2,3;r5=<none>;r6=<none>"},
    {"indexOf and lastIndexOf read the texts of numbers held as values and inline, and of undefined",
     "Push \"r1\", 2, 1, \"a1b2\", \"indexOf\"\nCallMethod\nSetVariable\n"
     "Push \"r2\", 1, 1\nAdd2\nPush 1, \"a1b2\", \"indexOf\"\nCallMethod\nSetVariable\n"
     "Push \"r3\", \"nothing\"\nGetVariable\nPush 1, \"xundefinedx\", \"indexOf\"\nCallMethod\nSetVariable\n"
     "Push \"r5\", 1, 1, \"1a1b\", \"lastIndexOf\"\nCallMethod\nSetVariable\n"
     "Push \"r7\", 0.5, 1, \"10.5\", \"indexOf\"\nCallMethod\nSetVariable\n",
     {"r1", "r2", "r3", "r5", "r7"}, "r1=3;r2=3;r3=0;r5=2;r7=-1"},
    {"a built-in method given no arguments, more than it reads, more than the stack holds, a negative count and "
     "counts that are no integers",
     "Push \"s\", \"abcabc\"\nSetVariable\n"
     "Push \"r1\", 0, \"s\"\nGetVariable\nPush \"indexOf\"\nCallMethod\nSetVariable\n"
     "Push \"r2\", 9, 9, 1, \"b\", 4, \"s\"\nGetVariable\nPush \"indexOf\"\nCallMethod\nSetVariable\n"
     "Push \"c\", 3, \"s\"\nGetVariable\nPush \"indexOf\"\nCallMethod\nStoreRegister 1\nPop\n"
     "Push \"r3\"\nPushRegister 1\nSetVariable\n"
     "Push \"r4\", \"c\", -1, \"s\"\nGetVariable\nPush \"indexOf\"\nCallMethod\nSetVariable\nPop\n"
     "Push \"r5\", 1, \"b\", 2.0, \"s\"\nGetVariable\nPush \"indexOf\"\nCallMethod\nSetVariable\n"
     "Push \"r6\", \"c\", \"1\", \"s\"\nGetVariable\nPush \"indexOf\"\nCallMethod\nSetVariable\n"
     "Push \"r7\", 7, 2, 9, 3, \"Math\"\nGetVariable\nPush \"max\"\nCallMethod\nSetVariable\n"
     "Push \"r8\", 0, \"Math\"\nGetVariable\nPush \"max\"\nCallMethod\nSetVariable\n",
     {"r1", "r2", "r3", "r4", "c", "r5", "r6", "r7", "r8"}, "r1=;r2=1;r3=2;r4=<none>;c=;r5=1;r6=2;r7=9;r8="},
    // Remainders of integers: the signs, the zero remainder of a negative dividend (divided
    // into), the edges of the range a float holds exactly, a zero divisor, the most negative
    // integer and an integer held as a value.
    {"remainders of integers inside and outside the range a float holds exactly",
     "Push \"r1\", -7, 3\nModulo\nSetVariable\nPush \"r2\", 7, -3\nModulo\nSetVariable\n"
     "Push \"r3\", 1, -4, 2\nModulo\nDivide\nPush 0\nLess2\nSetVariable\n"
     "Push \"r4\", 16777216, 5\nModulo\nSetVariable\nPush \"r5\", 16777217, 2\nModulo\nSetVariable\n"
     "Push \"r6\", 7, 0\nModulo\nSetVariable\nPush \"r7\", -2147483648, -1\nModulo\nSetVariable\n"
     "Push \"r8\", -16777216, 16777216\nModulo\nPush 1\nStackSwap\nDivide\nPush 0\nLess2\nSetVariable\n"
     "Push \"n\", 17\nSetVariable\nPush \"r9\", \"n\"\nGetVariable\nPush 5\nModulo\nSetVariable\n",
     {"r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9"}, "r1=-1;r2=1;r3=false;r4=1;r5=0;r6=;r7=0;r8=false;r9=2"},
};

} // namespace

// Each round goes through the same steps, and their order counts: run the script, read its
// variables, compare them, check that the interpreter's shared state is back to its resting
// values, and only then empty the context. The checks of that state matter as much as the text,
// since the interpreter is global: what one script leaves behind would otherwise show up as a
// puzzling failure in a later case.
TEST_F(MoxScriptResultsTest, ClipsAndPlainObjectsComputeTheSame)
{
    // One plain object serves all the cases in turn, as the fixture's root clip does. That is why
    // its variables have to be cleared after each run instead of going away with the object.
    MoxObject* object = Keep(new MoxObject());
    // Taken by reference, since a copy would duplicate the row's vector of names each time. A case
    // that gives the wrong text does not end the loop, so one run of the test shows all the rows
    // that fail.
    for (const ScriptCase& c : kCases) {
        // A braced list needs a single element type, so both pointers are cast to their common
        // base, MoxValue. The clip comes first, and the object's round starts only after the
        // clip's has been checked and emptied, so the two never have their results in the
        // interpreter together.
        for (MoxValue* context : {static_cast<MoxValue*>(root), static_cast<MoxValue*>(object)}) {
            // Only for the failure message. Both rounds share one description and one expected
            // text, so without this word a failure would not show which of the two contexts gave
            // the other answer.
            const char* where = context == root ? "clip" : "object";
            // Made anew for each context and outside the callback, because it is filled inside Run
            // and compared after Run has returned. If the callback were not called it would stay
            // empty, and the comparison would fail, as no row expects an empty text.
            std::string seen;
            // The callback takes everything by reference: it reads `context` and `c` and appends
            // to `seen`. That is sound only while this round lasts, so it must not be kept beyond
            // it.
            Run(Script(c), context, [&] {
                // Follows the row's order, not the order in which the script set the variables.
                // The built-in methods' argument case, for instance, lists c between r4 and r5,
                // and the expected text has it there as well.
                for (const char* name : c.names) {
                    // Null means that the context has no such variable. It has to be told apart
                    // from a variable holding undefined, because several cases turn on it: after
                    // count(60) stops the run, `r` and `after` must be missing, not merely empty.
                    MoxValue* v = Get(context, name);
                    // The separator goes before each piece but the first. Testing `seen` for
                    // emptiness is enough, as even a variable without text adds its name and '='.
                    // Two variables with the texts 1 and 0 give "r=1;s=0". The brackets around the
                    // last choice are needed, since + binds tighter than ?:, and the choice keeps
                    // a null from reaching Text.
                    seen += std::string(seen.empty() ? "" : ";") + name + "=" + (v ? Text(v) : "<none>");
                }
            });
            // An EXPECT and not an ASSERT: an ASSERT would leave the test at once and skip the
            // clearing below as well as the remaining cases. The state checks that follow carry on
            // in the same way.
            EXPECT_EQ(seen, c.expected) << c.what << " (" << where << ")";
            // The next case starts from empty variables and a stack, register frame and call
            // records left as they were.
            EXPECT_EQ(gMoxActionInterpreter.stack.GetSize(), 0) << c.what;
            // The receivers of method calls must be gone even when the calls never returned. In
            // the recursion through o.rec, `before` ends at 15 and `after` at 14: the run stops at
            // the call of leaf in the sixteenth level, with all those levels still open. An entry
            // left here would take room from the next run, and a case like that one would then
            // stop at another number.
            EXPECT_EQ(gMoxActionInterpreter.thisStack.GetSize(), 0) << c.what;
            // Calls end in three ways in these cases: by returning, by a throw that leaves the
            // function, as in boom, and by the whole run being stopped, as with count(60). Only
            // the first passes through the function's own end, so a zero here shows that the other
            // two close their call records as well.
            EXPECT_EQ(gMoxActionInterpreter.nDebugCallCount, 0) << c.what;
            // The scripts start outside any function, so no function may be current once they are
            // done. The pointer matters beyond this round: the functions a case defines are
            // variables of its context, and those are dropped a few lines below, so a pointer left
            // here could outlive its function.
            EXPECT_EQ(gMoxActionInterpreter.currentFunction, nullptr) << c.what;
            // With blocks, locals of first-form functions and functions defined inside calls all
            // bring in scopes of their own. If one stayed in place, plain names of the next case
            // could be answered from it: in the With case `x` is 5 inside the block and 1 outside
            // it, and only the end of the block makes that difference.
            EXPECT_EQ(gpMoxCurrentScope, nullptr) << c.what;
            // Each call of a second-form function has registers of its own, so the base moves
            // while calls are open and has to come back to 0 with the last of them. The boom case
            // shows why inside one script: it throws while its own registers 1 and 2 hold "x" and
            // "y", and the caller must find its 5 and "t" there again, giving "5t" for r2.
            EXPECT_EQ(MoxRegisterBlock::GetFrameBase(), 0) << c.what;
            // Drops the results and the functions alike, as all of them are entries of the
            // context. The rows reuse names such as r and r1, so this step keeps them apart: the
            // row with count(25) leaves r at 325, and the next one, with count(60), expects r to
            // be missing. Without the clearing it would read the old 325. It comes after the
            // reading and the checks, which need the state the script left.
            context->GetNativeHash()->ClearEntries();
            // Kept behind the clearing, so that releases put off by the clearing are carried out
            // in this round and not in the middle of the next script.
            MoxReleaseAtEndFlush();
        }
    }
    // Several rows misuse the interpreter on purpose, with counts larger than the stack, negative
    // counts and endless recursion. The asserts collected by then are taken here and the result is
    // dropped: this test judges texts and state, not which asserts were raised. One call after the
    // loops covers all the rows.
    host.TakeAsserts();
}

// The same cases with every action's dispatch case cleared, as an action not prepared from a
// stream holds it: the dispatch loop looks each case up from the opcode and computes the same.
TEST_F(MoxScriptResultsTest, ActionsWhoseDispatchCaseIsLookedUpComputeTheSame)
{
    // A new object of this test's own: googletest builds a new fixture for each test, so nothing
    // carries over from the object used in the test above.
    MoxObject* object = Keep(new MoxObject());
    // The same table, on purpose: the expected texts do not say how an action's case is found, so
    // a row added for the first test is covered here with no further work.
    for (const ScriptCase& c : kCases) {
        // Both contexts again, in the same order, so a failure here can be set beside the first
        // test's for the same row and context. If only this test fails, the difference lies in
        // running with cleared cases.
        for (MoxValue* context : {static_cast<MoxValue*>(root), static_cast<MoxValue*>(object)}) {
            const char* where = context == root ? "clip" : "object";
            // Loaded inside the inner loop, so that each context gets its own load and its own
            // clearing, and the object's run does not depend on anything the clip's run left in
            // the actions. Loading is a separate step here, where the first test hands its text to
            // Run, because the actions have to be changed between loading and running.
            const MoxPreparedStream* p = Load(Script(c));
            // This one has to be an ASSERT, since the next lines read through `p`. It ends the
            // whole test, so the rows after a script that does not load are not run.
            ASSERT_NE(p, nullptr);
            // Covers the whole array, whatever the opcode. If an action were left out it would go
            // on using the case it was prepared with, and the test would pass without having tried
            // the look-up for it. Writing is allowed although `p` points to a const stream: the
            // const covers the stream's own members, and the actions lie behind its pointer.
            for (uint32_t i = 0; i < p->nActions; ++i)
                p->pActions[i].nCase = 0;
            // Starts empty for each context, so the two runs of a row cannot add to each other's
            // text.
            std::string seen;
            // Runs the very stream whose actions were just changed. Run could not stand in for it,
            // because it is given script text and knows nothing of the changes made through `p`.
            RunPrepared(p, context, [&] {
                // The names are read and joined exactly as in the first test, since both compare
                // with the same expected text. A change of the separator or of the word for a
                // missing variable has to be made in both places.
                for (const char* name : c.names) {
                    // Looked up in the context the script ran for, not in the interpreter, so only
                    // what the script stored as variables counts. Values it left in registers are
                    // not seen, which is why so many rows end by copying registers into r1, r2 and
                    // so on.
                    MoxValue* v = Get(context, name);
                    // A row whose value itself holds ';' still compares correctly, because the
                    // whole text is compared at once and never split again: in the case of the
                    // registers apart from each other, r1 ends with ';' and is followed by
                    // ";r2=7".
                    seen += std::string(seen.empty() ? "" : ";") + name + "=" + (v ? Text(v) : "<none>");
                }
            });
            // Compared with the table and not with what the first test computed, so that this test
            // can be run alone and does not depend on the order of the tests.
            EXPECT_EQ(seen, c.expected) << c.what << " (" << where << ")";
            // The text alone would not show a value too many or too few on the stack, as the
            // results are read from variables. An action sent to the wrong case can easily leave
            // such a difference, for example by not popping an operand.
            EXPECT_EQ(gMoxActionInterpreter.stack.GetSize(), 0) << c.what;
            // Returning from a function goes through the dispatch loop like any other action, so
            // this also shows that calls were closed when Return, Throw and the end of a body were
            // reached by the looked-up case.
            EXPECT_EQ(gMoxActionInterpreter.nDebugCallCount, 0) << c.what;
            // Goes together with the count of calls above: the calls may all be closed while the
            // registers still start at a moved base, and the next row would then work in other
            // registers.
            EXPECT_EQ(MoxRegisterBlock::GetFrameBase(), 0) << c.what;
            // As in the first test, the next row must not find this one's variables. The row that
            // reads `late` before setting it, for instance, expects nothing there at first and 7
            // afterwards.
            context->GetNativeHash()->ClearEntries();
            // Done in each round and not once at the end, so that put-off releases do not pile up
            // over the table and each row starts from the same point.
            MoxReleaseAtEndFlush();
        }
    }
    // Reached only when every script has loaded, since the ASSERT in the loop leaves the function
    // before it. What it returns is again not compared.
    host.TakeAsserts();
}

// One loaded script whose variable read keeps its answer at its place, run for three plain
// objects and a clip in turn, each holding its own object under the name (or none): each run
// reads its own context's object, whether the place holds another context's answer or its own.
TEST_F(MoxScriptResultsTest, AVariableReadAtOnePlaceAnswersForEachContext)
{
    // The three contexts are separate objects that are all there before the first run, and no
    // context is made between the runs. So two contexts cannot share an address at different
    // times, and an answer kept for one of them can only be right for that one.
    MoxObject* first = Keep(new MoxObject());
    // Will hold an object under the same name as `first`, so a kept answer given to the wrong
    // context would be a valid object with a valid member. Nothing would crash; only the text
    // would tell.
    MoxObject* second = Keep(new MoxObject());
    // Gets no "g" at all, so its run has to miss although the place may still hold the answer
    // found for another context. The root clip is used in the same way further down.
    MoxObject* none = Keep(new MoxObject());
    // Two different objects, since with a shared one the test could not tell whose "g" was read.
    // They are not passed to Keep like the contexts, but are given to `first` and `second` as
    // members below.
    MoxObject* held[2] = {new MoxObject(), new MoxObject()};
    // The text names the context the object will belong to, so the joined result below can be read
    // as a list of which context answered.
    Put(held[0], "n", MoxStringValue::Create("first"));
    Put(held[1], "n", MoxStringValue::Create("second"));
    // The name is put in before the script is loaded and run, and no script action sets it. Each
    // context's "g" therefore stays the same for the whole test, and a changed answer can only
    // come from the change of context.
    Put(first, "g", held[0]);
    Put(second, "g", held[1]);
    // Loaded once and without Script(), so the one GetVariable is the same place in all the runs,
    // and End has to be written out here. The script finds g, reads its member n and leaves it in
    // register 0. Using a register and no variable means that a run adds no name to its context,
    // so the contexts' own members are the same in the later runs as in the first.
    const MoxPreparedStream* p = Load("Push \"g\"\nGetVariable\nPush \"n\"\nGetMember\nStoreRegister 0\nPop\nEnd\n");
    // Without a stream there is nothing to run, so the test ends here instead of handing a null to
    // RunPrepared.
    ASSERT_NE(p, nullptr);
    // Collects the answers of all the runs in one text, unlike the tests above, which start a new
    // one for each context. The order of the answers is the point here.
    std::string seen;
    // The order gives the place each kind of earlier answer. `second` and the next `first` meet
    // the other context's answer, and the `first` after that its own. `none` and the clip follow
    // while only answers of others have been found, and must give nothing. `second` then comes
    // back after the two misses and is run once more on its own answer. The contexts are not
    // emptied between the runs, because the later ones need their "g" again.
    for (MoxValue* context : {static_cast<MoxValue*>(first), static_cast<MoxValue*>(second),
                              static_cast<MoxValue*>(first), static_cast<MoxValue*>(first),
                              static_cast<MoxValue*>(none), static_cast<MoxValue*>(root),
                              static_cast<MoxValue*>(second), static_cast<MoxValue*>(second)})
        RunPrepared(p, context, [&] { seen += Text(MoxRegisterBlock::Get(0)) + ";"; });
    // Each run adds its text and a ';', even when the text is empty, so there are eight of them
    // for eight runs. The ";;" after the fourth answer stands for `none` and the clip: without "g"
    // the member read gives undefined, which replaces the "first" still in register 0 from the run
    // before. If either had used the kept answer, "first" would show up a third time in a row.
    EXPECT_EQ(seen, "first;second;first;first;;;second;second;");
    // Taken without being compared, as in the tests above: the result rests on the joined text
    // alone.
    host.TakeAsserts();
}
