#!/usr/bin/env python3
"""The system frameworks docs/ios.md tells a game to link are exactly those the bridge calls: the
"# framework: NAME" headings of scripts/darwin/ios-system-symbols.txt (every framework symbol the
bridge's objects call is listed under one; DarwinSymbols.ArchiveWithTheBridgeCallsOnlyWhatIosProvides
shows no other is called), named by the page both in its list and in the export plugin's linker
flags. Usage: check_docs_frameworks.py LIST PAGE"""
import re
import sys

listing, page = sys.argv[1:3]
failures = []
frameworks, current, stray = [], None, []
for line in open(listing, encoding="utf-8"):
    heading = re.match(r"#\s*framework:\s*(\S+)", line)
    if heading:
        current = heading.group(1)
        frameworks.append(current)
        continue
    entry = line.split("#", 1)[0].split()
    # A framework's class or constant outside a heading would be a framework the page never names.
    if entry and current is None and re.match(r"(OBJC_CLASS_\$_|OBJC_METACLASS_\$_|AV|Audio|CF|NS[A-Z])", entry[0]):
        stray.append(entry[0])
if stray:
    failures.append("framework symbols under no '# framework:' heading of %s: %s" % (listing, " ".join(stray)))
if not frameworks:
    failures.append("%s has no '# framework:' heading" % listing)

text = open(page, encoding="utf-8").read()
section = re.search(r"^### The frameworks the game links\n(.*?)(?=^#)", text, re.S | re.M)
if not section:
    sys.exit("FAIL: %s has no section 'The frameworks the game links'" % page)
body = section.group(1)
blocks = [l.strip() for l in body.splitlines() if l.startswith("    ")]
listed = next((b.split() for b in blocks if re.fullmatch(r"[A-Za-z]+( [A-Za-z]+)*", b)), [])
flags = re.findall(r"-framework (\w+)", " ".join(b for b in blocks if "linker_flags" in b))
for what, named in (("the list", listed), ("the linker flags", flags)):
    if sorted(named) != sorted(frameworks):
        failures.append("%s names %s in %s; the bridge calls %s" % (page, sorted(named), what, sorted(frameworks)))
if failures:
    sys.exit("FAIL:\n  " + "\n  ".join(failures))
print("docs/ios.md names the frameworks the bridge calls: %s" % " ".join(frameworks))
