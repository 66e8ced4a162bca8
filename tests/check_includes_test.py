#!/usr/bin/env python3
"""Tests of scripts/check-includes: it runs on small source trees made here, each with one include,
and must pass the allowed ones and name each forbidden one."""

import os
import subprocess
import sys
import tempfile
import unittest

from check_readme_layout import load_check_includes

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "check-includes")

# Headers every tree has, so that includes of them resolve.
HEADERS = [
    "omcore/platform/Error.h",
    "omcore/markup/XMLNode.h",
    "omcore/core/Request.h",
    "omcore/core/internal/ICUText.h",
    "omcore/storage/DBManager.h",
    "omcore/storage/StorageFixture_test.h",
    "omcore/app/Application.h",
    "omcore/page/OpenUrlParser.h",
    "omcore/collaboration/UserInfo.h",
    "omcore/form/model/Form.h",
    "omcore/form/internal/StoredJSON.h",
    "omcore/form/definition/FormParser.h",
    "omcore/form/request/ParameterBuilder.h",
    "omcore/snapshot/DraftParser.h",
    "omcore/workflow/FormWorkFlowController.h",
    "omcore/facade/OMAPIService.h",
    "omcore/OMCoreFramework.h",
    "testing/TempDir.h",
]


CHECK = load_check_includes(SCRIPT)


def whole_umbrella(root):
    """The includes of an umbrella header that brings every installed header of the tree at `root`
    in layer order (headers of folders outside the order left out)."""
    placed = [h for h in CHECK.installed_headers(root) if h != CHECK.UMBRELLA and CHECK.umbrella_rank(h)]
    return "".join(f'#include "{h}"\n' for h in sorted(placed, key=lambda h: (CHECK.umbrella_rank(h), h)))


def write_tree(root, files):
    """Writes each of `files` ({path: text}) under `root`, making its folders."""
    for path, text in files.items():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "w") as f:
            f.write(text)


def run_check(files, complete_umbrella=True):
    """Runs the check on a tree holding HEADERS plus `files` ({path: text}); (exit code, output).
    Unless `complete_umbrella` is False, the umbrella header (the one of `files`, or an empty one)
    then includes every installed header of the tree, so that only the case's own file can fail."""
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, {path: "#pragma once\n" for path in HEADERS})
        # The headers the check names with the outside headers they need, so the list holds here too.
        write_tree(root, {path: "#pragma once\n" + "".join(f"#include <{target}>\n" for target in sorted(includes))
                          for path, includes in CHECK.OUTSIDE_INCLUDES.items()})
        write_tree(root, files)
        if complete_umbrella:
            umbrella = files.get(CHECK.UMBRELLA, "#pragma once\n") + whole_umbrella(root)
            with open(os.path.join(root, CHECK.UMBRELLA), "w") as f:
                f.write(umbrella)
        done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


def include(path):
    return f'#pragma once\n\n#include <string>\n#include "{path}"\n'


class CheckIncludesTest(unittest.TestCase):
    def test_allowed_includes_pass(self):
        cases = [
            ("omcore/core/Result.h", "omcore/platform/Error.h"),            # a lower layer
            ("omcore/core/Result.h", "omcore/core/Request.h"),              # its own layer
            ("omcore/platform/Image.h", "omcore/markup/XMLNode.h"),         # markup shares platform's layer
            ("omcore/markup/Node.cpp", "omcore/platform/Error.h"),
            ("omcore/app/Section.h", "omcore/storage/DBManager.h"),
            ("omcore/collaboration/AppContext.h", "omcore/page/OpenUrlParser.h"),
            ("omcore/facade/OMCacheService.cpp", "omcore/collaboration/UserInfo.h"),
            ("omcore/facade/Umbrella_test.cpp", "omcore/OMCoreFramework.h"),
            ("omcore/storage/DBManager_test.cpp", "testing/TempDir.h"),     # tests use the test support
            ("omcore/app/Application_test.cpp", "omcore/storage/StorageFixture_test.h"),
            ("omcore/page/OpenUrlRegex.cpp", "omcore/core/internal/ICUText.h"),  # the library's own code
            ("omcore/core/internal/Other.h", "omcore/core/internal/ICUText.h"),
            ("omcore/core/ICUText_test.cpp", "omcore/core/internal/ICUText.h"),
            ("testing/Fixture.cpp", "omcore/core/internal/ICUText.h"),
            ("testing/Fixture.cpp", "omcore/facade/OMAPIService.h"),
            ("examples/demo/Main.cpp", "omcore/OMCoreFramework.h"),
            ("tools/server/Server.cpp", "omcore/facade/OMAPIService.h"),
            ("bench/Bench.cpp", "omcore/collaboration/UserInfo.h"),
            ("examples/demo/Main.cpp", "examples/demo/Options.h"),
            ("omcore/core/Version.cpp", "omcore/platform/BuildInfo.h"),     # generated at configure time
            # snapshot sits above workflow, and includes form below it.
            ("omcore/snapshot/DraftParser.cpp", "omcore/workflow/FormWorkFlowController.h"),
            ("omcore/snapshot/DraftParser.cpp", "omcore/form/model/Form.h"),
            ("omcore/snapshot/internal/Keys.h", "omcore/snapshot/DraftParser.h"),
            ("omcore/collaboration/Drafts.cpp", "omcore/snapshot/DraftParser.h"),
            # Inside form/, the reader and the writer build on the model; model and internal share a rank.
            ("omcore/form/definition/FieldParser.cpp", "omcore/form/model/Form.h"),
            ("omcore/form/definition/FieldParser.cpp", "omcore/form/internal/StoredJSON.h"),
            ("omcore/form/definition/FormParser_test.cpp", "omcore/form/definition/FormParser.h"),
            ("omcore/form/request/ParameterBuilder.cpp", "omcore/form/model/Form.h"),
            ("omcore/form/request/LookupParameterBuilder.h", "omcore/form/request/ParameterBuilder.h"),
            ("omcore/form/model/Button.cpp", "omcore/form/internal/StoredJSON.h"),
            ("omcore/form/internal/Other.h", "omcore/form/model/Form.h"),
            ("omcore/form/model/Form_test.cpp", "omcore/form/model/Form.h"),
            ("omcore/rules/RuleParser.cpp", "omcore/form/definition/FormParser.h"),  # above form: any sub-folder
        ]
        for path, target in cases:
            with self.subTest(path=path, target=target):
                code, output = run_check({path: include(target)})
                self.assertEqual(code, 0, output)
                self.assertIn("follow the layer order", output)

    def test_forbidden_includes_are_each_named(self):
        cases = [
            ("omcore/core/Request.cpp", "omcore/app/Application.h", "core may not include app"),
            ("omcore/platform/Error.cpp", "omcore/core/Request.h", "platform/markup may not include core"),
            ("omcore/markup/XMLNode.cpp", "omcore/storage/DBManager.h", "platform/markup may not include storage"),
            ("omcore/storage/MetaTableKeys.h", "omcore/app/Application.h", "storage may not include app"),
            ("omcore/app/Component.h", "omcore/page/OpenUrlParser.h", "app may not include page"),
            ("omcore/page/Page.cpp", "omcore/collaboration/UserInfo.h", "page may not include collaboration"),
            ("omcore/collaboration/X.cpp", "omcore/facade/OMAPIService.h", "collaboration may not include facade"),
            ("omcore/form/model/Form.cpp", "omcore/snapshot/DraftParser.h", "form may not include snapshot"),
            ("omcore/workflow/X.cpp", "omcore/snapshot/DraftParser.h", "workflow may not include snapshot"),
            ("omcore/snapshot/X.cpp", "omcore/facade/OMAPIService.h", "snapshot may not include facade"),
            ("omcore/snapshot/X.cpp", "omcore/media/Missing.h", "no such header"),
            # Inside form/, the model includes neither the reader nor the form on the wire.
            ("omcore/form/model/FormPassedLookupParams.cpp", "omcore/form/definition/FormParser.h",
             "form/model may not include form/definition, which sits above it"),
            ("omcore/form/model/Form_test.cpp", "omcore/form/definition/FormParser.h",
             "form/model may not include form/definition"),
            ("omcore/form/model/Form.h", "omcore/form/request/ParameterBuilder.h",
             "form/model may not include form/request"),
            ("omcore/form/internal/Other.h", "omcore/form/definition/FormParser.h",
             "form/internal may not include form/definition"),
            ("omcore/core/CrashTrace_test.cpp", "omcore/storage/StorageFixture_test.h",
             "core may not include storage"),
            ("omcore/app/App_test.cpp", "omcore/OMCoreFramework.h", "umbrella header"),
            ("omcore/core/Request.cpp", "testing/TempDir.h", "library code does not include the test support"),
            ("omcore/core/Request.h", "omcore/core/internal/ICUText.h", "installed header cannot include"),
            ("omcore/OMCoreFramework.h", "omcore/core/internal/ICUText.h", "umbrella header includes no internal"),
            ("examples/demo/Main.cpp", "omcore/core/internal/ICUText.h", "for the library and its tests only"),
            ("omcore/core/Request.cpp", "omcore/core/Missing.h", "no such header"),
            ("omcore/core/Request.cpp", "omcore/unplaced/Thing.h", "no such header"),
            ("omcore/core/Request.cpp", "Request.h", "by their path from the source root"),
            ("testing/Fixture.cpp", "examples/demo/Options.h", "by their path from the source root"),
        ]
        for path, target, why in cases:
            with self.subTest(path=path, target=target):
                code, output = run_check({path: include(target)})
                self.assertEqual(code, 1, output)
                self.assertIn(f'{path}:4: #include "{target}" → ', output)
                self.assertIn(why, output)
                self.assertIn("1 include(s) against the layer order", output)

    def test_an_include_with_angle_brackets_is_checked_too(self):
        code, output = run_check({"omcore/core/Request.cpp": "#include <omcore/app/Application.h>\n"})
        self.assertEqual(code, 1, output)
        self.assertIn("included with quotes", output)
        self.assertIn("core may not include app", output)

    def test_a_folder_outside_the_order_fails_even_without_includes(self):
        code, output = run_check({"omcore/unplaced/Thing.h": "#pragma once\n"})
        self.assertEqual(code, 1, output)
        self.assertIn("omcore/unplaced/Thing.h: folder omcore/unplaced/ has no place in the layer order", output)

    def test_a_file_outside_the_order_of_its_folders_sub_folders_fails(self):
        cases = [
            ("omcore/form/snapshot/DraftParser.h", "form/snapshot has no place in the order of omcore/form/'s sub-folders"),
            ("omcore/form/Loose.h", "form/ (its own files) has no place in the order of omcore/form/'s sub-folders"),
        ]
        for path, why in cases:
            with self.subTest(path=path):
                code, output = run_check({path: "#pragma once\n"})
                self.assertEqual(code, 1, output)
                self.assertIn(f"{path}: {why}", output)

    def test_an_include_of_an_unplaced_sub_folder_is_named(self):
        code, output = run_check({"omcore/form/extra/Thing.h": "#pragma once\n",
                                  "omcore/form/model/Form.cpp": include("omcore/form/extra/Thing.h")})
        self.assertEqual(code, 1, output)
        self.assertIn('omcore/form/model/Form.cpp:4: #include "omcore/form/extra/Thing.h" → form/extra has no place',
                      output)

    def test_only_a_listed_installed_header_includes_the_whole_json_library(self):
        json_include = "#pragma once\n\n#include <nlohmann/json.hpp>\n"
        refused = ["omcore/core/JSONThing.h", "omcore/form/model/Thing.h", "omcore/OMCoreFramework.h"]
        for path in refused:
            with self.subTest(path=path):
                code, output = run_check({path: json_include})
                self.assertEqual(code, 1, output)
                self.assertIn(f'{path}:3: #include "nlohmann/json.hpp" → an installed header declares JSON values '
                              f'with <nlohmann/json_fwd.hpp>', output)
        allowed = [
            ("omcore/core/JSONThing.cpp", json_include),            # a source includes what it uses
            ("omcore/core/internal/Reading.h", json_include),       # not installed
            ("omcore/storage/StorageFixture_test.h", json_include),  # a test header, not installed
            ("testing/JSONFixture.h", json_include),
            ("omcore/platform/JSON.h", "#pragma once\n\n#include <nlohmann/json_fwd.hpp>\n"),
        ]
        for path, text in allowed:
            with self.subTest(path=path):
                code, output = run_check({path: text})
                self.assertEqual(code, 0, output)

    def test_an_installed_header_includes_only_the_outside_headers_its_declarations_need(self):
        refused = [
            ("omcore/report/model/Items.h", "algorithm", "only function bodies need this standard header"),
            ("omcore/core/Log.h", "sstream", "only function bodies need this standard header"),
            ("omcore/core/Transport.h", "asio.hpp", "an installed header includes no third-party or system header"),
            ("omcore/core/Declares.h", "nlohmann/json_fwd.hpp",
             "an installed header includes no third-party or system header"),
            ("omcore/OMCoreFramework.h", "regex", "only function bodies need this standard header"),
        ]
        for path, target, why in refused:
            with self.subTest(path=path, target=target):
                code, output = run_check({path: f"#pragma once\n\n#include <{target}>\n"})
                self.assertEqual(code, 1, output)
                self.assertIn(f'{path}:3: #include "{target}" → {why}', output)
        allowed = [
            ("omcore/report/model/Items.cpp", "algorithm"),          # a source includes what its bodies use
            ("omcore/report/internal/Sorting.h", "algorithm"),       # not installed
            ("omcore/storage/StorageFixture_test.h", "sstream"),     # a test header
            ("testing/Streams.h", "sstream"),
            ("omcore/report/model/Items.h", "vector"),               # a standard header declarations need
            ("omcore/report/model/Items.h", "iosfwd"),
            ("omcore/platform/JSON.h", "nlohmann/json_fwd.hpp"),    # named with its reason
            ("omcore/platform/FileTrees.h", "sys/stat.h"),
            ("omcore/core/OLog.h", "sstream"),
        ]
        for path, target in allowed:
            with self.subTest(path=path, target=target):
                code, output = run_check({path: f"#pragma once\n\n#include <{target}>\n"})
                self.assertEqual(code, 0, output)

    def test_the_list_of_outside_includes_is_kept_honest(self):
        module = load_check_includes(SCRIPT)
        with tempfile.TemporaryDirectory() as root:
            files = {
                "omcore/core/Log.h": "#pragma once\n#include <sstream>\n",
                "omcore/core/Plain.h": "#pragma once\n#include <string>\n",
                "omcore/core/internal/Sorting.h": "#pragma once\n#include <algorithm>\n",
            }
            write_tree(root, files)
            module.OUTSIDE_INCLUDES = {"omcore/core/Log.h": {"sstream": "a template writes with operator<<"}}
            self.assertEqual(list(module.check_file(root, "omcore/core/Log.h")), [])
            self.assertEqual(list(module.outside_list_errors(root)), [])
            module.OUTSIDE_INCLUDES = {
                "omcore/core/Plain.h": {"sstream": "gone"},
                "omcore/core/Gone.h": {"regex": "gone"},
                "omcore/core/internal/Sorting.h": {"algorithm": "not installed"},
            }
            self.assertEqual(list(module.outside_list_errors(root)), [
                ("omcore/core/Gone.h", "named in OUTSIDE_INCLUDES but no such header"),
                ("omcore/core/Plain.h", "named in OUTSIDE_INCLUDES for <sstream> but does not include it"),
                ("omcore/core/internal/Sorting.h",
                 "named in OUTSIDE_INCLUDES but not installed (the rule is for installed headers)"),
            ])

    def test_the_list_of_headers_with_the_whole_json_library_is_kept_honest(self):
        module = load_check_includes(SCRIPT)
        with tempfile.TemporaryDirectory() as root:
            files = {
                "omcore/core/Inline.h": "#pragma once\n#include <nlohmann/json.hpp>\n",
                "omcore/core/Declares.h": "#pragma once\n#include <nlohmann/json_fwd.hpp>\n",
                "omcore/core/internal/Reading.h": "#pragma once\n#include <nlohmann/json.hpp>\n",
            }
            write_tree(root, files)
            module.FULL_JSON_HEADERS = {"omcore/core/Inline.h"}
            self.assertEqual(list(module.check_file(root, "omcore/core/Inline.h")), [])
            self.assertEqual(list(module.full_json_list_errors(root)), [])
            module.FULL_JSON_HEADERS = {"omcore/core/Declares.h", "omcore/core/Gone.h",
                                        "omcore/core/internal/Reading.h"}
            self.assertEqual(list(module.full_json_list_errors(root)), [
                ("omcore/core/Declares.h", "named in FULL_JSON_HEADERS but does not include <nlohmann/json.hpp>"),
                ("omcore/core/Gone.h", "named in FULL_JSON_HEADERS but no such header"),
                ("omcore/core/internal/Reading.h",
                 "named in FULL_JSON_HEADERS but not installed (the rule is for installed headers)"),
            ])

    def test_the_umbrella_header_includes_every_installed_header_in_layer_order(self):
        whole = ('#pragma once\n'
                 '#include "omcore/platform/BuildInfo.h"\n'
                 '#include "omcore/platform/FileTrees.h"\n'
                 '#include "omcore/platform/JSON.h"\n'
                 '#include "omcore/platform/Error.h"\n'
                 '#include "omcore/markup/XMLNode.h"\n'
                 '#include "omcore/core/OLog.h"\n'
                 '#include "omcore/core/Request.h"\n'
                 '#include "omcore/storage/DBManager.h"\n'
                 '#include "omcore/app/Application.h"\n'
                 '#include "omcore/page/OpenUrlParser.h"\n'
                 '#include "omcore/form/model/Form.h"\n'
                 '// The reader and the form on the wire build on the model.\n'
                 '#include "omcore/form/definition/FormParser.h"\n'
                 '#include "omcore/form/request/ParameterBuilder.h"\n'
                 '#include "omcore/workflow/FormWorkFlowController.h"\n'
                 '#include "omcore/snapshot/DraftParser.h"\n'
                 '#include "omcore/collaboration/UserInfo.h"\n'
                 '#include "omcore/facade/OMAPIService.h"\n')
        code, output = run_check({CHECK.UMBRELLA: whole}, complete_umbrella=False)
        self.assertEqual(code, 0, output)
        # The layers' order holds where the folders' names would sort otherwise: platform before
        # markup is one layer (either order), definition and request share a rank inside form/.
        swapped = whole.replace('#include "omcore/platform/Error.h"\n#include "omcore/markup/XMLNode.h"\n',
                                '#include "omcore/markup/XMLNode.h"\n#include "omcore/platform/Error.h"\n')
        swapped = swapped.replace(
            '#include "omcore/form/definition/FormParser.h"\n#include "omcore/form/request/ParameterBuilder.h"\n',
            '#include "omcore/form/request/ParameterBuilder.h"\n#include "omcore/form/definition/FormParser.h"\n')
        self.assertNotEqual(swapped, whole)
        code, output = run_check({CHECK.UMBRELLA: swapped}, complete_umbrella=False)
        self.assertEqual(code, 0, output)

        cases = [
            # A header the install gives hosts but the umbrella header leaves out (the generated
            # one too), in a folder of the order or in a sub-folder of form/.
            ({}, lambda text: text.replace('#include "omcore/core/Request.h"\n', ""),
             "omcore/OMCoreFramework.h: omcore/core/Request.h is installed but the umbrella header does not "
             "include it"),
            ({}, lambda text: text.replace('#include "omcore/platform/BuildInfo.h"\n', ""),
             "omcore/OMCoreFramework.h: omcore/platform/BuildInfo.h is installed but the umbrella header"),
            ({"omcore/app/Section.h": "#pragma once\n"}, lambda text: text,
             "omcore/OMCoreFramework.h: omcore/app/Section.h is installed but the umbrella header"),
            ({"omcore/form/request/Body.h": "#pragma once\n"}, lambda text: text,
             "omcore/OMCoreFramework.h: omcore/form/request/Body.h is installed but the umbrella header"),
            # Out of the layers' order: a layer below one included already, the model after the
            # reader that builds on it.
            ({}, lambda text: text.replace('#include "omcore/core/Request.h"\n', "")
                                  + '#include "omcore/core/Request.h"\n',
             "omcore/OMCoreFramework.h:19: omcore/core/Request.h (core) comes after omcore/facade/OMAPIService.h "
             "(facade): the umbrella header includes the lowest layer first"),
            ({}, lambda text: text.replace('#include "omcore/form/model/Form.h"\n', "").replace(
                '#include "omcore/form/request/ParameterBuilder.h"\n',
                '#include "omcore/form/request/ParameterBuilder.h"\n#include "omcore/form/model/Form.h"\n'),
             "omcore/OMCoreFramework.h:15: omcore/form/model/Form.h (form/model) comes after "
             "omcore/form/request/ParameterBuilder.h (form/request)"),
            # A header that is not installed.
            ({"omcore/storage/StorageFixture_test.h": "#pragma once\n"},
             lambda text: text + '#include "omcore/storage/StorageFixture_test.h"\n',
             "omcore/OMCoreFramework.h:20: omcore/storage/StorageFixture_test.h is not installed"),
        ]
        for extra, edit, why in cases:
            with self.subTest(why=why):
                code, output = run_check(dict(extra, **{CHECK.UMBRELLA: edit(whole)}), complete_umbrella=False)
                self.assertEqual(code, 1, output)
                self.assertIn(why, output)
                self.assertIn("check-includes: the umbrella header omcore/OMCoreFramework.h is not every installed "
                              "header in layer order (1 problem(s))", output)
                self.assertNotIn("against the layer order (", output)

    def test_every_violation_of_a_tree_is_listed(self):
        code, output = run_check({
            "omcore/core/A.cpp": include("omcore/app/Application.h"),
            "omcore/storage/B.h": include("omcore/page/OpenUrlParser.h") + '#include "omcore/app/Application.h"\n',
        })
        self.assertEqual(code, 1, output)
        self.assertIn('omcore/core/A.cpp:4: #include "omcore/app/Application.h"', output)
        self.assertIn('omcore/storage/B.h:4: #include "omcore/page/OpenUrlParser.h"', output)
        self.assertIn('omcore/storage/B.h:5: #include "omcore/app/Application.h"', output)
        self.assertIn("3 include(s) against the layer order", output)


if __name__ == "__main__":
    unittest.main()
