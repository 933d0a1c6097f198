"""Compiler options shared by the Bazel targets, as the CMake build sets them."""

HANDOFF_COPTS = [
    "-std=c++20",
    "-Wall",
    "-Wextra",
]

def private_include(directory):
    """An -I option for a package's own headers, valid whether this
    workspace is the main one or an external repository of another."""
    root = native.repository_name()
    prefix = "" if root == "@" else "external/" + root[1:] + "/"
    return "-I" + prefix + native.package_name() + "/" + directory
