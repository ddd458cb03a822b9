#pragma once
// The news text fetched after every login from the publisher's news server through the client's
// HTTP file service and kept for the news screen: "<base>%s_%s_PC.txt" of the build region and
// the current language's code, at most 1023 characters, decoded from UTF-8 into the front end's
// narrow character set (a longer text is cut). Each login makes a new instance (and a new request).
#include <cstdint>
#include <memory>

namespace Vorn {
class FieldPacket;
}

class IOnlineNewsListener {
public:
    virtual ~IOnlineNewsListener() = default;
    virtual void OnNewsReady() = 0;
    virtual void OnNoNews() = 0;
};

class OnlineNews {
public:
    static constexpr int kTextSize = 1024;
    static constexpr uint32_t kTimeoutMs = 10000;
    // The download's own buffer: a file up to this size is taken and cut to the text; a longer one
    // is refused by the file service (no news).
    static constexpr int kReceiveSize = 16384;
    // The news server's folder (a setting; this is its default).
    static constexpr const char* kDefaultBaseAddress = "http://news.nightrun.invalid/editorial/SKD/2009/news/";

    // A new instance, requested at once (the previous one goes, its request cancelled).
    static OnlineNews* Create();
    static void Destroy();
    static OnlineNews* Get();
    // Without an instance the listener hears at once that there is no news.
    static void SetListener(IOnlineNewsListener* listener);
    static void ClearListener();
    // The news folder's address (null restores the default); at most 200 characters are kept.
    static void SetBaseAddress(const char* address);
    // The client is going away with its downloads: nothing of this instance is left to cancel.
    static void ClientStopped();
    // The file's whole address.
    static void FormatAddress(char (&out)[256]);

    ~OnlineNews();
    OnlineNews(const OnlineNews&) = delete;
    OnlineNews& operator=(const OnlineNews&) = delete;

    // Only while logged in.
    void Request();
    const char* Text() const { return mText; }
    bool IsReady() const { return mReady; }
    bool IsRequested() const { return mTid != 0 || mPending; }
    // Instances made so far (each login makes one).
    static int Requests();

    void OnReply(Vorn::FieldPacket* reply);

private:
    OnlineNews() = default;
    // The answer reaches the instance that asked, by its number (an older one may be gone).
    static void OnReplyFor(Vorn::FieldPacket* reply, void* data, int length);
    uint32_t mSerial = 0;
    char mText[kTextSize] = {};
    std::unique_ptr<char[]> mReceive;
    bool mReady = false;
    uint32_t mTid = 0;
    bool mPending = false;
    IOnlineNewsListener* mListener = nullptr;
};
