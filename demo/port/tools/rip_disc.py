"""Copies the game disc from a drive into an image file.

  rip_disc.py list                the optical drives and what is in them
  rip_disc.py rip DEVICE TARGET   copy DEVICE into TARGET (written as
                                  TARGET.part, renamed when complete)

Drives are the sr* entries of /sys/block, opened under /dev
(PCT_DEMO_SYS_BLOCK and PCT_DEMO_DEV_DIR point the tests elsewhere).
"""

import errno
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pct_common as pct  # noqa: E402
import pct_disc  # noqa: E402

CHUNK = 1 << 20


def sys_block():
    return os.environ.get("PCT_DEMO_SYS_BLOCK", "") or "/sys/block"


def dev_dir():
    return os.environ.get("PCT_DEMO_DEV_DIR", "") or "/dev"


def drive_name(name):
    parts = [pct.read_text(os.path.join(sys_block(), name, "device", f)).strip() for f in ("vendor", "model")]
    return " ".join(p for p in parts if p)


def look(device):
    """{"ok", "message", "boot"} for what the drive holds."""
    try:
        fd = os.open(device, os.O_RDONLY | os.O_NONBLOCK)
        os.close(fd)
    except OSError as e:
        if e.errno == errno.ENOMEDIUM:
            return {"ok": False, "message": "No disc in the drive", "boot": ""}
        if e.errno in (errno.EACCES, errno.EPERM):
            return {"ok": False, "message": "No permission to read %s (is your user in the cdrom group?)" % device,
                    "boot": ""}
        return {"ok": False, "message": "%s can't be read (%s)" % (device, pct.os_error_text(e)), "boot": ""}
    answer = pct_disc.describe(device)
    if answer["ok"]:
        return {"ok": True, "message": answer["message"], "boot": answer["boot"]}
    if answer["code"] == "other_release":
        return {"ok": False, "message": "Another disc: it boots %s" % answer["boot"], "boot": answer["boot"]}
    if answer["code"] == "unreadable":
        return {"ok": False, "message": "The disc can't be read", "boot": ""}
    return {"ok": False, "message": "Not a PlayStation 2 disc", "boot": ""}


def list_drives(argv):
    if argv:
        raise pct.Failure("python_failed", "rip_disc.py list takes no arguments.", status=2)
    pct.stage("list", "Looking for disc drives")
    try:
        names = sorted(n for n in os.listdir(sys_block()) if n.startswith("sr") and n[2:].isdigit())
    except OSError:
        names = []
    drives = []
    for i, name in enumerate(names):
        device = os.path.join(dev_dir(), name)
        found = look(device)
        found["drive"] = device
        found["name"] = drive_name(name)
        drives.append(found)
        pct.say("%s %s: %s" % (device, found["name"], found["message"]))
        pct.progress(i + 1, len(names))
    if not names:
        pct.say("No disc drive was found.")
    pct.result(drives=drives)
    return 0


def device_size(f, device):
    name = os.path.basename(device)
    sectors = pct.read_text(os.path.join(sys_block(), name, "size")).strip()
    if sectors.isdigit() and int(sectors) > 0:
        return int(sectors) * 512
    f.seek(0, os.SEEK_END)
    size = f.tell()
    f.seek(0)
    return size


def rip(argv):
    if len(argv) != 2 or not argv[0] or not argv[1]:
        raise pct.Failure("python_failed", "usage: rip_disc.py rip DEVICE TARGET", status=2)
    device, target = argv[0], os.path.abspath(argv[1])
    pct.stage("open", "Opening the drive")
    try:
        source = open(device, "rb")
    except OSError as e:
        if e.errno == errno.ENOMEDIUM:
            raise pct.Failure("no_disc", "There is no disc in %s." % device)
        raise pct.Failure("disc_not_found", "%s can't be read (%s)." % (device, pct.os_error_text(e)))
    with source:
        if pct.same_path(device, target):
            raise pct.Failure("python_failed", "The copy can't replace the disc it is made from.")
        size = device_size(source, device)
        total = max(1, (size + CHUNK - 1) // CHUNK)
        pct.progress(1, 1)
        pct.stage("copy", "Copying the disc")
        done = 0
        start = time.time()
        last = 0.0
        try:
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with pct.atomic_file(target, part=True) as out:
                while True:
                    try:
                        chunk = source.read(CHUNK)
                    except OSError as e:
                        raise pct.Failure("disc_not_found", "The disc can't be read after %d MB (%s): clean it and "
                                          "try again." % (done >> 20, pct.os_error_text(e)))
                    if not chunk:
                        break
                    out.write(chunk)
                    done += len(chunk)
                    now = time.time()
                    if now - last >= 0.25 or done >= size:
                        last = now
                        rate = done / max(now - start, 1e-3)
                        eta = int((size - done) / rate) if size > done else 0
                        pct.progress(min(total, (done + CHUNK - 1) // CHUNK), total, eta=eta, note="copying")
        except OSError as e:
            raise pct.Failure(pct.os_error_key(e, "python_failed"), "Could not write %s (%s)."
                              % (target, pct.os_error_text(e)))
    answer = pct_disc.describe(target)
    pct.say("Copied %d MB from %s to %s: %s" % (done >> 20, device, target, answer["message"]))
    pct.result(iso=target, bytes=done, boot=answer["boot"])
    return 0


def main(argv):
    commands = {"list": list_drives, "rip": rip}
    if not argv or argv[0] not in commands:
        raise pct.Failure("python_failed", "usage: rip_disc.py list | rip DEVICE TARGET", status=2)
    return commands[argv[0]](argv[1:])


if __name__ == "__main__":
    pct.run(main)
