// Our own advertising service on loopback for a run of the game: it makes a key pair, writes its
// public key blob where the game reads its service key setting (--key-file), listens on a free
// loopback port (written to --port-file once it listens) and serves the city's zone "RK3": every
// one of its 13 ad surfaces is placed with the same creative, a 128 x 64 DXT1 picture downloaded
// by URL. It prints a line for each session opened, zone entered, download and impression update
// (with its impression records) as it receives them, and a summary when it stops: after --seconds
// (0: until interrupted or terminated).
#include "ads/AdLoopbackServer.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

std::atomic<bool> gStop{false};

void OnSignal(int) { gStop = true; }

bool Usage()
{
    std::fprintf(stderr, "usage: nightrun_ad_service --key-file PATH [--port-file PATH] [--seconds N]\n");
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    std::string keyFile, portFile;
    long seconds = 0;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--key-file") == 0 && hasValue) {
            keyFile = argv[++i];
        } else if (std::strcmp(argv[i], "--port-file") == 0 && hasValue) {
            portFile = argv[++i];
        } else if (std::strcmp(argv[i], "--seconds") == 0 && hasValue) {
            char* end = nullptr;
            seconds = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || seconds < 0)
                return Usage() ? 0 : 2;
        } else {
            return Usage() ? 0 : 2;
        }
    }
    if (keyFile.empty())
        return Usage() ? 0 : 2;
    adserver::KeyPair keys = adserver::MakeKeyPair(1024);
    if (keys.publicBlob.empty()) {
        std::fprintf(stderr, "nightrun_ad_service: no key pair could be made\n");
        return 1;
    }
    {
        std::ofstream blob(keyFile, std::ios::binary | std::ios::trunc);
        blob.write(reinterpret_cast<const char*>(keys.publicBlob.data()), std::streamsize(keys.publicBlob.size()));
        if (!blob) {
            std::fprintf(stderr, "nightrun_ad_service: cannot write the service key to %s\n", keyFile.c_str());
            return 1;
        }
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    adserver::AdServer server(std::move(keys));
    if (server.Port() == 0) {
        std::fprintf(stderr, "nightrun_ad_service: cannot listen on a loopback port\n");
        return 1;
    }
    adserver::ServeDemoCity(server);
    if (!portFile.empty()) {
        // Written whole under another name first, so a reader never finds half a number.
        const std::string partial = portFile + ".part";
        {
            std::ofstream out(partial, std::ios::trunc);
            out << server.Port() << "\n";
            if (!out) {
                std::fprintf(stderr, "nightrun_ad_service: cannot write the port to %s\n", portFile.c_str());
                return 1;
            }
        }
        if (std::rename(partial.c_str(), portFile.c_str()) != 0) {
            std::fprintf(stderr, "nightrun_ad_service: cannot write the port to %s\n", portFile.c_str());
            return 1;
        }
    }
    std::printf("ad service: listening on 127.0.0.1:%u, its key in %s\n", unsigned(server.Port()), keyFile.c_str());
    std::fflush(stdout);

    size_t seen = 0, sessions = 0, zones = 0, downloads = 0, updates = 0, records = 0;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const bool last = gStop.load() ||
                          (seconds > 0 && std::chrono::steady_clock::now() - start >= std::chrono::seconds(seconds));
        const std::vector<adserver::HttpRequest> received = server.Received();
        for (; seen < received.size(); ++seen) {
            const adserver::HttpRequest& r = received[seen];
            if (r.method == "GET") {
                ++downloads;
                std::printf("ad service: download %s\n", r.path.c_str());
            } else if (r.block == 203) {
                ++sessions;
                std::printf("ad service: session opened\n");
            } else if (r.block == 205) {
                ++zones;
                std::printf("ad service: zone entered\n");
            } else if (r.block == 211) {
                size_t n = 0;
                for (const adserver::Field& f : r.fields)
                    n += f.tag == 223 ? 1 : 0;
                ++updates;
                records += n;
                std::printf("ad service: impression update with %zu record(s)%s\n", n,
                            r.signatureValid ? "" : " (its signature does not match)");
            }
        }
        std::fflush(stdout);
        if (last)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::printf("ad service: stopped after %zu request(s): %zu session(s) opened, %zu zone entr(ies), %zu download(s), "
                "%zu impression update(s) with %zu record(s)\n",
                seen, sessions, zones, downloads, updates, records);
    return 0;
}
