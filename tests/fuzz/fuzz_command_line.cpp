// libFuzzer target for the command line: any arguments must choose one mode
// or give a usage error, and every accepted screenshot option must lie in its
// bounds. Input: arguments separated by NUL bytes.
#include "shell/cli.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Traps instead of using assert, so a broken rule stops the fuzzer with a crash even in a build
// that defines NDEBUG.
void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // Takes at most 64 arguments and drops the rest. "a\0\0b" gives "a", "" and "b", while a NUL
    // at the very end adds no empty argument.
    while (!input.empty() && args.size() < 64) {
        const std::size_t cut = input.find('\0');
        args.emplace_back(input.substr(0, cut));
        // Without this break, npos + 1 would wrap to 0, remove nothing and add the last argument
        // again until the limit.
        if (cut == std::string_view::npos) break;
        input.remove_prefix(cut + 1);
    }
    std::uint64_t pid = 0;
    (void)launcher::takeAfterUpdate(args, pid);

    launcher::RunChoice choice;
    std::string error;
    // A refusal is a valid outcome, but only with a message to show.
    if (!launcher::chooseRun(args, choice, error)) {
        check(!error.empty());
        return 0;
    }
    if (choice.mode == launcher::RunMode::Screenshot) {
        const launcher::ScreenshotOptions& s = choice.shot;
        check(std::isfinite(s.scale) && s.scale >= launcher::kMinScale &&
              s.scale <= launcher::kMaxScale);
        check(s.width >= 1 && s.width <= launcher::kMaxSide && s.height >= 1 &&
              s.height <= launcher::kMaxSide);
        for (double t : {s.wait, s.every, s.at})
            check(std::isfinite(t) && t >= 0 && t <= launcher::kMaxSeconds);
        check(std::isfinite(s.clock) && s.clock >= 0 && s.clock <= launcher::kMaxClock);
        check(s.frames >= 0 && s.frames <= launcher::kMaxFrames);
        check(s.action.empty() || s.action == "build");
    }
    // A negative quitAfter passes here; isfinite still stops minus infinity, which the upper bound
    // alone would accept.
    if (choice.mode == launcher::RunMode::Hidden)
        check(std::isfinite(choice.quitAfter) && choice.quitAfter <= launcher::kMaxSeconds);
    return 0;
}
