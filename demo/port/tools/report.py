"""Makes a report for a bug report: a zip of the logs and of what this PC
has, with no game files and no saves. It goes into the build folder's
"reports" folder; the result's "path" names it.
"""

import json
import os
import platform
import sys
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pct_common as pct  # noqa: E402

# A log can be huge (a flood of output); the end of it is what tells.
MAX_LOG = 4 << 20


def tail(path, limit=MAX_LOG):
    with open(path, "rb") as f:
        f.seek(0, os.SEEK_END)
        size = f.tell()
        f.seek(max(0, size - limit))
        data = f.read(limit)
    if size > limit:
        data = b"[... the first %d bytes are left out ...]\n" % (size - limit) + data
    return data


def candidates(build):
    """(name in the zip, file) of everything the report takes."""
    found = []
    run = os.path.join(build, "run")
    try:
        found += [("build/run/" + n, os.path.join(run, n)) for n in sorted(os.listdir(run)) if n.endswith(".log")]
    except OSError:
        pass
    for n in ("launcher_state.json", "hbt.ini", "launcher.ini", pct.BUILD_INFO, "settings_schema.json"):
        found.append(("build/" + n, os.path.join(build, n)))
    logs = os.path.join(pct.INSTALL_DIR, "logs")
    try:
        found += [("logs/" + n, os.path.join(logs, n)) for n in sorted(os.listdir(logs))
                  if n.endswith(".log") or n.endswith(".log.1")]
    except OSError:
        pass
    return [(name, path) for name, path in found if os.path.isfile(path)]


def system_text(build):
    release = pct.read_text("/etc/os-release").strip()
    lines = [
        "port version: %s" % (pct.version() or "(none)"),
        "made: %s" % time.strftime("%Y-%m-%d %H:%M:%S %z"),
        "python: %s (%s)" % (sys.version.split()[0], sys.executable),
        "system: %s" % " ".join(platform.uname()),
        "install folder: %s" % pct.INSTALL_DIR,
        "build folder: %s (%s free)" % (build, pct.gb_text(pct.free_bytes(build))),
        "data folder: %s" % pct.data_dir(),
        "",
        "/etc/os-release:",
        release,
        "",
        "environment:",
    ]
    for key in sorted(os.environ):
        if key.startswith(("PCT_", "XDG_SESSION", "WAYLAND_DISPLAY", "DISPLAY", "LANG", "LC_")):
            lines.append("  %s=%s" % (key, os.environ[key]))
    return "\n".join(lines) + "\n"


def main(argv):
    if argv:
        raise pct.Failure("python_failed", "report.py takes no arguments.", status=2)
    pct.stage("collect", "Collecting the logs")
    build = pct.build_dir()
    files = candidates(build)
    pct.progress(len(files), len(files))

    pct.stage("zip", "Making the report")
    folder = os.path.join(build, "reports")
    path = os.path.join(folder, "pct-report-%s.zip" % time.strftime("%Y%m%d-%H%M%S"))
    n = 2
    while os.path.exists(path):
        path = os.path.join(folder, "pct-report-%s-%d.zip" % (time.strftime("%Y%m%d-%H%M%S"), n))
        n += 1
    names = []
    try:
        os.makedirs(folder, exist_ok=True)
        with pct.atomic_file(path, part=True) as f, zipfile.ZipFile(f, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("system.txt", system_text(build))
            names.append("system.txt")
            for i, (name, source) in enumerate(files):
                # Only a log that cannot be read is left out; a failed write
                # of the report fails the report.
                try:
                    data = tail(source)
                except OSError as e:
                    pct.say("Left out %s (%s)" % (source, pct.os_error_text(e)))
                    continue
                z.writestr(name, data)
                names.append(name)
                pct.progress(i + 1, len(files), note=name)
            z.writestr("contents.json", json.dumps(names, indent=1) + "\n")
    except OSError as e:
        raise pct.Failure(pct.os_error_key(e, "python_failed"), "Could not write the report %s (%s)."
                          % (path, pct.os_error_text(e)))
    pct.say("The report is ready: %s (%d files)" % (path, len(names)))
    pct.result(path=path, files=names)
    return 0


if __name__ == "__main__":
    pct.run(main)
