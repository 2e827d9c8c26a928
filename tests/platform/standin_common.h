// What the stand-in services on the private test buses share: the record
// file, sleeps, list options and taking the service's name.
#pragma once

#include <dbus/dbus.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace standin {

// Appends one line to the record file.
inline void record(const std::string& file, const std::string& line) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::string l = line + "\n";
    if (::write(fd, l.data(), l.size()) < 0) {}
    ::close(fd);
}

inline void sleepMs(long ms) {
    struct timespec ts {
        ms / 1000, (ms % 1000) * 1000000L
    };
    while (nanosleep(&ts, &ts) != 0) {}
}

inline std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(sep, start);
        out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return out;
}

// Takes `name` on the bus, waiting up to 10 s for a previous stand-in of the
// same name to leave, then prints "ready" and sends standard output to
// /dev/null. False with a message when the name cannot be had.
inline bool ownAndAnnounce(DBusConnection* conn, const char* name) {
    DBusError err;
    dbus_error_init(&err);
    bool owner = false;
    for (int tries = 0; tries < 500 && !owner; ++tries) {
        dbus_error_free(&err);
        owner = dbus_bus_request_name(conn, name, DBUS_NAME_FLAG_DO_NOT_QUEUE, &err) ==
                DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
        if (!owner) sleepMs(20);
    }
    dbus_error_free(&err);
    if (!owner) {
        std::fprintf(stderr, "stand-in: cannot own %s\n", name);
        return false;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    int nul = ::open("/dev/null", O_WRONLY);
    if (nul >= 0) dup2(nul, 1);
    return true;
}

}  // namespace standin
