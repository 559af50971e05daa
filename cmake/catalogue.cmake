# Writes the catalogue `qv schema` prints with the program built without it
# (WRITER), as a C++ source for the program that ships (OUT). The source
# changes only when the catalogue does.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=QUARVEL_CLI_COMMAND_NAME QV_CONFIG_DIR=${CONFIG_DIR} ${WRITER} schema
  OUTPUT_VARIABLE text
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR text STREQUAL "")
  message(FATAL_ERROR "${WRITER} schema failed (${rc})")
endif()
string(FIND "${text}" ")qvcatalogue\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "the catalogue holds the literal's closing delimiter")
endif()
file(WRITE ${OUT}.new
  "// Written by cmake/catalogue.cmake from `qv schema`; do not edit.\n"
  "#include \"cmd/schema/schema.h\"\n\n"
  "namespace {\n"
  "[[maybe_unused]] const bool kCatalogueSet = (qv::cmd::useBuiltCatalogue(R\"qvcatalogue(${text})qvcatalogue\"), true);\n"
  "}  // namespace\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
