#!/usr/bin/env python3
"""Renders a fixed table of cases through `qz-imbra render` and compares the
outputs byte for byte with a stored folder of an earlier build.

    bench/render_table.py render QZ_IMBRA OUT_DIR     # write every case
    bench/render_table.py compare QZ_IMBRA BASELINE   # render into a temp folder, compare

The table crosses signals (noise, out-of-phase, silence, near the presence
threshold, extreme values without NaN, a mono file, a wide pad), settings
(protection, width, bass mono, bypass, output gain, crossover), block sizes
and sample rates. Bypass is on from the first sample in its case, so its
outputs are its inputs bit for bit (a mono input on both sides) and its
reports measure the input; the other settings of that case act only
underneath. Inputs and outputs are 32-bit float WAV, so every output
bit of the engine lands in the file; each case's JSON report (the published
measurements, summarised over the blocks) is compared as well, all but the
file names in it. Relative input paths keep the reports independent of the
folder.

No third-party modules: the signals come from a seeded generator.
"""

import argparse
import concurrent.futures
import filecmp
import json
import math
import os
import random
import struct
import subprocess
import sys
import tempfile
from array import array

RATES = (44100, 48000, 96000)
BLOCKS = (1, 7, 32, 64, 512, 4096)
SECONDS = 1.5

SETTINGS = {
    "default": [],
    "protect": ["--protect", "on"],
    "w0": ["--width", "0"],
    "w0-nomono": ["--width", "0", "--bass-mono", "off"],
    "w300-protect": ["--width", "300", "--protect", "on"],
    "w300-open": ["--width", "300", "--protect", "off", "--bass-mono", "off"],
    "w100-nomono-protect": ["--width", "100", "--bass-mono", "off", "--protect", "on"],
    "bypass": ["--bypass", "on", "--width", "250", "--protect", "on", "--output", "-6"],
    "gain-up-400hz": ["--output", "12", "--bass-hz", "400"],
    "gain-down-20hz": ["--output", "-12", "--bass-hz", "20", "--width", "170", "--protect", "on"],
}


def write_float_wav(path, rate, channels):
    """channels: list of equally long sequences of floats."""
    frames = len(channels[0])
    data = array("f")
    for i in range(frames):
        for ch in channels:
            data.append(ch[i])
    if sys.byteorder != "little":
        data.byteswap()
    payload = data.tobytes()
    n = len(channels)
    header = b"RIFF" + struct.pack("<I", 4 + 26 + 12 + 8 + len(payload)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHHH", 18, 3, n, rate, rate * 4 * n, 4 * n, 32, 0)
    header += b"fact" + struct.pack("<II", 4, frames)
    header += b"data" + struct.pack("<I", len(payload))
    with open(path, "wb") as f:
        f.write(header + payload)


def signals(rate):
    n = int(SECONDS * rate)
    rnd = random.Random(rate)
    two_pi = 2.0 * math.pi

    def noise(level):
        return [level * (2.0 * rnd.random() - 1.0) for _ in range(n)]

    def sine(freq, level, phase=0.0):
        return [level * math.sin(two_pi * freq * i / rate + phase) for i in range(n)]

    out = {}
    out["noise"] = [noise(0.5), noise(0.5)]

    # Correlated for the first third, then right = -left: the detector and
    # the attack of the protection go through their turn.
    lead = [a + b + c for a, b, c in zip(sine(60.0, 0.3), sine(1000.0, 0.3), noise(0.1))]
    third = n // 3
    out["antiphase"] = [lead, [x if i < third else -x for i, x in enumerate(lead)]]

    out["silence"] = [[0.0] * n, [0.0] * n]

    # From about -90 to -60 dBFS RMS: the presence threshold lies in between;
    # the image is half out of phase.
    a, b = noise(1.0), noise(1.0)
    ramp = [10.0 ** ((-90.0 + 30.0 * i / n) / 20.0) * math.sqrt(3.0) for i in range(n)]
    out["threshold"] = [[g * x for g, x in zip(ramp, a)],
                        [g * (0.5 * y - 0.5 * x) for g, x, y in zip(ramp, a, b)]]

    # Finite extremes: a Nyquist square at full scale, huge impulses, values
    # near the float limit (whose filtered sums overflow), denormals, opposite
    # DC, each followed by ordinary noise to show the recovery.
    left, right = [], []
    seg = n // 8
    def put(fl, fr):
        for i in range(seg):
            left.append(fl(i))
            right.append(fr(i))
    put(lambda i: 1.0 if i % 2 else -1.0, lambda i: -1.0 if i % 2 else 1.0)
    put(lambda i: 1.0e20 if i % 997 == 0 else 0.1 * math.sin(i * 0.01), lambda i: -1.0e20 if i % 991 == 0 else 0.0)
    put(lambda i: 0.3 * (2.0 * rnd.random() - 1.0), lambda i: 0.3 * (2.0 * rnd.random() - 1.0))
    put(lambda i: 3.0e38 if i % 2 else -3.0e38, lambda i: 3.0e38)
    put(lambda i: 0.3 * (2.0 * rnd.random() - 1.0), lambda i: 0.3 * (2.0 * rnd.random() - 1.0))
    put(lambda i: 1.0e-40 * (1 if i % 3 else -1), lambda i: 1.0e-42)
    put(lambda i: 1.0, lambda i: -1.0)
    while len(left) < n:
        left.append(0.25 * (2.0 * rnd.random() - 1.0))
        right.append(0.25 * (2.0 * rnd.random() - 1.0))
    out["extremes"] = [left, right]

    out["mono"] = [[x + y for x, y in zip(sine(80.0, 0.4), noise(0.2))]]

    # A wide pad: the same partials with a phase offset per channel.
    pl, pr = [0.0] * n, [0.0] * n
    for k, f in enumerate((110.0, 220.0, 330.0, 587.0, 1245.0, 3100.0)):
        l, r = sine(f, 0.12, 0.0), sine(f, 0.12, 0.5 + 0.7 * k)
        pl = [x + y for x, y in zip(pl, l)]
        pr = [x + y for x, y in zip(pr, r)]
    out["pad"] = [pl, pr]
    return out


def make_inputs(folder):
    """Writes the signals into folder/inputs; returns (name, rate, path relative to folder)."""
    os.makedirs(os.path.join(folder, "inputs"), exist_ok=True)
    names = []
    for rate in RATES:
        for name, chans in signals(rate).items():
            path = os.path.join("inputs", "%s-%d.wav" % (name, rate))
            write_float_wav(os.path.join(folder, path), rate, chans)
            names.append((name, rate, path))
    return names


def cases(inputs):
    for name, rate, path in inputs:
        for setting, args in SETTINGS.items():
            for block in BLOCKS:
                yield "%s-%d-%s-b%d" % (name, rate, setting, block), path, args + ["--block", str(block)]


def render_one(qz, out_dir, case):
    # Relative paths from inside the folder: the reports name the files.
    label, path, args = case
    cmd = [qz, "render", path, label + ".wav", "--bits", "32", "--report", label + ".json"] + args
    run = subprocess.run(cmd, cwd=out_dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if run.returncode != 0:
        return label, "exit %d: %s" % (run.returncode, run.stderr.decode(errors="replace").strip())
    return label, None


def render_all(qz, out_dir, jobs):
    os.makedirs(out_dir, exist_ok=True)
    table = list(cases(make_inputs(out_dir)))
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for label, err in pool.map(lambda c: render_one(qz, out_dir, c), table):
            if err:
                failures.append((label, err))
    for label, err in failures:
        print("render failed: %s: %s" % (label, err), file=sys.stderr)
    return [c[0] for c in table], failures


def without_paths(node):
    # File names are the only string values under "input" and "output" (the
    # levels are lists under the same keys), at whatever depth the report
    # keeps them.
    if isinstance(node, dict):
        return {k: without_paths(v) for k, v in node.items()
                if not (k in ("input", "output") and isinstance(v, str))}
    if isinstance(node, list):
        return [without_paths(v) for v in node]
    return node


def report_without_paths(path):
    # The tool writes absolute file names into the report; everything else must match.
    with open(path) as f:
        return without_paths(json.load(f))


def first_difference(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        da, db = fa.read(), fb.read()
    if len(da) != len(db):
        return "sizes %d and %d" % (len(da), len(db))
    for i in range(len(da)):
        if da[i] != db[i]:
            return "first differing byte at %d" % i
    return "identical"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=("render", "compare"))
    parser.add_argument("qz_imbra", help="the qz-imbra binary")
    parser.add_argument("folder", help="render: where to write; compare: the baseline folder")
    parser.add_argument("--jobs", type=int, default=4)
    opts = parser.parse_args()

    qz = os.path.abspath(opts.qz_imbra)
    if opts.mode == "render":
        labels, failures = render_all(qz, opts.folder, opts.jobs)
        print("%d cases rendered into %s" % (len(labels), opts.folder))
        return 1 if failures else 0

    with tempfile.TemporaryDirectory(prefix="qz-render-out-") as out:
        labels, failures = render_all(qz, out, opts.jobs)
        differ = []
        inputs = sorted(os.path.join("inputs", f) for f in os.listdir(os.path.join(out, "inputs")))
        for name in inputs:
            if not filecmp.cmp(os.path.join(out, name), os.path.join(opts.folder, name), shallow=False):
                differ.append((name, "the generated input changed"))
        for label in labels:
            for ext in (".wav", ".json"):
                mine, theirs = os.path.join(out, label + ext), os.path.join(opts.folder, label + ext)
                if not os.path.exists(theirs):
                    differ.append((label + ext, "missing from the baseline"))
                elif not os.path.exists(mine):
                    differ.append((label + ext, "not rendered"))
                elif ext == ".json":
                    if report_without_paths(mine) != report_without_paths(theirs):
                        differ.append((label + ext, "the reported measurements differ"))
                elif not filecmp.cmp(mine, theirs, shallow=False):
                    differ.append((label + ext, first_difference(mine, theirs)))
        for name, why in differ:
            print("DIFFERS %s: %s" % (name, why))
        print("%d cases, %d files compared, %d differ, %d failed to render"
              % (len(labels), 2 * len(labels), len(differ), len(failures)))
        return 1 if differ or failures else 0


if __name__ == "__main__":
    sys.exit(main())
