# AddressSanitizer and UndefinedBehaviorSanitizer for every target that links
# delve_sanitizers, when DELVE_SANITIZE is on. Any report fails the run.
add_library(delve_sanitizers INTERFACE)
if(DELVE_SANITIZE)
  set(_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(delve_sanitizers INTERFACE ${_flags})
  target_link_options(delve_sanitizers INTERFACE ${_flags})
endif()
# The fuzzing build also gives libFuzzer its coverage of every target.
if(DELVE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "DELVE_FUZZ needs clang: cmake --preset fuzz")
  endif()
  target_compile_options(delve_sanitizers INTERFACE -fsanitize=fuzzer-no-link)
endif()
