#!/usr/bin/python3
"""Writes the DSP toolkit's reference vectors from Debian's numpy and scipy.

Every module ref_<area>.py in this folder defines generate(), returning a dict that maps a file name
(for example "vector_core.txt") to a pair (call, arrays): call is the text of the numpy/scipy calls
that made the file, arrays a dict from array name to a numpy array (complex arrays are written
interleaved). Seeds are fixed inside each module, so the files are reproducible.

    /usr/bin/python3 tests/dsp_toolkit/reference/make_reference.py          # rewrite data/
    /usr/bin/python3 tests/dsp_toolkit/reference/make_reference.py --check  # compare with data/

--check exits 1 when a file is missing, differs in its arrays, or a value differs by more than 1e-12
relative to the larger of its own magnitude and its array's largest (absolute below 1e-300). Rounding
differs between processors and their math libraries in the last bits: an element far smaller than its
array's largest (an exact zero among coefficients of order 1) carries the rounding of that scale. A
module may also name how much its values' rounding grows where they are ill-conditioned, with
conditioning(file_name, arrays) returning a factor per element of the arrays it names.
"""

import importlib
import os
import sys

import numpy
import scipy

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")
TOLERANCE = 1e-12


def _flatten(values):
    values = numpy.asarray(values)
    if numpy.iscomplexobj(values):
        pairs = numpy.empty(values.size * 2, dtype=numpy.float64)
        pairs[0::2] = values.real.ravel()
        pairs[1::2] = values.imag.ravel()
        return pairs
    return values.astype(numpy.float64).ravel()


def _render(module_name, call, arrays):
    lines = [
        "# DSP toolkit reference vectors; do not edit by hand.",
        "# made by /usr/bin/python3 tests/dsp_toolkit/reference/make_reference.py (module %s)" % module_name,
        "# with numpy %s and scipy %s" % (numpy.__version__, scipy.__version__),
    ]
    lines += ["# call: " + text for text in call.strip().splitlines()]
    for name, values in arrays.items():
        flat = _flatten(values)
        lines.append("@ %s %d" % (name, flat.size))
        lines += ["%.17g" % value for value in flat]
    return "\n".join(lines) + "\n"


def _parse(text):
    arrays, current = {}, None
    for line in text.splitlines():
        if not line or line.startswith("#"):
            continue
        if line.startswith("@"):
            _, current, _count = line.split()
            arrays[current] = []
        else:
            arrays[current].append(float(line))
    return {name: numpy.array(values) for name, values in arrays.items()}


def _modules():
    for entry in sorted(os.listdir(HERE)):
        if entry.startswith("ref_") and entry.endswith(".py"):
            yield entry[:-3]


def main():
    check = "--check" in sys.argv[1:]
    sys.path.insert(0, HERE)
    os.makedirs(DATA, exist_ok=True)
    failures = 0
    for module_name in _modules():
        module = importlib.import_module(module_name)
        conditioning = getattr(module, "conditioning", lambda file_name, arrays: {})
        for file_name, (call, arrays) in module.generate().items():
            text = _render(module_name, call, arrays)
            path = os.path.join(DATA, file_name)
            if not check:
                with open(path, "w") as out:
                    out.write(text)
                continue
            if not os.path.exists(path):
                print("missing: %s" % file_name)
                failures += 1
                continue
            with open(path) as committed_file:
                committed = _parse(committed_file.read())
            fresh = _parse(text)
            growth = conditioning(file_name, arrays)
            if committed.keys() != fresh.keys():
                print("arrays differ: %s" % file_name)
                failures += 1
                continue
            for name in fresh:
                a, b = committed[name], fresh[name]
                if a.shape != b.shape:
                    print("length differs: %s %s" % (file_name, name))
                    failures += 1
                    continue
                scale = numpy.maximum(numpy.maximum(numpy.abs(a), numpy.abs(b)), numpy.max(numpy.abs(b), initial=0.0))
                allowed = TOLERANCE * scale * _flatten(growth.get(name, 1.0))
                bad = numpy.abs(a - b) > numpy.maximum(allowed, 1e-300)
                bad &= ~(numpy.isnan(a) & numpy.isnan(b))
                if bad.any():
                    print("values differ: %s %s (%d entries)" % (file_name, name, int(bad.sum())))
                    failures += 1
    if check:
        print("reference vectors: %s" % ("current" if failures == 0 else "%d differences" % failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
