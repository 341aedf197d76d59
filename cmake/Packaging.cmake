# What a package carries besides the three programs, and the CPack configuration of the Debian
# package (scripts/package deb configures with -DZARNO_PACKAGE=ON and runs cpack).
#
# Off by default, so that an ordinary build needs none of the converters. With it, the build
# renders the icon from its SVG, fills in and compresses the manual pages and compresses the
# Debian changelog, all into the build tree; `cmake --install` then places them as on Debian:
#
#   bin/                                       ZARNOOnboaringTool, zarno-onboard, datahub-sim
#   share/applications/zarno-onboarding.desktop
#   share/icons/hicolor/<N>x<N>/apps/zarno-onboarding.png, .../scalable/apps/zarno-onboarding.svg
#   share/man/man1/{zarno-onboard,ZARNOOnboaringTool,datahub-sim}.1.gz
#   share/bash-completion/completions/zarno-onboard
#   share/lintian/overrides/zarno-onboarding  (one warning that does not apply, with the reason)
#   share/doc/zarno-onboarding/                README.md, docs/, copyright, changelog.Debian.gz,
#                                              examples/ (settings file, simulator fixture)
option(ZARNO_PACKAGE "Install the desktop entry, icon, manual pages and docs; configure CPack" OFF)
if(NOT ZARNO_PACKAGE)
  return()
endif()

include(GNUInstallDirs)

set(ZARNO_PACKAGE_NAME zarno-onboarding)
set(ZARNO_PACKAGE_SOURCE ${PROJECT_SOURCE_DIR}/packaging)
set(ZARNO_PACKAGE_BINARY ${PROJECT_BINARY_DIR}/packaging)
set(ZARNO_PACKAGE_MAINTAINER "zarno-onboarding maintainers <maintainers@zarno-onboarding.example>"
  CACHE STRING "Maintainer field of the Debian package")
# The sizes the icon is rendered at, from its one SVG source.
set(ZARNO_ICON_SIZES 16 22 24 32 48 64 128 256)
set(ZARNO_ICON_SVG ${ZARNO_PACKAGE_SOURCE}/icon/zarno-onboarding.svg)

foreach(tool rsvg-convert gzip)
  string(MAKE_C_IDENTIFIER "ZARNO_${tool}" variable)
  find_program(${variable} ${tool})
  if(NOT ${variable})
    message(FATAL_ERROR "ZARNO_PACKAGE needs ${tool} (scripts/install-deps installs it)")
  endif()
endforeach()

# The package's version is the top entry of the Debian changelog: the project's version and a
# Debian revision. The two must agree, so a new version cannot be packaged with an old entry.
file(STRINGS ${ZARNO_PACKAGE_SOURCE}/debian/changelog changelog_lines)
list(GET changelog_lines 0 changelog_top)
if(NOT changelog_top MATCHES "^${ZARNO_PACKAGE_NAME} \\(([^)-]+)-([^)]+)\\) ")
  message(FATAL_ERROR
    "packaging/debian/changelog: the first line is not an entry of ${ZARNO_PACKAGE_NAME}")
endif()
set(ZARNO_DEBIAN_UPSTREAM_VERSION ${CMAKE_MATCH_1})
set(ZARNO_DEBIAN_REVISION ${CMAKE_MATCH_2})
if(NOT ZARNO_DEBIAN_UPSTREAM_VERSION STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/debian/changelog: the top entry is for version "
    "${ZARNO_DEBIAN_UPSTREAM_VERSION}, the project is at ${PROJECT_VERSION}; add an entry")
endif()

# The manual pages carry the date of that entry (its trailer line, RFC 2822), so a rebuild makes
# the same pages.
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^ -- .*  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    set(day ${CMAKE_MATCH_1})
    set(year ${CMAKE_MATCH_3})
    list(FIND months ${CMAKE_MATCH_2} month)
    break()
  endif()
endforeach()
if(NOT DEFINED month OR month LESS 0)
  message(FATAL_ERROR "packaging/debian/changelog: the top entry has no trailer line with a date")
endif()
math(EXPR month "${month} + 1")
string(LENGTH "${day}" day_digits)
string(LENGTH "${month}" month_digits)
if(day_digits EQUAL 1)
  set(day 0${day})
endif()
if(month_digits EQUAL 1)
  set(month 0${month})
endif()
set(ZARNO_MAN_DATE ${year}-${month}-${day})

set(package_files)

# Manual pages: the sources in man/ get the project's version and the date, then are compressed
# as Debian wants them (-n: no name or time stamp in the archive).
foreach(page zarno-onboard ZARNOOnboaringTool datahub-sim)
  set(page_file ${ZARNO_PACKAGE_BINARY}/man/${page}.1)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page}.1.in ${page_file} @ONLY)
  add_custom_command(OUTPUT ${page_file}.gz
    COMMAND ${ZARNO_gzip} -9nkf ${page_file}
    DEPENDS ${page_file}
    COMMENT "Compressing the manual page ${page}(1)" VERBATIM)
  list(APPEND package_files ${page_file}.gz)
  install(FILES ${page_file}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The icon in every size the desktops look for, rendered from the one SVG.
foreach(size IN LISTS ZARNO_ICON_SIZES)
  set(png ${ZARNO_PACKAGE_BINARY}/icons/${size}x${size}/zarno-onboarding.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZARNO_PACKAGE_BINARY}/icons/${size}x${size}
    COMMAND ${ZARNO_rsvg_convert} --width=${size} --height=${size} --output=${png} ${ZARNO_ICON_SVG}
    DEPENDS ${ZARNO_ICON_SVG}
    COMMENT "Rendering the icon at ${size}x${size}" VERBATIM)
  list(APPEND package_files ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${ZARNO_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(changelog ${ZARNO_PACKAGE_BINARY}/changelog.Debian)
add_custom_command(OUTPUT ${changelog}.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${ZARNO_PACKAGE_SOURCE}/debian/changelog ${changelog}
  COMMAND ${ZARNO_gzip} -9nkf ${changelog}
  DEPENDS ${ZARNO_PACKAGE_SOURCE}/debian/changelog
  COMMENT "Compressing the Debian changelog" VERBATIM)
list(APPEND package_files ${changelog}.gz)

add_custom_target(package-files ALL DEPENDS ${package_files})

install(FILES ${ZARNO_PACKAGE_SOURCE}/zarno-onboarding.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ZARNO_PACKAGE_SOURCE}/bash-completion/zarno-onboard
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
# The browser gateway's service (installed disabled) and its system user.
install(FILES ${ZARNO_PACKAGE_SOURCE}/systemd/zarno-onboarding-web.service
  DESTINATION lib/systemd/system)
install(FILES ${ZARNO_PACKAGE_SOURCE}/systemd/zarno-onboarding.sysusers
  DESTINATION lib/sysusers.d RENAME zarno-onboarding.conf)
install(FILES ${ZARNO_PACKAGE_SOURCE}/debian/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${ZARNO_PACKAGE_NAME})

set(docdir ${CMAKE_INSTALL_DATADIR}/doc/${ZARNO_PACKAGE_NAME})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${ZARNO_PACKAGE_SOURCE}/debian/copyright
  ${changelog}.gz DESTINATION ${docdir})
# The README links into docs/, so the folder keeps its name and layout.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${docdir}/docs
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
# Examples only: /etc is on the settings search path, so a file there would be every user's
# settings.
install(FILES ${ZARNO_PACKAGE_SOURCE}/examples/ZARNOOnboaringTool.ini DESTINATION ${docdir}/examples)
install(FILES ${PROJECT_SOURCE_DIR}/tools/datahub-sim/demo-fixture.json
  DESTINATION ${docdir}/examples RENAME datahub-sim-fixture.json)

# A stripped program still holds the compilers' .comment and a .note section; Debian's own
# packaging tools strip those too. Runs after the programs' install rule, when cpack strips.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program ZARNOOnboaringTool zarno-onboard datahub-sim)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")

# The Debian package.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
  GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${ZARNO_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ZARNO_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_VERSION ${ZARNO_DEBIAN_UPSTREAM_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZARNO_DEBIAN_REVISION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZARNO_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are those of the binaries' libraries (Qt's X11 and offscreen platform plugins
# come with libqt6gui6). Recommended: Liberation Sans, the metric twin of the wizard's Arial, and
# the system's trust store, which the real service's certificate is checked against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl is loaded when the first service call needs it (ZARNO_CURL_ON_DEMAND_LIBRARY), so the
# binaries do not name it and the computed dependencies would leave it out.
if(ZARNO_CURL_ON_DEMAND_LIBRARY)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.88)")
endif()
# The wizard in a browser (zarno-onboard web) needs TigerVNC's Xvnc, websockify and noVNC.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "fonts-liberation, ca-certificates, tigervnc-standalone-server, websockify, novnc")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${ZARNO_PACKAGE_SOURCE}/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "onboards a ZARNO tenant to the TVXDataHUB message exchange")
# The extended description; CPack puts the summary before it and indents it.
file(READ ${ZARNO_PACKAGE_SOURCE}/debian/description CPACK_DEBIAN_PACKAGE_DESCRIPTION)
include(CPack)
