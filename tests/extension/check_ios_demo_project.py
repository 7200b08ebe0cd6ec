#!/usr/bin/env python3
"""docs/ios.md's step 3 followed on this machine: the page's own scripts/ios-demo-project.sh lines
run as written (its placeholders given this build's folders) over the iOS layout
scripts/ios-bundle.sh writes, and the project each leaves must hold every file the game reads on
a device: every res:// path its project file, scenes and scripts name, each bank project.godot's
base path and banks.json's bank names lead to, each global class script main.gd uses (the
generated ID script, vexlo/vx_ids.gd), and every library and dependency the manifest's iOS
entries name.

Usage: check_ios_demo_project.py ROOT BUILD BANKS ARCHIVE CLANG WORK
(BUILD: this build's folder, as --tools reads a Mac's; BANKS: its demo-banks/; ARCHIVE: the
aarch64 libvexlo.a, or "-" to lay the folder out around a stand-in aarch64 archive made with
CLANG, since the layout checks only the archive's machine.)"""
import json
import os
import re
import shlex
import shutil
import subprocess
import sys

from ios_layout import check, finish, lay_out, manifest_entries

root, build, banks, archive, clang, work = sys.argv[1:7]

shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
if archive == "-":
    if not clang or not shutil.which(clang):
        print("skipped: needs clang to make an aarch64 stand-in archive for the iOS layout")
        sys.exit(0)
    source, obj, archive = (os.path.join(work, n) for n in ("entry.c", "entry.o", "libvexlo.a"))
    with open(source, "w") as f:
        f.write("int vexlo_library_init(void) { return 0; }\n")
    subprocess.run([clang, "--target=aarch64-linux-gnu", "-c", source, "-o", obj], check=True)
    subprocess.run(["ar", "rc", archive, obj], check=True)
bundle = os.path.join(work, "vexlo-ios")
lay_out(os.path.join(root, "scripts/ios-bundle.sh"), archive, bundle)

# The page's step 3: its lines that run the layout script, as a reader copies them.
page = open(os.path.join(root, "docs/ios.md"), encoding="utf-8").read()
step = re.search(r"^## 3\..*?(?=^## )", page, re.S | re.M)
if not check(step, "docs/ios.md has no step 3"):
    finish("")
commands = [line.strip() for line in step.group(0).splitlines()
            if line.startswith("    ") and line.strip().startswith("scripts/ios-demo-project.sh")]
check({"--banks", "--tools"} <= {w for c in commands for w in c.split()},
      "step 3 shows no scripts/ios-demo-project.sh line for banks built elsewhere (--banks) and on the Mac (--tools): %s"
      % commands)
# Step 3 copies nothing by hand: the script is the step, so the page and this test cannot drift.
check(not re.search(r"^    (cp|mkdir) ", step.group(0), re.M), "step 3 copies files by hand beside the script")
places = {"~/vexlo-ios": bundle, "<the banks>": banks, "build-host-tools": build}


def files_named(project):
    """(what, path relative to the project) for every file the project reads on the device."""
    named = []
    for dirpath, _, files in os.walk(project):
        if "/addons" in dirpath[len(project):]:
            continue
        for name in files:
            if name.endswith((".godot", ".tscn", ".gd", ".tres")):
                text = open(os.path.join(dirpath, name), encoding="utf-8").read()
                for ref in re.findall(r'res://[^"\s)]*', text):
                    named.append(("%s names %s" % (name, ref), ref[len("res://"):]))
    settings = open(os.path.join(project, "project.godot"), encoding="utf-8").read()
    base = re.search(r'common_user_settings/base_path="res://([^"]*)"', settings).group(1)
    by_name = re.search(r"common_user_settings/use_soundbank_names=true", settings)
    check(by_name, "project.godot no longer opens its banks by name: the check needs their ID file names")
    for bank in json.load(open(os.path.join(project, "banks.json")))["banks"]:
        named.append(("banks.json's bank %s" % bank["name"], "%s/iOS/%s.bnk" % (base, bank["name"])))
    # The global classes main.gd uses by name (the ID script's VX), found through the class list.
    cache = open(os.path.join(project, ".godot/global_script_class_cache.cfg"), encoding="utf-8").read()
    classes = dict(re.findall(r'"class": &"([^"]+)",.*?"path": "res://([^"]+)"', cache, re.S))
    main = re.sub(r"#.*", "", open(os.path.join(project, "main.gd"), encoding="utf-8").read())
    for used in sorted(set(re.findall(r"(?<![.\w])([A-Z][A-Z0-9_]*)\.", main))):
        if check(used in classes, "main.gd uses %s, which the project's class list does not name" % used):
            named.append(("main.gd's class %s" % used, classes[used]))
            script = os.path.join(project, classes[used])
            if os.path.isfile(script):
                check(re.search(r"^class_name %s\b" % used, open(script, encoding="utf-8").read(), re.M),
                      "%s does not declare class_name %s" % (classes[used], used))
    # The manifest's iOS libraries and dependencies.
    manifest = os.path.join(project, "addons/vexlo/vexlo.gdextension")
    for section, key, value in manifest_entries(manifest, ("libraries", "dependencies")):
        if "ios" in key.split("."):
            for ref in re.findall(r'res://[^"]*', value):
                named.append(("the manifest's [%s] %s" % (section, key), ref[len("res://"):]))
    return named


for i, command in enumerate(commands):
    project = os.path.join(work, "vexlo-demo-%d" % i)
    for placeholder, value in list(places.items()) + [("~/vexlo-demo", project)]:
        command = command.replace(placeholder, value)
    words = shlex.split(command)
    ran = subprocess.run(["bash", os.path.join(root, words[0])] + words[1:], cwd=root, capture_output=True, text=True)
    if not check(ran.returncode == 0, "step 3's `%s` exited %d:\n%s%s" % (commands[i], ran.returncode, ran.stdout, ran.stderr)):
        continue
    named = files_named(project)
    for what, rel in named:
        check(os.path.exists(os.path.join(project, rel)), "after `%s`: %s, which is not there" % (commands[i], what))
    # Each framework the manifest names holds the slices its Info.plist lists.
    for what, rel in named:
        if rel.endswith(".xcframework"):
            check(os.path.isfile(os.path.join(project, rel, "ios-arm64", "libvexlo.a")),
                  "after `%s`: %s has no device slice" % (commands[i], rel))
    print("`%s`: %d files named, all there" % (commands[i], len(named)))
finish("step 3 of docs/ios.md leaves every file the project names")
