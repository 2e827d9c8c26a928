"""Reads what the build needs from a PlayStation 2 disc image: the ISO 9660
root, SYSTEM.CNF and its boot line, and the files it names.

Also a command: `pct_disc.py info IMAGE` prints one JSON line
{"ok", "code", "boot", "message"} and exits 0 when the image is the
supported disc, 1 otherwise.

Kept free of the other tool modules: the stand-in game bundles it too.
"""

import json
import os
import stat
import struct
import sys

SECTOR = 2048
SUPPORTED_BOOT = "QXTR_608.17"
MAX_DIRECTORY = 4 << 20
MAX_CNF = 64 << 10


class DiscError(Exception):
    """code: "unreadable", "not_iso", "not_ps2" or "other_release"."""

    def __init__(self, code, message):
        Exception.__init__(self, message)
        self.code = code
        self.message = message


class Entry(object):
    __slots__ = ("name", "lba", "size", "is_dir")

    def __init__(self, name, lba, size, is_dir):
        self.name = name
        self.lba = lba
        self.size = size
        self.is_dir = is_dir


class Image(object):
    def __init__(self, path):
        self.path = path
        self.file = None
        try:
            self.file = open(path, "rb")
            mode = os.fstat(self.file.fileno()).st_mode
            self.file.seek(0, os.SEEK_END)
            self.size = self.file.tell()
        except OSError as e:
            self.close()
            raise DiscError("unreadable", "%s can't be read (%s)" % (path, e.strerror or e))
        if not (stat.S_ISREG(mode) or stat.S_ISBLK(mode)):
            self.close()
            raise DiscError("unreadable", "%s is not a file" % path)
        try:
            self.root = self._primary_root()
        except BaseException:
            self.close()
            raise

    def close(self):
        if self.file is not None:
            try:
                self.file.close()
            except OSError:
                pass
            self.file = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def read(self, offset, count):
        if offset < 0 or offset + count > self.size:
            raise DiscError("not_iso", "%s is cut short: a record points past its end" % self.path)
        try:
            self.file.seek(offset)
            data = self.file.read(count)
        except OSError as e:
            raise DiscError("unreadable", "%s can't be read (%s)" % (self.path, e.strerror or e))
        if len(data) != count:
            raise DiscError("unreadable", "%s ended while it was read" % self.path)
        return data

    def _primary_root(self):
        # The descriptor set starts at sector 16 and ends with type 255.
        for index in range(16, 16 + 64):
            if (index + 1) * SECTOR > self.size:
                break
            block = self.read(index * SECTOR, SECTOR)
            if block[1:6] != b"CD001":
                break
            if block[0] == 1:
                record = block[156:156 + 34]
                return _entry(record)
            if block[0] == 255:
                break
        raise DiscError("not_iso", "%s is not a disc image (no ISO 9660 volume in it)" % self.path)

    def list_dir(self, entry):
        size = min(entry.size, MAX_DIRECTORY)
        data = self.read(entry.lba * SECTOR, size)
        entries = []
        pos = 0
        while pos < len(data):
            length = data[pos]
            if length == 0:
                # Records never cross a sector: the rest of this one is padding.
                pos = (pos // SECTOR + 1) * SECTOR
                continue
            if length < 34 or pos + length > len(data):
                break
            record = data[pos:pos + length]
            item = _entry(record)
            if item.name not in ("\0", "\1"):
                entries.append(item)
            pos += length
        return entries

    def find(self, components):
        """The entry at the path given as name components, or None."""
        current = self.root
        for i, wanted in enumerate(components):
            if not current.is_dir:
                return None
            found = None
            for item in self.list_dir(current):
                if _plain(item.name) == _plain(wanted):
                    found = item
                    break
            if found is None:
                return None
            current = found
        return current

    def read_file(self, entry, limit=None):
        size = entry.size if limit is None else min(entry.size, limit)
        return self.read(entry.lba * SECTOR, size)

    def copy_file(self, entry, out, on_progress=None):
        remaining = entry.size
        offset = entry.lba * SECTOR
        if offset + remaining > self.size:
            raise DiscError("not_iso", "%s is cut short: the boot file points past its end" % self.path)
        done = 0
        while remaining > 0:
            chunk = self.read(offset + done, min(remaining, 1 << 20))
            out.write(chunk)
            done += len(chunk)
            remaining -= len(chunk)
            if on_progress:
                on_progress(done, entry.size)


def _entry(record):
    lba = struct.unpack_from("<I", record, 2)[0]
    size = struct.unpack_from("<I", record, 10)[0]
    flags = record[25]
    name_len = record[32]
    name = bytes(record[33:33 + name_len]).decode("latin-1")
    return Entry(name, lba, size, bool(flags & 2))


def _plain(name):
    """A file identifier without its ";1" version, upper case."""
    if ";" in name:
        name = name[:name.index(";")]
    if name.endswith("."):
        name = name[:-1]
    return name.upper()


def parse_boot_line(cnf_text):
    """The boot path of SYSTEM.CNF's BOOT2 line as name components, or None."""
    for line in cnf_text.replace("\r", "\n").split("\n"):
        if "=" not in line:
            continue
        key, value = line.split("=", 1)
        if key.strip().upper() != "BOOT2":
            continue
        value = value.strip()
        if not value.lower().startswith("cdrom0:"):
            return None
        path = value[len("cdrom0:"):].replace("/", "\\").strip("\\")
        parts = [p for p in path.split("\\") if p]
        if not parts:
            return None
        return [p.upper() for p in parts[:-1]] + [_plain(parts[-1])]
    return None


def boot_path(image):
    """The boot file's path components from SYSTEM.CNF (raises DiscError)."""
    cnf = image.find(["SYSTEM.CNF"])
    if cnf is None or cnf.is_dir:
        raise DiscError("not_ps2", "%s is not a PlayStation 2 disc (it has no SYSTEM.CNF)" % image.path)
    text = image.read_file(cnf, MAX_CNF).decode("latin-1")
    parts = parse_boot_line(text)
    if parts is None:
        raise DiscError("not_ps2", "%s is not a PlayStation 2 disc (SYSTEM.CNF names no cdrom0: boot file)"
                        % image.path)
    return parts


def check(path):
    """(boot file name, boot entry, Image) for the supported disc; raises
    DiscError otherwise. The caller closes the Image."""
    image = Image(path)
    try:
        parts = boot_path(image)
        boot = "\\".join(parts)
        if parts != [SUPPORTED_BOOT]:
            raise DiscError("other_release", "%s boots %s, not %s: it is another release or another game"
                            % (path, boot, SUPPORTED_BOOT))
        entry = image.find(parts)
        if entry is None or entry.is_dir:
            raise DiscError("not_ps2", "%s names %s in SYSTEM.CNF but the disc has no such file" % (path, boot))
        return boot, entry, image
    except BaseException:
        image.close()
        raise


def describe(path):
    """{"ok", "code", "boot", "message"} for an image (never raises)."""
    try:
        boot, _, image = check(path)
        image.close()
        return {"ok": True, "code": "ok", "boot": boot, "message": "CRN: Harbor Bay Tales (USA, QXTR-60817)"}
    except DiscError as e:
        boot = ""
        if e.code == "other_release":
            try:
                with Image(path) as image:
                    boot = "\\".join(boot_path(image))
            except DiscError:
                pass
        return {"ok": False, "code": e.code, "boot": boot, "message": e.message}


def main(argv):
    if len(argv) != 2 or argv[0] != "info":
        sys.stderr.write("usage: pct_disc.py info IMAGE\n")
        return 2
    answer = describe(argv[1])
    sys.stdout.write(json.dumps(answer, separators=(",", ":"), ensure_ascii=False) + "\n")
    return 0 if answer["ok"] else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
