#!/usr/bin/env python3
"""The addons/vexlo/ folder scripts/ios-bundle.sh lays out for iOS, checked against the manifest:
every path the manifest names is there, and nothing it does not name; each .xcframework's
Info.plist lists a device and a simulator slice (each naming its binary, BinaryPath, as xcodebuild
does) whose folders hold a static library defining the entry symbol; debug and release builds get
their own framework; the licences of the codec libraries the archive carries are beside them
(licenses/<library>.COPYING, as in third_party/).

Usage: check_ios_bundle.py SCRIPT MANIFEST ARCHIVE SHARED_LIBRARY NM WORK_DIR
(ARCHIVE: the aarch64 Linux libvexlo.a; SHARED_LIBRARY: the libvexlo.so of the same build.)"""
import os
import plistlib
import shutil
import subprocess
import sys

from ios_layout import check, finish, lay_out, manifest_entries

script, manifest, archive, shared, nm, work = sys.argv[1:7]


def libraries(path):
    """[libraries] of a manifest as (key, value) in file order."""
    return [(key, value) for _, key, value in manifest_entries(path)]


shutil.rmtree(work, ignore_errors=True)
lay_out(script, archive, work, "--linux-library", shared)

addon = os.path.join(work, "addons", "vexlo")
check(open(os.path.join(addon, "vexlo.gdextension"), "rb").read() == open(manifest, "rb").read(),
      "the bundle's manifest is not the source's")
entries = libraries(manifest)
ios = [(k, v) for k, v in entries if "ios" in k.split(".")]
check(any("debug" in k.split(".") for k, _ in ios) and any("release" in k.split(".") for k, _ in ios),
      "the manifest names no debug and release iOS entries: %s" % ios)
debug_paths = {v for k, v in ios if "debug" in k.split(".")}
release_paths = {v for k, v in ios if "debug" not in k.split(".")}
check(not (debug_paths & release_paths), "a debug and a release entry name the same framework")

named = {"addons/vexlo/vexlo.gdextension"}
for key, value in entries:
    check(value.startswith("res://addons/vexlo/"), "%s = %s is not inside res://addons/vexlo/" % (key, value))
    named.add(value[len("res://"):])
for key, value in ios:
    rel = value[len("res://"):]
    fw = os.path.join(work, rel)
    if not check(os.path.isdir(fw) and fw.endswith(".xcframework"), "%s: no .xcframework folder at %s" % (key, rel)):
        continue
    with open(os.path.join(fw, "Info.plist"), "rb") as f:
        info = plistlib.load(f)
    check(info.get("CFBundlePackageType") == "XFWK", "%s: Info.plist is not an XCFramework's" % rel)
    check(info.get("XCFrameworkFormatVersion") == "1.0", "%s: format version %r" % (rel, info.get("XCFrameworkFormatVersion")))
    slices = {lib.get("LibraryIdentifier"): lib for lib in info.get("AvailableLibraries", [])}
    check(set(slices) == {"ios-arm64", "ios-arm64-simulator"}, "%s: slices %s" % (rel, sorted(map(str, slices))))
    for ident, lib in slices.items():
        variant = lib.get("SupportedPlatformVariant")
        check(lib.get("SupportedPlatform") == "ios", "%s %s: platform %r" % (rel, ident, lib.get("SupportedPlatform")))
        check(variant == ("simulator" if ident.endswith("-simulator") else None), "%s %s: variant %r" % (rel, ident, variant))
        check(lib.get("SupportedArchitectures") == ["arm64"], "%s %s: architectures %r" % (rel, ident, lib.get("SupportedArchitectures")))
        # As xcodebuild writes a static library's slice: the binary is the library itself.
        check(lib.get("BinaryPath") == lib.get("LibraryPath") == "libvexlo.a",
              "%s %s: BinaryPath %r, LibraryPath %r" % (rel, ident, lib.get("BinaryPath"), lib.get("LibraryPath")))
        library = os.path.join(fw, ident, lib.get("LibraryPath", ""))
        if check(os.path.isfile(library) and library.endswith(".a"), "%s %s: no static library at %s" % (rel, ident, library)):
            symbols = subprocess.run([nm, "-g", "--defined-only", library], capture_output=True, text=True).stdout
            check(any(line.split()[-2:] == ["T", "vexlo_library_init"] for line in symbols.splitlines() if line.strip()),
                  "%s %s: the library does not define vexlo_library_init" % (rel, ident))
    # Inside a framework, only what its Info.plist lists.
    for dirpath, _, files in os.walk(fw):
        for name in files:
            inner = os.path.relpath(os.path.join(dirpath, name), fw)
            listed = inner == "Info.plist" or any(inner == os.path.join(i, l.get("LibraryPath", "")) for i, l in slices.items())
            check(listed, "%s: %s is not in its Info.plist" % (rel, inner))

# The licences of the libraries inside the archive, copied unchanged.
root = os.path.dirname(os.path.dirname(os.path.abspath(script)))
for lib in ("opus", "opusfile", "libogg"):
    rel = "addons/vexlo/licenses/%s.COPYING" % lib
    named.add(rel)
    copied = os.path.join(work, rel)
    if check(os.path.isfile(copied), "no licence of %s at %s" % (lib, rel)):
        check(open(copied, "rb").read() == open(os.path.join(root, "third_party", lib, "COPYING"), "rb").read(),
              "%s is not third_party/%s/COPYING" % (rel, lib))

# The folder holds what the manifest names (and the licences) and nothing else.
for dirpath, dirs, files in os.walk(addon):
    for name in files + dirs:
        rel = os.path.relpath(os.path.join(dirpath, name), work)
        check(any(rel == n or n.startswith(rel + "/") for n in named),
              "%s is in the folder but the manifest does not name it" % rel)
    dirs[:] = [d for d in dirs if not d.endswith(".xcframework")]  # their insides are checked above
for n in named:
    check(os.path.exists(os.path.join(work, n)), "the manifest names %s but the folder has none" % n)

# An archive of another machine is refused rather than laid out as an arm64 slice.
wrong = subprocess.run(["bash", script, "--from-linux-arm64", manifest, os.path.join(work, "refused")],
                       capture_output=True, text=True)
check(wrong.returncode != 0 and "not an aarch64 static library" in wrong.stderr,
      "a file that is not an aarch64 archive was laid out: %d %s" % (wrong.returncode, wrong.stderr))

finish("addons/vexlo/ for iOS: %d frameworks as the manifest names them" % len({v for _, v in ios}))
