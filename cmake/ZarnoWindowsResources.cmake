# The resources of the Windows programs: the icon, made at build time from
# packaging/icon/zarno-onboarding.svg at the sizes Windows shows (rsvg-convert and ImageMagick's
# convert, which scripts/install-deps --windows installs), named IDI_ICON1 (Qt takes its windows'
# icon from that resource; Explorer shows the first icon group, which it is), a version resource
# with the product's name, publisher and version, and the application manifest
# (cmake/ZarnoWindowsManifest.xml.in). Everything is generated into the build folder.
#
#   zarno_add_windows_resources(<target> DESCRIPTION <text> [PER_MONITOR_DPI])
#
# PER_MONITOR_DPI: a window program that scales itself per monitor (the Qt wizard).
include_guard(GLOBAL)


foreach(tool rsvg-convert convert)
  string(MAKE_C_IDENTIFIER "ZARNO_${tool}" variable)
  find_program(${variable} ${tool})
  if(NOT ${variable})
    message(FATAL_ERROR "${tool} is missing; the Windows programs' icon is made with it "
      "(scripts/install-deps --windows)")
  endif()
endforeach()

set(ZARNO_WINDOWS_ICON_SVG ${PROJECT_SOURCE_DIR}/packaging/icon/zarno-onboarding.svg)
set(ZARNO_WINDOWS_RESOURCE_DIR ${CMAKE_BINARY_DIR}/windows-resources)
set(ZARNO_WINDOWS_ICON ${ZARNO_WINDOWS_RESOURCE_DIR}/zarno-onboarding.ico)
set(icon_commands)
set(icon_pngs)
foreach(size 16 24 32 48 64 256)
  set(png ${ZARNO_WINDOWS_RESOURCE_DIR}/icon-${size}.png)
  list(APPEND icon_commands
    COMMAND ${ZARNO_rsvg_convert} -w ${size} -h ${size} ${ZARNO_WINDOWS_ICON_SVG} -o ${png})
  list(APPEND icon_pngs ${png})
endforeach()
# The icon gets a target of its own, since the programs of several folders take it.
add_custom_command(OUTPUT ${ZARNO_WINDOWS_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZARNO_WINDOWS_RESOURCE_DIR}
  ${icon_commands}
  COMMAND ${ZARNO_convert} ${icon_pngs} ${ZARNO_WINDOWS_ICON}
  DEPENDS ${ZARNO_WINDOWS_ICON_SVG}
  COMMENT "The Windows icon from ${ZARNO_WINDOWS_ICON_SVG}" VERBATIM)
add_custom_target(zarno_windows_icon DEPENDS ${ZARNO_WINDOWS_ICON})

function(zarno_add_windows_resources target)
  cmake_parse_arguments(ARG "PER_MONITOR_DPI" "DESCRIPTION" "" ${ARGN})
  if(NOT ARG_DESCRIPTION)
    message(FATAL_ERROR "zarno_add_windows_resources(${target}): DESCRIPTION is missing")
  endif()
  # The product as Windows shows it (the version resource, the installers' entries); scripts/package
  # reads these lines. (Here, not at the top: that is run where this file was first included,
  # which may be another folder.)
  set(ZARNO_WINDOWS_PRODUCT "ZARNO Onboarding")
  set(ZARNO_WINDOWS_PUBLISHER "The zarno-onboarding developers")
  set(ZARNO_WINDOWS_COPYRIGHT "Copyright (C) 2026 The zarno-onboarding developers")
  # (Set where this file was first included, which may be another folder.)
  set(ZARNO_RC_ICON ${CMAKE_BINARY_DIR}/windows-resources/zarno-onboarding.ico)
  set(ZARNO_RC_DESCRIPTION ${ARG_DESCRIPTION})
  set(ZARNO_RC_NAME ${target})
  get_target_property(output_name ${target} OUTPUT_NAME)
  if(output_name)
    set(ZARNO_RC_NAME ${output_name})
  endif()
  set(ZARNO_RC_PRODUCT ${ZARNO_WINDOWS_PRODUCT})
  set(ZARNO_RC_COMPANY ${ZARNO_WINDOWS_PUBLISHER})
  set(ZARNO_RC_COPYRIGHT ${ZARNO_WINDOWS_COPYRIGHT})
  set(ZARNO_RC_VERSION ${PROJECT_VERSION})
  set(ZARNO_RC_VERSION_DOTTED "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  set(ZARNO_RC_DPI_SETTINGS "")
  if(ARG_PER_MONITOR_DPI)
    # dpiAware for Windows before 10 1607, dpiAwareness for the later ones.
    set(ZARNO_RC_DPI_SETTINGS "
  <application xmlns=\"urn:schemas-microsoft-com:asm.v3\">
    <windowsSettings>
      <dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>
      <dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2</dpiAwareness>
    </windowsSettings>
  </application>")
  endif()
  set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/ZarnoWindowsManifest.xml.in ${manifest} @ONLY)
  set(ZARNO_RC_MANIFEST ${manifest})
  # Windows' version numbers have four parts.
  set(ZARNO_RC_VERSION_NUMBERS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/ZarnoWindowsResources.rc.in ${rc} @ONLY)
  # windres reports no dependencies: the icon is named here.
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${ZARNO_RC_ICON};${manifest}")
  target_sources(${target} PRIVATE ${rc})
  add_dependencies(${target} zarno_windows_icon)
endfunction()
