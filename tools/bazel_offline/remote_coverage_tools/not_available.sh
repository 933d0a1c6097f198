#!/bin/sh
echo "coverage needs Bazel's real remote_coverage_tools (this is an offline stand-in)" >&2
exit 1
