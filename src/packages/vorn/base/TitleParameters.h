#pragma once
// The online-service client's one configuration object: parameter groups read by every part of
// the library, and the registrar of the services and managers to create. Text settings are fixed
// character fields: a setter copies at most the field's size (no terminator when the source fills
// it; null empties it) and getters return views bounded by the field.
#include <cstdint>
#include <string_view>

#include "packages/vorn/base/IpAddress.h"

namespace Vorn {

class TitleInfo {
public:
    static constexpr int kPlatformPC = 0, kPlatformXbox360 = 1, kPlatformPS3 = 2;

    virtual ~TitleInfo() = default;
    void SetClientVersion(const char* text);
    std::string_view GetClientVersion() const;
    void SetSKU(const char* text);
    std::string_view GetSKU() const;
    void SetPlatformOverride(int32_t platform) { m_platformOverride = platform; }
    int32_t GetPlatformOverride() const { return m_platformOverride; }
    void Set360TitleId(uint32_t id) { m_360TitleId = id; }
    uint32_t Get360TitleId() const { return m_360TitleId; }
    void SetExtraText(const char* text);
    std::string_view GetExtraText() const;
    void SetPS3SPID(const char* text);
    std::string_view GetPS3SPID() const;
    void SetPS3TitleId(const char* text);
    std::string_view GetPS3TitleId() const;
    void SetPS3CommunicationId(const char* text);
    std::string_view GetPS3CommunicationId() const;
    void SetPS3ContentMinimumAge(int32_t age) { m_ps3ContentMinimumAge = age; }
    int32_t GetPS3ContentMinimumAge() const { return m_ps3ContentMinimumAge; }
    void SetXb360MultiSessionsCheck(bool on) { m_xb360MultiSessionsCheck = on ? 1 : 0; }
    bool GetXb360MultiSessionsCheck() const { return m_xb360MultiSessionsCheck != 0; }

    // Empties every field but SKU and client version and puts the defaults back.
    void ClearOthers();

private:
    char m_clientVersion[16] = {};
    char m_sku[32] = {};
    int32_t m_platformOverride = 0;
    uint32_t m_360TitleId = 0;
    char m_extraText[32] = {};
    char m_ps3Spid[8] = {};
    char m_ps3TitleId[16] = {};
    char m_ps3CommunicationId[10] = {};
    int32_t m_ps3ContentMinimumAge = 0;
    uint8_t m_xb360MultiSessionsCheck = 1;
};

class ServerInfo {
public:
    virtual ~ServerInfo() = default;
    void SetClientString(const char* text);
    std::string_view GetClientString() const;
    void SetVornPort(int32_t port) { m_vornPort = port; }
    int32_t GetVornPort() const { return m_vornPort; }
    // Also sets the 360 service id of the environment (table in the source).
    void SetEnvironment(int32_t environment);
    int32_t GetEnvironment() const { return m_environment; }
    uint32_t Get360VornServiceId() const { return m_360VornServiceId; }
    void SetExtraText(const char* text);
    std::string_view GetExtraText() const;
    // Also sets the account service's port.
    void SetVornHostOverride(const char* host, int32_t port);
    std::string_view GetVornHostOverride() const;
    void SetMessengerHostOverride(const char* host, int32_t port);
    std::string_view GetMessengerHostOverride() const;
    int32_t GetMessengerPortOverride() const { return m_messengerPort; }
    void SetCorvelHostOverride(const char* host, int32_t port);
    std::string_view GetCorvelHostOverride() const;
    int32_t GetCorvelPortOverride() const { return m_corvelPort; }
    void SetSecureStreamDisabled(bool disabled) { m_sslDisabled = disabled ? 1 : 0; }
    bool GetSecureStreamDisabled() const { return m_sslDisabled != 0; }

    // The environment's name ("stest", "", "vorn-dev", "vorn-alpha", "alpha", "beta", "scert";
    // empty for any other value).
    static const char* EnvironmentName(int32_t environment);
    static uint32_t EnvironmentServiceId(int32_t environment);

private:
    friend class TitleParameters;
    char m_clientString[32] = {};
    int32_t m_vornPort = 0;
    int32_t m_environment = 0;
    uint32_t m_360VornServiceId = 0;
    char m_extraText[32] = {};
    char m_vornHost[64] = {};
    char m_messengerHost[64] = {};
    int32_t m_messengerPort = 0;
    char m_corvelHost[64] = {};
    int32_t m_corvelPort = 0;
    uint8_t m_sslDisabled = 0;
};

class FrameworkParameters {
public:
    static constexpr uint32_t kOptionNoAutoInit = 1u << 0;      // OPTION_TARNWIRE_NO_AUTO_INIT
    static constexpr uint32_t kOptionNoAutoIdle = 1u << 1;      // OPTION_TARNWIRE_NO_AUTO_IDLE
    static constexpr uint32_t kOptionBypassSecurity = 1u << 2;  // OPTION_XB360_NETWORK_BYPASS_SECURITY
    static constexpr uint32_t kOptionUseSystemLink = 1u << 3;   // OPTION_XB360_NETWORK_USE_SYSTEM_LINK
    static constexpr uint32_t kOptionNoCaptureDebug = 1u << 4;  // OPTION_TARNWIRE_NO_CAPTURE_DEBUG_OUTPUT
    static constexpr uint32_t kDefaultFragmentationSize = 8096;
    // Largest body a fragmented incoming packet may announce ("decodedSize").
    static constexpr uint32_t kDefaultMaxJoinedPacketSize = 16u << 20;

    virtual ~FrameworkParameters() = default;
    void SetOptions(uint32_t options) { m_options = options; }
    uint32_t GetOptions() const { return m_options; }
    void SetLocalAddress(const IpAddress& address) { m_localAddress = address; }
    const IpAddress& GetLocalAddress() const { return m_localAddress; }
    void SetPS3SysutilCallback(bool autoRegister, int32_t slot)
    {
        m_ps3AutoRegister = autoRegister ? 1 : 0;
        m_ps3CallbackSlot = slot;
    }
    bool GetPS3AutoRegister() const { return m_ps3AutoRegister != 0; }
    int32_t GetPS3CallbackSlot() const { return m_ps3CallbackSlot; }
    void SetNpIdLookup(int32_t maxActive, int32_t threadPriority)
    {
        m_maxActiveNpIdLookups = maxActive;
        m_npIdLookupThreadPrio = threadPriority;
    }
    int32_t GetMaxActiveNpIdLookups() const { return m_maxActiveNpIdLookups; }
    int32_t GetNpIdLookupThreadPrio() const { return m_npIdLookupThreadPrio; }
    void SetMaxTelemetryEvents(int32_t n) { m_maxTelemetryEvents = n; }
    int32_t GetMaxTelemetryEvents() const { return m_maxTelemetryEvents; }
    void SetPacketFragmentationSize(uint32_t bytes) { m_packetFragmentationSize = bytes; }
    uint32_t GetPacketFragmentationSize() const { return m_packetFragmentationSize; }
    void SetMaxDefaultSimultaneousTxnCount(int32_t n) { m_maxDefaultSimultaneousTxnCount = n; }
    int32_t GetDefaultMaxSimultaneousTransactionCount() const { return m_maxDefaultSimultaneousTxnCount; }
    void SetExtraValue(int32_t v) { m_extraValue = v; }
    int32_t GetExtraValue() const { return m_extraValue; }
    void SetMaxJoinedPacketSize(uint32_t bytes) { m_maxJoinedPacketSize = bytes; }
    uint32_t GetMaxJoinedPacketSize() const { return m_maxJoinedPacketSize; }

    void SetDefaults();

private:
    uint32_t m_options = 0;
    int32_t m_ps3CallbackSlot = 3;
    uint32_t m_packetFragmentationSize = kDefaultFragmentationSize;
    int32_t m_maxTelemetryEvents = 1024;
    int32_t m_maxDefaultSimultaneousTxnCount = 128;
    int32_t m_extraValue = 0;
    uint8_t m_ps3AutoRegister = 1;
    IpAddress m_localAddress;
    int32_t m_maxActiveNpIdLookups = 4;
    int32_t m_npIdLookupThreadPrio = 0;
    uint32_t m_maxJoinedPacketSize = kDefaultMaxJoinedPacketSize;
};

// One offline award: the caller's array is kept by pointer, never copied.
struct OfflineAward {
    char awardId[32];
    char groupName[32];
    int32_t xbox360Id;

    // Each copies at most 32 characters (no terminator when the text has 32 or more); a null text
    // stores the empty text.
    void SetId(const char* text) { CopyText(awardId, text); }
    void SetGroup(const char* text) { CopyText(groupName, text); }

private:
    static void CopyText(char (&field)[32], const char* text)
    {
        int n = 0;
        for (; text != nullptr && n < 32 && text[n] != 0; ++n)
            field[n] = text[n];
        for (; n < 32; ++n)
            field[n] = 0;
    }
};
static_assert(sizeof(OfflineAward) == 68, "an award entry is two 32-character texts and a 32-bit id");

class AchievementManagerParameters {
public:
    virtual ~AchievementManagerParameters() = default;
    void SetOfflineAwards(const OfflineAward* table, int count)
    {
        m_table = table;
        m_count = table != nullptr && count > 0 ? count : 0;
    }
    const OfflineAward* GetOfflineAwards() const { return m_table; }
    int GetOfflineAwardCount() const { return m_count; }

private:
    const OfflineAward* m_table = nullptr;
    int m_count = 0;
};

class AssociationManagerParameters {
public:
    static constexpr int kRecentPlayersList = 3;

    virtual ~AssociationManagerParameters() = default;
    // Bit `listType` of the first / second flag word; an index of 32 or more does nothing.
    void SetFirstFlag(int listType, bool on);
    bool GetFirstFlag(int listType) const;
    void SetSecondFlag(int listType, bool on);
    bool GetSecondFlag(int listType) const;
    uint32_t FirstWord() const { return m_first; }
    uint32_t SecondWord() const { return m_second; }
    void SetDefaults()
    {
        m_first = 4;
        m_second = 15;
    }

private:
    uint32_t m_first = 4;
    uint32_t m_second = 15;
};

class ClubManagerParameters {
public:
    static constexpr int kNameSize = 64;

    ClubManagerParameters() = default;
    virtual ~ClubManagerParameters();
    ClubManagerParameters(const ClubManagerParameters&) = delete;
    ClubManagerParameters& operator=(const ClubManagerParameters&) = delete;

    // Copies the names (each cut to 64 characters) into one allocation; null or 0 empties.
    void SetClubAttributeNames(const char* const* names, int count) { m_club.Set(names, count); }
    int GetClubAttributeCount() const { return m_club.count; }
    std::string_view GetClubAttributeName(int index) const { return m_club.Name(index); }
    void SetClubMemberAttributeNames(const char* const* names, int count) { m_member.Set(names, count); }
    int GetClubMemberAttributeCount() const { return m_member.count; }
    std::string_view GetClubMemberAttributeName(int index) const { return m_member.Name(index); }
    void SetMaxMyClubCount(int32_t n) { m_maxMyClubCount = n; }
    int32_t GetMaxMyClubCount() const { return m_maxMyClubCount; }
    void SetDefaults();

private:
    // One block: `count` pointers to the names, then `count` 64-character name fields.
    struct NameList {
        char** names = nullptr;
        int count = 0;
        void Set(const char* const* source, int n);
        void Clear();
        std::string_view Name(int index) const;
    };
    NameList m_club;
    NameList m_member;
    int32_t m_maxMyClubCount = 1;
};

class GameManagerParameters {
public:
    static constexpr uint32_t kFlagUnsafeDelivery = 1u << 0;
    static constexpr uint32_t kFlagTunnelingDisabled = 1u << 1;
    static constexpr uint32_t kFlagUnsecureChannel = 1u << 2;

    struct AttribLimits {
        int32_t maxAttribCount;
        int32_t maxKeyLen;
        int32_t maxValueLen;
    };
    enum AttribSet { kGameBase = 0, kGameDetailed = 1, kPlayer = 2 };

    virtual ~GameManagerParameters() = default;
    void SetTunnelingDisabled(bool on) { SetFlag(kFlagTunnelingDisabled, on); }
    bool GetTunnelingDisabled() const { return (m_flags & kFlagTunnelingDisabled) != 0; }
    void SetUnsafeGamePacketDelivery(bool on) { SetFlag(kFlagUnsafeDelivery, on); }
    bool GetUnsafeGamePacketDelivery() const { return (m_flags & kFlagUnsafeDelivery) != 0; }
    void SetGameNetworkTimeoutMS(int32_t ms) { m_gameNetworkTimeoutMs = ms; }
    int32_t GetGameNetworkTimeoutMS() const { return m_gameNetworkTimeoutMs; }
    void SetUnsecureChannel(bool on) { SetFlag(kFlagUnsecureChannel, on); }
    bool GetUnsecureChannel() const { return (m_flags & kFlagUnsecureChannel) != 0; }
    void SetGameListenPort(uint16_t port) { m_gameListenPort = port; }
    uint16_t GetGameListenPort() const { return m_gameListenPort; }
    void SetLanBroadcastPort(uint16_t port) { m_lanBroadcastPort = port; }
    uint16_t GetLanBroadcastPort() const { return m_lanBroadcastPort; }
    void SetGameReservationTimeoutSecs(int32_t s) { m_gameReservationTimeoutSecs = s; }
    int32_t GetGameReservationTimeoutSecs() const { return m_gameReservationTimeoutSecs; }
    // How long a new host waits for its players to rejoin after a migration (10 s by default).
    void SetRejoinWindowMs(uint32_t ms) { m_rejoinWindowMs = ms; }
    uint32_t GetRejoinWindowMs() const { return m_rejoinWindowMs; }
    void SetMaxGamePlayers(int32_t n) { m_maxGamePlayers = n; }
    int32_t GetMaxGamePlayers() const { return m_maxGamePlayers; }
    void Set360DedicatedServerType(int32_t t) { m_360DedicatedServerType = t; }
    int32_t Get360DedicatedServerType() const { return m_360DedicatedServerType; }
    void SetNetworkQueueLengths(int32_t incoming, int32_t outgoing)
    {
        m_queueIncoming = incoming;
        m_queueOutgoing = outgoing;
    }
    int32_t GetNetworkQueueIncomingLength() const { return m_queueIncoming; }
    int32_t GetNetworkQueueOutgoingLength() const { return m_queueOutgoing; }
    void SetAttribLimits(AttribSet set, const AttribLimits& limits) { m_attribs[set] = limits; }
    const AttribLimits& GetAttribLimits(AttribSet set) const { return m_attribs[set]; }
    void SetExtraValues(int32_t a, float b, int32_t c)
    {
        m_extraA = a;
        m_extraB = b;
        m_extraC = c;
    }
    int32_t GetExtraA() const { return m_extraA; }
    float GetExtraB() const { return m_extraB; }
    int32_t GetExtraC() const { return m_extraC; }
    void SetDemanglerType(int32_t t) { m_demanglerType = t; }
    int32_t GetDemanglerType() const { return m_demanglerType; }

    void SetDefaults() { *this = GameManagerParameters(); }

private:
    void SetFlag(uint32_t bit, bool on) { m_flags = on ? (m_flags | bit) : (m_flags & ~bit); }

    uint32_t m_flags = 0;
    int32_t m_gameNetworkTimeoutMs = 10000;
    uint16_t m_gameListenPort = 10000;
    uint16_t m_lanBroadcastPort = 9999;
    int32_t m_gameReservationTimeoutSecs = 60;
    uint32_t m_rejoinWindowMs = 10000;
    int32_t m_maxGamePlayers = 32;
    int32_t m_360DedicatedServerType = 0;
    int32_t m_queueIncoming = 32;
    int32_t m_queueOutgoing = 32;
    AttribLimits m_attribs[3] = {{16, 32, 128}, {8, 32, 128}, {8, 32, 128}};
    int32_t m_extraA = 0;
    float m_extraB = 0.0f;
    int32_t m_extraC = 0;
    int32_t m_demanglerType = 1;
};

// The services and managers to create: two lists, one walked when the library starts and stops
// (init-time), one when a connection attempt begins and ends (connect-time). An entry's create and
// destroy are the service hub's; until a hub installs its handlers the walks only visit the names.
class ServiceRegistrar {
public:
    static constexpr int kNameSize = 64;

    class Entry {
    public:
        virtual ~Entry() = default;
        virtual void Create();
        virtual void Destroy();
        std::string_view Name() const;

    private:
        friend class ServiceRegistrar;
        Entry* m_next = nullptr;
        Entry* m_prev = nullptr;
        char m_name[kNameSize] = {};
    };
    enum List { kInitTime = 0, kConnectTime = 1 };

    // What the hub does with an entry when it is created and destroyed.
    using EntryHandler = void (*)(const char* name);
    static void SetHandlers(EntryHandler create, EntryHandler destroy);

    ServiceRegistrar() = default;
    virtual ~ServiceRegistrar();
    ServiceRegistrar(const ServiceRegistrar&) = delete;
    ServiceRegistrar& operator=(const ServiceRegistrar&) = delete;

    // Appends an entry of that name at the tail of the list, unless one with the same name
    // (case-sensitive) is already there. False when nothing was added.
    bool Register(List list, const char* name);
    // Destroys every entry, the init-time list first, each from head to tail.
    void Clear();

    void RegisterCoreServices() { Register(kConnectTime, "Core Services (Chunk, Account, UserManager)"); }
    void RegisterGameManager() { Register(kConnectTime, "GameManager"); }
    void RegisterAssociationManager() { Register(kConnectTime, "AssociationManager"); }
    void RegisterPresenceManager() { Register(kConnectTime, "PresenceManager"); }
    void RegisterAchievementManager() { Register(kInitTime, "AchievementManager"); }
    void RegisterBlobService() { Register(kConnectTime, "BlobService"); }
    void RegisterFeedbackService() { Register(kConnectTime, "FeedbackService"); }
    void RegisterRankingService() { Register(kConnectTime, "RankingService"); }
    void RegisterHttpFileService() { Register(kConnectTime, "HttpFileService"); }
    void RegisterTelemetryManager() { Register(kInitTime, "TelemetryManager"); }
    void RegisterExtensibleMessageService() { Register(kConnectTime, "ExtensibleMessageService"); }

    // The walks: create from head to tail, destroy from tail to head.
    void CreateAll(List list);
    void DestroyAll(List list);

    int Count(List list) const;
    // Entry names in list order.
    const Entry* Head(List list) const { return m_lists[list].head; }
    static const Entry* Next(const Entry* e) { return e != nullptr ? e->m_next : nullptr; }

private:
    struct Chain {
        Entry* head = nullptr;
        Entry* tail = nullptr;
    };
    Chain m_lists[2];
};

class TitleParameters {
public:
    // The singleton, created on first use (from the allocator; the process heap without one).
    static TitleParameters* Instance();
    // Set-up: creates the singleton when needed, sets the title's SKU and version, the client
    // string, port and environment, puts every other setting back to its default, empties the
    // registrar and registers the core services.
    static TitleParameters* Create(const char* sku, const char* clientVersion, const char* clientString,
                                   int32_t port, int32_t environment);
    // Destroys the singleton (nothing when there is none).
    static void Destroy();
    // Whether the singleton exists (without creating it).
    static bool Exists();

    virtual const TitleInfo& GetTitleInfo() const { return m_titleInfo; }
    virtual TitleInfo& GetTitleInfo() { return m_titleInfo; }
    virtual const ServerInfo& GetServerInfo() const { return m_serverInfo; }
    virtual ServerInfo& GetServerInfo() { return m_serverInfo; }
    virtual const FrameworkParameters& GetFrameworkParameters() const { return m_framework; }
    virtual FrameworkParameters& GetFrameworkParameters() { return m_framework; }
    virtual const AchievementManagerParameters& GetAchievementManagerParameters() const { return m_achievement; }
    virtual AchievementManagerParameters& GetAchievementManagerParameters() { return m_achievement; }
    virtual const AssociationManagerParameters& GetAssociationManagerParameters() const { return m_association; }
    virtual AssociationManagerParameters& GetAssociationManagerParameters() { return m_association; }
    virtual const ClubManagerParameters& GetClubManagerParameters() const { return m_club; }
    virtual ClubManagerParameters& GetClubManagerParameters() { return m_club; }
    virtual const GameManagerParameters& GetGameManagerParameters() const { return m_gameManager; }
    virtual GameManagerParameters& GetGameManagerParameters() { return m_gameManager; }
    virtual ServiceRegistrar& GetServiceRegistrar() { return m_registrar; }
    virtual ~TitleParameters() = default;

    // Prints the whole configuration through the debug object, one print call per line.
    void Dump(const char* caption) const;

private:
    TitleParameters() = default;

    TitleInfo m_titleInfo;
    ServerInfo m_serverInfo;
    FrameworkParameters m_framework;
    ServiceRegistrar m_registrar;
    AchievementManagerParameters m_achievement;
    AssociationManagerParameters m_association;
    ClubManagerParameters m_club;
    GameManagerParameters m_gameManager;
};

// The chunk size of field packets: the title parameters' PacketFragmentationSize (8096 when no
// title parameters exist, or for a setting below 64).
uint32_t PacketChunkSize();

} // namespace Vorn
