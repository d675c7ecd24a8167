# Installs BUILD_DIR into a fresh PREFIX and checks what a desktop needs is there:
#   cmake -DBUILD_DIR=build -DPREFIX=/tmp/x -P check_install.cmake
foreach(var BUILD_DIR PREFIX)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}")
endif()

set(expected
  bin/korval
  bin/korval-sim
  share/applications/korval.desktop
  share/metainfo/invalid.korval.korval.metainfo.xml
  share/man/man1/korval.1
  share/man/man1/korval-sim.1)
foreach(f ${expected})
  if(NOT EXISTS "${PREFIX}/${f}")
    message(FATAL_ERROR "${f} was not installed; the prefix holds:\n${out}")
  endif()
endforeach()
# The icon in each size desktops look for: a PNG (signature), N x N (IHDR width and
# height), RGBA at 8 bits.
foreach(size 16 32 48 64 128 256)
  set(icon "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/korval.png")
  if(NOT EXISTS "${icon}")
    message(FATAL_ERROR "the ${size} x ${size} icon was not installed")
  endif()
  file(READ "${icon}" head LIMIT 26 HEX)
  string(SUBSTRING "${head}" 0 16 signature)
  string(SUBSTRING "${head}" 32 16 dimensions)
  string(SUBSTRING "${head}" 48 4 depthAndType)
  math(EXPR side "${size}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "" side "${side}")
  string(LENGTH "${side}" digits)
  math(EXPR pad "8 - ${digits}")
  string(REPEAT "0" ${pad} zeros)
  set(side "${zeros}${side}")
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT dimensions STREQUAL "${side}${side}" OR NOT depthAndType STREQUAL "0806")
    message(FATAL_ERROR "the ${size} x ${size} icon is not a ${size} x ${size} RGBA PNG (header ${head})")
  endif()
endforeach()

# The desktop entry starts the installed program by name with the installed icon.
file(STRINGS "${PREFIX}/share/applications/korval.desktop" entry)
foreach(line "[Desktop Entry]" "Type=Application" "Exec=korval" "Icon=korval" "Terminal=false")
  list(FIND entry "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "korval.desktop has no line '${line}'")
  endif()
endforeach()

# --help and --version need no display and exit 0.
foreach(arg --help --version)
  execute_process(COMMAND "${PREFIX}/bin/korval" ${arg} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "korval ${arg} exited with ${rc}: ${err}")
  endif()
  if(arg STREQUAL "--version" AND NOT out MATCHES "^korval [0-9]+\\.[0-9]+\\.[0-9]+\n$")
    message(FATAL_ERROR "korval --version printed '${out}'")
  endif()
  if(arg STREQUAL "--help" AND NOT out MATCHES "Usage: korval")
    message(FATAL_ERROR "korval --help printed '${out}'")
  endif()
endforeach()
execute_process(COMMAND "${PREFIX}/bin/korval-sim" --help RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "korval-sim --help exited with ${rc}")
endif()
# Both programs carry the one version of the build.
execute_process(COMMAND "${PREFIX}/bin/korval" --version OUTPUT_VARIABLE korvalVersion ERROR_QUIET)
execute_process(COMMAND "${PREFIX}/bin/korval-sim" --version RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_QUIET)
string(REPLACE "korval " "korval-sim " expectedSim "${korvalVersion}")
if(NOT rc EQUAL 0 OR NOT out STREQUAL expectedSim)
  message(FATAL_ERROR "korval-sim --version printed '${out}' (exit ${rc}), korval printed '${korvalVersion}'")
endif()
message(STATUS "installed into ${PREFIX}: ${expected}")
