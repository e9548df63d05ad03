# qelvar_type_library(<target> DATA <description> HEADER <include path> [IMPORTS <description>...])
# Generates <include path> (interfaces, GUIDs), <stem>_enums.h (the enumerations, which <include path>
# includes and code that needs only the values can include alone), its .cpp (constant tables and
# dispatch thunks, compiled into <target>) and <stem>_stubs.h (recording stubs for tests) from a type
# library description, at build time, into <build>/generated.
function(qelvar_type_library target)
  cmake_parse_arguments(T "" "DATA;HEADER" "IMPORTS" ${ARGN})
  set(out ${PROJECT_BINARY_DIR}/generated)
  string(REGEX REPLACE "\\.h$" "" stem ${T_HEADER})
  set(imports)
  foreach(i IN LISTS T_IMPORTS)
    list(APPEND imports --import ${i})
  endforeach()
  add_custom_command(
    OUTPUT ${out}/${T_HEADER} ${out}/${stem}.cpp ${out}/${stem}_stubs.h ${out}/${stem}_enums.h
    COMMAND tlbgen ${T_DATA} ${out} ${T_HEADER} ${imports}
    DEPENDS tlbgen ${T_DATA} ${T_IMPORTS}
    COMMENT "Generating ${T_HEADER}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out}/${stem}.cpp ${out}/${T_HEADER} ${out}/${stem}_enums.h)
  target_include_directories(${target} PUBLIC ${out})
endfunction()
