# Checks that a page names only tests that exist: every `program_test` is a
# program that tests/ builds (crg_add_test), and every `Suite.Name` (with an
# instantiation's prefix "Cases/" or its parameter "/Title", or "*") is a test
# of tests/ (TEST, TEST_F, TEST_P). Names cut short with "…" are not checked.
#
#   cmake -DSOURCE_DIR=<the tree> -DPAGE=<page> -P check_test_names.cmake
cmake_minimum_required(VERSION 3.25)

file(READ "${PAGE}" page)
# Every line of `files` that matches `line_regex`, as `name_regex` (two
# groups: joined by "." when the second one is given) makes its name.
function(names_in out line_regex name_regex)
  set(names "")
  foreach(file ${ARGN})
    file(STRINGS "${file}" lines REGEX "${line_regex}")
    foreach(line ${lines})
      if(line MATCHES "${name_regex}")
        if(CMAKE_MATCH_2)
          list(APPEND names "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}")
        else()
          list(APPEND names "${CMAKE_MATCH_1}")
        endif()
      endif()
    endforeach()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources "${SOURCE_DIR}/tests/*.cpp")
file(GLOB_RECURSE lists "${SOURCE_DIR}/tests/*CMakeLists.txt")
names_in(tests "^TEST(_F|_P)?\\(" "^TEST[_FP]*\\(([A-Za-z0-9_]+), *([A-Za-z0-9_]+)" ${sources})
names_in(programs "crg_add_test\\(" "crg_add_test\\(([A-Za-z0-9_]+)" ${lists})

set(missing 0)
string(REGEX MATCHALL "`[A-Za-z0-9_]+_test`" named_programs "${page}")
list(REMOVE_DUPLICATES named_programs)
foreach(named ${named_programs})
  string(REPLACE "`" "" name "${named}")
  # The fuzz targets' replay programs are made by a loop.
  if(NOT name IN_LIST programs AND NOT name MATCHES "^fuzz_")
    message("${PAGE}: names the test program ${name}, which tests/ does not build")
    math(EXPR missing "${missing} + 1")
  endif()
endforeach()
string(REGEX MATCHALL "`([A-Za-z0-9_]+/)?[A-Za-z0-9_]+Test\\.[A-Za-z0-9_]+(/[A-Za-z0-9_*]+)?`" named_tests
       "${page}")
list(REMOVE_DUPLICATES named_tests)
foreach(named ${named_tests})
  string(REGEX REPLACE "`(([A-Za-z0-9_]+)/)?([A-Za-z0-9_]+Test\\.[A-Za-z0-9_]+).*" "\\3" name
         "${named}")
  if(NOT name IN_LIST tests)
    message("${PAGE}: names the test ${name}, which tests/ does not have")
    math(EXPR missing "${missing} + 1")
  endif()
endforeach()
list(LENGTH named_tests checked)
if(missing GREATER 0)
  message(FATAL_ERROR "check_test_names: ${missing} names of tests or programs that do not exist")
endif()
message("check_test_names: ${checked} tests named, every one exists")
