#!/usr/bin/python3
"""The C-number check itself: what it must find and what it must let pass, and the check as
ctest runs it over a tree with a planted call in every folder it must read.

usage: test_check_c_numbers.py CTEST BUILD_DIR SOURCE_DIR
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import asctest  # noqa: E402
import check_c_numbers  # noqa: E402

# Programs that never leave the C locale, and what is not product code.
LEAVE_OUT = {"tests", "bench", "quaver", "g722enc"}

CASES = [
    # name, source, lines reported
    ("snprintf of a double", 'void f() {\n  snprintf(b, n, "%.2f", x);\n}', [2]),
    ("std::snprintf with %g", 'void f() {\n  std::snprintf(b, n, "w=%g", x);\n}', [2]),
    ("fprintf into a file", 'void f() {\n  fprintf(file, "%e", x);\n}', [2]),
    ("strtod", "double f(const char* s) {\n  return std::strtod(s, nullptr);\n}", [2]),
    ("atof", "double f(const char* s) {\n  return atof(s);\n}", [2]),
    ("sscanf of a double", 'void f() {\n  sscanf(s, "%lf", &x);\n}', [2]),
    ("spreadsheet closed", "int f() {\n  return workbook_close(book);\n}", [2]),
    ("scope in an earlier function", "void g() {\n  const CNumericScope c;\n}\n"
     "void f() {\n  workbook_close(book);\n}", [5]),
    ("scope after the call", "void f() {\n  workbook_close(book);\n  CNumericScope c;\n}",
     [2]),
    ("scope before the call", "void f() {\n  const CNumericScope c;\n"
     '  snprintf(b, n, "%g", x);\n  workbook_close(book);\n}', []),
    ("whole numbers only", 'void f() {\n  snprintf(b, n, "%d %s %%f", i, s);\n}', []),
    ("terminal: printf", 'void f() {\n  printf("%.1f\\n", x);\n}', []),
    ("terminal: stderr", 'void f() {\n  std::fprintf(stderr, "%.1f\\n", x);\n}', []),
    ("a member of the same name", "void f() {\n  o.strtod(s);\n  p->atof(s);\n}", []),
    ("in a comment", "// strtod(s, nullptr)\nint i;", []),
    ("in a string", 'const char* s = "workbook_close(b)";', []),
    ("scope in an inner block that has ended",
     "void f() {\n  {\n    const CNumericScope c;\n  }\n  workbook_close(b);\n}", [5]),
    ("scope in an earlier inline member", "struct S {\n  void g() {\n    const CNumericScope c;\n"
     "  }\n  void f() {\n    workbook_close(b);\n  }\n};", [6]),
    ("scope as a temporary", "void f() {\n  CNumericScope{};\n  workbook_close(b);\n}", [3]),
    ("scope around an inner block", "void f() {\n  const CNumericScope c;\n  if (x) {\n"
     "    workbook_close(b);\n  }\n}", []),
    ("scope in a const member before the call", "struct S {\n  int f() const {\n"
     "    const CNumericScope c;\n    return workbook_close(b);\n  }\n};", []),
    ("scope in a constructor with initializers", "S::S() : a(1), b(2) {\n"
     "  const CNumericScope c;\n  workbook_close(b);\n}", []),
    ("scope in the function around a lambda", "void f() {\n  const CNumericScope c;\n"
     "  auto g = [&](const char* s) { return std::strtod(s, nullptr); };\n}", []),
    ("std::stod", "double f(const std::string& s) {\n  return std::stod(s);\n}", [2]),
    ("std::stof and stold", "void f() {\n  a = std::stof(s);\n  b = stold(s);\n}", [2, 3]),
    ("std::stoi reads whole numbers", "int f(const std::string& s) {\n  return std::stoi(s);\n}",
     []),
    ("to_string of a double parameter", "void f(double w) {\n  auto s = std::to_string(w);\n}",
     [2]),
    ("to_string of a float member", "struct S {\n  float width = 0;\n"
     "  std::string t() const { return std::to_string(width * 2); }\n};", [3]),
    ("to_string of a literal", "void f() {\n  auto s = std::to_string(2.5);\n}", [2]),
    ("to_string of a cast", "void f(int n) {\n  auto s = std::to_string(double(n) / 3);\n}",
     [2]),
    ("to_string of a whole number", "void f(int n) {\n  auto s = std::to_string(n + 1);\n}",
     []),
    ("QString formats itself", 'void f() {\n  QString s = QString::asprintf("%.2f", x);\n'
     '  QString t = QString::vasprintf("%g", ap);\n}', []),
    ("the C library's asprintf", 'void f() {\n  asprintf(&p, "%g", x);\n}', [2]),
]


class CNumbers(unittest.TestCase):
    def test_cases(self):
        for name, source, lines in CASES:
            with self.subTest(name):
                found = [line for line, _ in check_c_numbers.findings(source)]
                self.assertEqual(found, lines)

    def test_as_ctest_runs_it(self):
        """A planted call in every folder the build compiles product code from must be
        reported, and the check must fail."""
        asctest.assert_planted_everywhere(
            self, "check_c_numbers", LEAVE_OUT,
            "double f(const char* s) {\n  return strtod(s, nullptr);\n}\n", 2)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
