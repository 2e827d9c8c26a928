// Every stage title the stand-in port's scripts send has a Spanish row, so
// the task screen can be shown in Spanish on the demo port. The titles are
// read from the scripts' sources: pct.stage("id", "Title").
#include "fixtures/test_files.h"
#include "i18n/i18n.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

std::set<std::string> stageTitles() {
    std::set<std::string> titles;
    for (const auto& entry : fs::directory_iterator(fs::path(HBT_PORT_SOURCE_DIR) / "tools")) {
        if (entry.path().extension() != ".py") continue;
        const std::string text = testfiles::readText(entry.path());
        const std::string call = "pct.stage(\"";
        for (std::size_t at = text.find(call); at != std::string::npos;
             at = text.find(call, at + 1)) {
            const std::size_t open = text.find("\", \"", at + call.size());
            if (open == std::string::npos) continue;
            const std::size_t close = text.find('"', open + 4);
            if (close == std::string::npos) continue;
            titles.insert(text.substr(open + 4, close - open - 4));
        }
    }
    return titles;
}

TEST(StageTitles, EveryStandInStageTitleHasASpanishRow) {
    const std::set<std::string> titles = stageTitles();
    ASSERT_GT(titles.size(), 20u);
    ASSERT_EQ(titles.count("Linking and optimising the game (ThinLTO)"), 1u);
    i18n::setLanguage(i18n::Spanish);
    for (const std::string& title : titles) EXPECT_NE(i18n::translate(title), title) << title;
    i18n::setLanguage(i18n::English);
}

}  // namespace
