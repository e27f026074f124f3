"""Installs the build, under the strict umask 077, into a prefix that already
holds another program's desktop files (and whose path holds a blank), then
runs the uninstall step on it, and reads what a desktop reads there: the
desktop entry, the MIME database, the desktop entries' MIME cache, the icon
cache, and what xdg-mime answers with only that prefix in view.

Run by CTest with GLOSSAVAN_BUILD_DIR, GLOSSAVAN_SOURCE_DIR and CMAKE_COMMAND set.
"""

import os
import shutil
import stat
import struct
import subprocess
import tempfile
import unittest
import zlib

BUILD = os.environ["GLOSSAVAN_BUILD_DIR"]
SOURCE = os.environ["GLOSSAVAN_SOURCE_DIR"]
CMAKE = os.environ["CMAKE_COMMAND"]
TYPE = "application/x-glossavan-database"
# The sizes an application's icon is looked up at by the common desktops.
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)

OTHER_DESKTOP = """[Desktop Entry]
Type=Application
Name=Other
Exec=other %f
Icon=other
MimeType=text/x-other;
"""
OTHER_MIME = """<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="text/x-other">
    <comment>other</comment>
    <glob pattern="*.other"/>
  </mime-type>
</mime-info>
"""


def run(*command, env=None, umask=None):
    start = (lambda: os.umask(umask)) if umask is not None else None
    return subprocess.run(command, env=env, capture_output=True, text=True, timeout=60, preexec_fn=start)


def png_size_and_ink(path):
    """(width, height) from the PNG header, and whether any pixel byte is set."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
    assert (depth, colour) == (8, 6), f"{path}: not 8-bit RGBA"
    pos, idat = 8, b""
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos : pos + 4])
        if data[pos + 4 : pos + 8] == b"IDAT":
            idat += data[pos + 8 : pos + 8 + length]
        pos += 12 + length
    rows = zlib.decompress(idat)
    stride = 1 + 4 * width  # a filter byte leads each row
    ink = any(any(rows[r * stride + 1 : (r + 1) * stride]) for r in range(height))
    return (width, height), ink


def tree(prefix):
    """Every path under the prefix, relative to it."""
    found = []
    for folder, dirs, files in os.walk(prefix):
        for name in dirs + files:
            found.append(os.path.relpath(os.path.join(folder, name), prefix))
    return sorted(found)


def modes(prefix):
    """The permission bits of every path under the prefix, relative to it."""
    found = {}
    for path in tree(prefix):
        status = os.lstat(os.path.join(prefix, path))
        found[path] = (stat.S_IMODE(status.st_mode), stat.S_ISDIR(status.st_mode))
    return found


def folders(prefix):
    """Every folder under the prefix, relative to it, and those of them that are empty."""
    found = [p for p in tree(prefix) if os.path.isdir(os.path.join(prefix, p))]
    return found, [p for p in found if not os.listdir(os.path.join(prefix, p))]


def files_mentioning(prefix, *words):
    hits = []
    for path in tree(prefix):
        full = os.path.join(prefix, path)
        if os.path.isfile(full):
            with open(full, "rb") as f:
                content = f.read()
            hits += [f"{path}: {w}" for w in words if w.encode() in content]
    return hits


class InstallThenUninstall(unittest.TestCase):
    """Each check reads the state kept after the install or after the uninstall."""

    @classmethod
    def setUpClass(cls):
        cls.home = tempfile.mkdtemp(prefix="glossavan-install-")
        cls.prefix = os.path.join(cls.home, "pre fix")
        share = os.path.join(cls.prefix, "share")
        cls.share = share
        # Another program's type, entry and icon, with the icon cache a system folder has.
        for sub in ("applications", "mime/packages", "icons/hicolor/48x48/apps"):
            os.makedirs(os.path.join(share, sub), mode=0o755)
        with open(os.path.join(share, "applications/other.desktop"), "w") as f:
            f.write(OTHER_DESKTOP)
        with open(os.path.join(share, "mime/packages/other.xml"), "w") as f:
            f.write(OTHER_MIME)
        shutil.copy(os.path.join(BUILD, "icons/48x48.png"), os.path.join(share, "icons/hicolor/48x48/apps/other.png"))
        cache = run("gtk-update-icon-cache", "-q", "-f", "-t", os.path.join(share, "icons/hicolor"))
        assert cache.returncode == 0, cache.stderr

        # Installed as one component: the manifest goes to install_manifest_Unspecified.txt,
        # leaving the one of the user's own install alone.
        cls.folders_before, _ = folders(cls.prefix)
        # Installed again over itself, as after a rebuild: the uninstall still
        # knows the folders the first install made.
        for _ in range(2):
            cls.install = run(CMAKE, "--install", BUILD, "--prefix", cls.prefix, "--component", "Unspecified",
                              umask=0o077)
        cls.manifest = os.path.join(BUILD, "install_manifest_Unspecified.txt")
        cls.installed = tree(cls.prefix)
        cls.modes = modes(cls.prefix)
        cls.entry = cls.read(share, "applications/glossavan.desktop")
        cls.validated = run("desktop-file-validate", os.path.join(share, "applications/glossavan.desktop"))
        cls.programs = [p for p in cls.installed if p.startswith("bin/") and os.access(os.path.join(cls.prefix, p), os.X_OK)]
        cls.pngs = {p: png_size_and_ink(os.path.join(cls.prefix, p)) for p in cls.installed if p.endswith(".png")}
        cls.globs_installed = cls.read(share, "mime/globs2")
        cls.desktop_installed = cls.read(share, "applications/mimeinfo.cache")
        cls.icons_installed = cls.read(share, "icons/hicolor/icon-theme.cache", "rb")
        cls.database = os.path.join(cls.home, "Glossary.gsvn2")
        if os.path.exists(os.path.join(share, "glossavan/Sample.gsvn2")):
            shutil.copy(os.path.join(share, "glossavan/Sample.gsvn2"), cls.database)
        cls.xdg_installed = cls.xdg_mime()

        cls.uninstall = cls.run_uninstall(cls.manifest)
        cls.left = tree(cls.prefix)
        cls.folders_left, cls.empty_left = folders(cls.prefix)
        cls.xdg_uninstalled = cls.xdg_mime()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.home, ignore_errors=True)

    @staticmethod
    def read(share, path, mode="r"):
        try:
            with open(os.path.join(share, path), mode) as f:
                return f.read()
        except FileNotFoundError:
            return "" if mode == "r" else b""

    @classmethod
    def run_uninstall(cls, manifest):
        return run(CMAKE, f"-DMANIFEST={manifest}", "-DOWN_FOLDER=glossavan", "-P",
                   os.path.join(SOURCE, "cmake/uninstall.cmake"))

    @classmethod
    def xdg_mime(cls):
        """xdg-mime's answers on a desktop that sees only the prefix's data folder
        (through a link: xdg-mime takes no blank in the folders it looks in)."""
        share = os.path.join(cls.home, "share")
        if not os.path.islink(share):
            os.symlink(cls.share, share)
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": cls.home,
            "XDG_DATA_HOME": share,
            "XDG_DATA_DIRS": share,
            "XDG_CONFIG_HOME": os.path.join(cls.home, "config"),
            "XDG_CONFIG_DIRS": os.path.join(cls.home, "config"),
        }
        default = run("xdg-mime", "query", "default", TYPE, env=env)
        filetype = run("xdg-mime", "query", "filetype", cls.database, env=env)
        return default.stdout.strip(), filetype.stdout.strip()

    def test_install_puts_the_programs_and_resources_in_place(self):
        self.assertEqual(self.install.returncode, 0, self.install.stdout + self.install.stderr)
        self.assertNotIn("CMake Warning", self.install.stderr)
        self.assertEqual(sorted(self.programs), ["bin/glossavan", "bin/glossavan-xls"])
        for resource in ("Sample.gsvn2", "glossavan Help Mac.pdf", "services.conf"):
            self.assertIn(os.path.join("share/glossavan", resource), self.installed)

    def test_install_is_readable_by_all_whatever_the_umask(self):
        # The caches the install refreshed too; the programs may be run by all.
        wrong = {}
        for path, (mode, folder) in self.modes.items():
            wanted = 0o755 if folder or path in self.programs else 0o644
            if mode != wanted:
                wrong[path] = oct(mode)
        self.assertEqual(wrong, {})
        self.assertIn("share/mime/mime.cache", self.modes)
        self.assertIn("share/applications/mimeinfo.cache", self.modes)

    def test_desktop_entry_starts_the_installed_program_by_its_path_and_is_valid(self):
        # Opened from the desktop without the prefix's bin/ on PATH; Exec quotes
        # the path, which holds a blank.
        program = os.path.join(self.prefix, "bin/glossavan")
        lines = self.entry.splitlines()
        self.assertIn(f'Exec="{program}" %f', lines)
        self.assertIn(f"TryExec={program}", lines)
        # One main category, and nothing the validator warns of or hints at.
        self.assertIn("Categories=Office;Dictionary;Qt;", lines)
        said = self.validated.stdout + self.validated.stderr
        self.assertEqual((self.validated.returncode, said), (0, ""))

    def test_icon_is_installed_scalable_and_rendered_at_fixed_sizes(self):
        for name in ("apps/glossavan", f"mimetypes/{TYPE.replace('/', '-')}"):
            self.assertIn(f"share/icons/hicolor/scalable/{name}.svg", self.installed)
            for size in ICON_SIZES:
                with self.subTest(name=name, size=size):
                    path = f"share/icons/hicolor/{size}x{size}/{name}.png"
                    self.assertIn(path, self.pngs)
                    self.assertEqual(self.pngs[path], ((size, size), True))
        # Whatever other fixed size is installed is the size of its folder.
        for path, (dims, ink) in self.pngs.items():
            if "glossavan" in path:
                folder = path.split("/")[3]
                self.assertEqual((f"{dims[0]}x{dims[1]}", ink), (folder, True), path)

    def test_install_makes_the_file_type_known_with_its_program_and_icon(self):
        self.assertIn(f"{TYPE}:*.gsvn2", self.globs_installed)
        self.assertIn(f"{TYPE}=glossavan.desktop;", self.desktop_installed)
        self.assertIn(b"glossavan", self.icons_installed)
        self.assertEqual(self.xdg_installed, ("glossavan.desktop", TYPE))

    def test_uninstall_leaves_no_file_and_no_trace_in_the_caches(self):
        self.assertEqual(self.uninstall.returncode, 0, self.uninstall.stdout + self.uninstall.stderr)
        self.assertNotIn("CMake Warning", self.uninstall.stderr)
        self.assertEqual([p for p in self.left if "glossavan" in p], [])
        self.assertEqual(files_mentioning(self.prefix, "glossavan", "gsvn2"), [])
        default, filetype = self.xdg_uninstalled
        self.assertEqual(default, "")
        self.assertNotEqual(filetype, TYPE)

    def test_uninstall_removes_the_folders_the_install_made(self):
        # What is left is what was there, and the MIME database the other
        # program's type is still in; no folder is left empty.
        made = [p for p in self.folders_left if p not in self.folders_before and not p.startswith("share/mime/")]
        self.assertEqual(made, [])
        self.assertEqual(self.empty_left, [])
        for folder in self.folders_before:
            self.assertIn(folder, self.folders_left)

    def test_uninstall_keeps_what_other_programs_installed(self):
        self.assertIn("text/x-other:*.other", self.read(self.share, "mime/globs2"))
        self.assertIn("text/x-other=other.desktop;", self.read(self.share, "applications/mimeinfo.cache"))
        self.assertIn(b"other", self.read(self.share, "icons/hicolor/icon-theme.cache", "rb"))
        for path in ("applications/other.desktop", "mime/packages/other.xml", "icons/hicolor/48x48/apps/other.png"):
            self.assertIn(os.path.join("share", path), self.left)

    def test_uninstall_without_a_manifest_fails_and_says_so(self):
        missing = os.path.join(self.home, "install_manifest.txt")
        result = self.run_uninstall(missing)
        self.assertNotEqual(result.returncode, 0)
        said = " ".join(result.stderr.split())
        self.assertIn(f"{missing} was not found: nothing was installed", said)


if __name__ == "__main__":
    unittest.main(verbosity=2)
