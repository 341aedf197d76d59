# The resources of the Windows programs: the icon, made at build time from
# packaging/icon/zarno-onboarding.svg at the sizes Windows shows (rsvg-convert and ImageMagick's
# convert, which scripts/install-deps --windows installs), named IDI_ICON1 (Qt takes its windows'
# icon from that resource; Explorer shows the first icon group, which it is), a version resource
# with the product's name, publisher and version, and the application manifest
# (cmake/TvxWindowsManifest.xml.in). Everything is generated into the build folder.
#
#   tvx_add_windows_resources(<target> DESCRIPTION <text> [PER_MONITOR_DPI])
#
# PER_MONITOR_DPI: a window program that scales itself per monitor (the Qt wizard).
include_guard(GLOBAL)


foreach(tool rsvg-convert convert)
  string(MAKE_C_IDENTIFIER "TVX_${tool}" variable)
  find_program(${variable} ${tool})
  if(NOT ${variable})
    message(FATAL_ERROR "${tool} is missing; the Windows programs' icon is made with it "
      "(scripts/install-deps --windows)")
  endif()
endforeach()

set(TVX_WINDOWS_ICON_SVG ${PROJECT_SOURCE_DIR}/packaging/icon/zarno-onboarding.svg)
set(TVX_WINDOWS_RESOURCE_DIR ${CMAKE_BINARY_DIR}/windows-resources)
set(TVX_WINDOWS_ICON ${TVX_WINDOWS_RESOURCE_DIR}/zarno-onboarding.ico)
set(icon_commands)
set(icon_pngs)
foreach(size 16 24 32 48 64 256)
  set(png ${TVX_WINDOWS_RESOURCE_DIR}/icon-${size}.png)
  list(APPEND icon_commands
    COMMAND ${TVX_rsvg_convert} -w ${size} -h ${size} ${TVX_WINDOWS_ICON_SVG} -o ${png})
  list(APPEND icon_pngs ${png})
endforeach()
# The icon gets a target of its own, since the programs of several folders take it.
add_custom_command(OUTPUT ${TVX_WINDOWS_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TVX_WINDOWS_RESOURCE_DIR}
  ${icon_commands}
  COMMAND ${TVX_convert} ${icon_pngs} ${TVX_WINDOWS_ICON}
  DEPENDS ${TVX_WINDOWS_ICON_SVG}
  COMMENT "The Windows icon from ${TVX_WINDOWS_ICON_SVG}" VERBATIM)
add_custom_target(tvx_windows_icon DEPENDS ${TVX_WINDOWS_ICON})

function(tvx_add_windows_resources target)
  cmake_parse_arguments(ARG "PER_MONITOR_DPI" "DESCRIPTION" "" ${ARGN})
  if(NOT ARG_DESCRIPTION)
    message(FATAL_ERROR "tvx_add_windows_resources(${target}): DESCRIPTION is missing")
  endif()
  # The product as Windows shows it (the version resource, the installers' entries); scripts/package
  # reads these lines. (Here, not at the top: that is run where this file was first included,
  # which may be another folder.)
  set(TVX_WINDOWS_PRODUCT "ZARNO Onboarding")
  set(TVX_WINDOWS_PUBLISHER "The zarno-onboarding developers")
  set(TVX_WINDOWS_COPYRIGHT "Copyright (C) 2026 The zarno-onboarding developers")
  # (Set where this file was first included, which may be another folder.)
  set(TVX_RC_ICON ${CMAKE_BINARY_DIR}/windows-resources/zarno-onboarding.ico)
  set(TVX_RC_DESCRIPTION ${ARG_DESCRIPTION})
  set(TVX_RC_NAME ${target})
  get_target_property(output_name ${target} OUTPUT_NAME)
  if(output_name)
    set(TVX_RC_NAME ${output_name})
  endif()
  set(TVX_RC_PRODUCT ${TVX_WINDOWS_PRODUCT})
  set(TVX_RC_COMPANY ${TVX_WINDOWS_PUBLISHER})
  set(TVX_RC_COPYRIGHT ${TVX_WINDOWS_COPYRIGHT})
  set(TVX_RC_VERSION ${PROJECT_VERSION})
  set(TVX_RC_VERSION_DOTTED "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  set(TVX_RC_DPI_SETTINGS "")
  if(ARG_PER_MONITOR_DPI)
    # dpiAware for Windows before 10 1607, dpiAwareness for the later ones.
    set(TVX_RC_DPI_SETTINGS "
  <application xmlns=\"urn:schemas-microsoft-com:asm.v3\">
    <windowsSettings>
      <dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>
      <dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2</dpiAwareness>
    </windowsSettings>
  </application>")
  endif()
  set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/TvxWindowsManifest.xml.in ${manifest} @ONLY)
  set(TVX_RC_MANIFEST ${manifest})
  # Windows' version numbers have four parts.
  set(TVX_RC_VERSION_NUMBERS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/TvxWindowsResources.rc.in ${rc} @ONLY)
  # windres reports no dependencies: the icon is named here.
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${TVX_RC_ICON};${manifest}")
  target_sources(${target} PRIVATE ${rc})
  add_dependencies(${target} tvx_windows_icon)
endfunction()
