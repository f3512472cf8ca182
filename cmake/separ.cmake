# separ_module(NAME SOURCES ... DEPS ...): one static library per module, included from the
# repository root so that headers read as "engine/core/object.hpp".
function(separ_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${M_DEPS})
endfunction()

# separ_test(NAME SOURCES ... DEPS ...): a GoogleTest binary registered with CTest.
function(separ_test name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  # Several people build one work tree at once; a developer build may skip a test whose files
  # are still being written. CI never sets this.
  if(SEPAR_TOLERATE_MISSING)
    foreach(src ${T_SOURCES})
      if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${src})
        message(WARNING "skipping ${name}: ${src} does not exist yet")
        return()
      endif()
    endforeach()
  endif()
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/test_home.cpp)
  target_compile_definitions(${name} PRIVATE SEPAR_TEST_BINARY_DIR="${PROJECT_BINARY_DIR}")
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    # One variable per property: test discovery splits a list value at its semicolons.
    PROPERTIES ENVIRONMENT "SEPAR_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
               ENVIRONMENT_MODIFICATION "SEPAR_BINARY_DIR=set:${PROJECT_BINARY_DIR}")
endfunction()

# separ_benchmark(NAME SOURCES ... DEPS ... [SMOKE_ARGS ...]): a Google Benchmark binary; CI
# runs a short smoke, with SMOKE_ARGS added (a filter that leaves out what only a hand run needs).
function(separ_benchmark name)
  if(NOT SEPAR_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;DEPS;SMOKE_ARGS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_DEPS} benchmark::benchmark)
  if(SEPAR_TESTS)
    add_test(NAME ${name}_smoke COMMAND ${name} --benchmark_min_time=0.01 ${B_SMOKE_ARGS})
  endif()
endfunction()

macro(separ_add_subdirs layer)
  foreach(m ${ARGN})
    if(EXISTS ${PROJECT_SOURCE_DIR}/${layer}/${m}/CMakeLists.txt)
      add_subdirectory(${layer}/${m})
    endif()
  endforeach()
endmacro()
