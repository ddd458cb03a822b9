#pragma once
// The setup a game is created from in the lobby: its lobby fields (name, ports, capacities,
// reserved players, join mode, texts within their lengths, an attribute map of 128 entries), and
// the hosted-game form that adds the peer session's settings (mesh, admission, voice, privacy).
// Texts are cut to their field lengths; an absent text clears the field.
#include <cstddef>
#include <cstdint>

namespace Vorn {

class AttributeMap;

// Creation errors of a hosted game.
constexpr int32_t kGmSetupParticipantsZero = -611;
constexpr int32_t kGmSetupOverCapacity = -612;
constexpr int32_t kGmSetupEmptyName = -615;

class GameSetup {
public:
    static constexpr int kVersionLength = 128;
    static constexpr int kNameLength = 128;
    static constexpr int kUgidLength = 64;
    static constexpr int kSecretLength = 128;
    static constexpr int kSidLength = 32;
    static constexpr int kXlspNameLength = 64;
    static constexpr int kResetTagLength = 128;
    static constexpr int kAttributeCapacity = 128;

    GameSetup();
    GameSetup(const GameSetup& other);
    GameSetup& operator=(const GameSetup& other);
    virtual ~GameSetup();

    const char* GetVersion() const { return m_version; }
    void SetVersion(const char* text);
    int32_t GetLobbyId() const { return m_lobbyId; }
    void SetLobbyId(int32_t v) { m_lobbyId = v; }
    int32_t GetQueueCapacity() const { return m_queueCapacity; }
    void SetQueueCapacity(int32_t v) { m_queueCapacity = v; }
    bool GetReserveHost() const { return m_reserveHost != 0; }
    void SetReserveHost(bool v) { m_reserveHost = v ? 1 : 0; }
    const char* GetName() const { return m_name; }
    void SetName(const char* text);
    int32_t GetGameType() const { return m_gameType; }
    void SetGameType(int32_t v) { m_gameType = v; }
    int32_t GetGamePort() const { return m_gamePort; }
    void SetGamePort(int32_t v) { m_gamePort = v; }
    int32_t GetHasPassword() const { return m_hasPassword; }
    void SetHasPassword(int32_t v) { m_hasPassword = v; }
    // Null only when the map could not be created.
    AttributeMap* GetAttributes() const { return m_attributes; }
    const int64_t* GetReservedIds() const { return m_reservedIds; }
    int32_t GetReservedCount() const { return m_reservedCount; }
    // Copies the ids into a new array (the old one is returned); a count of 0 (or less) leaves
    // none. False, and no ids, when the array cannot be allocated.
    bool SetReservedIds(const int64_t* ids, int32_t count);
    int32_t GetReserveTimeout() const { return m_reserveTimeout; }
    void SetReserveTimeout(int32_t v) { m_reserveTimeout = v; }
    const char* GetUgid() const { return m_ugid; }
    void SetUgid(const char* text);
    const char* GetSecret() const { return m_secret; }
    void SetSecret(const char* text);
    int32_t GetSgPort() const { return m_sgPort; }
    void SetSgPort(int32_t v) { m_sgPort = v; }
    const char* GetSid() const { return m_sid; }
    void SetSid(const char* text);
    int32_t GetXlspPort() const { return m_xlspPort; }
    void SetXlspPort(int32_t v) { m_xlspPort = v; }
    const char* GetXlspName() const { return m_xlspName; }
    void SetXlspName(const char* text);
    const char* GetResetTag() const { return m_resetTag; }
    void SetResetTag(const char* text);
    int32_t GetJoinMode() const { return m_joinMode; }
    void SetJoinMode(int32_t v) { m_joinMode = v; }
    bool GetMigratable() const { return m_migratable != 0; }
    void SetMigratable(bool v) { m_migratable = v ? 1 : 0; }
    int32_t GetHostType() const { return m_hostType; }
    void SetHostType(int32_t v) { m_hostType = v; }
    // Index 0 participants, 1 observers; another index reads 0 and writes nothing.
    int32_t GetCapacity(int index) const { return index == 0 || index == 1 ? m_capacities[index] : 0; }
    void SetCapacity(int index, int32_t count);
    int32_t GetTotalCapacity() const { return m_capacities[0] + m_capacities[1]; }
    bool GetDisableAutoDequeue() const { return m_disableAutoDequeue != 0; }
    void SetDisableAutoDequeue(bool v) { m_disableAutoDequeue = v ? 1 : 0; }

protected:
    void CopyFrom(const GameSetup& other);

private:
    char m_version[kVersionLength + 1] = {};
    int32_t m_lobbyId = -1;
    int32_t m_queueCapacity = 0;
    uint8_t m_reserveHost = 0;
    char m_name[kNameLength + 1] = {};
    int32_t m_gameType = 0;
    int32_t m_gamePort = 0;
    int32_t m_hasPassword = 0;
    AttributeMap* m_attributes = nullptr;
    int64_t* m_reservedIds = nullptr;
    int32_t m_reservedCount = 0;
    int32_t m_reserveTimeout = 0;
    char m_ugid[kUgidLength + 1] = {};
    char m_secret[kSecretLength + 1] = {};
    int32_t m_sgPort = 0;
    char m_sid[kSidLength + 1] = {};
    int32_t m_xlspPort = 0;
    char m_xlspName[kXlspNameLength + 1] = {};
    char m_resetTag[kResetTagLength + 1] = {};
    int32_t m_joinMode = 0;
    uint8_t m_migratable = 1;
    int32_t m_hostType = 0;
    int32_t m_capacities[2] = {0, 0};
    uint8_t m_disableAutoDequeue = 0;
};

class GmStreamWriter;

// The join-data provider of a hosted game: appends the game's own data to the join-complete
// message of each new player (after its player id). The joining player's listener reads it from
// the reader OnJoinResult hands over.
class GmJoinDataProvider {
public:
    virtual ~GmJoinDataProvider() = default;
    virtual void AppendJoinData(int32_t pid, GmStreamWriter& writer) = 0;
};

class HostedGameSetup : public GameSetup {
public:
    HostedGameSetup();
    HostedGameSetup(const HostedGameSetup& other) = default;
    HostedGameSetup& operator=(const HostedGameSetup& other) = default;

    int32_t meshMode = 0;      // 0 star, 1 full mesh, 2 full mesh required
    int32_t admissionMode = 1; // 0 closed, 1 open, 2 observers only, 3 friends, 4 ask the game
    int32_t flags = 0;
    bool ranked = false;
    bool joinInProgress = true;
    bool presenceJoinable = true;
    int32_t privacy = 0;
    int32_t voiceMode = 0; // 0 off, 1 through the game link, 2 through its own tunnel
    GmJoinDataProvider* joinDataProvider = nullptr;
    bool voiceForParticipants = true;
    bool voiceForObservers = false;
};

// Checks a hosted game's setup and makes its settings consistent, in this order: an empty name
// is -615; voice through the game link needs a mesh (mode 1 or 2), else voice is off; a reserved
// host turns voice off; migration needs a reserved host and automatic dequeueing. Then a total
// capacity above `maxGamePlayers` is -612 and a participant capacity of 0 is -611. 0 when the
// game may be created.
int32_t PrepareHostedGameSetup(HostedGameSetup& setup, int32_t maxGamePlayers);

// The join mode a game announces to the lobby: 2 (closed, "C") when admission is closed; 1
// (waiting, "W") for an observers-only game, a started game without join in progress, or a
// migrating game; 0 (open, "O") otherwise.
int32_t GmGameJoinMode(int32_t admissionMode, bool started, bool joinInProgress, bool migrating);

} // namespace Vorn
