// The certificate check on arbitrary bytes: never out of bounds; the parsed lengths stay inside
// their fields; with one installed authority the signature path runs too.
// fuzz least_cov: 380
#include <cstring>

#include "packages/net/ProtoSslCert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool installed = [] {
        // An authority whose names match the seeds' issuer, with a stand-in 1024-bit key.
        ProtoSslAuthority a{};
        std::strcpy(a.name.country, "US");
        std::strcpy(a.name.state, "California");
        std::strcpy(a.name.locality, "Redwood City");
        std::strcpy(a.name.organisation, "Nightrun Online");
        std::strcpy(a.name.common, "Nightrun Online CA");
        for (int k = 0; k < 128; ++k)
            a.modulus[k] = uint8_t(0xC5 ^ k);
        a.modulusLength = 128;
        a.exponent[3] = 3;
        ProtoSslSetAuthorities(&a, 1);
        return true;
    }();
    (void)installed;
    ProtoSslCertificate cert;
    ProtoSslParseCertificate("fuzz.test", &cert, data, int(size));
    if (cert.serialLength > 32 || cert.signatureLength > 256 || cert.publicKeyLength > 255 ||
        cert.modulusLength > 129 || cert.exponentLength > 129)
        __builtin_trap();
    // The same bytes as authority settings text.
    char text[8193];
    const size_t n = size < sizeof(text) - 1 ? size : sizeof(text) - 1;
    std::memcpy(text, data, n);
    text[n] = 0;
    ProtoSslAuthority table[kProtoSslMaxAuthorities];
    ProtoSslAuthoritiesFromText(text, table, kProtoSslMaxAuthorities);
    return 0;
}
