// Runs launcher::App::init from wherever this program was copied to and
// prints what it found as one JSON line, for the start-up tests (the layout
// is found from /proc/self/exe, so the tests place copies of this program).
#include "launcher/app.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string jsonText(const std::string& s) {
    std::string out = "\"";
    for (const unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + jsonText(items[i]);
    return out + "]";
}

}  // namespace

int main() {
    launcher::App app;
    std::string error;
    const bool ok = app.init(error);
    const launcher::Task* t = app.task.get();
    std::string line = "{";
    line += "\"ok\":" + std::string(ok ? "true" : "false");
    line += ",\"error\":" + jsonText(error);
    line += ",\"installDir\":" + jsonText(app.installDir.string());
    line += ",\"buildDir\":" + jsonText(app.buildDir.string());
    line += ",\"releaseDir\":" + jsonText(app.releaseDir.string());
    line += ",\"python\":" + jsonText(app.python);
    line += ",\"pythonCommand\":" + list(app.pythonCommand);
    line += ",\"version\":" + jsonText(app.version);
    line += ",\"setupError\":" + jsonText(app.setupError);
    // What the scripts will read: the same folders the model uses.
    const char* envBuild = std::getenv("PCT_BUILD_DIR");
    const char* envData = std::getenv("PCT_DATA_DIR");
    line += ",\"envBuildDir\":" + jsonText(envBuild ? envBuild : "");
    line += ",\"envDataDir\":" + jsonText(envData ? envData : "");
    line += ",\"dataDir\":" + jsonText(launcher::App::dataDir().string());
    line += ",\"taskKind\":" + jsonText(t ? t->kind : "");
    line += ",\"taskTitle\":" + jsonText(t ? t->title : "");
    line += ",\"taskCommand\":" + list(t ? t->command : std::vector<std::string>());
    line += "}\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    return ok ? 0 : 1;
}
