# harness_link_static_runtime(<target>)
#
# Links a suite with its C and C++ runtimes inside the executable, so that
# each of its processes starts without the dynamic loader's work: no shared
# libstdc++, libm, libgcc_s or terminal library to map and relocate. A run
# of the suite, and above all a case in a process of its own, starts in
# about half the time.
#
# Where the toolchain links a fully static executable, the suite becomes
# one, at a fixed address (-static -no-pie), with the terminal library's
# archive linked in: no loader at all, and no relocation of the runtime's
# tables at each start either, which in a position-independent static
# executable still cost a third of a process's page faults. A suite is a
# test program, not a service: it gives up address randomisation for
# that. Where only -static-pie links, it is used; elsewhere only the C++
# runtime and libgcc are linked statically. Windows builds are left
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
  check_linker_flag(CXX "-static;-no-pie" harness_links_static)
  check_linker_flag(CXX -static-pie harness_links_static_pie)
  # Without the terminal library's archive (terminfo::static, from
  # Findterminfo.cmake) the suite still loads that one shared library.
  if(TARGET terminfo::static)
    set_target_properties(${target} PROPERTIES handoff_static_terminal ON)
    if(harness_links_static)
      target_link_options(${target} PRIVATE -static -no-pie)
      return()
    endif()
    if(harness_links_static_pie)
      target_link_options(${target} PRIVATE -static-pie)
      return()
    endif()
  endif()
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
endfunction()
