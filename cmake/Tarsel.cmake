# Shared settings for the project's own targets.
function(tarsel_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wno-missing-field-initializers
                         -Werror=switch
                         # g++ 12 reports false overlaps inside std::string at -O2 (GCC bug 105329)
                         -Wno-restrict)
  if(TARSEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# tarsel_library(name SOURCES ... DEPS ...)
function(tarsel_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  tarsel_defaults(${name})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# tarsel_program(name SOURCES ... DEPS ...)
function(tarsel_program name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  tarsel_defaults(${name})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
endfunction()

# tarsel_test(name SOURCES ... DEPS ...): one GoogleTest binary, each test its own CTest case.
function(tarsel_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT TARSEL_TESTS)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  tarsel_defaults(${name})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "TARSEL_BIN_DIR=${CMAKE_BINARY_DIR}/bin" TIMEOUT 120)
endfunction()
