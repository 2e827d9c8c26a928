"""New releases of the port.

  update.py check                          is there a newer release?
  update.py apply                          install it into the install folder
  update.py install --from PKG --to DIR    fill DIR with the package PKG's files

This demo has no update server: "check" and "apply" read a local feed, the
JSON file named by PCT_DEMO_UPDATE_FEED: {"version", "url", "package"}, where
"package" is a release folder (relative to the feed's folder). "install"
copies the package into a temporary folder beside the target first, then
moves each file into place; it never removes anything the package does not
replace, so the build folder, the logs and the user's data stay.
"""

import json
import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pct_common as pct  # noqa: E402

NO_SERVER = "This demo has no update server: set PCT_DEMO_UPDATE_FEED to a feed file to try updates."
RELEASE_FILE = "RELEASE.json"

# Never replaced by a package, whatever it holds.
KEPT = ("build", "logs", ".pct-build-dir", "python")


def version_key(text):
    """Orders "1.2.10" after "1.2.9" and "1.0-rc1" before "1.0"."""
    m = re.match(r"\s*v?(\d+(?:\.\d+)*)(.*)$", text or "")
    if not m:
        return ((), 0, text or "")
    numbers = tuple(int(n) for n in m.group(1).split("."))
    while numbers and numbers[-1] == 0:
        numbers = numbers[:-1]
    suffix = m.group(2).strip()
    return (numbers, 0 if suffix else 1, suffix)


def read_feed():
    """The feed as a dict, or None when this demo has none. Raises
    pct.Failure for a feed that can't be used."""
    path = os.environ.get("PCT_DEMO_UPDATE_FEED", "")
    if not path:
        return None
    try:
        with open(path, "r", encoding="utf-8") as f:
            feed = json.load(f)
    except (OSError, ValueError) as e:
        raise pct.Failure("network", "The update feed %s can't be read (%s)." % (path, e))
    if not isinstance(feed, dict) or not isinstance(feed.get("version"), str) or not feed["version"].strip():
        raise pct.Failure("network", "The update feed %s names no version." % path)
    package = feed.get("package")
    if isinstance(package, str) and package:
        feed["package"] = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(path)), package))
    else:
        feed["package"] = ""
    if not isinstance(feed.get("url"), str):
        feed["url"] = ""
    return feed


def check(argv):
    pct.stage("check", "Checking for updates")
    current = pct.version()
    feed = read_feed()
    if feed is None:
        pct.say(NO_SERVER)
        pct.result(newer=False, latest=current, url="", message=NO_SERVER)
        return 0
    latest = feed["version"].strip()
    newer = version_key(latest) > version_key(current)
    message = ("Version %s is out (you have %s)." % (latest, current)) if newer else \
        ("You have the latest release (%s)." % current)
    pct.say(message)
    pct.result(newer=newer, latest=latest, url=feed["url"], message=message)
    return 0


def package_files(package):
    """Relative paths of the package's files and symbolic links, in order."""
    found = []
    for root, dirs, files in os.walk(package):
        rel_root = os.path.relpath(root, package)
        if rel_root == ".":
            dirs[:] = sorted(d for d in dirs if d not in KEPT and d != "__pycache__")
            files = [f for f in files if f not in KEPT]
        else:
            dirs[:] = sorted(d for d in dirs if d != "__pycache__")
        for d in list(dirs):
            if os.path.islink(os.path.join(root, d)):
                found.append(os.path.normpath(os.path.join(rel_root, d)))
                dirs.remove(d)
        for f in sorted(files):
            found.append(os.path.normpath(os.path.join(rel_root, f)))
    return found


def sync_file(path):
    fd = os.open(path, os.O_RDONLY)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)


def install_package(package, target):
    """Copies the package into `target`; the number of files placed. Raises
    pct.Failure."""
    package = os.path.abspath(package)
    target = os.path.abspath(target)
    if not os.path.isdir(os.path.join(package, "tools")):
        raise pct.Failure("install_failed", "%s is not a release of the port (it has no tools folder)." % package)
    if pct.is_inside(target, package) or pct.is_inside(package, target):
        raise pct.Failure("install_failed", "The package %s and the folder %s overlap." % (package, target))
    protected = [pct.data_dir(), pct.build_dir(target)]
    # The launcher takes a matching RELEASE.json as a complete install: it
    # goes in last, once everything else is in place and on the disk.
    files = package_files(package)
    last = [rel for rel in files if rel == RELEASE_FILE]
    files = [rel for rel in files if rel != RELEASE_FILE]

    pct.stage("copy", "Copying the new release")
    try:
        os.makedirs(target, exist_ok=True)
    except OSError as e:
        raise pct.Failure(pct.os_error_key(e, "install_failed"), "Could not make %s (%s)."
                          % (target, pct.os_error_text(e)))
    parent = os.path.dirname(target)
    try:
        staging = tempfile.mkdtemp(prefix="." + os.path.basename(target) + ".new-", dir=parent)
    except OSError:
        # Same file system either way, so the moves below stay renames.
        staging = tempfile.mkdtemp(prefix=".pct-new-", dir=target)
    placed = 0
    try:
        for i, rel in enumerate(files + last):
            source = os.path.join(package, rel)
            copy = os.path.join(staging, rel)
            os.makedirs(os.path.dirname(copy), exist_ok=True)
            if os.path.islink(source):
                os.symlink(os.readlink(source), copy)
            else:
                shutil.copy2(source, copy)
                sync_file(copy)
            pct.progress(i + 1, len(files) + len(last), note="copying")

        pct.stage("place", "Putting the new files in place")
        folders = set()
        for i, rel in enumerate(files + last):
            if rel == RELEASE_FILE:
                for folder in sorted(folders):
                    pct.sync_dir(folder)
            destination = os.path.join(target, rel)
            if any(pct.is_inside(destination, p) for p in protected):
                pct.say("Left alone: %s (it is the user's)" % destination)
                continue
            folder = os.path.dirname(destination)
            if os.path.exists(folder) and not os.path.isdir(folder):
                raise pct.Failure("update_incomplete", "%s is in the way of the new release's folder." % folder)
            os.makedirs(folder, exist_ok=True)
            if os.path.isdir(destination) and not os.path.islink(destination):
                raise pct.Failure("update_incomplete", "%s is a folder where the new release has a file."
                                  % destination)
            os.replace(os.path.join(staging, rel), destination)
            folders.add(folder)
            placed += 1
            pct.progress(i + 1, len(files) + len(last), note="placing")
    except OSError as e:
        key = pct.os_error_key(e, "update_incomplete" if placed else "install_failed")
        raise pct.Failure(key, "Installing %s into %s stopped (%s); %d of %d files are new."
                          % (package, target, pct.os_error_text(e), placed, len(files) + len(last)))
    finally:
        shutil.rmtree(staging, ignore_errors=True)
    pct.sync_dir(target)
    return placed


def install(argv):
    source = target = None
    i = 0
    while i < len(argv):
        if argv[i] == "--from" and i + 1 < len(argv):
            source = argv[i + 1]
            i += 2
        elif argv[i] == "--to" and i + 1 < len(argv):
            target = argv[i + 1]
            i += 2
        else:
            raise pct.Failure("install_failed", "usage: update.py install --from PACKAGE --to FOLDER", status=2)
    if not source or not target:
        raise pct.Failure("install_failed", "usage: update.py install --from PACKAGE --to FOLDER", status=2)
    # This script runs from the package; its log belongs to the install.
    pct.set_install_dir(target)
    count = install_package(source, target)
    version = pct.read_text(os.path.join(source, "VERSION")).strip()
    pct.say("Installed %s (%d files) into %s" % (version or "the release", count, target))
    pct.result(version=version, files=count, path=os.path.abspath(target))
    return 0


def apply(argv):
    pct.stage("check", "Looking for the new release")
    feed = read_feed()
    if feed is None:
        raise pct.Failure("network", NO_SERVER)
    current = pct.version()
    latest = feed["version"].strip()
    if version_key(latest) <= version_key(current):
        pct.say("Nothing to do: %s is the newest release." % current)
        pct.result(restart=False, version=current, message="You have the latest release (%s)." % current)
        return 0
    if not feed["package"] or not os.path.isdir(feed["package"]):
        raise pct.Failure("network", "The new release %s could not be fetched: its package %s isn't there."
                          % (latest, feed["package"] or "(none named)"))
    count = install_package(feed["package"], pct.INSTALL_DIR)
    installed = pct.version()
    pct.say("Updated to %s (%d files)" % (installed, count))
    pct.result(restart=True, version=installed or latest,
               message="Updated to %s. Restart the launcher to use it." % (installed or latest))
    return 0


def main(argv):
    commands = {"check": check, "apply": apply, "install": install}
    if not argv or argv[0] not in commands:
        raise pct.Failure("python_failed", "usage: update.py check | apply | install --from PKG --to FOLDER",
                          status=2)
    return commands[argv[0]](argv[1:])


if __name__ == "__main__":
    pct.run(main)
