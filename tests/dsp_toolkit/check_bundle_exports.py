#!/usr/bin/python3
"""Checks that the LV2 and VST3 binaries export the whole DSP toolkit.

Every symbol the static library tovren_dsp_toolkit defines with protected visibility (its exported
operations, marked ICSTDSP_API) must be defined in the dynamic symbol table of both binaries,
and every such symbol must be a C++ name except the plate reverb's C functions (DattorroVerb_...).

    check_bundle_exports.py <Release build folder>   (the environment's TOVREN_TOOLS_BUILD_DIR wins)

Exits 0 when all is well, 1 on a missing or unexpected symbol, and 77 (skipped) when the Release
build has no toolkit library or no bundles.
"""

import os
import subprocess
import sys

SKIPPED = 77
C_PREFIX = "DattorroVerb_"


def _symbols(path, dynamic):
    """(name, visibility) of every global or weak symbol defined in the file (archive members too)."""
    option = "--dyn-syms" if dynamic else "--syms"
    result = subprocess.run(["readelf", "-W", option, path], capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError("readelf cannot read %s: %s" % (path, result.stderr.strip()))
    text = result.stdout
    found = []
    for line in text.splitlines():
        fields = line.split()
        # Num: Value Size Type Bind Vis Ndx Name
        if len(fields) < 8 or not fields[0].endswith(":") or not fields[0][:-1].isdigit():
            continue
        bind, visibility, section, name = fields[4], fields[5], fields[6], fields[7]
        if bind in ("GLOBAL", "WEAK") and section != "UND":
            found.append((name.split("@")[0], visibility))
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    build = os.environ.get("TOVREN_TOOLS_BUILD_DIR") or sys.argv[1]
    library = os.path.join(build, "dsp_toolkit", "libtovren_dsp_toolkit.a")
    artefacts = os.path.join(build, "Tovren_artefacts", "Release")
    binaries = {
        "LV2": os.path.join(artefacts, "LV2", "Tovren.lv2", "libTovren.so"),
        "VST3": os.path.join(artefacts, "VST3", "Tovren.vst3", "Contents", "x86_64-linux", "Tovren.so"),
    }
    missing = [path for path in [library] + list(binaries.values()) if not os.path.exists(path)]
    if missing:
        print("skipped: no Release build of the bundles (%s)" % ", ".join(missing))
        return SKIPPED

    # The standard library's templates a build of the toolkit instantiates out of line keep the
    # default visibility their headers give them: no operation of the toolkit's, and the binaries
    # keep them to themselves.
    exported = sorted({name for name, visibility in _symbols(library, False) if visibility == "PROTECTED"})
    failures = []
    if not exported:
        failures.append("the toolkit library exports nothing")
    for name in exported:
        if not name.startswith("_Z") and not name.startswith(C_PREFIX):
            failures.append("bare C name in the toolkit: %s" % name)

    for label, path in binaries.items():
        table = {name for name, _ in _symbols(path, True)}
        absent = [name for name in exported if name not in table]
        for name in absent:
            failures.append("%s does not export %s" % (label, name))
        print("%s: %d of %d toolkit symbols exported" % (label, len(exported) - len(absent), len(exported)))

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (OSError, RuntimeError) as error:
        print(error)
        sys.exit(1)
