# Run by cpack once it has staged the programs, before it zips them: the installer, made by makensis
# from the same staged programs. It carries both builds, so it is made only when both are staged.
# A second installer, the same script as an x86_64 program, is for the tests alone: 32-bit programs
# do not run on the machines that test the packages.
set(stage "${CPACK_TEMPORARY_DIRECTORY}/Halvane Announcer")
set(installer "${CPACK_PACKAGE_DIRECTORY}/${CPACK_ANNOUNCER_INSTALLER}")
file(REMOVE "${installer}")
if(NOT EXISTS "${stage}/i686" OR NOT EXISTS "${stage}/x86_64")
  message(STATUS "No installer: it needs the x86_64 build configured with I686_BUILD_DIR, the i686 build.")
  return()
endif()
if(NOT CPACK_ANNOUNCER_MAKENSIS)
  message(FATAL_ERROR "makensis (NSIS) is needed to make the installer.")
endif()
file(MAKE_DIRECTORY "${CPACK_ANNOUNCER_TEST_INSTALLER_DIR}")
foreach(target "x86;${installer}"
               "amd64;${CPACK_ANNOUNCER_TEST_INSTALLER_DIR}/HalvaneAnnouncer-${CPACK_PACKAGE_VERSION}-setup-x64.exe")
  list(GET target 0 arch)
  list(GET target 1 out)
  execute_process(COMMAND "${CPACK_ANNOUNCER_MAKENSIS}" -V2 -DARCH=${arch} -DVERSION=${CPACK_PACKAGE_VERSION}
                          "-DBINDIR32=${stage}/i686" "-DBINDIR64=${stage}/x86_64" "-DDOCDIR=${stage}" "-DOUTFILE=${out}"
                          "${CPACK_ANNOUNCER_NSIS_SCRIPT}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "makensis failed (${failed}) making ${out}")
  endif()
endforeach()
