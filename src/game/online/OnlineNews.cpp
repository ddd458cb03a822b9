/*
 * Fetches one text file over HTTP and keeps it as a narrow string for the news screen. Create
 * replaces the single global instance and calls Request; the completion comes back through
 * OnReplyFor to OnReply, which decodes the received bytes and tells the listener once. A request
 * carries the instance's serial number instead of its pointer, so a reply meant for a replaced
 * instance finds no match and is dropped. ClientStopped zeroes the transaction id, which leaves
 * the destructor nothing to cancel.
 */
#include "game/online/OnlineNews.h"
#include "game/online/OnlineHub.h"

#include "game/online/ConnectionSys.h"
#include "game/online/OnlineFrontEndHooks.h"
#include "game/online/OnlineVornClient.h"
#include "packages/vorn/files/HttpFileService.h"
#include "packages/vorn/packet/FieldPacket.h"
#include "packages/vorn/transport/Library.h"
#include "packages/vorn/transport/ServiceHubImpl.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

OnlineNews* gOnlineNews = nullptr;
uint32_t gOnlineNewsSerial = 0;
int gOnlineNewsRequests = 0;
std::string gOnlineNewsBase = OnlineNews::kDefaultBaseAddress;

Vorn::HttpFileService* OnFileService() { return OnlineHubService<Vorn::HttpFileService>(Vorn::ServiceHubImpl::kHttpFileSlot); }

// UTF-8 into code points (at most `capacity`); a malformed or cut sequence gives U+FFFD.
size_t OnDecodeUtf8(const unsigned char* s, size_t length, char32_t* out, size_t capacity)
{
    size_t n = 0;
    size_t i = 0;
    while (i < length && n < capacity) {
        const unsigned char c = s[i];
        int extra = 0;
        char32_t cp = 0;
        // The lead byte's high bits give the number of continuation bytes and its low bits start
        // the code point: E2 82 AC starts with 0x02, grows to 0x82 and ends as U+20AC.
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07;
        } else {
            out[n++] = 0xFFFD;
            ++i;
            continue;
        }
        ++i;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++i) {
            // The byte that breaks a sequence is not consumed, so the outer loop reads it again as
            // a lead byte: C3 41 gives U+FFFD and then 'A'.
            if (i >= length || (s[i] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (s[i] & 0x3F);
        }
        out[n++] = ok ? cp : 0xFFFD;
    }
    return n;
}

} // namespace

void OnlineNews::SetBaseAddress(const char* address)
{
    // Of the 255 characters FormatAddress can hold, 200 for the folder and 8 fixed ones leave 47
    // for the region name and the language code.
    gOnlineNewsBase = address != nullptr ? std::string(address).substr(0, 200) : kDefaultBaseAddress;
}

void OnlineNews::FormatAddress(char (&out)[256])
{
    std::snprintf(out, sizeof out, "%s%s_%s_%s.txt", gOnlineNewsBase.c_str(), OnlineRegionName(),
                  OnlineFrontEndHooks::Get().LanguageCode(), "PC");
}

OnlineNews* OnlineNews::Create()
{
    Destroy();
    gOnlineNews = new OnlineNews();
    // The number must be set before Request, which sends it along as the completion's data.
    gOnlineNews->mSerial = ++gOnlineNewsSerial;
    gOnlineNews->Request();
    return gOnlineNews;
}

void OnlineNews::Destroy()
{
    delete gOnlineNews;
    gOnlineNews = nullptr;
}

OnlineNews* OnlineNews::Get() { return gOnlineNews; }

void OnlineNews::ClientStopped()
{
    if (gOnlineNews != nullptr) {
        gOnlineNews->mTid = 0;
        gOnlineNews->mPending = false;
    }
}
int OnlineNews::Requests() { return gOnlineNewsRequests; }

OnlineNews::~OnlineNews()
{
    // The download into this text stops here.
    if (mTid != 0)
        if (Vorn::HttpFileService* files = OnFileService())
            files->GetEngine()->Cancel(mTid);
}

void OnlineNews::SetListener(IOnlineNewsListener* listener)
{
    if (gOnlineNews == nullptr) {
        if (listener != nullptr)
            listener->OnNoNews();
        return;
    }
    gOnlineNews->mListener = listener;
}

void OnlineNews::ClearListener()
{
    if (gOnlineNews != nullptr)
        gOnlineNews->mListener = nullptr;
}

void OnlineNews::Request()
{
    if (!IsOnlineLoggedIn())
        return;
    Vorn::HttpFileService* files = OnFileService();
    if (files == nullptr)
        return;
    char address[256];
    FormatAddress(address);
    Vorn::FieldPacket packet(512);
    // The download is read from this buffer after Request has returned, so it belongs to the
    // instance and not to the stack.
    if (!mReceive)
        mReceive = std::make_unique<char[]>(kReceiveSize);
    files->GetFile(packet, address, 1, mReceive.get(), kReceiveSize);
    if (packet.HasError())
        return;
    ++gOnlineNewsRequests;
    mPending = true;
    const int r = files->GetEngine()->Nonblock(packet, &OnlineNews::OnReplyFor,
                                               reinterpret_cast<void*>(uintptr_t(mSerial)), kTimeoutMs);
    mTid = r == 0 ? packet.Tid() : 0;
}

void OnlineNews::OnReplyFor(Vorn::FieldPacket* reply, void* data, int)
{
    if (gOnlineNews != nullptr && uintptr_t(gOnlineNews->mSerial) == reinterpret_cast<uintptr_t>(data))
        gOnlineNews->OnReply(reply);
}

void OnlineNews::OnReply(Vorn::FieldPacket* reply)
{
    mTid = 0;
    mPending = false;
    if (reply == nullptr || reply->Error() != 0)
        return;
    const Vorn::HttpFileReply result(*reply);
    // A negative size counts as empty and a size above the buffer is cut to it, so the decoder
    // stays within mReceive.
    size_t length = result.size > 0 ? size_t(result.size) : 0;
    if (length > size_t(kReceiveSize) || !mReceive)
        length = mReceive ? size_t(kReceiveSize) : 0;
    // At most 1023 characters: the text keeps its terminator.
    char32_t wide[kTextSize - 1];
    const size_t count =
        OnDecodeUtf8(reinterpret_cast<const unsigned char*>(mReceive.get()), length, wide, kTextSize - 1);
    OnlineFrontEndHooks::Get().WideToNarrow(wide, count, mText, kTextSize);
    mReady = true;
    if (IOnlineNewsListener* listener = mListener) {
        // Cleared before the call, so a listener set from within OnNewsReady stays registered.
        mListener = nullptr;
        listener->OnNewsReady();
    }
}
