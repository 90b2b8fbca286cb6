# Installs a build into a scratch prefix and checks what a packager gets; the install_check test
# of cmake/Install.cmake runs it:
#   cmake -DBUILD_DIR=B -DPREFIX=P -DBINDIR=bin -DLIBDIR=lib -DDATADIR=share -DSYSCONFDIR=etc \
#         -P cmake/CheckInstall.cmake
# The list of expected files is written out here, apart from the install rules, so a rule that
# is dropped or renamed shows. The scratch prefix is kept when a check fails.
cmake_minimum_required(VERSION 3.25)

foreach(var BUILD_DIR PREFIX BINDIR LIBDIR DATADIR SYSCONFDIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckInstall.cmake: ${var} not given")
  endif()
endforeach()
get_filename_component(source_dir ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

set(faults "")
macro(fault text)
  string(APPEND faults "  ${text}\n")
endmacro()

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${log}")
endif()

set(bin ${PREFIX}/${BINDIR})
set(private_lib ${PREFIX}/${LIBDIR}/tarsel-wlan/liblinkwell.so)
set(data ${PREFIX}/${DATADIR})

# The programs, and nothing else: test programs, fuzzers and benchmarks are not installed.
set(programs Linkwell_Auth hubwell linkwell wlansim wlansimd wlreg)
file(GLOB installed RELATIVE ${bin} ${bin}/*)
list(SORT installed)
if(NOT installed STREQUAL programs)
  fault("${BINDIR}/ holds [${installed}], expected [${programs}]")
endif()
file(GLOB libs RELATIVE ${PREFIX}/${LIBDIR}/tarsel-wlan ${PREFIX}/${LIBDIR}/tarsel-wlan/*)
if(NOT libs STREQUAL "liblinkwell.so")
  fault("${LIBDIR}/tarsel-wlan/ holds [${libs}], expected [liblinkwell.so]")
endif()

# Every installed program and the library resolve all their libraries, with none of the build's
# paths on the loader's search list.
foreach(file IN LISTS programs)
  list(APPEND elf_files ${bin}/${file})
endforeach()
list(APPEND elf_files ${private_lib})
foreach(file IN LISTS elf_files)
  if(NOT EXISTS ${file})
    fault("missing ${file}")
    continue()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ldd ${file}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    fault("ldd ${file} failed: ${out}")
  endif()
  string(REGEX MATCHALL "[^\n\t ]+ => not found" missing "${out}")
  if(missing)
    fault("${file} does not find: ${missing}")
  endif()
  if(file STREQUAL "${bin}/linkwell")
    # The loader must take liblinkwell.so from the install, not from the build folder.
    if(out MATCHES "liblinkwell\\.so => (/[^ \t\n]+)")
      file(REAL_PATH ${CMAKE_MATCH_1} loaded)
      file(REAL_PATH ${private_lib} wanted)
      if(NOT loaded STREQUAL wanted)
        fault("installed linkwell loads ${loaded}, not ${wanted}")
      endif()
    else()
      fault("installed linkwell does not load liblinkwell.so from a path")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${file} --help
                    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err
                    ERROR_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0)
      fault("installed linkwell --help ended with ${status}: ${err}")
    endif()
  endif()
endforeach()

# The language file, unchanged.
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${source_dir}/res/Wlan.ini
                        ${data}/tarsel-wlan/Wlan.ini RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  fault("${DATADIR}/tarsel-wlan/Wlan.ini missing or not res/Wlan.ini")
endif()

# The icons: a PNG of the folder's size for each name, in every size.
set(sizes 16 22 24 32 48 64 128 256)
set(icons apps/linkwell apps/hubwell status/linkwell-connected status/linkwell-traffic-both
          status/linkwell-traffic-sent status/linkwell-traffic-received
          status/linkwell-not-connected status/linkwell-authenticating status/linkwell-auth-failed
          status/hubwell-access-point status/hubwell-access-point-off
          status/hubwell-gateway)
foreach(size IN LISTS sizes)
  foreach(icon IN LISTS icons)
    set(png ${data}/icons/hicolor/${size}x${size}/${icon}.png)
    if(NOT EXISTS ${png})
      fault("missing ${png}")
      continue()
    endif()
    # The signature, then the IHDR chunk's width and height (big-endian) at bytes 16..23.
    file(READ ${png} head LIMIT 24 HEX)
    string(SUBSTRING "${head}" 0 16 signature)
    string(SUBSTRING "${head}" 32 8 width)
    string(SUBSTRING "${head}" 40 8 height)
    math(EXPR width "0x${width}")
    math(EXPR height "0x${height}")
    if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT width EQUAL size OR NOT height EQUAL size)
      fault("${png} is not a ${size}x${size} PNG (${width}x${height})")
    endif()
  endforeach()
endforeach()

# The desktop entries start an installed program and name an installed application icon.
set(entries ${data}/applications/linkwell.desktop ${data}/applications/hubwell.desktop
            ${PREFIX}/${SYSCONFDIR}/xdg/autostart/linkwell.desktop)
foreach(entry IN LISTS entries)
  if(NOT EXISTS ${entry})
    fault("missing ${entry}")
    continue()
  endif()
  file(STRINGS ${entry} exec REGEX "^Exec=")
  file(STRINGS ${entry} icon REGEX "^Icon=")
  string(REGEX REPLACE "^Exec=([^ ]+).*" "\\1" exec "${exec}")
  string(REGEX REPLACE "^Icon=" "" icon "${icon}")
  if(NOT exec OR NOT EXISTS ${bin}/${exec})
    fault("${entry}: Exec names \"${exec}\", not an installed program")
  endif()
  if(NOT icon OR NOT EXISTS ${data}/icons/hicolor/48x48/apps/${icon}.png)
    fault("${entry}: Icon names \"${icon}\", not an installed application icon")
  endif()
endforeach()

if(faults)
  message(FATAL_ERROR "install check failed (the install is kept in ${PREFIX}):\n${faults}")
endif()
file(REMOVE_RECURSE ${PREFIX})
message(STATUS "install check passed")
