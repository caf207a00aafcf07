"""Installs the build into a temporary prefix and asks the installed program's own code
(install_probe, placed beside the installed program) where its data and helpers are: the
export template must pass the HTML export's check, the helpers must be the installed ones
and run.

usage: test_install.py <cmake> <build dir> <install_probe>
"""

import os
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import unittest

CMAKE, BUILD, PROBE = sys.argv[1:4]


class InstalledKorvo(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix="korvo-install-")
        cls.prefix = os.path.join(cls.work.name, "prefix")
        subprocess.run([CMAKE, "--install", BUILD, "--prefix", cls.prefix], check=True,
                       stdout=subprocess.DEVNULL)
        cls.program = os.path.join(cls.prefix, "libexec", "korvo")
        cls.data = os.path.join(cls.prefix, "share", "korvo")
        probe = os.path.join(cls.program, "install_probe")
        shutil.copy(PROBE, probe)
        run = subprocess.run([probe], capture_output=True, text=True, timeout=60,
                             env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        if run.returncode != 0:
            raise AssertionError("install_probe failed:\n" + run.stderr)
        cls.found = dict(line.split("=", 1) for line in run.stdout.splitlines())
        os.remove(probe)

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def assertExecutable(self, path):
        self.assertTrue(os.path.isfile(path), path)
        self.assertTrue(os.stat(path).st_mode & stat.S_IXUSR, path)

    def test_program_and_its_starter(self):
        korvo = os.path.join(self.program, "Korvo")
        self.assertExecutable(korvo)
        starter = os.path.join(self.prefix, "bin", "Korvo")
        self.assertEqual(os.path.realpath(starter), os.path.realpath(korvo))
        self.assertEqual(os.path.realpath(self.found["program"]),
                         os.path.realpath(self.program))

    def test_data_folder(self):
        self.assertEqual(os.path.realpath(self.found["data"]), os.path.realpath(self.data))

    def test_export_template_passes_the_export_check(self):
        self.assertEqual(self.found["template"],
                         os.path.join(self.found["data"], "ExportVorlagen", "ExportVorlage.html"))
        self.assertEqual(self.found["html-export"], "written")

    def test_help_pages(self):
        page = self.found["help"]
        self.assertTrue(page.startswith(self.found["data"] + "/help/"), page)
        self.assertTrue(os.path.isfile(page), page)
        self.assertTrue(os.path.isfile(os.path.join(os.path.dirname(page), "help.css")))

    def test_g722_encoder_is_the_installed_one_and_runs(self):
        encoder = self.found["g722enc"]
        self.assertEqual(encoder, os.path.join(self.found["program"], "g722enc"))
        self.assertExecutable(encoder)
        pcm = os.path.join(self.work.name, "in.pcm")
        out = os.path.join(self.work.name, "out.722")
        with open(pcm, "wb") as f:
            f.write(struct.pack("<160h", *([1000, -1000] * 80)))
        subprocess.run([encoder, "-enc", pcm, out], check=True, timeout=30)
        self.assertGreater(os.path.getsize(out), 0)

    def test_quaver_is_the_installed_one(self):
        quaver = self.found["quaver"]
        self.assertEqual(quaver, os.path.join(self.found["program"], "quaver"))
        self.assertExecutable(quaver)

    def test_qt_german_texts(self):
        self.assertTrue(self.found["qt-german"].endswith("qtbase_de.qm"), self.found["qt-german"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
