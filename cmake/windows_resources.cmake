# The resources a Windows program carries: the Earth icon, drawn at build time by
# korval-icon from the program's own picture like the desktop icons, in the sizes
# Explorer, the Start menu and the taskbar pick from, a version block with the
# project's version, and the manifest (DPI awareness, long paths, the systems it
# supports, UTF-8 as its code page). Included once from the top CMakeLists; elsewhere than on Windows
# korval_windows_resources does nothing.
if(WIN32)
  enable_language(RC)
  set(KORVAL_WINDOWS_ICON ${CMAKE_BINARY_DIR}/icons/korval.ico)
  # In a cross build korval-icon runs under CMAKE_CROSSCOMPILING_EMULATOR, as for the
  # PNG icons.
  add_custom_command(OUTPUT ${KORVAL_WINDOWS_ICON}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons
    COMMAND korval-icon ${KORVAL_WINDOWS_ICON} 16 24 32 48 64 256
    DEPENDS korval-icon
    COMMENT "Drawing the Windows icon")
  add_custom_target(korval-icon-ico DEPENDS ${KORVAL_WINDOWS_ICON})
endif()

# Gives TARGET the icon as resource 1 and a version block whose file description
# (Task Manager's name for the process) is DESCRIPTION.
function(korval_windows_resources target description)
  if(NOT WIN32)
    return()
  endif()
  set(KORVAL_RC_TARGET ${target})
  set(KORVAL_RC_DESCRIPTION ${description})
  set(KORVAL_RC_ICON ${KORVAL_WINDOWS_ICON})
  set(KORVAL_RC_MANIFEST ${CMAKE_BINARY_DIR}/generated/windows/${target}.manifest)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/korval.manifest.in ${KORVAL_RC_MANIFEST} @ONLY)
  set(rc ${CMAKE_BINARY_DIR}/generated/windows/${target}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/korval.rc.in ${rc} @ONLY)
  # windres reads the icon and the manifest itself, so the build must know they are inputs.
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${KORVAL_WINDOWS_ICON};${KORVAL_RC_MANIFEST}")
  target_sources(${target} PRIVATE ${rc})
  add_dependencies(${target} korval-icon-ico)
endfunction()
