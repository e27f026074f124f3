"""Runs test programs with a home and a temporary folder that are empty, and
finds both as empty afterwards: every test works in a home and a temporary
folder of its own (the Documents folder the program makes, Qt's settings and
runtime folder, temporary files and folders) and removes them.

Run by CTest with GLOSSAVAN_TEST_PROGRAMS set to the programs, separated by ";".
"""

import os
import shutil
import subprocess
import tempfile
import unittest

PROGRAMS = os.environ["GLOSSAVAN_TEST_PROGRAMS"].split(";")


def everything_under(folder):
    return sorted(os.path.relpath(os.path.join(at, name), folder)
                  for at, dirs, files in os.walk(folder) for name in dirs + files)


class TestsLeaveHomeAndTemporaryFolderAlone(unittest.TestCase):
    def test_each_program_leaves_both_as_it_found_them(self):
        for program in PROGRAMS:
            with self.subTest(program=os.path.basename(program)):
                around = tempfile.mkdtemp(prefix="glossavan-own-folders-")
                try:
                    home, temporary = os.path.join(around, "home"), os.path.join(around, "tmp")
                    os.mkdir(home)
                    os.mkdir(temporary)
                    env = dict(os.environ, HOME=home, TMPDIR=temporary, QT_QPA_PLATFORM="offscreen")
                    for variable in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
                        env.pop(variable, None)
                    ran = subprocess.run([program], env=env, capture_output=True, text=True, timeout=240)
                    self.assertEqual(ran.returncode, 0, ran.stdout[-3000:] + ran.stderr[-3000:])
                    self.assertEqual((everything_under(home), everything_under(temporary)), ([], []))
                finally:
                    shutil.rmtree(around, ignore_errors=True)


if __name__ == "__main__":
    unittest.main(verbosity=2)
