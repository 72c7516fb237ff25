"""The staged package holds compiled modules built by CMake: mark the wheel as
one for this platform and interpreter rather than a pure-Python one."""
from setuptools import setup
from setuptools.dist import Distribution


class BinaryDistribution(Distribution):
    def has_ext_modules(self):
        return True


setup(distclass=BinaryDistribution)
