# What every target of ours gets, each by a call of delve_target_defaults:
# - the warnings, as errors, for its own sources only (PRIVATE: a target
#   that links ours, ours or anyone's, keeps its own warning flags);
# - the sanitizers when DELVE_SANITIZE is on (PUBLIC: everything linked into
#   one executable must be instrumented alike, so they travel with the link).
function(delve_target_defaults target)
  target_link_libraries(${target} PRIVATE delve_warnings PUBLIC delve_sanitizers)
endfunction()

# Fails the configuration when a target of ours misses delve_target_defaults,
# or passes the warnings on to what links it. Call once, after every target.
function(delve_check_target_defaults)
  _delve_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT "delve_warnings" IN_LIST links)
      message(FATAL_ERROR "${target} has no warnings: add delve_target_defaults(${target})")
    endif()
    get_target_property(passed_on ${target} INTERFACE_LINK_LIBRARIES)
    if("delve_warnings" IN_LIST passed_on)
      message(FATAL_ERROR "${target} passes its warnings on: link delve_warnings PRIVATE")
    endif()
  endforeach()
endfunction()

function(_delve_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    _delve_targets_below(${subdir} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()
