// The HTTP file service against a small HTTP server of our own on loopback: whole files, heads,
// streams in pieces, bodies without a length, a buffer too small, and the ten download slots.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VornOnlineSupport.h"
#include "VornTestSupport.h"
#include "packages/net/NetworkState.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/files/HttpFileService.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"

namespace {

// Serves "/bytes/N" (N bytes with a length), "/open/N" (N bytes, no length, then close) and
// "/hold" (never answers until the server stops), one thread per connection.
class FileHttpServer {
public:
    FileHttpServer()
    {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        listen(m_listen, 32);
        m_accept = std::thread([this] { Run(); });
    }
    ~FileHttpServer()
    {
        m_stop = true;
        shutdown(m_listen, SHUT_RDWR);
        close(m_listen);
        m_accept.join();
        std::lock_guard<std::mutex> g(m_lock);
        for (auto& t : m_clients)
            t.join();
    }
    uint16_t Port() const { return m_port; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    void Run()
    {
        for (;;) {
            const int c = accept(m_listen, nullptr, nullptr);
            if (c < 0)
                return;
            std::lock_guard<std::mutex> g(m_lock);
            m_clients.emplace_back([this, c] { Serve(c); });
        }
    }
    void Serve(int c)
    {
        std::string request;
        char buffer[2048];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = recv(c, buffer, sizeof(buffer), 0);
            if (n <= 0) {
                close(c);
                return;
            }
            request.append(buffer, size_t(n));
        }
        const bool head = request.rfind("HEAD ", 0) == 0;
        const size_t p = request.find(' ') + 1;
        const std::string path = request.substr(p, request.find(' ', p) - p);
        if (path == "/hold") {
            while (!m_stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            close(c);
            return;
        }
        const bool withLength = path.rfind("/bytes/", 0) == 0;
        const size_t size = std::stoul(path.substr(path.rfind('/') + 1));
        std::string body(size, 0);
        for (size_t i = 0; i < size; ++i)
            body[i] = char('a' + i % 26);
        std::string response = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
        if (withLength)
            response += "Content-Length: " + std::to_string(size) + "\r\n";
        response += "\r\n";
        if (!head)
            response += body;
        size_t sent = 0;
        while (sent < response.size()) {
            const ssize_t n = send(c, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += size_t(n);
        }
        close(c);
    }

    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_accept;
    std::mutex m_lock;
    std::vector<std::thread> m_clients;
};

struct FileHttpResult {
    int calls = 0;
    int32_t error = 1;
    int32_t size = 0;
    int32_t code = 0;
    std::string bufferPtr;
    std::vector<int> pieces;
    std::string streamed;
};

void FileHttpDone(Vorn::FieldPacket* reply, void* data, int)
{
    auto* r = static_cast<FileHttpResult*>(data);
    ++r->calls;
    r->error = reply->Error();
    const Vorn::HttpFileReply fields(*reply);
    r->size = fields.size;
    r->code = fields.resultCode;
    r->bufferPtr = fields.bufferPtr;
}

struct FileHttpFixture : ::testing::Test {
    vorntest::VornRuntime runtime;
    FileHttpServer server;
    Vorn::HttpFileService* files = nullptr;
    size_t blocksAtStart = runtime.LiveBlocks();

    void SetUp() override
    {
        Vorn::TitleParameters* tp = Vorn::TitleParameters::Create("NR-SKU", "1.0", "nightrun-pc", 0, 1);
        tp->GetServiceRegistrar().RegisterHttpFileService();
        ASSERT_EQ(0, Vorn::Init(tp));
        Vorn::GetServiceHub()->CreateRegistration("HttpFileService");
        files = static_cast<Vorn::HttpFileService*>(
            Vorn::GetServiceHub()->GetService(Vorn::ServiceHubImpl::kHttpFileSlot));
        ASSERT_NE(nullptr, files);
    }
    bool Pump(const std::function<bool()>& done, int limitMs = 30000)
    {
        return vorntest::PumpUntil([] { Vorn::Idle(); }, done, limitMs);
    }
    void TearDown() override
    {
        Vorn::GetServiceHub()->DestroyRegistration("HttpFileService");
        Vorn::Shutdown();
        EXPECT_EQ(blocksAtStart, runtime.LiveBlocks()) << "every block of the library is returned";
    }
};

TEST_F(FileHttpFixture, WholeFilesHeadsAndBodiesWithoutALength)
{
    struct Case {
        const char* path;
        int header;
        int bufferSize;
        int32_t error;
        int32_t size;
    } cases[] = {
        {"/bytes/3000", 1, 4096, 0, 3000},
        {"/bytes/5000", 1, 4096, -502, 0}, // the buffer is smaller than the file
        {"/open/3000", 1, 4096, 0, 3000},  // no length: read to its end, the bytes received as the size
        {"/open/5000", 1, 4096, -502, 0},  // ... and refused once they pass the buffer
        {"/open/10", 0, 4096, 0, -1},      // a head without a length
        {"/bytes/0", 1, 4096, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<char> buffer(size_t(c.bufferSize), 0);
        FileHttpResult result;
        Vorn::FieldPacket request;
        files->GetFile(request, server.Url(c.path).c_str(), c.header, buffer.data(), c.bufferSize);
        ASSERT_EQ(0, files->GetEngine()->Nonblock(request, &FileHttpDone, &result, 5000)) << c.path;
        request.ReleaseChunks();
        ASSERT_TRUE(Pump([&] { return result.calls > 0; })) << c.path;
        EXPECT_EQ(c.error, result.error) << c.path;
        if (c.error == 0) {
            EXPECT_EQ(c.size, result.size) << c.path;
            EXPECT_EQ(200, result.code) << c.path;
            if (c.size > 0) {
                EXPECT_EQ('a', buffer[0]);
                EXPECT_EQ(char('a' + (c.size - 1) % 26), buffer[size_t(c.size - 1)]) << c.path;
            }
        }
    }
}

TEST_F(FileHttpFixture, AStreamArrivesInPiecesAtTheStartOfTheBuffer)
{
    std::vector<char> buffer(4096, 0);
    static FileHttpResult* sCurrent = nullptr;
    FileHttpResult result;
    sCurrent = &result;
    files->GetEngine()->RegisterHandler(&Vorn::HttpFileService::kTxns[2],
                                        Vorn::TxnFunctor([](Vorn::FieldPacket* piece, void* data, int) {
                                            const int n = piece->GetInt("size", -1);
                                            sCurrent->pieces.push_back(n);
                                            sCurrent->streamed.append(static_cast<const char*>(data), size_t(n));
                                        }),
                                        buffer.data());
    Vorn::FieldPacket request;
    files->GetFileStream(request, server.Url("/bytes/10000").c_str(), buffer.data(), 4096);
    EXPECT_EQ(std::string::npos, std::string(request.Text()).find("0x0")) << "the buffer is named by its address";
    ASSERT_EQ(0, files->GetEngine()->Nonblock(request, &FileHttpDone, &result, 5000));
    request.ReleaseChunks();
    ASSERT_TRUE(Pump([&] { return result.calls > 0; }));
    EXPECT_EQ(0, result.error);
    EXPECT_EQ(10000, result.size);
    ASSERT_EQ(10000u, result.streamed.size());
    for (size_t i = 0; i < result.streamed.size(); ++i)
        ASSERT_EQ(char('a' + i % 26), result.streamed[i]) << i;
    for (int n : result.pieces)
        EXPECT_LE(n, 4096);
    sCurrent = nullptr;
}

TEST_F(FileHttpFixture, TheEleventhDownloadIsRefusedAndWrongRequestsAre110)
{
    std::vector<std::vector<char>> buffers(11, std::vector<char>(4096));
    std::vector<FileHttpResult> results(11);
    for (int i = 0; i < 10; ++i) {
        Vorn::FieldPacket request;
        files->GetFile(request, server.Url("/hold").c_str(), 1, buffers[size_t(i)].data(), 4096);
        ASSERT_EQ(0, files->GetEngine()->Nonblock(request, &FileHttpDone, &results[size_t(i)], 60000));
        request.ReleaseChunks();
    }
    EXPECT_EQ(10, files->GetEngine()->Running());
    Vorn::FieldPacket request;
    files->GetFile(request, server.Url("/hold").c_str(), 1, buffers[10].data(), 4096);
    EXPECT_EQ(-503, files->GetEngine()->Nonblock(request, &FileHttpDone, &results[10], 60000));
    EXPECT_EQ(0, results[10].calls) << "never from inside the call";
    ASSERT_TRUE(Pump([&] { return results[10].calls == 1; }));
    EXPECT_EQ(-503, results[10].error);

    request.Reset();
    request.SetKind(Vorn::PacketKind("http"));
    request.SetString("TXN", "GetFileStreamFinished");
    FileHttpResult wrong;
    EXPECT_EQ(-110, files->GetEngine()->Nonblock(request, &FileHttpDone, &wrong, 1000));
    ASSERT_TRUE(Pump([&] { return wrong.calls == 1; }));
    EXPECT_EQ(-110, wrong.error);
    request.ReleaseChunks();
    for (uint32_t tid = 1; tid <= 10; ++tid)
        files->GetEngine()->Cancel(tid);
    Vorn::Idle();
    EXPECT_EQ(0, files->GetEngine()->Running());
}

TEST_F(FileHttpFixture, NoProgressPastTheTimeOutAcrossTheClockWrap)
{
    vorntest::ManualTicks ticks(0xFFFFFF00u);
    std::vector<char> buffer(4096);
    FileHttpResult result;
    Vorn::FieldPacket request;
    files->GetFile(request, server.Url("/hold").c_str(), 1, buffer.data(), 4096);
    ASSERT_EQ(0, files->GetEngine()->Nonblock(request, &FileHttpDone, &result, 1000));
    request.ReleaseChunks();
    Vorn::Idle();
    vorntest::ManualTicks::Advance(0x200); // past the wrap, well inside the time-out
    Vorn::Idle();
    EXPECT_EQ(0, result.calls);
    vorntest::ManualTicks::Advance(1000);
    Vorn::Idle();
    ASSERT_EQ(1, result.calls);
    EXPECT_EQ(-102, result.error);
}

} // namespace
