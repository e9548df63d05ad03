# Runs cardtool on a small card file, a damaged archive and a wrong command line.
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/CA0001.txt "name=Cafe\r\ntag2=101\r\nadrs=idx 5|txt door\r\noffc=tel 12-34 desk\r\n")
file(WRITE ${WORK}/CA0001.z "not an archive")

execute_process(COMMAND ${CARDTOOL} card ${WORK}/CA0001.txt OUTPUT_VARIABLE card RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT card MATCHES "name      Cafe" OR NOT card MATCHES "class     1" OR NOT card MATCHES "tel   12-34 \\| desk")
  message(FATAL_ERROR "card: ${rc}\n${card}")
endif()

execute_process(COMMAND ${CARDTOOL} dir ${WORK}/CA0001.z RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "CA0001.z")
  message(FATAL_ERROR "damaged archive: ${rc} ${err}")
endif()

execute_process(COMMAND ${CARDTOOL} list RESULT_VARIABLE rc ERROR_QUIET)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "usage: ${rc}")
endif()

# A search over a program folder with one card folder beside it (editor mode): the entry and name.
file(MAKE_DIRECTORY ${WORK}/data/carts ${WORK}/data/rub ${WORK}/app)
file(WRITE ${WORK}/data/carts/CA0001.txt "name=Cafe North\r\ntag3=coffee\r\n")
file(WRITE ${WORK}/data/carts/CA0002.txt "name=Shop\r\n")
execute_process(COMMAND ${CARDTOOL} search "COFFEE" WORKING_DIRECTORY ${WORK}/app OUTPUT_VARIABLE found
                RESULT_VARIABLE rc ERROR_QUIET)
if(NOT rc EQUAL 0 OR NOT found STREQUAL "300000001|1|0\t3Cafe North\n")
  message(FATAL_ERROR "search: ${rc}\n${found}")
endif()
