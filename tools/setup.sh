#!/usr/bin/env bash
# Installs the Debian packages the build needs when they are missing.
#   tools/setup.sh            native build and tests
#   tools/setup.sh --windows  also the mingw-w64 cross compiler and wine
#   tools/setup.sh --clang    also clang 16 and its sanitizer runtimes (tools/test_clang.sh, tools/test_sanitizers.sh)
#   tools/setup.sh --fuzz     also clang 14 with libFuzzer and its sanitizer runtimes
#   tools/setup.sh --bench    also Google Benchmark, hyperfine and doctest (tools/bench.sh)
#   tools/setup.sh --bazel    also Debian's Bazel (tools/test_bazel.sh)
set -euo pipefail

packages=(g++ cmake make libgtest-dev libgmock-dev googletest nlohmann-json3-dev libncurses-dev
          python3 python3-junitparser libxml2-utils bsdutils)
for flag in "$@"; do
  case "$flag" in
    --windows) packages+=(g++-mingw-w64-x86-64-posix wine wine64) ;;
    --clang) packages+=(clang-16 libclang-rt-16-dev) ;;
    --fuzz) packages+=(clang-14 libclang-rt-14-dev) ;;
    --bench) packages+=(libbenchmark-dev hyperfine doctest-dev) ;;
    --bazel) packages+=(bazel-bootstrap) ;;
    *) echo "setup.sh: unknown flag $flag" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}" >&2
  if [[ $(id -u) -ne 0 ]]; then sudo=sudo; else sudo=; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
