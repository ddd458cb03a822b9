#pragma once
// The host's side of movie file loading for tests: movies by name, written with the movie-image
// writer, answered inside pfnLoadAnimation or later; host calls are logged.
#include "packages/mox/player/MovieFixtures.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxLoad.h"

#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace moxtest {

class MovieHost {
public:
    MovieHost()
    {
        sCurrent = this;
        gMoxFuncs.pfnLoadAnimation = [](const char* name, MoxFile* file) { sCurrent->Requested(name, file); };
        gMoxFuncs.pfnFreeAnimation = [](uintptr_t h) { sCurrent->log.push_back("FreeAnimation " + std::to_string(h)); };
        gMoxFuncs.pfnFreeConstantTable = [](void*) { sCurrent->log.push_back("FreeConstantTable"); };
    }
    ~MovieHost() { sCurrent = nullptr; }

    void Add(const std::string& name, const MovieDescription& d) { movies[name] = nrtools::WriteMovieImage(d); }

    void Requested(const char* name, MoxFile* file)
    {
        log.push_back(std::string("LoadAnimation ") + name);
        if (answerAtOnce)
            Answer(name, file);
        else
            waiting.push_back({name, file});
    }
    bool Answer(const std::string& name, MoxFile* file)
    {
        auto it = movies.find(name);
        if (it == movies.end())
            return MoxSetFileData(file, nullptr, 0, nullptr, 0, 0);
        const nrtools::MovieImage* m = &it->second;
        if (freshBytesPerAnswer) {
            // Every request gets bytes of its own, as a host loading the movie again does (the
            // fix-up works on the bytes in place).
            answered.push_back(it->second);
            m = &answered.back();
        }
        return MoxSetFileData(file, m->image.data(), m->image.size(), m->constants.data(), m->constants.size(),
                              HandleOf(name));
    }
    void AnswerAll()
    {
        auto pending = std::move(waiting);
        waiting.clear();
        for (auto& [name, file] : pending)
            Answer(name, file);
    }
    uintptr_t HandleOf(const std::string& name) { return 100 + std::hash<std::string>{}(name) % 1000; }

    bool answerAtOnce = false;
    bool freshBytesPerAnswer = false;
    std::list<nrtools::MovieImage> answered;
    std::map<std::string, nrtools::MovieImage> movies;
    std::vector<std::pair<std::string, MoxFile*>> waiting;
    std::vector<std::string> log;
    static inline MovieHost* sCurrent = nullptr;
};

} // namespace moxtest
