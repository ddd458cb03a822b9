// A 50 MB file streamed on loopback through the online client's HTTP file service (its local
// transaction engine, the download polls of the library's idle and the stream pieces handed to
// the registered handler), against libcurl fetching the same file from the same in-program
// server (when built with it).
#include <benchmark/benchmark.h>

#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#if NR_BENCH_WITH_CURL
#include <curl/curl.h>
#endif

#include "packages/vorn/base/Debug.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/files/HttpFileService.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"

namespace {

// Both benchmarks download the body from one FileStreamServer, which Server() creates on first use
// and which answers from background threads. On the library side, GetFileStream is given a buffer,
// a registered handler checks and counts each piece in it, and a second callback reports the end
// of the transfer. The curl side does the same counting in its write callback. StreamProgress
// carries the results from the callbacks to the loop. The library must be started, the service
// registered and the piece handler installed before the first request.
constexpr size_t kFileSize = 50u << 20;

// Answers every request with the same body and closes the connection, one thread per connection.
class FileStreamServer {
public:
    FileStreamServer()
    {
        // The whole response is built before any thread starts and is only read afterwards, so the
        // connection threads share it without a lock.
        m_response = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + std::to_string(kFileSize) + "\r\n\r\n";
        m_response.append(kFileSize, 'f');
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in the zeroed address is 0, so the system picks a free one. getsockname can
        // read it back only after the bind.
        bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        listen(m_listen, 16);
        socklen_t len = sizeof(a);
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        // The accept thread and the connection threads are detached and use this object, so it
        // must outlive them; an instance local to a benchmark would leave them reading freed
        // memory.
        std::thread([this] {
            for (;;) {
                const int fd = accept(m_listen, nullptr, nullptr);
                if (fd < 0)
                    return;
                std::thread([this, fd] { Serve(fd); }).detach();
            }
        }).detach();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/file"; }

private:
    void Serve(int fd)
    {
        char buf[4096];
        std::string request;
        // The end of the headers can be split between two reads, so the search covers everything
        // received so far. The request itself is not examined, and any path gets the same answer.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = recv(fd, buf, sizeof(buf), 0);
            if (n <= 0) {
                close(fd);
                return;
            }
            request.append(buf, size_t(n));
        }
        size_t sent = 0;
        while (sent < m_response.size()) {
            // send may take only part of the data, hence the offset. MSG_NOSIGNAL turns a client
            // that has gone away into an error return instead of a SIGPIPE that would end the
            // program.
            const ssize_t w = send(fd, m_response.data() + sent, m_response.size() - sent, MSG_NOSIGNAL);
            if (w <= 0)
                break;
            sent += size_t(w);
        }
        close(fd);
    }
    std::string m_response;
    int m_listen = -1;
    uint16_t m_port = 0;
};

FileStreamServer& Server()
{
    static FileStreamServer server;
    return server;
}

// What one download has produced so far. Only the library side uses buffer, done and error; curl
// passes its bytes straight to the callback and returns when the transfer is over.
struct StreamProgress {
    const char* buffer = nullptr;
    size_t bytes = 0;
    size_t wrongPieces = 0; // pieces whose first or last byte is not the file's
    bool done = false;
    int32_t error = 0;
};

// Both sides look at the first and last byte of every piece they are handed.
bool PieceIsTheFile(const char* bytes, size_t count)
{
    // The test for zero comes first because count - 1 would wrap around for an empty piece.
    return count == 0 || (bytes[0] == 'f' && bytes[count - 1] == 'f');
}

void BM_VornGetFileStream50MB(benchmark::State& state)
{
    Vorn::TitleParameters* tp = Vorn::TitleParameters::Create("NR-BENCH", "1.0", "nightrun-pc", 0, 1);
    if (Vorn::Init(tp) != 0) {
        state.SkipWithError("the library did not start");
        return;
    }
    // No packet trace: the library's debug object gets no output.
    if (Vorn::Debug* debug = Vorn::Debug::Instance())
        debug->SetOutput(nullptr, nullptr);
    Vorn::GetServiceHub()->CreateRegistration("HttpFileService");
    auto* files =
        static_cast<Vorn::HttpFileService*>(Vorn::GetServiceHub()->GetService(Vorn::ServiceHubImpl::kHttpFileSlot));
    // The file is 800 times this size (52428800 / 65536), so the buffer is overwritten many times
    // in one download.
    std::vector<char> buffer(65536);
    StreamProgress progress;
    // Registered once for all rounds with the address of progress, so the loop resets that object
    // in place rather than making a new one.
    files->GetEngine()->RegisterHandler(&Vorn::HttpFileService::kTxns[Vorn::HttpFileService::kGetFileStreamChunk],
                                        Vorn::TxnFunctor([](Vorn::FieldPacket* piece, void* p, int) {
                                            auto* s = static_cast<StreamProgress*>(p);
                                            // The packet gives only the size; the bytes are in the
                                            // shared buffer and have to be checked here, before a
                                            // later piece replaces them.
                                            const size_t count = size_t(piece->GetInt("size", 0));
                                            s->bytes += count;
                                            s->wrongPieces += PieceIsTheFile(s->buffer, count) ? 0 : 1;
                                        }),
                                        &progress);
    const std::string url = Server().Url();
    size_t total = 0;
    for (auto _ : state) {
        progress = StreamProgress();
        // Must follow the reset above, which sets the pointer back to null.
        progress.buffer = buffer.data();
        Vorn::FieldPacket request;
        files->GetFileStream(request, url.c_str(), buffer.data(), int(buffer.size()));
        files->GetEngine()->Nonblock(
            request,
            Vorn::TxnFunctor([](Vorn::FieldPacket* reply, void* p, int) {
                auto* s = static_cast<StreamProgress*>(p);
                s->done = true;
                s->error = reply->Error();
            }),
            &progress, 30000);
        // Released before the reply has arrived, so nothing later in the round may rely on the
        // contents of request.
        request.ReleaseChunks();
        while (!progress.done)
            Vorn::Idle();
        // The byte count alone would miss damaged content, and the content check alone would miss
        // a short file.
        if (progress.error != 0 || progress.bytes != kFileSize || progress.wrongPieces != 0)
            state.SkipWithError("stream failed");
        total += progress.bytes;
    }
    state.SetBytesProcessed(int64_t(total));
    // Teardown reverses the setup: the service goes first, then the library it runs in.
    Vorn::GetServiceHub()->DestroyRegistration("HttpFileService");
    Vorn::Shutdown();
}
// Wall time is used because much of the work is done by the server's threads, which the benchmark
// thread's CPU time would leave out.
BENCHMARK(BM_VornGetFileStream50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

#if NR_BENCH_WITH_CURL
size_t CountBytes(char* bytes, size_t size, size_t count, void* user)
{
    auto* s = static_cast<StreamProgress*>(user);
    s->bytes += size * count;
    s->wrongPieces += PieceIsTheFile(bytes, size * count) ? 0 : 1;
    // curl treats any other return value as a write error and aborts the transfer.
    return size * count;
}

void BM_CurlFileStream50MB(benchmark::State& state)
{
    const std::string url = Server().Url();
    size_t total = 0;
    // One handle serves all rounds, but the server closes each connection after its reply, so
    // every round still connects anew.
    CURL* curl = curl_easy_init();
    for (auto _ : state) {
        StreamProgress got;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CountBytes);
        // got is a new object each round, so its address has to be set again before each transfer.
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &got);
        if (curl_easy_perform(curl) != CURLE_OK || got.bytes != kFileSize || got.wrongPieces != 0)
            state.SkipWithError("curl download failed");
        total += got.bytes;
    }
    curl_easy_cleanup(curl);
    state.SetBytesProcessed(int64_t(total));
}
BENCHMARK(BM_CurlFileStream50MB)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace

BENCHMARK_MAIN();
