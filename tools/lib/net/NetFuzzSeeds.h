#pragma once
// Seed inputs for the network library's fuzz targets: certificates (with stand-in keys and
// signatures, which parse whole), server handshake records, and key=value texts.
#include <string>
#include <utility>
#include <vector>

#include "net/DerWriter.h"

namespace netfmt {

using Seeds = std::vector<std::pair<std::string, Bytes>>;

Seeds CertificateSeeds();
// Bytes a server sends: ServerHello and Certificate/ServerHelloDone records.
Seeds SslRecordSeeds();
// Key=value texts after one byte that picks the writers' capacity.
Seeds FieldTextSeeds();
// Clear tunnel datagrams after one byte that picks the mode and the port flags.
Seeds TunnelSeeds();
// A device description and a SOAP response.
Seeds XmlSeeds();
// HTTP responses: plain, chunked, redirect, informational.
Seeds HttpSeeds();

} // namespace netfmt
