#!/usr/bin/env python3
"""`qz-imbra analyse` against ffmpeg's aphasemeter, one file at a time.

Makes FILES generated files of SECONDS each, half Ogg Vorbis and half MP3
(music-like: a few partials with a slow tremolo, seeded pink noise, apart
between the channels, a bass that moves), once, with the ffmpeg program. Then, for ROUNDS
rounds, runs on each file in turn

    qz-imbra analyse FILE
    ffmpeg -i FILE -af aphasemeter=video=0 -f null -

one after the other, so that both see the machine in the same state, and
prints per format and in all the summed wall and CPU seconds (user + system)
of each and the ratio qz-imbra / ffmpeg: median over the rounds, with the
smallest and largest. Below 1.00 qz-imbra is the faster.

    python3 bench/analyse-vs-ffmpeg.py [--build build] [--dir DIR]
                                       [--files 8] [--seconds 180] [--rounds 3]
                                       [--formats ogg,mp3]

The figures are of whole processes (reading, decoding, measuring, start-up),
on a shared machine: quote the medians with the load average printed last.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

FFMPEG = "/usr/bin/ffmpeg"


def generate(folder, files, seconds):
    os.makedirs(folder, exist_ok=True)
    made = []
    for i in range(files):
        kind = "ogg" if i % 2 == 0 else "mp3"
        path = os.path.join(folder, f"take-{i:02d}.{kind}")
        made.append(path)
        if os.path.exists(path):
            continue
        f1, f2, bass = 196.0 + 11 * i, 523.0 + 17 * i, 55.0 + 3 * i
        tones = (f"aevalsrc='(0.55+0.35*sin(2*PI*0.23*t))*(0.30*sin(2*PI*{f1}*t)+0.12*sin(2*PI*{f2}*t))"
                 f"+0.25*sin(2*PI*{bass}*t+0.8*sin(2*PI*0.5*t))"
                 f"|(0.55+0.35*sin(2*PI*0.19*t))*(0.30*sin(2*PI*{f1}*t+0.9)+0.12*sin(2*PI*{f2 * 1.01}*t))"
                 f"+0.25*sin(2*PI*{bass}*t+0.8*sin(2*PI*0.5*t))':s=44100:d={seconds}")
        noise = (f"anoisesrc=c=pink:r=44100:a=0.08:s={1000 + i}:d={seconds},aformat=sample_fmts=fltp[na];"
                 f"anoisesrc=c=pink:r=44100:a=0.08:s={2000 + i}:d={seconds},aformat=sample_fmts=fltp[nb];"
                 f"[na][nb]join=inputs=2:channel_layout=stereo[n]")
        graph = f"{tones}[t];{noise};[t][n]amix=inputs=2:normalize=0,alimiter=limit=0.95"
        codec = ["-c:a", "libvorbis", "-q:a", "5"] if kind == "ogg" else ["-c:a", "libmp3lame", "-b:a", "192k"]
        subprocess.run([FFMPEG, "-nostdin", "-v", "error", "-y", "-filter_complex", graph] + codec + [path],
                       check=True)
    return made


def timed(args):
    start = time.monotonic()
    proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    code = os.waitstatus_to_exitcode(status)
    if code not in (0, 3):  # 3: a gate failed, still a full analysis
        sys.exit(f"{' '.join(args)} exited {code}: {err}")
    return wall, usage.ru_utime + usage.ru_stime


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default="build")
    ap.add_argument("--dir", default=None, help="folder of the generated files (default BUILD/bench-vs-ffmpeg)")
    ap.add_argument("--files", type=int, default=8)
    ap.add_argument("--seconds", type=float, default=180.0)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--formats", default="ogg,mp3", help="which of the generated files to time")
    a = ap.parse_args()

    tool = os.path.join(a.build, "tools", "qz-imbra", "qz-imbra")
    if not os.access(tool, os.X_OK):
        sys.exit(f"{tool}: not built")
    folder = a.dir or os.path.join(a.build, "bench-vs-ffmpeg")
    files = [f for f in generate(folder, a.files, a.seconds) if f.rsplit(".", 1)[1] in a.formats.split(",")]

    kinds = sorted({f.rsplit(".", 1)[1] for f in files}) + ["all"]
    rounds = {k: [] for k in kinds}
    for _ in range(a.rounds):
        sums = {k: [0.0, 0.0, 0.0, 0.0] for k in kinds}  # ours wall, cpu; theirs wall, cpu
        for path in files:
            ours = timed([tool, "analyse", path])
            theirs = timed([FFMPEG, "-nostdin", "-v", "error", "-i", path, "-af", "aphasemeter=video=0", "-f", "null", "-"])
            for k in (path.rsplit(".", 1)[1], "all"):
                s = sums[k]
                s[0] += ours[0]
                s[1] += ours[1]
                s[2] += theirs[0]
                s[3] += theirs[1]
        for k in kinds:
            rounds[k].append(sums[k])

    audio = a.seconds * len(files)
    print(f"{len(files)} files of {a.seconds:.0f} s ({audio / 60:.1f} min of audio), {a.rounds} rounds, one file at a time")
    print(f"{'':5} {'qz-imbra wall':>14} {'cpu':>7} {'ffmpeg wall':>12} {'cpu':>7} {'ratio wall':>11} {'(min-max)':>12} {'ratio cpu':>10}")
    for k in kinds:
        r = rounds[k]
        med = [statistics.median(x[i] for x in r) for i in range(4)]
        walls = [x[0] / x[2] for x in r]
        cpus = [x[1] / x[3] for x in r]
        print(f"{k:5} {med[0]:13.2f}s {med[1]:6.2f}s {med[2]:11.2f}s {med[3]:6.2f}s "
              f"{statistics.median(walls):11.2f} {min(walls):5.2f}-{max(walls):<5.2f} {statistics.median(cpus):10.2f}")
    print("load average: " + " ".join(f"{x:.2f}" for x in os.getloadavg()))


if __name__ == "__main__":
    main()
