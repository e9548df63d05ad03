#!/usr/bin/env python3
"""bench/report against a build folder of stand-in benchmarks: one that reports ratios, one whose
binary is missing, one that crashes and one that rejects a flag. The report must name each failure,
go on with the rest and exit non-zero at the end; a missed target alone is no failure."""

import os
import stat
import subprocess
import sys
import tempfile
import textwrap

REPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "report")


def script(folder, name, body):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + textwrap.dedent(body))
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


def build_folder(root):
    bin_dir = os.path.join(root, "bin")
    os.makedirs(bin_dir)
    # Writes its ratio lines only when run at full size with the repetitions asked for, and with the
    # environment ctest gives it.
    good = script(bin_dir, "good_bench", """\
        [ "$1" = "--benchmark_repetitions=3" ] || exit 3
        [ -z "$QELVAR_BENCH_TINY" ] || exit 4
        [ "$FROM_CTEST" = "yes" ] || exit 5
        printf 'ours/a\\tanchor/a\\t1.25\\t1.1\\t1.4\\t1.5\\t3\\n' >> "$QELVAR_BENCH_RATIOS"
        printf 'ours/b\\tanchor/b\\t2.5\\t2.25\\t2.75\\t2\\t3\\n' >> "$QELVAR_BENCH_RATIOS"
        """)
    crash = script(bin_dir, "crash_bench", """\
        echo "starting"
        kill -SEGV $$
        """)
    picky = script(bin_dir, "picky_bench", """\
        for a in "$@"; do case "$a" in --benchmark_repetitions=*|--benchmark_enable_random_interleaving=true) ;; *) echo "unrecognized flag: $a" >&2; exit 2;; esac; done
        printf 'ours/p\\tanchor/p\\t0.5\\t0.5\\t0.5\\t1\\t3\\n' >> "$QELVAR_BENCH_RATIOS"
        """)
    never = script(bin_dir, "unit_test", "touch \"$0.ran\"\n")
    with open(os.path.join(root, "CTestTestfile.cmake"), "w") as f:
        f.write(textwrap.dedent(f"""\
            add_test(good_bench "{good}" "--benchmark_min_time=0.001")
            set_tests_properties(good_bench PROPERTIES LABELS "bench" ENVIRONMENT "QELVAR_BENCH_TINY=1;FROM_CTEST=yes")
            add_test(missing_bench "{bin_dir}/missing_bench")
            set_tests_properties(missing_bench PROPERTIES LABELS "bench")
            add_test(crash_bench "{crash}")
            set_tests_properties(crash_bench PROPERTIES LABELS "bench")
            add_test(picky_bench "{picky}")
            set_tests_properties(picky_bench PROPERTIES LABELS "bench")
            add_test(unit_test "{never}")
            set_tests_properties(unit_test PROPERTIES LABELS "unit")
            """))
    return never


def report(*args):
    return subprocess.run([sys.executable, REPORT, *args], capture_output=True, text=True)


def check(condition, message, result):
    if not condition:
        print("FAILED:", message)
        print("--- stdout\n" + result.stdout + "--- stderr\n" + result.stderr)
        sys.exit(1)


def main():
    with tempfile.TemporaryDirectory() as root:
        never = build_folder(root)

        every = report("--build", root, "--repetitions", "3", "--", "--some_flag")
        check(every.returncode == 1, "failures give exit status 1", every)
        out = every.stdout
        for name, reason in (("missing_bench", "binary missing"), ("crash_bench", "SIGSEGV"),
                             ("picky_bench", "exit status 2")):
            check(f"FAILED {name}: " in out and reason in out.split(f"FAILED {name}: ")[1].split("\n")[0],
                  f"{name} is named with its reason ({reason})", every)
        check("FAILED good_bench" not in out and "ours/a" in out, "the others still report", every)
        check(not os.path.exists(never + ".ran"), "only benchmarks run", every)

        good = report("--build", root, "--repetitions", "3", "--only", "good")
        check(good.returncode == 0, "a missed target is no failure", good)
        lines = good.stdout.splitlines()
        row_a = next((l for l in lines if "ours/a" in l), "")
        row_b = next((l for l in lines if "ours/b" in l), "")
        check(row_a.split()[:6] == ["good_bench", "ours/a", "anchor/a", "1.25", "1.10-1.40", "1.50"]
              and row_a.rstrip().endswith("meets"), "a met target shows its figures", good)
        check(row_b.rstrip().endswith("misses") and "2.50" in row_b, "a missed target shows as missed", good)
        check("FAILED" not in good.stdout, "no failure reported", good)

        none = report("--build", os.path.join(root, "nowhere"))
        check(none.returncode == 2 and "no build folder" in none.stderr, "a missing build folder is reported", none)
    print("report behaves")


if __name__ == "__main__":
    main()
