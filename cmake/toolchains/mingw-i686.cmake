# Cross-compiles for 32-bit Windows with Debian's mingw-w64 (posix threads) against the
# dependencies scripts/windows/build-deps puts into the cache; programs and tests run under Wine.
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-i686.cmake ...
#
# The dependency prefixes come from ZARNO_WINDOWS_PREFIXES when given, else from the list
# build-deps publishes in the cache (deps.cmake), or the list ZARNO_WINDOWS_DEPS_LIST names (the
# presets take it from the environment variable of that name, which scripts/build sets).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(ZARNO_MINGW_TRIPLET i686-w64-mingw32)

set(CMAKE_C_COMPILER ${ZARNO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZARNO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZARNO_MINGW_TRIPLET}-windres)

# The cache folder, as scripts/windows/common.sh names it.
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(ZARNO_WINDOWS_CACHE $ENV{XDG_CACHE_HOME}/zarno-onboarding/windows)
else()
  set(ZARNO_WINDOWS_CACHE $ENV{HOME}/.cache/zarno-onboarding/windows)
endif()
# TVX_WINDOWS_PREFIXES, the older name, is read as well.
if(NOT DEFINED ZARNO_WINDOWS_PREFIXES AND DEFINED TVX_WINDOWS_PREFIXES)
  set(ZARNO_WINDOWS_PREFIXES ${TVX_WINDOWS_PREFIXES})
endif()
# The checks' projects (try_compile) get the same prefixes.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZARNO_WINDOWS_PREFIXES)
get_property(in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT DEFINED ZARNO_WINDOWS_PREFIXES AND NOT in_try_compile)
  if(ZARNO_WINDOWS_DEPS_LIST)
    set(deps_list ${ZARNO_WINDOWS_DEPS_LIST})
  else()
    set(deps_list ${ZARNO_WINDOWS_CACHE}/i686/deps.cmake)
  endif()
  if(NOT EXISTS ${deps_list})
    message(FATAL_ERROR "No Windows dependencies in ${ZARNO_WINDOWS_CACHE}/i686: run scripts/build windows "
      "(or scripts/windows/build-deps)")
  endif()
  include(${deps_list})
  # A list written before the prefix was renamed.
  if(NOT DEFINED ZARNO_WINDOWS_PREFIXES AND DEFINED TVX_WINDOWS_PREFIXES)
    set(ZARNO_WINDOWS_PREFIXES ${TVX_WINDOWS_PREFIXES})
  endif()
endif()

# Dependencies only from the cache and the mingw sysroot; programs (moc, wine) from the host.
set(CMAKE_FIND_ROOT_PATH ${ZARNO_WINDOWS_PREFIXES} /usr/${ZARNO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_PREFIX_PATH ${ZARNO_WINDOWS_PREFIXES})
# Qt's host tools (moc, rcc, uic) are the host's own, from qt6-base-dev-tools; their CMake files
# sit in the host's multiarch folder, which a cross build does not search by itself.
set(QT_HOST_PATH /usr)
file(GLOB host_info_dirs LIST_DIRECTORIES true /usr/lib/*/cmake/Qt6HostInfo)
if(host_info_dirs)
  list(GET host_info_dirs 0 host_info_dir)
  cmake_path(GET host_info_dir PARENT_PATH QT_HOST_PATH_CMAKE_DIR)
endif()

# The mingw runtime (libgcc, libstdc++, winpthread) stays in DLLs next to the programs: the Qt DLLs
# link it dynamically too, and one copy of it in the process keeps exceptions and allocations
# crossing a DLL boundary sound. ZARNO_WINDOWS_DLL_DIRS holds the folders of the DLLs a program needs
# (the runtime's, Qt's) for packaging; Qt's plugins are in its prefix's plugins folder.
set(ZARNO_WINDOWS_DLL_DIRS "")
foreach(prefix IN LISTS ZARNO_WINDOWS_PREFIXES)
  file(GLOB dlls ${prefix}/bin/*.dll)
  if(dlls)
    list(APPEND ZARNO_WINDOWS_DLL_DIRS ${prefix}/bin)
  endif()
endforeach()

# Tests and programs run under Wine through scripts/windows/wine-run, with those folders on Wine's
# DLL search path.
list(JOIN ZARNO_WINDOWS_DLL_DIRS ":" dll_path)
cmake_path(SET wine_run NORMALIZE ${CMAKE_CURRENT_LIST_DIR}/../../scripts/windows/wine-run)
set(CMAKE_CROSSCOMPILING_EMULATOR ${wine_run} --dll-path "${dll_path}")
