// Writes the advertising service's key pair for a test service: "adservice.key" (the public key
// blob the game reads as its service key setting: u32 LE modulus bytes, the modulus least
// significant byte first, u32 LE exponent bytes, the exponent) and "adservice.pair" (the blob and
// the private key, for our loopback ad server).
#include "ads/AdLoopbackServer.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    std::string dir = argc > 1 ? argv[1] : ".";
    adserver::KeyPair keys = adserver::MakeKeyPair(1024);
    if (keys.publicBlob.empty()) {
        std::fprintf(stderr, "make_ad_service_key: no key pair could be made\n");
        return 1;
    }
    std::ofstream blob(dir + "/adservice.key", std::ios::binary);
    blob.write(reinterpret_cast<const char*>(keys.publicBlob.data()), std::streamsize(keys.publicBlob.size()));
    if (!blob || !adserver::WriteKeyPairFile(dir + "/adservice.pair", keys)) {
        std::fprintf(stderr, "make_ad_service_key: cannot write into %s\n", dir.c_str());
        return 1;
    }
    std::printf("make_ad_service_key: wrote %s/adservice.key and %s/adservice.pair\n", dir.c_str(), dir.c_str());
    return 0;
}
