/*
 * Checks a detached PKCS #7 signature over a file's bytes and reports the signer's name. The
 * two-argument form derives the signature path and passes it to the three-argument form, which
 * builds a new certificate store for the call. The extra trust file is shared state behind a lock,
 * so it has to be set before the checks that should use it.
 */
#include "host/FileSignature.h"

#include <openssl/bio.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>
#include <mutex>

namespace host {
namespace {

std::mutex gTrustLock;
std::string gTrustFile;

// Binds an OpenSSL free function as a unique_ptr deleter, so that each early return of the check
// releases what was opened.
template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using Pkcs7Ptr = std::unique_ptr<PKCS7, Deleter<PKCS7, PKCS7_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;

// Frees the stack but not its certificates: PKCS7_get0_signers lends those out, and the message
// still owns them.
void FreeCertStack(STACK_OF(X509) * s) { sk_X509_free(s); }
using CertStackPtr = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), FreeCertStack>>;

std::string NameEntry(X509_NAME* name, int nid)
{
    const int at = X509_NAME_get_index_by_NID(name, nid, -1);
    if (at < 0)
        return {};
    ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at));
    unsigned char* utf8 = nullptr;
    // The conversion allocates the buffer, so it is copied by length and then given back with
    // OPENSSL_free.
    const int length = ASN1_STRING_to_UTF8(&utf8, data);
    if (length < 0)
        return {};
    std::string out(reinterpret_cast<char*>(utf8), size_t(length));
    OPENSSL_free(utf8);
    return out;
}

StorePtr MakeStore()
{
    StorePtr store(X509_STORE_new());
    if (!store)
        return store;
    X509_STORE_set_default_paths(store.get());
    std::string trust;
    {
        std::lock_guard<std::mutex> lock(gTrustLock);
        trust = gTrustFile;
    }
    // A trust file that is set but cannot be loaded fails the whole check instead of falling back
    // to the system's certificates.
    if (!trust.empty() && X509_STORE_load_locations(store.get(), trust.c_str(), nullptr) != 1)
        return nullptr;
    // Code-signing certificates are not e-mail certificates: any purpose is accepted.
    X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);
    return store;
}

} // namespace

void SetSignatureTrustFile(const std::string& pemPath)
{
    std::lock_guard<std::mutex> lock(gTrustLock);
    gTrustFile = pemPath;
}

SignatureCheck VerifyFileSignature(const std::string& path, std::string* signerName)
{
    return VerifyFileSignature(path, path + ".p7s", signerName);
}

SignatureCheck VerifyFileSignature(const std::string& contentPath, const std::string& signaturePath,
                                   std::string* signerName)
{
    if (signerName != nullptr)
        signerName->clear();
    BioPtr content(BIO_new_file(contentPath.c_str(), "rb"));
    if (!content)
        return SignatureCheck::kNotFound;
    BioPtr signatureFile(BIO_new_file(signaturePath.c_str(), "rb"));
    if (!signatureFile)
        return SignatureCheck::kRejected;
    Pkcs7Ptr message(d2i_PKCS7_bio(signatureFile.get(), nullptr));
    if (!message || !PKCS7_type_is_signed(message.get()) || message->d.sign == nullptr)
        return SignatureCheck::kRejected;
    STACK_OF(X509)* certificates = message->d.sign->cert;
    if (certificates == nullptr || sk_X509_num(certificates) != 1)
        return SignatureCheck::kRejected;
    // The signed content is the file itself: an empty file signs nothing.
    char probe;
    // Reading one byte detects an empty file; the reset then rewinds, or the digest would miss
    // that byte.
    if (BIO_read(content.get(), &probe, 1) <= 0 || BIO_reset(content.get()) != 0)
        return SignatureCheck::kRejected;
    StorePtr store = MakeStore();
    if (!store)
        return SignatureCheck::kRejected;
    if (PKCS7_verify(message.get(), nullptr, store.get(), content.get(), nullptr, PKCS7_BINARY) != 1)
        return SignatureCheck::kRejected;
    CertStackPtr signers(PKCS7_get0_signers(message.get(), nullptr, 0));
    if (!signers || sk_X509_num(signers.get()) < 1)
        return SignatureCheck::kRejected;
    X509_NAME* subject = X509_get_subject_name(sk_X509_value(signers.get(), 0));
    std::string name = NameEntry(subject, NID_commonName);
    // The name may still be empty after this, and the file is accepted all the same.
    if (name.empty())
        name = NameEntry(subject, NID_organizationName);
    if (signerName != nullptr)
        *signerName = name;
    return SignatureCheck::kAccepted;
}

} // namespace host
