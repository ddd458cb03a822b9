// The blob service's requests and its reader.
#include <gtest/gtest.h>

#include <string>

#include "VornTestSupport.h"
#include "packages/vorn/blobs/BlobService.h"
#include "packages/vorn/packet/FieldPacket.h"

namespace {

std::string BlobText(const Vorn::FieldPacket& p)
{
    char buffer[16384] = {};
    return p.Flatten(buffer, sizeof(buffer) - 1) != nullptr ? std::string(buffer, p.Length()) : std::string();
}

bool BlobHas(const std::string& text, const std::string& line) { return text.find("\n" + line + "\n") != std::string::npos; }
bool BlobHasField(const std::string& text, const std::string& name)
{
    return text.find("\n" + name + "=") != std::string::npos;
}

TEST(BlobServicePackets, AddBlobWritesTheRecordOnlyWithInfo)
{
    vorntest::VornRuntime runtime;
    Vorn::BlobService service(nullptr);
    Vorn::FieldPacket p;
    const Vorn::Owner me(12, 1);
    service.EncodeAddBlob(p, &me, 3, "abc", 3, nullptr);
    EXPECT_EQ("TXN=AddBlob\nownerId=12\nownerType=1\ntype=3\n", BlobText(p));

    Vorn::BlobInfo info;
    info.SetName("Livery");
    info.SetCreator(std::string(40, 'c').c_str());
    info.SetLocale(nullptr);
    std::string names[21], values[21];
    Vorn::BlobAttribute pairs[21];
    for (int i = 0; i < 21; ++i) {
        names[i] = "n" + std::to_string(i);
        values[i] = "v" + std::to_string(i);
        pairs[i] = {names[i].c_str(), values[i].c_str()};
    }
    info.SetAttributes(pairs, 20);
    EXPECT_EQ(std::string(31, 'c'), info.creator) << "a long text is cut to fit with its terminator";
    service.EncodeAddBlob(p, nullptr, 3, "abc", 3, &info);
    const std::string text = BlobText(p);
    EXPECT_EQ(0u, text.find("TXN=AddBlob\ntype=3\nformatType=0\niconId=-1\n")) << text;
    EXPECT_TRUE(BlobHas(text, "size=3"));
    EXPECT_TRUE(BlobHasField(text, "content"));
    EXPECT_TRUE(BlobHas(text, "attributes.[]=20"));
    EXPECT_TRUE(BlobHas(text, "attributes.19.name=n19"));
    EXPECT_TRUE(BlobHas(text, "attributes.19.type=0"));
    EXPECT_FALSE(BlobHasField(text, "attributes.20.name"));
    p.ReleaseChunks();
}

// More pairs than a record holds: the count is the pairs kept, and the request announces only
// the entries it writes, even for a count set out of range by hand.
TEST(BlobServicePackets, TheAttributeCountNeverExceedsThePairsHeld)
{
    vorntest::VornRuntime runtime;
    Vorn::BlobService service(nullptr);
    Vorn::FieldPacket p;
    std::string names[25];
    Vorn::BlobAttribute pairs[25];
    for (int i = 0; i < 25; ++i) {
        names[i] = "n" + std::to_string(i);
        pairs[i] = {names[i].c_str(), names[i].c_str()};
    }
    struct Case {
        const Vorn::BlobAttribute* pairs;
        int count, kept;
    };
    const Case cases[] = {{pairs, 25, 20}, {pairs, 21, 20}, {pairs, 20, 20}, {pairs, 3, 3}, {pairs, -4, 0}, {nullptr, 5, 0}};
    for (const Case& c : cases) {
        Vorn::BlobInfo info;
        info.SetAttributes(c.pairs, c.count);
        EXPECT_EQ(info.attributeCount, c.kept) << c.count;
        service.EncodeAddBlob(p, nullptr, 3, "abc", 3, &info);
        const std::string text = BlobText(p);
        EXPECT_TRUE(BlobHas(text, "attributes.[]=" + std::to_string(c.kept))) << c.count << "\n" << text;
        EXPECT_FALSE(BlobHasField(text, "attributes." + std::to_string(c.kept) + ".name")) << c.count;
    }
    for (const auto& [set, announced] : {std::pair{30, 20}, std::pair{-2, 0}}) {
        Vorn::BlobInfo info;
        info.attributeCount = set;
        service.EncodeAddBlob(p, nullptr, 3, "abc", 3, &info);
        EXPECT_TRUE(BlobHas(BlobText(p), "attributes.[]=" + std::to_string(announced))) << set;
    }
    p.ReleaseChunks();
}

TEST(BlobServicePackets, UpdatesAndRatings)
{
    vorntest::VornRuntime runtime;
    Vorn::BlobService service(nullptr);
    Vorn::FieldPacket p;
    Vorn::BlobInfo info;
    info.formatType = -1;
    info.iconId = -1;
    const char* removed[] = {"old"};
    service.EncodeUpdateBlobInfo(p, 99, true, removed, 1, info);
    EXPECT_EQ("TXN=UpdateBlobInfo\nblobId=99\ncreator=\nname=\nversion=\nshortDescription=\nlongDescription=\n"
              "locale=\ndownloadCount=0\nattributes.[]=0\nremoveAttributes.[]=1\nremoveAttributes.0=old\n",
              BlobText(p));
    service.EncodeUpdateBlobRating(p, 99, 4, -1);
    EXPECT_EQ("TXN=UpdateBlobRating\nblobId=99\nrating=4\n", BlobText(p));
    service.EncodeUpdateBlobRating(p, 99, 4, 7);
    EXPECT_TRUE(BlobHas(BlobText(p), "userId=7"));
    service.EncodeListNewestBlobInfo(p, 2, 50);
    EXPECT_EQ("TXN=ListNewestBlobInfo\ntype=2\n", BlobText(p));
    service.EncodeListNewestBlobInfo(p, 2, 49);
    EXPECT_EQ("TXN=ListNewestBlobInfo\ntype=2\nmaxRecords=49\n", BlobText(p));
    p.ReleaseChunks();
}

TEST(BlobServicePackets, SearchesWriteTheCriteria)
{
    vorntest::VornRuntime runtime;
    Vorn::BlobService service(nullptr);
    Vorn::FieldPacket p;
    Vorn::BlobSearchCriteria none;
    service.EncodeListBlobInfo(p, -1, 5, -1, -1, -1, 0, none);
    EXPECT_EQ("TXN=ListBlobInfo\nchunkSize=0\nnameCaseSensitive=0\nnameWildcardMatch=0\nmaxRecords=20000\n"
              "searchAttributes.[]=0\nratingMax=5\n",
              BlobText(p));

    Vorn::BlobSearchCriteria c;
    const Vorn::Owner owner(4, 1);
    Vorn::VornDateTime start;
    start.Set(3, 1, 2027, 0, 0, 0);
    const Vorn::BlobAttribute pair{"track", "oval"};
    const Vorn::BlobSearchAttribute search{&pair, 2};
    c.owner = &owner;
    c.type = 1;
    c.createDateStart = &start;
    c.name = "Liv*";
    c.nameWildcardMatch = true;
    c.sizeMax = 1000;
    c.attributes = &search;
    c.attributeCount = 1;
    service.EncodeTopNBlobDownloads(p, -1, -1, 0, 16, 2, 10, c);
    EXPECT_EQ("TXN=TopNBlobDownloads\nownerId=4\nownerType=1\nchunkSize=10\ntype=1\n"
              "createDateStart=\"MAR-01-2027 00:00:00 UTC\"\nname=Liv*\nnameCaseSensitive=0\nnameWildcardMatch=1\n"
              "sizeMax=1000\nmaxRecords=0\nsearchAttributes.[]=1\nsearchAttributes.0.name=track\n"
              "searchAttributes.0.value=oval\nsearchAttributes.0.type=2\nperiodType=4\nperiodsPast=2\n",
              BlobText(p));
    service.EncodeTopNBlobRatings(p, 1, -1, 0, 3, 0, 0, none);
    const std::string ratings = BlobText(p);
    EXPECT_TRUE(BlobHas(ratings, "topN=0"));
    EXPECT_TRUE(BlobHas(ratings, "downloadMin=1"));
    EXPECT_TRUE(BlobHas(ratings, "periodType=0"));
    p.ReleaseChunks();
}

TEST(BlobServicePackets, TheReaderKeepsDefaultsOfAbsentFields)
{
    vorntest::VornRuntime runtime;
    std::string body = "TXN=ListBlobInfo\nnextChunkFlag=1\nblobs.0.blobId=5\nblobs.0.name=Livery\n"
                       "blobs.0.createDate=\"MAR-02-2027 10:20:30\"\nblobs.1.blobId=6\nblobs.1.rating=4.5\n"
                       "blobs.1.longDescription=" + std::string(300, 'd') + "\nblobs.2.rating=1\nblobs.3.blobId=8\n";
    body.push_back(0);
    Vorn::FieldPacket packet;
    packet.SetReceivedBody(body.data(), uint32_t(body.size() - 1));
    Vorn::BlobReader reader(packet);
    EXPECT_TRUE(reader.NextChunk());
    Vorn::BlobRecord r;
    ASSERT_TRUE(reader.NextBlob(r));
    EXPECT_EQ(5, r.blobId);
    EXPECT_FLOAT_EQ(-1.0f, r.rating) << "an absent rating stays -1.0";
    EXPECT_STREQ("Livery", r.name);
    EXPECT_EQ(10, r.createDate.Hour());
    EXPECT_EQ(-1, r.ownerType);
    EXPECT_EQ(-1, r.downloadCount);
    EXPECT_EQ(0, r.entryIndex);
    Vorn::BlobRecord second;
    ASSERT_TRUE(reader.NextBlob(second));
    EXPECT_FLOAT_EQ(4.5f, second.rating);
    EXPECT_EQ(std::string(254, 'd'), second.longDescription);
    Vorn::BlobRecord third;
    EXPECT_FALSE(reader.NextBlob(third)) << "the reader stops at the first entry without an id";
    EXPECT_FALSE(reader.NextBlob(third));
}

} // namespace
