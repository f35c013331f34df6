"""Builds the Python module delve with this project's own CMake.

The extension delve._delve is the CMake target _delve (python/CMakeLists.txt,
option DELVE_PYTHON): the same sources, warnings and flags as every other
build of the game, the game and the lab compiled once into it, and pybind11
found as CMake finds it (Debian's pybind11-dev). setuptools only packages
what CMake built. Needs CMake 3.25 and a C++20 compiler besides pybind11,
the interpreter's headers (python3-dev) and numpy.
"""
import os
import re
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent


def project_version():
    """The version CMakeLists.txt gives the project: the game's."""
    text = (HERE / "CMakeLists.txt").read_text()
    return re.search(r"project\(delve VERSION ([0-9.]+)", text).group(1)


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        package_dir = Path(self.get_ext_fullpath(ext.name)).resolve().parent
        build_dir = Path(self.build_temp).resolve() / "cmake"
        jobs = os.environ.get("DELVE_BUILD_JOBS", "2")
        subprocess.run(["cmake", "-S", str(HERE), "-B", str(build_dir),
                        "-DCMAKE_BUILD_TYPE=Release", "-DDELVE_PYTHON=ON", "-DDELVE_TESTS=OFF",
                        "-DDELVE_PYTHON_COPY_SOURCES=OFF",
                        f"-DPython3_EXECUTABLE={sys.executable}",
                        f"-DDELVE_PYTHON_PACKAGE_DIR={package_dir}"], check=True)
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "_delve",
                        "--parallel", jobs], check=True)


setup(
    version=project_version(),
    ext_modules=[CMakeExtension("delve._delve")],
    cmdclass={"build_ext": CMakeBuild},
    # Out of build/, which is the default preset's.
    options={"build": {"build_base": "build-pip"}, "egg_info": {"egg_base": "build-pip"}},
)
