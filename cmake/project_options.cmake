# Compiler settings shared by every target of the project.

add_compile_options(-Wall -Wextra)
if(HANDOFF_WERROR)
  add_compile_options(-Werror)
endif()

# Source positions in failure reports must be relative to the project root,
# so strip the checkout's absolute prefix from __FILE__ and friends.
add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=")

if(HANDOFF_SANITIZE)
  add_compile_options(-fsanitize=${HANDOFF_SANITIZE} -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${HANDOFF_SANITIZE})
endif()

if(WIN32)
  # Wide-character Win32 APIs everywhere; Windows 7+ for the handle-list
  # attribute of CreateProcess.
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
endif()

# Picks the POSIX or Windows implementation of a platform concern.
function(platform_source out name)
  if(WIN32)
    set(${out} ${name}.windows.cpp PARENT_SCOPE)
  else()
    set(${out} ${name}.posix.cpp PARENT_SCOPE)
  endif()
endfunction()

# The sources of a directory for this platform: every .cpp except the other
# platform's implementations (<name>.posix.cpp / <name>.windows.cpp).
function(platform_sources_in out dir)
  file(GLOB all CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(WIN32)
    list(FILTER all EXCLUDE REGEX "\\.posix\\.cpp$")
  else()
    list(FILTER all EXCLUDE REGEX "\\.windows\\.cpp$")
  endif()
  set(${out} ${all} PARENT_SCOPE)
endfunction()
