#!/usr/bin/env python3
"""Times whole runs of prelvik against the floor (wc -l) and an awk script.

Builds prelvik in Release mode, generates lists of 10,000, 100,000 and
1,000,000 entries, and runs each command several times side by side,
printing median wall time, peak memory and the ratios. Also checks that
prelvik and the awk script write the same user list. Then does the same for
one run over every list of the corpus of real lists beside the project
(../shared/corpus), against wc -l on the same files, where it is there.

With --baseline BINARY, another build of prelvik (an older commit's, say)
runs beside this one in the same rounds, so that the two compare within
one run of the benchmark.

The start-up row times a one-line list and the 1996 world list of the
corpus against bench/minimal_userlist.c, the same job in plain C built with
the system's cc, and checks that both write the same user list.

At 1,000,000 entries and more (--sizes 1000000,3000000 for the bigger row),
the C program runs in the same rounds too.

The packed rows time the 1996 world list zipped and a 1,000,000-entry list
gzipped against inflating each alone with zlib (bench/inflate_only.c) and
against reading the plain list, and give each against the slower of the two;
the ZIP also against loading the archive library and unpacking it with the
library alone (bench/archive_only.c), as the program reads a ZIP.

    python3 bench/bench.py [--runs N] [--sizes 10000,100000,1000000] [--dir D] [--corpus DIR] [--baseline BINARY]
                           [--startup-runs N] [--startup-only] [--packed-runs N] [--packed-only]
"""
import glob
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def build():
    build_dir = os.path.join(ROOT, "build-release")
    subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "-j"], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, "prelvik")


def timed(cmd, cwd, out_path):
    with open(out_path, "wb") as out:
        start = time.perf_counter()
        # A new session: no terminal, as under cron.
        subprocess.run(cmd, cwd=cwd, stdout=out, stderr=subprocess.DEVNULL, check=True,
                       start_new_session=True, env=dict(os.environ, LC_ALL="C"))
        return time.perf_counter() - start


def rounds_in_turn(commands, runs, work, out_of=lambda name: "stdout.txt"):
    """Times each command runs times, interleaved so that a busy moment of
    the machine hits all alike, and in a turning order so that none always
    runs in the wake of another's writes. Returns the times by name."""
    times = {name: [] for name in commands}
    names = list(commands)
    for round_number in range(runs):
        turn = round_number % len(names)
        for name in names[turn:] + names[:turn]:
            times[name].append(timed(commands[name], work, os.path.join(work, out_of(name))))
    return times


def peak_kib(cmd, cwd):
    """Peak resident memory of cmd in KiB, or None without time(1).

    time(1) is a small process: a child forked from this Python would carry
    Python's own resident size in its high-water mark.
    """
    if not os.path.exists("/usr/bin/time"):
        return None
    result = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, cwd=cwd, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, check=True, start_new_session=True,
                            env=dict(os.environ, LC_ALL="C"))
    return int(result.stderr.decode().strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--sizes", default="10000,100000,1000000")
    parser.add_argument("--dir", default=None)
    parser.add_argument("--corpus", default=os.path.join(os.path.dirname(ROOT), "shared", "corpus"))
    parser.add_argument("--baseline", default=None)
    parser.add_argument("--startup-runs", type=int, default=51)
    parser.add_argument("--startup-only", action="store_true")
    parser.add_argument("--packed-runs", type=int, default=21)
    parser.add_argument("--packed-only", action="store_true")
    args = parser.parse_args()

    prelvik = build()
    awk = shutil.which("mawk") or shutil.which("awk")
    work = args.dir or tempfile.mkdtemp(prefix="prelvik-bench-")
    os.makedirs(work, exist_ok=True)
    try:
        run_all(args, prelvik, awk, work)
    finally:
        # The scratch folder goes however the run ends.
        if not args.dir:
            shutil.rmtree(work, ignore_errors=True)


def run_all(args, prelvik, awk, work):
    if args.startup_only:
        run_startup(args, prelvik, work)
        return
    if args.packed_only:
        run_packed(args, prelvik, work)
        return
    script = os.path.join(ROOT, "bench", "userlist.awk")
    print("machine: %d cores; awk: %s; runs per command: %d; folder: %s" % (os.cpu_count(), awk, args.runs, work))
    if not awk:
        print("no awk (package mawk): the awk rows are left out")
    if not os.path.exists("/usr/bin/time"):
        print("no /usr/bin/time (package time): peak memory is not measured")
    print("%9s %-8s %10s %10s %12s" % ("entries", "command", "median s", "peak MiB", "vs prelvik"))
    medians = {}
    for n in [int(x) for x in args.sizes.split(",")]:
        lst = os.path.join(work, "list%d.ndl" % n)
        if not os.path.exists(lst):
            subprocess.run([sys.executable, os.path.join(ROOT, "bench", "gen_nodelist.py"), str(n), lst], check=True)
        commands = {
            "prelvik": [prelvik, lst, "/r"],
            # Appending over a gate.usr that holds the list's names already,
            # as the /r runs before it leave it.
            "append": [prelvik, lst],
            "wc -l": ["wc", "-l", lst],
        }
        if args.baseline:
            commands["baseline"] = [args.baseline, lst, "/r"]
            commands["base app"] = [args.baseline, lst]
        # At the big sizes, the same job in plain C, in the same rounds.
        minimal = minimal_c(work) if n >= BIG_LIST else None
        if minimal:
            commands["C"] = [minimal, lst, "c.usr"]
        subprocess.run([prelvik, lst, "/r"], cwd=work, stdout=subprocess.DEVNULL, check=True)
        if awk:
            commands["awk"] = [awk, "-f", script, lst]
        # The same run in a terminal (a pseudo-terminal of script(1)), with
        # the sign drawn, against one whose output goes to a file there.
        if shutil.which("script"):
            commands["on tty"] = ["env", "TERM=xterm", "script", "-qec", "%s %s /r" % (prelvik, lst), "/dev/null"]
            commands["tty>file"] = ["env", "TERM=xterm", "script", "-qec", "%s %s /r > tty-plain.txt" % (prelvik, lst),
                                    "/dev/null"]
        times = rounds_in_turn(commands, args.runs, work, lambda name: "awk.usr" if name == "awk" else "stdout.txt")
        same = awk and open(os.path.join(work, "gate.usr"), "rb").read() == open(os.path.join(work, "awk.usr"), "rb").read()
        base = statistics.median(times["prelvik"])
        medians[n] = base
        for name, cmd in commands.items():
            median = statistics.median(times[name])
            ratio = median / base
            peak = peak_kib(cmd, work)
            shown = "%10.1f" % (peak / 1024) if peak is not None else "%10s" % "-"
            print("%9d %-8s %10.4f %s %11.2fx" % (n, name, median, shown, ratio))
        if "on tty" in times:
            print("%9d terminal run against the same run to a file: %.3fx" %
                  (n, statistics.median(times["on tty"]) / statistics.median(times["tty>file"])))
        if awk:
            print("%9d user lists of prelvik and awk identical: %s" % (n, "yes" if same else "NO"))
        if minimal:
            print_against_c(n, times, work)
    sizes = sorted(medians)
    for small, large in zip(sizes, sizes[1:]):
        print("prelvik growth %d -> %d entries: %.2f-fold" % (small, large, medians[large] / medians[small]))
    run_corpus(args, prelvik, work)
    run_startup(args, prelvik, work)
    run_packed(args, prelvik, work)


# Lists of this many entries and more have a row of the C program beside prelvik's.
BIG_LIST = 1000000


def minimal_c(work):
    """bench/minimal_userlist.c built with the system's cc into work, once; None without cc."""
    minimal = os.path.join(work, "minimal_userlist")
    if not os.path.exists(minimal):
        cc = shutil.which("cc")
        if not cc:
            return None
        subprocess.run([cc, "-O2", "-o", minimal, os.path.join(ROOT, "bench", "minimal_userlist.c")], check=True)
    return minimal


def print_against_c(n, times, work):
    """The /r runs of a big list against the C program's, and whether both wrote the same list."""
    floor = statistics.median(times["C"])
    for name in ("prelvik", "baseline"):
        if name in times:
            print("%9d %s /r against the C program: %.2fx" % (n, name, statistics.median(times[name]) / floor))
    same = open(os.path.join(work, "gate.usr"), "rb").read() == open(os.path.join(work, "c.usr"), "rb").read()
    print("%9d user lists of prelvik and C identical: %s" % (n, "yes" if same else "NO"))


def run_startup(args, prelvik, work):
    """Short runs, where what the program loads at start shows: a one-line list and the 1996 world list."""
    cc = shutil.which("cc")
    if not cc:
        print("no cc: the start-up row is left out")
        return
    minimal = os.path.join(work, "minimal_userlist")
    subprocess.run([cc, "-O2", "-o", minimal, os.path.join(ROOT, "bench", "minimal_userlist.c")], check=True)
    one = os.path.join(work, "one.ndl")
    with open(one, "wb") as f:
        f.write(b",1,Moscow,Moscow,Ivan_Petrov,-Unpublished-,300\r\n")
    lists = [("one line", one)]
    world = os.path.join(args.corpus, "spool_nodelist.362")
    if os.path.exists(world):
        lists.append(("1996", world))
    else:
        print("no %s: the 1996 world list's row is left out" % world)
    print("%9s %-8s %10s %12s" % ("start-up", "command", "median ms", "vs C"))
    for label, lst in lists:
        commands = {"prelvik": [prelvik, lst, "/r"], "C": [minimal, lst, "c.usr"]}
        if args.baseline:
            commands["baseline"] = [args.baseline, lst, "/r"]
        # Append mode, the default, over a gate.usr that holds the names already.
        commands["append"] = [prelvik, lst]
        if args.baseline:
            commands["base app"] = [args.baseline, lst]
        times = rounds_in_turn(commands, args.startup_runs, work)
        floor = statistics.median(times["C"])
        for name in commands:
            median = statistics.median(times[name])
            print("%9s %-8s %10.3f %11.2fx" % (label, name, median * 1000, median / floor))
        same = open(os.path.join(work, "gate.usr"), "rb").read() == open(os.path.join(work, "c.usr"), "rb").read()
        print("%9s user lists of prelvik and C identical: %s" % (label, "yes" if same else "NO"))


def run_packed(args, prelvik, work):
    """Packed lists, unpacked while they are read: the 1996 world list zipped and a 1,000,000-entry list
    gzipped, against inflating them alone with zlib (bench/inflate_only.c) and reading the plain list."""
    import gzip
    import zipfile
    cc = shutil.which("cc")
    if not cc:
        print("no cc: the packed rows are left out")
        return
    inflate = os.path.join(work, "inflate_only")
    built = subprocess.run([cc, "-O2", "-o", inflate, os.path.join(ROOT, "bench", "inflate_only.c"), "-lz"])
    if built.returncode != 0:
        print("no zlib to build bench/inflate_only.c with (zlib1g-dev): the packed rows are left out")
        return
    archive = os.path.join(work, "archive_only")
    if subprocess.run([cc, "-O2", "-o", archive, os.path.join(ROOT, "bench", "archive_only.c"), "-ldl"]).returncode != 0:
        print("bench/archive_only.c could not be built: the archive library's floor is left out")
        archive = None
    lists = []
    world = os.path.join(args.corpus, "spool_nodelist.362")
    if os.path.exists(world):
        packed = os.path.join(work, "NODELIST.Z62")
        with zipfile.ZipFile(packed, "w", zipfile.ZIP_DEFLATED) as z:
            z.write(world, "NODELIST.362")
        lists.append(("1996 zip", world, packed))
    else:
        print("no %s: the 1996 world list's row is left out" % world)
    big = os.path.join(work, "list1000000.ndl")
    if not os.path.exists(big):
        subprocess.run([sys.executable, os.path.join(ROOT, "bench", "gen_nodelist.py"), "1000000", big], check=True)
    packed = big + ".gz"
    with open(big, "rb") as f, gzip.open(packed, "wb", compresslevel=6) as out:
        shutil.copyfileobj(f, out)
    lists.append(("1M gz", big, packed))
    print("%9s %-8s %10s %14s %12s" % ("packed", "command", "median ms", "vs slower", "vs archive"))
    for label, plain, packed in lists:
        commands = {"prelvik": [prelvik, packed, "/r"], "zlib": [inflate, packed], "plain": [prelvik, plain, "/r"]}
        if archive and packed.endswith(".Z62"):
            commands["archive"] = [archive, packed]
        if args.baseline:
            commands["baseline"] = [args.baseline, packed, "/r"]
        times = rounds_in_turn(commands, args.packed_runs, work)
        floor = max(statistics.median(times["zlib"]), statistics.median(times["plain"]))
        library = statistics.median(times["archive"]) if "archive" in times else None
        for name in commands:
            median = statistics.median(times[name])
            against = "%11.2fx" % (median / library) if library else "%12s" % "-"
            print("%9s %-8s %10.2f %13.2fx %s" % (label, name, median * 1000, median / floor, against))


def run_corpus(args, prelvik, work):
    """One run over every list of the corpus, as an operator names them all at once."""
    lists = sorted(p for p in glob.glob(os.path.join(args.corpus, "*")) if not p.endswith(".md"))
    if not lists:
        print("no corpus in %s: its row is left out" % args.corpus)
        return
    commands = {"prelvik": [prelvik] + lists + ["/r"], "wc -l": ["wc", "-l"] + lists}
    if args.baseline:
        commands["baseline"] = [args.baseline] + lists + ["/r"]
    times = rounds_in_turn(commands, args.runs, work)
    base = statistics.median(times["prelvik"])
    for name, cmd in commands.items():
        median = statistics.median(times[name])
        peak = peak_kib(cmd, work)
        shown = "%10.1f" % (peak / 1024) if peak is not None else "%10s" % "-"
        print("%9s %-8s %10.4f %s %11.2fx" % ("corpus", name, median, shown, median / base))


if __name__ == "__main__":
    main()
