#pragma once
// What every service of the hub shares: its transaction engine, the lookup of an incoming
// packet's transaction in the service's name table, and its hub. A transaction descriptor names
// one transaction: the service's four-character kind, the "TXN" name and a number (0 on the
// account connection; the packet kind in the lobby service's table, whose names are empty).
#include <cstdint>

namespace Vorn {

class FieldPacket;
class ServiceHubImpl;
class TransactorImpl;

struct TxnDescriptor {
    uint32_t service;
    const char* name;
    uint32_t number;
};

// Equal when the services are equal and, when the first's number is not 0, the numbers are
// equal, otherwise the names.
bool SameTransaction(const TxnDescriptor& a, const TxnDescriptor& b);

class Service {
public:
    virtual ~Service() = default;
    virtual TransactorImpl* GetTransactor() const = 0;
    // The entry whose name equals the packet's "TXN" field (at most 31 characters), or null.
    virtual const TxnDescriptor* FindTransaction(const FieldPacket& packet) const = 0;
    virtual ServiceHubImpl* GetHub() const = 0;
};

// The table walk every service of the account connection does: the first of the null-terminated
// entries whose name equals the packet's "TXN" text exactly; null when the field is absent.
const TxnDescriptor* FindTransactionByName(const FieldPacket& packet, const TxnDescriptor* const* entries);

} // namespace Vorn
