#pragma once
// Shared by the UI-host and loading tests: a content root in a fresh folder holding the demo's
// front-end files (written by the front-end content writers), and a host made on it that is
// destroyed at the end.
#include "demo/DemoFrontEnd.h"
#include "game/core/file/bFile.h"
#include "game/frontend/framework/MoxManager.h"
#include "tests/packages/zt/filesys/FileSystemFixture.h"

#include <string>

class FrameworkHostRoot : public fstest::DiskRoot {
protected:
    void SetUp() override
    {
        DiskRoot::SetUp();
        bFlushHandleCache();
    }
    void TearDown() override
    {
        MoxManager::Destroy();
        bWaitForReads(nullptr);
        bFlushHandleCache();
        DiskRoot::TearDown();
    }
    // Writes a file named as the game names it ("FRONTEND\\UI\\ROOT.BIG").
    void WriteGameFile(const std::string& gamePath, const std::vector<uint8_t>& bytes)
    {
        std::string relative = gamePath;
        for (char& c : relative)
            if (c == '\\')
                c = '/';
        Write(relative, bytes);
    }
    void WriteDemoFrontEnd()
    {
        for (const nrtools::DemoFile& f : nrtools::DemoFrontEndFiles())
            WriteGameFile(f.path, f.bytes);
    }
    // Makes the host and updates it until it is ready (at most `frames` updates).
    MoxManager* StartHost(int frames = 20, const char* root = MoxManager::kRootMovie)
    {
        MoxManager* host = MoxManager::Create(root);
        if (host == nullptr)
            return nullptr;
        host->SetFixedFrameTime(1.0f / 30.0f);
        for (int i = 0; i < frames && !host->IsReady(); ++i)
            host->Update();
        return host;
    }
    std::string Variable(const char* path)
    {
        char out[256];
        MoxManager::Get()->GetVariable(path, out, sizeof out);
        return out;
    }
};
