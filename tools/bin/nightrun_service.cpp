// Runs our own online service on loopback until interrupted: the account service and the lobby,
// their state in a SQLite file.
// Usage: nightrun_service [--db FILE] [--account-port N] [--lobby-port N] [--file-port N] [--plain]
//                         [--authority-key PEM] [--authority-file FILE] [--publish PATH=FILE]...
//                         [--seconds N]
//   --db            the state file (default "nightrun_service.db" in the working folder)
//   --plain         the account service without SSL 3.0 (for a client whose secure stream is off)
//   --authority-key the first demo authority's key (make_net_authorities' net_authority_0.pem)
//                   issues the account service's certificate, so a client trusting the demo
//                   authorities trusts the service; without it the service's own authority does
//   --authority-file writes the issuing authority's settings text there
//   --account-port  default 18940, the client's account port
//   --lobby-port    default 14300, the client's lobby port (its UDP ECHO on the same number)
//   --file-port     default 14380, the HTTP file service (news)
//   --publish PATH=FILE  hands out FILE's bytes at PATH ("/news/America_en_PC.txt"), kept in the
//                   database (repeatable)
//   --seconds       stop by itself after N seconds (0: run until SIGINT or SIGTERM)
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "net/DemoAuthorities.h"
#include "service/NightrunService.h"

namespace {

volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

bool ParsePort(const char* text, uint16_t* out)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || v < 0 || v > 65535)
        return false;
    *out = uint16_t(v);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    nrservice::ServiceOptions options;
    options.databasePath = "nightrun_service.db";
    long seconds = 0;
    std::vector<std::pair<std::string, std::string>> published;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--db") == 0 && hasValue) {
            options.databasePath = argv[++i];
        } else if (std::strcmp(argv[i], "--account-port") == 0 && hasValue) {
            if (!ParsePort(argv[++i], &options.accountPort)) {
                std::fprintf(stderr, "nightrun_service: bad account port %s\n", argv[i]);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--lobby-port") == 0 && hasValue) {
            if (!ParsePort(argv[++i], &options.lobbyPort)) {
                std::fprintf(stderr, "nightrun_service: bad lobby port %s\n", argv[i]);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--file-port") == 0 && hasValue) {
            if (!ParsePort(argv[++i], &options.filePort)) {
                std::fprintf(stderr, "nightrun_service: bad file port %s\n", argv[i]);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--publish") == 0 && hasValue) {
            const std::string spec = argv[++i];
            const size_t eq = spec.find('=');
            if (eq == std::string::npos) {
                std::fprintf(stderr, "nightrun_service: --publish wants PATH=FILE\n");
                return 2;
            }
            std::FILE* f = std::fopen(spec.substr(eq + 1).c_str(), "rb");
            if (f == nullptr) {
                std::fprintf(stderr, "nightrun_service: cannot read %s\n", spec.substr(eq + 1).c_str());
                return 2;
            }
            std::string bytes;
            char buffer[4096];
            size_t n = 0;
            while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0 && bytes.size() < (size_t(16) << 20))
                bytes.append(buffer, n);
            std::fclose(f);
            published.emplace_back(spec.substr(0, eq), bytes);
        } else if (std::strcmp(argv[i], "--plain") == 0) {
            options.secure = false;
        } else if (std::strcmp(argv[i], "--authority-key") == 0 && hasValue) {
            options.authorityKeyFile = argv[++i];
            options.authorityName = netfmt::DemoAuthorityForms()[0].name;
        } else if (std::strcmp(argv[i], "--authority-file") == 0 && hasValue) {
            options.authorityFile = argv[++i];
        } else if (std::strcmp(argv[i], "--seconds") == 0 && hasValue) {
            seconds = std::strtol(argv[++i], nullptr, 10);
        } else {
            std::fprintf(stderr, "usage: nightrun_service [--db FILE] [--account-port N] [--lobby-port N] "
                                 "[--file-port N] [--plain] [--authority-key PEM] [--authority-file FILE] "
                                 "[--publish PATH=FILE]... [--seconds N]\n");
            return 2;
        }
    }
    options.log = [](const std::string& line) {
        std::printf("nightrun_service: %s\n", line.c_str());
        std::fflush(stdout);
    };
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    nrservice::NightrunService service(options);
    if (!service.Start())
        return 1;
    for (const auto& [path, bytes] : published)
        if (!service.Publish(path, bytes)) {
            std::fprintf(stderr, "nightrun_service: cannot publish at %s (a path from '/' of letters, digits, "
                                 "\"_-./\")\n",
                         path.c_str());
            service.Stop();
            return 2;
        }
    const auto started = std::chrono::steady_clock::now();
    while (gStop == 0 && (seconds <= 0 || std::chrono::steady_clock::now() - started < std::chrono::seconds(seconds)))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    service.Stop();
    const nrservice::ServiceCounters c = service.Counters();
    std::printf("nightrun_service: stopped after %llu connections, %llu frames in, %llu out, %llu logins, %llu games "
                "hosted, %llu joins, %llu quick matches, %llu messages, %llu refused\n",
                (unsigned long long)c.connections, (unsigned long long)c.framesIn, (unsigned long long)c.framesOut,
                (unsigned long long)c.logins, (unsigned long long)c.gamesHosted, (unsigned long long)c.joins,
                (unsigned long long)c.quickMatches, (unsigned long long)c.messages, (unsigned long long)c.refused);
    return 0;
}
