/*
 * Exercises the LoadVars object, the error object and the URL escaping functions by calling them
 * as a script would and comparing results, asserts and debug lines. Every test first opens a
 * RecordingHost and a MoxMemoryScope. The LoadVars tests that send or load then put recorder
 * callbacks into gMoxFuncs, which write requests as text lines into the shared SendLog and answer
 * with its reply. The reply has to be set before the call that loads, because the callbacks read
 * it at that moment.
 */
#include "packages/mox/MoxTestRuntime.h"
#include "packages/mox/RecordingHost.h"
#include "packages/mox/script/MoxScriptCall.h"

#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxBoolean.h"
#include "packages/mox/script/MoxError.h"
#include "packages/mox/script/MoxLoadVars.h"
#include "packages/mox/script/MoxUrlCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace moxtest;

namespace {

// Reached through a static because the callbacks are plain function pointers and can carry no
// state of their own.
struct SendLog {
    std::vector<std::string> sends;
    std::string reply;
    static SendLog& Get()
    {
        static SendLog log;
        return log;
    }
};

void InstallSendRecorder()
{
    // The log outlives a single test, so a fresh one drops the sends and the reply of the test
    // before.
    SendLog::Get() = SendLog{};
    gMoxFuncs.pfnSendVariables = [](const char* url, const char* target, const char* method, const char* vars,
                                    int32_t reply) {
        // The parts are joined as C strings, so target and method must arrive as "" and not as
        // null when the script leaves them out.
        SendLog::Get().sends.push_back(std::string(url) + "|" + target + "|" + method + "|" + vars + "|" +
                                       std::to_string(reply));
    };
    gMoxFuncs.pfnLoadVariables = [](const char* url) -> MoxValue* {
        SendLog::Get().sends.push_back(std::string("load ") + url);
        return MoxStringValue::Create(SendLog::Get().reply.c_str());
    };
    // Takes no URL: it fetches the answer to a request already sent, and its own log line lets a
    // test check that order.
    gMoxFuncs.pfnLoadVariablesNULL = []() -> MoxValue* {
        SendLog::Get().sends.push_back("load reply");
        return MoxStringValue::Create(SendLog::Get().reply.c_str());
    };
}

} // namespace

TEST(MoxLoadVars, SendWithOnlyAUrlPassesEmptyTargetAndMethod)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    InstallSendRecorder();
    MoxLoadVars* lv = MoxLoadVars::Create();
    Held hold(lv);
    lv->GetNativeHash()->Set("a", Int(1));
    EXPECT_EQ(CallMethod(lv, "send", {Str("http://x")}), MoxBoolean::Get(1));
    // Reads as URL, empty target, empty method, variables, then reply flag 0.
    EXPECT_EQ(SendLog::Get().sends, std::vector<std::string>{"http://x|||a=1|0"});
    // No argument and four arguments are both refused before the callback is reached, so the log
    // still holds one send.
    EXPECT_EQ(CallMethod(lv, "send"), MoxBoolean::Get(0));
    EXPECT_EQ(CallMethod(lv, "send", {Str("u"), Str("t"), Str("m"), Str("extra")}), MoxBoolean::Get(0));
    EXPECT_EQ(SendLog::Get().sends.size(), 1u);
}

TEST(MoxLoadVars, WithoutTheSendCallbackSendAndSendAndLoadAnswerFalse)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    InstallSendRecorder();
    // Must come after InstallSendRecorder, which would set the callback again.
    gMoxFuncs.pfnSendVariables = nullptr;
    MoxLoadVars* lv = MoxLoadVars::Create();
    Held hold(lv);
    EXPECT_EQ(CallMethod(lv, "send", {Str("u")}), MoxBoolean::Get(0));
    EXPECT_EQ(CallMethod(lv, "sendAndLoad", {Str("u")}), MoxBoolean::Get(0));
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"gMoxFuncs.pfnSendVariables", "gMoxFuncs.pfnSendVariables"}));
    // sendAndLoad stops at the missing send callback and does not go on to fetch a reply, although
    // that callback is installed.
    EXPECT_TRUE(SendLog::Get().sends.empty());
}

TEST(MoxLoadVars, LoadReplacesTheVariablesAndSetsLoaded)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    InstallSendRecorder();
    MoxLoadVars* lv = MoxLoadVars::Create();
    Held hold(lv);
    lv->GetNativeHash()->Set("old", Int(1));
    EXPECT_EQ(lv->GetMember("loaded"), MoxBoolean::Get(0));
    // An empty reply still counts as a load: the call answers true, loaded turns true and the old
    // variables go.
    SendLog::Get().reply = "";
    EXPECT_EQ(CallMethod(lv, "load", {Str("vars.txt")}), MoxBoolean::Get(1));
    EXPECT_EQ(lv->GetMember("loaded"), MoxBoolean::Get(1));
    EXPECT_EQ(lv->GetNativeHash()->Get("old"), nullptr);
    // Both %20 and + become spaces, giving "J D x". The pair with an empty name is reported and
    // skipped, so n is still read, while "broken" ends the parse before after.
    SendLog::Get().reply = "name=J%20D+x&a=b=c&=skip&n=1&broken&after=1";
    CallMethod(lv, "load", {Str("vars.txt")});
    EXPECT_EQ(Text(lv->GetNativeHash()->Get("name")), "J D x");
    EXPECT_EQ(Text(lv->GetNativeHash()->Get("a=b")), "c") << "the last '=' separates name and value";
    EXPECT_EQ(Text(lv->GetNativeHash()->Get("n")), "1");
    EXPECT_EQ(lv->GetNativeHash()->Get("after"), nullptr) << "a pair without '=' ends the text";
    EXPECT_EQ(host.TakeDebugLines(), std::vector<std::string>{"loadVariable for 'vars.txt' returned empty variable name\n"});
    // A load without a URL fails and also clears the loaded flag that the previous load had set.
    EXPECT_EQ(CallMethod(lv, "load"), MoxBoolean::Get(0));
    EXPECT_EQ(lv->GetMember("loaded"), MoxBoolean::Get(0));
    EXPECT_EQ(Text(lv->GetMember("contentType")), "application/x-www-form-urlencoded");
}

TEST(MoxLoadVars, SendAndLoadFillsTheOtherObject)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    InstallSendRecorder();
    MoxLoadVars* lv = MoxLoadVars::Create();
    MoxLoadVars* other = MoxLoadVars::Create();
    Held h1(lv), h2(other);
    lv->GetNativeHash()->Set("q", Str("1"));
    SendLog::Get().reply = "r=2";
    // The second argument is the receiving object, not a target name, so the target in the log
    // stays empty; the reply flag is now 1.
    EXPECT_EQ(CallMethod(lv, "sendAndLoad", {Str("u"), other, Str("POST")}), MoxBoolean::Get(1));
    EXPECT_EQ(SendLog::Get().sends, (std::vector<std::string>{"u||POST|q=1|1", "load reply"}));
    EXPECT_EQ(Text(other->GetNativeHash()->Get("r")), "2");
    // The reply's variables go to the receiver, yet it is the sender that loses its own variables
    // and has its loaded flag set.
    EXPECT_EQ(lv->GetNativeHash()->Get("q"), nullptr);
    EXPECT_EQ(lv->GetMember("loaded"), MoxBoolean::Get(1));
    EXPECT_EQ(other->GetMember("loaded"), MoxBoolean::Get(0));
}

TEST(MoxLoadVars, ToStringAndWrongCase)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    MoxLoadVars* lv = MoxLoadVars::Create();
    Held hold(lv);
    EXPECT_EQ(Text(CallMethod(lv, "toString")), "");
    lv->GetNativeHash()->Set("a", Str("x&y=z"));
    EXPECT_EQ(Text(CallMethod(lv, "toString")), "a=x&y=z") << "values are not escaped";
    // A name that differs only in case finds nothing and leaves one assert and one debug line.
    EXPECT_EQ(lv->GetMember("Loaded"), nullptr);
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{"0"});
    EXPECT_EQ(host.TakeDebugLines(), std::vector<std::string>{"MoxLoadVars: Incorrect case for 'Loaded'.\n"});
}

TEST(MoxError, MessageAndName)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    // The constructor takes its arguments from the interpreter stack. The count passed is 1, and
    // the caller removes the value afterwards.
    gMoxActionInterpreter.stack.Push(Str("bad"));
    MoxValue* e = MoxConstructBuiltin("error", 1);
    gMoxActionInterpreter.stack.Pop();
    Held hold(e);
    ASSERT_EQ(e->getVtblIndex(), MoxVFT_Error);
    EXPECT_EQ(Text(e->GetMember("message")), "bad");
    EXPECT_EQ(Text(e->GetMember("name")), "Error");
    EXPECT_EQ(Text(e), "bad");
    // Converting the error to text gives its message, but calling toString as a method gives empty
    // text.
    EXPECT_EQ(Text(CallMethod(e, "toString")), "");
    EXPECT_TRUE(e->SetMember("name", Int(7)));
    EXPECT_EQ(Text(e->GetMember("name")), "7");
    EXPECT_FALSE(e->SetMember("Message", Str("x")));
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{"0"});
    EXPECT_EQ(host.TakeDebugLines(), std::vector<std::string>{"MoxError: Incorrect case for 'Message'.\n"});
    // With no argument the message falls back to "Error". The class name is accepted in this
    // spelling and in lower case.
    MoxValue* plain = MoxConstructBuiltin("Error", 0);
    EXPECT_EQ(Text(plain->GetMember("message")), "Error");
}

TEST(MoxUrlCodec, EscapeAndUnescape)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    struct Case {
        const char* in;
        const char* escaped;
    };
    // Escaping works byte by byte, so the two-byte UTF-8 character yields two escapes, and even -
    // _ . are escaped.
    const Case escapes[] = {{"a b", "a%20b"}, {"\n", "%0A"}, {"\xC3\xA9", "%C3%A9"}, {"Az09", "Az09"}, {"-_.", "%2D%5F%2E"}};
    for (const Case& c : escapes) {
        QvString out;
        MoxEscapeString(c.in, out);
        EXPECT_STREQ(out.CStr(), c.escaped) << c.in;
        QvString back;
        MoxUnescapeString(out.CStr(), back);
        EXPECT_STREQ(back.CStr(), c.in);
    }
    // Here the second column is the expected unescaped text. A bad first digit is dropped with its
    // percent sign, and an escape cut short by the end of the text stays as written.
    const Case unescapes[] = {{"a+b", "a b"}, {"%zq", "q"}, {"end%", "end%"}, {"end%4", "end%4"}, {"%41", "A"}};
    for (const Case& c : unescapes) {
        QvString out;
        MoxUnescapeString(c.in, out);
        EXPECT_STREQ(out.CStr(), c.escaped) << c.in;
    }
    QvString out;
    // A bad second digit is consumed too: the result is the single byte 4, and this case alone
    // raises the assert.
    MoxUnescapeString("%4g", out);
    EXPECT_EQ(out.GetLength(), 1);
    EXPECT_EQ(out[0], '\x04');
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{"isxdigit(b)"});
}
