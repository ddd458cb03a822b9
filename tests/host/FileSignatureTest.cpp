/*
 * Checks signature verification against files signed on the spot by throwaway signers. The fixture
 * makes a folder with a small file and a trust file holding one signer's certificate, and points
 * the host at that trust file. One test signs the file and expects acceptance with the signer's
 * name; the other runs a table of faults over the same file, restoring it before each. The trust
 * setting outlives a test object, so teardown has to clear it.
 */
#include "host/FileSignature.h"

#include "SignedFileSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class FileSignatureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test's name is part of the path, so the tests of this fixture do not share a folder.
        dir = std::filesystem::temp_directory_path() /
              ("nightrun_signature_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        trusted.WriteCertificate((dir / "trust.pem").string());
        host::SetSignatureTrustFile((dir / "trust.pem").string());
        file = (dir / "library.bin").string();
        signtest::WriteFile(file, "library bytes");
    }
    void TearDown() override
    {
        host::SetSignatureTrustFile("");
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::string file;
    signtest::Signer trusted{"Trusted Vendor Signing Name"};
};

TEST_F(FileSignatureTest, ATrustedSignatureGivesTheSignersName)
{
    trusted.Sign(file);
    // Starting from a non-empty value shows that the call itself wrote the name.
    std::string name = "stale";
    EXPECT_EQ(host::VerifyFileSignature(file, &name), host::SignatureCheck::kAccepted);
    EXPECT_EQ(name, "Trusted Vendor Signing Name");
}

TEST_F(FileSignatureTest, EveryFaultRejectsAndAMissingFileIsNotFound)
{
    signtest::Signer stranger("Someone Else Entirely Here");
    const struct {
        const char* what;
        // A plain function pointer takes only lambdas without captures, so the file and both
        // signers come in as arguments.
        void (*prepare)(const std::string& file, const signtest::Signer& trusted, const signtest::Signer& stranger);
        host::SignatureCheck expected;
    } cases[] = {
        {"no signature file", [](const std::string&, const signtest::Signer&, const signtest::Signer&) {},
         host::SignatureCheck::kRejected},
        {"changed after signing",
         [](const std::string& f, const signtest::Signer& t, const signtest::Signer&) {
             // The new text has the same 13 bytes of length and differs only in the last one, so a
             // comparison of sizes would miss it.
             t.Sign(f);
             signtest::WriteFile(f, "library bytez");
         },
         host::SignatureCheck::kRejected},
        {"untrusted signer",
         [](const std::string& f, const signtest::Signer&, const signtest::Signer& s) { s.Sign(f); },
         host::SignatureCheck::kRejected},
        {"two certificates",
         [](const std::string& f, const signtest::Signer& t, const signtest::Signer& s) { t.Sign(f, &s); },
         host::SignatureCheck::kRejected},
        {"signature file not a message",
         [](const std::string& f, const signtest::Signer&, const signtest::Signer&) {
             signtest::WriteFile(f + ".p7s", "\x30\x03\x02\x01");
         },
         host::SignatureCheck::kRejected},
        {"empty file",
         [](const std::string& f, const signtest::Signer& t, const signtest::Signer&) {
             // Signed by the trusted signer after it was emptied, which leaves the missing content
             // as the reason to refuse.
             signtest::WriteFile(f, "");
             t.Sign(f);
         },
         host::SignatureCheck::kRejected},
        {"no file",
         [](const std::string& f, const signtest::Signer&, const signtest::Signer&) {
             std::filesystem::remove(f);
         },
         host::SignatureCheck::kNotFound},
    };
    for (const auto& c : cases) {
        // Cases edit the file in place or delete it, so each starts from fresh content and no
        // signature; removing an absent signature is no error.
        signtest::WriteFile(file, "library bytes");
        std::filesystem::remove(file + ".p7s");
        c.prepare(file, trusted, stranger);
        // A refusal must also clear the name, or a caller could show a signer for a file that
        // failed.
        std::string name = "stale";
        EXPECT_EQ(host::VerifyFileSignature(file, &name), c.expected) << c.what;
        EXPECT_EQ(name, "") << c.what;
    }
}

} // namespace
