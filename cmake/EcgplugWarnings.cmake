# Warnings are errors for the project's own targets (not for GoogleTest's).
function(ecgplug_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                         -Wsign-conversion -Wcast-align -Wnull-dereference -Werror)
endfunction()

# Tests build small structures with partial initialisers, and g++ 12 reports
# false positives for std::string and std::vector inlined at -O3 (restrict,
# array-bounds, stringop-overflow and -overread); the library itself keeps every warning.
# Test code is built at -O1: it compiles several times faster, and the library
# code it calls keeps the build's own optimisation. At -O1 g++'s flow analysis
# also reports null dereferences inside nlohmann-json that cannot happen.
function(ecgplug_test_warnings target)
  ecgplug_warnings(${target})
  target_compile_options(${target} PRIVATE -O1 -Wno-null-dereference -Wno-missing-field-initializers -Wno-restrict
                         -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
endfunction()
