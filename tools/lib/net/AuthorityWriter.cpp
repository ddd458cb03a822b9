// Certificate-authority settings text.
#include "net/AuthorityWriter.h"

namespace netfmt {

namespace {
const char kHex[] = "0123456789abcdef";

// Writes one quoted line. Characters that would end the quotes or be taken for syntax become '%'
// and two hex digits, so a quote (0x22) comes out as %22. Spaces and bytes from 0x80 up pass
// unchanged.
void Field(std::string& out, const char* name, const std::string& value)
{
    out += name;
    out += "=\"";
    // The unsigned type matters: a negative char would index outside kHex.
    for (unsigned char c : value) {
        if (c < 0x20 || c == '"' || c == '%' || c == '=' || c == 0x7F) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += char(c);
        }
    }
    out += "\"\n";
}

void Binary(std::string& out, const char* name, const Bytes& value)
{
    out += name;
    out += "=$";
    for (uint8_t b : value) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    out += '\n';
}
} // namespace

std::string AuthoritySettingsText(const std::vector<AuthoritySetting>& authorities)
{
    std::string out;
    for (size_t k = 0; k < authorities.size(); ++k) {
        const AuthoritySetting& a = authorities[k];
        // The separator goes before each block but the first, so the text does not end in an empty
        // line.
        if (k > 0)
            out += '\n';
        Field(out, "country", a.name.country);
        Field(out, "state", a.name.state);
        Field(out, "locality", a.name.locality);
        Field(out, "organisation", a.name.organisation);
        Field(out, "unit", a.name.unit);
        Field(out, "common", a.name.common);
        // All four bytes are written, leading zeros included: 65537 gives $00010001.
        Binary(out, "exponent", Bytes{uint8_t(a.exponent >> 24), uint8_t(a.exponent >> 16), uint8_t(a.exponent >> 8),
                                      uint8_t(a.exponent)});
        Binary(out, "modulus", a.modulus);
    }
    return out;
}

} // namespace netfmt
