# A registry made from a folder: every NAME.cpp in FOLDER defines
# `const TYPE& NAME_SUFFIX()`, and TEMPLATE becomes OUTPUT with
# @DELVE_DECLARATIONS@ and @DELVE_ENTRIES@ listing them all, so adding an
# entry is adding its file. The files found are left in SOURCES_VAR.
function(delve_registry FOLDER TYPE SUFFIX TEMPLATE OUTPUT SOURCES_VAR)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${FOLDER}/*.cpp)
  set(DELVE_DECLARATIONS "")
  set(DELVE_ENTRIES "")
  foreach(source IN LISTS sources)
    get_filename_component(name ${source} NAME_WE)
    string(APPEND DELVE_DECLARATIONS "const ${TYPE}& ${name}_${SUFFIX}();\n")
    string(APPEND DELVE_ENTRIES "    &${name}_${SUFFIX}(),\n")
  endforeach()
  configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
  set(${SOURCES_VAR} ${sources} PARENT_SCOPE)
endfunction()
