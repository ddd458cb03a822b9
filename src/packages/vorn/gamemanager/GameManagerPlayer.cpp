// A player of a peer game.
#include "packages/vorn/gamemanager/GameManagerPlayer.h"

#include <cstring>

#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/base/AttributeMap.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/gamelink/GmPeerLink.h"
#include "packages/vorn/gamemanager/GameManager.h"
#include "packages/vorn/lobby/PeerAddress.h"

namespace Vorn {
namespace {

// Cuts the text to fit and zeroes the rest, so the field always ends in a zero. A name field of
// 129 bytes holds at most 128; null leaves it empty.
void CopyBounded(char* out, size_t room, const char* text)
{
    std::memset(out, 0, room);
    if (text != nullptr)
        std::memcpy(out, text, strnlen(text, room - 1));
}

} // namespace

GameManagerPlayer::GameManagerPlayer(GameManagerHostedGame* game, int32_t pid) : m_game(game), m_pid(pid)
{
    // Without title parameters there are no limits to build the map from and m_attributes stays
    // null, which the other methods check for.
    if (const TitleParameters* tp = TitleParameters::Instance()) {
        const GameManagerParameters::AttribLimits& l =
            tp->GetGameManagerParameters().GetAttribLimits(GameManagerParameters::kPlayer);
        m_attributes = CreateAttributeMap(l.maxAttribCount, l.maxKeyLen, l.maxValueLen);
    }
}

GameManagerPlayer::~GameManagerPlayer()
{
    DropLink();
    PeerAddress::Destroy(m_address);
    delete m_attributes;
}

bool GameManagerPlayer::IsHost() const { return m_game != nullptr && m_game->GetHostPlayer() == this; }

bool GameManagerPlayer::IsLocal() const { return m_game != nullptr && m_game->GetLocalPlayer() == this; }

void GameManagerPlayer::SetHmo(int32_t hmo)
{
    // The flag stays set until LobbySent, even if the value returns to what was last sent: 5 to 6
    // and back to 5 still counts as changed.
    if (hmo != m_hmo)
        m_hmoChanged = true;
    m_hmo = hmo;
}

bool GameManagerPlayer::LobbyChanged() const { return m_hmoChanged || (m_attributes != nullptr && m_attributes->Changed()); }

void GameManagerPlayer::LobbySent()
{
    if (m_attributes != nullptr)
        m_attributes->AfterCopy();
    m_hmoChanged = false;
}

void GameManagerPlayer::SetUser(int64_t userId, const char* name)
{
    m_userId = userId;
    CopyBounded(m_name, sizeof(m_name), name);
}

void GameManagerPlayer::SetLink(GmPeerLink* link)
{
    // Setting the same link again must do nothing, or DropLink would delete the link about to be
    // kept.
    if (link == m_link)
        return;
    DropLink();
    m_link = link;
}

void GameManagerPlayer::DropLink()
{
    if (m_link == nullptr)
        return;
    GmPeerLink* link = m_link;
    // Cleared before Close, so code that runs during the closing finds no link on the player and a
    // nested DropLink returns at once.
    m_link = nullptr;
    link->Close();
    link->~GmPeerLink(); // made by the link host from the SDK allocator
    Allocator::Free(link);
}

void GameManagerPlayer::SetAddress(const PeerAddress* address)
{
    PeerAddress::Destroy(m_address);
    m_address = address != nullptr ? address->Clone() : nullptr;
}

void GameManagerPlayer::SetTicket(const char* ticket) { CopyBounded(m_ticket, sizeof(m_ticket), ticket); }

} // namespace Vorn
