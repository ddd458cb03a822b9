// The quick match ("pnow"): a search started by a logged-in persona is answered at once. Its
// reply carries the search's id (and the partition it was asked in); then its one status push
// completes it: JOIN with the first open game of the lobby that another persona hosts (open: its
// host is in it and a seat is free), or NOMATCH when there is none (the client searches again).
// A cancel or a status request for a search that is over is answered without effect.
#include "service/NightrunService.h"

#include "service/NightrunServiceParts.h"
#include "service/ServiceText.h"
#include "vorn/VornAccountServer.h"

namespace nrservice {

using vornserver::Frame;

void NightrunService::OnPlayNow(Connection& c, const Frame& f, const std::string& txn)
{
    if (c.persona == 0) {
        ReplyError(c, f, txn, kErrorNotLoggedIn);
        return;
    }
    if (txn == "Cancel" || txn == "GetStatus") {
        Reply(c, f, txn, "");
        return;
    }
    if (txn != "Start") {
        ReplyError(c, f, txn, kErrorUnknownTxn);
        return;
    }
    const int64_t id = m_nextSearch++;
    const std::string partition = f.Field("partition.partition").substr(0, 100);
    const std::string ids = Line("id.id", id) + Line("id.partition", Quoted(partition));
    Reply(c, f, txn, ids);
    // The first open game someone else hosts.
    const Game* found = nullptr;
    for (const auto& [gid, game] : m_games) {
        if (game->Open() && game->hostName != c.personaName) {
            found = game.get();
            break;
        }
    }
    std::string body = "TXN=Status\n" + ids + "sessionState=COMPLETE\n";
    if (found == nullptr) {
        body += "props.{resultType}=NOMATCH\n";
    } else {
        body += "props.{resultType}=JOIN\nprops.{games}.[]=1\n" + Line("props.{games}.0.lid", int64_t(found->lid)) +
                Line("props.{games}.0.gid", int64_t(found->gid)) + "props.{games}.0.fit=1\n";
        ++m_counters.quickMatches;
        Log("quick match for \"" + c.personaName + "\": game " + std::to_string(found->gid) + " \"" + found->name +
            "\" of \"" + found->hostName + "\"");
    }
    Queue(c, vornserver::Push("pnow", body));
}

} // namespace nrservice
