# The program as built loads neither PostgreSQL's client library nor the XLSX writer at start, nor the
# cryptography libraries they bring along: it loads them at their first use (store/late_library.h).
# Run as: cmake -DPROGRAM=<bin/korvella> -DOBJDUMP=<objdump> -P start_libraries_test.cmake
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "cannot read the dynamic section of ${PROGRAM}")
endif()
string(REGEX MATCHALL "NEEDED +[^ \n]+" needed "${dynamic}")
if(NOT needed MATCHES "libQt5Widgets")
    message(FATAL_ERROR "no libraries read from ${PROGRAM}: ${needed}")
endif()
foreach(late libpq libxlsxwriter libssl libcrypto libgssapi_krb5 libldap)
    if(needed MATCHES "NEEDED +${late}\\.")
        message(FATAL_ERROR "${PROGRAM} is linked with ${late}, which it should load at its first use: ${needed}")
    endif()
endforeach()
