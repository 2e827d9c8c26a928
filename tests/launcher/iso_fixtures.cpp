/*
 * Builds ISO 9660 images for tests from a Plan, a list of paths with optional overrides for what
 * the disc records claim. layout turns the paths into a tree, gives directories and files their
 * blocks, and writes records and volume descriptors. Its result is a list of byte pieces plus a
 * total size, which flatten expands in memory and writeImage puts into a file; both leave gaps as
 * zeros and clip at the size. Real placement and recorded values are kept apart, so an image can
 * lie about itself while the caller still knows where things are. A separate path runs xorriso for
 * an independently made image.
 */
#include "tests/launcher/iso_fixtures.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

extern char** environ;

namespace fs = std::filesystem;

namespace isofix {

namespace {

// Logical block size; every lba is multiplied by it to get a byte offset.
constexpr std::uint64_t kBlock = 2048;

void putLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void putBe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
void putLe32p(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void putBe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
// ISO 9660 stores such numbers twice, little-endian and then big-endian: 2048 becomes 00 08 08 00.
// The target needs 4 bytes here and 8 in putBoth32.
void putBoth16(std::uint8_t* p, std::uint16_t v) {
    putLe16(p, v);
    putBe16(p + 2, v);
}
void putBoth32(std::uint8_t* p, std::uint32_t v) {
    putLe32p(p, v);
    putBe32(p + 4, v);
}

// Rounds up: 0 bytes need 0 blocks, 2048 need 1 and 2049 need 2.
std::uint64_t blocksFor(std::uint64_t bytes) {
    return (bytes + kBlock - 1) / kBlock;
}

// One file or directory while layout runs. Nodes refer to each other by index because the vector
// grows, and entry points into the plan, which must outlive them.
struct Node {
    std::string name;
    std::string path;
    bool dir = false;
    const Entry* entry = nullptr;  // null for implicit directories and the root
    int parent = -1;
    std::vector<int> children;
    // Real position and size. Recorded overrides are never stored here; they are applied only when
    // the record is written.
    std::uint32_t lba = 0;
    std::uint32_t size = 0;
    // Byte offset of this node's record within the image, known once the parent directory has been
    // written. The little-endian lba starts 2 bytes into the record and the size 10 bytes into it.
    std::uint64_t recordOffset = 0;
};

// A raw name is used untouched, without a version suffix; otherwise files get ";1" and directories
// their plain name.
std::string recordName(const Node& n) {
    if (n.entry && n.entry->rawName) return *n.entry->rawName;
    return n.dir ? n.name : n.name + ";1";
}

// Pads the record to an even length: a 1-byte name gives 34, a 12-byte name 33 + 12 + 1 = 46.
std::size_t recordLength(std::size_t nameLen) {
    return 33 + nameLen + (nameLen % 2 == 0 ? 1 : 0);
}

// Offsets of the records of a directory: ".", "..", then the children.
std::vector<std::uint64_t> recordOffsets(const std::vector<Node>& nodes, const Node& dir,
                                         std::uint64_t& extentSize) {
    std::vector<std::size_t> lengths = {34, 34};
    for (int c : dir.children)
        lengths.push_back(recordLength(recordName(nodes[std::size_t(c)]).size()));
    std::vector<std::uint64_t> offsets;
    std::uint64_t off = 0;
    for (std::size_t len : lengths) {
        // A record may not cross a block boundary. With off at 2046 and a length of 46 it moves to
        // 2048, and the skipped bytes stay zero; a record that ends exactly at the boundary stays.
        if (off % kBlock + len > kBlock) off = (off / kBlock + 1) * kBlock;
        offsets.push_back(off);
        off += len;
    }
    extentSize = std::max<std::uint64_t>(1, blocksFor(off)) * kBlock;
    return offsets;
}

// Sets only the nonzero fields, so the target must be zeroed beforehand. The length is stored in
// one byte, which limits names to 221 bytes.
void writeRecord(std::uint8_t* r, std::uint32_t lba, std::uint32_t size, bool dir,
                 const std::string& name) {
    const std::size_t len = recordLength(name.size());
    r[0] = static_cast<std::uint8_t>(len);
    putBoth32(r + 2, lba);
    putBoth32(r + 10, size);
    r[18] = 124;  // 2024
    r[19] = 1;
    r[20] = 1;
    // Bit 1 of the file flags marks a directory.
    r[25] = dir ? 2 : 0;
    putBoth16(r + 28, 1);
    r[32] = static_cast<std::uint8_t>(name.size());
    std::memcpy(r + 33, name.data(), name.size());
}

// Pads with spaces and cuts text that is too long; no terminator is written.
void fillText(std::uint8_t* p, std::size_t n, const char* text) {
    std::memset(p, ' ', n);
    std::memcpy(p, text, std::min(n, std::strlen(text)));
}

}  // namespace

// Deterministic: the same size gives the same bytes on every run, so tests can compare or hash
// them. The header and the marker are laid over the pseudo-random filling afterwards.
std::vector<std::uint8_t> syntheticBootExecutable(std::size_t size) {
    std::vector<std::uint8_t> v(size);
    // The xorshift state must not be zero, or it would stay zero.
    std::uint64_t x = 0x4842545F53594E54ull;  // "HBT_SYNT"
    // Eight bytes come from each step and the last step may be cut: 1500 bytes take 187 full steps
    // and 4 bytes of the next.
    for (std::size_t i = 0; i < size; i += 8) {
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
        const std::uint64_t r = x * 0x2545F4914F6CDD1Dull;
        for (std::size_t j = 0; j < 8 && i + j < size; ++j)
            v[i + j] = static_cast<std::uint8_t>(r >> (8 * j));
    }
    // ELF32 header of a little-endian MIPS executable with one program header.
    std::uint8_t h[52] = {0x7f, 'E', 'L', 'F', 1, 1, 1, 0};
    putLe16(h + 16, 2);            // ET_EXEC
    putLe16(h + 18, 8);            // EM_MIPS
    putLe32p(h + 20, 1);           // version
    putLe32p(h + 24, 0x00100008);  // entry
    putLe32p(h + 28, 52);          // program headers follow
    putLe16(h + 40, 52);
    putLe16(h + 42, 32);
    putLe16(h + 44, 1);
    // A size below 52 gets only the start of the header, and the marker is left out unless it fits
    // whole with its terminator.
    std::memcpy(v.data(), h, std::min(size, sizeof h));
    static const char marker[] = "HBT synthetic boot executable: test data, no game code";
    if (size >= 0x80 + sizeof marker) std::memcpy(v.data() + 0x80, marker, sizeof marker);
    return v;
}

std::string systemCnf(const std::string& bootName) {
    return "BOOT2 = cdrom0:\\" + bootName + ";1\r\nVER = 1.01\r\nVMODE = NTSC\r\n";
}

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// Works in passes whose order matters: the whole tree first, then the extent of every directory,
// then file blocks, and only then the records, because a record holds the position and size of
// what it names.
Image layout(const Plan& plan) {
    // Node 0 is the root; its path is empty, which is also how linkTo names it.
    std::vector<Node> nodes(1);
    nodes[0].dir = true;
    // Finds real directories only. Files and linked directories are passed over, so a path never
    // descends through a link.
    auto childNamed = [&nodes](int parent, const std::string& name) {
        for (int c : nodes[std::size_t(parent)].children)
            if (nodes[std::size_t(c)].name == name && nodes[std::size_t(c)].dir &&
                !(nodes[std::size_t(c)].entry && nodes[std::size_t(c)].entry->linkTo))
                return c;
        return -1;
    };
    // push_back may move the nodes, so callers keep the returned index and no reference across
    // this call.
    auto addNode = [&nodes](int parent, const std::string& name, bool dir, const Entry* e) {
        Node n;
        n.name = name;
        n.path = nodes[std::size_t(parent)].path.empty()
                     ? name
                     : nodes[std::size_t(parent)].path + "/" + name;
        n.dir = dir;
        n.entry = e;
        n.parent = parent;
        nodes.push_back(n);
        const int id = int(nodes.size() - 1);
        nodes[std::size_t(parent)].children.push_back(id);
        return id;
    };
    for (const Entry& e : plan.entries) {
        int cur = 0;
        std::string rest = e.path;
        for (;;) {
            const std::size_t slash = rest.find('/');
            const std::string part = rest.substr(0, slash);
            if (slash == std::string::npos) {
                // A directory that an earlier path already created implicitly takes over the entry
                // instead of appearing twice. Files and links are added each time, so duplicate
                // names give duplicate records.
                const int existing = e.dir && !e.linkTo ? childNamed(cur, part) : -1;
                if (existing >= 0)
                    nodes[std::size_t(existing)].entry = &e;
                else
                    addNode(cur, part, e.dir, &e);
                break;
            }
            int next = childNamed(cur, part);
            // For "DATA/README.TXT" the first round creates DATA if needed, and the next adds the
            // file below it.
            if (next < 0) next = addNode(cur, part, true, nullptr);
            cur = next;
            rest = rest.substr(slash + 1);
        }
    }

    // Directories in breadth-first order from block 18, then file data.
    std::vector<int> dirs = {0};
    // The list grows while it is walked, hence the index. Linked directories are left out because
    // they own no extent.
    for (std::size_t i = 0; i < dirs.size(); ++i)
        for (int c : nodes[std::size_t(dirs[i])].children) {
            const Node& n = nodes[std::size_t(c)];
            if (n.dir && !(n.entry && n.entry->linkTo)) dirs.push_back(c);
        }
    // Blocks 16 and 17 hold the two volume descriptors.
    std::uint64_t nextBlock = 18;
    std::map<int, std::vector<std::uint64_t>> offsets;
    for (int d : dirs) {
        std::uint64_t extent = 0;
        offsets[d] = recordOffsets(nodes, nodes[std::size_t(d)], extent);
        nodes[std::size_t(d)].lba = static_cast<std::uint32_t>(nextBlock);
        nodes[std::size_t(d)].size = static_cast<std::uint32_t>(extent);
        nextBlock += extent / kBlock;
    }
    const std::uint64_t headEnd = nextBlock * kBlock;
    Image img;
    for (Node& n : nodes) {
        if (n.dir || !n.entry) continue;
        n.size = static_cast<std::uint32_t>(n.entry->data.size());
        // A fixed lba does not advance nextBlock, so it may overlap other data on purpose or leave
        // a gap; 0 means automatic placement.
        if (n.entry->lba) {
            n.lba = n.entry->lba;
        } else {
            n.lba = static_cast<std::uint32_t>(nextBlock);
            // An empty file takes no block and shares its lba with the next file placed.
            nextBlock += blocksFor(n.size);
        }
        if (!n.entry->data.empty())
            img.pieces.push_back({std::uint64_t(n.lba) * kBlock, n.entry->data});
    }
    auto findDir = [&nodes](const std::string& path) -> const Node* {
        for (const Node& n : nodes)
            if (n.dir && n.path == path && !(n.entry && n.entry->linkTo)) return &n;
        return nullptr;
    };

    std::vector<std::uint8_t> head(headEnd, 0);
    for (int d : dirs) {
        const Node& dir = nodes[std::size_t(d)];
        // The root is its own parent, so its ".." record points to itself.
        const Node& parent = d == 0 ? dir : nodes[std::size_t(dir.parent)];
        const std::vector<std::uint64_t>& offs = offsets[d];
        std::uint8_t* base = head.data() + std::uint64_t(dir.lba) * kBlock;
        writeRecord(base + offs[0], dir.lba, dir.size, true, std::string(1, '\0'));
        writeRecord(base + offs[1], parent.lba, parent.size, true, std::string(1, '\1'));
        for (std::size_t i = 0; i < dir.children.size(); ++i) {
            Node& c = nodes[std::size_t(dir.children[i])];
            // Later sources win: own placement, then link target, then recorded overrides. A link
            // whose target is not found keeps 0 for both unless overridden.
            std::uint32_t lba = c.lba, size = c.size;
            if (c.entry && c.entry->linkTo) {
                if (const Node* target = findDir(*c.entry->linkTo)) {
                    lba = target->lba;
                    size = target->size;
                }
            }
            if (c.entry && c.entry->recordedLba) lba = *c.entry->recordedLba;
            if (c.entry && c.entry->recordedSize) size = *c.entry->recordedSize;
            // The first two offsets belong to "." and "..", so child i uses offset i + 2.
            c.recordOffset = std::uint64_t(dir.lba) * kBlock + offs[i + 2];
            writeRecord(base + offs[i + 2], lba, size, c.dir, recordName(c));
        }
    }

    std::uint64_t end = headEnd;
    for (const Piece& p : img.pieces)
        end = std::max(end, blocksFor(p.offset + p.bytes.size()) * kBlock);
    // A nonzero imageSize wins even if it is smaller than the content, which yields a truncated
    // image.
    img.size = plan.imageSize ? plan.imageSize : end;

    // Primary volume descriptor and the set terminator.
    std::uint8_t* pvd = head.data() + 16 * kBlock;
    pvd[0] = 1;
    std::memcpy(pvd + 1, "CD001", 5);
    pvd[6] = 1;
    fillText(pvd + 8, 32, "PLAYSTATION");
    fillText(pvd + 40, 32, "HBT_TEST");
    putBoth32(pvd + 80, static_cast<std::uint32_t>(blocksFor(img.size)));
    putBoth16(pvd + 120, 1);
    putBoth16(pvd + 124, 1);
    putBoth16(pvd + 128, static_cast<std::uint16_t>(kBlock));
    // The root overrides affect only this copy in the descriptor; the root's own "." record keeps
    // the real values.
    writeRecord(pvd + 156, plan.rootRecordedLba.value_or(nodes[0].lba),
                plan.rootRecordedSize.value_or(nodes[0].size), true, std::string(1, '\0'));
    pvd[881] = 1;
    std::uint8_t* term = head.data() + 17 * kBlock;
    term[0] = 255;
    std::memcpy(term + 1, "CD001", 5);
    term[6] = 1;

    // The head goes first because later pieces overwrite earlier ones, so a file with a fixed lba
    // inside the head replaces those bytes. It is moved, so all writes to it must come before.
    img.pieces.insert(img.pieces.begin(), Piece{0, std::move(head)});
    img.placed[""] = Placed{nodes[0].lba, nodes[0].size, 16 * kBlock + 156};
    // Reports real positions, not recorded overrides; a link has lba and size 0. With duplicate
    // paths the last one wins.
    for (const Node& n : nodes)
        if (n.entry)
            img.placed[n.entry->path] = Placed{n.lba, n.size, n.recordOffset};
        else if (!n.path.empty())
            img.placed[n.path] = Placed{n.lba, n.size, n.recordOffset};
    return img;
}

// Allocates the full image size, so an image with a huge size or a far-off piece is better written
// with writeImage.
std::vector<std::uint8_t> flatten(const Image& image) {
    std::vector<std::uint8_t> out(image.size, 0);
    for (const Piece& p : image.pieces) {
        if (p.offset >= out.size()) continue;
        const std::size_t n = std::min<std::uint64_t>(p.bytes.size(), out.size() - p.offset);
        std::memcpy(out.data() + p.offset, p.bytes.data(), n);
    }
    return out;
}

bool writeImage(const fs::path& path, const Image& image) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // Sets the full length up front, so gaps read as zeros without being written.
    bool ok = ::ftruncate(fd, static_cast<off_t>(image.size)) == 0;
    for (const Piece& p : image.pieces) {
        if (!ok || p.offset >= image.size) continue;
        const std::size_t n = std::min<std::uint64_t>(p.bytes.size(), image.size - p.offset);
        std::size_t done = 0;
        // pwrite may write less than asked, so the rest is retried from where it stopped; an error
        // or a zero result ends the whole write.
        while (ok && done < n) {
            const ssize_t w =
                ::pwrite(fd, p.bytes.data() + done, n - done, static_cast<off_t>(p.offset + done));
            if (w <= 0)
                ok = false;
            else
                done += static_cast<std::size_t>(w);
        }
    }
    // close comes first in the condition so that the descriptor is released after a failure too.
    return ::close(fd) == 0 && ok;
}

bool writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open or write leaves the stream in a failed state, so this one check covers both.
    return static_cast<bool>(out.flush());
}

bool writeText(const fs::path& path, const std::string& text) {
    return writeBytes(path, bytesOf(text));
}

// Does nothing if the four bytes do not fit. On a field stored in both byte orders it changes only
// the little-endian half.
void putLe32(std::vector<std::uint8_t>& bytes, std::uint64_t offset, std::uint32_t value) {
    if (offset + 4 <= bytes.size()) putLe32p(bytes.data() + offset, value);
}

// Holds no boot executable, only the SYSTEM.CNF that names it; callers add one. SYSTEM.CNF must
// stay the first entry, as callers index it.
Plan ps2Disc(const std::string& bootName) {
    Plan s;
    Entry cnf;
    cnf.path = "SYSTEM.CNF";
    cnf.data = bytesOf(systemCnf(bootName));
    s.entries.push_back(cnf);
    Entry data;
    data.path = "DATA/README.TXT";
    data.data = bytesOf("disc data\n");
    s.entries.push_back(data);
    return s;
}

Plan supportedDisc() {
    Plan s = ps2Disc("QXTR_608.17");
    Entry exe;
    exe.path = "QXTR_608.17";
    exe.data = syntheticBootExecutable();
    s.entries.push_back(exe);
    return s;
}

bool xorrisoAvailable() {
    return ::access(kXorriso, X_OK) == 0;
}

// Returns the exit code, or -1 if the program could not be started or waited for, or was ended by
// a signal. argv must not be empty, and its first item is used as a path without a PATH search.
int runProgram(const std::vector<std::string>& argv, const fs::path& outputFile) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // The pointers borrow from argv, and the list must end in null.
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // Has to follow the opening of descriptor 1, so that both output streams share one file and
    // one write position.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    // A signal may interrupt the wait; only other errors give up.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The log is filled on success as well as on failure. It passes through a temporary file next to
// the output, which is read once the program has ended and then removed.
bool makeIsoWithXorriso(const fs::path& srcDir, const fs::path& out, std::string& log) {
    const fs::path logFile = out.string() + ".log";
    const int rc = runProgram({kXorriso, "-as", "mkisofs", "-iso-level", "1", "--norock", "-quiet",
                               "-V", "HBT_TEST", "-o", out.string(), srcDir.string()},
                              logFile);
    std::ifstream in(logFile);
    std::stringstream ss;
    ss << in.rdbuf();
    log = ss.str();
    std::error_code ec;
    fs::remove(logFile, ec);
    return rc == 0;
}

}  // namespace isofix
