// A hash map from 64-bit keys to small values, for the text caches: open
// addressing with linear probing in a power-of-two table, so a hit is one
// multiply and, in nearly every case, one cache line. Entries are only added
// or all cleared, never removed one by one. The all-ones key is reserved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace text {

template <typename V>
class KeyMap {
public:
    // The value stored under `key`, or null.
    V* find(std::uint64_t key) {
        if (slots.empty()) return nullptr;
        for (std::size_t i = home(key);; i = (i + 1) & mask) {
            Slot& s = slots[i];
            if (s.key == key) return &s.value;
            if (s.key == emptyKey) return nullptr;
        }
    }

    // Stores `value` under a key that is not present yet; returns the stored copy.
    V& insert(std::uint64_t key, const V& value) {
        if ((count + 1) * 4 > slots.size() * 3) grow();
        std::size_t i = home(key);
        while (slots[i].key != emptyKey) i = (i + 1) & mask;
        slots[i] = {key, value};
        ++count;
        return slots[i].value;
    }

    // Keeps the storage.
    void clear() {
        for (Slot& s : slots) s.key = emptyKey;
        count = 0;
    }

    std::size_t size() const { return count; }

private:
    static constexpr std::uint64_t emptyKey = ~std::uint64_t{0};
    struct Slot {
        std::uint64_t key = emptyKey;
        V value{};
    };

    std::size_t home(std::uint64_t key) const {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift);
    }

    void grow() {
        std::vector<Slot> old;
        old.swap(slots);
        const std::size_t capacity = old.empty() ? 256 : old.size() * 2;
        slots.assign(capacity, Slot{});
        mask = capacity - 1;
        shift = 64 - static_cast<unsigned>(__builtin_ctzll(capacity));
        count = 0;
        for (const Slot& s : old)
            if (s.key != emptyKey) insert(s.key, s.value);
    }

    std::vector<Slot> slots;
    std::size_t mask = 0;
    unsigned shift = 64;
    std::size_t count = 0;
};

}  // namespace text
