#!/usr/bin/python3
"""How soon `quellin-host measure` shows that a run is under way, against a process spawn.

Starts `quellin-host measure` at the plug-in's defaults (loopback, no window system, a fresh
empty FFT cache folder, so a new user's first run) and times, from the spawn, the line that
announces the run, the first "progress:" line and the end of the process. The announcement
comes once the host has loaded the plug-in, applied the settings and made its simulated room;
between it and the first progress line lies the run's own set-up (the plug-in's StartProcessing:
FFT plans, filter, recordings). Beside it, in the same run, it times spawning /bin/true and
`quellin-host --help` (the host and the libraries it links, without the plug-in), and prints
the first progress line, and that line less the run's set-up, as ratios of that spawn. Each
figure is the median of --runs runs (and the smallest).

usage: bench/first_progress.py [--host PATH] [--runs 7]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def timed_spawn(command):
    start = time.monotonic()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return time.monotonic() - start


def timed_measure(host, env):
    out = tempfile.mkdtemp(prefix="quellin-first-progress-")
    shutil.rmtree(out)  # measure wants a new folder
    start = time.monotonic()
    child = subprocess.Popen([host, "measure", "--out", out], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, env=env)
    announced = first = None
    for line in child.stdout:
        if announced is None and line.startswith(b"quellin-host measure:"):
            announced = time.monotonic() - start
        if first is None and line.startswith(b"progress:"):
            first = time.monotonic() - start
    status = child.wait()
    total = time.monotonic() - start
    shutil.rmtree(out, ignore_errors=True)
    if status != 0 or first is None or announced is None:
        sys.exit(f"measure failed (status {status}) or printed no announcement or progress line")
    return announced, first, total


def figure(name, values):
    ms = [v * 1000.0 for v in values]
    print(f"{name:<34} median {statistics.median(ms):8.2f} ms   min {min(ms):8.2f} ms")
    return statistics.median(values)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", default=os.path.join(here, "..", "build", "quellin-host"))
    parser.add_argument("--runs", type=int, default=7)
    a = parser.parse_args()
    cache = tempfile.mkdtemp(prefix="quellin-first-progress-cache-")
    env = dict(os.environ, XDG_CACHE_HOME=cache)
    env.pop("DISPLAY", None)
    try:
        spawn_true = figure("spawn /bin/true", [timed_spawn(["/bin/true"]) for _ in range(a.runs)])
        spawn_host = figure("spawn quellin-host --help", [timed_spawn([a.host, "--help"]) for _ in range(a.runs)])
        runs = [timed_measure(a.host, env) for _ in range(a.runs)]
        figure("measure: run announced", [r[0] for r in runs])
        first = figure("measure: first progress line", [r[1] for r in runs])
        setup = figure("measure: the run's set-up", [r[1] - r[0] for r in runs])
        figure("measure: whole run", [r[2] for r in runs])
        print(f"first progress line / host spawn: {first / spawn_host:.1f}  (/ bare spawn: {first / spawn_true:.0f})")
        print(f"(first progress line - set-up) / host spawn: {(first - setup) / spawn_host:.2f}")
    finally:
        shutil.rmtree(cache, ignore_errors=True)


if __name__ == "__main__":
    main()
