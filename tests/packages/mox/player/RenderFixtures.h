#pragma once
// Fixtures for the render side: the runtime's memory with a transform stack and render lists, a
// small display tree the render walk reaches through its queries, characters made in the test
// (shapes with geometry whose host units are small numbers), and a host that logs draws with
// the level, mask level and pass they were given.
#include "packages/mox/MoxTestRuntime.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxLoad.h"
#include "packages/mox/player/MoxRenderItem.h"
#include "packages/mox/player/MoxRenderList.h"
#include "packages/mox/player/MoxRenderTree.h"
#include "packages/mox/player/MoxRenderable.h"
#include "packages/mox/player/MoxRenderingContext.h"

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace moxtest {

// One instance of the fixture tree.
struct TreeNode {
    MoxRenderItem* item = nullptr; // counted
    TreeNode* parent = nullptr;
    TreeNode* first = nullptr;
    TreeNode* next = nullptr;
    TreeNode* previous = nullptr;
    TreeNode* mask = nullptr; // the clip masking this one

    MoxCIH* Handle() { return reinterpret_cast<MoxCIH*>(this); }
    static TreeNode* Of(const MoxCIH* h) { return reinterpret_cast<TreeNode*>(const_cast<MoxCIH*>(h)); }
};

class RenderScope {
public:
    explicit RenderScope(RecordingHost& host, bool withLists = true) : mHost(host), mMemory(host)
    {
        MoxTransformStack::Init(128);
        if (withLists)
            CreateRenderLists();
        sScope = this;
        MoxRenderTreeQueries q{};
        q.firstChild = [](const MoxCIH* h) { return Handle(TreeNode::Of(h)->first); };
        q.next = [](const MoxCIH* h) { return Handle(TreeNode::Of(h)->next); };
        q.previous = [](const MoxCIH* h) { return Handle(TreeNode::Of(h)->previous); };
        q.parent = [](const MoxCIH* h) { return Handle(TreeNode::Of(h)->parent); };
        q.item = [](const MoxCIH* h) { return TreeNode::Of(h)->item; };
        q.maskClip = [](const MoxCIH* h) { return Handle(TreeNode::Of(h)->mask); };
        q.renderRoot = []() { return sScope->mRoot ? sScope->mRoot->Handle() : nullptr; };
        MoxSetRenderTreeQueries(&q);
        gMoxFuncs.pfnDrawRenderingUnit = [](void* unit, const MoxDrawState* s) {
            sScope->draws.push_back(DrawLine("unit", reinterpret_cast<uintptr_t>(unit), s));
        };
        gMoxFuncs.pfnDrawString = [](void* string, const MoxDrawState* s) {
            sScope->draws.push_back(DrawLine("string", reinterpret_cast<uintptr_t>(string), s));
        };
    }
    ~RenderScope()
    {
        for (TreeNode& n : mNodes)
            if (n.item)
                n.item->Release();
        DestroyRenderLists();
        for (MoxCharacter& c : mCharacters) {
            if (c.eType != MoxCharacterType_Shape)
                continue;
            if (c.shape.pRenderUnit)
                c.shape.pRenderUnit->Release();
            c.SetAnimFile(nullptr); // shapes no item used still hold the file
        }
        if (mFile)
            mFile->Release();
        MoxSetRenderTreeQueries(nullptr);
        MoxSetTextFieldHooks(nullptr);
        MoxSetScriptMadeCharacters(nullptr, nullptr);
        MoxTransformStack::Shutdown();
        gMoxOptions = 0;
        sScope = nullptr;
        mHost.TakeCalls();
    }
    RenderScope(const RenderScope&) = delete;
    RenderScope& operator=(const RenderScope&) = delete;

    // A character of the given type; shapes draw host unit `unit`.
    MoxCharacter* Character(uint32_t type, uintptr_t unit = 0)
    {
        MoxCharacter& c = mCharacters.emplace_back();
        std::memset(static_cast<void*>(&c), 0, sizeof c);
        c.eType = type;
        if (type == MoxCharacterType_Shape) {
            c.shape.pRenderUnit = new MoxRenderableGeometry(reinterpret_cast<void*>(unit), nullptr);
            c.SetAnimFile(File());
        } else {
            c.m_nFlags = MoxCharacter::kMadeAtRunTime;
        }
        return &c;
    }

    // An instance under `parent` (a root when null), appended after its last sibling.
    TreeNode* Node(TreeNode* parent, MoxCharacter* character, int16_t depth, int16_t clipDepth = -1)
    {
        TreeNode& n = mNodes.emplace_back();
        n.item = MoxRenderItem::Make(character, gnCurrUpdateTick);
        n.item->AddRef();
        n.item->SetDepth(depth);
        n.item->SetClipDepth(clipDepth);
        n.parent = parent;
        TreeNode** link = parent ? &parent->first : &mRoot;
        TreeNode* previous = nullptr;
        while (*link) {
            previous = *link;
            link = &(*link)->next;
        }
        *link = &n;
        n.previous = previous;
        return &n;
    }
    TreeNode* Shape(TreeNode* parent, int16_t depth, uintptr_t unit, int16_t clipDepth = -1)
    {
        return Node(parent, Character(MoxCharacterType_Shape, unit), depth, clipDepth);
    }
    TreeNode* Sprite(TreeNode* parent, int16_t depth, int16_t clipDepth = -1)
    {
        return Node(parent, Character(MoxCharacterType_Sprite), depth, clipDepth);
    }
    TreeNode* Root() { return mRoot; }

    // One update's render pass into a fresh list; the list's dump.
    std::string Frame(uint32_t levelMask = ~0u)
    {
        EXPECT_TRUE(BeginFrameList());
        MoxRenderPass(levelMask);
        EndFrameList();
        return MoxDumpPublishedRenderList();
    }
    // The dump reduced to "unit level/mask-level/pass" per entry, for walk-order checks.
    std::string Order(uint32_t levelMask = ~0u)
    {
        EXPECT_TRUE(BeginFrameList());
        MoxRenderPass(levelMask);
        EndFrameList();
        std::string out;
        MoxRenderListManager* m = MoxGetRenderListManager();
        const MoxRenderList& list = m->GetList(m->GetPublishedIndex());
        for (uint32_t i = 0; i < list.GetSize(); ++i) {
            const MoxRenderEntry& e = list.GetEntry(i);
            auto* g = dynamic_cast<MoxRenderableGeometry*>(e.pRenderable);
            out += std::to_string(g ? reinterpret_cast<uintptr_t>(g->GetRenderUnit()) : 0) + " L" +
                   std::to_string(e.draw.nLevel) + " m" + std::to_string(e.draw.nMaskLevel) + " p" +
                   std::to_string(e.draw.nMaskPass) + "\n";
        }
        return out;
    }

    // The file the fixture's shapes draw from (made on first use).
    MoxFile* File()
    {
        if (!mFile)
            mFile = MoxFile::Create("fixture");
        return mFile;
    }
    std::vector<std::string> draws;

private:
    static MoxCIH* Handle(TreeNode* n) { return n ? n->Handle() : nullptr; }
    static std::string DrawLine(const char* what, uintptr_t id, const MoxDrawState* s)
    {
        return std::string(what) + " " + std::to_string(id) + " L" + std::to_string(s->nLevel) + " m" +
               std::to_string(s->nMaskLevel) + " p" + std::to_string(s->nMaskPass);
    }

    RecordingHost& mHost;
    MoxMemoryScope mMemory;
    std::deque<MoxCharacter> mCharacters;
    std::deque<TreeNode> mNodes;
    TreeNode* mRoot = nullptr;
    MoxFile* mFile = nullptr;
    static inline RenderScope* sScope = nullptr;
};

} // namespace moxtest
