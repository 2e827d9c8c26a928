// libFuzzer target for the script event protocol: any output lines must
// leave the task consistent (a bounded log, at most one open stage, the
// first error kept), never crash. Input: lines separated by line feeds.
#include "launcher/app.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static launcher::App app;
    launcher::Task task;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string firstError;
    double now = 1;
    while (!input.empty()) {
        const std::size_t nl = input.find('\n');
        app.now = now;
        now += 0.5;
        app.onTaskLine(task, std::string(input.substr(0, nl)));
        if (firstError.empty()) firstError = task.error;
        check(task.error == firstError);
        check(task.log.size() <= launcher::Task::kMaxLogLines);
        for (std::size_t i = 0; i + 1 < task.stages.size(); ++i) check(task.stages[i].end != 0);
        if (task.result.type != launcher::Json::Type::Null)
            check(task.result.type == launcher::Json::Type::Object);
        if (nl == std::string_view::npos) break;
        input.remove_prefix(nl + 1);
    }
    return 0;
}
