# harness_link_static_runtime(<target>)
#
# Links a suite with its C and C++ runtimes inside the executable, so that
# each of its processes starts without the dynamic loader's work: no shared
# libstdc++, libm, libgcc_s or terminal library to map and relocate. A run
# of the suite, and above all a case in a process of its own, starts in
# about half the time.
#
# Where the toolchain links -static-pie, the suite becomes a static
# position-independent executable (no loader at all, addresses still
# randomised) with the terminal library's archive linked in; elsewhere only
# the C++ runtime and libgcc are linked statically. Windows builds are left
# as they are (the cross toolchain links its runtime statically already), and
# so are sanitizer builds, whose interceptors expect the shared runtime.
#
# Opt-in for a suite of another project: call it only for a suite that
# links no shared library of C++ code of its own, or the process would
# hold two copies of the C++ runtime.
include_guard(GLOBAL)
include(CheckLinkerFlag)

# Whether the compiler or link flags in force for this directory ask for a
# sanitizer.
function(_harness_sanitizing out)
  get_directory_property(directory_options LINK_OPTIONS)
  string(CONCAT flags "${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS} ${directory_options}")
  if(flags MATCHES "-fsanitize=")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(harness_link_static_runtime target)
  if(WIN32 OR APPLE)
    return()
  endif()
  _harness_sanitizing(sanitizing)
  if(sanitizing)
    return()
  endif()
  check_linker_flag(CXX -static-pie harness_links_static_pie)
  # Without the terminal library's archive (terminfo::static, from
  # Findterminfo.cmake) the suite still loads that one shared library.
  if(TARGET terminfo::static)
    set_target_properties(${target} PROPERTIES handoff_static_terminal ON)
    if(harness_links_static_pie)
      target_link_options(${target} PRIVATE -static-pie)
      return()
    endif()
  endif()
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
endfunction()
