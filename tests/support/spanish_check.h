// The Spanish check shared by the tests of composed texts: HBT_I18N_DUMP
// points at a file in a private folder before any test runs, the language
// is Spanish, and expectSpanish fails for a text the catalogue missed, or
// any part of one, or for a path of the test folder that came out changed.
// The folder (base()) holds " saves" and "  ·  " so that a path that reached
// a template of its own would show as half Spanish. Include it in one file
// of a test program.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "i18n/i18n.h"

namespace spanishcheck {

namespace fs = std::filesystem;

inline fs::path root() {
    static const fs::path path = [] {
        std::string tmpl = (fs::temp_directory_path() / "hbt-es-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
        return fs::path(tmpl);
    }();
    return path;
}

inline fs::path dumpFile() {
    return root() / "missing.txt";
}

// The dump path is read once per process, on the first lookup: set it
// before any test runs.
class DumpEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ::setenv("HBT_I18N_DUMP", dumpFile().c_str(), 1);
        ::setenv("HOME", root().c_str(), 1);
        i18n::setLanguage(i18n::Spanish);
    }
    void TearDown() override {
        i18n::setLanguage(i18n::English);
        std::error_code ec;
        fs::remove_all(root(), ec);
    }
};

inline ::testing::Environment* const dumpEnvironment =
    ::testing::AddGlobalTestEnvironment(new DumpEnvironment);

inline std::string dumped() {
    std::ifstream in(dumpFile());
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Translates `text` and fails when the catalogue missed it or any part of it,
// or when a folder of the test came out changed.
inline void expectSpanish(const std::string& text, const char* where) {
    SCOPED_TRACE(where);
    ASSERT_FALSE(text.empty());
    // The model sets the language from its settings files; these are Spanish.
    i18n::setLanguage(i18n::Spanish);
    const std::size_t before = dumped().size();
    const std::string spanish = i18n::translate(text);
    const std::string missed = dumped().substr(before);
    EXPECT_TRUE(missed.empty()) << "\"" << text << "\" lacks rows for:\n" << missed;
    EXPECT_NE(spanish, text);
    const std::string folder = root().string();
    if (text.find(folder) != std::string::npos) {
        EXPECT_NE(spanish.find(folder + "/Old saves  ·  x"), std::string::npos) << spanish;
    }
}

// The folder every path of these tests lies in.
inline fs::path base() {
    return root() / "Old saves  ·  x";
}

}  // namespace spanishcheck
