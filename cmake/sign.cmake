# Signing the release files, when the build is given what to sign with; without it nothing changes.
#   announcer_authenticode(FILE): signs a Windows program, installer or MSI in place with the PKCS#12
#     file ANNOUNCER_SIGN_CERT (Authenticode, osslsigncode), its password from the environment
#     variable ANNOUNCER_SIGN_PASSWORD, never a command line; timestamped by ANNOUNCER_SIGN_TIMESTAMP
#     (a server's URL) when given.
#   announcer_gpg_sign(FILE): FILE.asc, a detached ASCII signature by the GPG key ANNOUNCER_GPG_KEY.
# Run as a script (cmake -DANNOUNCER_SIGN_CERT=... -DANNOUNCER_GPG_KEY=... -DFILES="A;B" -P sign.cmake)
# it signs FILES: Windows files with Authenticode, any other with GPG.

function(announcer_authenticode file)
  if(NOT ANNOUNCER_SIGN_CERT)
    return()
  endif()
  find_program(OSSLSIGNCODE osslsigncode REQUIRED)
  # The password reaches osslsigncode in a file only this user can read, gone once it has signed.
  string(RANDOM LENGTH 16 nonce)
  set(secret "${file}.${nonce}.password")
  file(WRITE "${secret}" "")
  file(CHMOD "${secret}" PERMISSIONS OWNER_READ OWNER_WRITE)
  file(APPEND "${secret}" "$ENV{ANNOUNCER_SIGN_PASSWORD}")
  set(timestamp "")
  if(ANNOUNCER_SIGN_TIMESTAMP)
    set(timestamp -ts "${ANNOUNCER_SIGN_TIMESTAMP}")
  endif()
  execute_process(COMMAND "${OSSLSIGNCODE}" sign -pkcs12 "${ANNOUNCER_SIGN_CERT}" -readpass "${secret}"
                          -n "Halvane Announcer" -h sha256 ${timestamp} -in "${file}" -out "${file}.signed"
                  RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
  file(REMOVE "${secret}")
  if(failed)
    file(REMOVE "${file}.signed")
    message(FATAL_ERROR "Signing ${file} failed: ${out}")
  endif()
  file(RENAME "${file}.signed" "${file}")
endfunction()

function(announcer_gpg_sign file)
  if(NOT ANNOUNCER_GPG_KEY)
    return()
  endif()
  find_program(GPG gpg REQUIRED)
  execute_process(COMMAND "${GPG}" --batch --yes --local-user "${ANNOUNCER_GPG_KEY}" --armor --detach-sign
                          --output "${file}.asc" "${file}"
                  RESULT_VARIABLE failed ERROR_VARIABLE out)
  if(failed)
    message(FATAL_ERROR "Signing ${file} with GPG failed: ${out}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  foreach(file ${FILES})
    if(file MATCHES "\\.(exe|msi)$")
      announcer_authenticode("${file}")
    else()
      announcer_gpg_sign("${file}")
    endif()
  endforeach()
endif()
