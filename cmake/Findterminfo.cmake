# Finds the terminfo library (ncurses' tinfo) and its <term.h>, as the
# imported target terminfo::terminfo, and its static archive where there is
# one as terminfo::static (for a suite linked with its runtime inside,
# harness_static_runtime.cmake). Installed with the harness package, whose
# platform layer reads colour capabilities through it; no CMake package of
# ncurses provides a target for it.

find_library(terminfo_LIBRARY NAMES tinfo ncursesw ncurses)
find_path(terminfo_INCLUDE_DIR term.h PATH_SUFFIXES ncursesw ncurses)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(terminfo REQUIRED_VARS terminfo_LIBRARY terminfo_INCLUDE_DIR)

if(terminfo_FOUND AND NOT TARGET terminfo::terminfo)
  add_library(terminfo::terminfo UNKNOWN IMPORTED)
  set_target_properties(terminfo::terminfo PROPERTIES IMPORTED_LOCATION "${terminfo_LIBRARY}"
                                                      INTERFACE_INCLUDE_DIRECTORIES "${terminfo_INCLUDE_DIR}")
endif()
find_library(terminfo_STATIC_LIBRARY NAMES libtinfo.a libncursesw.a libncurses.a)
if(terminfo_FOUND AND terminfo_STATIC_LIBRARY AND NOT TARGET terminfo::static)
  add_library(terminfo::static STATIC IMPORTED)
  set_target_properties(terminfo::static PROPERTIES IMPORTED_LOCATION "${terminfo_STATIC_LIBRARY}"
                                                    INTERFACE_INCLUDE_DIRECTORIES "${terminfo_INCLUDE_DIR}")
endif()
mark_as_advanced(terminfo_LIBRARY terminfo_STATIC_LIBRARY terminfo_INCLUDE_DIR)
