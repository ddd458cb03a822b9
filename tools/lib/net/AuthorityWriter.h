#pragma once
// Writes the certificate-authority settings that the secure connection installs: one block of
// key=value lines per authority (country, state, locality, organisation, unit, common, exponent,
// modulus), blocks separated by an empty line. Texts are quoted and escaped as the key=value
// format asks; the exponent and modulus are '$' and lower-case hexadecimal, most significant
// byte first.
#include <cstdint>
#include <string>
#include <vector>

#include "net/DerWriter.h"

namespace netfmt {

struct AuthoritySetting {
    CertName name;
    Bytes modulus;  // big-endian
    uint32_t exponent = 65537;
};

std::string AuthoritySettingsText(const std::vector<AuthoritySetting>& authorities);

} // namespace netfmt
