#!/usr/bin/env python3
"""What the Python test suites share: a check that needs a missing tool is
skipped with a message naming the tool, and a suite tells CTest by its exit
status: 0 passed, 77 some check skipped, 1 failed. Under
REQUIRE_ALL_CHECKS=1 a skip is a failure. Also the environments that
preload a library into a program: the test clock, or a faked system clock.

    checks.py TOOL [ARG ...]   runs TOOL, or reports it missing as above
"""

import contextlib
import ctypes
import glob
import mmap
import os
import platform
import secrets
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

SKIPPED = 77  # the tests' SKIP_RETURN_CODE in CTest
SOURCE_DIR = Path(__file__).resolve().parents[2]


def require_all():
    return os.environ.get("REQUIRE_ALL_CHECKS") == "1"


def require(tool):
    """Skips the calling test when `tool` is not on the PATH."""
    if shutil.which(tool) is None:
        raise unittest.SkipTest(f"{tool} is missing")


def german_locale():
    """The name of the system's German UTF-8 locale; skips the calling test
    when there is none."""
    names = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    found = next((name for name in names if name.lower() in ("de_de.utf8", "de_de.utf-8")), None)
    if found is None:
        raise unittest.SkipTest("no de_DE.UTF-8 locale: locale-gen it")
    return found


def preloading(library, env=None):
    """`env` with `library` preloaded into the programs it starts. LD_PRELOAD
    splits its list at spaces, so the library goes by its file name and is
    found through LD_LIBRARY_PATH, which splits at colons alone."""
    library = Path(library)
    return dict(env or {}, LD_PRELOAD=library.name, LD_LIBRARY_PATH=str(library.parent))


@contextlib.contextmanager
def faked_clock(second):
    """An environment whose programs see the clock stopped at `second`, in
    whole seconds since the epoch, for the time of the `with` block. It
    preloads the library behind Debian's faketime wrapper directly. File
    times and the monotonic clock stay true, as Wine needs. Skips the
    calling test where the library is missing.

    The processes of one run share a semaphore and a page of memory in
    /dev/shm. Left alone, libfaketime names them after the first process's
    id and removes them when that process ends; but Wine's loader, the first
    process, replaces itself by exec, so they stay, and a later process of
    that id then fails to start ("shm_open failed: File exists"). So each
    block makes a pair of its own under a random name, and removes it."""
    machine = platform.machine()
    found = sorted(glob.glob(f"/usr/lib/{machine}-linux-gnu/faketime/libfaketime.so.1") +
                   glob.glob("/usr/lib/faketime/libfaketime.so.1"))
    if not found:
        raise unittest.SkipTest("libfaketime is missing (Debian's faketime)")
    date = time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(second))  # read as UTC
    name = f"/gridmc-clock-{secrets.token_hex(8)}"
    memory = Path("/dev/shm" + name)
    libc = ctypes.CDLL(None, use_errno=True)
    libc.sem_open.restype = ctypes.c_void_p  # NULL when it fails
    try:
        semaphore = libc.sem_open(name.encode(), ctypes.c_int(os.O_CREAT | os.O_EXCL),
                                  ctypes.c_uint(0o600), ctypes.c_uint(1))
        if not semaphore:
            raise OSError(ctypes.get_errno(), os.strerror(ctypes.get_errno()), name)
        libc.sem_close(ctypes.c_void_p(semaphore))
        memory.touch(mode=0o600, exist_ok=False)
        os.truncate(memory, mmap.PAGESIZE)  # more than the library maps
        yield {"LD_PRELOAD": found[0], "FAKETIME": date, "TZ": "UTC", "NO_FAKE_STAT": "1",
               "FAKETIME_DONT_FAKE_MONOTONIC": "1", "FAKETIME_SHARED": f"{name} {name}"}
    finally:
        memory.unlink(missing_ok=True)
        libc.sem_unlink(name.encode())


@contextlib.contextmanager
def quota_fs_mounted(quota_fs):
    """The folder quota_fs (quota_fs.c) is mounted on, for the time of the
    `with` block. Skips the calling test where it cannot be mounted."""
    if not quota_fs:
        raise unittest.SkipTest("quota_fs was not built: it needs libfuse3-dev and pkg-config")
    if not os.path.exists("/dev/fuse"):
        raise unittest.SkipTest("/dev/fuse is missing")
    require("fusermount3")
    with tempfile.TemporaryDirectory() as mount_point, \
            subprocess.Popen([quota_fs, "-f", mount_point], stderr=subprocess.PIPE) as server:
        try:
            deadline = time.monotonic() + 60  # a busy machine mounts slowly
            while time.monotonic() < deadline:
                if os.path.ismount(mount_point) or server.poll() is not None:
                    break
                time.sleep(0.05)
            if not os.path.ismount(mount_point):
                raise AssertionError(f"quota_fs did not mount: {server.stderr.read1()!r}")
            yield Path(mount_point)
        finally:
            # A process that a failed test left with a file open there keeps
            # the file system busy: detach it and end quota_fs, rather than
            # wait for it forever.
            if subprocess.run(["fusermount3", "-u", mount_point], stderr=subprocess.DEVNULL,
                              check=False).returncode != 0:
                subprocess.run(["fusermount3", "-u", "-z", mount_point], check=False)
                server.kill()


@contextlib.contextmanager
def quota_exceeded_output(quota_fs, full=False):
    """A descriptor open for writing on a file that takes every byte and
    fails its close with EDQUOT, as a network file system over its quota
    does; when full, its writes fail with ENOSPC first. A file on quota_fs
    (quota_fs.c), mounted for the time of the `with` block. Skips the
    calling test where it cannot be mounted."""
    with quota_fs_mounted(quota_fs) as mount_point:
        out = os.open(mount_point / ("full" if full else "out"),
                      os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
        try:
            yield out
        finally:
            with contextlib.suppress(OSError):  # this close fails alike
                os.close(out)


def run_under_wine(command, check=False, **kwargs):
    """subprocess.run for a command that starts a Windows program under Wine.
    About one start in a few thousand, Wine gives up before the program
    runs: status 1 and not a byte on either stream. The programs never end
    so (they write their output, or a message on a failed write), so such a
    start is tried again, twice at most."""
    for _ in range(3):
        result = subprocess.run(command, **kwargs)
        if (result.returncode, result.stdout or b"", result.stderr or b"") != (1, b"", b""):
            break
    if check:
        result.check_returncode()
    return result


def exit_status(passed, skipped):
    if skipped and require_all():
        print("REQUIRE_ALL_CHECKS=1: a skipped check fails", file=sys.stderr)
        return 1
    return 0 if passed and not skipped else SKIPPED if passed else 1


def main():
    """Runs the test cases named on the command line, as unittest.main does."""
    result = unittest.main(module="__main__", exit=False).result
    sys.exit(exit_status(result.wasSuccessful(), len(result.skipped)))


if __name__ == "__main__":
    tool = sys.argv[1]
    if shutil.which(tool) is None:
        print(f"{tool} is missing", file=sys.stderr)
        sys.exit(exit_status(True, 1))
    os.execvp(tool, sys.argv[1:])
