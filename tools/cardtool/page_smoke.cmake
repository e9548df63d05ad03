# Runs "cardtool page" on a small card and on one whose working hours cannot be shown.
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/CA0001.txt "name=Cafe & Co\r\nwebb=HTTP://WWW.Example.RU/\r\n")
file(WRITE ${WORK}/CA0002.txt "name=x\r\nadrs=idx 1\r\noffc=wrk 7;;\r\n")

# Through files: the bytes are compared as they are, line ends included.
execute_process(COMMAND ${CARDTOOL} page ${WORK}/CA0001.txt OUTPUT_FILE ${WORK}/CA0001.html RESULT_VARIABLE rc)
file(WRITE ${WORK}/expected.html "<html><body>\r\n<b>Cafe &amp; Co</b><br>\r\n<table><tr><td width=50><img src=res:ORGWEB></img></td><td><a href=ts_href:url=HTTP://WWW.Example.RU/>example.ru</a></td></tr></table><img src=res:ORGSEPARATOR></img><br><table><tr><td><a href=ts_href:edit><img src=res:ORGEDIT></img></a></td></tr></table></body></html>")
file(SHA256 ${WORK}/CA0001.html got)
file(SHA256 ${WORK}/expected.html expected)
if(NOT rc EQUAL 0 OR NOT got STREQUAL expected)
  file(READ ${WORK}/CA0001.html page)
  message(FATAL_ERROR "page: ${rc}\n${page}")
endif()

execute_process(COMMAND ${CARDTOOL} page ${WORK}/CA0002.txt RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT out STREQUAL "" OR NOT err MATCHES "working hours")
  message(FATAL_ERROR "bad hours: ${rc} ${out} ${err}")
endif()

# A Cyrillic name ("Кафе", written in Windows-1251 as on disk): UTF-8 by default, the stored bytes
# with --raw.
execute_process(COMMAND printf "name=\\312\\340\\364\\345\\r\\n" OUTPUT_FILE ${WORK}/CA0003.txt)
execute_process(COMMAND ${CARDTOOL} page ${WORK}/CA0003.txt OUTPUT_FILE ${WORK}/CA0003.html RESULT_VARIABLE rc)
execute_process(COMMAND ${CARDTOOL} page --raw ${WORK}/CA0003.txt OUTPUT_FILE ${WORK}/CA0003.raw RESULT_VARIABLE rc_raw)
file(READ ${WORK}/CA0003.html utf8 HEX)
file(READ ${WORK}/CA0003.raw raw HEX)
if(NOT rc EQUAL 0 OR NOT utf8 MATCHES "3c623ed09ad0b0d184d0b53c2f623e" OR utf8 MATCHES "cae0f4e5")
  message(FATAL_ERROR "page in UTF-8: ${rc} ${utf8}")
endif()
if(NOT rc_raw EQUAL 0 OR NOT raw MATCHES "3c623ecae0f4e53c2f623e")
  message(FATAL_ERROR "page --raw: ${rc_raw} ${raw}")
endif()
