# Third-party libraries, all from Debian's packages.

find_package(Threads REQUIRED)

# nlohmann-json is header-only. The cross compiler does not search
# /usr/include (it must not: the Linux C headers live there), so for the
# Windows build expose only the nlohmann directory through a private include
# root in the build tree.
find_package(nlohmann_json 3 QUIET)
if(NOT TARGET nlohmann_json::nlohmann_json)
  find_file(NLOHMANN_JSON_HEADER nlohmann/json.hpp
            PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  get_filename_component(_nlohmann_dir ${NLOHMANN_JSON_HEADER} DIRECTORY)
  set(_json_root ${CMAKE_BINARY_DIR}/third_party/include)
  file(MAKE_DIRECTORY ${_json_root})
  file(CREATE_LINK ${_nlohmann_dir} ${_json_root}/nlohmann SYMBOLIC)
  add_library(nlohmann_json INTERFACE)
  target_include_directories(nlohmann_json SYSTEM INTERFACE ${_json_root})
  add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)
endif()

# GoogleTest, for the project's own tests only: the installed package
# natively; for the cross build, compiled from the sources Debian ships.
if(HANDOFF_BUILD_TESTS)
  if(CMAKE_CROSSCOMPILING)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/third_party/googletest EXCLUDE_FROM_ALL SYSTEM)
    # Its CMake project defines the GTest:: aliases itself.
  else()
    find_package(GTest REQUIRED)
  endif()
  include(GoogleTest)
endif()

# Terminal capability lookup for colour output (POSIX only; Windows draws
# colours through the console).
if(NOT WIN32)
  list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
  find_package(terminfo REQUIRED)
endif()
