#!/usr/bin/env python3
"""Searches for Markdown shapes whose cost grows faster than their size.

Every opener, closer and marker of CommonMark and of the four extensions the preview enables is a
fragment. Pairs of fragments (all of them) and triples (a seeded sample) are laid out as a shape:
repeated on one line, repeated over lines, as a staircase (each line one repetition deeper) and
mirrored (the repetitions, a letter, then the closers in reverse). Each shape goes through
`nimbet preview` at a small and a large size; the CPU time and the peak resident memory, less
those of an empty document, are compared per doubling of the input. Shapes that grow by more
than the threshold in either are measured again, best of three, at the confirming sizes, and
every one that still does is printed, worst first, with its peak memory over its input size.

Usage: bench/growth_search.py [--build DIR] [--jobs N] [--triples N] [--md4c] [--only REGEX]
It runs for minutes (a few thousand previews); it is a development tool, not a test. --md4c also
measures md4c on every shape (the harness of bench/compare_markdown.sh, built here with gcc
against Debian's libmd4c-dev) and compares what each peaks at above its own empty document: the
part of the peak that the input costs, without the pages of the shared libraries and of the
program that every run maps. Shapes above md4c's are measured again and listed at the end.
"""
import argparse
import concurrent.futures
import itertools
import math
import os
import random
import re
import subprocess
import sys
import tempfile

# (name, text, closer for the mirrored layout)
FRAGMENTS = [
    ("lbr", "[", "]"), ("rbr", "]", "["), ("img", "![", "]"), ("dest", "](", ")"),
    ("lpar", "(", ")"), ("rpar", ")", "("), ("lt", "<", ">"), ("gt", ">", "<"),
    ("quote", "> ", ""), ("tick", "`", "`"), ("ticks", "``", "``"), ("fence", "```", "```"),
    ("star", "*", "*"), ("stars", "**", "**"), ("under", "_", "_"), ("unders", "__", "__"),
    ("tilde", "~", "~"), ("tildes", "~~", "~~"), ("pipe", "|", "|"), ("dash", "-", ""),
    ("bullet", "- ", ""), ("plus", "+ ", ""), ("star_item", "* ", ""), ("ordered", "1. ", ""),
    ("ordered_paren", "1) ", ""), ("footnote", "[^", "]"), ("colon", ":", ""), ("label_end", "]:", ""),
    ("amp", "&", ";"), ("numeric", "&#", ";"), ("hex", "&#x", ";"), ("named", "&amp", ";"),
    ("backslash", "\\", ""), ("newline", "\n", ""), ("indent", "    ", ""), ("tab", "\t", ""),
    ("hash", "# ", ""), ("equals", "=", ""), ("letter", "a", ""), ("space", " ", ""),
    ("dquote", "\"", "\""), ("squote", "'", "'"), ("comment", "<!--", "-->"), ("tag", "<a ", ">"),
    ("close_tag", "</", ">"), ("caret", "^", ""), ("task", "[ ] ", ""), ("autolink", "<http:", ">"),
    ("lbrace", "{", "}"), ("dollar", "$", "$"),
]


def layouts(parts):
    unit = "".join(text for _, text, _ in parts)
    closer = "".join(c for _, _, c in reversed(parts))

    def line(n):
        return unit * max(1, n // len(unit)) + "\n"

    def lines(n):
        return (unit + "\n") * max(1, n // (len(unit) + 1))

    def staircase(n):
        # sum over i < k of (i * len + 2) is about n
        k = max(2, int(math.sqrt(2 * n / len(unit))))
        return "".join(unit * i + "a\n" for i in range(k))

    def mirrored(n):
        k = max(1, n // (len(unit) + len(closer) or 1))
        return unit * k + "a" + closer * k + "\n"

    yield "line", line
    yield "lines", lines
    yield "staircase", staircase
    if closer:
        yield "mirrored", mirrored


def shapes(triples, seed, only):
    combos = [(a, b) for a in FRAGMENTS for b in FRAGMENTS]
    everything = list(itertools.product(FRAGMENTS, repeat=3))
    random.Random(seed).shuffle(everything)
    combos += everything[:triples]
    for parts in combos:
        for layout, make in layouts(parts):
            # On one line "abab..." and "baba..." differ only at the ends.
            if layout == "line" and len(parts) == 2 and parts[0][0] > parts[1][0]:
                continue
            name = "+".join(p[0] for p in parts) + "/" + layout
            if only and not re.search(only, name):
                continue
            yield name, make


# Runs a command and prints its CPU time and peak memory. Measured from a small C process: a child
# forked from this Python process would count the parent's memory at the fork as its own peak, and
# /usr/bin/time prints CPU time in hundredths of a second only.
MEASURE_C = r"""
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>
int main(int argc, char** argv) {
  (void)argc;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(open("/dev/null", O_WRONLY), 1);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int status; struct rusage u;
  if (wait4(pid, &status, 0, &u) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  printf("%.6f %ld\n", u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6,
         u.ru_maxrss);
  return 0;
}
"""
MEASURE = None


def measure(command):
    """CPU seconds (user + system) and peak resident kilobytes of one run."""
    out = subprocess.run([MEASURE, *command], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True)
    seconds, kb = out.stdout.split()
    return float(seconds), int(kb)


def best_of(command, runs):
    results = [measure(command) for _ in range(runs)]
    return min(r[0] for r in results), min(r[1] for r in results)


class Runner:
    def __init__(self, nimbet, work):
        self.nimbet = nimbet
        self.work = work
        empty = self.write("empty", "\n")
        self.base_time, self.base_kb = best_of([nimbet, "preview", empty, "-o", "/dev/null"], 5)

    def write(self, name, text):
        path = os.path.join(self.work, re.sub(r"[^A-Za-z0-9_.+-]", "_", name) + ".md")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def cost(self, name, make, size, runs):
        text = make(size)
        path = self.write(f"{name}.{size}", text)
        try:
            t, kb = best_of([self.nimbet, "preview", path, "-o", "/dev/null"], runs)
        finally:
            os.unlink(path)
        return len(text.encode()), t, kb

    def growth(self, name, make, small, large, runs):
        n1, t1, m1 = self.cost(name, make, small, runs)
        n2, t2, m2 = self.cost(name, make, large, runs)
        doublings = math.log2(n2 / n1) if n2 > n1 else 1.0
        # Below a few milliseconds or a megabyte over the empty document the difference is noise.
        dt1, dt2 = max(t1 - self.base_time, 0.001), max(t2 - self.base_time, 0.001)
        dm1, dm2 = max(m1 - self.base_kb, 1024), max(m2 - self.base_kb, 1024)
        return {
            "name": name, "bytes": n2, "time": t2, "kb": m2,
            "time_growth": (dt2 / dt1) ** (1 / doublings) if t2 - self.base_time > 0.005 else 1.0,
            "memory_growth": (dm2 / dm1) ** (1 / doublings),
            "kb_per_input_byte": m2 * 1024 / n2,
        }


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "build", "release"))
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--triples", type=int, default=400, help="how many triples to sample")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--threshold", type=float, default=2.5, help="growth per doubling that is reported")
    parser.add_argument("--screen", default="32768,131072", help="screening sizes in bytes")
    parser.add_argument("--confirm", default="262144,1048576", help="confirming sizes in bytes")
    parser.add_argument("--top", type=int, default=15, help="also list this many heaviest shapes in memory")
    parser.add_argument("--md4c", action="store_true")
    parser.add_argument("--md4c-margin", type=int, default=256,
                        help="KiB by which a shape must pass md4c at the smaller confirming size to be measured "
                             "again; 0 measures every shape above md4c at all, which takes far longer")
    parser.add_argument("--only", help="only shapes whose name matches this regular expression")
    args = parser.parse_args()
    nimbet = os.path.join(args.build, "tools", "nimbet", "nimbet")
    if not os.access(nimbet, os.X_OK):
        sys.exit(f"no {nimbet}: build the nimbet tool first, or pass --build")
    screen = [int(x) for x in args.screen.split(",")]
    confirm = [int(x) for x in args.confirm.split(",")]

    with tempfile.TemporaryDirectory() as work:
        global MEASURE
        MEASURE = os.path.join(work, "measure")
        subprocess.run(["gcc", "-O2", "-x", "c", "-o", MEASURE, "-"], input=MEASURE_C.encode(), check=True)
        runner = Runner(nimbet, work)
        todo = list(shapes(args.triples, args.seed, args.only))
        # In random order, so that a run cut short has still sampled the whole grammar.
        random.Random(args.seed).shuffle(todo)
        print(f"{len(todo)} shapes; empty document: {runner.base_time * 1000:.1f} ms, "
              f"{runner.base_kb / 1024:.1f} MiB", file=sys.stderr, flush=True)
        screened = []
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            futures = {pool.submit(runner.growth, name, make, *screen, 1): (name, make) for name, make in todo}
            for done, future in enumerate(concurrent.futures.as_completed(futures), 1):
                screened.append((future.result(), futures[future][1]))
                r = screened[-1][0]
                if r["time_growth"] > args.threshold or r["memory_growth"] > args.threshold:
                    print(f"  screening: {r['name']} grows {r['time_growth']:.2f} in time, "
                          f"{r['memory_growth']:.2f} in memory", file=sys.stderr, flush=True)
                if done % 250 == 0:
                    print(f"  {done}/{len(todo)}", file=sys.stderr, flush=True)

        def suspicious(r):
            return r["time_growth"] > args.threshold or r["memory_growth"] > args.threshold

        heavy = sorted(screened, key=lambda rm: -rm[0]["kb_per_input_byte"])[: args.top]
        recheck = {r["name"]: make for r, make in screened if suspicious(r)}
        recheck.update({r["name"]: make for r, make in heavy})

        if args.md4c:
            harness = os.path.join(work, "md4c")
            subprocess.run(["gcc", "-O2", "-o", harness, os.path.join(here, "md4c_harness.c"),
                            "-lmd4c-html", "-lmd4c"], check=True)
            md4c_base_kb = best_of([harness, runner.write("empty", "\n")], 5)[1]
            print(f"md4c, empty document: {md4c_base_kb / 1024:.1f} MiB", file=sys.stderr, flush=True)

            # Every shape once against md4c at the smaller confirming size; those whose peak above the
            # empty document passes md4c's by more than the margin are measured again. The default
            # margin is above the noise of one run, so a shape a little over md4c may go unreported.
            def against_md4c(item):
                name, make = item
                path = runner.write(f"{name}.md4c", make(confirm[0]))
                try:
                    ours = measure([nimbet, "preview", path, "-o", "/dev/null"])[1] - runner.base_kb
                    theirs = measure([harness, path])[1] - md4c_base_kb
                finally:
                    os.unlink(path)
                return name, make, ours - max(theirs, 0) > args.md4c_margin

            with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
                for name, make, above in pool.map(against_md4c, [(r["name"], make) for r, make in screened]):
                    if above:
                        recheck[name] = make
        confirmed = []
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            for r in pool.map(lambda item: runner.growth(item[0], item[1], *confirm, 3), recheck.items()):
                confirmed.append(r)

        if args.md4c:
            for r in confirmed:
                path = runner.write(r["name"], recheck[r["name"]](confirm[-1]))
                r["md4c_kb"] = best_of([harness, path], 3)[1]
                r["over_empty"] = (r["kb"] - runner.base_kb) / max(r["md4c_kb"] - md4c_base_kb, 1)
                os.unlink(path)

        def row(r):
            md4c = f"{r['md4c_kb'] / 1024:9.1f} {r['over_empty']:6.2f}" if "md4c_kb" in r else ""
            return (f"{r['name']:40s} {r['bytes']:9d} {r['time']:8.3f} {r['time_growth']:6.2f} "
                    f"{r['kb'] / 1024:8.1f} {r['memory_growth']:6.2f} {r['kb_per_input_byte']:7.1f} {md4c}")

        header = (f"{'shape':40s} {'bytes':>9s} {'cpu s':>8s} {'t x2':>6s} {'peak MiB':>8s} {'m x2':>6s} "
                  f"{'peak/in':>7s}" + (f" {'md4c MiB':>9s} {'/md4c':>6s}" if args.md4c else ""))
        bad = sorted((r for r in confirmed if suspicious(r)),
                     key=lambda r: -max(r["time_growth"], r["memory_growth"]))
        print(f"shapes growing more than {args.threshold} per doubling at {confirm[0]} -> {confirm[-1]} bytes "
              f"(screened {len(todo)}, {len(recheck)} measured again):")
        print(header)
        for r in bad:
            print(row(r))
        if not bad:
            print("(none)")
        print()
        print(f"worst growth in time and the {args.top} heaviest shapes in memory at {confirm[-1]} bytes:")
        print(header)
        for r in sorted(confirmed, key=lambda r: -r["time_growth"])[:5]:
            print(row(r))
        for r in sorted(confirmed, key=lambda r: -r["kb_per_input_byte"])[: args.top]:
            print(row(r))
        if args.md4c:
            above = sorted((r for r in confirmed if r["over_empty"] > 1), key=lambda r: -r["over_empty"])
            print()
            print(f"shapes whose peak above the empty document passes md4c's at {confirm[-1]} bytes:")
            print(header)
            for r in above:
                print(row(r))
            if not above:
                print("(none)")


if __name__ == "__main__":
    main()
