"""Takes the game's boot executable out of the disc image into the build
folder, the first input of the build. build.py uses it as a module; as a
command: `zedavoile.py IMAGE FOLDER [--if-needed]`.

"If needed": a stamp beside the copy remembers which image (path, size,
modification time) it came from; when it still matches, nothing is copied.
"""

import hashlib
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pct_common as pct  # noqa: E402
import pct_disc  # noqa: E402


def _image_facts(iso):
    st = os.stat(iso)
    return {"iso": os.path.abspath(iso), "size": st.st_size, "mtime_ns": st.st_mtime_ns}


def up_to_date(iso, folder):
    target = os.path.join(folder, pct_disc.SUPPORTED_BOOT)
    stamp = pct.read_json(target + ".stamp")
    if not isinstance(stamp, dict) or not os.path.isfile(target):
        return False
    try:
        facts = _image_facts(iso)
    except OSError:
        return False
    return all(stamp.get(k) == v for k, v in facts.items()) and stamp.get("boot_size") == os.path.getsize(target)


def extract(iso, folder, if_needed=True, on_progress=None):
    """(path of the copy, True when it was copied now). Raises
    pct_disc.DiscError for a bad image and OSError for the folder."""
    target = os.path.join(folder, pct_disc.SUPPORTED_BOOT)
    if if_needed and up_to_date(iso, folder):
        return target, False
    os.makedirs(folder, exist_ok=True)
    _, entry, image = pct_disc.check(iso)
    digest = hashlib.sha1()

    class Hashing(object):
        def __init__(self, f):
            self.f = f

        def write(self, data):
            digest.update(data)
            self.f.write(data)

    try:
        with pct.atomic_file(target, part=True) as f:
            image.copy_file(entry, Hashing(f), on_progress)
    finally:
        image.close()
    stamp = _image_facts(iso)
    stamp["boot_size"] = entry.size
    stamp["sha1"] = digest.hexdigest()
    pct.write_atomic(target + ".stamp", (json.dumps(stamp, indent=1) + "\n").encode("utf-8"))
    pct.log("%s: %d bytes, SHA-1 %s" % (target, entry.size, stamp["sha1"]))
    return target, True


def main(argv):
    args = [a for a in argv if a != "--if-needed"]
    if len(args) != 2:
        sys.stderr.write("usage: zedavoile.py IMAGE FOLDER [--if-needed]\n")
        return 2
    pct.stage("extract", "Taking the game's program off the disc")
    try:
        path, copied = extract(args[0], args[1], "--if-needed" in argv)
    except pct_disc.DiscError as e:
        raise pct.Failure("wrong_disc" if e.code in ("not_iso", "not_ps2", "other_release") else "disc_not_found",
                          e.message)
    except OSError as e:
        raise pct.Failure(pct.os_error_key(e, "zedavoiler_failed"), "Could not write %s (%s)."
                          % (args[1], pct.os_error_text(e)))
    pct.say(("Copied " if copied else "Already there: ") + path)
    pct.result(path=path, copied=copied)
    return 0


if __name__ == "__main__":
    pct.run(main)
