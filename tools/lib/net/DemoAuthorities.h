#pragma once
// The demo certificate authorities in the four forms the secure connection's check expects: the
// online services' own (full names, a 1024-bit key with exponent 3) and three public-style ones
// (country and organisation, a unit or a common name; 1000-, 1024- and 2048-bit keys with
// exponent 65537). The last common name is longer than the 31 characters a name keeps.
#include <vector>

#include "net/DerWriter.h"

namespace netfmt {

struct DemoAuthorityForm {
    CertName name;
    int bits;
    unsigned exponent;
};

const std::vector<DemoAuthorityForm>& DemoAuthorityForms();

} // namespace netfmt
