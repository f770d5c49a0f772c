"""The wheel of one platform (pyproject.toml holds everything else).

The package carries a Windows DLL: its wheel is a binary one for that
platform, whose files go into platlib (WHEEL: Root-Is-Purelib: false), tagged
py3-none-<platform> since the binding itself is plain Python 3 that loads
the DLL through ctypes (no extension module, no Python ABI).
"""
from setuptools import setup
from setuptools.dist import Distribution

try:  # setuptools 70.1 and later
    from setuptools.command.bdist_wheel import bdist_wheel
except ImportError:  # Debian 12's setuptools 66, with wheel 0.38
    from wheel.bdist_wheel import bdist_wheel


class PlatformDistribution(Distribution):
    # What setuptools asks to build into platlib rather than purelib.
    def has_ext_modules(self):
        return True


class PlatformWheel(bdist_wheel):
    def get_tag(self):
        # --plat-name (pack-python.sh passes it) names the platform.
        return "py3", "none", self.plat_name


setup(distclass=PlatformDistribution, cmdclass={"bdist_wheel": PlatformWheel})
