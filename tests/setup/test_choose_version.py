"""The setup's choice of Debian package versions, fed with index records recorded from the
archive (records/, without the fields naming people and web addresses) and the same records
under the versions the archive may show once a package has moved on."""

import re
import subprocess
import sys
import unittest
from pathlib import Path

here = Path(__file__).resolve().parent
script = here.parent.parent / "scripts" / "setup" / "choose_version.py"
sys.path.insert(0, str(script.parent))

import choose_version  # noqa: E402


def recorded(name):
    return (here / "records" / name).read_text()


def moved_to(recorded_text, *versions):
    """The first recorded record once for each of the given versions."""
    first = recorded_text.strip().split("\n\n")[0]
    return "\n\n".join(re.sub(r"(?m)^Version: .*$", f"Version: {v}", first, count=1)
                       for v in versions) + "\n"


Requirement = choose_version.Requirement
juce = ("juce", Requirement("8.0.6+ds-2", series=["8.0"]))
fst = ("fst-dev", Requirement("0.177.0-1", at_least="0.177"))
sdk = ("juce-modules-source-data", Requirement("9.0.4+ds-1"))
validator = ("vst3sdk", Requirement("3.7.10.14+~4.13.3-4", series=["3.7", "3.8"]))


class ChoiceTest(unittest.TestCase):
    def test_the_versions_that_fit_best_first(self):
        cases = [
            # name, package and requirement, records, expected choices
            ("known-good present", juce, recorded("juce.Sources"), ["8.0.6+ds-2"]),
            ("only a newer Debian revision", juce,
             moved_to(recorded("juce.Sources"), "8.0.6+ds-3"), ["8.0.6+ds-3"]),
            ("only a newer upstream", juce,
             moved_to(recorded("juce.Sources"), "8.0.8+ds-1"), ["8.0.8+ds-1"]),
            ("known-good, then its other revisions, then other upstreams", juce,
             moved_to(recorded("juce.Sources"), "8.0.8+ds-1", "8.0.6+ds-3", "8.0.6+ds-2", "8.0.6+ds-10"),
             ["8.0.6+ds-2", "8.0.6+ds-10", "8.0.6+ds-3", "8.0.8+ds-1"]),
            ("same upstream before a newer one", juce,
             moved_to(recorded("juce.Sources"), "8.0.8+ds-1", "8.0.6+ds-3"),
             ["8.0.6+ds-3", "8.0.8+ds-1"]),
            ("FST known-good present", fst, recorded("fst-dev.Packages"), ["0.177.0-1"]),
            ("FST only a newer upstream", fst,
             moved_to(recorded("fst-dev.Packages"), "0.180.0-1"), ["0.180.0-1"]),
            ("FST at the lowest version", fst, moved_to(recorded("fst-dev.Packages"), "0.177-1"), ["0.177-1"]),
            ("SDK archives: every version, known-good first", sdk,
             recorded("juce-modules-source-data.Packages"), ["9.0.4+ds-1", "8.0.6+ds-2"]),
            ("SDK archives without the known-good: newest first", sdk,
             moved_to(recorded("juce-modules-source-data.Packages"), "8.0.6+ds-2", "9.0.5+ds-1"),
             ["9.0.5+ds-1", "8.0.6+ds-2"]),
            ("validator source known-good present", validator, recorded("vst3sdk.Sources"),
             ["3.7.10.14+~4.13.3-4"]),
            ("validator source only in the next series", validator,
             moved_to(recorded("vst3sdk.Sources"), "3.8.0.9+~4.14.3-1"), ["3.8.0.9+~4.14.3-1"]),
        ]
        for name, (package, requirement), records, expected in cases:
            with self.subTest(name):
                parsed = choose_version.parse_records(records)
                self.assertEqual(choose_version.choose(parsed, package, requirement), expected)

    def test_nothing_fitting_names_the_package_what_was_wanted_and_what_the_archive_offers(self):
        cases = [
            ("JUCE moved to a new series", juce, moved_to(recorded("juce.Sources"), "9.0.4+ds-1"),
             "juce: nothing in the archive fits: wanted 8.0.x (known good: 8.0.6+ds-2); "
             "the archive offers 9.0.4+ds-1"),
            ("only bookworm's FST", fst, recorded("fst-dev-bookworm.Packages"),
             "fst-dev: nothing in the archive fits: wanted >= 0.177 (known good: 0.177.0-1); "
             "the archive offers 0.122.0-1"),
            ("validator source past 3.8", validator,
             moved_to(recorded("vst3sdk.Sources"), "3.9.1-1", "3.6.14-2"),
             "vst3sdk: nothing in the archive fits: wanted 3.7.x or 3.8.x "
             "(known good: 3.7.10.14+~4.13.3-4); the archive offers 3.9.1-1, 3.6.14-2"),
            ("records of other packages only", validator, recorded("juce.Sources"),
             "vst3sdk: nothing in the archive fits: wanted 3.7.x or 3.8.x "
             "(known good: 3.7.10.14+~4.13.3-4); the archive offers no version of it"),
        ]
        for name, (package, requirement), records, message in cases:
            with self.subTest(name):
                with self.assertRaises(choose_version.NothingFits) as raised:
                    choose_version.choose(choose_version.parse_records(records), package, requirement)
                self.assertEqual(str(raised.exception), message)

    def test_the_command_prints_the_choices_or_fails_with_the_message(self):
        chosen = subprocess.run(
            [sys.executable, str(script), "juce", "--known-good", "8.0.6+ds-2", "--series", "8.0"],
            input=moved_to(recorded("juce.Sources"), "8.0.7+ds-1", "8.0.6+ds-3"),
            capture_output=True, text=True)
        self.assertEqual((chosen.returncode, chosen.stdout), (0, "8.0.6+ds-3\n8.0.7+ds-1\n"))

        refused = subprocess.run(
            [sys.executable, str(script), "fst-dev", "--known-good", "0.177.0-1", "--at-least", "0.177"],
            input=recorded("fst-dev-bookworm.Packages"), capture_output=True, text=True)
        self.assertEqual((refused.returncode, refused.stdout), (1, ""))
        self.assertIn("the archive offers 0.122.0-1", refused.stderr)


class VersionOrderTest(unittest.TestCase):
    """Debian's version order, against dpkg itself."""

    pairs = [
        ("8.0.6+ds-2", "8.0.6+ds-10"),
        ("8.0.6+ds-2", "8.0.6+ds-2"),
        ("8.0.6+ds", "8.0.6"),
        ("1.0~rc1-1", "1.0-1"),
        ("1.0~~a-1", "1.0~a-1"),
        ("1:0.1-1", "2.0-1"),
        ("0.177.0-1", "0.177-1"),
        ("0.177-1", "0.177.0-1"),
        ("3.7.10.14+~4.13.3-4", "3.7.10.14-1"),
        ("1.0a-1", "1.0+-1"),
        ("1.0-1", "1.0"),
        ("2.0", "2.0-0"),
        ("1.002-1", "1.2-1"),
        ("9.0.4+ds-1", "10.0.0-1"),
        ("1.0-1ubuntu1", "1.0-1"),
    ]

    @staticmethod
    def dpkg_order(a, b):
        for relation, sign in (("lt", -1), ("eq", 0), ("gt", 1)):
            if subprocess.run(["dpkg", "--compare-versions", a, relation, b]).returncode == 0:
                return sign
        raise AssertionError(f"dpkg could not compare {a} and {b}")

    def test_matches_dpkg(self):
        for a, b in self.pairs:
            with self.subTest(a=a, b=b):
                mine = choose_version.compare_versions(a, b)
                self.assertEqual((mine > 0) - (mine < 0), self.dpkg_order(a, b))


if __name__ == "__main__":
    # Python 3.11's unittest exits 0 when nothing ran; a run that selects no test must fail.
    result = unittest.main(exit=False).result
    sys.exit(0 if result.wasSuccessful() and result.testsRun > 0 else 1)
