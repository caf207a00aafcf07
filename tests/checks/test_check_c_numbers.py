#!/usr/bin/python3
"""The C-number check itself: what it must find and what it must let pass."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_c_numbers  # noqa: E402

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
]


class CNumbers(unittest.TestCase):
    def test_cases(self):
        for name, source, lines in CASES:
            with self.subTest(name):
                found = [line for line, _ in check_c_numbers.findings(source)]
                self.assertEqual(found, lines)


if __name__ == "__main__":
    unittest.main()
