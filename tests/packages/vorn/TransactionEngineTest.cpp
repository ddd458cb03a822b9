// The transaction engine over a loopback connection to our account server: required states,
// time-outs (also across the clock's wrap), payload cut, slot growth, unknown replies, the
// offline end of a Block and the trace's masked secrets.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "VornOnlineSupport.h"
#include "VornTestSupport.h"
#include "packages/net/NetSocket.h"
#include "packages/net/NetUtil.h"
#include "packages/vorn/base/Debug.h"
#include "packages/vorn/base/PlatformServices.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/packet/CodePolicy.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/transport/TransactorImpl.h"
#include "vorn/VornAccountServer.h"

using vorntest::ManualTicks;
using vorntest::PumpUntil;

namespace {

struct EngineCall {
    int calls = 0;
    int32_t error = 1;
    int length = -1;
    std::string payload;
    std::string body;
};

void EngineUserDone(Vorn::FieldPacket* reply, void* data, int)
{
    auto* c = static_cast<EngineCall*>(data);
    ++c->calls;
    c->error = reply->Error();
    c->body = reply->Text() != nullptr ? reply->Text() : "";
}

EngineCall* gEnginePayloadCall = nullptr;
void EnginePayloadDone(Vorn::FieldPacket* reply, void* data, int length)
{
    ++gEnginePayloadCall->calls;
    gEnginePayloadCall->error = reply->Error();
    gEnginePayloadCall->length = length;
    gEnginePayloadCall->payload.assign(static_cast<const char*>(data), size_t(length));
}

// Opened by the test when the engine may see the "Late" reply.
std::atomic<bool> gEngineLateGate{false};

vornserver::Answer EngineScript(const vornserver::Frame& request)
{
    vornserver::Answer a;
    const std::string txn = request.Field("TXN");
    if (txn == "Silent")
        return a;
    if (txn == "Close") {
        a.close = true;
        return a;
    }
    if (txn == "Late") {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!gEngineLateGate.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (txn == "Pieces") {
        // The reply in three base64 pieces: code bit 29, "decodedSize" on the first.
        const std::string whole = "TXN=Pieces\nanswer=42\nfiller=" + std::string(300, 'x') + "\n";
        std::string b64(((whole.size() + 2) / 3) * 4 + 1, '\0');
        NetBase64Encode(int(whole.size()), reinterpret_cast<const uint8_t*>(whole.data()), b64.data());
        b64.resize(b64.size() - 1);
        const size_t step = 160;
        for (size_t at = 0; at < b64.size(); at += step) {
            std::string part = b64.substr(at, step);
            std::string escaped;
            for (char c : part)
                escaped += c == '=' ? std::string("%3d") : std::string(1, c);
            std::string body = "size=" + std::to_string(b64.size()) + "\ndata=" + escaped + "\n";
            if (at == 0)
                body = "decodedSize=" + std::to_string(whole.size()) + "\n" + body;
            vornserver::Frame f = vornserver::ReplyTo(request, body);
            f.code |= 0x20000000u;
            a.frames.push_back(f);
        }
        return a;
    }
    a.frames.push_back(vornserver::ReplyTo(request, "TXN=" + txn + "\nanswer=42\n"));
    return a;
}

struct EngineFixture : ::testing::Test {
    vorntest::VornRuntime runtime;
    std::unique_ptr<vornserver::AccountServer> server;
    std::unique_ptr<ManualTicks> clock;
    Vorn::ServiceConnection* link = nullptr;
    Vorn::TransactorImpl* engine = nullptr;

    void Start(uint32_t startTick)
    {
        ASSERT_EQ(0, NetSocketStartup(0));
        server = std::make_unique<vornserver::AccountServer>(&EngineScript);
        clock = std::make_unique<ManualTicks>(startTick);
        link = Vorn::ServiceConnection::Create(8096);
        engine = new Vorn::TransactorImpl(nullptr, link, &Vorn::AccountPolicy::Instance());
        link->SetListener(engine);
        ASSERT_EQ(0, link->Connect(Vorn::IpAddress(0x7F000001u, server->Port()), false));
        ASSERT_TRUE(PumpUntil([&] { engine->Idle(ManualTicks::Now()); },
                              [&] { return engine->State().Get() == Vorn::ConnectionState::kConnected; }));
    }
    void TearDown() override
    {
        delete engine;
        Vorn::ServiceConnection::Destroy(link);
        server.reset();
        clock.reset();
        NetSocketShutdown(0);
    }
    void Request(Vorn::FieldPacket& p, const char* txn, int requiredState = 3)
    {
        p.Reset();
        p.SetKind(Vorn::PacketKind("acct"));
        p.SetString("TXN", txn);
        p.SetRequiredState(requiredState);
    }
    void IdleUntil(const std::function<bool()>& done) { ASSERT_TRUE(PumpUntil([&] { engine->Idle(ManualTicks::Now()); }, done)); }
};

TEST_F(EngineFixture, WrongRequiredStateIsNotSentAndReports105AtTheNextIdle)
{
    Start(5000);
    Vorn::FieldPacket p;
    Request(p, "NuLogin", 4);
    EngineCall call;
    EXPECT_EQ(0, engine->Nonblock(p, &EngineUserDone, &call, 10000));
    EXPECT_EQ(0, call.calls) << "delivered at the next idle, not at once";
    engine->Idle(ManualTicks::Now());
    EXPECT_EQ(1, call.calls);
    EXPECT_EQ(Vorn::TransactorImpl::kErrorWrongState, call.error);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(0u, server->Received().size()) << "nothing was sent";
    EXPECT_EQ(0u, engine->LastTid()) << "no transaction was numbered";
    p.ReleaseChunks();
}

TEST_F(EngineFixture, FirstRequestIsTid1AndTheReplyReachesTheFunctor)
{
    Start(5000);
    Vorn::FieldPacket p;
    Request(p, "Echo");
    EngineCall call;
    EXPECT_EQ(0, engine->Nonblock(p, &EngineUserDone, &call, 10000));
    EXPECT_EQ(1u, p.Tid());
    EXPECT_EQ(0xC0000001u, p.Code());
    IdleUntil([&] { return call.calls > 0; });
    EXPECT_EQ(0, call.error);
    EXPECT_NE(std::string::npos, call.body.find("answer=42"));
    ASSERT_EQ(1u, server->Received().size());
    EXPECT_EQ(0xC0000001u, server->Received()[0].code);
    EXPECT_NE(std::string::npos, runtime.log.text.find("->N req acct 0xc0000001 {TXN=Echo}"));
    EXPECT_NE(std::string::npos, runtime.log.text.find("<-N res acct 0x80000001 {TXN=Echo, answer=42}"));
    p.ReleaseChunks();
}

TEST_F(EngineFixture, PayloadOf20BytesIsCutTo16)
{
    Start(5000);
    Vorn::FieldPacket p;
    Request(p, "Echo");
    EngineCall call;
    gEnginePayloadCall = &call;
    const char payload[20] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't'};
    EXPECT_EQ(0, engine->NonblockPayload(p, Vorn::TxnFunctor(&EnginePayloadDone), payload, 20, 10000));
    EXPECT_NE(std::string::npos,
              runtime.log.text.find("TransactorImpl::Nonblock exceeded max payload size, payload truncated from 20 down to 16 bytes"));
    IdleUntil([&] { return call.calls > 0; });
    EXPECT_EQ(16, call.length);
    EXPECT_EQ("abcdefghijklmnop", call.payload);
    p.ReleaseChunks();
}

TEST_F(EngineFixture, BlockReplyArrivingInTheIdleOfItsTimeoutCarries102)
{
    Start(5000);
    // The server answers only once the Block waits; the wait lets real time pass, so the reply is
    // in when the clock reaches the time-out.
    gEngineLateGate = false;
    host::SetClockWait([](uint64_t deadline) {
        gEngineLateGate = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const uint64_t now = host::NowNanoseconds();
        if (deadline > now)
            host::AdvanceManualClock(deadline - now);
    });
    Vorn::FieldPacket p, reply;
    Request(p, "Late");
    engine->Block(p, reply, 10);
    EXPECT_EQ(Vorn::TransactorImpl::kErrorTimeout, reply.Error());
    EXPECT_NE(std::string::npos, runtime.log.text.find("<-B res acct")) << "the reply did arrive";
    EXPECT_NE(std::string::npos, runtime.log.text.find("TID 1 --- timeout of Block request"));
    EXPECT_EQ(0, engine->PendingCount());
    host::SetClockWait(nullptr);
    p.ReleaseChunks();
    reply.ReleaseChunks();
}

TEST_F(EngineFixture, BlockGetsItsReplyBody)
{
    Start(5000);
    host::SetClockWait([](uint64_t deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const uint64_t now = host::NowNanoseconds();
        if (deadline > now)
            host::AdvanceManualClock(deadline - now);
    });
    Vorn::FieldPacket p, reply;
    Request(p, "Echo");
    engine->Block(p, reply, 60000);
    EXPECT_EQ(0, reply.Error());
    EXPECT_EQ(42, reply.GetInt("answer", 0));
    char fixedBuffer[8];
    Vorn::FieldPacket small(fixedBuffer, sizeof(fixedBuffer));
    Request(p, "Echo");
    engine->Block(p, small, 60000);
    EXPECT_EQ(Vorn::TransactorImpl::kErrorReplyTooLarge, small.Error());
    host::SetClockWait(nullptr);
    p.ReleaseChunks();
    reply.ReleaseChunks();
}

TEST_F(EngineFixture, BlockEndedByTheConnectionGoingOfflineReports104)
{
    Start(5000);
    host::SetClockWait([](uint64_t deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const uint64_t now = host::NowNanoseconds();
        if (deadline > now)
            host::AdvanceManualClock(deadline - now);
    });
    Vorn::FieldPacket p, reply;
    Request(p, "Close");
    engine->Block(p, reply, 600000);
    EXPECT_EQ(Vorn::TransactorImpl::kErrorCancelled, reply.Error());
    EXPECT_EQ(Vorn::ConnectionState::kDisconnected, engine->State().Get());
    EXPECT_EQ(0, engine->PendingCount());
    host::SetClockWait(nullptr);
    p.ReleaseChunks();
    reply.ReleaseChunks();
}

struct EngineWrapCase {
    uint32_t start;
    uint32_t timeout;
};

class EngineExpiry : public EngineFixture, public ::testing::WithParamInterface<EngineWrapCase> {};

TEST_P(EngineExpiry, ExpiryFiresOnTimeAcrossTheWrap)
{
    Start(GetParam().start);
    const uint32_t sent = ManualTicks::Now();
    Vorn::FieldPacket p;
    Request(p, "Silent");
    EngineCall call;
    EXPECT_EQ(0, engine->Nonblock(p, &EngineUserDone, &call, GetParam().timeout));
    engine->Idle(sent + GetParam().timeout - 1);
    EXPECT_EQ(0, call.calls) << "not before its time";
    engine->Idle(sent + GetParam().timeout);
    EXPECT_EQ(1, call.calls);
    EXPECT_EQ(Vorn::TransactorImpl::kErrorTimeout, call.error);
    EXPECT_NE(std::string::npos, runtime.log.text.find("TID 1 --- timeout of Nonblock request"));
    // A payload-form request without a reply is freed silently at its time-out.
    Request(p, "Silent");
    EngineCall quiet;
    gEnginePayloadCall = &quiet;
    const uint32_t second = sent + GetParam().timeout;
    ManualTicks::SetTo(second);
    engine->NonblockPayload(p, Vorn::TxnFunctor(&EnginePayloadDone), "xy", 2, 100);
    engine->Idle(second + 99);
    engine->Idle(second + 100);
    EXPECT_EQ(0, quiet.calls);
    EXPECT_NE(std::string::npos, runtime.log.text.find("TID 2 --- ignored timeout"));
    EXPECT_EQ(0, engine->PendingCount());
    p.ReleaseChunks();
}

INSTANTIATE_TEST_SUITE_P(Clock, EngineExpiry,
                         ::testing::Values(EngineWrapCase{5000u, 10000u}, EngineWrapCase{0xFFFFF000u, 8192u},
                                           EngineWrapCase{0xFFFFFF00u, 256u}));

TEST_F(EngineFixture, ExtraSlotsGrowWithTheWarning)
{
    Vorn::TitleParameters::Create("sku", "1.0", "nightrun-pc", 0, 1)->GetFrameworkParameters().SetMaxDefaultSimultaneousTxnCount(2);
    Start(5000);
    EXPECT_EQ(2, engine->SlotCount());
    Vorn::FieldPacket p;
    EngineCall calls[3];
    for (EngineCall& c : calls) {
        Request(p, "Silent");
        engine->Nonblock(p, &EngineUserDone, &c, 10000);
    }
    EXPECT_EQ(3, engine->SlotCount());
    EXPECT_NE(std::string::npos,
              runtime.log.text.find("Warning: You currently have 3 simultaneous outbound transactions, but "
                                    "TitleParameters::GetDefaultMaxSimultaneousTransactionCount() is only 2."));
    ASSERT_TRUE(server->WaitReceived(3)) << "the third request still goes out";
    p.ReleaseChunks();
}

TEST_F(EngineFixture, UnknownReplyIsTracedAndDropped)
{
    Start(5000);
    vornserver::Frame f = vornserver::Push("acct", "TXN=Stray\n");
    f.code = 0x80000063u; // tid 99
    server->Send(f);
    IdleUntil([&] { return runtime.log.text.find("Unknown inbound txn") != std::string::npos; });
    EXPECT_NE(std::string::npos, runtime.log.text.find("<-U res acct 0x80000063 {TXN=Stray}"));
    EXPECT_NE(std::string::npos, runtime.log.text.find("Error: Unknown inbound txn (tid 99 not found).  Dropping txn..."));
    server->Send(vornserver::Push("zzzz", "TXN=Lost\n"));
    IdleUntil([&] { return runtime.log.text.find("Received serviceless TXN: Lost") != std::string::npos; });
}

TEST_F(EngineFixture, CancelForObjectCancelsOnlyThatObjectsSlots)
{
    Start(5000);
    Vorn::FieldPacket p;
    EngineCall mine, other;
    Request(p, "Silent");
    engine->Nonblock(p, &EngineUserDone, &mine, 10000);
    Request(p, "Silent");
    engine->Nonblock(p, &EngineUserDone, &other, 10000);
    engine->CancelForObject(&mine);
    EXPECT_EQ(1, mine.calls);
    EXPECT_EQ(Vorn::TransactorImpl::kErrorCancelled, mine.error);
    EXPECT_EQ(0, other.calls);
    EXPECT_NE(std::string::npos, runtime.log.text.find("canceling transaction 1 due to object deletion."));
    p.ReleaseChunks();
}

// A transactor whose connection ends answers every open request as cancelled, so nothing waits
// for a reply that cannot come; the walk visits each slot once, so a completion that starts a new
// request cannot keep it going.
Vorn::TransactorImpl* gEngineRetryOn = nullptr;
EngineCall gEngineRetryCall;
void EngineRetryDone(Vorn::FieldPacket* reply, void* data, int length)
{
    EngineUserDone(reply, data, length);
    Vorn::FieldPacket again;
    again.SetKind(Vorn::PacketKind("acct"));
    again.SetString("TXN", "Silent");
    again.SetRequiredState(3);
    gEngineRetryOn->Nonblock(again, &EngineUserDone, &gEngineRetryCall, 10000);
    again.ReleaseChunks();
}

TEST_F(EngineFixture, CancelAllAnswersEveryOpenRequestOnce)
{
    Start(5000);
    Vorn::FieldPacket p;
    EngineCall first, second;
    Request(p, "Silent");
    engine->Nonblock(p, &EngineUserDone, &first, 10000);
    Request(p, "Silent");
    gEngineRetryOn = engine;
    gEngineRetryCall = EngineCall();
    engine->Nonblock(p, &EngineRetryDone, &second, 10000);
    ASSERT_EQ(2, engine->PendingCount());
    engine->CancelAll();
    EXPECT_EQ(1, first.calls);
    EXPECT_EQ(Vorn::TransactorImpl::kErrorCancelled, first.error);
    EXPECT_EQ(1, second.calls);
    EXPECT_EQ(Vorn::TransactorImpl::kErrorCancelled, second.error);
    EXPECT_EQ(0, gEngineRetryCall.calls) << "the request the completion started stays open";
    EXPECT_EQ(1, engine->PendingCount());
    engine->CancelAll();
    EXPECT_EQ(1, gEngineRetryCall.calls);
    EXPECT_EQ(0, engine->PendingCount());
    gEngineRetryOn = nullptr;
    p.ReleaseChunks();
}

TEST_F(EngineFixture, FragmentedReplyIsJoinedBeforeItsCompletion)
{
    Start(5000);
    Vorn::FieldPacket p;
    Request(p, "Pieces");
    EngineCall call;
    engine->Nonblock(p, &EngineUserDone, &call, 10000);
    IdleUntil([&] { return call.calls > 0; });
    EXPECT_EQ(0, call.error);
    EXPECT_EQ(0u, call.body.find("TXN=Pieces\nanswer=42\nfiller=xxx"));
    EXPECT_EQ(0, engine->PendingCount());
    p.ReleaseChunks();
}

TEST_F(EngineFixture, LongRequestGoesOutInPiecesOnePerIdle)
{
    Start(5000);
    Vorn::FieldPacket p;
    Request(p, "Long");
    p.SetString("blob", std::string(20000, 'b').c_str());
    EngineCall call;
    engine->Nonblock(p, &EngineUserDone, &call, 60000);
    const int pieces = engine->QueuedCount();
    EXPECT_GE(pieces, 3);
    for (int i = 1; i <= pieces; ++i) {
        engine->Idle(ManualTicks::Now());
        EXPECT_EQ(pieces - i, engine->QueuedCount()) << "one piece per idle";
    }
    ASSERT_TRUE(server->WaitReceived(size_t(pieces)));
    const std::vector<vornserver::Frame> got = server->Received();
    for (const vornserver::Frame& f : got) {
        EXPECT_EQ(0xF0000001u, f.code);
        EXPECT_EQ(got[0].Field("size"), f.Field("size"));
    }
    std::string joined;
    for (const vornserver::Frame& f : got)
        joined += f.Field("data");
    EXPECT_EQ(std::to_string(joined.size()), got[0].Field("size"));
    p.ReleaseChunks();
}

struct EngineOverrideHooks : Vorn::DebugHooks {
    int OverrideError(const Vorn::FieldPacket* request, const void*) override
    {
        char txn[32] = {};
        request->GetString("TXN", txn, sizeof(txn));
        return std::strcmp(txn, "Broken") == 0 ? -999 : 0;
    }
};

TEST_F(EngineFixture, DebugOverrideIsDeliveredInsteadOfSending)
{
    Start(5000);
    EngineOverrideHooks hooks;
    Vorn::SetDebugHooks(&hooks);
    Vorn::FieldPacket p;
    Request(p, "Broken");
    EngineCall call;
    EXPECT_EQ(-999, engine->Nonblock(p, &EngineUserDone, &call, 10000));
    engine->Idle(ManualTicks::Now());
    EXPECT_EQ(1, call.calls);
    EXPECT_EQ(-999, call.error);
    EXPECT_NE(std::string::npos, runtime.log.text.find("TID 1 --- returning debug error override, err=-999"));
    Request(p, "Fine");
    EngineCall fine;
    EXPECT_EQ(0, engine->Nonblock(p, &EngineUserDone, &fine, 10000));
    IdleUntil([&] { return fine.calls > 0; });
    EXPECT_EQ(0, fine.error);
    ASSERT_EQ(1u, server->Received().size()) << "only the request without an override was sent";
    Vorn::SetDebugHooks(nullptr);
    p.ReleaseChunks();
}

TEST_F(EngineFixture, TraceMasksSecretValues)
{
    Start(5000);
    Vorn::FieldPacket p;
    Request(p, "NuLogin");
    const char* secrets[][2] = {{"password", "hunter2secret"},     {"newPassword", "n3wSecretPass"},
                                {"encryptedInfo", "EncInfoSecret"}, {"encryptedLoginInfo", "EncLoginSecret"},
                                {"lkey", "LoginKeySecret"},         {"telemetryToken", "TeleTokenSecret"},
                                {"ticket", "TicketSecret"}};
    for (auto& s : secrets)
        p.SetString(s[0], s[1]);
    p.SetString("nuid", "racer@example.com");
    EngineCall call;
    engine->Nonblock(p, &EngineUserDone, &call, 10000);
    // The lobby's keys, as a received packet would show them.
    Vorn::TracePacket("<-A", Vorn::PacketKind("AUTH"), 0, "LKEY=LobbyKeySecret\nTICKET=LobbyTicketSecret\n"
                                                       "SECRET=LobbySecretSecret\nEKEY=LobbyEkeySecret\nNAME=racer\n");
    const std::string& t = runtime.log.text;
    for (auto& s : secrets) {
        EXPECT_EQ(std::string::npos, t.find(s[1])) << s[0];
        EXPECT_NE(std::string::npos, t.find(std::string(s[0]) + "=***")) << s[0];
    }
    for (const char* v : {"LobbyKeySecret", "LobbyTicketSecret", "LobbySecretSecret", "LobbyEkeySecret"})
        EXPECT_EQ(std::string::npos, t.find(v)) << v;
    EXPECT_NE(std::string::npos, t.find("LKEY=***, TICKET=***, SECRET=***, EKEY=***, NAME=racer"));
    EXPECT_NE(std::string::npos, t.find("nuid=racer@example.com"));
    ASSERT_TRUE(server->WaitReceived(1));
    EXPECT_EQ("hunter2secret", server->Received()[0].Field("password")) << "only the trace is masked";
    p.ReleaseChunks();
}

vornserver::Answer EngineLobbyScript(const vornserver::Frame& request)
{
    vornserver::Answer a;
    vornserver::Frame reply;
    reply.kind = request.kind;
    reply.code = request.kind == vornserver::Kind("FAIL") ? uint32_t(-7) : 0u;
    reply.body = "TID=" + request.Field("TID") + "\n";
    a.frames.push_back(reply);
    return a;
}

TEST(EngineLobby, RepliesMatchByTheTidFieldAndCarryTheHeaderCodeAsError)
{
    vorntest::VornRuntime runtime;
    ASSERT_EQ(0, NetSocketStartup(0));
    {
        vornserver::AccountServer server(&EngineLobbyScript);
        Vorn::ServiceConnection* link = Vorn::ServiceConnection::Create(8096);
        Vorn::TransactorImpl engine(nullptr, link, &Vorn::LobbyPolicy::Instance());
        link->SetListener(&engine);
        ASSERT_EQ(0, link->Connect(Vorn::IpAddress(0x7F000001u, server.Port()), false));
        ASSERT_TRUE(PumpUntil([&] { engine.Idle(Vorn::GetTimer()->Now()); },
                              [&] { return engine.State().Get() == Vorn::ConnectionState::kConnected; }));
        Vorn::FieldPacket p;
        EngineCall ok, failed;
        p.SetKind(Vorn::PacketKind("AUTH"));
        p.SetRequiredState(3);
        engine.Nonblock(p, &EngineUserDone, &ok, 10000);
        EXPECT_EQ(1, p.GetInt("TID", 0));
        EXPECT_EQ(0x40000000u, p.Code());
        p.Reset();
        p.SetKind(Vorn::PacketKind("FAIL"));
        p.SetRequiredState(3);
        engine.Nonblock(p, &EngineUserDone, &failed, 10000);
        ASSERT_TRUE(PumpUntil([&] { engine.Idle(Vorn::GetTimer()->Now()); },
                              [&] { return ok.calls > 0 && failed.calls > 0; }));
        EXPECT_EQ(0, ok.error);
        EXPECT_EQ(-7, failed.error);
        // Without "TID" a packet is server-initiated: with no lobby service it is serviceless.
        vornserver::Frame push;
        push.kind = vornserver::Kind("PING");
        push.body = "NAME=x\n";
        server.Send(push);
        ASSERT_TRUE(PumpUntil([&] { engine.Idle(Vorn::GetTimer()->Now()); },
                              [&] { return runtime.log.text.find("Received serviceless TXN") != std::string::npos; }));
        p.ReleaseChunks();
        link->SetListener(nullptr);
        Vorn::ServiceConnection::Destroy(link);
    }
    NetSocketShutdown(0);
}

} // namespace
