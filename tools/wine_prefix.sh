# Sourced by the scripts that run Windows builds under wine
# (tools/test_windows.sh, tools/soak.sh --wine): they run in a wine prefix
# of their own under the build directory, so that a user's ~/.wine is
# neither needed nor touched, and a prefix is checked before it is trusted.
# A prefix whose first wineboot was cut short lacks the Windows environment
# (no PATH in its registry), and tests run in it fail as if the product had.
# Call from the repository's root; sets WINEPREFIX and WINEDEBUG, and
# leaves a persistent wineserver running (stop it with stop_wineserver).

export WINEPREFIX="$PWD/build/windows/wine-prefix"
export WINEDEBUG=-all

# wineboot writes the session's environment, PATH included, among its last
# steps; the registry reaches system.reg once the wineserver saves it.
wine_prefix_complete() {
  [[ -f $WINEPREFIX/system.reg && -d $WINEPREFIX/drive_c/windows/system32 ]] &&
    grep -A20 -F '[System\\CurrentControlSet\\Control\\Session Manager\\Environment]' "$WINEPREFIX/system.reg" |
    grep -q '^"PATH"='
}

stop_wineserver() {
  wineserver -k >/dev/null 2>&1 || true
}

# Made once; made anew when incomplete. Then one persistent wineserver for
# the whole run, started with its streams detached: a wineserver that a
# test happens to start inherits that test's output pipe and keeps it open
# long after the test ended.
start_wine_prefix() {
  stop_wineserver
  if ! wine_prefix_complete; then
    echo "making the wine prefix $WINEPREFIX (takes a while)" >&2
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wineboot --init </dev/null >/dev/null 2>&1 || true
    # Waits until the server has ended, and so has saved the registry.
    timeout 600 wineserver -w >/dev/null 2>&1 || true
    if ! wine_prefix_complete; then
      echo "the wine prefix $WINEPREFIX is incomplete after wineboot (no Windows PATH in system.reg)" >&2
      return 1
    fi
  fi
  wineserver -p </dev/null >/dev/null 2>&1
  # The prefix's services (services.exe, winedevice.exe, plugplay.exe, ...)
  # start with the first program run in it and live as long as the server:
  # started by a test, they would hold that test's output pipe (CTest then
  # waits for its end for ever) and start while the test runs. Started here,
  # with their streams detached, before any test.
  wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
}
