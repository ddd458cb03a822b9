// Names and key forms of the demo certificate authorities.
#include "net/DemoAuthorities.h"

namespace netfmt {

// Built on the first call and shared by later ones, so the reference stays valid. The strings
// follow CertName's member order; reordering those members would silently move the texts to other
// attributes.
const std::vector<DemoAuthorityForm>& DemoAuthorityForms()
{
    static const std::vector<DemoAuthorityForm> forms = {
        {{"US", "California", "Redwood City", "Nightrun Online", "Certificate Services", "Nightrun Online CA"}, 1024, 3},
        {{"US", "", "", "Nightrun Data Security, Inc.", "Secure Server Certification Authority", ""}, 1000, 65537},
        {{"US", "", "", "Nightrun Secure", "Nightrun Secure Certificate Auth", ""}, 1024, 65537},
        {{"US", "", "", "Nightrun Trust, Inc.", "", "Nightrun Class 3 Secure Server Authority"}, 2048, 65537},
    };
    return forms;
}

} // namespace netfmt
