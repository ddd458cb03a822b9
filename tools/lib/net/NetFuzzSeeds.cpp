// Fuzz seeds of the network formats.
#include "net/NetFuzzSeeds.h"

#include "net/AuthorityWriter.h"

namespace netfmt {

namespace {

// Repeatable filler from a linear congruential generator: the same seed gives the same bytes, so
// the seeds do not change between runs. n must be at least 1, because the first byte is written
// unconditionally. Its top bit is set so that, read as a big-endian number, the result has its
// full length of 8 * n bits.
Bytes Pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    uint32_t x = seed;
    for (auto& v : b) {
        x = x * 1103515245u + 12345u;
        v = uint8_t(x >> 24);
    }
    b[0] |= 0x80;
    return b;
}

// Encodes a complete certificate whose signature is filler, not computed from tbs. It therefore
// has the right structure but will not verify. The signature stays 128 bytes long whatever
// keyBytes is.
Bytes StandInCertificate(const std::string& host, int algorithm, size_t keyBytes)
{
    CertificateFields spec;
    spec.signatureAlgorithm = algorithm;
    spec.issuer = {"US", "California", "Redwood City", "Nightrun Online", "Certificate Services", "Nightrun Online CA"};
    spec.subject = {"US", "", "", "Nightrun Test", "", host};
    spec.modulus = Pattern(keyBytes, 3);
    // 65537 in big-endian bytes.
    spec.exponent = {1, 0, 1};
    const Bytes tbs = TbsCertificate(spec);
    return Certificate(spec, tbs, Pattern(128, 7));
}

// Wraps a body in an SSL 3.0 record header: type, version 3.0 and a 16-bit length, so the body
// must stay below 65536 bytes.
Bytes Record(uint8_t type, const Bytes& body)
{
    Bytes r{type, 3, 0, uint8_t(body.size() >> 8), uint8_t(body.size())};
    r.insert(r.end(), body.begin(), body.end());
    return r;
}

// Wraps a body in a handshake header: type and a 24-bit length. The result goes inside a record,
// so the two lengths are nested.
Bytes Message(uint8_t type, const Bytes& body)
{
    Bytes m{type, uint8_t(body.size() >> 16), uint8_t(body.size() >> 8), uint8_t(body.size())};
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

} // namespace

Seeds CertificateSeeds()
{
    return {{"sha1.der", StandInCertificate("fuzz.test", kSigSha1Rsa, 128)},
            {"md5.der", StandInCertificate("fuzz.test", kSigMd5Rsa, 64)}};
}

Seeds SslRecordSeeds()
{
    // A ServerHello body: version 3.0, 32 random bytes, an empty session id, cipher suite 0x0005
    // and no compression.
    Bytes hello{3, 0};
    const Bytes random = Pattern(32, 9);
    hello.insert(hello.end(), random.begin(), random.end());
    const Bytes tail{0, 0x00, 0x05, 0};
    hello.insert(hello.end(), tail.begin(), tail.end());
    const Bytes cert = StandInCertificate("fuzz.test", kSigSha1Rsa, 128);
    // Two nested 24-bit lengths: this one covers the certificate, and the one in certBody covers
    // the whole list, including these three bytes.
    Bytes list{uint8_t(cert.size() >> 16), uint8_t(cert.size() >> 8), uint8_t(cert.size())};
    list.insert(list.end(), cert.begin(), cert.end());
    Bytes certBody{uint8_t(list.size() >> 16), uint8_t(list.size() >> 8), uint8_t(list.size())};
    certBody.insert(certBody.end(), list.begin(), list.end());
    // Certificate (11), certificate request (13) and ServerHelloDone (14) share one record, so a
    // reader has to split them by their handshake headers.
    Bytes rest = Message(11, certBody);
    const Bytes request = Message(13, Bytes{1, 1, 0, 0});
    rest.insert(rest.end(), request.begin(), request.end());
    const Bytes done = Message(14, Bytes{});
    rest.insert(rest.end(), done.begin(), done.end());
    Bytes both = Record(22, Message(2, hello));
    const Bytes second = Record(22, rest);
    both.insert(both.end(), second.begin(), second.end());
    // Record type 22 is handshake and 21 is alert; the alert body {2, 40} is a fatal handshake
    // failure.
    return {{"hello_only.rec", Record(22, Message(2, hello))},
            {"hello_certificate_done.rec", both},
            {"alert.rec", Record(21, Bytes{2, 40})}};
}

Seeds FieldTextSeeds()
{
    const std::string texts[] = {
        "NAME=\"night run\"\nLEVEL=12\nMAC=$01ab\nADDR=10.1.2.3\n",
        "a=1 b=2 c=\"x y\" d=%3d%25%0a e=$ff f=-12x",
        AuthoritySettingsText({{{"US", "", "", "Nightrun Trust, Inc.", "", "Nightrun Class 3"}, Pattern(64, 5), 65537},
                               {{"US", "CA", "Redwood City", "Nightrun Online", "Unit", "CA"}, Pattern(32, 6), 3}}),
    };
    // The first byte picks the capacity of the text the writers work in.
    Seeds seeds;
    int k = 0;
    for (const std::string& t : texts) {
        // k is still the text's index here and only advances in the name below, so text0.txt
        // starts with 97, text1.txt with 98 and text2.txt with 99.
        Bytes seed(1, uint8_t(97 + k));
        for (char c : t)
            seed.push_back(uint8_t(c));
        seeds.push_back({"text" + std::to_string(k++) + ".txt", seed});
    }
    return seeds;
}

Seeds TunnelSeeds()
{
    // Control block {0, client id, active} and two sub-packets on ports 1 and 0.
    const Bytes words = {0x00, 0x67, 0x00, 0x51, 0x00, 0x30};
    // The words hold a length times 16 plus a port: 0x0051 is 5 bytes on port 1 and 0x0030 is 3
    // bytes on port 0. 0x0067 carries the control block's 6 bytes in the same way. Changing the
    // size of a part below means changing its word, and the parts must follow in the order of the
    // words.
    Bytes clear{0x02, 0x11, 0x00}; // flags (port 1 enciphered, clear mode), head word
    clear.insert(clear.end(), words.begin(), words.end());
    const Bytes control = {0, 0x11, 0x22, 0x33, 0x44, 1};
    clear.insert(clear.end(), control.begin(), control.end());
    const Bytes first = Pattern(5, 1), second = Pattern(3, 2);
    clear.insert(clear.end(), first.begin(), first.end());
    clear.insert(clear.end(), second.begin(), second.end());
    // The same layout with one word: 0x0200 is 32 * 16 + 0.
    Bytes single{0x00, 0x00, 0x00, 0x02, 0x00}; // flags, head word, 32 bytes on port 0
    const Bytes payload = Pattern(32, 4);
    single.insert(single.end(), payload.begin(), payload.end());
    return {{"control-and-two.bin", clear}, {"one.bin", single}};
}

Seeds XmlSeeds()
{
    const std::string description =
        "<?xml version=\"1.0\"?>\r\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device><serviceList>"
        "<service><serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>"
        "<controlURL>/ctl/IPConn</controlURL></service></serviceList></device></root>";
    // After the envelope come a comment, a CDATA section, a named entity and a numeric one, so
    // this seed also holds markup other than elements.
    const std::string soap =
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><s:Fault><detail>"
        "<UPnPError><errorCode>714</errorCode><errorDescription>NoSuchEntryInArray</errorDescription>"
        "</UPnPError></detail></s:Fault></s:Body></s:Envelope><!-- c --><![CDATA[x]]>&lt;&#65;";
    return {{"description.xml", Bytes(description.begin(), description.end())},
            {"fault.xml", Bytes(soap.begin(), soap.end())}};
}

Seeds HttpSeeds()
{
    auto text = [](const std::string& t) { return Bytes(t.begin(), t.end()); };
    // Ends with the empty line that closes the headers, so whatever is appended starts at the
    // first chunk size.
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Chunk sizes are hexadecimal: the 10 in chunked.txt announces 16 bytes. The chunks of
    // chunked_across_buffer.txt are 4095, 4097 and 1 bytes, just below and just above 4096. Other
    // seeds break the framing: chunked_truncated.txt announces 16 bytes but holds 4, zz is no
    // number, and the nine digits of chunked_huge_size.txt do not fit in 32 bits.
    return {{"plain.txt", text("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT"
                               "\r\n\r\nhello")},
            {"chunked.txt", text("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"
                                 "10\r\n0123456789abcdef\r\n0\r\n\r\n")},
            {"closed.txt", text("HTTP/1.0 200 OK\r\nConnection: close\r\n\r\nbody until the end")},
            {"redirect.txt", text("HTTP/1.1 301 Moved\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n")},
            {"continue.txt", text("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n")},
            {"longer_than_announced.txt", text("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789"
                                               "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nnext")},
            {"chunked_close.txt", text(chunked + "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n")},
            {"chunked_across_buffer.txt",
             text(chunked + "fff\r\n" + std::string(0xfff, 'a') + "\r\n1001\r\n" + std::string(0x1001, 'b') +
                  "\r\n1\r\nc\r\n0\r\n\r\n")},
            {"chunked_extension_trailer.txt",
             text(chunked + "A;name=value\r\n0123456789\r\n0\r\nExpires: never\r\n\r\n")},
            {"chunked_with_length.txt",
             text("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n")},
            {"chunked_after_continue.txt",
             text("HTTP/1.1 100 Continue\r\n\r\n" + chunked + "3\r\nabc\r\n0\r\n\r\n")},
            {"chunked_truncated.txt", text(chunked + "5\r\nhello\r\n10\r\n0123")},
            {"chunked_no_last_chunk.txt", text(chunked + "5\r\nhello\r\n")},
            {"chunked_bad_size.txt", text(chunked + "zz\r\nhello\r\n0\r\n\r\n")},
            {"chunked_huge_size.txt", text(chunked + "fffffffff\r\nhello\r\n0\r\n\r\n")}};
}

} // namespace netfmt
