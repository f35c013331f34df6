# The executables link the C++ runtime statically: loading and relocating the
# shared libstdc++ costs about a million instructions at every start, more
# than a whole game. The C library stays shared.
add_library(delve_lean_linking INTERFACE)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT DELVE_SANITIZE AND NOT DELVE_TSAN AND NOT WIN32)
  target_link_options(delve_lean_linking INTERFACE -static-libstdc++ -static-libgcc -Wl,--as-needed)
endif()
