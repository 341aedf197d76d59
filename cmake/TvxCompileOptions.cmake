# Project-wide warning and sanitizer flags, applied to every target through tvx_options.
add_library(tvx_options INTERFACE)
target_compile_options(tvx_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
  -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wformat=2
  -finput-charset=UTF-8 -fexec-charset=UTF-8)
if(TVX_WERROR)
  target_compile_options(tvx_options INTERFACE -Werror)
endif()
if(TVX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# tvx_add_library(<name> <alias> SOURCES ... PUBLIC_LIBS ... PRIVATE_LIBS ...)
function(tvx_add_library name)
  cmake_parse_arguments(ARG "" "ALIAS" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE tvx_options ${ARG_PRIVATE_LIBS})
  if(ARG_ALIAS)
    add_library(zarno::${ARG_ALIAS} ALIAS ${name})
  endif()
endfunction()

# tvx_add_test(<name> SOURCES ... LIBS ... [ENVIRONMENT k=v ...])
# A GoogleTest executable whose cases CTest discovers when the tests run.
function(tvx_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE tvx_options ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
  # The environment goes on in a file of its own, included after the discovered tests: a list
  # property passed through gtest_discover_tests' PROPERTIES would keep only its first entry.
  set(environment QT_QPA_PLATFORM=offscreen NO_PROXY=127.0.0.1,localhost
    no_proxy=127.0.0.1,localhost ${ARG_ENVIRONMENT})
  set(environment_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  file(WRITE ${environment_file}
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT \"${environment}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${environment_file})
endfunction()
