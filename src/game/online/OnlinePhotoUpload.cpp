/*
 * Runs an upload to the blob store as a chain of nonblocking requests, each kind with its own slot
 * in mTids. Upload lists the user's blobs; HandleListReply then either adds a new one or remembers
 * the oldest and reports the store full. ReplaceOldest continues from that remembered candidate,
 * sending first the content and, once that is confirmed, the record. Requests leave through Send
 * and come back through OnReply, which picks the next step by slot. OnlinePhoto supplies the
 * picture and attributes and passes the outcome to one state sink held in a global.
 */
#include "game/online/OnlinePhotoUpload.h"
#include "game/online/OnlineHub.h"

#include "game/online/ConnectionSys.h"
#include "game/online/OnlineAchievements.h"
#include "game/online/OnlineServerVariables.h"
#include "game/online/OnlineVornClient.h"
#include "game/data/commands/CarFigureCommands.h"
#include "game/data/commands/CarListCommands.h"
#include "game/data/dal/DALManager.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "packages/vorn/base/Owner.h"
#include "packages/vorn/blobs/BlobService.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"
#include "packages/vorn/transport/TransactorImpl.h"
#include "packages/vorn/users/User.h"
#include "packages/vorn/users/UserManager.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

Vorn::BlobService* OpBlobs() { return OnlineHubService<Vorn::BlobService>(Vorn::ServiceHubImpl::kBlobSlot); }

const char* OpLocalUserName()
{
    Vorn::ServiceHubImpl* hub = Vorn::GetServiceHub();
    auto* users = hub != nullptr ? static_cast<Vorn::UserManager*>(hub->GetManager(Vorn::ServiceHubImpl::kUserManager))
                                 : nullptr;
    Vorn::User* local = users != nullptr ? users->GetLocalUser() : nullptr;
    return local != nullptr ? local->GetName() : "";
}

// The blob record of an upload: name, creator, version "1.0" and the kind's texts and attributes.
void OpBuildInfo(const IUploadable& upload, const char* name, Vorn::BlobInfo& info,
                 std::vector<Vorn::BlobAttribute>& pairs)
{
    info.SetName(name);
    info.SetCreator(OpLocalUserName());
    info.SetVersion("1.0");
    info.formatType = upload.GetFormatType();
    info.SetShortDescription(upload.GetShortDescription());
    info.SetLongDescription(upload.GetLongDescription());
    info.SetLocale(upload.GetLocale());
    // The vector belongs to the caller, so the array passed to SetAttributes still exists when the
    // request is encoded from info.
    pairs.clear();
    for (const auto& [key, value] : upload.GetAttributes())
        pairs.push_back(Vorn::BlobAttribute{key.c_str(), value.c_str()});
    info.SetAttributes(pairs.data(), int(pairs.size()));
}

// Which request a completion answers.
constexpr uintptr_t kSlotTag = 0x50480000u;

OnlinePhoto gOnlinePhoto;
OnlinePhoto::StateSink gPhotoSink = nullptr;

} // namespace

IUploadable::~IUploadable()
{
    // Completions are bound to this bare pointer; one still running would call into a destroyed
    // object if it were not cancelled here.
    Vorn::BlobService* blobs = OpBlobs();
    if (Vorn::TransactorImpl* transactor = blobs != nullptr ? blobs->GetTransactor() : nullptr)
        transactor->CancelForObject(this);
}

void IUploadable::Send(Slot slot, Vorn::FieldPacket& request, uint32_t timeoutMs)
{
    Vorn::BlobService* blobs = OpBlobs();
    Vorn::TransactorImpl* transactor = blobs != nullptr ? blobs->GetTransactor() : nullptr;
    if (transactor == nullptr) {
        Cancel();
        return;
    }
    // A slot holds one transaction: a second listing, for example, cancels the first, whose reply
    // would otherwise be taken for the new one's.
    if (mTids[slot] != 0) {
        transactor->Cancel(mTids[slot]);
        mTids[slot] = 0;
    }
    // A request that failed to encode is reported at once, so OnFailed can run before Send returns
    // to its caller.
    if (request.Error() != 0) {
        OnFailed(request.Error());
        return;
    }
    // The slot travels as the completion's data: kInfo, number 3, goes out as 0x50480003, and
    // OnReply subtracts the tag to get 3 back.
    const int tid = transactor->Nonblock(request, Vorn::TxnFunctor::Bind<IUploadable, &IUploadable::OnReply>(this),
                                         reinterpret_cast<void*>(kSlotTag + slot), timeoutMs);
    mTids[slot] = tid > 0 ? uint32_t(tid) : 0;
}

void IUploadable::OnReply(Vorn::FieldPacket* reply, void* data, int)
{
    const uintptr_t tag = reinterpret_cast<uintptr_t>(data);
    if (tag < kSlotTag || tag >= kSlotTag + kSlots)
        return;
    const Slot slot = Slot(tag - kSlotTag);
    // This transaction is over, so its id goes before a handler starts the next request; a later
    // Cancel would otherwise still use it.
    mTids[slot] = 0;
    const int32_t error = reply != nullptr ? reply->Error() : -1;
    if (error != 0) {
        OnFailed(error);
        return;
    }
    switch (slot) {
    case kList: HandleListReply(*reply); break;
    case kAdd: HandleAdded(*reply); break;
    case kContent: HandleContentUpdated(); break;
    // An update creates no new blob, so the id reported is that of the replaced one.
    case kInfo: OnUploaded(mCandidateId); break;
    default: break;
    }
}

void IUploadable::Upload()
{
    Vorn::BlobService* blobs = OpBlobs();
    if (blobs == nullptr) {
        Cancel();
        return;
    }
    const Vorn::Owner owner(OnlineIdentityUserId(), Vorn::Owner::kTypeUser);
    char pattern[40];
    // Gives PHOTO_* for a photo, so blobs of the same type under other names do not count towards
    // the limit.
    std::snprintf(pattern, sizeof(pattern), "%s%c%c", GetTypeName(), '_', '*');
    Vorn::BlobSearchCriteria criteria;
    criteria.owner = &owner;
    criteria.type = GetBlobType();
    criteria.name = pattern;
    criteria.nameWildcardMatch = true;
    Vorn::FieldPacket request;
    blobs->EncodeListBlobInfo(request, -1, -1, -1, -1, Vorn::BlobService::kDefaultMaxRecords, 0, criteria);
    Send(kList, request, kListTimeoutMs);
}

void IUploadable::HandleListReply(const Vorn::FieldPacket& reply)
{
    Vorn::BlobReader reader(reply);
    mCandidateId = -1;
    // When the records run out, the number read so far becomes the new name's number: three
    // records lead to AddBlob(3) and PHOTO_3. Once GetMaxKept records have been read, 10 for a
    // photo, nothing is added.
    for (int i = 0; i < GetMaxKept(); ++i) {
        Vorn::BlobRecord record;
        if (!reader.NextBlob(record)) {
            AddBlob(i);
            return;
        }
        // The oldest blob is the one to replace when every name is taken.
        if (i == 0 || record.updateDate < mCandidateTime) {
            // The i == 0 case overwrites a date left by an earlier listing; with equal dates the
            // blob listed first stays the candidate.
            mCandidateId = record.blobId;
            mCandidateTime = record.updateDate;
            std::snprintf(mCandidateName, sizeof(mCandidateName), "%s", record.name);
        }
    }
    OnStorageFull();
}

void IUploadable::AddBlob(int index)
{
    std::snprintf(mBlobName, sizeof(mBlobName), "%s%c%i", GetTypeName(), '_', index);
    Vorn::BlobService* blobs = OpBlobs();
    if (blobs == nullptr) {
        Cancel();
        return;
    }
    Vorn::BlobInfo info;
    std::vector<Vorn::BlobAttribute> pairs;
    OpBuildInfo(*this, mBlobName, info, pairs);
    const Vorn::Owner owner(OnlineIdentityUserId(), Vorn::Owner::kTypeUser);
    const std::vector<uint8_t>& data = GetData();
    Vorn::FieldPacket request;
    blobs->EncodeAddBlob(request, &owner, GetBlobType(), data.data(), int32_t(data.size()), &info);
    Send(kAdd, request, kAddTimeoutMs);
}

void IUploadable::HandleAdded(const Vorn::FieldPacket& reply) { OnUploaded(reply.GetInt64("blobId", -1)); }

void IUploadable::ReplaceOldest()
{
    Vorn::BlobService* blobs = OpBlobs();
    // A candidate exists only after a listing has read at least one record, so a call before that
    // ends here and sends nothing.
    if (blobs == nullptr || mCandidateId < 0) {
        Cancel();
        return;
    }
    const std::vector<uint8_t>& data = GetData();
    Vorn::FieldPacket request;
    blobs->EncodeUpdateBlobContent(request, mCandidateId, data.data(), int32_t(data.size()), "1.0");
    Send(kContent, request, kAddTimeoutMs);
}

void IUploadable::HandleContentUpdated()
{
    Vorn::BlobService* blobs = OpBlobs();
    if (blobs == nullptr) {
        Cancel();
        return;
    }
    Vorn::BlobInfo info;
    std::vector<Vorn::BlobAttribute> pairs;
    // The candidate's own name is written back, so a replaced PHOTO_4 stays PHOTO_4 while its
    // other texts and attributes are renewed.
    OpBuildInfo(*this, mCandidateName, info, pairs);
    Vorn::FieldPacket request;
    blobs->EncodeUpdateBlobInfo(request, mCandidateId, true, nullptr, 0, info);
    Send(kInfo, request, kListTimeoutMs);
}

void IUploadable::Cancel()
{
    Vorn::BlobService* blobs = OpBlobs();
    Vorn::TransactorImpl* transactor = blobs != nullptr ? blobs->GetTransactor() : nullptr;
    for (uint32_t& tid : mTids) {
        if (tid != 0 && transactor != nullptr)
            transactor->Cancel(tid);
        tid = 0;
    }
}

// ---- the photo ----

void OnlinePhoto::SetStateSink(StateSink sink) { gPhotoSink = sink; }

void OnlinePhoto::SetCar(int32_t carHandle)
{
    uint32_t displayNameKey = 0;
    CarFigures figures;
    FEPlayerCarDB* cars = GetPlayerCarDB();
    // An unknown handle leaves the key and all figures at 0, and they are still written, replacing
    // those of the previous car.
    if (const FECarRecord* record = cars != nullptr ? cars->GetCarRecord(carHandle) : nullptr) {
        displayNameKey = CarDisplayNameKey(*record);
        // The statistics the garage shows: the car's corrected performance, whose measured values
        // are the times to 60 and to 100 mph, the stopping time from 60 mph, the top speed, the
        // peak torque and its engine speed, and the peak power.
        DALVehicleCommands::GetCarStats stats(record->vehicleKey);
        DALManager::Get().ExecuteCommand(&stats, -1);
        figures.mph0To60 = stats.stat6;
        // The numbering does not follow CarFigures: stat7 is the stop from 60 mph and stat8 the
        // run to 100.
        figures.mph0To100 = stats.stat8;
        figures.mph60To0 = stats.stat7;
        figures.topSpeed = stats.topSpeed;
        figures.power = stats.stat0;
        figures.torque = stats.stat2;
        figures.torqueRpm = stats.stat3;
    }
    SetCarFigures(displayNameKey, figures);
}

void OnlinePhoto::SetCarFigures(uint32_t displayNameKey, const CarFigures& figures)
{
    mAttributes.clear();
    // A whole number ("%u" of the value's whole part); negative or not-a-number values as 0.
    const auto whole = [](float value) -> unsigned {
        // Comparisons with not-a-number are false, which gives 0. The upper bound is the largest
        // float below 2^32; converting a value beyond the range of unsigned would be undefined.
        // 187.9 gives 187.
        return value > 0.0f && value < 4294967040.0f ? unsigned(value) : 0u;
    };
    const auto real = [](float value) {
        char text[32];
        // Beyond any car's figure (or no number at all): 0, so the text fits its record.
        std::snprintf(text, sizeof(text), "%f", std::fabs(value) < 1.0e9f ? double(value) : 0.0);
        return std::string(text);
    };
    // The key is written whole ("%u" of the 32-bit value): a real would round 268435457 to
    // 268435456 and name another car.
    mAttributes.emplace_back("VModel", std::to_string(displayNameKey));
    mAttributes.emplace_back("VMPH0To60", real(figures.mph0To60));
    mAttributes.emplace_back("VMPH0To100", real(figures.mph0To100));
    mAttributes.emplace_back("VMPH60To0", real(figures.mph60To0));
    mAttributes.emplace_back("VTopSpeed", std::to_string(whole(figures.topSpeed)));
    // A torque of 400 at 5000 rpm is written as 400.000000@5000.
    mAttributes.emplace_back("VTorque", real(figures.torque) + "@" + std::to_string(whole(figures.torqueRpm)));
    mAttributes.emplace_back("VBHP", std::to_string(whole(figures.power)));
    // Each value fits its record's 32 characters.
    for (auto& attribute : mAttributes)
        if (attribute.second.size() > 31)
            attribute.second.resize(31);
}

void OnlinePhoto::OnUploaded(int64_t)
{
    mData.clear();
    if (gPhotoSink != nullptr)
        gPhotoSink(kSucceeded);
    SendTelemetryEvent(8, 21, "%s", "");
    MarkAchievementEarned(19); // ACH_PHOTO
    if (AchievementManager* achievements = GetAchievementManager())
        achievements->RequestSync();
}

void OnlinePhoto::OnFailed(int32_t code)
{
    // A cancelled request is not reported as a failure: the picture is kept and the sink hears
    // nothing.
    if (code == kCancelled)
        return;
    mData.clear();
    if (gPhotoSink != nullptr)
        gPhotoSink(kFailed);
}

void OnlinePhoto::OnStorageFull()
{
    // The picture is kept here, since ReplaceOldest sends it if the player agrees.
    if (gPhotoSink != nullptr)
        gPhotoSink(kStorageFull);
}

OnlinePhoto& GetOnlinePhoto() { return gOnlinePhoto; }

bool UploadOnlinePhoto(const std::vector<uint8_t>& jpeg)
{
    // Nothing is sent without a picture or without the blob service (not logged in).
    if (jpeg.empty() || OpBlobs() == nullptr)
        return false;
    // The attributes are read only when the record is built, after the list reply, so SetCar must
    // have run by then; otherwise the photo goes out with the figures of an earlier car or with
    // none.
    gOnlinePhoto.SetPicture(jpeg);
    gOnlinePhoto.Upload();
    // True means only that the upload was handed over; its outcome comes through the state sink.
    return true;
}
