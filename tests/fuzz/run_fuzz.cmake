# Runs one fuzz target for SECONDS from its seeds and the corpus it kept, and appends its figures
# ("<name> <runs> runs in <seconds> s, corpus <units>") to SUMMARY. A crash, a hang (10 s per input), a
# broken promise or a sanitizer report fails the test and leaves the input in WORK/crashes/.
set(corpus ${WORK}/corpus/${NAME})
set(crashes ${WORK}/crashes)
file(MAKE_DIRECTORY ${corpus} ${crashes})
set(dirs ${corpus})
if(EXISTS ${SEEDS})
    list(APPEND dirs ${SEEDS})
endif()
execute_process(COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048 -max_len=4096
                        -print_final_stats=1 -artifact_prefix=${crashes}/${NAME}- ${dirs}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(log "${out}${err}")
string(REGEX MATCH "Done ([0-9]+) runs in ([0-9]+) second" done "${log}")
set(runs ${CMAKE_MATCH_1})
set(secs ${CMAKE_MATCH_2})
string(REGEX MATCH "stat::number_of_executed_units: *([0-9]+)" units "${log}")
string(REGEX MATCH "cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+)" cov_line "${log}")
file(GLOB kept ${corpus}/*)
list(LENGTH kept kept_count)
if(NOT status EQUAL 0)
    message("${log}")
    file(APPEND ${SUMMARY} "${NAME} FAILED (status ${status}); input in ${crashes}\n")
    message(FATAL_ERROR "fuzz target ${NAME} failed")
endif()
file(APPEND ${SUMMARY} "${NAME} ${runs} runs in ${secs} s, corpus ${kept_count}\n")
message("${NAME}: ${runs} runs in ${secs} s, corpus ${kept_count}")
