// The whole life cycle over SSL 3.0: Init, going online to the login, and Shutdown, against our
// account script behind the loopback SSL 3.0 server with a certificate for the account service's
// name, issued by one of the demo authorities.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "NetTestKeys.h"
#include "SslTestServer.h"
#include "VornOnlineSupport.h"
#include "VornTestSupport.h"
#include "packages/net/ProtoSslCert.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/connmgr/ConnMgr.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceConnection.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "vorn/VornAccountServer.h"

namespace {

// Follows one connection from Init to Shutdown, then judges it from both ends: the client by its
// states and listener calls, the server by its session and the frames received.
TEST(ServiceHubSecure, InitToShutdownOverSsl30)
{
    vorntest::VornRuntime runtime;
    nettest::InstallDemoAuthorities();
    // Shared between the server's callback and the test, which reads the received frames from it
    // after Shutdown.
    auto responder = std::make_shared<vornserver::FrameResponder>(vornserver::DefaultAnswer);
    nettest::SslServerOptions o;
    o.secure = true;
    o.key = nettest::Key(1024, 65537, 1);
    const nettest::DemoAuthority& ca = nettest::DemoAuthorities()[0];
    o.chain = {nettest::Issue({"US", "", "", "Nightrun Online", "", Vorn::ServiceConnection::CertificateName()}, *o.key,
                              ca.name, *ca.key)};
    o.echo = false;
    // The callback gets the decrypted bytes and the responder turns them into answers; each answer
    // frame is sent as a piece of its own.
    o.respond = [responder](std::string& received) {
        nettest::SslServerOptions::Reply r;
        for (const vornserver::Answer& a : responder->Feed(received))
            for (const vornserver::Frame& f : a.frames) {
                const std::string bytes = vornserver::EncodeFrame(f);
                r.pieces.emplace_back(bytes.begin(), bytes.end());
            }
        return r;
    };
    nettest::SslTestServer server(o);

    Vorn::TitleParameters* tp = Vorn::TitleParameters::Create("NR-SKU", "1.0", "nightrun-pc", 0, 1);
    tp->GetServerInfo().SetVornHostOverride("127.0.0.1", server.Port());
    // With the secure stream disabled the run would not test the handshake, so this is checked
    // before Init.
    ASSERT_FALSE(tp->GetServerInfo().GetSecureStreamDisabled());
    ASSERT_EQ(0, Vorn::Init(tp));
    vorntest::RecordingConnectionListener listener;
    Vorn::ConnMgr* cm = Vorn::GetConnMgr();
    cm->AddListener(&listener);
    cm->Connect(Vorn::LoginInfo());
    // The login state is reached only through Idle calls, so the test pumps them, and prints the
    // log if the state never comes.
    ASSERT_TRUE(vorntest::PumpUntil([] { Vorn::Idle(); },
                                    [cm] { return cm->CurrentIndex() == Vorn::ConnMgr::kLogin; }, 10000))
        << runtime.log.text;
    // The account connection is already usable while the manager waits for credentials.
    EXPECT_EQ(Vorn::ConnectionState::kReady, Vorn::GetServiceHub()->AccountTransactor()->State().Get());
    // Shutdown also removes the hub and the manager, so cm must not be used after this line.
    Vorn::Shutdown();
    EXPECT_EQ(nullptr, Vorn::GetServiceHub());
    EXPECT_EQ(nullptr, Vorn::GetConnMgr());
    // The login state asks for credentials (none were given), then the shutdown disconnects.
    EXPECT_EQ((std::vector<std::string>{"OnLoginRequired", "OnDisconnected"}), listener.calls);
    // The server finishes its session apart from the client, so its record is awaited before it is
    // read.
    ASSERT_TRUE(server.WaitSessions(1));
    const std::vector<nettest::SslTestServer::Session> sessions = server.Sessions();
    ASSERT_EQ(1u, sessions.size());
    EXPECT_TRUE(sessions[0].handshakeDone) << sessions[0].error;
    const std::vector<vornserver::Frame> got = responder->Received();
    // Without credentials no login request goes out, leaving just the greeting and the farewell
    // sent by Shutdown.
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ("Hello", got[0].Field("TXN"));
    EXPECT_EQ("Goodbye", got[1].Field("TXN"));
    EXPECT_EQ("GOODBYE_CLIENT_NORMAL", got[1].Field("reason"));
    // Clears the authority list so that the demo authorities do not stay in force for later tests
    // in this process.
    ProtoSslSetAuthorities(nullptr, 0);
}

} // namespace
