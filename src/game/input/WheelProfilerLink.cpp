#include "game/input/WheelProfilerLink.h"

#include "host/FileVersion.h"
#include "host/Process.h"
#include "host/Registry.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace LumatecEZWheelWrapper {

namespace {

// What the window hook shares with the main thread.
struct Shared {
    std::mutex lock;
    std::map<uint32_t, ControllerProperties> received; // as the router reported them
    std::map<uint32_t, ControllerProperties> snapshot; // received, when the game was deactivated
    std::map<uint32_t, int> pending;                   // 1 while a request is unanswered
    bool refresh = true;
    bool activation = false;
    uint32_t requested = 0; // the product of the last request
};

Shared& State()
{
    static Shared s;
    return s;
}

std::atomic<WheelProfilerLink*> gHooked{nullptr};

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        out.push_back(uint8_t(v >> (8 * k)));
}

int32_t Get32(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

bool ComparesRotation(uint32_t product) { return product == 0xC29B || product == 0xC299 || product == 0xC298; }

// The "Profiler" value: the path of the vendor's profiler program.
bool ProfilerPath(std::string* path)
{
    host::registry::KeyHandle key = nullptr;
    if (host::registry::OpenKey(host::registry::Root::LocalMachine, kProfilerRegistryPath, false, &key) !=
        host::registry::kSuccess)
        return false;
    char buffer[260];
    uint32_t type = 0;
    uint32_t size = sizeof(buffer);
    const long r = host::registry::QueryValue(key, kProfilerRegistryValue, &type, buffer, &size);
    host::registry::CloseKey(key);
    if (r != host::registry::kSuccess || type != host::registry::kTypeString || size > sizeof(buffer))
        return false;
    path->assign(buffer, size);
    const size_t end = path->find('\0');
    if (end != std::string::npos)
        path->resize(end);
    return !path->empty();
}

} // namespace

ControllerProperties WheelProfilerLink::Defaults(const ProfilerVersion& version)
{
    return ControllerProperties{1, 100, 100, 100, 0, 100, version.AtLeast(5, 1) ? 0 : 1, 200, 0, 1};
}

WheelProfilerLink::WheelProfilerLink(host::Window* gameWindow) : mGameWindow(gameWindow)
{
    // A new link starts from a clean exchange: nothing received, the first request due.
    {
        Shared& s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        s.received.clear();
        s.snapshot.clear();
        s.pending.clear();
        s.refresh = true;
        s.activation = false;
        s.requested = 0;
    }
    ReadProfilerVersion(&mVersion);
    mBase = Defaults(mVersion);
    mDesired = mBase;
    mRouter = host::FindWindowByClass(kProfilerRouterClass);
    if (mRouter == nullptr && mVersion.AtLeast(5, 3)) {
        LaunchProfiler();
        mLaunched = true;
    }
    if (mGameWindow != nullptr) {
        gHooked.store(this);
        mPrevious = mGameWindow->SetProcedure(&WheelProfilerLink::WindowHook);
    }
}

WheelProfilerLink::~WheelProfilerLink()
{
    if (mGameWindow != nullptr)
        mGameWindow->SetProcedure(mPrevious);
    WheelProfilerLink* self = this;
    gHooked.compare_exchange_strong(self, nullptr);
}

intptr_t WheelProfilerLink::WindowHook(host::Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    WheelProfilerLink* self = gHooked.load();
    Shared& s = State();
    if (message == host::WM_ACTIVATEAPP) {
        std::lock_guard<std::mutex> guard(s.lock);
        if (wParam != 0)
            s.activation = true;
        else
            s.snapshot = s.received;
    } else if (message == host::WM_COPYDATA && lParam != 0) {
        const auto* data = reinterpret_cast<const host::CopyDataStruct*>(lParam);
        // A reply too short to hold the ten properties is ignored.
        if (data->dwData == kProfilerRequestProperties && data->cbData >= kProfilerRequestSize &&
            data->lpData != nullptr) {
            const auto* bytes = static_cast<const uint8_t*>(data->lpData);
            ControllerProperties block;
            for (int k = 0; k < kProfilerPropertyCount; ++k)
                block[size_t(k)] = Get32(bytes + 12 + 4 * k);
            std::lock_guard<std::mutex> guard(s.lock);
            s.received[s.requested] = block;
            s.pending[s.requested] = 0;
        }
    } else if (message == host::WM_DEVICECHANGE) {
        std::lock_guard<std::mutex> guard(s.lock);
        s.refresh = true;
    }
    host::WindowProcedure previous = self != nullptr ? self->mPrevious : nullptr;
    if (previous != nullptr)
        return previous(window, message, wParam, lParam);
    return window->DefaultProcedure(message, wParam, lParam);
}

bool WheelProfilerLink::SendBlock(host::Window* router, uintptr_t kind, uint32_t product,
                                  const ControllerProperties& block)
{
    std::vector<uint8_t> bytes;
    const bool apply = kind == kProfilerApplyProperties;
    Put32(bytes, apply ? kProfilerApplySize : kProfilerRequestSize);
    Put32(bytes, 2);
    Put32(bytes, product);
    if (apply)
        Put32(bytes, 0);
    for (int32_t v : block)
        Put32(bytes, uint32_t(v));
    host::CopyDataStruct data;
    data.dwData = kind;
    data.cbData = uint32_t(bytes.size());
    data.lpData = bytes.data();
    router->Send(host::WM_COPYDATA, reinterpret_cast<uintptr_t>(mGameWindow), reinterpret_cast<intptr_t>(&data));
    return true;
}

int32_t WheelProfilerLink::RequestProperties(uint32_t product)
{
    Shared& s = State();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        const auto p = s.pending.find(product);
        if (p != s.pending.end() && p->second != 0)
            return kProfilerAccessDenied;
        if (!mVersion.AtLeast(5, 3))
            return kProfilerNotImplemented;
        if (!s.refresh && s.received.count(product) != 0)
            return kProfilerOk;
    }
    host::Window* router = host::FindWindowByClass(kProfilerRouterClass);
    if (router == nullptr)
        return kProfilerFail;
    {
        // Marked before the send: the router may answer inside it.
        std::lock_guard<std::mutex> guard(s.lock);
        s.requested = product;
        s.pending[product] = 1;
        s.refresh = false;
    }
    SendBlock(router, kProfilerRequestProperties, product, mBase);
    return kProfilerOk;
}

void WheelProfilerLink::UpdateForProduct(uint32_t product)
{
    RequestProperties(product);
    Shared& s = State();
    ControllerProperties reported{};
    bool activation = false;
    bool hasSnapshot = false;
    ControllerProperties snapshot{};
    {
        std::lock_guard<std::mutex> guard(s.lock);
        const auto r = s.received.find(product);
        if (r != s.received.end())
            reported = r->second;
        activation = s.activation;
        const auto shot = s.snapshot.find(product);
        if (shot != s.snapshot.end()) {
            hasSnapshot = true;
            snapshot = shot->second;
        }
    }
    if (reported[9] != 0) {
        static constexpr int kCompared[] = {0, 1, 2, 3, 4, 6, 7};
        const int count = ComparesRotation(product) ? 7 : 6;
        bool differs = false;
        for (int k = 0; k < count; ++k)
            differs |= mDesired[size_t(kCompared[k])] != reported[size_t(kCompared[k])];
        if (differs) {
            host::Window* router = host::FindWindowByClass(kProfilerRouterClass);
            if (router == nullptr)
                return;
            SendBlock(router, kProfilerApplyProperties, product, mDesired);
            std::lock_guard<std::mutex> guard(s.lock);
            s.refresh = true;
            s.activation = false;
            return;
        }
    }
    if (activation) {
        {
            std::lock_guard<std::mutex> guard(s.lock);
            s.refresh = true;
        }
        if (hasSnapshot)
            SetProperties(product, snapshot);
        std::lock_guard<std::mutex> guard(s.lock);
        s.activation = false;
    }
}

int32_t WheelProfilerLink::SetProperties(uint32_t product, const ControllerProperties& p)
{
    (void)product; // one desired block serves every product
    auto flag = [](int32_t v) { return v == 0 || v == 1; };
    auto level = [](int32_t v) { return v >= 0 && v <= 150; };
    if (!flag(p[0]) || !flag(p[4]) || !flag(p[6]) || !level(p[1]) || !level(p[2]) || !level(p[3]) || !level(p[5]) ||
        p[7] < 40 || p[7] > 900)
        return kProfilerInvalidArgument;
    if (!mVersion.AtLeast(5, 3))
        return kProfilerFail;
    mDesired = p;
    return kProfilerOk;
}

void WheelProfilerLink::GetProperties(uint32_t product, ControllerProperties* out) const
{
    if (out == nullptr)
        return;
    Shared& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    const auto r = s.received.find(product);
    *out = r != s.received.end() ? r->second : mBase;
}

bool WheelProfilerLink::GetFileVersion(const char* path, uint16_t out[4])
{
    host::FileVersion v;
    if (!host::GetFileVersion(path, &v))
        return false;
    out[0] = uint16_t(v.mostSignificant >> 16);
    out[1] = uint16_t(v.mostSignificant);
    out[2] = uint16_t(v.leastSignificant >> 16);
    out[3] = uint16_t(v.leastSignificant);
    return true;
}

int32_t WheelProfilerLink::ReadProfilerVersion(ProfilerVersion* out)
{
    *out = ProfilerVersion{};
    std::string path;
    uint16_t v[4];
    if (!ProfilerPath(&path) || !GetFileVersion(path.c_str(), v))
        return kProfilerFail;
    out->major = v[0];
    out->minor = v[1];
    out->build = v[2];
    return kProfilerOk;
}

int32_t WheelProfilerLink::LaunchProfiler()
{
    // The program and its argument go as a vector: nothing in the path is read by a shell.
    std::string path;
    if (!ProfilerPath(&path))
        return kProfilerFail;
    return host::StartProcess({path, "/noui"}) ? kProfilerOk : kProfilerFail;
}

} // namespace LumatecEZWheelWrapper
