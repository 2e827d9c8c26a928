// Failure reason keys, as scripts and the launcher name them, turned into the
// English title and hint the user sees. The screens translate both when they
// draw them.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace launcher {

// Both texts are string literals that live for the whole run.
struct FailureReason {
    const char* title;
    const char* hint;
};

using FailureReasonTable = std::map<std::string, FailureReason, std::less<>>;

// Rows written for every system the port supports; many name Windows tools.
extern FailureReasonTable baseFailureReasons;
// Linux rows; they take precedence over general rows of the same key.
extern FailureReasonTable linuxFailureReasons;

// For keys neither table knows. Compare by address to tell such a key apart.
extern const FailureReason genericFailureReason;

// Fills both tables; runs once before main. Further calls change nothing.
void initFailureReasons();

// The Linux row of `key`, else the general row, else genericFailureReason.
// Exact and case-sensitive; never fails, allocates nothing.
const FailureReason& failureReason(std::string_view key);

}  // namespace launcher
