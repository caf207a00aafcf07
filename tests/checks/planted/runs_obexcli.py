"""Planted for the self-test of check_test_programs.py: a script that runs the console
client from the program folder."""
import os
import sys

CLIENT = os.path.join(sys.argv[1] if len(sys.argv) > 1 else "build", "bin", "obexcli")
