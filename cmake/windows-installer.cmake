# Run by cpack once it has staged the programs, before it zips them: the programs signed (when the
# build has a certificate), then the installers made from them: an MSI per architecture (wixl), and
# the per-user installer (makensis), which carries both builds and so is made only when both are
# staged. Each installer is signed as it is made. For the tests alone: the per-user installer again as
# an x86_64 program (32-bit programs do not run on the machines that test the packages), and an x64
# MSI of the next version, to upgrade with.
include(${CMAKE_CURRENT_LIST_DIR}/sign.cmake)
set(ANNOUNCER_SIGN_CERT "${CPACK_ANNOUNCER_SIGN_CERT}")
set(ANNOUNCER_SIGN_TIMESTAMP "${CPACK_ANNOUNCER_SIGN_TIMESTAMP}")
set(stage "${CPACK_TEMPORARY_DIRECTORY}/Halvane Announcer")
set(programs HalvaneAnnouncer.exe announce-send.exe announce-listen.exe)
foreach(folder i686 x86_64)
  foreach(program ${programs})
    if(EXISTS "${stage}/${folder}/${program}")
      announcer_authenticode("${stage}/${folder}/${program}")
    endif()
  endforeach()
endforeach()
file(MAKE_DIRECTORY "${CPACK_ANNOUNCER_TEST_INSTALLER_DIR}")

# Windows Installer compares only a version's first three numbers: a.b.c.d is given to it as
# a.b.(c * 256 + d), so that every release, the fourth number's too, is newer than the last.
function(msi_version out version)
  string(REPLACE "." ";" parts "${version}")
  list(GET parts 0 major)
  list(GET parts 1 minor)
  list(GET parts 2 patch)
  list(GET parts 3 tweak)
  math(EXPR build "${patch} * 256 + ${tweak}")
  if(build GREATER 65535 OR tweak GREATER 255)
    message(FATAL_ERROR "${version} has no MSI version: a.b.c.d with c below 256 and d below 256")
  endif()
  set(${out} "${major}.${minor}.${build}" PARENT_SCOPE)
endfunction()

# The MSI of one architecture's programs, at the packages' one moment (faketime, the clock stopped
# there: the file's dates, to the fraction of a second),
# with codes derived from the upgrade code: the product's and the package's from the version, the
# components' fixed, as Windows Installer wants them across versions.
function(make_msi arch folder version out)
  if(NOT CPACK_ANNOUNCER_WIXL OR NOT CPACK_ANNOUNCER_FAKETIME OR NOT CPACK_ANNOUNCER_MSIBUILD)
    message(FATAL_ERROR "wixl and msibuild (msitools) and faketime are needed to make the MSIs.")
  endif()
  set(upgrade 6f1d8a52-3c7e-4b61-9a0e-5d2f7c84b913)
  set(work "${CPACK_PACKAGE_DIRECTORY}/msi-${arch}")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}")
  set(size 0)
  foreach(file ${programs} README.txt)
    if(file STREQUAL README.txt)
      file(COPY "${stage}/README.txt" DESTINATION "${work}")
    else()
      file(COPY "${stage}/${folder}/${file}" DESTINATION "${work}")
    endif()
    file(SIZE "${work}/${file}" bytes)
    math(EXPR size "${size} + ${bytes}")
  endforeach()
  math(EXPR size "(${size} + 1023) / 1024")
  file(COPY "${CPACK_ANNOUNCER_ICON}" DESTINATION "${work}")
  if(arch STREQUAL x64)
    set(program_files ProgramFiles64Folder)
    set(win64 yes)
    set(template "x64;1033")
  else()
    set(program_files ProgramFilesFolder)
    set(win64 no)
    set(template "Intel;1033")
  endif()
  msi_version(msi "${version}")
  set(guids "")
  foreach(name product-${msi}-${arch} package-${msi}-${arch} window-${arch} sender-${arch} service-${arch}
               readme-${arch} shortcut-${arch})
    string(UUID guid NAMESPACE ${upgrade} NAME ${name} TYPE SHA1)
    list(APPEND guids ${guid})
  endforeach()
  list(GET guids 0 product)
  list(GET guids 1 package)
  list(GET guids 2 window)
  list(GET guids 3 sender)
  list(GET guids 4 service)
  list(GET guids 5 readme)
  list(GET guids 6 shortcut)
  string(TIMESTAMP moment "%Y-%m-%d %H:%M:%S" UTC)
  # The cabinet inside takes its files' dates from the files themselves.
  file(GLOB staged "${work}/*")
  execute_process(COMMAND touch -d "${moment} UTC" ${staged} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC "${CPACK_ANNOUNCER_FAKETIME}" -f "${moment}"
                          "${CPACK_ANNOUNCER_WIXL}" -a ${arch} -D Version=${msi} -D ProductCode=${product}
                          -D Publisher=${CPACK_PACKAGE_VENDOR} -D Website=${CPACK_ANNOUNCER_WEBSITE} -D SizeKiB=${size}
                          -D ProgramFiles=${program_files} -D Win64=${win64}
                          -D WindowGuid=${window} -D SenderGuid=${sender} -D ServiceGuid=${service}
                          -D ReadMeGuid=${readme} -D ShortcutGuid=${shortcut} -o "${out}" "${CPACK_ANNOUNCER_WXS}"
                  WORKING_DIRECTORY "${work}" RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(failed)
    message(FATAL_ERROR "wixl failed (${failed}) making ${out}: ${log}")
  endif()
  # wixl draws the package's code at random: this one is the version's.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC "${CPACK_ANNOUNCER_FAKETIME}" -f "${moment}"
                          "${CPACK_ANNOUNCER_MSIBUILD}" "${out}" -s "Halvane Announcer ${msi}" "${CPACK_PACKAGE_VENDOR}"
                          "${template}" "{${package}}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "msibuild failed (${failed}) on ${out}")
  endif()
  file(REMOVE_RECURSE "${work}")
  announcer_authenticode("${out}")
endfunction()

foreach(target "x64;x86_64" "x86;i686")
  list(GET target 0 arch)
  list(GET target 1 folder)
  set(msi "${CPACK_PACKAGE_DIRECTORY}/HalvaneAnnouncer-${CPACK_PACKAGE_VERSION}-${arch}.msi")
  file(REMOVE "${msi}")
  if(EXISTS "${stage}/${folder}")
    make_msi(${arch} ${folder} ${CPACK_PACKAGE_VERSION} "${msi}")
  endif()
endforeach()
if(EXISTS "${stage}/x86_64")
  string(REGEX MATCH "[0-9]+$" tweak "${CPACK_PACKAGE_VERSION}")
  math(EXPR tweak "${tweak} + 1")
  string(REGEX REPLACE "[0-9]+$" "${tweak}" next "${CPACK_PACKAGE_VERSION}")
  make_msi(x64 x86_64 ${next} "${CPACK_ANNOUNCER_TEST_INSTALLER_DIR}/HalvaneAnnouncer-next-x64.msi")
endif()

set(installer "${CPACK_PACKAGE_DIRECTORY}/${CPACK_ANNOUNCER_INSTALLER}")
file(REMOVE "${installer}")
if(NOT EXISTS "${stage}/i686" OR NOT EXISTS "${stage}/x86_64")
  message(STATUS "No per-user installer: it needs the x86_64 build configured with I686_BUILD_DIR, the i686 build.")
  return()
endif()
if(NOT CPACK_ANNOUNCER_MAKENSIS)
  message(FATAL_ERROR "makensis (NSIS) is needed to make the installer.")
endif()
foreach(target "x86;${installer}"
               "amd64;${CPACK_ANNOUNCER_TEST_INSTALLER_DIR}/HalvaneAnnouncer-${CPACK_PACKAGE_VERSION}-setup-x64.exe")
  list(GET target 0 arch)
  list(GET target 1 out)
  execute_process(COMMAND "${CPACK_ANNOUNCER_MAKENSIS}" -V2 -DARCH=${arch} -DVERSION=${CPACK_PACKAGE_VERSION}
                          "-DPUBLISHER=${CPACK_PACKAGE_VENDOR}" "-DWEBSITE=${CPACK_ANNOUNCER_WEBSITE}"
                          "-DBINDIR32=${stage}/i686" "-DBINDIR64=${stage}/x86_64" "-DDOCDIR=${stage}" "-DOUTFILE=${out}"
                          "${CPACK_ANNOUNCER_NSIS_SCRIPT}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "makensis failed (${failed}) making ${out}")
  endif()
  announcer_authenticode("${out}")
endforeach()
