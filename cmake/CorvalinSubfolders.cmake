# Adds every direct subfolder of the calling folder that has a CMakeLists.txt, in name
# order, except the names given. Tests, benchmarks and tools keep one folder per area.
function(corvalin_add_subfolders)
  file(GLOB _children RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT _children)
  foreach(_child ${_children})
    if(NOT _child IN_LIST ARGN AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt")
      add_subdirectory(${_child})
    endif()
  endforeach()
endfunction()
