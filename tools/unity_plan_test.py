#!/usr/bin/env python3
"""Tests of tools/unity_plan.py: which library sources it keeps apart in its unity batches."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

PLANNER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "unity_plan.py")


def plan(files, size=16):
    """The batches the planner makes of FILES ({path: text}; the .cpp ones are the library)."""
    # The library's face: the functions the sources define for others.
    files = dict(files)
    files.setdefault("src/lib/face.h", "#pragma once\n" + "".join(
        "int %s();\n" % n for n in ["A", "B", "C"] + ["F%d" % i for i in range(5)]))
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(textwrap.dedent(text))
        sources = sorted(p for p in files if p.endswith(".cpp"))
        out = subprocess.run([sys.executable, PLANNER, "--root", root, "--size", str(size),
                              "--cache", os.path.join(root, "cache.json")] + sources,
                             check=True, capture_output=True, text=True).stdout
        first = [line.split(",") for line in out.split()]
        # A second run from the cache plans the same.
        again = subprocess.run([sys.executable, PLANNER, "--root", root, "--size", str(size),
                                "--cache", os.path.join(root, "cache.json")] + sources,
                               check=True, capture_output=True, text=True).stdout
        assert again == out, (out, again)
        return first


def together(batches, a, b):
    return any(a in batch and b in batch for batch in batches)


class UnityPlanTest(unittest.TestCase):
    def test_sources_that_share_no_file_local_name_share_a_batch_in_order(self):
        batches = plan({
            "src/lib/a.cpp": "namespace { int Twice(int v) { return 2 * v; } }\nint A() { return Twice(1); }\n",
            "src/lib/b.cpp": "static int Thrice(int v) { return 3 * v; }\nint B() { return Thrice(1); }\n",
            "src/lib/c.cpp": "int C() { return 4; }\n",
        })
        self.assertEqual(batches, [["src/lib/a.cpp", "src/lib/b.cpp", "src/lib/c.cpp"]])

    def test_a_batch_holds_at_most_its_size(self):
        files = {"src/lib/s%02d.cpp" % i: "int F%d() { return %d; }\n" % (i, i) for i in range(5)}
        self.assertEqual([len(b) for b in plan(files, size=2)], [2, 2, 1])

    def test_kept_apart(self):
        # Each case: two sources that must not compile in one unit, and why.
        cases = {
            "the same helper in two anonymous namespaces": (
                "namespace { float Dot(float a, float b) { return a * b; } }\nfloat A(float x) { return Dot(x, x); }\n",
                "namespace { double Dot(double a) { return a; } }\ndouble B(double x) { return Dot(x); }\n"),
            "a static helper whose name the other source calls (an overload it would pick up)": (
                "static int Clamp(int v) { return v < 0 ? 0 : v; }\nint A(int v) { return Clamp(v); }\n",
                "float Clamp(float v);\nfloat B(int v) { return Clamp(v); }\n"),
            "a namespace-scope constant": (
                "namespace lib {\nconstexpr int kTag = 1;\nint A() { return kTag; }\n}\n",
                "namespace lib {\nconst char* kTag = \"b\";\n}\n"),
            "an unscoped enumerator of a file-local enum": (
                "namespace { enum Mode { Fast, Slow }; }\nint A() { return Fast; }\n",
                "int Fast = 3;\nint B() { return Fast; }\n"),
            "a macro left defined": (
                "#include \"lib/h.h\"\n#define SQUARE(x) ((x) * (x))\nint A() { return SQUARE(2); }\n",
                "int SQUARE(int v) { return v * v; }\n"),
            "a using-directive that would reach the later source": (
                "#include \"lib/h.h\"\nusing namespace detail;\nint A() { return Pick(1L); }\n",
                "#include \"lib/h.h\"\nint Pick(int);\nint B() { return Pick(1); }\n"),
            "a type declared only in the source": (
                "struct Scratch { int v; };\nint A() { return Scratch{1}.v; }\n",
                "struct Scratch { float f; };\nfloat B() { return Scratch{1}.f; }\n"),
        }
        for why, (a, b) in cases.items():
            with self.subTest(why):
                header = "#pragma once\nnamespace detail { int Pick(long); }\nint Pick(int);\n"
                batches = plan({"src/lib/h.h": header, "src/lib/a.cpp": a, "src/lib/b.cpp": b})
                self.assertFalse(together(batches, "src/lib/a.cpp", "src/lib/b.cpp"), batches)

    def test_a_header_the_later_source_brings_in_may_not_use_an_earlier_file_local_name(self):
        files = {
            "src/lib/math.h": "#pragma once\nnamespace lib { inline float Length(float v) { return v; } }\n",
            "src/lib/path.h": "#pragma once\n#include \"math.h\"\nnamespace lib { inline float Walk(float v) { return Length(v); } }\n",
            "src/lib/a.cpp": "namespace lib { namespace { int Length(int v) { return v; } } int A() { return Length(1); } }\n",
            "src/lib/b.cpp": "#include \"lib/path.h\"\nfloat B() { return lib::Walk(1); }\n",
        }
        self.assertFalse(together(plan(files), "src/lib/a.cpp", "src/lib/b.cpp"))
        # Once the earlier source has read the header itself, its names come after the header's.
        files["src/lib/a.cpp"] = "#include \"lib/path.h\"\n" + files["src/lib/a.cpp"]
        files["src/lib/b.cpp"] = "#include \"lib/path.h\"\nfloat B() { return lib::Walk(2); }\n"
        self.assertTrue(together(plan(files), "src/lib/a.cpp", "src/lib/b.cpp"))

    def test_a_header_an_earlier_source_read_may_not_use_a_later_file_local_name(self):
        files = {
            "src/lib/ids.h": "#pragma once\nconstexpr int kValueCar = 7000;\n",
            "src/lib/a.cpp": "#include \"lib/ids.h\"\nint A() { return 1; }\n",
            "src/lib/b.cpp": "namespace { constexpr int kValueCar = 6003; }\nint B() { return kValueCar; }\n",
        }
        self.assertFalse(together(plan(files), "src/lib/a.cpp", "src/lib/b.cpp"))

    def test_a_source_with_a_using_directive_joins_no_batch_that_read_a_header_it_does_not(self):
        files = {
            "src/lib/ids.h": "#pragma once\nconstexpr int kValueCar = 7000;\n",
            "src/lib/garage.h": "#pragma once\nnamespace Garage { constexpr int kValueCar = 6003; }\n",
            "src/lib/a.cpp": "#include \"lib/ids.h\"\nint A() { return 1; }\n",
            "src/lib/b.cpp": "#include \"lib/garage.h\"\nusing namespace Garage;\nint B() { return kValueCar; }\n",
        }
        self.assertFalse(together(plan(files), "src/lib/a.cpp", "src/lib/b.cpp"))
        files["src/lib/a.cpp"] = "#include \"lib/garage.h\"\nint A() { return 1; }\n"
        self.assertTrue(together(plan(files), "src/lib/a.cpp", "src/lib/b.cpp"))

    def test_a_source_that_defines_nothing_others_name_compiles_alone(self):
        # It only installs something at start-up: linked alone, a program that names nothing of it
        # leaves it out, which it could not do in a batch with a source the program names.
        batches = plan({
            "src/lib/api.h": "#pragma once\nint Named();\nstruct Hooks { static void Set(int); };\n",
            "src/lib/a.cpp": "#include \"lib/api.h\"\nint Named() { return 1; }\n",
            "src/lib/b.cpp": "#include \"lib/api.h\"\nnamespace { const bool gInstalled = [] { Hooks::Set(2); return true; }(); }\n",
            "src/lib/c.cpp": "#include \"lib/api.h\"\nvoid Hooks::Set(int) {}\n",
        })
        self.assertEqual(batches, [["src/lib/a.cpp", "src/lib/c.cpp"], ["src/lib/b.cpp"]])

    def test_a_source_that_runs_code_at_start_up_compiles_alone(self):
        # Each installs hooks from a static object; the program may name A's function without
        # wanting the hooks, which it would get with A in a batch.
        installers = {
            "an object of a class it defines": "struct Install { Install() { Hooks::Set(1); } } gInstall;\n",
            "an immediately called lambda": "const bool gSet = [] { Hooks::Set(2); return true; }();\n",
            "a call's result": "const bool gSet = Hooks::Register(3);\n",
            "an installer's type": "HooksInstaller gInstaller;\n",
        }
        for why, text in installers.items():
            with self.subTest(why):
                batches = plan({
                    "src/lib/api.h": "#pragma once\nstruct Hooks { static void Set(int); static bool Register(int); };\n"
                                     "struct HooksInstaller { HooksInstaller(); };\nint A();\nint B();\n",
                    "src/lib/a.cpp": "#include \"lib/api.h\"\nint A() { return 1; }\n",
                    "src/lib/b.cpp": "#include \"lib/api.h\"\nnamespace {\n" + text + "}\nint B() { return 2; }\n",
                })
                self.assertIn(["src/lib/b.cpp"], batches)

    def test_comments_and_strings_are_not_code(self):
        batches = plan({
            "src/lib/a.cpp": "namespace { int Helper() { return 1; } }\nint A() { return Helper(); }\n",
            "src/lib/b.cpp": "// Helper is A's\nconst char* B() { return \"Helper\"; }\n",
        })
        self.assertTrue(together(batches, "src/lib/a.cpp", "src/lib/b.cpp"))

    def test_a_macro_before_the_first_include_compiles_alone(self):
        batches = plan({
            "src/lib/a.cpp": "int A() { return 1; }\n",
            "src/lib/b.cpp": "#define FEATURE 1\n#include \"lib/h.h\"\nint B() { return FEATURE; }\n",
            "src/lib/c.cpp": "int C() { return 3; }\n",
            "src/lib/h.h": "#pragma once\n",
        })
        self.assertIn(["src/lib/b.cpp"], batches)
        self.assertTrue(together(batches, "src/lib/a.cpp", "src/lib/c.cpp"))

    def test_a_name_declared_in_a_header_is_the_librarys_not_the_files(self):
        # A function a header declares and one source defines is called by the others: no clash.
        batches = plan({
            "src/lib/api.h": "#pragma once\nint Shared(int v);\n",
            "src/lib/a.cpp": "#include \"lib/api.h\"\nint Shared(int v) { return v + 1; }\n",
            "src/lib/b.cpp": "#include \"lib/api.h\"\nint B() { return Shared(1); }\n",
        })
        self.assertTrue(together(batches, "src/lib/a.cpp", "src/lib/b.cpp"))


if __name__ == "__main__":
    unittest.main()
