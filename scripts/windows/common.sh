# Sourced by the Windows scripts: the target, the dependency cache and the Debian source packages
# the Windows dependencies are built from. The cache lives outside any clone, so every clone and
# CI checkout on a machine shares it.

# The runtimes ZARNO loads next to this tool (the remote-access runtime, the Oracle client) are
# 32-bit, and a process cannot load a DLL of the other bitness: the tool is built for i686.
windows_arch=i686
windows_triplet=$windows_arch-w64-mingw32

windows_cache=${XDG_CACHE_HOME:-$HOME/.cache}/zarno-onboarding/windows
windows_sources=$windows_cache/sources

# Debian source packages, fetched by `scripts/install-deps --windows`, built by
# scripts/windows/build-deps.
windows_source_packages=(zlib sqlite3 pugixml googletest curl nlohmann-json3 cpp-httplib qt6-base)

# The Wine settings of every run: the cache's 32-bit prefix unless WINEPREFIX names another, no
# prompts to download Mono or Gecko, Wine's debug output off but for a DLL that cannot be found.
# No debugger either: a program that crashes ends at once with a failing status (Wine still
# prints "Unhandled page fault ..."); Wine's debugger, started for a crash while a test program
# ended, hung until the test's timeout.
windows_wine_env() {
  export WINEPREFIX=${WINEPREFIX:-$windows_cache/wine-$windows_arch}
  export WINEARCH=win32
  export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
  export WINEDEBUG=${WINEDEBUG:--all,err+module}
}
