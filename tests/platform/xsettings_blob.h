// Builds _XSETTINGS_SETTINGS blobs in either byte order, for the reader's
// tests and the stand-in settings manager.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xsettings_blob {

// Builds the blob by appending to one byte vector: a 12-byte header of byte-order mark, serial and
// record count, then one record per call. Each record method writes the common record header and
// its value, then ends in finish(), which rewrites the count word in place. The byte order given
// at construction governs every multi-byte number, and the methods return the object so that calls
// chain.
class Blob {
public:
    explicit Blob(bool bigEndian, std::uint32_t count = 0) : big_(bigEndian) {
        bytes_ = {static_cast<std::uint8_t>(big_ ? 1 : 0), 0, 0, 0};
        u32(7);  // serial
        countAt_ = bytes_.size();
        u32(count);
    }
    Blob& integer(const std::string& name, std::int32_t value) {
        header(0, name);
        u32(static_cast<std::uint32_t>(value));
        return finish();
    }
    Blob& string(const std::string& name, const std::string& value) {
        header(1, name);
        u32(static_cast<std::uint32_t>(value.size()));
        padded(value);
        return finish();
    }
    Blob& colour(const std::string& name) {
        header(2, name);
        // Four 16-bit channels at full value; all bytes are equal, so the byte order makes no
        // difference.
        for (int i = 0; i < 8; ++i) bytes_.push_back(0xFF);
        return finish();
    }
    // A setting of an unknown type with an integer's layout.
    Blob& unknownType(const std::string& name) {
        header(7, name);
        u32(0);
        return finish();
    }
    // Overrides the count word (for counts that do not match the records).
    Blob& count(std::uint32_t n) {
        // Stops finish() from counting, so records may be added before or after this call. A count
        // given to the constructor, by contrast, lasts only until the first record.
        fixedCount_ = true;
        put32(countAt_, n);
        return *this;
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    void header(std::uint8_t type, const std::string& name) {
        bytes_.push_back(type);
        bytes_.push_back(0);
        std::uint16_t n = static_cast<std::uint16_t>(name.size());
        if (big_) {
            bytes_.push_back(static_cast<std::uint8_t>(n >> 8));
            bytes_.push_back(static_cast<std::uint8_t>(n));
        } else {
            bytes_.push_back(static_cast<std::uint8_t>(n));
            bytes_.push_back(static_cast<std::uint8_t>(n >> 8));
        }
        padded(name);
        u32(1);  // last-change serial
    }
    Blob& finish() {
        if (!fixedCount_) put32(countAt_, ++records_);
        return *this;
    }
    void padded(const std::string& s) {
        // Padding the whole blob to a multiple of 4 also pads the string, because strings start
        // aligned: a 5-byte name takes 8 bytes.
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        while (bytes_.size() % 4) bytes_.push_back(0);
    }
    void u32(std::uint32_t v) {
        // Room is made first because put32 only overwrites existing bytes.
        bytes_.resize(bytes_.size() + 4);
        put32(bytes_.size() - 4, v);
    }
    void put32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes_[at + i] = static_cast<std::uint8_t>(big_ ? v >> (24 - 8 * i) : v >> (8 * i));
    }

    bool big_;
    bool fixedCount_ = false;
    std::uint32_t records_ = 0;
    std::size_t countAt_ = 0;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace xsettings_blob
