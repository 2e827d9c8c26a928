#!/usr/bin/env python3
"""CPU time of screenshot runs: the default wait against --wait 0, per build.

    bench/screenshot_cpu.py --build NAME=PATH/HBTLauncher [--build ...]
                            [--rounds N] [--case NAME] [--skip BUILD:CASE:WAIT]

Each build runs in a copy of the demo port of its own (the launcher finds its
tools beside itself), with lavapipe, no display and no session bus. Rounds
are interleaved: every round runs every build on every case in turn, so a
change in the machine's load touches all of them alike. Prints the median and
the minimum of the user plus system CPU seconds of each (build, case, wait),
and the ratio of the default wait to --wait 0.
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PORT = os.path.join(HERE, "..", "demo", "port")
# Every screen spec at scales 1 and 2, named "home-1", "sheet-settings-2"...
SPECS = ("setup:folder setup:disc setup:tools setup:game home task sheet:saves sheet:settings "
         "sheet:help sheet:game dialog:quit dialog:restore gallery").split()
CASES = {"%s-%d" % (spec.replace(":", "-"), scale): ["--screen", spec, "--scale", str(scale)]
         for spec in SPECS for scale in (1, 2)}
WAITS = {"default": [], "wait0": ["--wait", "0"]}


def lavapipe():
    folder = "/usr/share/vulkan/icd.d"
    for name in sorted(os.listdir(folder)):
        if name.startswith("lvp_icd"):
            return os.path.join(folder, name)
    sys.exit("no lavapipe")


def world(root, binary):
    game = os.path.join(root, "game")
    shutil.copytree(PORT, game, ignore=shutil.ignore_patterns("build", "__pycache__"))
    shutil.copy2(binary, os.path.join(game, "HBTLauncher"))
    home = os.path.join(root, "home")
    os.makedirs(home)
    env = dict(os.environ)
    env.update({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
                "XDG_RUNTIME_DIR": "", "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/bus",
                "PCT_DATA_DIR": os.path.join(root, "data"), "DISPLAY": "", "WAYLAND_DISPLAY": "",
                "VK_ICD_FILENAMES": lavapipe(), "VK_DRIVER_FILES": lavapipe()})
    env.pop("PCT_LAUNCHER_VK_DEBUG", None)
    return game, env


def cpu_of(game, env, args, out):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    done = subprocess.run([os.path.join(game, "HBTLauncher"), "--screenshot", out] + args,
                          env=env, cwd=game, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        sys.exit("run failed: %s\n%s" % (args, done.stderr.decode(errors="replace")))
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", action="append", required=True, help="NAME=PATH to HBTLauncher")
    p.add_argument("--rounds", type=int, default=5)
    p.add_argument("--case", action="append", choices=sorted(CASES))
    p.add_argument("--skip", action="append", default=[], help="BUILD:CASE:WAIT left out")
    a = p.parse_args()
    builds = [b.split("=", 1) for b in a.build]
    cases = a.case or list(CASES)
    skip = set(a.skip)
    tmp = tempfile.mkdtemp(prefix="hbt-shot-cpu-")
    worlds = {name: world(os.path.join(tmp, name), path) for name, path in builds}
    samples = {}
    print("load at start: %s" % " ".join("%.1f" % v for v in os.getloadavg()), flush=True)
    for r in range(a.rounds):
        for case in cases:
            for wait in WAITS:
                for name, _ in builds:
                    if "%s:%s:%s" % (name, case, wait) in skip:
                        continue
                    game, env = worlds[name]
                    cpu = cpu_of(game, env, CASES[case] + WAITS[wait],
                                 os.path.join(tmp, "%s.png" % name))
                    samples.setdefault((name, case, wait), []).append(cpu)
                    print("round %d %s %s %s: %.2f s" % (r + 1, name, case, wait, cpu), flush=True)
    print("load at end: %s" % " ".join("%.1f" % v for v in os.getloadavg()))
    print("%-8s %-18s %-8s %9s %9s %4s" % ("build", "case", "wait", "median", "min", "n"))
    for (name, case, wait), v in sorted(samples.items()):
        print("%-8s %-18s %-8s %9.2f %9.2f %4d" % (name, case, wait, statistics.median(v),
                                                     min(v), len(v)))
    for name, _ in builds:
        for case in cases:
            d, z = samples.get((name, case, "default")), samples.get((name, case, "wait0"))
            if d and z:
                print("%s %s: default / --wait 0 = %.2fx (medians), %.2fx (minima)" % (
                    name, case, statistics.median(d) / statistics.median(z), min(d) / min(z)))
    shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
