# vorbelin_area(NAME <area> SOURCES ... [DEPS ...])
# One static library per area, vorbelin_<area>. Includes are written from the
# repository root ("base/gc/GcHeap.h"), so every area exposes the root.
function(vorbelin_area)
  cmake_parse_arguments(A "" "NAME" "SOURCES;DEPS" ${ARGN})
  if(A_SOURCES)
    add_library(vorbelin_${A_NAME} STATIC ${A_SOURCES})
    set(scope PUBLIC)
  else()
    add_library(vorbelin_${A_NAME} INTERFACE)  # headers only, so far
    set(scope INTERFACE)
  endif()
  target_include_directories(vorbelin_${A_NAME} ${scope} ${PROJECT_SOURCE_DIR})
  target_link_libraries(vorbelin_${A_NAME} ${scope} ${A_DEPS} Threads::Threads)
endfunction()

# vorbelin_test(NAME <name> SOURCES ... DEPS ... [TIMEOUT <seconds>])
# A GoogleTest program; its cases are listed to ctest when the tests run. TIMEOUT bounds
# each case, so a case that never returns fails the run instead of stalling it.
function(vorbelin_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;DEPS" ${ARGN})
  set(limit)
  if(T_TIMEOUT)
    set(limit TIMEOUT ${T_TIMEOUT})
  endif()
  add_executable(test_${T_NAME} ${T_SOURCES})
  target_link_libraries(test_${T_NAME} PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main)
  target_include_directories(test_${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  # Test sources are mostly assertion macros: optimising them costs more build
  # time than it saves at run time, while the code under test keeps its flags.
  target_compile_options(test_${T_NAME} PRIVATE $<$<CONFIG:Debug>:-O0>)
  gtest_discover_tests(test_${T_NAME}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "VORBELIN_SOURCE_DIR=${PROJECT_SOURCE_DIR}" ${limit})
endfunction()

# vorbelin_bench(NAME <name> SOURCES ... DEPS ...)
function(vorbelin_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${B_NAME} ${B_SOURCES})
  target_link_libraries(bench_${B_NAME} PRIVATE ${B_DEPS} benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(bench_${B_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

# vorbelin_fuzz(NAME <name> SOURCES ... DEPS ...)
function(vorbelin_fuzz)
  cmake_parse_arguments(F "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(fuzz_${F_NAME} ${F_SOURCES})
  target_link_libraries(fuzz_${F_NAME} PRIVATE ${F_DEPS})
  target_link_options(fuzz_${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_include_directories(fuzz_${F_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()
