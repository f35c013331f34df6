# Warnings for our own code, as errors. Each flag says what it catches.
add_library(delve_warnings INTERFACE)
if(MSVC)
  target_compile_options(delve_warnings INTERFACE /W4 /WX)
else()
  target_compile_options(delve_warnings INTERFACE
    -Wall -Wextra -Wpedantic         # the common faults
    -Wshadow                          # a name hiding another
    -Wconversion -Wsign-conversion    # silent narrowing and sign changes
    -Wold-style-cast                  # casts that hide what they do
    -Wnon-virtual-dtor                # leaks through a base pointer
    -Wcast-align                      # misaligned access
    -Wnull-dereference                # provable null use
    -Wdouble-promotion                # float quietly widened
    -Wformat=2                        # printf mistakes
    -Wimplicit-fallthrough            # a missing break
    -Werror)
endif()
