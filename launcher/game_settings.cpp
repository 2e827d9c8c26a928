/*
 * Holds the game's settings: the description that the game writes as JSON, and the values kept in
 * hbt.ini. Opening a folder reads the ini, then either takes a description file no older than the
 * game or starts the game as a probe to write one; repeated polling ends the probe and parses its
 * file. The description decides which ini values count, so the ini is read again whenever a new
 * one is accepted. Saving merges only the changed keys into the file's current text, then brings
 * the values in memory in line with the file.
 */
#include "launcher/game_settings.h"

#include "i18n/i18n.h"
#include "platform/fileio.h"
#include "platform/sysutil.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>
#include <system_error>

namespace launcher {

namespace fs = std::filesystem;

namespace {

// hbt.ini is a few kilobytes; anything this large is not the game's.
constexpr std::size_t kMaxIniBytes = platform::kMaxTextFileBytes;

// Decimal as strtol reads it (blanks, a sign, digits up to the first other
// character, none giving 0), saturated at the int32 limits.
std::int32_t parseIniInt(const std::string& text) {
    errno = 0;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    // A 64-bit long holds values beyond int32, and the cast alone would wrap them: "4294967297"
    // would become 1 instead of 2147483647.
    if (v > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// A key that save can write as one line and read back as the same key.
bool writableKey(std::string_view key) {
    // A line starting with # or ; is a comment in an ini file, so such a key would be lost when
    // read back.
    if (key.empty() || key.front() == '#' || key.front() == ';') return false;
    if (isBlank(key.front()) || isBlank(key.back())) return false;
    // An equals sign would end the key early, and a line break would split the entry in two.
    for (char c : key)
        if (c == '=' || c == '\n' || c == '\r' || c == '\0') return false;
    return true;
}

std::string quotedKey(std::string_view s) {
    // Enough to name the key without flooding the status with a huge one.
    constexpr std::size_t kShown = 64;
    std::string out = "\"";
    out.append(s.substr(0, kShown));
    if (s.size() > kShown) out += "...";
    out += "\"";
    return out;
}

}  // namespace

// Text without a Spanish version falls back to English, so an incomplete translation still shows
// something.
std::string localized(const Json& text) {
    if (i18n::language() == i18n::Spanish) {
        const std::string& es = textOf(text["es"]);
        if (!es.empty()) return es;
    }
    return textOf(text["en"]);
}

// Pages are matched by their English name whatever language is shown. Actions are left out because
// they hold no value to reset.
SettingPairs pageDefaults(const Json& settings, std::string_view page) {
    SettingPairs pairs;
    for (const Json& s : elementsOf(settings))
        if (textOf(s["page"]["en"]) == page && textOf(s["type"]) != "action")
            pairs.emplace_back(textOf(s["key"]), numberOf(s["default"]));
    return pairs;
}

SettingPairs actionSets(const Json& setting) {
    SettingPairs pairs;
    // Each element is a [key, value] pair, and a missing value becomes 0. The index is a typed
    // zero because a plain 0 is also a null pointer constant and could match a text overload.
    for (const Json& element : elementsOf(setting["sets"]))
        pairs.emplace_back(textOf(element[std::size_t{0}]),
                           lengthOf(element) >= 2 ? numberOf(element[1]) : 0);
    return pairs;
}

void GameSettings::open(const fs::path& folder) {
    // A probe writes the description path it was started with, which poll
    // then reads from the folder of the last open: one started for another
    // folder is stopped, and this folder gets its own.
    if (probe && folder != buildDir) {
        probe.reset();
        probeStopped = false;
    }
    buildDir = folder;
    iniPath = folder / "hbt.ini";
    schemaPath = folder / "settings_schema.json";
    // Reads the ini against the description held so far; parseSchema reads it again if it accepts
    // a new one.
    reload();
    // A probe still running here belongs to this same folder, and poll will finish it.
    if (probe) return;

    const fs::path game = folder / "hbt";
    std::error_code ec;
    const fs::file_status gameStatus = fs::status(game, ec);
    if (ec || !fs::is_regular_file(gameStatus)) {
        schema = Json{};
        status = "not built";
        // No description: no value can be checked against one.
        values.clear();
        stored.clear();
        pending.clear();
        keyNames.clear();
        return;
    }

    std::error_code schemaEc;
    if (fs::is_regular_file(fs::status(schemaPath, schemaEc)) && !schemaEc) {
        std::error_code timeEc;
        const fs::file_time_type gameTime = fs::last_write_time(game, timeEc);
        // The second call would reset timeEc, so it is made only if the first succeeded. If either
        // time can't be read, the file isn't used and the probe runs.
        const fs::file_time_type schemaTime =
            timeEc ? fs::file_time_type{} : fs::last_write_time(schemaPath, timeEc);
        // Equal times count as fresh; only a description older than the game is made again.
        if (!timeEc && !(schemaTime < gameTime)) {
            if (schema.type == Json::Type::Object) return;
            parseSchema();
            if (schema.type == Json::Type::Object) return;
        }
    }
    startProbe(game);
}

void GameSettings::startProbe(const fs::path& game) {
    // The child runs in the build folder, so a relative path would be read
    // from the wrong place there.
    std::error_code ec;
    fs::path gameArg = fs::absolute(game, ec);
    if (ec) gameArg = game;
    fs::path schemaArg = fs::absolute(schemaPath, ec);
    if (ec) schemaArg = schemaPath;

    Process::Options options;
    options.workingDir = buildDir;
    // Unlike the game itself, the probe is of use only to this launcher and shouldn't outlive it.
    options.dieWithParent = true;
    options.inheritStdio = false;
    probe = std::make_unique<Process>();
    std::string error;
    if (!probe->start({gameArg.string(), "--settings-json", schemaArg.string()}, options, error)) {
        probe.reset();
        status = error;
        return;
    }
    probeStartNs = platform::monotonicNs();
    probeStopped = false;
}

// Meant to be called repeatedly: it returns at once while the probe runs and handles its end
// exactly once, since the probe is then released. The answer is the file at schemaPath, not what
// the probe prints.
void GameSettings::poll() {
    if (!probe) return;
    probe->takeLines();
    if (probe->running()) {
        const double elapsed = double(platform::monotonicNs() - probeStartNs) / 1e9;
        // The flag makes the kill happen once. Later calls wait for the process to end before they
        // read anything.
        if (!probeStopped && elapsed > probeTimeout) {
            probe->kill();
            probeStopped = true;
        }
        return;
    }
    // The exit code has to be read before the reset destroys the process.
    const int code = probe->exitCode();
    probe.reset();
    // The timeout is tested first because a killed probe would otherwise be reported by its exit
    // code.
    if (probeStopped) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", probeTimeout);
        status = std::string("hbt.exe --settings-json: no answer after ") + seconds + " s";
    } else if (code != 0) {
        status = "hbt.exe --settings-json: exit code " + std::to_string(code);
    }
    probeStopped = false;
    // The file is tried even after a failed probe, as a usable description may still be there.
    // Success clears the status set above; a refusal keeps it.
    parseSchema();
}

// Checks the whole description before any of it is taken over, so a refused one leaves the
// previous schema, key names and values in place. The reason goes to `problem`, with the short
// form in `status`.
void GameSettings::parseSchema() {
    std::string text;
    std::string readError;
    if (platform::readRegularFile(schemaPath, text, readError, kMaxSchemaBytes) ==
        platform::ReadStatus::Failed)
        text.clear();

    // Why the text is refused; empty while it is usable.
    std::string why;
    bool ok = false;
    Json parsed = readError.empty() ? Json::parse(text, &ok) : Json{};
    const Json& settings = parsed["settings"];
    const Json& keys = parsed["keys"];
    // The read error comes first: parsing was skipped in that case, so `ok` is false and would
    // blame the JSON instead.
    if (!readError.empty()) {
        why = readError;
    } else if (!ok) {
        why = text.empty() ? "the settings description is missing or empty"
                           : "the settings description is not JSON";
    } else if (parsed.type != Json::Type::Object) {
        why = "the settings description is not a JSON object";
    } else if (settings.type != Json::Type::Array || !settings.array) {
        why = "\"settings\" is not an array";
    } else if (settings.array->empty()) {
        why = "\"settings\" is empty";
    } else if (settings.array->size() > kMaxSettings) {
        why = "more than " + std::to_string(kMaxSettings) + " settings";
    } else if (keys.type == Json::Type::Array && keys.array && keys.array->size() > kMaxKeyNames) {
        why = "more than " + std::to_string(kMaxKeyNames) + " key names";
    } else {
        std::size_t index = 0;
        // The first bad setting refuses the whole description. Positions in the messages count
        // from 0.
        for (const Json& setting : *settings.array) {
            const std::string where = "setting " + std::to_string(index++);
            if (setting.type != Json::Type::Object) {
                why = where + " is not an object";
                break;
            }
            const Json& keyJson = setting["key"];
            if (keyJson.type != Json::Type::String || keyJson.string.empty()) {
                why = where + " has no \"key\" text";
                break;
            }
            const std::string& key = keyJson.string;
            if (!writableKey(key)) {
                why = where + " has a key that hbt.ini cannot hold: " + quotedKey(key);
                break;
            }
            const Json& choices = setting["choices"];
            if (choices.type == Json::Type::Array && choices.array &&
                choices.array->size() > kMaxChoices) {
                why = "the setting " + quotedKey(key) + " has more than " +
                      std::to_string(kMaxChoices) + " choices";
                break;
            }
        }
    }

    if (!why.empty()) {
        // A status already set, such as the probe's timeout, says more and is kept.
        if (status.empty()) status = "no settings";
        problem = std::move(why);
        return;
    }

    schema = std::move(parsed);
    status.clear();
    problem.clear();
    keyNames.clear();
    // Looked up again in `schema`, because `parsed` has been moved from and the references into it
    // must not be used any more.
    const Json& names = schema["keys"];
    if (names.type == Json::Type::Array && names.array) {
        for (const Json& entry : *names.array) {
            const Json& name = entry["name"];
            // A code listed twice keeps its last name, whereas a setting described twice follows
            // its first description.
            keyNames[numberOf(entry["code"])] = KeyName{textOf(name["en"]), textOf(name["es"])};
        }
    }
    // Values were read under the old description, so they are read again. This also drops changes
    // not yet saved.
    reload();
}

std::map<std::string, std::int32_t>
GameSettings::readValues(const std::vector<std::string_view>& lines) const {
    // With repeated keys the last line wins: "a=1" followed by "a=2" gives 2.
    std::map<std::string, std::string, std::less<>> entries;
    for (std::string_view line : lines) {
        std::string_view key, value;
        if (platform::parseIniEntry(line, key, value))
            entries[std::string(key)] = std::string(value);
    }
    std::map<std::string, std::int32_t> out;
    const Json& settings = schema["settings"];
    if (settings.type != Json::Type::Array || !settings.array) return out;
    // A key described twice follows its first description, as find does.
    std::set<std::string_view> seen;
    for (const Json& setting : *settings.array) {
        const std::string& key = textOf(setting["key"]);
        if (!seen.insert(key).second) continue;
        // The alias is consulted only when the key itself is absent. A key present with an invalid
        // value is not replaced by its alias.
        auto it = entries.find(key);
        if (it == entries.end()) {
            const std::string& alias = textOf(setting["alias"]);
            if (alias.empty()) continue;
            it = entries.find(alias);
            if (it == entries.end()) continue;
        }
        const std::int32_t v = parseIniInt(it->second);
        // An invalid value is left out, so value() answers with the default: a toggle stored as 5
        // is treated as if it weren't in the file.
        if (isValid(setting, v)) out[key] = v;
    }
    return out;
}

void GameSettings::reload() {
    std::string text, error;
    // A file that can't be read, for whatever reason, counts as empty, and each described setting
    // then has its default.
    if (platform::readSettingsFile(iniPath, text, error, kMaxIniBytes) != platform::ReadStatus::Ok)
        text.clear();
    values = readValues(platform::splitLines(text));
    // The copy that save compares with to find values changed since this read.
    stored = values;
    pending.clear();
}

// The pointer leads into `schema` and must not be kept across open or poll, which may replace it.
const Json* GameSettings::find(std::string_view key) const {
    const Json& settings = schema["settings"];
    if (settings.type != Json::Type::Array || !settings.array) return nullptr;
    for (const Json& setting : *settings.array) {
        const Json& k = setting["key"];
        if (k.type == Json::Type::String && k.string == key) return &setting;
    }
    return nullptr;
}

// A described key without a value gives its default; an undescribed one gives its held value or 0.
int GameSettings::value(std::string_view key) const {
    if (const Json* setting = find(key)) return value(*setting);
    auto it = values.find(std::string(key));
    return it != values.end() ? it->second : 0;
}

int GameSettings::value(const Json& setting) const {
    auto it = values.find(textOf(setting["key"]));
    return it != values.end() ? it->second : numberOf(setting["default"]);
}

// The gate for values read, set and saved. A type not named here, such as "action", accepts
// nothing, so it never reaches the ini. For a key binding 0 means unbound, which only optional
// ones allow.
bool GameSettings::isValid(const Json& setting, int v) const {
    const std::string& type = textOf(setting["type"]);
    if (type == "toggle") return v == 0 || v == 1;
    if (type == "integer") return v >= numberOf(setting["min"]) && v <= numberOf(setting["max"]);
    if (type == "choice") {
        const Json& choices = setting["choices"];
        if (choices.type != Json::Type::Array || !choices.array) return false;
        for (const Json& choice : *choices.array)
            if (numberOf(choice["value"]) == v) return true;
        return false;
    }
    if (type == "key") {
        if (v == 0) {
            const Json& optional = setting["optional"];
            return optional.type == Json::Type::Bool && optional.boolean;
        }
        return v >= 1 && v <= 511;
    }
    return false;
}

// False means either a refused value, with nothing changed and saveError untouched, or a failed
// save, with the reason in saveError.
bool GameSettings::set(std::string_view key, int v) {
    const Json* setting = find(key);
    if (!setting || !isValid(*setting, v)) return false;
    values[std::string(key)] = v;
    // Marks the key for writing even if the value equals the one last read, since the file may
    // have changed in the meantime.
    pending.insert(std::string(key));
    return save();
}

// Invalid pairs are skipped without stopping the rest, and the file is written once for the whole
// batch. The outcome is left in saveError.
void GameSettings::setMany(const SettingPairs& pairs) {
    for (const auto& [key, v] : pairs) {
        const Json* setting = find(key);
        if (!setting || !isValid(*setting, v)) continue;
        values[key] = v;
        pending.insert(key);
    }
    save();
}

bool GameSettings::save() {
    return save(saveError);
}

bool GameSettings::save(std::string& error) {
    // What the caller changed since the ini was last read: keys given to set
    // and setMany, and values stored directly that differ from the file's.
    std::map<std::string, std::int32_t> changed;
    for (const auto& [key, v] : values) {
        auto old = stored.find(key);
        // Skips values nobody touched. If the file held 3 when read and the game has since written
        // 4, an untouched 3 must not overwrite it.
        if (pending.count(key) == 0 && old != stored.end() && old->second == v) continue;
        const Json* setting = find(key);
        if (setting && isValid(*setting, v)) changed[key] = v;
    }
    // Cleared before the write, so keys from a failed save are not tried again by the next one.
    pending.clear();

    // The game may have rewritten its ini since it was read: start from what
    // the file holds now, so that only the changed keys differ from it.
    std::string text, readError;
    const platform::ReadStatus read =
        platform::readSettingsFile(iniPath, text, readError, kMaxIniBytes);
    // Going on with an empty text would replace the file and lose its other lines, so nothing is
    // written. With the values cleared, described settings show their defaults.
    if (read == platform::ReadStatus::Failed) {
        values.clear();
        stored.clear();
        error = readError;
        saveError = error;
        return false;
    }
    const std::vector<std::string_view> lines = platform::splitLines(text);
    std::map<std::string, std::int32_t> current = readValues(lines);

    // With nothing to write, a save still takes in what the game has changed in the file.
    if (changed.empty()) {
        values = current;
        stored = current;
        error.clear();
        saveError.clear();
        return true;
    }

    std::set<std::string, std::less<>> written;
    std::string out;
    for (std::string_view line : lines) {
        std::string_view key, value;
        if (platform::parseIniEntry(line, key, value)) {
            auto it = changed.find(std::string(key));
            // Each line with a changed key is rewritten, repeated ones included, because an old
            // value left in a later line would win on the next read.
            if (it != changed.end()) {
                out += it->first + "=" + std::to_string(it->second) + "\n";
                written.insert(it->first);
                continue;
            }
        }
        // Other lines, comments and unknown keys among them, are copied as they stand.
        out.append(line);
        out += '\n';
    }
    // Keys without a line go to the end. A value so far stored under an alias keeps that old line,
    // but the new one takes precedence when read.
    for (const auto& [key, v] : changed)
        if (written.count(key) == 0) out += key + "=" + std::to_string(v) + "\n";

    std::error_code ec;
    // The error is ignored here, since a folder that couldn't be made shows up as a failed write
    // below.
    if (!buildDir.empty()) fs::create_directories(buildDir, ec);
    std::string writeError;
    // The file is replaced as a whole, so a failure leaves the old one. The values go back to what
    // it holds and the attempted changes are dropped.
    if (!platform::writeFileAtomic(iniPath, out, writeError, ".tmp")) {
        values = current;
        stored = current;
        error = writeError;
        saveError = error;
        return false;
    }
    for (const auto& [key, v] : changed) current[key] = v;
    values = current;
    stored = current;
    error.clear();
    saveError.clear();
    return true;
}

// "-" stands for an unbound key and "?" for a code the description doesn't name. A missing Spanish
// name falls back to English.
std::string GameSettings::keyName(int code) const {
    if (code == 0) return "-";
    auto it = keyNames.find(code);
    if (it == keyNames.end()) return "?";
    if (i18n::language() == i18n::Spanish && !it->second.spanish.empty()) return it->second.spanish;
    return it->second.english;
}

}  // namespace launcher
