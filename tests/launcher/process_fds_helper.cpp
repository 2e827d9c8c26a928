// Test helper: prints the number of every open descriptor, one per line,
// leaving out the one it opened to read the list.
#include <dirent.h>

#include <cstdio>
#include <cstdlib>

int main() {
    DIR* d = opendir("/proc/self/fd");
    if (!d) return 2;
    const int own = dirfd(d);
    while (struct dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        int fd = std::atoi(e->d_name);
        if (fd != own) std::printf("%d\n", fd);
    }
    closedir(d);
    return 0;
}
