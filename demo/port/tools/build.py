"""Builds the game into the build folder.

  build.py --zedavoile-if-needed DISC --progress json [--opt TYPE]
  build.py --zedavoile-if-needed [DISC]     on a terminal; without DISC the
                                            iso= line of hbt.ini is used
  build.py --install-deps --progress json   what the build needs from the
                                            distribution

This stand-in cannot compile the real game: it checks the disc image, takes
the boot executable off it, imitates the configure, compile and link steps,
and installs the stand-in game `hbt` (tools/hbt_game.py) with a record of the
build that doctor.py reads.
"""

import argparse
import json
import os
import platform
import shutil
import sys
import tempfile
import time
import zipapp

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pct_common as pct  # noqa: E402
import pct_disc  # noqa: E402
import toolchain  # noqa: E402
import zedavoile  # noqa: E402

UNITS = 48


def build_seconds():
    try:
        value = float(os.environ.get("PCT_DEMO_BUILD_SECONDS", "3"))
    except ValueError:
        return 3.0
    return value if 0 <= value < 3600 else 3.0


def cpu_text():
    for line in pct.read_text("/proc/cpuinfo", 1 << 20).split("\n"):
        if line.startswith("model name") and ":" in line:
            return "for " + line.split(":", 1)[1].strip()
    return "for " + (platform.machine() or "this processor")


def interpreter():
    exe = sys.executable or ""
    # A shebang line splits at blanks and is cut at 127 bytes on older kernels.
    if exe and " " not in exe and "\t" not in exe and len(exe) < 100 and os.path.isabs(exe):
        return exe + " -I"
    return "/usr/bin/env python3"


def check_disc(iso):
    # The first stage checks the disc before taking the executable off it.
    pct.stage("extract", "Extracting the executable from your disc")
    if not iso:
        raise pct.Failure("no_disc", "No disc image was given: choose your CRN: Harbor Bay Tales (USA) disc image.")
    if not os.path.exists(iso):
        raise pct.Failure("disc_not_found", "The disc image %s isn't there any more." % iso)
    try:
        boot, _, image = pct_disc.check(iso)
        image.close()
    except pct_disc.DiscError as e:
        if e.code == "unreadable":
            raise pct.Failure("disc_not_found", "The disc image can't be read: %s." % e.message)
        raise pct.Failure("wrong_disc", e.message[0].upper() + e.message[1:] + ".")
    pct.say("Disc image %s boots %s" % (iso, boot))


def extract(iso, folder, if_needed):
    target = os.path.join(folder, "zedavoiled")

    def step(done, total):
        pct.progress(done >> 10, total >> 10, note="copying")

    try:
        path, copied = zedavoile.extract(iso, target, if_needed, step)
    except pct_disc.DiscError as e:
        raise pct.Failure("zedavoiler_failed", e.message + ".")
    except OSError as e:
        raise pct.Failure(pct.os_error_key(e, "zedavoiler_failed"),
                          "Could not write %s (%s)." % (target, pct.os_error_text(e)))
    pct.say(("Took %s off the disc" if copied else "%s is already there: not taken again") % path)
    if not copied:
        pct.progress(1, 1, note="already done")


def configure(folder, iso, opt):
    pct.stage("zedavoiler", "Building the zedavoiler")
    work = os.path.join(folder, "pct-build")
    try:
        os.makedirs(work, exist_ok=True)
        config = {"version": pct.version(), "opt": opt, "iso": os.path.abspath(iso), "python": sys.executable,
                  "units": UNITS}
        pct.write_atomic(os.path.join(work, "config.json"), (json.dumps(config, indent=1) + "\n").encode("utf-8"))
    except OSError as e:
        raise pct.Failure(pct.os_error_key(e, "configure_failed"),
                          "Could not set up %s (%s)." % (work, pct.os_error_text(e)))
    pct.say("Build type %s, %d units" % (opt, UNITS))
    pct.progress(1, 1)


def translate():
    pct.stage("translate", "Translating MIPS to C++")
    for i in range(1, UNITS + 1):
        if i % 8 == 0:
            pct.say("Translated func_%04X to zedavoiled/func_%04X.cpp" % (i * 0x40, i * 0x40))
        pct.progress(i, UNITS, note="translating")
    pct.stage("vu1", "Compiling VU1 microcode")
    pct.say("VU1 microcode: 3 programs")
    pct.progress(1, 1, note="microcode")


def compile_units():
    pct.stage("compile", "Compiling the game")
    seconds = build_seconds()
    start = time.time()
    for i in range(1, UNITS + 1):
        if seconds > 0:
            # Paced against the clock, so a slow machine does not add up delays.
            wait = start + seconds * i / UNITS - time.time()
            if wait > 0:
                time.sleep(wait)
        pct.say("[%d/%d] Compiling C++ object zedavoiled/func_%04X.cpp.o" % (i, UNITS, i * 0x40))
        left = int(round(seconds * (UNITS - i) / UNITS))
        pct.progress(i, UNITS, eta=left, note="compiling")


def link(folder):
    pct.stage("link", "Linking and optimising the game (ThinLTO)")
    pct.progress(0, 1, note="linking")
    staging = tempfile.mkdtemp(prefix=".hbt-link-", dir=folder)
    target = os.path.join(folder, ".hbt.new")
    try:
        for name in ("hbt_game.py", "pct_common.py", "pct_disc.py"):
            shutil.copyfile(os.path.join(pct.TOOLS_DIR, name), os.path.join(staging, name))
        with open(os.path.join(staging, "__main__.py"), "w", encoding="utf-8") as f:
            f.write("import sys\nimport hbt_game\nsys.exit(hbt_game.main(sys.argv[1:]))\n")
        zipapp.create_archive(staging, target, interpreter=interpreter())
        os.chmod(target, 0o755)
    except OSError as e:
        try:
            os.unlink(target)
        except OSError:
            pass
        raise pct.Failure(pct.os_error_key(e, "build_failed"), "Linking failed (%s)." % pct.os_error_text(e))
    finally:
        shutil.rmtree(staging, ignore_errors=True)
    pct.progress(1, 1, note="linking")
    return target


def install(folder, linked, opt, iso):
    # Still the link stage: putting the game in place ends it.
    hbt = os.path.join(folder, "hbt")
    info = {"version": pct.version(), "opt": opt, "time": int(time.time()), "cpu": cpu_text(),
            "iso": os.path.abspath(iso), "python": sys.executable}
    try:
        os.replace(linked, hbt)
        pct.write_atomic(os.path.join(folder, pct.BUILD_INFO), (json.dumps(info, indent=1) + "\n").encode("utf-8"))
    except OSError as e:
        raise pct.Failure(pct.os_error_key(e, "build_failed"), "Could not put the game in place (%s)."
                          % pct.os_error_text(e))
    pct.progress(1, 1)
    pct.say("The game is built: %s" % hbt)
    return hbt


def build(args):
    folder = pct.build_dir()
    iso = args.iso
    if iso is None:
        # Not given at all (a terminal build): the disc the launcher chose.
        iso = pct.disc_from_ini(folder)
        if iso:
            pct.say("Disc image from hbt.ini: %s" % iso)
    # Not given (a terminal build): the build type the launcher chose, the
    # one doctor.py compares the build against.
    opt = args.opt or pct.wanted_opt(folder)
    check_disc(iso)
    try:
        os.makedirs(folder, exist_ok=True)
    except OSError as e:
        raise pct.Failure(pct.os_error_key(e, "build_dir_refused"),
                          "The build folder %s can't be made (%s)." % (folder, pct.os_error_text(e)))
    # The last build's log, where the launcher's Help sheet opens it.
    pct.copy_log(os.path.join(folder, "build.log"))
    extract(iso, folder, args.zedavoile_if_needed)
    configure(folder, iso, opt)
    translate()
    compile_units()
    linked = link(folder)
    hbt = install(folder, linked, opt, iso)
    pct.result(path=hbt, opt=opt, version=pct.version())
    return 0


def install_deps():
    pct.stage("check", "Looking for what the build needs")
    found = toolchain.find_compiler()
    pct.progress(1, 1)
    if not found["ok"]:
        command = toolchain.install_command()
        if command:
            message = "A C++ compiler is missing. Install it with: %s" % command
        else:
            message = "A C++ compiler is missing. Install your distribution's C++ compiler package."
        pct.log("not run: " + (command or "(no command known for this distribution)"))
        raise pct.Failure("missing_packages", message)
    pct.say("C++ compiler: %s (%s)" % (found["version"], found["path"]))
    pct.stage("install", "Installing packages")
    pct.progress(1, 1, note="nothing to install")
    pct.result(message="The build tools are installed: nothing was missing.", installed=[])
    return 0


class Parser(argparse.ArgumentParser):
    def error(self, message):
        raise pct.Failure("python_failed", "build.py was called wrongly: %s." % message, status=2)


def main(argv):
    parser = Parser(prog="build.py", add_help=True)
    parser.add_argument("--zedavoile-if-needed", action="store_true")
    parser.add_argument("--install-deps", action="store_true")
    parser.add_argument("--progress", choices=("json", "text"))
    parser.add_argument("--opt", default="")
    parser.add_argument("iso", nargs="?", default=None)
    args = parser.parse_args(argv)
    if args.progress == "json":
        pct.set_json(True)
    if args.install_deps:
        return install_deps()
    return build(args)


if __name__ == "__main__":
    pct.run(main)
