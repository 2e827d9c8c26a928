"""Finds the C++ compiler the build needs and the command that installs one
on this distribution. doctor.py and build.py use it as a module; as a
command it prints what it found as one JSON line.
"""

import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pct_common as pct  # noqa: E402

COMPILERS = ("c++", "g++", "clang++")

# By /etc/os-release ID or ID_LIKE word, first match wins.
INSTALL_COMMANDS = (
    ("debian", "apt-get install -y build-essential"),
    ("ubuntu", "apt-get install -y build-essential"),
    ("fedora", "dnf install -y gcc-c++"),
    ("rhel", "dnf install -y gcc-c++"),
    ("centos", "dnf install -y gcc-c++"),
    ("arch", "pacman -S --needed --noconfirm base-devel"),
    ("opensuse", "zypper install -y gcc-c++"),
    ("suse", "zypper install -y gcc-c++"),
    ("alpine", "apk add build-base"),
    ("void", "xbps-install -y base-devel"),
    ("gentoo", "emerge --noreplace sys-devel/gcc"),
)


def os_release(path="/etc/os-release"):
    values = {}
    for line in pct.read_text(path).split("\n"):
        if "=" in line and not line.startswith("#"):
            key, value = line.split("=", 1)
            values[key.strip()] = value.strip().strip('"').strip("'")
    if not values and path == "/etc/os-release":
        return os_release("/usr/lib/os-release")
    return values


def install_command():
    """A shell command that installs a C++ compiler here, or "" when this
    distribution is not known."""
    info = os_release()
    words = [info.get("ID", "")] + info.get("ID_LIKE", "").split()
    for word in words:
        for name, command in INSTALL_COMMANDS:
            if word == name or word.startswith(name + "-"):
                return command if os.geteuid() == 0 else "sudo " + command
    return ""


def find_compiler():
    """{"ok", "path", "version"} of the first C++ compiler that answers."""
    for name in COMPILERS:
        path = shutil.which(name)
        if not path:
            continue
        try:
            done = subprocess.run([path, "--version"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, timeout=20)
        except (OSError, subprocess.SubprocessError):
            continue
        if done.returncode == 0:
            first = done.stdout.decode("utf-8", "replace").strip().split("\n")[0].strip()
            return {"ok": True, "path": path, "version": first or name}
    return {"ok": False, "path": "", "version": ""}


def main(argv):
    found = find_compiler()
    found["command"] = install_command()
    sys.stdout.write(json.dumps(found, separators=(",", ":")) + "\n")
    return 0 if found["ok"] else 1


if __name__ == "__main__":
    pct.run(main)
