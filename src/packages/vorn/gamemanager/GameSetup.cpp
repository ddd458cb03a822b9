// Game setups.
#include "packages/vorn/gamemanager/GameSetup.h"

#include <cstring>

#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/base/AttributeMap.h"

namespace Vorn {
namespace {

template <size_t N>
void CopyText(char (&field)[N], const char* text)
{
    field[0] = '\0';
    if (text == nullptr)
        return;
    size_t n = 0;
    while (n < N - 1 && text[n] != '\0')
        ++n;
    std::memcpy(field, text, n);
    field[n] = '\0';
}

} // namespace

GameSetup::GameSetup() : m_attributes(CreateAttributeMap(kAttributeCapacity, 64, 64)) {}

GameSetup::GameSetup(const GameSetup& other) : GameSetup()
{
    CopyFrom(other);
}

GameSetup& GameSetup::operator=(const GameSetup& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

GameSetup::~GameSetup()
{
    if (m_reservedIds != nullptr)
        Allocator::Free(m_reservedIds);
    delete m_attributes;
}

void GameSetup::CopyFrom(const GameSetup& o)
{
    std::memcpy(m_version, o.m_version, sizeof(m_version));
    m_lobbyId = o.m_lobbyId;
    m_queueCapacity = o.m_queueCapacity;
    m_reserveHost = o.m_reserveHost;
    std::memcpy(m_name, o.m_name, sizeof(m_name));
    m_gameType = o.m_gameType;
    m_gamePort = o.m_gamePort;
    m_hasPassword = o.m_hasPassword;
    if (o.m_attributes != nullptr) {
        AttributeMap* copy = CopyAttributeMap(*o.m_attributes, false);
        if (copy != nullptr) {
            delete m_attributes;
            m_attributes = copy;
        }
    }
    SetReservedIds(o.m_reservedIds, o.m_reservedCount);
    m_reserveTimeout = o.m_reserveTimeout;
    std::memcpy(m_ugid, o.m_ugid, sizeof(m_ugid));
    std::memcpy(m_secret, o.m_secret, sizeof(m_secret));
    m_sgPort = o.m_sgPort;
    std::memcpy(m_sid, o.m_sid, sizeof(m_sid));
    m_xlspPort = o.m_xlspPort;
    std::memcpy(m_xlspName, o.m_xlspName, sizeof(m_xlspName));
    std::memcpy(m_resetTag, o.m_resetTag, sizeof(m_resetTag));
    m_joinMode = o.m_joinMode;
    m_migratable = o.m_migratable;
    m_hostType = o.m_hostType;
    m_capacities[0] = o.m_capacities[0];
    m_capacities[1] = o.m_capacities[1];
    m_disableAutoDequeue = o.m_disableAutoDequeue;
}

void GameSetup::SetVersion(const char* text) { CopyText(m_version, text); }
void GameSetup::SetName(const char* text) { CopyText(m_name, text); }
void GameSetup::SetUgid(const char* text) { CopyText(m_ugid, text); }
void GameSetup::SetSecret(const char* text) { CopyText(m_secret, text); }
void GameSetup::SetSid(const char* text) { CopyText(m_sid, text); }
void GameSetup::SetXlspName(const char* text) { CopyText(m_xlspName, text); }
void GameSetup::SetResetTag(const char* text) { CopyText(m_resetTag, text); }

bool GameSetup::SetReservedIds(const int64_t* ids, int32_t count)
{
    int64_t* copy = nullptr;
    if (ids != nullptr && count > 0) {
        copy = static_cast<int64_t*>(Allocator::Alloc(sizeof(int64_t) * size_t(count)));
        if (copy != nullptr)
            std::memcpy(copy, ids, sizeof(int64_t) * size_t(count));
    }
    if (m_reservedIds != nullptr)
        Allocator::Free(m_reservedIds); // after the copy, so a setup may be given its own ids
    m_reservedIds = copy;
    m_reservedCount = copy != nullptr ? count : 0;
    return copy != nullptr || ids == nullptr || count <= 0;
}

void GameSetup::SetCapacity(int index, int32_t count)
{
    if (index == 0 || index == 1)
        m_capacities[index] = count;
}

HostedGameSetup::HostedGameSetup()
{
    SetReserveHost(true);
}

int32_t PrepareHostedGameSetup(HostedGameSetup& s, int32_t maxGamePlayers)
{
    if (s.GetName()[0] == '\0')
        return kGmSetupEmptyName;
    if (s.voiceMode == 1 && s.meshMode != 1 && s.meshMode != 2)
        s.voiceMode = 0;
    if (s.GetReserveHost())
        s.voiceMode = 0;
    if (s.GetMigratable() && !s.GetReserveHost())
        s.SetMigratable(false);
    if (s.GetMigratable() && s.GetDisableAutoDequeue())
        s.SetMigratable(false);
    if (int64_t(s.GetCapacity(0)) + s.GetCapacity(1) > maxGamePlayers)
        return kGmSetupOverCapacity;
    // Negative capacities would size the player arrays below zero: refused like the empty or
    // oversized forms.
    if (s.GetCapacity(1) < 0)
        return kGmSetupOverCapacity;
    if (s.GetCapacity(0) <= 0)
        return kGmSetupParticipantsZero;
    return 0;
}

int32_t GmGameJoinMode(int32_t admissionMode, bool started, bool joinInProgress, bool migrating)
{
    if (admissionMode == 0)
        return 2;
    if (admissionMode == 2 || (started && !joinInProgress) || migrating)
        return 1;
    return 0;
}

} // namespace Vorn
