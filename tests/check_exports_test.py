#!/usr/bin/env python3
"""Tests of scripts/check-exports: it reads small made-up `nm -DC --defined-only` listings and must
pass the clean ones, name every internal symbol of the others, and refuse to pass when there is
nothing to check."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "check-exports")

# Exports a correct build has: public classes and functions, the pieces of `exported`, and standard
# library templates over public types (the standard library's own `__detail` included).
CLEAN = [
    "00000000001a2b30 T omcore::Error::description[abi:cxx11]() const",
    "00000000001a2c40 T omcore::exported::errorFromCurrentException()",
    "00000000001a2d50 T omcore::exported::PromiseStateBase::wait() const",
    "00000000001a2e60 W std::vector<omcore::Application, std::allocator<omcore::Application> >::~vector()",
    "00000000001a2f70 W std::__detail::_Hash_node_base* std::_Hashtable<omcore::Section>::_M_find_before_node(unsigned long) const",
    # Friends defined inside standard templates, exported by clang over hidden types too.
    "00000000001a2f80 W std::operator==(std::_List_const_iterator<std::pair<int, omcore::detail::Statement> > const&, std::_List_const_iterator<std::pair<int, omcore::detail::Statement> > const&)",
    "00000000001a2f90 W std::__detail::operator==(std::__detail::_Node_iterator_base<std::pair<void* const, std::shared_ptr<omcore::detail::Transfer> >, false> const&, std::__detail::_Node_iterator_base<std::pair<void* const, std::shared_ptr<omcore::detail::Transfer> >, false> const&)",
    "00000000001a2fa0 W std::__enable_shared_from_this_base(std::__shared_count<(__gnu_cxx::_Lock_policy)2> const&, std::enable_shared_from_this<omcore::detail::SerialQueue> const*)",
    "00000000003c4d00 V typeinfo for omcore::URLError",
    "00000000003c4d10 D omcore::AppConstants::defaultAppName[abi:cxx11]",
]


def run_listing(lines):
    """Runs the check on a listing of `lines`; (exit code, output)."""
    with tempfile.NamedTemporaryFile("w", suffix=".nm", delete=False) as f:
        f.write("\n".join(lines) + "\n")
        path = f.name
    try:
        done = subprocess.run([sys.executable, SCRIPT, "--listing", path], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr
    finally:
        os.unlink(path)


class CheckExportsTest(unittest.TestCase):
    def test_a_clean_listing_passes(self):
        code, output = run_listing(CLEAN)
        self.assertEqual(code, 0, output)
        self.assertIn(f"{len(CLEAN)} exported symbol(s)", output)
        self.assertIn("none of them internal", output)

    def test_each_internal_symbol_fails_and_is_named(self):
        cases = [
            "00000000001b0000 T omcore::detail::percentEncodedQuery(std::vector<omcore::URLQueryItem> const&)",
            "00000000001b0010 T omcore::detail::RequestService::execute()",
            "00000000003c5000 V typeinfo for omcore::detail::ErrorBox<omcore::URLError>",
            "00000000001b0020 W std::vector<omcore::detail::DatabaseJob>::~vector()",
            "00000000001b0030 W std::_Function_handler<void (), omcore::detail::Cell>::_M_invoke(std::_Any_data const&)",
            "00000000001b0040 T nlohmann::json_abi_v3_11_2::detail::exception::what() const",
            "00000000001b0050 T omcore::internal::CurlHandle::perform()",
            "00000000001b0060 T omcore::MetaCache::internalLookup(std::string const&)",
            "00000000001b0070 W void std::swap<omcore::detail::Cell>(omcore::detail::Cell&, omcore::detail::Cell&)",
            "00000000001b0080 W std::operator==<omcore::detail::Cell>(omcore::detail::Cell const&, omcore::detail::Cell const&)",
            "00000000001b0090 W std::_Deque_iterator<omcore::detail::Lane, omcore::detail::Lane&, omcore::detail::Lane*>::operator++()",
            "00000000001b00a0 T std::operator<<(std::ostream&, omcore::internal::Step const&)",
        ]
        for bad in cases:
            with self.subTest(symbol=bad):
                code, output = run_listing(CLEAN + [bad])
                self.assertEqual(code, 1, output)
                self.assertIn(f"internal symbol exported: {bad}", output)
                self.assertIn(f"1 of {len(CLEAN) + 1} exported symbol(s)", output)
                for good in CLEAN:
                    self.assertNotIn(f"internal symbol exported: {good}", output)

    def test_every_offender_is_listed(self):
        bad = [
            "00000000001b0000 T omcore::detail::a()",
            "00000000001b0010 T omcore::detail::b()",
            "00000000001b0020 T omcore::internal::c()",
        ]
        code, output = run_listing(bad[:1] + CLEAN + bad[1:])
        self.assertEqual(code, 1, output)
        for line in bad:
            self.assertIn(f"internal symbol exported: {line}", output)
        self.assertIn(f"3 of {len(CLEAN) + 3} exported symbol(s)", output)

    def test_nothing_to_check_does_not_pass(self):
        code, output = run_listing([])
        self.assertEqual(code, 2, output)
        self.assertIn("lists no exported symbol", output)
        done = subprocess.run([sys.executable, SCRIPT, "/no/such/libOMCoreFramework.so"], capture_output=True,
                              text=True)
        self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
        self.assertIn("nm failed", done.stdout)


if __name__ == "__main__":
    unittest.main()
