"""The PC check: what this computer still lacks before the game can be built
and played.

  doctor.py --json   progress text, then the report as one JSON line (last)
  doctor.py          the same findings for a person; exit status 0 when this
                     PC can build the game, 1 when something stops it
"""

import json
import os
import platform
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pct_common as pct  # noqa: E402
import toolchain  # noqa: E402

MEMORY_WANTED = 4 * 1024 ** 3


def cpu_check():
    text = pct.read_text("/proc/cpuinfo", 4 << 20)
    model = ""
    flags = None
    for line in text.split("\n"):
        if ":" not in line:
            continue
        key, value = line.split(":", 1)
        key = key.strip()
        if key == "model name" and not model:
            model = value.strip()
        elif key == "flags" and flags is None:
            flags = value.split()
    if not model:
        model = platform.machine() or "This processor"
    if flags is None:
        return {"ok": False, "model": model,
                "message": "%s: not an x86-64 processor with SSE4.2, which the game needs" % model}
    if "sse4_2" not in flags:
        return {"ok": False, "model": model, "message": "%s has no SSE4.2, which the game needs" % model}
    return {"ok": True, "model": model, "message": "%s (SSE4.2)" % model}


def memory_check():
    total = 0
    for line in pct.read_text("/proc/meminfo").split("\n"):
        if line.startswith("MemTotal:"):
            try:
                total = int(line.split()[1]) * 1024
            except (IndexError, ValueError):
                total = 0
    if total <= 0:
        return {"ok": False, "bytes": 0, "message": "The amount of memory could not be read"}
    text = pct.gb_text(total)
    if total < MEMORY_WANTED:
        return {"ok": False, "bytes": total,
                "message": "%s: the build wants %s; close other programs while it runs" % (text,
                                                                                         pct.gb_text(MEMORY_WANTED))}
    return {"ok": True, "bytes": total, "message": text}


def build_check(folder):
    hbt = os.path.join(folder, "hbt")
    info = pct.read_json(os.path.join(folder, pct.BUILD_INFO))
    built = os.path.isfile(hbt)
    reasons = []
    current = False
    facts = {}
    if not built:
        reasons.append("The game isn't built yet.")
    elif not isinstance(info, dict):
        reasons.append("The build left no record of what it built: build again.")
    else:
        facts = {"opt": str(info.get("opt", "")), "time": info.get("time", 0), "cpu": str(info.get("cpu", ""))}
        now_version = pct.version()
        wanted = pct.wanted_opt(folder)
        if info.get("version") != now_version:
            reasons.append("The port changed since the build (built from %s, now %s)."
                           % (info.get("version") or "an unknown release", now_version or "an unknown release"))
        if facts["opt"] != wanted:
            reasons.append("The build type changed (built as %s, now %s)." % (facts["opt"], wanted))
        if not os.access(hbt, os.X_OK):
            reasons.append("The game's file can't be run: build again.")
        current = not reasons
    return {"built": built, "current": current, "reasons": reasons, "info": facts}


def report():
    folder = pct.build_dir()
    pct.say("Checking the build folder %s..." % folder)
    pct.checkpoint()
    problem, warnings = pct.folder_problems(folder)
    if problem:
        warnings.insert(0, "The build can't go there: %s." % problem)
    folder_part = {"path": folder, "free_bytes": pct.free_bytes(folder), "need_bytes": pct.NEED_BYTES,
                   "warnings": [{"message": w} for w in warnings]}

    pct.say("Checking the processor...")
    cpu = cpu_check()

    pct.say("Looking for a C++ compiler...")
    found = toolchain.find_compiler()
    command = toolchain.install_command()
    if found["ok"]:
        compiler = {"ok": True, "code": "", "command": "", "message": found["version"], "path": found["path"]}
    else:
        message = "No C++ compiler was found (c++, g++ or clang++)."
        message += (" Install one with: " + command) if command else \
            " Install your distribution's C++ compiler package."
        compiler = {"ok": False, "code": "missing_packages", "command": command, "message": message, "path": ""}

    deps = os.path.isdir(os.path.join(pct.INSTALL_DIR, "deps"))
    downloads = {"ok": True, "bundled": deps,
                 "message": "Nothing to download: this stand-in build uses no libraries from outside"}
    libraries = {"ok": True, "bundled": deps, "message": "The stand-in game needs no libraries"}

    python = {"version": platform.python_version(),
              "bundled": pct.is_inside(sys.executable, os.path.join(pct.INSTALL_DIR, "python"))}

    pct.say("Checking the memory...")
    memory = memory_check()

    pct.say("Looking at the build...")
    build = build_check(folder)

    disc = pct.disc_from_ini(folder)
    if not disc or not os.path.isfile(disc):
        next_step = "disc"
    elif not compiler["ok"]:
        next_step = "tools"
    elif not build["built"] or not build["current"]:
        next_step = "build"
    else:
        next_step = "play"

    return {
        "version": pct.version(),
        "time": int(time.time()),
        "folder": folder_part,
        "cpu": {"ok": cpu["ok"], "message": cpu["message"]},
        "compiler": compiler,
        # Both spellings are read by one part of the launcher or another.
        "download": downloads,
        "downloads": downloads,
        "libraries": libraries,
        "python": python,
        "memory": {"ok": memory["ok"], "message": memory["message"]},
        "disc": {"path": disc, "found": bool(disc) and os.path.isfile(disc)},
        "build": build,
        "next": next_step,
    }, problem


def yes(flag):
    return "ok" if flag else "NOT OK"


def main(argv):
    json_out = False
    for arg in argv:
        if arg == "--json":
            json_out = True
        else:
            sys.stderr.write("usage: doctor.py [--json]\n")
            return 2
    data, problem = report()
    if json_out:
        pct.emit_line(json.dumps(data, separators=(",", ":"), ensure_ascii=False))
        return 0

    folder = data["folder"]
    lines = [
        "",
        "PC check for the port %s" % (data["version"] or "(no VERSION)"),
        "  Build folder  %s (%s free, a build needs about %s)" % (folder["path"], pct.gb_text(folder["free_bytes"]),
                                                                  pct.gb_text(folder["need_bytes"])),
    ]
    lines += ["                ! " + w["message"] for w in folder["warnings"]]
    lines += [
        "  Processor     %s  [%s]" % (data["cpu"]["message"], yes(data["cpu"]["ok"])),
        "  Compiler      %s  [%s]" % (data["compiler"]["message"], yes(data["compiler"]["ok"])),
        "  Python        %s" % data["python"]["version"],
        "  Memory        %s  [%s]" % (data["memory"]["message"], yes(data["memory"]["ok"])),
        "  Disc image    %s" % (data["disc"]["path"] + ("" if data["disc"]["found"] else " (missing)")
                                if data["disc"]["path"] else "none chosen yet"),
        "  Game          %s" % ("built, up to date" if data["build"]["current"] else
                                "built, " + " ".join(data["build"]["reasons"]) if data["build"]["built"] else
                                "not built yet"),
        "",
    ]
    advice = {
        "disc": "Next: choose your disc image (HBTLauncher --iso PATH).",
        "tools": "Next: install a C++ compiler: " + (data["compiler"]["command"] or "see your distribution"),
        "build": "Next: build the game (HBTLauncher --build).",
        "play": "Ready: HBTLauncher --play starts the game.",
    }
    lines.append(advice[data["next"]])
    for line in lines:
        pct.say(line)
    ready = data["cpu"]["ok"] and data["compiler"]["ok"] and not problem
    return 0 if ready else 1


if __name__ == "__main__":
    pct.run(main)
