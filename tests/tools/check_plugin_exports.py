#!/usr/bin/python3
"""Checks that each plug-in binary exports its format's entry points and the DSP toolkit, nothing else.

Every symbol a binary defines in its dynamic symbol table (nm -D --defined-only) must be one of its
format's entry points, one of the linker's own (_edata, _end, __bss_start), or an operation the
toolkit marks for export: protected visibility (dsp_toolkit/ToolkitExport.h) and a name whose
outermost scope is the toolkit's (namespaces icstdsp and hiir, class PolyBLEP, as the compiler mangles
them) or one of the reverb's C functions (DattorroVerb_...). Every entry point must be there, every
symbol the toolkit library marks (protected) too, and no symbol may have unique binding (readelf
--dyn-syms), which the dynamic linker binds process-wide whatever the flags a host loads the binary with.

    check_plugin_exports.py <toolkit library> <format>=<binary>...   (format: LV2 or VST3)

Exits 0 when all is well, 1 on a symbol too many or missing, 2 on a wrong command line, and 77
(skipped) when a file named is not there (a tree whose Release build has not made the bundles).
"""

import os
import re
import subprocess
import sys

ENTRY_POINTS = {
    "LV2": {"lv2_descriptor", "lv2ui_descriptor"},
    "VST3": {"GetPluginFactory", "ModuleEntry", "ModuleExit"},
}
LINKER_SYMBOLS = {"_edata", "_end", "__bss_start"}
TOOLKIT_NAME = re.compile(r"^(_Z(T[ISV])?(NK?)?(7icstdsp|4hiir|8PolyBLEP)|DattorroVerb_\w+$)")
SHOWN = 20
SKIPPED = 77


def _run(command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError("%s failed: %s" % (" ".join(command), result.stderr.strip()))
    return result.stdout


def _table(path, dynamic):
    """name -> (binding, visibility) of every symbol the file defines (archive members too)."""
    table = {}
    for line in _run(["readelf", "-W", "--dyn-syms" if dynamic else "--syms", path]).splitlines():
        fields = line.split()
        # Num: Value Size Type Bind Vis Ndx Name
        if len(fields) < 8 or not fields[0].endswith(":") or not fields[0][:-1].isdigit() or fields[6] == "UND":
            continue
        table[fields[7].split("@")[0]] = (fields[4], fields[5])
    return table


def _demangled(names):
    return _run(["c++filt"] + list(names)).splitlines() if names else []


def _report(failures, what, names):
    names = sorted(names)
    if names:
        shown = ", ".join(_demangled(names[:SHOWN]))
        failures.append("%s %d: %s%s" % (what, len(names), shown, ", ..." if len(names) > SHOWN else ""))


def check(label, path, toolkit):
    defined = {line.split()[-1].split("@")[0]
               for line in _run(["nm", "-D", "--defined-only", path]).splitlines() if line.strip()}
    table = _table(path, True)
    entries = ENTRY_POINTS[label]

    def is_toolkit(name):
        return TOOLKIT_NAME.match(name) is not None and table.get(name, ("", ""))[1] == "PROTECTED"

    failures = []
    _report(failures, "exports beside its entry points and the toolkit",
            [name for name in defined if name not in entries | LINKER_SYMBOLS and not is_toolkit(name)])
    _report(failures, "does not export its entry points", entries - defined)
    _report(failures, "does not export the toolkit's", set(toolkit) - defined)
    _report(failures, "has symbols of unique binding", [name for name, (bind, _) in table.items() if bind == "UNIQUE"])
    print("%s: %d defined dynamic symbols, %d of them the toolkit's" % (label, len(defined), sum(map(is_toolkit, defined))))
    return ["%s %s" % (label, failure) for failure in failures]


def main():
    arguments = sys.argv[1:]
    binaries = [argument.split("=", 1) for argument in arguments[1:]]
    if not binaries or any(len(pair) != 2 or pair[0] not in ENTRY_POINTS for pair in binaries):
        print(__doc__)
        return 2

    # What the toolkit marks has protected visibility; the standard library's templates a build of it
    # instantiates out of line (a Debug build) keep the default visibility their headers give them.
    missing = [path for path in [arguments[0]] + [path for _, path in binaries] if not os.path.exists(path)]
    if missing:
        print("skipped: no build of the plug-in binaries (%s)" % ", ".join(missing))
        return SKIPPED

    toolkit = [name for name, (bind, visibility) in _table(arguments[0], False).items()
               if bind in ("GLOBAL", "WEAK") and visibility == "PROTECTED"]
    failures = [] if toolkit else ["the toolkit library marks nothing for export"]
    for label, path in binaries:
        failures += check(label, path, toolkit)

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (OSError, RuntimeError) as error:
        print(error)
        sys.exit(1)
