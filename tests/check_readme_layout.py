#!/usr/bin/env python3
"""Checks that the README's Layout lists every folder of omcore/ in the layer order that
scripts/check-includes enforces: the list right after the line "<!-- omcore layers -->", one item
per layer, lowest first, each item naming its folders as `folder/` before its first ":".

Usage: check_readme_layout.py README CHECK_INCLUDES   exit 0 when both orders agree, 1 otherwise
       check_readme_layout.py --self-test             the checker's own table of cases
"""

import importlib.machinery
import importlib.util
import re
import sys
import unittest

MARKER = "<!-- omcore layers -->"
FOLDER = re.compile(r"`([a-z]+(?:/[a-z]+)*)/`")


def readme_layers(text):
    """The layers the README lists (a list of tuples of folder names), or None without the marker.
    An item starts with "- " and may go on in lines indented by two spaces; the list ends at the
    first other line."""
    at = text.find(MARKER + "\n")
    if at == -1:
        return None
    layers = []
    for line in text[at + len(MARKER) + 1:].split("\n"):
        if line.startswith("- "):
            layers.append(tuple(FOLDER.findall(line.split(":", 1)[0])))
        elif line.startswith("  ") and layers:
            continue
        else:
            break
    return layers


def load_check_includes(path):
    """scripts/check-includes (a script without a .py suffix) as a module."""
    loader = importlib.machinery.SourceFileLoader("check_includes", path)
    spec = importlib.util.spec_from_loader("check_includes", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def include_layers(path):
    """`LAYERS` of scripts/check-includes, as tuples."""
    return [tuple(folders) for folders in load_check_includes(path).LAYERS]


def describe(layers):
    return " ← ".join(" + ".join(folders) if folders else "(an item naming no folder)" for folders in layers)


def differences(readme_text, layers):
    """What keeps the README's list from being the layer order: a list of sentences, empty when
    they agree."""
    listed = readme_layers(readme_text)
    if listed is None:
        return [f"the README has no line {MARKER} before its list of layers"]
    if listed == layers:
        return []
    problems = []
    listed_folders = [folder for folders in listed for folder in folders]
    ordered_folders = [folder for folders in layers for folder in folders]
    for folder in ordered_folders:
        if folder not in listed_folders:
            problems.append(f"omcore/{folder}/ is missing from the README's list")
    for folder in listed_folders:
        if folder not in ordered_folders:
            problems.append(f"the README lists omcore/{folder}/, which has no place in the layer order")
    problems.append(f"the README lists   {describe(listed)}")
    problems.append(f"the layer order is {describe(layers)}")
    return problems


class SelfTest(unittest.TestCase):
    ORDER = [("platform", "markup"), ("core",), ("form",), ("snapshot",), ("facade",)]
    GOOD = (
        "## Layout\n\nText.\n\n" + MARKER + "\n"
        "- `platform/` and `markup/` (one layer): the platform, `core/` named here is no item\n"
        "  and the XML reader;\n"
        "- `core/`: what every subsystem shares;\n"
        "- `form/`: forms;\n"
        "- `snapshot/`: drafts;\n"
        "- `facade/`: the host's entry points.\n"
        "\nAfter the list, `page/` counts for nothing.\n"
    )

    def test_the_layer_order_passes(self):
        self.assertEqual(differences(self.GOOD, self.ORDER), [])

    def test_every_difference_fails(self):
        cases = {
            "no marker": self.GOOD.replace(MARKER, "<!-- layers -->"),
            "a layer left out": self.GOOD.replace("- `form/`: forms;\n", ""),
            "two layers swapped": self.GOOD.replace("- `form/`: forms;\n- `snapshot/`: drafts;\n",
                                                    "- `snapshot/`: drafts;\n- `form/`: forms;\n"),
            "one layer as two items": self.GOOD.replace(
                "- `platform/` and `markup/` (one layer)", "- `platform/`: the platform\n- `markup/`"),
            "a folder of no layer": self.GOOD.replace("- `facade/`", "- `extra/`: more;\n- `facade/`"),
            "an item naming no folder": self.GOOD.replace("- `core/`: what", "- core: what"),
        }
        for name, text in cases.items():
            with self.subTest(name):
                self.assertNotEqual(differences(text, self.ORDER), [])

    def test_the_sentences_name_what_differs(self):
        missing = differences(self.GOOD.replace("- `form/`: forms;\n", ""), self.ORDER)
        self.assertIn("omcore/form/ is missing from the README's list", missing)
        extra = differences(self.GOOD.replace("- `facade/`", "- `extra/`: more;\n- `facade/`"), self.ORDER)
        self.assertIn("the README lists omcore/extra/, which has no place in the layer order", extra)


def main(argv):
    if argv[1:] == ["--self-test"]:
        result = unittest.main(argv=[argv[0]], exit=False).result
        return 0 if result.wasSuccessful() else 1
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        text = f.read()
    problems = differences(text, include_layers(argv[2]))
    for problem in problems:
        print(f"check_readme_layout: {problem}")
    if problems:
        print("check_readme_layout: the README's Layout and scripts/check-includes' LAYERS differ")
        return 1
    print("check_readme_layout: the README lists every layer of omcore/ in order")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
