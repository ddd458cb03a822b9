#pragma once
// The signature check of a file the program is about to load as code: a detached PKCS #7 signed
// message in "<file>.p7s" (DER) whose signature covers the file's bytes. The message must carry
// exactly one certificate, the signature must verify against the trusted certificates, and the
// signer's simple display name (its common name, else its organisation) is handed back. Revocation
// is not checked.
#include <string>

namespace host {

enum class SignatureCheck {
    kNotFound, // the file cannot be opened
    kRejected, // no signature, a bad or untrusted one, or not exactly one certificate
    kAccepted,
};

SignatureCheck VerifyFileSignature(const std::string& path, std::string* signerName);
// The same check with the content and its signature message named apart: the content may be an
// open descriptor's "/proc/self/fd/N", so that what is checked is the very file that is then used.
SignatureCheck VerifyFileSignature(const std::string& contentPath, const std::string& signaturePath,
                                   std::string* signerName);

// The certificates (PEM) trusted for file signatures in addition to the system's; empty for none.
void SetSignatureTrustFile(const std::string& pemPath);

} // namespace host
