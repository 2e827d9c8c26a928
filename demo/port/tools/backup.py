"""Backs up, lists and restores the memory cards.

  backup.py create        zips the cards into a new backup
  backup.py list          the backups, newest first
  backup.py restore NAME  backs up the cards as they are, then puts NAME's back

The cards are the *.ps2 files of the data folder's "memcards" folder; a
backup is "backups/NAME.zip" in the data folder, holding the cards and
"backup.json", which lists them in the order the game mounts them.
"""

import json
import os
import sys
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pct_common as pct  # noqa: E402

MANIFEST = "backup.json"
# A PS2 card is 8 MiB; folder-sized cards of some set-ups are bigger, but
# nothing in a backup may be larger than this.
MAX_CARD = 256 << 20


def cards_dir():
    return os.path.join(pct.data_dir(), "memcards")


def backups_dir():
    return os.path.join(pct.data_dir(), "backups")


def card_names(folder):
    try:
        names = os.listdir(folder)
    except OSError:
        return []
    return sorted(n for n in names if n.lower().endswith(".ps2") and not n.startswith(".")
                  and os.path.isfile(os.path.join(folder, n)))


def valid_name(name):
    return bool(name) and "/" not in name and "\\" not in name and "\0" not in name and ".." not in name \
        and not name.startswith(".") and len(name) <= 200


def valid_member(name):
    return valid_name(name) and (name == MANIFEST or name.lower().endswith(".ps2"))


def saves_text(cards, total, when):
    count = "%d card%s" % (len(cards), "" if len(cards) == 1 else "s")
    return "%s, %.1f MB, %s" % (count, total / float(1 << 20), time.strftime("%Y-%m-%d %H:%M", time.localtime(when)))


def new_name(prefix):
    stamp = time.strftime("%Y%m%d-%H%M%S")
    name = "%s-%s" % (prefix, stamp)
    n = 2
    while os.path.exists(os.path.join(backups_dir(), name + ".zip")):
        name = "%s-%s-%d" % (prefix, stamp, n)
        n += 1
    return name


def write_backup(prefix):
    """Zips the current cards; (name, path, cards). Raises pct.Failure."""
    folder = cards_dir()
    cards = card_names(folder)
    if not cards:
        # Not a tool failure: nothing was saved yet.
        raise pct.Failure("no_memory_card", "There is no memory card to back up yet in %s: play and save first."
                          % folder)
    try:
        os.makedirs(backups_dir(), exist_ok=True)
    except OSError as e:
        raise pct.Failure(pct.os_error_key(e, "python_failed"), "Could not make %s (%s)."
                          % (backups_dir(), pct.os_error_text(e)))
    name = new_name(prefix)
    path = os.path.join(backups_dir(), name + ".zip")
    manifest = {"format": 1, "created": int(time.time()), "cards": cards}
    try:
        with pct.atomic_file(path, part=True) as f, zipfile.ZipFile(f, "w", zipfile.ZIP_DEFLATED) as z:
            for i, card in enumerate(cards):
                z.write(os.path.join(folder, card), card)
                pct.progress(i + 1, len(cards), note=card)
            z.writestr(MANIFEST, json.dumps(manifest, indent=1) + "\n")
    except OSError as e:
        raise pct.Failure(pct.os_error_key(e, "python_failed"), "Could not write the backup %s (%s)."
                          % (path, pct.os_error_text(e)))
    pct.say("Backed up %s into %s" % (", ".join(cards), path))
    return name, path, cards


def read_backup(path):
    """(cards in order, total bytes, created time) of a sound backup; raises
    ValueError or OSError for anything else."""
    with zipfile.ZipFile(path) as z:
        infos = z.infolist()
        for info in infos:
            if not valid_member(info.filename) or info.file_size > MAX_CARD:
                raise ValueError("it holds %r, which no backup holds" % info.filename)
        names = [i.filename for i in infos]
        if len(set(names)) != len(names):
            raise ValueError("it holds a file twice")
        cards = [n for n in names if n != MANIFEST]
        created = os.path.getmtime(path)
        if MANIFEST in names:
            manifest = json.loads(z.read(MANIFEST).decode("utf-8"))
            order = manifest.get("cards") if isinstance(manifest, dict) else None
            if isinstance(order, list) and sorted(order) == sorted(cards):
                cards = order
            if isinstance(manifest, dict) and isinstance(manifest.get("created"), (int, float)):
                created = manifest["created"]
        if not cards:
            raise ValueError("it holds no memory card")
        total = sum(i.file_size for i in infos if i.filename != MANIFEST)
        return cards, total, created


def create(argv):
    if argv:
        raise pct.Failure("python_failed", "backup.py create takes no arguments.", status=2)
    pct.stage("backup", "Backing up the memory card")
    name, path, cards = write_backup("backup")
    pct.result(path=path, name=name, cards=cards)
    return 0


def list_backups(argv):
    if argv:
        raise pct.Failure("python_failed", "backup.py list takes no arguments.", status=2)
    pct.stage("list", "Looking for backups")
    folder = backups_dir()
    try:
        files = [n for n in os.listdir(folder) if n.endswith(".zip") and valid_name(n[:-4])]
    except OSError:
        files = []
    found = []
    for n in files:
        path = os.path.join(folder, n)
        try:
            cards, total, created = read_backup(path)
        except (OSError, ValueError, zipfile.BadZipFile) as e:
            pct.say("Skipped %s: it can't be read as a backup (%s)" % (path, e))
            continue
        found.append({"name": n[:-4], "saves": saves_text(cards, total, created), "path": path,
                      "time": int(created), "cards": cards})
    found.sort(key=lambda b: (b["time"], b["name"]), reverse=True)
    pct.progress(len(found), len(found))
    pct.say("%d backup%s in %s" % (len(found), "" if len(found) == 1 else "s", folder))
    pct.result(backups=found, folder=folder)
    return 0


def restore(argv):
    if len(argv) != 1:
        raise pct.Failure("python_failed", "backup.py restore takes one backup name.", status=2)
    name = argv[0]
    pct.stage("check", "Checking the backup")
    if not valid_name(name):
        raise pct.Failure("backup_not_found", "%r is not the name of a backup." % name)
    path = os.path.join(backups_dir(), name + ".zip")
    if not os.path.isfile(path):
        raise pct.Failure("backup_not_found", "There is no backup called %s in %s." % (name, backups_dir()))
    try:
        cards, _, _ = read_backup(path)
    except (OSError, ValueError, zipfile.BadZipFile) as e:
        raise pct.Failure("python_failed", "The backup %s can't be used: %s." % (name, e))

    folder = cards_dir()
    before = ""
    if card_names(folder):
        pct.stage("backup", "Backing up the card as it is")
        _, before, _ = write_backup("before-restore")

    pct.stage("restore", "Restoring the memory card")
    try:
        os.makedirs(folder, exist_ok=True)
        with zipfile.ZipFile(path) as z:
            for i, card in enumerate(cards):
                # Each card is written whole beside its place, then renamed
                # over it: a failure never leaves half a card.
                pct.write_atomic(os.path.join(folder, card), z.read(card))
                pct.progress(i + 1, len(cards), note=card)
        # The cards the backup does not have are in the before-restore backup.
        for extra in card_names(folder):
            if extra not in cards:
                os.unlink(os.path.join(folder, extra))
                pct.say("Removed %s (kept in %s)" % (extra, before))
    except (OSError, zipfile.BadZipFile) as e:
        raise pct.Failure(pct.os_error_key(e, "python_failed"), "Restoring %s failed (%s); the card as it was is "
                          "in %s." % (name, pct.os_error_text(e), before or "no backup (there was none)"))
    pct.say("Restored %s from %s" % (", ".join(cards), path))
    pct.result(name=name, restored=cards, before=before)
    return 0


def main(argv):
    commands = {"create": create, "list": list_backups, "restore": restore}
    if not argv or argv[0] not in commands:
        raise pct.Failure("python_failed", "usage: backup.py create | list | restore NAME", status=2)
    return commands[argv[0]](argv[1:])


if __name__ == "__main__":
    pct.run(main)
