# Install rules for packagers: `cmake --install <build> [--prefix DIR]`. ./run does not use them;
# scripts/install puts the programs into the machine root instead.
#
#   bin/                 linkwell, hubwell, Linkwell_Auth (linkwell starts it from its own
#                        folder), wlansimd (started from beside the program that needs it),
#                        wlansim, wlreg
#   lib/tarsel-wlan/     liblinkwell.so, linkwell's private library (found through its RUNPATH)
#   share/tarsel-wlan/   Wlan.ini, the language file; html/, the administration site's pages
#                        (hubwell serves them when its install folder has no html/)
#   share/applications/  linkwell.desktop, hubwell.desktop
#   share/icons/hicolor/ application icons (apps/) and tray icons (status/, prefixed with the
#                        program's name), drawn by tarsel_draw_icons into res/icons/hicolor
#   etc/xdg/autostart/   linkwell.desktop (pass -DCMAKE_INSTALL_SYSCONFDIR=/etc with the /usr prefix)
# Test programs, fuzzers and benchmarks are not installed.
include(GNUInstallDirs)

set(TARSEL_INSTALL_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/tarsel-wlan)
set(TARSEL_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/tarsel-wlan)

# linkwell finds liblinkwell.so relative to its own folder, so the installed tree can be moved
# (cmake --install --prefix, DESTDIR) and still runs.
file(RELATIVE_PATH _tarsel_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_LIBDIR}/tarsel-wlan)
set_target_properties(linkwell PROPERTIES INSTALL_RPATH "$ORIGIN/${_tarsel_bin_to_lib}")

install(TARGETS linkwell hubwell Linkwell_Auth wlansimd wlansim wlreg
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A private library: no headers, no import files, only the shared object linkwell loads.
install(TARGETS linkwell_exports LIBRARY DESTINATION ${TARSEL_INSTALL_PRIVATE_LIBDIR})

install(FILES ${PROJECT_SOURCE_DIR}/res/Wlan.ini DESTINATION ${TARSEL_INSTALL_DATADIR})
# bin/ holds programs only: hubwell finds the pages (and the language file) in
# share/tarsel-wlan beside its own folder (common::PackagedDataFolder).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/res/html DESTINATION ${TARSEL_INSTALL_DATADIR})

install(FILES ${PROJECT_SOURCE_DIR}/desktop/linkwell.desktop
              ${PROJECT_SOURCE_DIR}/desktop/hubwell.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/desktop/autostart/linkwell.desktop
        DESTINATION ${CMAKE_INSTALL_SYSCONFDIR}/xdg/autostart)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/res/icons/hicolor
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
        FILES_MATCHING PATTERN "*.png")

# The install check: installs this build into a scratch prefix in the build folder, then checks
# the files and that the installed linkwell loads the installed liblinkwell.so. Left out when a
# folder is absolute (e.g. CMAKE_INSTALL_SYSCONFDIR=/etc), as it would then write outside it.
set(_tarsel_install_dirs ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_LIBDIR} ${CMAKE_INSTALL_DATADIR}
                         ${CMAKE_INSTALL_SYSCONFDIR})
set(_tarsel_relative_dirs ON)
foreach(dir IN LISTS _tarsel_install_dirs)
  if(IS_ABSOLUTE ${dir})
    set(_tarsel_relative_dirs OFF)
  endif()
endforeach()
if(TARSEL_TESTS AND NOT TARSEL_TSAN AND _tarsel_relative_dirs)
  add_test(NAME install_check
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
                   -DPREFIX=${CMAKE_BINARY_DIR}/install-check
                   -DBINDIR=${CMAKE_INSTALL_BINDIR} -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
                   -DDATADIR=${CMAKE_INSTALL_DATADIR} -DSYSCONFDIR=${CMAKE_INSTALL_SYSCONFDIR}
                   -P ${PROJECT_SOURCE_DIR}/cmake/CheckInstall.cmake)
  set_tests_properties(install_check PROPERTIES TIMEOUT 120)
elseif(TARSEL_TESTS)
  message(STATUS "install_check left out: an install folder is absolute")
endif()
