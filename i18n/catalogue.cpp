#include "i18n/i18n.h"
#include "i18n/i18n_internal.h"
#include "platform/fileio.h"

#include <unistd.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

namespace i18n {

std::mutex dumpMutex;
std::vector<std::string> recordedOutputs;

namespace {

// Open-addressing slot; an empty slot has a null key.
struct Slot {
    std::string_view key;
    std::string_view value;
};

// What a template needs before any search, kept flat so that rejecting a
// text costs a few compares: the shortest text it can match (its pieces plus
// one byte per capture) and its first and last pieces.
struct TemplateCheck {
    std::size_t minLength;
    std::string_view first;
    std::string_view last;
};

// Captures nest only a few levels in real texts ("{}  ·  {}" inside
// "{}  ·  {}"); the limit keeps a crafted text from exhausting the stack.
constexpr int maxDepth = 64;
// Templates of the table hold at most three placeholders.
constexpr std::size_t inlineCaptures = 4;

struct State {
    std::atomic<std::uint8_t> language{0};

    std::atomic<bool> built{false};
    std::mutex buildMutex;
    bool exitHookRegistered = false;
    std::vector<Slot> slots;  // power-of-two size
    std::size_t mask = 0;
    std::vector<Template> templates;
    std::vector<TemplateCheck> checks;  // parallel to templates
    // Per byte value, a bit set of the templates (table order, 64 to a
    // word) whose first piece is empty or starts with that byte; likewise
    // for the last piece and the text's last byte.
    std::size_t words = 0;
    std::vector<std::uint64_t> byFirstByte;
    std::vector<std::uint64_t> byLastByte;

    // Dump state besides recordedOutputs; guarded by dumpMutex.
    std::unordered_set<std::string> reported;
};

State state;

std::uint64_t load64(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

std::uint32_t load32(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Word-at-a-time multiply-xorshift hash over the length, the first 32 and
// the last 8 bytes: long keys differ there (sentences sharing a long opening
// differ at their end), and the lookup compares whole keys anyway. The tail
// is read as one, possibly overlapping, word.
std::size_t hashText(std::string_view text) {
    constexpr std::uint64_t k = 0x9E3779B97F4A7C15ull;
    constexpr std::size_t headBytes = 32;
    const char* p = text.data();
    const std::size_t n = text.size();
    std::uint64_t h = n * k;
    std::uint64_t tail;
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n && i < headBytes; i += 8) {
            h = (h ^ load64(p + i)) * k;
            h ^= h >> 29;
        }
        tail = load64(p + n - 8);
    } else if (n >= 4) {
        tail = (std::uint64_t{load32(p)} << 32) | load32(p + n - 4);
    } else if (n > 0) {
        tail = (std::uint64_t{static_cast<unsigned char>(p[0])} << 16) |
               (std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8) |
               static_cast<unsigned char>(p[n - 1]);
    } else {
        tail = 0;
    }
    h = (h ^ tail) * k;
    h ^= h >> 32;
    return static_cast<std::size_t>(h);
}

const Slot* findExact(std::string_view text) {
    std::size_t i = hashText(text) & state.mask;
    for (;;) {
        const Slot& slot = state.slots[i];
        if (slot.key.data() == nullptr) return nullptr;
        if (slot.key == text) return &slot;
        i = (i + 1) & state.mask;
    }
}

// Read once, on first use, and kept for the life of the process.
const std::string& dumpPath() {
    static const std::string path = [] {
        const char* value = std::getenv("HBT_I18N_DUMP");
        return std::string(value != nullptr ? value : "");
    }();
    return path;
}

bool hasTwoAsciiLetters(std::string_view text) {
    int letters = 0;
    for (char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            if (++letters == 2) return true;
        }
    }
    return false;
}

// Called with dumpMutex held. The path comes from the environment and may
// name a FIFO, a device or a link another account planted: only a regular
// file of this user's is written, opened without blocking.
void appendLine(const std::string& path, std::string_view text) {
    static bool warned = false;
    std::string error;
    const platform::UniqueFd fd = platform::openOutputFile(
        path, {.append = true, .notOurs = platform::NotRegular::Refuse}, error);
    if (!fd) {
        if (!warned) std::fprintf(stderr, "[i18n] HBT_I18N_DUMP: %s\n", error.c_str());
        warned = true;
        return;
    }
    std::string line(text);
    line.push_back('\n');
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        ssize_t n = ::write(fd.get(), p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void reportMiss(std::string_view text) {
    const std::string& path = dumpPath();
    if (path.empty() || !hasTwoAsciiLetters(text)) return;
    std::lock_guard<std::mutex> lock(dumpMutex);
    if (!state.reported.emplace(text).second) return;
    std::string_view t = text;
    constexpr std::string_view ellipsis = "\xE2\x80\xA6";
    if (t.ends_with(ellipsis)) t.remove_suffix(ellipsis.size());
    // A Spanish text passing through again is not a missing pair.
    for (const std::string& out : recordedOutputs) {
        if (std::string_view(out).find(t) != std::string_view::npos) return;
    }
    appendLine(path, text);
}

void ensureBuilt() {
    if (state.built.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(state.buildMutex);
    if (state.built.load(std::memory_order_relaxed)) return;
    buildCatalogue();
}

// Matches the middle and last pieces once the first piece, the last piece
// and the length are known to fit; the k captures (each at least one byte)
// become views into the text.
bool matchPieces(const Template& tmpl, std::string_view text, std::string_view* captures) {
    const std::vector<std::string>& pieces = tmpl.pieces;
    const std::size_t k = pieces.size() - 1;
    std::size_t pos = pieces.front().size();
    for (std::size_t i = 1; i < k; ++i) {
        const std::string_view piece = pieces[i];
        if (piece.empty() || pos + 1 >= text.size()) return false;
        const std::size_t found = text.find(piece, pos + 1);
        if (found == std::string_view::npos) return false;
        captures[i - 1] = text.substr(pos, found - pos);
        pos = found + piece.size();
    }
    const std::size_t lastSize = pieces.back().size();
    if (text.size() < pos + lastSize + 1) return false;
    captures[k - 1] = text.substr(pos, text.size() - lastSize - pos);
    return true;
}

void appendTranslation(std::string& out, std::string_view text, int depth);

// How a placeholder of a template's Spanish takes its capture.
enum class Fill { Translated, Verbatim, Quantity };

// The next placeholder of a template's Spanish at or after `from`: its
// position, length (2 for "{}", 3 for "{=}" and "{#}") and kind, or npos.
std::size_t findPlaceholder(std::string_view spanish, std::size_t from, std::size_t& length,
                            Fill& fill) {
    for (std::size_t at = spanish.find('{', from); at != std::string_view::npos;
         at = spanish.find('{', at + 1)) {
        if (spanish.compare(at, 2, "{}") == 0) {
            length = 2;
            fill = Fill::Translated;
            return at;
        }
        if (spanish.compare(at, 3, verbatimPlaceholder) == 0 ||
            spanish.compare(at, 3, quantityPlaceholder) == 0) {
            length = 3;
            fill = spanish[at + 1] == '=' ? Fill::Verbatim : Fill::Quantity;
            return at;
        }
    }
    return std::string_view::npos;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The capture with each point between two digits written as a comma.
void appendQuantity(std::string& out, std::string_view capture) {
    for (std::size_t i = 0; i < capture.size(); ++i) {
        const bool decimal = capture[i] == '.' && i > 0 && i + 1 < capture.size() &&
                             isDigit(capture[i - 1]) && isDigit(capture[i + 1]);
        out.push_back(decimal ? ',' : capture[i]);
    }
}

// Appends the template's Spanish with its n-th placeholder replaced by the
// n-th capture: translated for "{}", as it is for "{=}", with decimal commas
// for "{#}".
void appendFilled(std::string& out, const Template& tmpl, std::size_t textSize,
                  const std::string_view* captures, std::size_t count, int depth) {
    const std::string_view spanish = tmpl.spanish;
    // Room for the Spanish and the captures untranslated; nested levels
    // mostly fit in it as well.
    out.reserve(out.size() + spanish.size() + textSize);
    std::size_t n = 0;
    std::size_t from = 0;
    for (;;) {
        std::size_t length = 0;
        Fill fill = Fill::Translated;
        const std::size_t at = findPlaceholder(spanish, from, length, fill);
        if (at == std::string_view::npos) break;
        out.append(spanish.substr(from, at - from));
        // A placeholder beyond the captures is replaced by nothing.
        if (n < count) {
            switch (fill) {
            case Fill::Translated: appendTranslation(out, captures[n], depth + 1); break;
            case Fill::Verbatim: out.append(captures[n]); break;
            case Fill::Quantity: appendQuantity(out, captures[n]); break;
            }
        }
        ++n;
        from = at + length;
    }
    out.append(spanish.substr(from));
}

// The first template in table order that matches, as the plain scan would
// find it: the byte sets only skip templates whose first or last piece
// cannot fit. On a match the filled Spanish is appended to out.
bool appendTemplate(std::string& out, std::string_view text, int depth) {
    const auto firstByte = static_cast<unsigned char>(text.front());
    const auto lastByte = static_cast<unsigned char>(text.back());
    const std::uint64_t* first = &state.byFirstByte[firstByte * state.words];
    const std::uint64_t* last = &state.byLastByte[lastByte * state.words];
    for (std::size_t w = 0; w < state.words; ++w) {
        for (std::uint64_t bits = first[w] & last[w]; bits != 0; bits &= bits - 1) {
            const std::size_t i = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
            const TemplateCheck& check = state.checks[i];
            if (text.size() < check.minLength || !text.starts_with(check.first) ||
                !text.ends_with(check.last)) {
                continue;
            }
            const Template& tmpl = state.templates[i];
            const std::size_t k = tmpl.pieces.size() - 1;
            std::string_view inlineBuffer[inlineCaptures];
            std::vector<std::string_view> heapBuffer;
            std::string_view* captures = inlineBuffer;
            if (k > inlineCaptures) {
                heapBuffer.resize(k);
                captures = heapBuffer.data();
            }
            if (!matchPieces(tmpl, text, captures)) continue;
            appendFilled(out, tmpl, text.size(), captures, k, depth);
            return true;
        }
    }
    return false;
}

// Steps 4 to 6 for a text that is not an exact key.
void appendNotExact(std::string& out, std::string_view text, int depth) {
    if (depth < maxDepth) {
        const std::size_t start = out.size();
        if (appendTemplate(out, text, depth)) {
            recordTranslation(std::string_view(out).substr(start));
            return;
        }
        reportMiss(text);
    }
    out.append(text);
}

// A capture, translated in place at the end of out: nested templates build
// one string instead of one per level. The language is Spanish and the
// catalogue built (the caller checked both).
void appendTranslation(std::string& out, std::string_view text, int depth) {
    if (text.empty()) return;
    if (const Slot* slot = findExact(text)) {
        recordTranslation(slot->value);
        out.append(slot->value);
        return;
    }
    appendNotExact(out, text, depth);
}

}  // namespace

void setLanguage(Language lang) {
    state.language.store(static_cast<std::uint8_t>(lang), std::memory_order_relaxed);
}

Language language() {
    return static_cast<Language>(state.language.load(std::memory_order_relaxed) & 1u);
}

std::string translate(std::string_view text) {
    if (language() == English) return std::string(text);
    if (text.empty()) return std::string();
    ensureBuilt();
    if (const Slot* slot = findExact(text)) {
        recordTranslation(slot->value);
        return std::string(slot->value);
    }
    std::string out;
    appendNotExact(out, text, 0);
    return out;
}

void recordTranslation(std::string_view spanish) {
    if (dumpPath().empty()) return;
    std::lock_guard<std::mutex> lock(dumpMutex);
    for (const std::string& out : recordedOutputs) {
        if (out == spanish) return;
    }
    recordedOutputs.emplace_back(spanish);
}

void buildCatalogue() {
    std::size_t capacity = 16;
    while (capacity < 2 * textPairCount) capacity <<= 1;
    state.slots.assign(capacity, Slot{});
    state.mask = capacity - 1;
    state.templates.clear();
    state.checks.clear();

    for (const TextPair& row : i18n::textPairRows()) {
        if (row.english == nullptr || row.spanish == nullptr) continue;
        const std::string_view english = row.english;
        if (english.find("{}") != std::string_view::npos) {
            Template tmpl;
            std::size_t from = 0;
            for (;;) {
                const std::size_t at = english.find("{}", from);
                if (at == std::string_view::npos) break;
                tmpl.pieces.emplace_back(english.substr(from, at - from));
                from = at + 2;
            }
            tmpl.pieces.emplace_back(english.substr(from));
            tmpl.spanish = row.spanish;
            // The views point into the constant table, not into tmpl.
            TemplateCheck check{tmpl.pieces.size() - 1,
                                english.substr(0, tmpl.pieces.front().size()),
                                english.substr(english.size() - tmpl.pieces.back().size())};
            for (const std::string& piece : tmpl.pieces) check.minLength += piece.size();
            state.checks.push_back(check);
            state.templates.push_back(std::move(tmpl));
            continue;
        }
        std::size_t i = hashText(english) & state.mask;
        while (state.slots[i].key.data() != nullptr && state.slots[i].key != english) {
            i = (i + 1) & state.mask;
        }
        if (state.slots[i].key.data() == nullptr) state.slots[i] = Slot{english, row.spanish};
    }

    state.words = (state.templates.size() + 63) / 64;
    state.byFirstByte.assign(256 * state.words, 0);
    state.byLastByte.assign(256 * state.words, 0);
    for (std::size_t i = 0; i < state.checks.size(); ++i) {
        const TemplateCheck& check = state.checks[i];
        const std::uint64_t bit = std::uint64_t{1} << (i % 64);
        const std::size_t word = i / 64;
        for (unsigned b = 0; b < 256; ++b) {
            if (check.first.empty() || static_cast<unsigned char>(check.first.front()) == b) {
                state.byFirstByte[b * state.words + word] |= bit;
            }
            if (check.last.empty() || static_cast<unsigned char>(check.last.back()) == b) {
                state.byLastByte[b * state.words + word] |= bit;
            }
        }
    }

    if (!state.exitHookRegistered) {
        state.exitHookRegistered = true;
        std::atexit(destroyCatalogue);
    }
    state.built.store(true, std::memory_order_release);
}

void destroyCatalogue() {
    std::lock_guard<std::mutex> lock(state.buildMutex);
    state.built.store(false, std::memory_order_release);
    std::vector<Slot>().swap(state.slots);
    state.mask = 0;
    std::vector<Template>().swap(state.templates);
    std::vector<TemplateCheck>().swap(state.checks);
    state.words = 0;
    std::vector<std::uint64_t>().swap(state.byFirstByte);
    std::vector<std::uint64_t>().swap(state.byLastByte);
}

bool catalogueBuilt() {
    return state.built.load(std::memory_order_acquire);
}

}  // namespace i18n
