/*
 * Turns a login text into a printable string and back, using one AES key per user for both
 * directions. Seal may create that key, while Open only reads it, so a sealed text stays readable
 * only as long as the key that sealed it is still stored. In both directions the OpenSSL steps
 * form one && chain: the first failure skips the rest, and the caller gets an empty string. An
 * empty result from Open can therefore also be a correctly sealed empty text.
 */
#include "game/data/commands/OnlineLoginCipher.h"

#include "host/DebugOutput.h"
#include "host/Registry.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdint>
#include <cstring>

namespace OnlineLoginCipher {

namespace {

constexpr int kKeyBytes = 32;
constexpr int kIvBytes = 12;
constexpr int kTagBytes = 16;
constexpr const char* kPrefix = "1$";
// After the 2-character prefix and 28 bytes of IV and tag, this leaves room for a text of 32739
// bytes: (65536 - 2) / 2 - 28. It also keeps the int lengths in Open small.
constexpr size_t kMaxStored = 1u << 16; // stored forms longer than this are not ours

// This user's key from the settings store; made and stored when `create` and none is there.
bool UserKey(uint8_t key[kKeyBytes], bool create)
{
    using namespace host::registry;
    KeyHandle handle = nullptr;
    if (OpenKey(Root::CurrentUser, kKeyPath, false, &handle) == kSuccess) {
        uint32_t type = 0;
        uint32_t size = kKeyBytes;
        const long found = QueryValue(handle, kKeyValue, &type, key, &size);
        CloseKey(handle);
        // A value of another type or length counts as no key. With `create` set, a new key then
        // replaces it.
        if (found == kSuccess && type == kTypeBinary && size == kKeyBytes)
            return true;
    }
    // Open stops here: a newly made key could not decipher anything sealed earlier.
    if (!create)
        return false;
    if (RAND_bytes(key, kKeyBytes) != 1)
        return false;
    if (CreateKey(Root::CurrentUser, kKeyPath, &handle) != kSuccess)
        return false;
    const long set = SetValue(handle, kKeyValue, kTypeBinary, key, kKeyBytes);
    const long closed = CloseKey(handle);
    // Both results must be good before the key is used, because a text sealed under a key that was
    // not stored could never be opened again.
    if (set != kSuccess || closed != kSuccess) {
        host::DebugOutput("online: the login key could not be stored; the login is not kept\n");
        return false;
    }
    return true;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string Seal(const std::string& text)
{
    uint8_t key[kKeyBytes];
    if (!UserKey(key, true))
        return std::string();
    uint8_t iv[kIvBytes];
    // GCM must not meet the same IV twice under one key, so each call draws a new one. Sealing the
    // same text twice therefore gives two different strings.
    if (RAND_bytes(iv, kIvBytes) != 1)
        return std::string();
    std::string out;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (ctx == nullptr)
        return out;
    // A 5-byte text takes 12 + 5 + 16 = 33 bytes here, and 2 + 66 = 68 characters once written as
    // hex.
    std::string sealed(static_cast<size_t>(kIvBytes) + text.size() + kTagBytes, '\0');
    uint8_t* bytes = reinterpret_cast<uint8_t*>(sealed.data());
    std::memcpy(bytes, iv, kIvBytes);
    int length = 0;
    int final = 0;
    // The cipher is chosen first and the IV length set next; only then are key and IV handed over.
    // GCM adds no padding, so the ciphertext is as long as the text and the tag goes right behind
    // it.
    bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kIvBytes, nullptr) == 1 &&
              EVP_EncryptInit_ex(ctx, nullptr, nullptr, key, iv) == 1 &&
              EVP_EncryptUpdate(ctx, bytes + kIvBytes, &length, reinterpret_cast<const uint8_t*>(text.data()),
                                static_cast<int>(text.size())) == 1 &&
              EVP_EncryptFinal_ex(ctx, bytes + kIvBytes + length, &final) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, bytes + kIvBytes + text.size()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    std::memset(key, 0, sizeof key);
    if (!ok)
        return out;
    static const char kHex[] = "0123456789abcdef";
    out = kPrefix;
    out.reserve(out.size() + sealed.size() * 2);
    // The bytes must be unsigned: a negative char would index outside the digit table.
    for (unsigned char c : sealed) {
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    return out;
}

std::string Open(const std::string& stored)
{
    const size_t prefix = std::strlen(kPrefix);
    if (stored.size() > kMaxStored || stored.compare(0, prefix, kPrefix) != 0)
        return std::string();
    const size_t digits = stored.size() - prefix;
    // The prefix matched, so the subtraction above cannot wrap. At least 56 digits are required,
    // which is a sealed empty text, and so textLength below cannot be negative.
    if (digits % 2 != 0 || digits / 2 < static_cast<size_t>(kIvBytes + kTagBytes))
        return std::string();
    std::string raw(digits / 2, '\0');
    for (size_t i = 0; i < raw.size(); ++i) {
        const int high = HexDigit(stored[prefix + 2 * i]);
        const int low = HexDigit(stored[prefix + 2 * i + 1]);
        if (high < 0 || low < 0)
            return std::string();
        raw[i] = static_cast<char>(high * 16 + low);
    }
    uint8_t key[kKeyBytes];
    if (!UserKey(key, false))
        return std::string();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(raw.data());
    const int textLength = static_cast<int>(raw.size()) - kIvBytes - kTagBytes;
    std::string text(static_cast<size_t>(textLength), '\0');
    uint8_t tag[kTagBytes];
    std::memcpy(tag, bytes + kIvBytes + textLength, kTagBytes);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (ctx == nullptr)
        return std::string();
    int length = 0;
    int final = 0;
    uint8_t scratch[16];
    // An empty text has no bytes to write into, so the calls get scratch as a valid output
    // address.
    uint8_t* target = textLength > 0 ? reinterpret_cast<uint8_t*>(text.data()) : scratch;
    // The tag has to be set before the final call, which is the one that checks it. Until that
    // succeeds the deciphered bytes are unverified, so they are returned only when the whole chain
    // holds.
    const bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kIvBytes, nullptr) == 1 &&
                    EVP_DecryptInit_ex(ctx, nullptr, nullptr, key, bytes) == 1 &&
                    EVP_DecryptUpdate(ctx, target, &length, bytes + kIvBytes, textLength) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, tag) == 1 &&
                    EVP_DecryptFinal_ex(ctx, target + length, &final) == 1;
    EVP_CIPHER_CTX_free(ctx);
    std::memset(key, 0, sizeof key);
    if (!ok)
        return std::string();
    // A text with a NUL inside is not one this program stored.
    if (text.find('\0') != std::string::npos)
        return std::string();
    return text;
}

} // namespace OnlineLoginCipher
