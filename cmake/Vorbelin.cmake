# The target that owns the standard prelude every library reuses.
if(NOT TARGET vorbelin_prelude)
  add_library(vorbelin_prelude OBJECT ${PROJECT_SOURCE_DIR}/cmake/Prelude.cpp)
  target_precompile_headers(vorbelin_prelude PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/StdPrelude.h>)
endif()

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
  if(A_SOURCES)
    # One precompiled standard prelude serves every library (they share their flags).
    if(TARGET vorbelin_prelude)
      target_precompile_headers(vorbelin_${A_NAME} REUSE_FROM vorbelin_prelude)
    endif()
  endif()
endfunction()

# vorbelin_test(NAME <area>_<topic> SOURCES ... DEPS ... [DEFINITIONS ...]
#               [TIMEOUT <seconds>] [ENVIRONMENT <var>=<value> ...] [UNSET <var> ...])
# Adds a topic's GoogleTest sources to its area's one test program, test_<area>: linking
# sanitized programs costs far more than compiling tests, so an area links once. The
# topic runs as one ctest entry, test_<area>_<topic>: one process that runs its suites
# (read from its sources). TIMEOUT gives that entry its own limit (and starts it first);
# ENVIRONMENT and UNSET set up the process for switches read once per process. A source
# may belong to two topics, to run its suites both ways.
function(vorbelin_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;DEPS;DEFINITIONS;ENVIRONMENT;UNSET" ${ARGN})
  string(REGEX MATCH "^[a-z0-9]+" area "${T_NAME}")
  set(sources)
  foreach(src IN LISTS T_SOURCES)
    get_filename_component(src "${src}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND sources "${src}")
  endforeach()
  vorbelin_test_suites(suites ${sources})
  # A topic's own sources compile as one unit: most of a test file's cost is parsing and
  # instantiating the headers it shares with the other files of its topic.
  foreach(src IN LISTS sources)
    if(NOT src MATCHES "/tests/support/")
      set_property(GLOBAL APPEND PROPERTY VORBELIN_TEST_UNITY_GROUPS "${src}|${T_NAME}")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY VORBELIN_TEST_AREAS ${area})
  set_property(GLOBAL APPEND PROPERTY VORBELIN_TEST_${area}_SOURCES ${sources})
  set_property(GLOBAL APPEND PROPERTY VORBELIN_TEST_${area}_DEPS ${T_DEPS})
  set_property(GLOBAL APPEND PROPERTY VORBELIN_TEST_${area}_DEFINITIONS ${T_DEFINITIONS})
  if((T_TIMEOUT OR T_ENVIRONMENT OR T_UNSET) AND NOT suites)
    message(FATAL_ERROR "${T_NAME}: has process settings but no test suite was found in its sources")
  endif()
  set(unset)
  foreach(var IN LISTS T_UNSET)
    list(APPEND unset "${var}=unset:")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY VORBELIN_TEST_${area}_TOPICS ${T_NAME})
  set_property(GLOBAL PROPERTY VORBELIN_TEST_${T_NAME}_SUITES ${suites})
  set_property(GLOBAL PROPERTY VORBELIN_TEST_${T_NAME}_TIMEOUT ${T_TIMEOUT})
  set_property(GLOBAL PROPERTY VORBELIN_TEST_${T_NAME}_ENVIRONMENT ${T_ENVIRONMENT})
  set_property(GLOBAL PROPERTY VORBELIN_TEST_${T_NAME}_UNSET ${unset})
  set_property(GLOBAL APPEND PROPERTY VORBELIN_TEST_${area}_ALL_SUITES ${suites})
endfunction()

# The GoogleTest suites the sources define (read from their TEST lines).
function(vorbelin_test_suites out)
  set(suites)
  foreach(src IN LISTS ARGN)
    file(STRINGS "${src}" lines REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*[A-Z_]+\\([ \t]*([A-Za-z0-9_]+).*" "\\1" suite "${line}")
      list(APPEND suites ${suite})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  set(${out} "${suites}" PARENT_SCOPE)
endfunction()

# The filter of GoogleTest names that selects the given suites, plain, typed or
# instantiated from a pattern.
function(vorbelin_suite_filter out)
  set(patterns)
  foreach(suite IN LISTS ARGN)
    list(APPEND patterns "${suite}.*" "*/${suite}.*" "${suite}/*")
  endforeach()
  list(JOIN patterns ":" filter)
  set(${out} "${filter}" PARENT_SCOPE)
endfunction()

# Makes test_<area> for every area that vorbelin_test gave sources, with its ctest entries.
option(VORBELIN_TEST_UNITY "Compile each test topic's sources as one unit" ON)
function(vorbelin_test_programs)
  get_property(areas GLOBAL PROPERTY VORBELIN_TEST_AREAS)
  list(REMOVE_DUPLICATES areas)
  get_property(unity GLOBAL PROPERTY VORBELIN_TEST_UNITY_GROUPS)
  foreach(entry IN LISTS unity)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 src)
    list(GET fields 1 group)
    set_source_files_properties(${src} PROPERTIES UNITY_GROUP ${group})
  endforeach()
  foreach(area IN LISTS areas)
    get_property(sources GLOBAL PROPERTY VORBELIN_TEST_${area}_SOURCES)
    get_property(deps GLOBAL PROPERTY VORBELIN_TEST_${area}_DEPS)
    get_property(definitions GLOBAL PROPERTY VORBELIN_TEST_${area}_DEFINITIONS)
    # Shared support sources (the GL context, scene builders) are named by several topics.
    list(REMOVE_DUPLICATES sources)
    list(REMOVE_DUPLICATES deps)
    set(program test_${area})
    add_executable(${program} ${sources} ${PROJECT_SOURCE_DIR}/tests/support/fixtures/CollectAtExit.cpp)
    # vorbelin_base: every program collects the managed heap after its last test.
    target_link_libraries(${program} PRIVATE ${deps} vorbelin_base GTest::gtest GTest::gtest_main)
    target_include_directories(${program} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${program} PRIVATE ${definitions})
    target_precompile_headers(${program} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/TestPrelude.h)
    # Test sources are mostly assertion macros: optimising them costs more build
    # time than it saves at run time, while the code under test keeps its flags.
    target_compile_options(${program} PRIVATE $<$<CONFIG:Debug>:-O0>)
    # The checks on every member call's object (null, alignment, dynamic type) nearly
    # double the compile time of assertion-heavy sources; the code under test keeps them.
    if(VORBELIN_SANITIZE)
      target_compile_options(${program} PRIVATE -fno-sanitize=vptr,alignment,null)
    endif()
    set_target_properties(${program} PROPERTIES UNITY_BUILD ${VORBELIN_TEST_UNITY} UNITY_BUILD_MODE GROUP)
    set(environment "VORBELIN_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
        "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp")
    set(run_topic ${PROJECT_SOURCE_DIR}/tests/support/run-topic.sh)

    # Each topic runs in a process of its own, as its suites: topics share no process
    # state (a GL context made by one, a switch another expects unset), while the
    # cases of a topic share theirs.
    get_property(topics GLOBAL PROPERTY VORBELIN_TEST_${area}_TOPICS)
    foreach(name IN LISTS topics)
      get_property(suites GLOBAL PROPERTY VORBELIN_TEST_${name}_SUITES)
      if(NOT suites)
        continue()
      endif()
      get_property(timeout GLOBAL PROPERTY VORBELIN_TEST_${name}_TIMEOUT)
      get_property(extra GLOBAL PROPERTY VORBELIN_TEST_${name}_ENVIRONMENT)
      get_property(unset GLOBAL PROPERTY VORBELIN_TEST_${name}_UNSET)
      vorbelin_suite_filter(filter ${suites})
      add_test(NAME test_${name} COMMAND bash ${run_topic} $<TARGET_FILE:${program}> --gtest_filter=${filter})
      set_tests_properties(test_${name} PROPERTIES LABELS ${area} ENVIRONMENT "${environment};${extra}")
      if(unset)
        set_tests_properties(test_${name} PROPERTIES ENVIRONMENT_MODIFICATION "${unset}")
      endif()
      if(timeout)
        set_tests_properties(test_${name} PROPERTIES TIMEOUT ${timeout})
        if(timeout GREATER 120)
          set_tests_properties(test_${name} PROPERTIES COST 1000)  # long runs start first
        endif()
      endif()
    endforeach()

    # Whatever the suite reading missed (a suite made by a macro of the topic's own) still
    # runs, in one more process; it is usually empty.
    get_property(all_suites GLOBAL PROPERTY VORBELIN_TEST_${area}_ALL_SUITES)
    list(REMOVE_DUPLICATES all_suites)
    vorbelin_suite_filter(filter ${all_suites})
    add_test(NAME ${program}_rest COMMAND bash ${run_topic} $<TARGET_FILE:${program}> --gtest_filter=-${filter})
    set_tests_properties(${program}_rest PROPERTIES LABELS ${area} ENVIRONMENT "${environment}")
  endforeach()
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
