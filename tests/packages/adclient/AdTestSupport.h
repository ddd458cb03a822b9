#pragma once
// Shared helpers of the ad client's tests: a recording request owner, feeding a response into a
// request as the network would, and a session key installed for a test's scope.
#include "packages/adclient/RequestObject.h"
#include "packages/adclient/VastaProcess.h"

#include <cstring>
#include <string>
#include <vector>

namespace adtest {

class RecordingOwner : public VastaAdClient3::CRequestBuilder {
public:
    RecordingOwner() : CRequestBuilder("RecordingOwner") {}
    void OnRequestComplete(VastaAdClient3::CRequestObject* request) override
    {
        completed.push_back(request->Type());
        if (keepCompleted)
            kept.push_back(request);
        else
            ReleaseRequest(request);
    }
    void OnRequestFailed(VastaAdClient3::CRequestObject* request, uint32_t code) override
    {
        failed.push_back(code);
        ReleaseRequest(request);
    }
    std::vector<uint32_t> completed, failed;
    bool keepCompleted = false;
    std::vector<VastaAdClient3::CRequestObject*> kept;
};

// Puts the bytes into the request as its received response.
inline void Receive(VastaAdClient3::CRequestObject& request, const std::string& bytes)
{
    request.SetStatus(VastaAdClient3::RequestStatus::kReceiving);
    request.ResetDataBuffer();
    if (!bytes.empty())
        request.Append(bytes.data(), uint32_t(bytes.size()));
}

struct SessionKeyScope {
    explicit SessionKeyScope(const char* key)
    {
        std::snprintf(VastaAdClient3::Process().sessionKey, sizeof VastaAdClient3::Process().sessionKey, "%s", key);
    }
    ~SessionKeyScope() { VastaAdClient3::Process().sessionKey[0] = '\0'; }
};

struct RequestManagerScope {
    RequestManagerScope() { VastaAdClient3::CRequestManager::Create(); }
    ~RequestManagerScope() { VastaAdClient3::CRequestManager::Destroy(); }
};

} // namespace adtest
