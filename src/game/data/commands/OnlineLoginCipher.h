#pragma once
// The cipher of the stored online login texts. A stored login is never kept in the clear: it is
// enciphered with AES-256-GCM under a random key of this user, which lives in the host settings
// store (never in a save or a database export), and kept as "1$" + hex(IV | ciphertext | tag).
// A text that does not decipher (another user's key, a damaged or foreign value) reads as empty.
#include <string>

namespace OnlineLoginCipher {

// The settings-store key and value that hold the per-user key.
constexpr const char* kKeyPath = "Software\\Nightrun\\Online";
constexpr const char* kKeyValue = "LoginKey";

// The stored form of `text`; empty when no key can be had or made (nothing is then stored).
std::string Seal(const std::string& text);
// The text of a stored form; empty for anything that does not decipher under this user's key.
std::string Open(const std::string& stored);

} // namespace OnlineLoginCipher
