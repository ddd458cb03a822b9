#pragma once
// The PlayNow matchmaker's requests on the account connection (packets of the kind "pnow"): Start
// (a pool request built from the options), Cancel and GetStatus; and the server's own Status
// (progress and outcome) and Update (debug traces) transactions, which reach the caller that
// started the search in that partition. Two searches may be recorded at a time.
#include <cstdint>

#include "packages/vorn/base/DomainPartition.h"
#include "packages/vorn/base/TxnFunctor.h"
#include "packages/vorn/transport/Service.h"

namespace Vorn {

class FieldPacket;
class GameBrowserPinger;
class PlayNowOptions;
class ServiceHubImpl;

// A Status packet decoded: session id, partition, state (NEW 0, ACTIVE 1, COMPLETE 2, ERROR 3,
// CANCELLED 4, DELETED 5; 6 for none or another word). The properties are the packet's fields
// "props.{key}" (read them with a ListReader over the packet, prefix "props.{", suffix "}").
struct PlayNowStatus {
    int64_t id = 0;
    DomainPartition partition;
    int32_t sessionState = 6;
};
void DecodePlayNowStatus(const FieldPacket& packet, PlayNowStatus& out);

// An Update packet decoded; isDebug when updateType is exactly "debug".
struct PlayNowUpdate {
    int64_t id = 0;
    DomainPartition partition;
    char updateType[128] = {};
    bool isDebug = false;
};
void DecodePlayNowUpdate(const FieldPacket& packet, PlayNowUpdate& out);

// What a Start request says about the local player besides the options.
struct PlayNowStartContext {
    int64_t userId = 0;
    const char* userName = "";
    int32_t firewallType = 0; // 0 unknown, 1 none, 2 simple, 3 strict
    const GameBrowserPinger* pinger = nullptr;
};

class PlayNowService final : public Service {
public:
    enum Txn : int { kStart = 0, kCancel, kUpdate, kGetStatus, kStatus, kTxnCount };
    static const TxnDescriptor kTxns[kTxnCount];
    static constexpr int kSearches = 2;

    // Registers the inbound Status and Update handlers on the account engine (when there is one).
    explicit PlayNowService(ServiceHubImpl* hub);
    ~PlayNowService() override = default;
    PlayNowService(const PlayNowService&) = delete;
    PlayNowService& operator=(const PlayNowService&) = delete;

    TransactorImpl* GetTransactor() const override;
    const TxnDescriptor* FindTransaction(const FieldPacket& packet) const override;
    ServiceHubImpl* GetHub() const override { return m_hub; }
    // Registers the inbound handlers again (after the account engine was made anew).
    void RegisterHandlers();

    // Builds the Start request for the local player as the hub knows it and records the search
    // (the first entry free or of the same partition; none when both hold others).
    void Start(FieldPacket& packet, const PlayNowOptions& options, const DomainPartition& partition,
               const TxnFunctor& statusCallback, const TxnFunctor& updateCallback);
    // Builds the Cancel request and frees the search entry of that partition.
    void Cancel(FieldPacket& packet, int64_t sessionId, const DomainPartition& partition);
    void GetStatus(FieldPacket& packet, int64_t sessionId, const DomainPartition& partition);

    // The Start request's fields alone (what Start sends). A poolMaxPlayers of 0 for AssignHost or
    // ResetServer leaves that field out and sets the packet error -103.
    static void EncodeStart(FieldPacket& packet, const PlayNowOptions& options, const DomainPartition& partition,
                            const PlayNowStartContext& context);
    // The local player from the hub: user id and name, the firewall detection's type, the pinger.
    PlayNowStartContext LocalContext() const;

    // Inbound dispatch (also called directly with a received packet): the search of the packet's
    // partition gets its callback with the packet; packets of no recorded search are dropped, as
    // are Updates that are not debug updates.
    void DispatchStatus(FieldPacket& packet);
    void DispatchUpdate(FieldPacket& packet);
    bool IsSearchRecorded(const DomainPartition& partition) const;

private:
    struct Search {
        DomainPartition partition;
        TxnFunctor status;
        TxnFunctor update;
    };
    static void OnStatus(FieldPacket* packet, void* self, int);
    static void OnUpdate(FieldPacket* packet, void* self, int);
    void Begin(FieldPacket& packet, int txn) const;
    Search* FindSearch(const DomainPartition& partition);

    ServiceHubImpl* m_hub;
    Search m_searches[kSearches];
};

} // namespace Vorn
