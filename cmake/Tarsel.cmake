# Shared settings for the project's own targets.
function(tarsel_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wno-missing-field-initializers
                         -Werror=switch
                         # g++ 12 reports false overlaps inside std::string at -O2 (GCC bug 105329)
                         $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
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
  if(TARSEL_TSAN AND NOT name IN_LIST TARSEL_THREADED_TESTS)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  tarsel_defaults(${name})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(TARSEL_TSAN)
    add_dependencies(threaded_tests ${name})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "TARSEL_BIN_DIR=${CMAKE_BINARY_DIR}/bin" TIMEOUT 120)
endfunction()

# ---- libFuzzer targets ----
# With TARSEL_FUZZ=ON and clang, every target of the tree gets coverage instrumentation and the
# sanitizers, and tarsel_fuzzer() builds fuzz targets; otherwise tarsel_fuzzer() does nothing.
option(TARSEL_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(TARSEL_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(TARSEL_FUZZING ON)
  file(REMOVE ${CMAKE_BINARY_DIR}/fuzzers.txt)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(TARSEL_FUZZ)
  message(WARNING "TARSEL_FUZZ needs clang; no fuzz targets are built")
endif()

# Writes <build>/fuzzers.txt: one line per fuzz target, "name<TAB>binary<TAB>corpus folder".
function(_tarsel_write_fuzzer_list)
  get_property(lines GLOBAL PROPERTY TARSEL_FUZZER_LINES)
  list(JOIN lines "\n" text)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzzers.txt CONTENT "${text}\n")
endfunction()

# tarsel_fuzzer(name SOURCES ... DEPS ... [CORPUS dir]): a libFuzzer binary whose sources define
# LLVMFuzzerTestOneInput. Its seed corpus defaults to tests/fuzz/corpus/<name>. Every fuzz
# target is part of the custom target `fuzzers` and listed in <build>/fuzzers.txt for
# scripts/fuzz-smoke.
function(tarsel_fuzzer name)
  cmake_parse_arguments(A "" "CORPUS" "SOURCES;DEPS" ${ARGN})
  if(NOT TARSEL_FUZZING)
    return()
  endif()
  if(NOT A_CORPUS)
    set(A_CORPUS ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name})
  endif()
  add_executable(${name} ${A_SOURCES})
  tarsel_defaults(${name})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  if(NOT TARGET fuzzers)
    add_custom_target(fuzzers)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _tarsel_write_fuzzer_list)
  endif()
  add_dependencies(fuzzers ${name})
  set_property(GLOBAL APPEND PROPERTY TARSEL_FUZZER_LINES
               "${name}\t$<TARGET_FILE:${name}>\t${A_CORPUS}")
endfunction()
