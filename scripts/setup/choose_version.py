#!/usr/bin/env python3
"""Chooses which version of a Debian package to fetch, from the archive's index records.

Debian's archive keeps only the current version of a package in each release, so the
setup asks for what the project needs (an upstream series or a lowest version) and
prefers the version known to work when the archive still has it.

Reads Sources or Packages records (as `apt-cache showsrc` and `apt-cache show` print
them) on standard input and prints the versions of PACKAGE that fit, best first, one a
line: the known-good version; then the same upstream release with another Debian
revision, newest first; then the other fitting versions, newest first. When nothing
fits it prints one message naming the package, what was wanted and what the archive
offers, and exits with status 1.

    choose_version.py juce --known-good 8.0.6+ds-2 --series 8.0 < records
    choose_version.py fst-dev --known-good 0.177.0-1 --at-least 0.177 < records
"""

import argparse
import functools
import sys


def parse_records(text):
    """Splits deb822 records into dicts of their top-level fields."""
    records = []
    for block in text.replace("\r\n", "\n").split("\n\n"):
        fields = {}
        for line in block.split("\n"):
            if not line or line[0] in " \t" or ":" not in line:
                continue  # continuation lines (file lists, long descriptions)
            name, value = line.split(":", 1)
            fields[name.strip()] = value.strip()
        if fields:
            records.append(fields)
    return records


def _order(character):
    """dpkg's weight of one character in the non-digit parts of a version."""
    if character == "~":
        return -1
    if character.isdigit():
        return 0
    if character.isalpha():
        return ord(character)
    return ord(character) + 256


def _compare_part(a, b):
    """Compares upstream versions or Debian revisions the way dpkg does."""
    i = j = 0
    while i < len(a) or j < len(b):
        first_difference = 0
        while (i < len(a) and not a[i].isdigit()) or (j < len(b) and not b[j].isdigit()):
            weight_a = _order(a[i]) if i < len(a) else 0
            weight_b = _order(b[j]) if j < len(b) else 0
            if weight_a != weight_b:
                return weight_a - weight_b
            i += 1
            j += 1
        while i < len(a) and a[i] == "0":
            i += 1
        while j < len(b) and b[j] == "0":
            j += 1
        while i < len(a) and a[i].isdigit() and j < len(b) and b[j].isdigit():
            if not first_difference:
                first_difference = ord(a[i]) - ord(b[j])
            i += 1
            j += 1
        if i < len(a) and a[i].isdigit():
            return 1
        if j < len(b) and b[j].isdigit():
            return -1
        if first_difference:
            return first_difference
    return 0


def split_version(version):
    """(epoch, upstream, revision) of a Debian version string."""
    epoch, _, rest = version.partition(":") if ":" in version else ("0", "", version)
    upstream, _, revision = rest.rpartition("-") if "-" in rest else (rest, "", "")
    return int(epoch or 0), upstream, revision


def compare_versions(a, b):
    """Negative, zero or positive as Debian version a sorts before, with or after b."""
    epoch_a, upstream_a, revision_a = split_version(a)
    epoch_b, upstream_b, revision_b = split_version(b)
    if epoch_a != epoch_b:
        return epoch_a - epoch_b
    return _compare_part(upstream_a, upstream_b) or _compare_part(revision_a, revision_b)


newest_first = functools.cmp_to_key(lambda a, b: compare_versions(b, a))


class Requirement:
    """What the project needs of a package: any of some upstream series ("8.0" takes
    8.0.x), a lowest upstream version, or both; no series and no lowest takes any."""

    def __init__(self, known_good, series=(), at_least=None):
        self.known_good = known_good
        self.series = list(series)
        self.at_least = at_least

    def fits(self, version):
        upstream = split_version(version)[1]
        if self.series and not any(upstream == s or upstream.startswith(s + ".")
                                   for s in self.series):
            return False
        if self.at_least is not None and _compare_part(upstream, self.at_least) < 0:
            return False
        return True

    def describe(self):
        wanted = []
        if self.series:
            wanted.append(" or ".join(s + ".x" for s in self.series))
        if self.at_least is not None:
            wanted.append(">= " + self.at_least)
        return (" and ".join(wanted) or "any version") + f" (known good: {self.known_good})"


class NothingFits(Exception):
    pass


def choose(records, package, requirement):
    """The fitting versions of package in the records, best first; NothingFits if none."""
    offered = sorted({r["Version"] for r in records
                      if r.get("Package") == package and "Version" in r}, key=newest_first)
    fitting = [v for v in offered if requirement.fits(v)]
    if not fitting:
        raise NothingFits(f"{package}: nothing in the archive fits: wanted "
                          f"{requirement.describe()}; the archive offers "
                          f"{', '.join(offered) if offered else 'no version of it'}")
    known_upstream = split_version(requirement.known_good)[1]

    def rank(version):
        if version == requirement.known_good:
            return 0
        return 1 if split_version(version)[1] == known_upstream else 2

    return sorted(fitting, key=rank)  # stable: newest first within each rank


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("package")
    parser.add_argument("--known-good", required=True)
    parser.add_argument("--series", action="append", default=[])
    parser.add_argument("--at-least")
    args = parser.parse_args(argv)
    requirement = Requirement(args.known_good, args.series, args.at_least)
    try:
        versions = choose(parse_records(sys.stdin.read()), args.package, requirement)
    except NothingFits as error:
        print(error, file=sys.stderr)
        return 1
    print("\n".join(versions))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
