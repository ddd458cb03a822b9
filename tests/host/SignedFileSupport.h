#pragma once
// Test signers: a self-signed certificate with a chosen common name, its PEM file for the trust
// list, and detached PKCS #7 signatures ("<file>.p7s") made with it.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace signtest {

class Signer {
public:
    explicit Signer(const std::string& commonName)
    {
        mKey = EVP_EC_gen("P-256");
        mCert = X509_new();
        X509_set_version(mCert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(mCert), 1);
        X509_gmtime_adj(X509_getm_notBefore(mCert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(mCert), 3600L * 24 * 365);
        X509_set_pubkey(mCert, mKey);
        X509_NAME* name = X509_get_subject_name(mCert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
        X509_set_issuer_name(mCert, name);
        X509_sign(mCert, mKey, EVP_sha256());
    }
    ~Signer()
    {
        X509_free(mCert);
        EVP_PKEY_free(mKey);
    }
    Signer(const Signer&) = delete;
    Signer& operator=(const Signer&) = delete;

    // Writes the certificate as PEM (for the trust list).
    void WriteCertificate(const std::string& path) const
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        PEM_write_X509(f, mCert);
        std::fclose(f);
    }
    // Signs the file's bytes into "<path>.p7s"; `extra` adds a second certificate to the message.
    void Sign(const std::string& path, const Signer* extra = nullptr) const
    {
        BIO* in = BIO_new_file(path.c_str(), "rb");
        ASSERT_NE(in, nullptr);
        STACK_OF(X509)* certs = nullptr;
        if (extra != nullptr) {
            certs = sk_X509_new_null();
            sk_X509_push(certs, extra->mCert);
        }
        PKCS7* p7 = PKCS7_sign(mCert, mKey, certs, in, PKCS7_DETACHED | PKCS7_BINARY);
        ASSERT_NE(p7, nullptr);
        BIO* out = BIO_new_file((path + ".p7s").c_str(), "wb");
        i2d_PKCS7_bio(out, p7);
        BIO_free(out);
        PKCS7_free(p7);
        BIO_free(in);
        sk_X509_free(certs);
    }

private:
    EVP_PKEY* mKey = nullptr;
    X509* mCert = nullptr;
};

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace signtest
