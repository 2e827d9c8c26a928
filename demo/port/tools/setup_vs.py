"""Sets up Visual Studio's build tools for the Windows build. Linux builds
use the distribution's compiler instead (see toolchain.py), so here it only
says so.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pct_common as pct  # noqa: E402


def main(argv):
    pct.stage("check", "Looking for Visual Studio")
    pct.say("Visual Studio is used only by the Windows build; on Linux the build uses the system's C++ compiler.")
    pct.result(message="Nothing to set up on Linux.")
    return 0


if __name__ == "__main__":
    pct.run(main)
