// The online service's user content ("blob"): a persona's photos and other uploads with their
// records, listed by owner, type and name pattern, added, given new content or new texts, removed.
// Only the logged-in persona's own blobs change.
#include "service/NightrunService.h"

#include <ctime>
#include <string>
#include <vector>

#include "service/NightrunServiceParts.h"
#include "service/ServiceText.h"
#include "vorn/VornAccountServer.h"

namespace nrservice {

using vornserver::Frame;

namespace {

// Passed to Count as the limit in both ReadRecord and AttributeText, so the stored record and the
// log line cover the same attributes.
constexpr int kMaxAttributes = 20;
// Measured on the content field as it arrives in the frame. 1 << 20 is 1048576 bytes: exactly that
// many still pass, one more is refused.
constexpr size_t kMaxContentText = size_t(1) << 20;
constexpr int kErrorNoSuchBlob = 13002; // a blob id the persona does not own

// The record's texts and attribute lines of an add or an info update.
void ReadRecord(const Frame& f, ServiceStore::BlobRow& b)
{
    // Over-long texts are cut, not refused: a name of 40 bytes is kept as its first 31. Id, owner,
    // type, content, size and dates are left to the caller.
    b.formatType = int32_t(ToInt(f.Field("formatType")));
    b.name = f.Field("name").substr(0, 31);
    b.creator = f.Field("creator").substr(0, 31);
    b.version = f.Field("version").substr(0, 31);
    b.shortDescription = f.Field("shortDescription").substr(0, 255);
    b.longDescription = f.Field("longDescription").substr(0, 1023);
    b.locale = f.Field("locale").substr(0, 15);
    const int n = Count(f, "attributes.[]", kMaxAttributes);
    for (int i = 0; i < n; ++i) {
        const std::string p = "attributes." + std::to_string(i) + ".";
        // Attributes are kept as ready-made reply lines without the entry's prefix, which
        // RecordLines puts in front later. The lines are appended, so the row must come in with
        // empty attributes; both callers pass a new one.
        b.attributes += Line(p + "name", Quoted(f.Field(p + "name").substr(0, 63))) + Line(p + "type", int64_t(0)) +
                        Line(p + "value", Quoted(f.Field(p + "value").substr(0, 255)));
    }
}

// The record's attributes as the log says them: "name=value, ...".
std::string AttributeText(const Frame& f)
{
    // Reads the frame again because the row holds the attributes only as reply lines. The cuts at
    // 63 and 255 match ReadRecord, so the log shows what was stored. Two attributes come out as
    // "mode=fast, map=3", none as an empty text.
    std::string text;
    const int n = Count(f, "attributes.[]", kMaxAttributes);
    for (int i = 0; i < n; ++i) {
        const std::string p = "attributes." + std::to_string(i) + ".";
        text += (text.empty() ? "" : ", ") + f.Field(p + "name").substr(0, 63) + "=" + f.Field(p + "value").substr(0, 255);
    }
    // A client's texts never break the log's lines.
    for (char& ch : text)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F)
            ch = '?';
    return text;
}

// The prefix is empty for a single record and "blobs.0.", "blobs.1." and so on in a list. The
// content itself is not part of the record, only its size.
std::string RecordLines(const ServiceStore::BlobRow& b, const std::string& prefix)
{
    std::string out = Line(prefix + "blobId", b.id) + Line(prefix + "ownerId", b.owner) + prefix + "ownerType=1\n" +
                      Line(prefix + "type", int64_t(b.type)) + Line(prefix + "formatType", int64_t(b.formatType)) +
                      Line(prefix + "iconId", int64_t(-1)) + Line(prefix + "createDate", Quoted(DateText(b.created))) +
                      Line(prefix + "updateDate", Quoted(DateText(b.updated))) +
                      Line(prefix + "creator", Quoted(b.creator)) + Line(prefix + "name", Quoted(b.name)) +
                      Line(prefix + "downloadCount", int64_t(0)) + Line(prefix + "version", Quoted(b.version)) +
                      Line(prefix + "shortDescription", Quoted(b.shortDescription)) +
                      Line(prefix + "longDescription", Quoted(b.longDescription)) +
                      Line(prefix + "locale", Quoted(b.locale)) + Line(prefix + "size", b.size);
    // The stored attribute lines under the entry's prefix.
    size_t at = 0;
    // Each stored line needs the prefix, or the attributes of several blobs in one list would
    // share the same keys. With the prefix "blobs.2.", "attributes.0.type=0" goes out as
    // "blobs.2.attributes.0.type=0".
    while (at < b.attributes.size()) {
        size_t end = b.attributes.find('\n', at);
        if (end == std::string::npos)
            end = b.attributes.size();
        out += prefix + b.attributes.substr(at, end - at) + "\n";
        at = end + 1;
    }
    return out;
}

} // namespace

void NightrunService::OnBlobs(Connection& c, const Frame& f, const std::string& txn)
{
    // Checked before the transaction is looked at, so every branch below can use c.persona as a
    // real owner.
    if (c.persona == 0) {
        ReplyError(c, f, txn, kErrorNotLoggedIn);
        return;
    }
    const int64_t now = int64_t(std::time(nullptr));
    if (txn == "ListBlobInfo") {
        // Listing accepts another persona's id as owner; the branches that write pass c.persona to
        // the store or compare the owner with it.
        const int64_t owner = f.HasField("ownerId") ? ToInt(f.Field("ownerId")) : c.persona;
        const int type = f.HasField("type") ? int(ToInt(f.Field("type"), -1)) : -1;
        // A name without the wildcard flag names one blob exactly.
        const bool named = f.HasField("name");
        const bool wildcard = ToInt(f.Field("nameWildcardMatch")) != 0;
        const std::string name = f.Field("name").substr(0, 63);
        int64_t limit = ToInt(f.Field("maxRecords"), 50);
        // Zero, negative and too large requests all become 200: 500 gives 200, 0 gives 200, 20
        // stays 20.
        if (limit <= 0 || limit > 200)
            limit = 200;
        std::vector<ServiceStore::BlobRow> blobs = m_store.Blobs(owner, named && wildcard ? name : "*", type, int(limit));
        if (named && !wildcard)
            std::erase_if(blobs, [&](const ServiceStore::BlobRow& b) { return b.name != name; });
        // Counted after the exact-name filter, so the number agrees with the entries that follow.
        // No match is a normal reply with a count of 0, not an error.
        std::string body = "nextChunkFlag=0\n" + Line("blobs.[]", int64_t(blobs.size()));
        for (size_t i = 0; i < blobs.size(); ++i)
            body += RecordLines(blobs[i], "blobs." + std::to_string(i) + ".");
        Reply(c, f, txn, body);
    } else if (txn == "GetBlobInfo") {
        const int64_t id = ToInt(f.Field("blobId"));
        // The search covers only the persona's own blobs, so another persona's id gets the same
        // error as an id that does not exist.
        for (const auto& b : m_store.Blobs(c.persona, "*"))
            if (b.id == id) {
                Reply(c, f, txn, RecordLines(b, ""));
                return;
            }
        ReplyError(c, f, txn, kErrorNoSuchBlob);
    } else if (txn == "AddBlob") {
        const int64_t owner = f.HasField("ownerId") ? ToInt(f.Field("ownerId")) : c.persona;
        const std::string content = f.Field("content");
        // Refused before a row is built, so nothing is stored for a foreign owner or for content
        // over the limit.
        if (owner != c.persona || content.size() > kMaxContentText) {
            ReplyError(c, f, txn, kErrorBadCredentials);
            return;
        }
        ServiceStore::BlobRow b;
        b.owner = owner;
        b.type = int32_t(ToInt(f.Field("type")));
        ReadRecord(f, b);
        b.content = content;
        // The size is the client's own figure, not the length of the content text; the log line
        // and later records repeat it.
        b.size = ToInt(f.Field("size"));
        b.created = b.updated = now;
        const int64_t id = m_store.AddBlob(b);
        // An id of 0 means the store did not add the blob, so success is logged and answered only
        // after this check.
        if (id == 0) {
            ReplyError(c, f, txn, kErrorFieldErrors);
            return;
        }
        const std::string attributes = AttributeText(f);
        Log("blob " + std::to_string(id) + " \"" + b.name + "\" of " + c.personaName + " added (" +
            std::to_string(b.size) + " bytes)" + (attributes.empty() ? "" : "; attributes: " + attributes));
        Reply(c, f, txn, Line("blobId", id));
    } else if (txn == "UpdateBlobContent") {
        const std::string content = f.Field("content");
        // The length is tested first, so oversized content never reaches the store. Both failures
        // give the same error.
        if (content.size() > kMaxContentText ||
            !m_store.UpdateBlobContent(c.persona, ToInt(f.Field("blobId")), content, ToInt(f.Field("size")),
                                       f.Field("version").substr(0, 31), now)) {
            ReplyError(c, f, txn, kErrorNoSuchBlob);
            return;
        }
        Reply(c, f, txn, "");
    } else if (txn == "UpdateBlobInfo") {
        ServiceStore::BlobRow b;
        b.id = ToInt(f.Field("blobId"));
        ReadRecord(f, b);
        // The persona is passed separately because the row's owner is not filled in here.
        if (!m_store.UpdateBlobInfo(c.persona, b, now)) {
            ReplyError(c, f, txn, kErrorNoSuchBlob);
            return;
        }
        Reply(c, f, txn, "");
    } else {
        ReplyError(c, f, txn, kErrorUnknownTxn);
    }
}

} // namespace nrservice
