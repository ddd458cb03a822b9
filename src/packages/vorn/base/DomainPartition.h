#pragma once
// A domain partition: domain, sub-domain and key (each up to 32 characters), written
// "/domain/sub-domain/key".
namespace Vorn {

class DomainPartition {
public:
    static constexpr int kPartSize = 33;

    // Null leaves the partition unchanged, "" empties it, a text not starting with "/" leaves it
    // unchanged; otherwise its first 100 characters are split at "/" into up to three parts.
    void Parse(const char* text);
    // "/domain", "/domain/sub", "/domain/sub/key" by the parts set; empty without a domain.
    // The text's length (cut to the buffer).
    int Format(char* buffer, int size) const;
    // All three parts equal without regard to case.
    bool operator==(const DomainPartition& o) const;

    const char* Domain() const { return m_domain; }
    const char* SubDomain() const { return m_subDomain; }
    const char* Key() const { return m_key; }

private:
    char m_domain[kPartSize] = {};
    char m_subDomain[kPartSize] = {};
    char m_key[kPartSize] = {};
};

} // namespace Vorn
