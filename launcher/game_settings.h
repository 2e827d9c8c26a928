// The game's own settings: the description the built game gives of them
// (`hbt --settings-json`), their current values in hbt.ini, and the writer
// that changes those values without disturbing the ini's other lines.
// UI thread only.
#pragma once

#include "launcher/json.h"
#include "launcher/process.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace launcher {

struct KeyName {
    std::string english, spanish;
};

// Values to store, by setting key, in order.
using SettingPairs = std::vector<std::pair<std::string, int>>;

class GameSettings {
public:
    // Limits on what the game may describe; anything beyond them is refused
    // as a whole rather than letting a broken game stall the launcher.
    static constexpr std::uintmax_t kMaxSchemaBytes = std::uintmax_t(16) << 20;
    static constexpr std::size_t kMaxSettings = 4096;
    static constexpr std::size_t kMaxChoices = 1024;
    static constexpr std::size_t kMaxKeyNames = 4096;

    std::filesystem::path buildDir;
    std::filesystem::path iniPath;
    std::filesystem::path schemaPath;
    std::unique_ptr<Process> probe;
    Json schema;
    // Empty when the description is usable; else "not built", "no settings",
    // the probe's exit text or its start error.
    std::string status;
    std::map<std::string, std::int32_t> values;
    std::map<std::int32_t, KeyName> keyNames;

    // Why the last description read was refused (empty when it was usable):
    // status keeps its fixed words, this says what was wrong.
    std::string problem;
    // The error of the last save; empty when it succeeded.
    std::string saveError;
    // A probe running longer than this (seconds) is stopped.
    double probeTimeout = 10.0;

    GameSettings() = default;
    GameSettings(const GameSettings&) = delete;
    GameSettings& operator=(const GameSettings&) = delete;

    void open(const std::filesystem::path& buildDir);
    void poll();
    void reload();
    void parseSchema();

    // The first setting with this "key"; nullptr when there is none.
    const Json* find(std::string_view key) const;
    // The stored value of the setting `find` gives, else its default; 0 when
    // there is none (a value stored under an unknown key is still given).
    int value(std::string_view key) const;
    // The same for a setting of the description: its stored value, else its
    // own default. The first description of a key gives what value(key)
    // gives, without the search.
    int value(const Json& setting) const;
    bool isValid(const Json& setting, int value) const;
    // Stores a valid value and saves; false (and nothing kept) when the key
    // is unknown, the value invalid or the save failed.
    bool set(std::string_view key, int value);
    void setMany(const SettingPairs& pairs);
    // Writes the changed values into hbt.ini. Values stored in `values` by a
    // caller since the last read count as changed, as do those given to
    // set/setMany; the ini is re-read first so that lines the game wrote in
    // the meantime survive. False with `error` filled when the ini could not
    // be rewritten; it is then untouched and `values` holds what it says.
    bool save(std::string& error);
    // For callers with nothing to do about a failure; saveError keeps it.
    bool save();
    std::string keyName(int code) const;

private:
    // The values as last read from or written to the ini, against which
    // direct changes to `values` are found.
    std::map<std::string, std::int32_t> stored;
    // Keys given to set/setMany since the last save.
    std::set<std::string, std::less<>> pending;
    // Steady-clock nanoseconds at the probe's start.
    std::int64_t probeStartNs = 0;
    bool probeStopped = false;

    void startProbe(const std::filesystem::path& game);
    std::map<std::string, std::int32_t>
    readValues(const std::vector<std::string_view>& lines) const;
};

// "es" when the UI language is Spanish and that text is not empty, else "en".
std::string localized(const Json& text);

// What "Restore this page's defaults" writes: every setting of the page
// (`settings`, the description's list; hidden ones included) but actions,
// with its default (0 when none).
SettingPairs pageDefaults(const Json& settings, std::string_view page);
// What an action writes: its "sets" pairs in order.
SettingPairs actionSets(const Json& setting);

}  // namespace launcher
