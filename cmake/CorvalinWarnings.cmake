# Warnings for our own targets (not for third-party headers).
function(corvalin_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
endfunction()
