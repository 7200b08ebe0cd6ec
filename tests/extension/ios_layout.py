"""What the iOS layout checks share (check_ios_bundle.py, check_ios_demo_project.py): failures
gathered and reported together, the manifest's entries, and scripts/ios-bundle.sh's layout
around an aarch64 archive."""
import subprocess
import sys

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
    return ok


def finish(message):
    """Exits with every failure gathered, or prints message."""
    if failures:
        sys.exit("FAIL:\n  " + "\n  ".join(failures))
    print(message)


def manifest_entries(path, sections=("libraries",)):
    """(section, key, value) of a manifest's sections in file order, read on its own terms."""
    entries, section = [], None
    for raw in open(path, encoding="utf-8"):
        line = raw.strip()
        if not line or line[0] in ";#":
            continue
        if line.startswith("["):
            section = line.strip("[]").strip()
        elif section in sections and "=" in line:
            key, value = (p.strip() for p in line.split("=", 1))
            entries.append((section, key, value.strip('"')))
    return entries


def lay_out(script, archive, out, *extra):
    """scripts/ios-bundle.sh --from-linux-arm64 ARCHIVE [extra...] OUT, or the check ends here."""
    run = subprocess.run(["bash", script, "--from-linux-arm64", archive] + list(extra) + [out],
                         capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("FAIL: ios-bundle.sh exited %d:\n%s%s" % (run.returncode, run.stdout, run.stderr))
