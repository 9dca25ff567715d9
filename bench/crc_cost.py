#!/usr/bin/env python3
"""What a list's checks cost: runs of this build against a baseline build on one list, alternated.

Builds prelvik in Release mode (as bench.py does) and runs it and the
baseline build (a build of the same code without the check, say) on the
same list with /r, one after the other in a turning order, many times;
prints the median wall time of each and their ratio. The list is the 1996
world list of the corpus beside the project unless another is named.

    python3 bench/crc_cost.py --baseline BINARY [--runs N] [--list LIST]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def timed(cmd, cwd):
    start = time.perf_counter()
    subprocess.run(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True,
                   start_new_session=True, env=dict(os.environ, LC_ALL="C"))
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--baseline", required=True)
    parser.add_argument("--runs", type=int, default=201)
    parser.add_argument("--list", default=os.path.join(os.path.dirname(ROOT), "shared", "corpus", "spool_nodelist.362"))
    args = parser.parse_args()
    prelvik = bench.build()
    work = tempfile.mkdtemp(prefix="prelvik-crc-")
    try:
        lst = os.path.join(work, os.path.basename(args.list))
        shutil.copyfile(args.list, lst)
        commands = {"prelvik": [prelvik, lst, "/r"], "baseline": [args.baseline, lst, "/r"]}
        times = {name: [] for name in commands}
        names = list(commands)
        for round_number in range(args.runs):
            turn = round_number % len(names)
            for name in names[turn:] + names[:turn]:
                times[name].append(timed(commands[name], work))
        medians = {name: statistics.median(t) for name, t in times.items()}
        print("list: %s; runs each: %d" % (args.list, args.runs))
        for name in names:
            print("%-8s %9.3f ms" % (name, medians[name] * 1000))
        print("prelvik / baseline: %.4f" % (medians["prelvik"] / medians["baseline"]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
