"""Where the game is built.

  build_dir.py check FOLDER   can the game be built there? (a result with
                              "ok" and a "problem" when not; exit 0 either way)
  build_dir.py set FOLDER     make it the build folder: .pct-build-dir in the
                              install folder names it from now on; the game
                              settings and the disc choice come along
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pct_common as pct  # noqa: E402

# What moves to a new build folder with the user: the game's settings (and
# the disc line in them) and the launcher's own.
CARRIED = ("hbt.ini", "launcher.ini")


def resolve(folder):
    # The launcher passes absolute paths; a relative one is taken from the
    # install folder, the working folder of every script.
    return os.path.normpath(os.path.join(pct.INSTALL_DIR, os.path.expanduser(folder)))


def has_build(folder):
    return os.path.isfile(os.path.join(folder, "hbt"))


def examine(folder):
    path = resolve(folder)
    current_dir = pct.build_dir()
    facts = {
        "path": path,
        "current": pct.same_path(path, current_dir),
        "default": pct.same_path(path, pct.default_build_dir()),
        "reused": has_build(path) or os.path.isfile(os.path.join(path, pct.BUILD_INFO)),
        "free_bytes": pct.free_bytes(path),
        "warnings": [],
        "problem": "",
    }
    problem = ""
    tools = os.path.join(pct.INSTALL_DIR, "tools")
    src = os.path.join(pct.INSTALL_DIR, "src")
    if path == os.sep:
        problem = "it is the top of the file system"
    elif pct.same_path(path, pct.INSTALL_DIR):
        problem = "it is the game's own folder; the build needs a folder of its own inside or beside it"
    elif pct.is_inside(path, tools) or pct.is_inside(path, src):
        problem = "it is inside the port's own files (%s)" % ("tools" if pct.is_inside(path, tools) else "src")
    elif pct.is_inside(path, pct.data_dir()):
        problem = "it is inside the folder of your saves (%s)" % pct.data_dir()
    else:
        problem, warnings = pct.folder_problems(path)
        facts["warnings"] = warnings
        if not problem and os.path.isdir(path) and not facts["reused"] and not facts["current"]:
            try:
                others = [n for n in os.listdir(path) if not n.startswith(".")]
            except OSError:
                others = []
            if others:
                facts["warnings"].append("The folder isn't empty: the build puts its files beside the %d "
                                         "already there." % len(others))
    facts["problem"] = problem
    facts["ok"] = not problem
    return facts


def check(argv):
    if len(argv) != 1 or not argv[0]:
        raise pct.Failure("build_dir_refused", "usage: build_dir.py check FOLDER", status=2)
    pct.stage("check", "Checking the folder")
    facts = examine(argv[0])
    pct.progress(1, 1)
    pct.say("%s: %s" % (facts["path"], "can be used" if facts["ok"] else "can't be used: " + facts["problem"]))
    for w in facts["warnings"]:
        pct.say("  " + w)
    pct.result(**facts)
    return 0


def carry(previous, new):
    for name in CARRIED:
        source = os.path.join(previous, name)
        target = os.path.join(new, name)
        if os.path.isfile(source) and not os.path.exists(target):
            with open(source, "rb") as f:
                pct.write_atomic(target, f.read())
            pct.say("Took %s along" % name)


def set_folder(argv):
    if len(argv) != 1 or not argv[0]:
        raise pct.Failure("build_dir_refused", "usage: build_dir.py set FOLDER", status=2)
    pct.stage("check", "Checking the folder")
    facts = examine(argv[0])
    if not facts["ok"]:
        raise pct.Failure("build_dir_refused", "%s can't be the build folder: %s." % (facts["path"], facts["problem"]))
    path = facts["path"]
    previous = pct.build_dir()
    if os.environ.get("PCT_BUILD_DIR", ""):
        raise pct.Failure("build_dir_refused", "PCT_BUILD_DIR is set (%s) and decides the build folder; unset it "
                          "to choose another one." % previous)

    pct.stage("set", "Changing the build folder")
    try:
        os.makedirs(path, exist_ok=True)
        if not facts["current"]:
            carry(previous, path)
        marker = os.path.join(pct.INSTALL_DIR, ".pct-build-dir")
        if facts["default"]:
            # The default needs no marker; without one the install folder can move.
            if os.path.lexists(marker):
                os.unlink(marker)
                pct.sync_dir(pct.INSTALL_DIR)
        else:
            pct.write_atomic(marker, (path + "\n").encode("utf-8", "surrogateescape"))
    except OSError as e:
        raise pct.Failure(pct.os_error_key(e, "build_dir_refused"), "Could not change the build folder to %s (%s)."
                          % (path, pct.os_error_text(e)))
    old_build = not facts["current"] and has_build(previous) and not has_build(path)
    pct.progress(1, 1)
    pct.say("The build folder is now %s (it was %s)" % (path, previous))
    pct.result(path=path, old_build=old_build, previous=previous)
    return 0


def main(argv):
    commands = {"check": check, "set": set_folder}
    if not argv or argv[0] not in commands:
        raise pct.Failure("build_dir_refused", "usage: build_dir.py check FOLDER | set FOLDER", status=2)
    return commands[argv[0]](argv[1:])


if __name__ == "__main__":
    pct.run(main)
