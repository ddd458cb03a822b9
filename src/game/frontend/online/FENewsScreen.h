#pragma once
// The news screen (23, "NewsScreen") and its flow: shows the news text the online services fetched
// at login ("GetNews" gives its title and body), logging in first when needed.
#include "game/frontend/public/FEStateManager.h"
#include "game/frontend/framework/MoxMenuScreen.h"
#include "game/online/OnlineNews.h"

#include <cstdint>
#include <string>

namespace FE {

// The news text's title (between "<h>" and "</h>") and content (between "<b>" and "</b>"), each
// after a "^". When either pair is missing the content is the whole text and the title empty.
struct NewsParts {
    std::string title;
    std::string content;
};
NewsParts SplitNews(const char* text);

void RegisterNewsScreen();

class FENewsScreen final : public MoxMenuScreen {
public:
    static constexpr int32_t kScreenId = 23;
    FENewsScreen(int32_t screenId, const char* movieName);
    ~FENewsScreen() override;
    static FENewsScreen* Get();
    void RegisterScreenCommands() override;
};

// States: 0 reading, 1 login child, 2 messenger overlay.
class FENewsScreenStateManager final : public FEStateManager, public IOnlineNewsListener {
public:
    explicit FENewsScreenStateManager(int32_t type);
    ~FENewsScreenStateManager() override;

    void Start() override;
    void OnChildExited(int32_t exitCode) override;
    void OnScreenConstructed(int32_t screenId) override;
    void OnPadBack() override { Leave(); }
    void OnPadButton3() override;
    bool HandleMessage(int32_t message) override { return message == 3; }

    void OnNewsReady() override;
    void OnNoNews() override {}

    bool NewsReceived() const { return mNewsReceived; }

private:
    void Leave();
    bool mNewsReceived = false;
    bool mListening = false;
};

FEStateManager* CreateNewsScreenStateManager(int32_t type);

} // namespace FE
