# Fails when msgfmt counts a fuzzy or untranslated entry in PO, or rejects it.
execute_process(COMMAND ${MSGFMT} --check --statistics --output-file=/dev/null ${PO}
  RESULT_VARIABLE result ERROR_VARIABLE report OUTPUT_VARIABLE out)
string(APPEND report "${out}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "msgfmt rejects ${PO}:\n${report}")
endif()
if(report MATCHES "fuzzy" OR report MATCHES "untranslated")
  message(FATAL_ERROR "${PO} has unfinished entries: ${report}")
endif()
if(NOT report MATCHES "^[0-9]+ translated messages?")
  message(FATAL_ERROR "unexpected msgfmt statistics: ${report}")
endif()
message(STATUS "${report}")
