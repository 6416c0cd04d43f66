# The one place the program's version text comes from: the debug-log header and
# `corvalin --version` both read CORVALIN_VERSION_TEXT from the generated header.
set(CORVALIN_VERSION_TEXT "Corvalin ${PROJECT_VERSION}")
configure_file("${CMAKE_SOURCE_DIR}/cmake/version.h.in" "${CMAKE_BINARY_DIR}/generated/corvalin/version.h" @ONLY)
add_library(corvalin_version INTERFACE)
target_include_directories(corvalin_version INTERFACE "${CMAKE_BINARY_DIR}/generated")
