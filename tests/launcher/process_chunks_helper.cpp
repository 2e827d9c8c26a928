// Test helper: writes each argument after the first to standard output as one
// write, and between two chunks waits for a byte on the FIFO named by the
// first argument, so the reader sees exactly these chunk boundaries.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

static bool writeAll(const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(1, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    int fifo = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fifo < 0) return 3;
    for (int i = 2; i < argc; ++i) {
        if (!writeAll(argv[i], std::strlen(argv[i]))) return 4;
        if (i + 1 < argc) {
            char c;
            ssize_t n;
            do {
                n = read(fifo, &c, 1);
            } while (n < 0 && errno == EINTR);
            if (n != 1) return 5;
        }
    }
    return 0;
}
