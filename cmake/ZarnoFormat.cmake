# clang-format over every C and C++ file git knows (templates such as *.cpp.in aside, which
# are not C++ until configured). A script, run as
#   cmake -DMODE=fix -P cmake/ZarnoFormat.cmake     rewrites the files
#   cmake -DMODE=check -P cmake/ZarnoFormat.cmake   fails, naming them, when any differs
# by the format and format-check targets and by scripts/run-tests before it builds.
# CLANG_FORMAT may name the program; by default it is found on PATH.
cmake_minimum_required(VERSION 3.25)
get_filename_component(top ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
if(NOT CLANG_FORMAT)
  find_program(CLANG_FORMAT clang-format REQUIRED)
endif()

execute_process(COMMAND git ls-files -- *.c *.h *.cc *.cpp *.hpp
  WORKING_DIRECTORY ${top} OUTPUT_VARIABLE listed RESULT_VARIABLE listed_status)
if(NOT listed_status EQUAL 0)
  message(FATAL_ERROR "git ls-files failed in ${top}")
endif()
string(REPLACE "\n" ";" files "${listed}")
list(FILTER files EXCLUDE REGEX "^$")

if(MODE STREQUAL "fix")
  set(arguments -i)
elseif(MODE STREQUAL "check")
  set(arguments --dry-run -Werror)
else()
  message(FATAL_ERROR "MODE must be fix or check")
endif()
list(LENGTH files count)
execute_process(COMMAND ${CLANG_FORMAT} ${arguments} ${files}
  WORKING_DIRECTORY ${top} RESULT_VARIABLE format_status)
if(NOT format_status EQUAL 0)
  message(FATAL_ERROR "clang-format: files differ from .clang-format (fix: cmake --build <build> --target format)")
endif()
message(STATUS "clang-format ${MODE}: ${count} files")
