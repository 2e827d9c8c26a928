"""What every tool script shares: the folders, the "@pct " event writer, the
script's own log file, failures, signals and the test modes.

The launcher runs a script as `python -I -u tools/NAME.py ARGS` with the
install folder as working folder. -I keeps the script's folder off sys.path,
so each script puts it there itself before importing this module.

Output. With PCT_PROGRESS=json (or --progress json) every event is one line
"@pct " + compact JSON, flushed at once; any other line is plain log text.
Without it the scripts talk to a person on a terminal instead.

Test modes, read from the environment (the launcher's tests and benchmark
use them; nothing else should):

  PCT_DEMO_MODE=fail:KEY     after the first stage: an "error" event with KEY
                             and a message, exit status 1
  PCT_DEMO_MODE=exit:N       after the first stage: exit status N, no event
  PCT_DEMO_MODE=fail-exit0:KEY  after the first stage: an "error" event with
                             KEY, then exit status 0
  PCT_DEMO_MODE=result-exit:N  after the first stage: a "result" event, then
                             exit status N
  PCT_DEMO_MODE=hang         after the first stage: sleep until stopped
                             (SIGTERM ends it with status 143)
  PCT_DEMO_MODE=ignore-term  ignore SIGTERM, then as "hang": only SIGKILL
                             ends it
  PCT_DEMO_MODE=flood        after the first stage: PCT_DEMO_FLOOD_LINES log
                             lines (100000) and PCT_DEMO_FLOOD_EVENTS progress
                             events (10000) as fast as possible, then go on
  PCT_DEMO_MODE=cr-progress  after the first stage: progress text separated
                             by carriage returns only, then a final line;
                             then go on
  PCT_DEMO_MODE=no-newline   the script's last output line has no line feed
  PCT_DEMO_SCRIPT=NAME.py    the mode applies to that script only
  PCT_DEMO_BUILD_SECONDS=S   how long build.py's compile stage takes (3)
  PCT_DEMO_UPDATE_FEED=FILE  update.py's feed: {"version", "url", "package"}
  PCT_DEMO_SYS_BLOCK=DIR     where rip_disc.py looks for sr* drives
                             (/sys/block)
  PCT_DEMO_DEV_DIR=DIR       where it opens them (/dev)
  PCT_DEMO_GAME=...          modes of the stand-in game (see hbt_game.py)
  PCT_DEMO_GAME_SECONDS=S    the stand-in game ends by itself after S seconds
"""

import contextlib
import errno
import json
import os
import pwd
import signal
import stat
import sys
import tempfile
import time
import traceback

TOOLS_DIR = os.path.dirname(os.path.abspath(__file__))
INSTALL_DIR = os.path.dirname(TOOLS_DIR)

BOOT_FILE = "QXTR_608.17"
BUILD_INFO = "pct-build-info.json"
NEED_BYTES = 3 * 1024 ** 3
GIB = float(1024 ** 3)

# Paths may hold bytes that are not UTF-8; surrogateescape writes them back
# as the same bytes, so a path in an event is the file's real name.
for _stream in (sys.stdout, sys.stderr):
    try:
        _stream.reconfigure(encoding="utf-8", errors="surrogateescape")
    except (AttributeError, ValueError):
        pass


class Failure(Exception):
    """A failure the user is told about: a catalogue key and a message."""

    def __init__(self, key, message, status=1):
        Exception.__init__(self, message)
        self.key = key
        self.message = message
        self.status = status


class Terminated(BaseException):
    """SIGTERM or SIGINT arrived; unwinds so that `finally` blocks clean up."""

    def __init__(self, status):
        BaseException.__init__(self, status)
        self.status = status


_state = {
    "name": os.path.basename(sys.argv[0]) if sys.argv and sys.argv[0] else "tool.py",
    "json": os.environ.get("PCT_PROGRESS", "") == "json",
    "log": None,
    "log_rel": "",
    "copies": [],     # further files that get every log line, see copy_log
    "run_lines": [],  # this run's first log lines, for a copy opened later
    "first_stage_done": False,
    "wrote": False,
    "last_text_progress": None,
}


# --- folders -----------------------------------------------------------------

def home_dir():
    home = os.environ.get("HOME", "")
    if home:
        return home
    try:
        return pwd.getpwuid(os.getuid()).pw_dir
    except KeyError:
        return "/"


def xdg_base(variable, fallback):
    value = os.environ.get(variable, "")
    if value.startswith("/"):
        return value
    return os.path.join(home_dir(), fallback)


def read_regular(path, limit=1 << 20):
    """The first `limit` bytes (all with None) of a regular file, or None.
    Opened without blocking: a FIFO or a device in the file's place reads as
    no file instead of waiting for a writer that never comes."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY | os.O_CLOEXEC)
    except OSError:
        return None
    try:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            return None
        chunks = []
        left = limit
        while left is None or left > 0:
            chunk = os.read(fd, 1 << 16 if left is None else min(left, 1 << 16))
            if not chunk:
                break
            chunks.append(chunk)
            if left is not None:
                left -= len(chunk)
        return b"".join(chunks)
    except OSError:
        return None
    finally:
        os.close(fd)


def read_text(path, limit=1 << 20):
    data = read_regular(path, limit)
    return "" if data is None else data.decode("utf-8", "surrogateescape")


def build_dir(install=None):
    install = install or INSTALL_DIR
    value = os.environ.get("PCT_BUILD_DIR", "")
    if value:
        return os.path.normpath(os.path.abspath(value))
    text = read_text(os.path.join(install, ".pct-build-dir")).strip()
    if text:
        return os.path.normpath(os.path.join(install, text))
    return os.path.join(install, "build")


def default_build_dir():
    return os.path.join(INSTALL_DIR, "build")


def set_install_dir(path):
    """For a script that works on another install folder than its own (the
    package's update.py): folders and the log follow it."""
    global INSTALL_DIR
    INSTALL_DIR = os.path.abspath(path)
    if _state["log"] is not None:
        try:
            _state["log"].close()
        except OSError:
            pass
    _open_log()


def data_dir():
    value = os.environ.get("PCT_DATA_DIR", "")
    if value:
        return os.path.normpath(os.path.abspath(value))
    return os.path.join(xdg_base("XDG_DATA_HOME", ".local/share"), "ZEVIvozez")


def version():
    return read_text(os.path.join(INSTALL_DIR, "VERSION")).strip()


def same_path(a, b):
    try:
        return os.path.samefile(a, b)
    except OSError:
        return os.path.normcase(os.path.realpath(a)) == os.path.normcase(os.path.realpath(b))


def is_inside(path, folder):
    """True when `path` is `folder` or lies below it (symbolic links resolved)."""
    p = os.path.realpath(path)
    f = os.path.realpath(folder)
    return p == f or p.startswith(f.rstrip(os.sep) + os.sep)


def existing_ancestor(path):
    path = os.path.abspath(path)
    while not os.path.exists(path):
        parent = os.path.dirname(path)
        if parent == path:
            break
        path = parent
    return path


def ini_lines(path):
    """The lines of a text file without their line ends (CRLF too)."""
    text = read_text(path)
    if not text:
        return []
    lines = text.split("\n")
    if lines[-1] == "":
        lines.pop()
    return [line[:-1] if line.endswith("\r") else line for line in lines]


def ini_value(path, key):
    """The trimmed value of the last `key=` line of an ini file, or None."""
    found = None
    for line in ini_lines(path):
        if "=" not in line:
            continue
        k, v = line.split("=", 1)
        if k.strip() == key:
            found = v.strip()
    return found


def disc_from_ini(folder):
    """The disc image named by the last iso= line of hbt.ini, or ""."""
    value = None
    for line in ini_lines(os.path.join(folder, "hbt.ini")):
        if line.startswith("iso="):
            value = line[4:].strip()
    if not value:
        return ""
    if value.startswith('"'):
        value = value[1:-1]
    if not value or os.path.isabs(value):
        return value
    for base in (folder, INSTALL_DIR):
        candidate = os.path.join(base, value)
        if os.path.isfile(candidate):
            return candidate
    return value


def wanted_opt(folder):
    """The build type asked for in launcher.ini; "default" when none."""
    return ini_value(os.path.join(folder, "launcher.ini"), "opt") or "default"


def read_json(path):
    data = read_regular(path, 16 << 20)
    try:
        return None if data is None else json.loads(data.decode("utf-8", "surrogateescape"))
    except ValueError:
        return None


@contextlib.contextmanager
def atomic_file(path, mode=None, part=False):
    """Yields a binary file open on a temporary file beside `path`: a hidden
    random name, or PATH.part with `part` (a long copy a person may see
    growing). When the block ends normally the file is flushed to the disk and
    renamed over `path`, and the folder is synced; when it raises, the
    temporary file is removed. Either way `path` is the old file or the whole
    new one. `mode` defaults to the old file's mode, else what the umask
    allows."""
    folder = os.path.dirname(os.path.abspath(path))
    if mode is None:
        try:
            mode = os.stat(path).st_mode & 0o7777
        except OSError:
            mask = os.umask(0)
            os.umask(mask)
            mode = 0o666 & ~mask
    if part:
        tmp = path + ".part"
        f = open(tmp, "wb")
    else:
        fd, tmp = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".", suffix=".tmp", dir=folder)
        f = os.fdopen(fd, "wb")
    try:
        with f:
            yield f
            f.flush()
            os.fsync(f.fileno())
        os.chmod(tmp, mode)
        os.replace(tmp, path)
    except BaseException:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        raise
    sync_dir(folder)


def write_atomic(path, data, mode=None):
    """Writes `data` (bytes) as the whole of `path` through atomic_file."""
    with atomic_file(path, mode) as f:
        f.write(data)


def sync_dir(folder):
    try:
        fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    except OSError:
        return
    try:
        os.fsync(fd)
    except OSError:
        pass
    finally:
        os.close(fd)


def os_error_key(error, fallback):
    if isinstance(error, OSError) and error.errno in (errno.ENOSPC, errno.EDQUOT):
        return "disk_full"
    return fallback


def os_error_text(error):
    if isinstance(error, OSError) and error.strerror:
        return error.strerror
    return str(error)


def gb_text(count):
    gb = count / GIB
    return ("%.1f GB" if gb < 10 else "%.0f GB") % gb


# --- what a folder is like ---------------------------------------------------

def _mounts():
    rows = []
    for line in read_text("/proc/self/mounts").split("\n"):
        fields = line.split(" ")
        if len(fields) < 4:
            continue
        point = fields[1]
        for code in ("\\040", "\\011", "\\012", "\\134"):
            point = point.replace(code, chr(int(code[1:], 8)))
        rows.append((point, fields[2], fields[3].split(",")))
    return rows


def mount_of(path):
    """(mount point, file-system type, options) of the mount holding `path`."""
    real = os.path.realpath(path)
    best = ("/", "", [])
    for point, kind, options in _mounts():
        if is_inside(real, point) and len(point) >= len(best[0]):
            best = (point, kind, options)
    return best


def writable(folder):
    """(True, "") when a file can be created in `folder` (or, when it does not
    exist yet, in the folder that would hold it); else (False, reason)."""
    target = existing_ancestor(folder)
    if not os.path.isdir(target):
        return False, "%s is a file, not a folder" % target
    try:
        fd, tmp = tempfile.mkstemp(prefix=".pct-write-test-", dir=target)
        os.close(fd)
        os.unlink(tmp)
    except OSError as e:
        return False, os_error_text(e)
    return True, ""


def free_bytes(folder):
    try:
        st = os.statvfs(existing_ancestor(folder))
        return st.f_bavail * st.f_frsize
    except OSError:
        return 0


SLOW_FILESYSTEMS = {
    "nfs": "a network drive", "nfs4": "a network drive", "cifs": "a network drive",
    "smb3": "a network drive", "fuse.sshfs": "a network drive",
    "vfat": "a FAT drive", "exfat": "an exFAT drive", "ntfs": "an NTFS drive",
    "ntfs3": "an NTFS drive", "fuseblk": "an NTFS or exFAT drive",
}


def folder_problems(folder):
    """(problem, warnings): what stops a build in `folder`, and what only
    slows it down. A problem is "" when there is none."""
    warnings = []
    target = existing_ancestor(folder)
    if os.path.exists(folder) and not os.path.isdir(folder):
        return "%s is a file, not a folder" % folder, warnings
    ok, reason = writable(folder)
    if not ok:
        return "the folder can't be written (%s)" % reason, warnings
    point, kind, options = mount_of(target)
    if "noexec" in options:
        return "its drive (%s) is mounted with noexec, so the built game could not start from it" % point, warnings
    if kind in SLOW_FILESYSTEMS:
        warnings.append("The folder is on %s (%s): the build is much slower there." % (SLOW_FILESYSTEMS[kind], kind))
    free = free_bytes(folder)
    if free < NEED_BYTES:
        warnings.append("Only %s free on that drive; a build needs about %s." % (gb_text(free), gb_text(NEED_BYTES)))
    return "", warnings


# --- output ------------------------------------------------------------------

def set_json(on):
    _state["json"] = bool(on)


def json_mode():
    return _state["json"]


def _mode():
    only = os.environ.get("PCT_DEMO_SCRIPT", "")
    if only and only != _state["name"]:
        return ""
    return os.environ.get("PCT_DEMO_MODE", "")


def _write_line(text, stream=None):
    stream = stream or sys.stdout
    if _mode() == "no-newline":
        # The line feed goes before the next line instead, so the very last
        # line ends without one.
        data = ("\n" if _state["wrote"] else "") + text
    else:
        data = text + "\n"
    _state["wrote"] = True
    stream.write(data)
    stream.flush()


_RUN_LINES_KEPT = 1000


def _log_file_line(text):
    line = time.strftime("%H:%M:%S ") + text + "\n"
    if len(_state["run_lines"]) < _RUN_LINES_KEPT:
        _state["run_lines"].append(line)
    for f in [_state["log"]] + _state["copies"]:
        if f is None:
            continue
        try:
            f.write(line)
            f.flush()
        except (OSError, ValueError):
            pass


def copy_log(path):
    """From now on the log lines of this run go to PATH as well, which is
    written anew and starts with the lines already logged (build.py's
    build.log in the build folder). False when it cannot be written."""
    try:
        f = open(path, "w", encoding="utf-8", errors="surrogateescape")
        f.writelines(_state["run_lines"])
        f.flush()
    except OSError:
        return False
    _state["copies"].append(f)
    return True


def log(text):
    """Only into the script's log file."""
    _log_file_line(text)


def say(text):
    """A plain line for the task's log (or the terminal) and the log file."""
    _log_file_line(text)
    _write_line(text)


def event(**members):
    line = "@pct " + json.dumps(members, separators=(",", ":"), ensure_ascii=False)
    _log_file_line(line)
    if _state["json"]:
        _write_line(line)


def stage(stage_id, title):
    _state["last_text_progress"] = None
    if _state["json"]:
        event(stage=stage_id, title=title)
    else:
        _log_file_line("== " + title)
        _write_line("== " + title)
    if not _state["first_stage_done"]:
        _state["first_stage_done"] = True
        checkpoint()


def progress(done, total=0, eta=None, note=""):
    members = {"progress": done, "total": total, "note": note}
    if eta is not None:
        members["eta"] = eta
    if _state["json"]:
        event(**members)
        return
    # A person needs no more than a line per tenth.
    step = int(done * 10 / total) if total > 0 else done
    if step != _state["last_text_progress"] or done == total:
        _state["last_text_progress"] = step
        text = "   %d/%d" % (done, total) if total > 0 else "   %d" % done
        if note:
            text += " " + note
        if eta is not None and done < total:
            text += " (about %d s left)" % eta
        _write_line(text)


def result(**members):
    event(result=True, **members)


def emit_line(text):
    """A line written as is, for output that is not an event (the doctor's report)."""
    _log_file_line(text)
    _write_line(text)


def error_event(key, message):
    members = {"error": key, "message": message}
    if _state["log_rel"]:
        members["log"] = _state["log_rel"]
    _log_file_line("error (%s): %s" % (key, message))
    if _state["json"]:
        event(**members)
    else:
        _write_line("error: " + message, sys.stderr)


# --- test modes --------------------------------------------------------------

def _int_env(name, default):
    try:
        return max(0, int(os.environ.get(name, "")))
    except ValueError:
        return default


def _sleep_forever():
    while True:
        time.sleep(3600)


def checkpoint():
    """Where a test mode takes over: after the first stage (or, for scripts
    without stages, after their first line)."""
    mode = _mode()
    if not mode:
        return
    if mode.startswith("fail:"):
        key = mode[5:] or "python_failed"
        raise Failure(key, "%s failed on purpose (PCT_DEMO_MODE=%s)." % (_state["name"], mode))
    if mode.startswith("exit:"):
        try:
            status = int(mode[5:])
        except ValueError:
            status = 1
        _log_file_line("exiting with %d (PCT_DEMO_MODE)" % status)
        raise SystemExit(status)
    # Outcomes a sound script never gives, which the launcher must still
    # take as failures: an error that exits 0, a result that exits non-zero.
    if mode.startswith("fail-exit0:"):
        key = mode[len("fail-exit0:"):] or "python_failed"
        error_event(key, "%s failed on purpose and exits with 0 (PCT_DEMO_MODE=%s)." % (_state["name"], mode))
        raise SystemExit(0)
    if mode.startswith("result-exit:"):
        try:
            status = int(mode[len("result-exit:"):])
        except ValueError:
            status = 1
        result(message="%s sent a result, then exits with %d (PCT_DEMO_MODE)." % (_state["name"], status))
        _log_file_line("exiting with %d after a result (PCT_DEMO_MODE)" % status)
        raise SystemExit(status)
    if mode == "hang":
        _sleep_forever()
    if mode == "ignore-term":
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        say("SIGTERM is ignored from now on (PCT_DEMO_MODE=ignore-term)")
        _sleep_forever()
    if mode == "flood":
        _flood(_int_env("PCT_DEMO_FLOOD_LINES", 100000), _int_env("PCT_DEMO_FLOOD_EVENTS", 10000))
    if mode == "cr-progress":
        for i in range(1, 21):
            sys.stdout.write("\rworking %d/20" % i)
            sys.stdout.flush()
            time.sleep(0.005)
        _write_line("")
        _write_line("cr-progress finished")


def _flood(lines, events):
    # Batched writes: the point is to push the reader, not to time Python's
    # per-call overhead.
    every = max(1, lines // events) if events else 0
    batch = []
    sent_events = 0
    for i in range(lines):
        batch.append("flood line %d of %d: the quick brown fox jumps over the lazy dog" % (i + 1, lines))
        if every and (i + 1) % every == 0 and sent_events < events:
            sent_events += 1
            batch.append("@pct " + json.dumps({"progress": sent_events, "total": events, "note": "flood"},
                                              separators=(",", ":")))
        if len(batch) >= 512:
            _write_batch(batch)
    while sent_events < events:
        sent_events += 1
        batch.append("@pct " + json.dumps({"progress": sent_events, "total": events, "note": "flood"},
                                          separators=(",", ":")))
        if len(batch) >= 512:
            _write_batch(batch)
    _write_batch(batch)


def _write_batch(batch):
    if batch:
        sys.stdout.write("\n".join(batch) + "\n")
        sys.stdout.flush()
        _state["wrote"] = True
        del batch[:]


# --- running a script --------------------------------------------------------

def _open_log():
    name = os.path.splitext(_state["name"])[0]
    folder = os.path.join(INSTALL_DIR, "logs")
    path = os.path.join(folder, name + ".log")
    try:
        os.makedirs(folder, exist_ok=True)
        # Keep the previous runs, but not without end.
        if os.path.isfile(path) and os.path.getsize(path) > (1 << 20):
            os.replace(path, path + ".1")
        _state["log"] = open(path, "a", encoding="utf-8", errors="surrogateescape")
        _state["log_rel"] = "logs/" + name + ".log"
    except OSError:
        _state["log"] = None
        _state["log_rel"] = ""
    _log_file_line("---- %s %s (python %s, install folder %s)" % (
        _state["name"], " ".join(sys.argv[1:]), sys.version.split()[0], INSTALL_DIR))


def log_path():
    """The script's log file relative to the install folder ("" when none)."""
    return _state["log_rel"]


def _on_signal(number, frame):
    raise Terminated(128 + number)


def run(main):
    """Runs main(argv) and exits with its status; failures become "error"
    events, a stop request unwinds and exits with 128 + the signal."""
    signal.signal(signal.SIGTERM, _on_signal)
    signal.signal(signal.SIGINT, _on_signal)
    _open_log()
    status = 0
    try:
        status = main(sys.argv[1:]) or 0
    except Failure as f:
        error_event(f.key, f.message)
        status = f.status
    except Terminated as t:
        _log_file_line("stopped by signal %d" % (t.status - 128))
        status = t.status
    except SystemExit as e:
        status = e.code if isinstance(e.code, int) else (0 if e.code is None else 1)
    except BrokenPipeError:
        # Nobody reads any more; say nothing on the closed pipe.
        _log_file_line("output closed")
        os._exit(1)
    except Exception as e:
        trace = traceback.format_exc().rstrip("\n").split("\n")
        for line in trace:
            _log_file_line(line)
        try:
            for line in trace:
                _write_line(line, sys.stdout if _state["json"] else sys.stderr)
            error_event("python_failed", "%s stopped with an error: %s" % (_state["name"], e))
        except BrokenPipeError:
            os._exit(1)
        status = 1
    _log_file_line("exit status %d" % status)
    sys.exit(status)
