# Compiling resource scripts into resource modules at build time (the rescomp tool of platform/resources).

# qv_add_resource_module(<target> SCRIPT <file> OUTPUT <file name> [DIRECTORY <dir>] [DEPENDS <file>...])
# Runs rescomp on SCRIPT and writes DIRECTORY/OUTPUT (DIRECTORY defaults to ${CMAKE_BINARY_DIR}/resources).
# DEPENDS names the files the script reads (bitmaps), relative to the current source directory, so
# that changing them rebuilds the module. The target's property QV_RESOURCE_MODULE holds the output
# path, e.g. for $<TARGET_PROPERTY:<target>,QV_RESOURCE_MODULE>.
function(qv_add_resource_module target)
  cmake_parse_arguments(ARG "" "SCRIPT;OUTPUT;DIRECTORY" "DEPENDS" ${ARGN})
  if(NOT ARG_SCRIPT OR NOT ARG_OUTPUT)
    message(FATAL_ERROR "qv_add_resource_module(${target}): SCRIPT and OUTPUT are required")
  endif()
  if(NOT ARG_DIRECTORY)
    set(ARG_DIRECTORY ${CMAKE_BINARY_DIR}/resources)
  endif()
  cmake_path(ABSOLUTE_PATH ARG_SCRIPT BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE script)
  set(depends)
  foreach(dep IN LISTS ARG_DEPENDS)
    cmake_path(ABSOLUTE_PATH dep BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE dep_path)
    list(APPEND depends ${dep_path})
  endforeach()
  set(output ${ARG_DIRECTORY}/${ARG_OUTPUT})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_DIRECTORY}
    COMMAND rescomp ${script} -o ${output}
    DEPENDS rescomp ${script} ${depends}
    COMMENT "Compiling resource module ${ARG_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
  set_target_properties(${target} PROPERTIES QV_RESOURCE_MODULE ${output})
endfunction()
