#!/usr/bin/env python3
"""A catalogue of many short files through `qz-imbra analyse`: one run, and
the same catalogue in shares (--shard K/N, one after another) plus `merge`
when the program has it.

Writes FILES copies of one generated file of SECONDS (the tool's demo mix,
16-bit WAV) into PARTS subfolders once, then times, each through GNU time
for the peak memory:

  part      one subfolder (FILES / PARTS files), --report: the per-file
            figures of a smaller run, against which the whole run's must
            stay flat
  csv       the whole catalogue, --csv only: no journal
  report    the whole catalogue, --report: the journal beside it
  shards    N runs of --shard K/N --report, one after another (wall summed,
            peak the largest), then merge of their reports
  baseline  with --baseline PROGRAM: that program's whole run, --report

and prints for each the wall time, the milliseconds per file, the hours of
audio per minute and the peak resident memory. The journal's cost is
report against csv; the shares' and merge's is shards against report.

    python3 bench/catalogue_scale.py [--build build] [--baseline OLD-qz-imbra]
                                     [--dir DIR] [--files 20000] [--parts 4]
                                     [--seconds 1] [--jobs 6] [--shards 4] [--repeat 3]

Needs GNU time (Debian's `time`). Whole-process figures: they move with
the load of the machine, so quote them with the load average printed last.
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time


def generate(tool, folder, files, parts, seconds):
    os.makedirs(folder, exist_ok=True)
    source = os.path.join(os.path.dirname(folder), "source.wav")
    if not os.path.exists(source):
        subprocess.run([tool, "demo", source, "--seconds", str(seconds), "--bits", "16"],
                       check=True, stdout=subprocess.DEVNULL)
    for i in range(files):
        part = os.path.join(folder, f"part-{i % parts}")
        os.makedirs(part, exist_ok=True)
        path = os.path.join(part, f"take-{i:06d}.wav")
        if not os.path.exists(path):
            shutil.copyfile(source, path)


def timed_once(args, cwd):
    with tempfile.NamedTemporaryFile("r") as peak:
        start = time.monotonic()
        done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak.name] + args, cwd=cwd,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        wall = time.monotonic() - start
        if done.returncode not in (0, 3):
            sys.exit(f"{' '.join(args)} exited {done.returncode}: {done.stderr}")
        return wall, int(peak.read().strip().splitlines()[-1]) / 1024.0


def timed(args, cwd, repeat):
    # The median wall time of `repeat` runs, and the largest peak.
    runs = sorted(timed_once(args, cwd) for _ in range(repeat))
    return runs[len(runs) // 2][0], max(peak for _, peak in runs)


def has_merge(tool):
    return subprocess.run([tool, "merge", "--help"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default="build")
    ap.add_argument("--baseline", default=None, help="another qz-imbra to time the same whole run with")
    ap.add_argument("--dir", default=None, help="folder of the generated files (default BUILD/bench-catalogue)")
    ap.add_argument("--files", type=int, default=20000)
    ap.add_argument("--parts", type=int, default=4)
    ap.add_argument("--seconds", type=float, default=1.0)
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--shards", type=int, default=4)
    ap.add_argument("--repeat", type=int, default=3, help="runs of each, the median taken")
    a = ap.parse_args()

    tool = os.path.abspath(os.path.join(a.build, "tools", "qz-imbra", "qz-imbra"))
    folder = os.path.abspath(a.dir or os.path.join(a.build, "bench-catalogue"))
    generate(tool, os.path.join(folder, "music"), a.files, a.parts, a.seconds)
    out = os.path.join(folder, "out")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    music = os.path.join(folder, "music")
    jobs = ["--jobs", str(a.jobs)]

    rows = []
    r = a.repeat
    # The files into the page cache, so the first run measured is not the only cold one.
    timed_once([tool, "analyse", music, "-r"] + jobs, out)

    def add(name, files, wall, peak):
        rows.append((name, files, wall, peak))

    part_files = len(glob.glob(os.path.join(music, "part-0", "*.wav")))
    add("part", part_files, *timed([tool, "analyse", os.path.join(music, "part-0"), "--report", "part.json"] + jobs, out, r))
    add("csv", a.files, *timed([tool, "analyse", music, "-r", "--csv", "whole.csv"] + jobs, out, r))
    add("report", a.files, *timed([tool, "analyse", music, "-r", "--report", "whole.json"] + jobs, out, r))
    wall_sum, peak_max = 0.0, 0.0
    for k in range(1, a.shards + 1):
        wall, peak = timed([tool, "analyse", music, "-r", "--shard", f"{k}/{a.shards}",
                            "--report", f"shard-{k}.json"] + jobs, out, r)
        wall_sum += wall
        peak_max = max(peak_max, peak)
    add(f"{a.shards} shards", a.files, wall_sum, peak_max)
    if has_merge(tool):
        wall, peak = timed([tool, "merge"] + [f"shard-{k}.json" for k in range(1, a.shards + 1)]
                           + ["--report", "merged.json"], out, r)
        add("merge", a.files, wall, peak)
        add(f"{a.shards} shards + merge", a.files, wall_sum + wall, max(peak_max, peak))
    if a.baseline:
        add("baseline", a.files, *timed([os.path.abspath(a.baseline), "analyse", music, "-r",
                                         "--report", "baseline.json"] + jobs, out, r))

    hours_per_file = a.seconds / 3600.0
    print(f"{a.files} files of {a.seconds:g} s in {a.parts} folders, --jobs {a.jobs}, {os.cpu_count()} cores")
    print(f"{'run':<18} {'files':>6} {'wall s':>8} {'ms/file':>8} {'h audio/min':>11} {'peak MB':>8}")
    for name, files, wall, peak in rows:
        rate = files * hours_per_file / (wall / 60.0)
        print(f"{name:<18} {files:>6} {wall:8.2f} {1000.0 * wall / files:8.3f} {rate:11.2f} {peak:8.1f}")
    print("load average: " + " ".join(f"{x:.1f}" for x in os.getloadavg()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
