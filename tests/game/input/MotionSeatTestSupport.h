/*
 * Lets seat code look for its library without a real disk or loader. The callbacks in kFakeAccess
 * capture nothing, so they reach the running test's script through gFake and gExportedHandler,
 * which FakeSeatScope sets. The signature check notes paths in verified and the loader notes them
 * in loaded, while the exported handler writes what it is asked to do into log and posts. Tests
 * can compare those lists afterwards, so the order of the entries carries meaning.
 */
#pragma once
// A fake platform for the motion seat: files with signers, libraries that load or not, and one
// recording event handler exported as "GetEventHandler". FakeSeatScope installs it (and an
// expected signer) and puts the defaults back, closing the seat and the connection.
#include "game/input/MotionSeat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace seattest {

// ---- a fake platform: files with signers, libraries that load or not, one recording handler ----

struct FakeFile {
    host::SignatureCheck check = host::SignatureCheck::kAccepted;
    std::string signer = "Motion Seat Vendor Signing Ltd";
    enum Load { kLoads, kMissingModule, kFails } load = kLoads;
    bool hasExport = true;
};

struct Handler;
struct Fake {
    std::map<std::string, FakeFile> files;
    std::string commonFolder = "/all/users";
    bool commonReadable = true;
    std::string module = "/games/nightrun/bin/nightrun";
    bool moduleReadable = true;
    std::vector<std::string> verified;
    std::vector<std::string> loaded;
    int unloads = 0;
    Handler* handler = nullptr;
};
inline Fake* gFake = nullptr;

// The handler records every operation; its answers can be set per operation.
struct Handler : kinet::IEventHandler {
    int Open(const char* game, int32_t build, const char* api) override
    {
        log.push_back(std::string("open ") + game + " " + std::to_string(build) + " " + api);
        return openResult;
    }
    int Close() override { return Note("close"); }
    int Start() override { return Note("start"); }
    int Stop() override { return Note("stop"); }
    int Engage() override { return Note("engage"); }
    int Disengage() override { return Note("disengage"); }
    int Reset() override { return Note("reset"); }
    int Register(const kinet::OutputRegistration* r) override
    {
        // One string holds the whole layout: after id, kind and count comes a type/field/offset
        // group per field, so a count of 2 ends in two groups.
        std::string text = "register " + std::to_string(r->id) + " " + std::to_string(r->kind) + " " +
                           std::to_string(r->count);
        for (int i = 0; i < r->count; ++i)
            text += " " + std::to_string(r->fields[i].type) + "/" + std::to_string(r->fields[i].field) + "/" +
                    std::to_string(r->fields[i].offset);
        log.push_back(text);
        return 0;
    }
    int Post(const kinet::PostRecord* p) override
    {
        log.push_back("post " + std::to_string(p->id) + " " + std::to_string(p->size));
        // The bytes are copied with their explicit size, so a post can be compared after the
        // caller reuses its record, and zero bytes inside it survive.
        posts.push_back({p->id, std::string(static_cast<const char*>(p->data ? p->data : ""), p->size)});
        return 0;
    }
    int Note(const char* what)
    {
        log.push_back(what);
        return 0;
    }
    // Returned by Open after the call is logged; the other operations answer 0.
    int openResult = 0;
    std::vector<std::string> log;
    std::vector<std::pair<uint32_t, std::string>> posts;
};

inline Handler* gExportedHandler = nullptr;
inline kinet::IEventHandler* GetEventHandler() { return gExportedHandler; }

// Its address alone matters: it is the handle of a library that has the export.
inline int gLibraryToken;

inline const kinet::LibraryAccess kFakeAccess{
    [](const std::string& path, int, std::string* signer) {
        // Noted before the lookup, so a candidate that does not exist still shows up in verified.
        gFake->verified.push_back(path);
        auto it = gFake->files.find(path);
        if (it == gFake->files.end())
            return host::SignatureCheck::kNotFound;
        *signer = it->second.signer;
        return it->second.check;
    },
    [](const std::string& path, int, bool* missingModule) -> void* {
        // An unlisted path makes at() throw, unlike the signature check above, which answers
        // kNotFound for it.
        const FakeFile& f = gFake->files.at(path);
        *missingModule = f.load == FakeFile::kMissingModule;
        if (f.load != FakeFile::kLoads)
            return nullptr;
        gFake->loaded.push_back(path);
        // Without the export the handle is still non-null but differs from the token, so the load
        // succeeds and the symbol lookup then returns null.
        return f.hasExport ? static_cast<void*>(&gLibraryToken) : static_cast<void*>(&gFake);
    },
    [](void* library, const char* name) -> void* {
        if (library != &gLibraryToken || std::strcmp(name, "GetEventHandler") != 0)
            return nullptr;
        return reinterpret_cast<void*>(&GetEventHandler);
    },
    [](void*) {
        ++gFake->unloads;
        return true;
    },
    [](std::string* out) {
        *out = gFake->commonFolder;
        return gFake->commonReadable;
    },
    [](std::string* out) {
        *out = gFake->module;
        return gFake->moduleReadable;
    },
    // Fake files are never opened for real: every candidate gets the same token.
    [](const std::string&) { return 7; },
    [](int) {},
};

// These paths build on the default commonFolder and module of Fake; a test that changes either
// needs paths of its own.
inline constexpr const char* kPerGame = "/all/users/KINET/Gaming/LiveMotion/SkardaNightrun/kntLive32.dll";
inline constexpr const char* kKinet = "/games/nightrun/bin/KINET/kntLive32.dll";
inline constexpr const char* kMotion = "/games/nightrun/bin/Motion/kntLive32.dll";
inline constexpr const char* kBeside = "/games/nightrun/bin/kntLive32.dll";

// Installs the fake with `handler` as the exported handler and a library beside the executable.
class FakeSeatScope {
public:
    // Both pointers are borrowed, so the fake and the handler must outlive the scope. The old
    // signer is read before it is replaced.
    FakeSeatScope(Fake* fake, Handler* handler)
    {
        gFake = fake;
        gExportedHandler = handler;
        kinet::SetLibraryAccess(&kFakeAccess);
        mPreviousSigner = kinet::GetExpectedSignerName();
        kinet::SetExpectedSignerName("MOTION SEAT VENDOR SIGNING");
    }
    ~FakeSeatScope()
    {
        // Shutting down may still call the handler or the library table, so the globals are
        // cleared last.
        if (kinet::KinetMotion::Find() != nullptr)
            kinet::KinetMotion::Shutdown();
        MotionSeatClose();
        kinet::SetLibraryAccess(nullptr);
        kinet::SetExpectedSignerName(mPreviousSigner);
        gFake = nullptr;
        gExportedHandler = nullptr;
    }
    FakeSeatScope(const FakeSeatScope&) = delete;
    FakeSeatScope& operator=(const FakeSeatScope&) = delete;

private:
    std::string mPreviousSigner;
};

} // namespace seattest
