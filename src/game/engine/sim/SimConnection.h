#pragma once
// Connections and packets: how simulation objects reach their render, sound and world peers.
//
// An object that needs a peer opens a service with an open packet; the packet names a connection
// class, and the connection factory creates the peer registered under that class. The peer then
// pulls state: it builds a service packet and Sends it through the connection, and the opening
// object (its serviceable) fills it in OnService. Closing the service marks the connection closed
// and releases the peer. Events that need no peer travel as one-shot packets to a handler
// registered under their connection class.
//
// Both registries are filled by registration objects (normally static, before main runs); lookups
// find the newest registration first. Main thread only.
#include <cstdint>

namespace Sim {

class Connection;
class Packet;

// An object that answers packets arriving over its open services.
class IServiceable {
public:
    virtual ~IServiceable() = default;
    // Fills or consumes `packet` that arrived over `connection`; true when handled.
    virtual bool OnService(Connection* connection, Packet* packet)
    {
        (void)connection, (void)packet;
        return false;
    }
};

// A packet: a plain record that lives on its sender's stack for the call that carries it.
class Packet {
public:
    virtual ~Packet() = default;
    // The name key of the connection class the packet belongs to.
    virtual void ConnectionClass(uint32_t* key) const = 0;
    virtual uint32_t Reserved1() const { return 0; }
    virtual uint32_t Reserved2() const { return 0; }
    // The name key of the packet's own class name.
    virtual uint32_t PacketType() const = 0;
    virtual uint32_t Size() const = 0;
};

// Domain keys the openers choose.
constexpr uint32_t kDomainWorld = 0x998C21C0;    // "WORLD"
constexpr uint32_t kDomainRender = 0x804C146E;
constexpr uint32_t kDomainCarSound = 0xA3F44E2E;

// What the factory hands a new connection.
struct ConnectionData {
    IServiceable* serviceable;
    Packet* openPacket;
    uint32_t domain;
};

// The base of every peer.
class Connection {
public:
    explicit Connection(const ConnectionData& data) : mServiceable(data.serviceable) {}
    virtual ~Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Peers delete themselves.
    virtual void Release() { delete this; }
    // Whether the peer is ready (its assets loaded, for instance).
    virtual bool IsReady() { return true; }

    // Hands `packet` to the serviceable's OnService and answers its result; false without one.
    bool Send(Packet* packet);

    IServiceable* GetServiceable() const { return mServiceable; }
    bool IsClosed() const { return mClosed; }
    void MarkClosed() { mClosed = true; }

private:
    IServiceable* mServiceable;
    bool mClosed = false;
};

using ConnectionCreate = Connection* (*)(const ConnectionData& data);

// Registers a connection class by the name key of its class name. Unregisters on destruction.
class ConnectionRegistration {
public:
    ConnectionRegistration(uint32_t classKey, ConnectionCreate create);
    ConnectionRegistration(const char* className, ConnectionCreate create);
    ~ConnectionRegistration();
    ConnectionRegistration(const ConnectionRegistration&) = delete;
    ConnectionRegistration& operator=(const ConnectionRegistration&) = delete;

    uint32_t key;
    ConnectionCreate create;
    ConnectionRegistration* next;
};

// Creates the peer of the open packet's connection class: the first registration with that key
// (newest first); null when none matches or its create operation fails.
Connection* OpenConnection(uint32_t domain, IServiceable* serviceable, Packet* openPacket);
// Whether a connection class is registered under `classKey`: false means no peer of that class can
// ever be opened, so nothing will report it ready.
bool IsConnectionClassRegistered(uint32_t classKey);

// One-shot handlers: a packet goes to the newest handler registered under its connection class.
using PacketHandler = int32_t (*)(const Packet& packet, void* user);
// False when the handler is null or the table (64 entries) is full.
bool RegisterPacketHandler(uint32_t key, PacketHandler handler, void* user);
// Removes every registration of the handler under the key.
void UnregisterPacketHandler(uint32_t key, PacketHandler handler, void* user);
// The handler's result; 0 when no handler has the packet's connection class (the packet is dropped).
int32_t SendOneShot(const Packet& packet);

} // namespace Sim
