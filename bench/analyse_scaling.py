#!/usr/bin/env python3
"""Throughput of `qz-imbra analyse --jobs N` over a batch of files.

Writes FILES generated files of SECONDS each (the tool's own demo mix, 16-bit
WAV) into a folder once, then analyses the folder with --jobs 1, 2, 4, ... up
to the cores, and prints for each N the wall time, the hours of audio per
minute of wall time, the speed-up over one job against 0.8 x N, and the
largest resident memory of the process. The CPU seconds (user and system)
show the work itself: if they stay flat while the speed-up falls short, the
cores were busy with something else.

    python3 bench/analyse_scaling.py [--build build] [--dir DIR] [--files 64]
                                     [--seconds 180] [--jobs 1,2,4,8,15]

Needs GNU time (Debian's `time`) for the peak memory. The figures are of the
whole process (reading, decoding, the plug-in, the bands, the episodes), so
they change with the load of the machine: quote them with the load average
printed at the end.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time


def generate(tool, folder, files, seconds):
    os.makedirs(folder, exist_ok=True)
    for i in range(files):
        path = os.path.join(folder, f"take-{i:03d}.wav")
        if os.path.exists(path):
            continue
        subprocess.run([tool, "demo", path, "--seconds", str(seconds), "--bits", "16"],
                       check=True, stdout=subprocess.DEVNULL)


def run(tool, folder, jobs):
    # Peak memory through GNU time (Debian's `time`): a child forked from
    # this Python would count the interpreter's memory as its own peak.
    args = [tool, "analyse", folder, "--jobs", str(jobs)]
    with tempfile.NamedTemporaryFile("r") as peak:
        start = time.monotonic()
        done = subprocess.run(["/usr/bin/time", "-f", "%M %U %S", "-o", peak.name] + args,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        wall = time.monotonic() - start
        if done.returncode != 0:
            sys.exit(f"{' '.join(args)} exited {done.returncode}: {done.stderr}")
        kb, user, system = peak.read().strip().splitlines()[-1].split()
        return wall, int(kb) / 1024.0, float(user) + float(system)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default="build")
    ap.add_argument("--dir", default=None, help="folder of the generated files (default BUILD/bench-analyse)")
    ap.add_argument("--files", type=int, default=64)
    ap.add_argument("--seconds", type=float, default=180.0)
    cores = os.cpu_count() or 1
    default_jobs = sorted({n for n in (1, 2, 4, 8, 16, 32, 64) if n <= cores} | {cores})
    ap.add_argument("--jobs", default=",".join(map(str, default_jobs)))
    a = ap.parse_args()

    tool = os.path.join(a.build, "tools", "qz-imbra", "qz-imbra")
    folder = a.dir or os.path.join(a.build, "bench-analyse")
    generate(tool, folder, a.files, a.seconds)
    hours = a.files * a.seconds / 3600.0

    print(f"{a.files} files of {a.seconds:g} s ({hours:.2f} h of audio) in {folder}, {cores} cores")
    print(f"{'jobs':>4}  {'wall s':>7}  {'cpu s':>7}  {'h audio/min':>11}  {'speed-up':>8}  {'0.8 x N':>7}  {'peak MB':>7}")
    base = None
    worst = None
    for jobs in [int(j) for j in a.jobs.split(",")]:
        wall, peak, cpu = run(tool, folder, jobs)
        rate = hours / (wall / 60.0)
        base = base or rate
        speedup = rate / base
        ok = speedup >= 0.8 * jobs - 1e-9
        worst = ok if worst is None else (worst and ok)
        print(f"{jobs:>4}  {wall:7.2f}  {cpu:7.2f}  {rate:11.2f}  {speedup:8.2f}  {0.8 * jobs:7.1f}  {peak:7.1f}"
              + ("" if ok else "  below 0.8 x N"))
    print("load average: " + " ".join(f"{x:.1f}" for x in os.getloadavg()))
    return 0 if worst else 1


if __name__ == "__main__":
    sys.exit(main())
