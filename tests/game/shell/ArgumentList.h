#pragma once
// A command line for the program's entry points: words kept alive with the argv array over them.
#include <string>
#include <vector>

namespace shelltest {

struct Args {
    std::vector<std::string> words;
    std::vector<char*> pointers;
    explicit Args(std::vector<std::string> w) : words(std::move(w))
    {
        for (std::string& word : words)
            pointers.push_back(word.data());
        pointers.push_back(nullptr);
    }
    int Count() const { return int(words.size()); }
    char** Values() { return pointers.data(); }
};

} // namespace shelltest
