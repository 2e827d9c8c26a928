// Named PC-check reports, shared by the status-model tests, the Spanish
// texts and the screen tests, so a case names the state it shows.
#pragma once

namespace screentest {

// Everything ready: a current build, no warnings, 50 GB free.
inline constexpr const char* kReady =
    R"({"cpu":{"ok":true},"compiler":{"ok":true},"downloads":{"ok":true},"memory":{"ok":true},)"
    R"("build":{"current":true,"built":true},"folder":{"warnings":[],"free_bytes":53687091200}})";
// Three folder warnings, git missing, nothing built.
inline constexpr const char* kWarnings =
    R"({"folder":{"warnings":["a","b","c"]},"compiler":{"ok":true},"downloads":{"ok":false}})";
// One folder warning, a stale build, no compiler.
inline constexpr const char* kOneWarning =
    R"({"folder":{"warnings":["a"]},"build":{"built":true}})";
// A processor too old (a cpu object without ok), tools otherwise ready.
inline constexpr const char* kOldCpu =
    R"({"cpu":{},"compiler":{"ok":true},"downloads":{"ok":true}})";
// Two warnings and a processor that says it is too old.
inline constexpr const char* kOldCpuWarnings =
    R"({"folder":{"warnings":["a","b"]},"cpu":{"ok":false}})";
// Only an empty folder object: every other member missing.
inline constexpr const char* kBare = R"({"folder":{"warnings":[]}})";

}  // namespace screentest
