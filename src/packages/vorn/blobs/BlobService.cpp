// Blob requests and replies.
#include "packages/vorn/blobs/BlobService.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/rankings/RankingService.h"
#include "packages/vorn/transport/ServiceHubImpl.h"

namespace Vorn {
namespace {

constexpr uint32_t kBlob = PacketKind("blob");

struct BlobEntryList {
    const TxnDescriptor* entries[BlobService::kTxnCount + 1];
    BlobEntryList()
    {
        for (int i = 0; i < BlobService::kTxnCount; ++i)
            entries[i] = &BlobService::kTxns[i];
        entries[BlobService::kTxnCount] = nullptr;
    }
};

template <size_t N>
void CopyText(char (&field)[N], const char* text)
{
    field[0] = 0;
    if (text != nullptr)
        std::snprintf(field, N, "%s", text);
}

void WriteId(FieldPacket& p, const char* name, int64_t id)
{
    char value[24];
    std::snprintf(value, sizeof(value), "%" PRId64, id);
    p.SetString(name, value);
}

void WriteAttributes(FieldPacket& p, const BlobInfo& info)
{
    // The announced count is the number of entries written: a count set out of range by hand is
    // kept within the 20 held pairs.
    const int n = std::clamp<int>(info.attributeCount, 0, BlobInfo::kMaxAttributes);
    p.SetIntField("attributes.[]", n);
    char field[40];
    for (int i = 0; i < n; ++i) {
        std::snprintf(field, sizeof(field), "attributes.%d.name", i);
        p.SetString(field, info.attributes[i].name != nullptr ? info.attributes[i].name : "");
        std::snprintf(field, sizeof(field), "attributes.%d.type", i);
        p.SetIntField(field, 0);
        std::snprintf(field, sizeof(field), "attributes.%d.value", i);
        p.SetString(field, info.attributes[i].value != nullptr ? info.attributes[i].value : "");
    }
}

void WriteTexts(FieldPacket& p, const BlobInfo& info)
{
    p.SetString("creator", info.creator);
    p.SetString("name", info.name);
    p.SetString("version", info.version);
    p.SetString("shortDescription", info.shortDescription);
    p.SetString("longDescription", info.longDescription);
    p.SetString("locale", info.locale);
}

void WriteDate(FieldPacket& p, const char* name, const VornDateTime* date)
{
    if (date == nullptr)
        return;
    char text[32];
    date->ToString(text, sizeof(text));
    p.SetString(name, text);
}

void WriteCriteria(FieldPacket& p, const BlobSearchCriteria& c, int32_t maxRecords, int32_t chunkSize)
{
    if (c.owner != nullptr) {
        WriteId(p, "ownerId", c.owner->id);
        p.SetIntField("ownerType", c.owner->type);
    }
    p.SetIntField("chunkSize", chunkSize);
    if (c.type >= 0)
        p.SetIntField("type", c.type);
    WriteDate(p, "createDateStart", c.createDateStart);
    WriteDate(p, "createDateEnd", c.createDateEnd);
    WriteDate(p, "updateDateStart", c.updateDateStart);
    WriteDate(p, "updateDateEnd", c.updateDateEnd);
    if (c.name != nullptr)
        p.SetString("name", c.name);
    p.SetIntField("nameCaseSensitive", c.nameCaseSensitive ? 1 : 0);
    p.SetIntField("nameWildcardMatch", c.nameWildcardMatch ? 1 : 0);
    if (c.sizeMin >= 0)
        p.SetIntField("sizeMin", c.sizeMin);
    if (c.sizeMax >= 0)
        p.SetIntField("sizeMax", c.sizeMax);
    p.SetIntField("maxRecords", maxRecords < 0 ? BlobService::kDefaultMaxRecords : maxRecords);
    const int n = c.attributes != nullptr && c.attributeCount > 0 ? c.attributeCount : 0;
    p.SetIntField("searchAttributes.[]", c.attributeCount);
    char field[48];
    for (int i = 0; i < n; ++i) {
        const BlobAttribute* pair = c.attributes[i].pair;
        std::snprintf(field, sizeof(field), "searchAttributes.%d.name", i);
        p.SetString(field, pair != nullptr && pair->name != nullptr ? pair->name : "");
        std::snprintf(field, sizeof(field), "searchAttributes.%d.value", i);
        p.SetString(field, pair != nullptr && pair->value != nullptr ? pair->value : "");
        std::snprintf(field, sizeof(field), "searchAttributes.%d.type", i);
        p.SetIntField(field, c.attributes[i].type);
    }
}

void WriteIfNotNegative(FieldPacket& p, const char* name, int32_t value)
{
    if (value >= 0)
        p.SetIntField(name, value);
}

void ReadText(const FieldPacket& p, int index, const char* member, char* out, int size)
{
    char field[64];
    std::snprintf(field, sizeof(field), "blobs.%d.%s", index, member);
    out[0] = 0;
    p.GetString(field, out, size);
}

} // namespace

const TxnDescriptor BlobService::kTxns[kTxnCount] = {
    {kBlob, "AddBlob", 0},           {kBlob, "RemoveBlob", 0},        {kBlob, "UpdateBlobInfo", 0},
    {kBlob, "UpdateBlobContent", 0}, {kBlob, "UpdateBlobRating", 0},  {kBlob, "GetBlobInfo", 0},
    {kBlob, "GetBlobContent", 0},    {kBlob, "ListBlobInfo", 0},      {kBlob, "TopNBlobDownloads", 0},
    {kBlob, "TopNBlobRatings", 0},   {kBlob, "ListNewestBlobInfo", 0},
};

void BlobInfo::SetCreator(const char* text) { CopyText(creator, text); }
void BlobInfo::SetName(const char* text) { CopyText(name, text); }
void BlobInfo::SetVersion(const char* text) { CopyText(version, text); }
void BlobInfo::SetShortDescription(const char* text) { CopyText(shortDescription, text); }
void BlobInfo::SetLongDescription(const char* text) { CopyText(longDescription, text); }
void BlobInfo::SetLocale(const char* text) { CopyText(locale, text); }

void BlobInfo::SetAttributes(const BlobAttribute* pairs, int count)
{
    const int n = pairs == nullptr || count < 0 ? 0 : count < kMaxAttributes ? count : kMaxAttributes;
    for (int i = 0; i < n; ++i)
        attributes[i] = pairs[i];
    // The count names only pairs that are held, so a request never announces more than it sends.
    attributeCount = n;
}

// ---- reader ----

BlobReader::BlobReader(const FieldPacket& packet) : m_packet(packet)
{
    m_nextChunk = packet.GetBool("nextChunkFlag", false);
}

bool BlobReader::NextBlob(BlobRecord& r)
{
    const int i = m_cursor;
    char field[64];
    std::snprintf(field, sizeof(field), "blobs.%d.blobId", i);
    r.blobId = m_packet.GetInt64(field, -1);
    if (r.blobId == -1)
        return false;
    std::snprintf(field, sizeof(field), "blobs.%d.ownerId", i);
    r.ownerId = m_packet.GetInt64(field, -1);
    std::snprintf(field, sizeof(field), "blobs.%d.ownerType", i);
    r.ownerType = m_packet.GetInt(field, -1);
    std::snprintf(field, sizeof(field), "blobs.%d.type", i);
    r.type = m_packet.GetInt(field, -1);
    std::snprintf(field, sizeof(field), "blobs.%d.formatType", i);
    r.formatType = m_packet.GetInt(field, -1);
    std::snprintf(field, sizeof(field), "blobs.%d.iconId", i);
    r.iconId = m_packet.GetInt64(field, -1);
    char text[64];
    std::snprintf(field, sizeof(field), "blobs.%d.createDate", i);
    if (m_packet.GetString(field, text, 32))
        r.createDate.FromString(text);
    std::snprintf(field, sizeof(field), "blobs.%d.updateDate", i);
    if (m_packet.GetString(field, text, 32))
        r.updateDate.FromString(text);
    ReadText(m_packet, i, "creator", r.creator, sizeof(r.creator));
    ReadText(m_packet, i, "name", r.name, sizeof(r.name));
    std::snprintf(field, sizeof(field), "blobs.%d.downloadCount", i);
    r.downloadCount = m_packet.GetInt(field, -1);
    std::snprintf(field, sizeof(field), "blobs.%d.rating", i);
    if (m_packet.GetString(field, text, sizeof(text))) {
        char* end = nullptr;
        const float value = std::strtof(text, &end);
        if (end != text)
            r.rating = value;
    }
    std::snprintf(field, sizeof(field), "blobs.%d.reviewCount", i);
    r.reviewCount = m_packet.GetInt(field, -1);
    ReadText(m_packet, i, "version", r.version, sizeof(r.version));
    ReadText(m_packet, i, "shortDescription", r.shortDescription, sizeof(r.shortDescription));
    ReadText(m_packet, i, "longDescription", r.longDescription, sizeof(r.longDescription));
    ReadText(m_packet, i, "locale", r.locale, sizeof(r.locale));
    r.source = &m_packet;
    r.entryIndex = i;
    ++m_cursor;
    return true;
}

// ---- service ----

BlobService::~BlobService()
{
    if (TransactorImpl* t = GetTransactor())
        t->CancelForObject(this);
}

TransactorImpl* BlobService::GetTransactor() const
{
    return m_hub != nullptr ? m_hub->AccountTransactor() : nullptr;
}

const TxnDescriptor* BlobService::FindTransaction(const FieldPacket& packet) const
{
    static const BlobEntryList list;
    return FindTransactionByName(packet, list.entries);
}

void BlobService::Begin(FieldPacket& p, int txn)
{
    p.Reset();
    p.SetKind(kBlob);
    p.SetString("TXN", kTxns[txn].name);
}

void BlobService::EncodeAddBlob(FieldPacket& p, const Owner* owner, int32_t type, const void* content, int32_t size,
                                const BlobInfo* info)
{
    Begin(p, kAddBlob);
    if (owner != nullptr) {
        WriteId(p, "ownerId", owner->id);
        p.SetIntField("ownerType", owner->type);
    }
    p.SetIntField("type", type);
    if (info == nullptr)
        return;
    p.SetIntField("formatType", info->formatType);
    WriteId(p, "iconId", info->iconId);
    WriteTexts(p, *info);
    p.SetIntField("size", size);
    p.SetBase64("content", content, content != nullptr && size > 0 ? size : 0);
    WriteAttributes(p, *info);
}

void BlobService::EncodeRemoveBlob(FieldPacket& p, int64_t blobId)
{
    Begin(p, kRemoveBlob);
    WriteId(p, "blobId", blobId);
}

void BlobService::EncodeUpdateBlobInfo(FieldPacket& p, int64_t blobId, bool resetDownloads,
                                       const char* const* removeNames, int removeCount, const BlobInfo& info)
{
    Begin(p, kUpdateBlobInfo);
    WriteId(p, "blobId", blobId);
    if (info.formatType >= 0)
        p.SetIntField("formatType", info.formatType);
    if (info.iconId >= 0)
        WriteId(p, "iconId", info.iconId);
    WriteTexts(p, info);
    if (resetDownloads)
        p.SetIntField("downloadCount", 0);
    WriteAttributes(p, info);
    if (removeNames == nullptr || removeCount < 0)
        removeCount = 0;
    p.SetIntField("removeAttributes.[]", removeCount);
    char field[40];
    for (int i = 0; i < removeCount; ++i) {
        std::snprintf(field, sizeof(field), "removeAttributes.%d", i);
        p.SetString(field, removeNames[i] != nullptr ? removeNames[i] : "");
    }
}

void BlobService::EncodeUpdateBlobContent(FieldPacket& p, int64_t blobId, const void* content, int32_t size,
                                          const char* version)
{
    Begin(p, kUpdateBlobContent);
    WriteId(p, "blobId", blobId);
    p.SetIntField("size", size);
    p.SetBase64("content", content, content != nullptr && size > 0 ? size : 0);
    p.SetString("version", version != nullptr ? version : "");
}

void BlobService::EncodeUpdateBlobRating(FieldPacket& p, int64_t blobId, int32_t rating, int64_t userId)
{
    Begin(p, kUpdateBlobRating);
    WriteId(p, "blobId", blobId);
    p.SetIntField("rating", rating);
    if (userId != -1)
        WriteId(p, "userId", userId);
}

void BlobService::EncodeGetBlobInfo(FieldPacket& p, int64_t blobId)
{
    Begin(p, kGetBlobInfo);
    WriteId(p, "blobId", blobId);
}

void BlobService::EncodeGetBlobContent(FieldPacket& p, int64_t blobId)
{
    Begin(p, kGetBlobContent);
    WriteId(p, "blobId", blobId);
}

void BlobService::EncodeListBlobInfo(FieldPacket& p, int32_t ratingMin, int32_t ratingMax, int32_t downloadMin,
                                     int32_t downloadMax, int32_t maxRecords, int32_t chunkSize,
                                     const BlobSearchCriteria& criteria)
{
    Begin(p, kListBlobInfo);
    WriteCriteria(p, criteria, maxRecords, chunkSize);
    WriteIfNotNegative(p, "ratingMin", ratingMin);
    WriteIfNotNegative(p, "ratingMax", ratingMax);
    WriteIfNotNegative(p, "downloadMin", downloadMin);
    WriteIfNotNegative(p, "downloadMax", downloadMax);
}

void BlobService::EncodeTopNBlobDownloads(FieldPacket& p, int32_t ratingMin, int32_t ratingMax, int32_t topN,
                                          uint32_t period, int32_t periodsPast, int32_t chunkSize,
                                          const BlobSearchCriteria& criteria)
{
    Begin(p, kTopNBlobDownloads);
    WriteCriteria(p, criteria, topN, chunkSize);
    WriteIfNotNegative(p, "ratingMin", ratingMin);
    WriteIfNotNegative(p, "ratingMax", ratingMax);
    if (topN > 0)
        p.SetIntField("topN", topN);
    p.SetIntField("periodType", RankingPeriodIndex(period));
    p.SetIntField("periodsPast", periodsPast);
}

void BlobService::EncodeTopNBlobRatings(FieldPacket& p, int32_t downloadMin, int32_t downloadMax, int32_t topN,
                                        uint32_t period, int32_t periodsPast, int32_t chunkSize,
                                        const BlobSearchCriteria& criteria)
{
    Begin(p, kTopNBlobRatings);
    WriteCriteria(p, criteria, topN, chunkSize);
    WriteIfNotNegative(p, "downloadMin", downloadMin);
    WriteIfNotNegative(p, "downloadMax", downloadMax);
    WriteIfNotNegative(p, "topN", topN);
    p.SetIntField("periodType", RankingPeriodIndex(period));
    p.SetIntField("periodsPast", periodsPast);
}

void BlobService::EncodeListNewestBlobInfo(FieldPacket& p, int32_t type, int32_t maxRecords)
{
    Begin(p, kListNewestBlobInfo);
    p.SetIntField("type", type);
    if (maxRecords < 50)
        p.SetIntField("maxRecords", maxRecords);
}

} // namespace Vorn
