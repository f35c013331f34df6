# AddressSanitizer and UndefinedBehaviorSanitizer for every target that links
# delve_sanitizers, when DELVE_SANITIZE is on. Any report fails the run.
add_library(delve_sanitizers INTERFACE)
if(DELVE_SANITIZE)
  set(_flags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(delve_sanitizers INTERFACE ${_flags})
  target_link_options(delve_sanitizers INTERFACE ${_flags})
endif()
# ThreadSanitizer, for the lab's threaded commands (preset tsan); it cannot
# be combined with AddressSanitizer.
if(DELVE_TSAN)
  if(DELVE_SANITIZE)
    message(FATAL_ERROR "DELVE_TSAN and DELVE_SANITIZE cannot be on together")
  endif()
  set(_flags -fsanitize=thread -fno-omit-frame-pointer)
  target_compile_options(delve_sanitizers INTERFACE ${_flags})
  target_link_options(delve_sanitizers INTERFACE ${_flags})
endif()
