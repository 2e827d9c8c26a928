// The desktop portal's file chooser and the pieces of the file dialogs that
// the tests check on their own; only platform/ and its tests include this.
#pragma once

#include "platform/dialogs.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The portal's form of a filter.
struct PortalFilter {
    std::string name;
    std::vector<std::string> patterns;
};

// Asks org.freedesktop.portal.FileChooser (OpenFile, or SaveFile for kind 1)
// and waits for its Response while `pump` runs about every 30 ms. 1: chosen,
// `paths` holds at least one local path; 0: cancelled or nothing usable
// came back; -1: no portal answer (no bus, error reply, no reply in time,
// the connection or the portal went away), `paths` empty.
int portalFileDialog(int kind, const std::string& parentWindow, const std::string& title,
                     const std::vector<PortalFilter>& filters, const std::string& currentFolder,
                     const std::string& currentName, std::vector<std::string>& paths,
                     const std::function<void()>& pump);

// The request object the portal will create: the unique name without ':'
// and with '.' as '_', then the token.
std::string portalRequestPath(std::string_view uniqueName, std::string_view token);

// The argument vectors of the dialog programs.
std::vector<std::string> zenityArgs(FileDialogMode mode, const char* title,
                                    const std::vector<FileFilter>& filters,
                                    const std::string& startPath);
std::vector<std::string> kdialogArgs(FileDialogMode mode, const char* title,
                                     const std::vector<FileFilter>& filters,
                                     const std::string& startPath);

// --- test hooks ---
// How long the portal's method reply is awaited (5000 ms); tests shorten it.
extern int portalReplyTimeoutMs;
// The most output runCapture keeps; more ends the program and gives -1.
inline constexpr std::size_t kCaptureLimit = 1 << 20;

}  // namespace platform
