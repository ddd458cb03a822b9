/*
 * Test scaffolding for the save back end: a game object that turns each callback into text, and a
 * fixture that owns a back end wired to it. SetUp installs the message texts, then empties a
 * directory named after the running test and hands it to the back end. A test starts an operation,
 * Run pumps Update and answers messages until the chain ends, and the test then compares the
 * recorded strings, entries and buffers. The text table is static and outlives a single test,
 * while the game and the back end belong to one fixture object.
 */
#pragma once
// A recording game for the save back end and a fresh save root per test.
#include "packages/savestorage/GameInterface.h"
#include "packages/savestorage/MessageFormat.h"
#include "packages/savestorage/PCBackEnd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace savetest {

namespace fs = std::filesystem;

// Keeps the low byte of each UTF-16 unit, which is exact for the ASCII texts of TestTexts. A null
// pointer gives an empty string.
inline std::string Narrow(const char16_t* s)
{
    std::string out;
    for (; s && *s; ++s) {
        out.push_back(char(*s));
    }
    return out;
}

// Message templates: text id k is "message k" (kind 9, 11 and 14 name the save), buttons are
// "button n".
inline const char16_t* TestTexts(int id, void*)
{
    // Static because the caller gets a pointer into these strings; a text is built on first use
    // and not changed afterwards, so the pointer stays valid.
    static std::u16string texts[64];
    if (id < 0 || id >= 64) {
        return nullptr;
    }
    if (texts[id].empty()) {
        // Ids 7 to 14 are messages and the others buttons: id 3 gives "button 3", and id 12 gives
        // "message 12" followed by a quoted %0.
        std::string s = (id >= 7 && id <= 14) ? "message " + std::to_string(id) : "button " + std::to_string(id);
        if (id == 9 || id == 11 || id == 12 || id == 14) {
            s += " \"%0\"";
        }
        texts[id] = std::u16string(s.begin(), s.end());
    }
    return texts[id].c_str();
}

struct RecordingGame : OstmcIface::IGameInterface {
    std::vector<std::string> calls;
    std::vector<std::string> messages;
    std::vector<Ostmc::EntryInfo> entries;
    std::vector<std::string> entryNames;
    uint32_t bootWords[4] = {0xDEAD, 0, 0, 0};
    int refuseBuffers = 0;
    int rawVerdict = 0;
    std::vector<uint8_t> buffer1;
    std::vector<uint8_t> buffer2;
    bool wantBlock1 = true;
    bool wantBlock2 = true;

    void ShowMessage(const char16_t* text, int buttonCount, const char16_t* const* buttons) override
    {
        // Text "message 7" with buttons 1 and 2 is stored as "message 7 [button 1,button 2]".
        std::string m = Narrow(text) + " [";
        for (int i = 0; i < buttonCount; ++i) {
            m += (i ? "," : "") + Narrow(buttons[i]);
        }
        messages.push_back(m + "]");
        calls.push_back("ShowMessage");
    }
    void HideMessage() override { calls.push_back("HideMessage"); }
    void OnBootCheckDone(const uint32_t words[4]) override
    {
        std::copy(words, words + 4, bootWords);
        calls.push_back("OnBootCheckDone");
    }
    void OnSaveDone(uint32_t) override { calls.push_back("OnSaveDone"); }
    int ProvideLoadBuffers(const char* name, uint32_t size1, uint32_t size2, void** b1, void** b2) override
    {
        calls.push_back("ProvideLoadBuffers " + std::string(name) + " " + std::to_string(size1) + " " +
                        std::to_string(size2));
        // A refusal returns before the buffers or the two out pointers are touched.
        if (refuseBuffers) {
            return 1;
        }
        // The members own the blocks, so the pointers handed out hold until the next call resizes
        // them. An unwanted block is still sized but reported as null.
        buffer1.assign(size1, 0);
        buffer2.assign(size2, 0);
        *b1 = wantBlock1 ? buffer1.data() : nullptr;
        *b2 = wantBlock2 ? buffer2.data() : nullptr;
        return 0;
    }
    int CheckRawData(const void*, size_t size) override
    {
        calls.push_back("CheckRawData " + std::to_string(size));
        return rawVerdict;
    }
    void OnLoadDone(uint32_t) override { calls.push_back("OnLoadDone"); }
    void OnDeleteDone(uint32_t) override { calls.push_back("OnDeleteDone"); }
    void OnFindStart() override { calls.push_back("OnFindStart"); }
    void OnEntryFound(const Ostmc::EntryInfo& e) override
    {
        entries.push_back(e);
        entryNames.emplace_back(e.name);
        // The name lives on as a string in entryNames at the same index; clearing the copied
        // pointer keeps tests from reading it after the callback. The caller's e is unchanged and
        // still usable below.
        entries.back().name = nullptr;
        calls.push_back("OnEntryFound " + std::string(e.name));
    }
    void OnFindDone(int code) override { calls.push_back("OnFindDone " + std::to_string(code)); }
    void OnStepFailed(int outcome, int code) override
    {
        calls.push_back("OnStepFailed " + std::to_string(outcome) + " " + std::to_string(code));
    }
    void OnSpaceInfo(const Ostmc::SpaceInfo& info) override
    {
        calls.push_back("OnSpaceInfo " + std::to_string(info.status));
    }
    void OnAutosaveResult(int outcome, int code, int value) override
    {
        calls.push_back("OnAutosaveResult " + std::to_string(outcome) + " " + std::to_string(code) + " " +
                        std::to_string(value));
    }
    bool Saw(const std::string& call) const
    {
        for (const auto& c : calls) {
            if (c == call) {
                return true;
            }
        }
        return false;
    }
};

inline fs::path FreshRoot(const char* name)
{
    const char* base = std::getenv("NIGHTRUN_TEST_TMP");
    // An empty variable counts as unset. Only the subdirectory called name is wiped, not the base.
    fs::path root = base && base[0] ? fs::path(base) : fs::temp_directory_path() / "nightrun-savestorage";
    root /= name;
    fs::remove_all(root);
    fs::create_directories(root);
    return root;
}

inline std::vector<uint8_t> ReadFile(const fs::path& path)
{
    // A file that cannot be opened reads as empty, so existence needs its own check.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class SaveStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        Ostmc::SetTextCallback(&TestTexts, nullptr);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = FreshRoot((std::string(info->test_suite_name()) + "." + info->name()).c_str());
        ASSERT_TRUE(backEnd.SetRoot(root.c_str()));
    }

    // Runs Update, answering every message with `answer`, until the chain ends.
    void Run(int answer = 1, int limit = 100)
    {
        // A message raised by Update is answered in the same round; a chain that outlasts limit
        // rounds fails the assertion below.
        for (int i = 0; i < limit && backEnd.ChainActive(); ++i) {
            backEnd.Update();
            if (backEnd.WaitingForAnswer()) {
                backEnd.Answer(answer);
            }
        }
        ASSERT_FALSE(backEnd.ChainActive());
    }

    fs::path root;
    RecordingGame game;
    // Declared after game, whose address it takes, so it is built later and destroyed earlier.
    Ostmc::PCBackEnd backEnd{&game};
};

} // namespace savetest
