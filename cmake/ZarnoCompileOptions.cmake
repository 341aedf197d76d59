# Project-wide warning and sanitizer flags, applied to every target through zarno::options.
add_library(zarno_options INTERFACE)
add_library(zarno::options ALIAS zarno_options)
target_compile_options(zarno_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
  -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wformat=2
  -finput-charset=UTF-8 -fexec-charset=UTF-8)
if(ZARNO_WERROR)
  target_compile_options(zarno_options INTERFACE -Werror)
endif()
if(ZARNO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# zarno_add_library(<name> ALIAS <alias> SOURCES ... PUBLIC_LIBS ... PRIVATE_LIBS ...)
# A static library of one folder, linked by others as zarno::<alias>, and only so.
function(zarno_add_library name)
  cmake_parse_arguments(ARG "" "ALIAS" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE zarno::options ${ARG_PRIVATE_LIBS})
  add_library(zarno::${ARG_ALIAS} ALIAS ${name})
endfunction()

# zarno_add_test(<name> SOURCES ... LIBS ... [ENVIRONMENT k=v ...] [LABELS label ...])
# A GoogleTest executable whose cases CTest discovers when the tests run. Its cases carry the
# CTest labels of its kind (`ctest -L gui`): e2e for tests/e2e, gui for a program that links Qt
# (or a Qt library of ours),
# unit otherwise; wine for every test of a cross-built Windows tree (it runs under Wine); LABELS
# adds more (slow for a program that takes more than a few seconds).
function(zarno_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENVIRONMENT;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE zarno::options ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
  zarno_test_labels(labels LIBS ${ARG_LIBS} LABELS ${ARG_LABELS})
  # The environment and the labels go on in a file of their own, included after the discovered
  # tests: a list property passed through gtest_discover_tests' PROPERTIES would keep only its
  # first entry.
  # The records of the runs a test makes go to the build tree, never to the user's folder.
  set(environment QT_QPA_PLATFORM=offscreen NO_PROXY=127.0.0.1,localhost
    no_proxy=127.0.0.1,localhost XDG_STATE_HOME=${CMAKE_BINARY_DIR}/test-state ${ARG_ENVIRONMENT})
  set(environment_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  file(WRITE ${environment_file}
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT \"${environment}\" LABELS \"${labels}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${environment_file})
endfunction()

# zarno_test_labels(<variable> [LIBS ...] [LABELS ...]): the labels of a test defined in the current
# folder, by the rule of zarno_add_test; for the tests a folder adds with add_test.
function(zarno_test_labels variable)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(folder MATCHES "^tests/e2e")
    set(labels e2e)
  elseif(ARG_LIBS MATCHES "Qt6::|zarno::(wizard|app|select_form|screenshots)")
    set(labels gui)
  else()
    set(labels unit)
  endif()
  if(WIN32 AND CMAKE_CROSSCOMPILING)
    list(APPEND labels wine)
  endif()
  list(APPEND labels ${ARG_LABELS})
  set(${variable} ${labels} PARENT_SCOPE)
endfunction()

# The libFuzzer build: coverage instrumentation and the sanitizers for the libraries under test
# (so the fuzzer sees their branches) and, linked, for the fuzz targets themselves.
set(ZARNO_FUZZ_INSTRUMENTATION -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)

# zarno_instrument_for_fuzzing(<zarno::library>...)
function(zarno_instrument_for_fuzzing)
  foreach(library ${ARGN})
    get_target_property(target ${library} ALIASED_TARGET)
    target_compile_options(${target} PRIVATE ${ZARNO_FUZZ_INSTRUMENTATION})
  endforeach()
endfunction()

# zarno_add_fuzzer(<name> <source> <libraries...>)
function(zarno_add_fuzzer name source)
  add_executable(${name} ${source})
  target_compile_options(${name} PRIVATE ${ZARNO_FUZZ_INSTRUMENTATION})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE zarno::options ${ARGN})
endfunction()
