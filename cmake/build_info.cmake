# Writes the build stamps: the version, and the version-control record of the
# working copy the build was made from (revision, commit time, modified mark).
set(revision "")
set(vcs_time "")
set(modified "")
find_program(GIT git)
if(GIT AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse HEAD
    OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc1)
  if(NOT rc1 EQUAL 0)
    set(revision "")
  endif()
  if(revision)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
      ${GIT} -C ${SOURCE_DIR} log -1 --format=%cd --date=format-local:%Y-%m-%dT%H:%M:%SZ
      OUTPUT_VARIABLE vcs_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} status --porcelain --untracked-files=no
      OUTPUT_VARIABLE dirty OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(dirty)
      set(modified "true")
    else()
      set(modified "false")
    endif()
  endif()
endif()

set(settings "")
if(revision)
  string(APPEND settings "    {\"vcs.revision\", \"${revision}\"},\n")
  string(APPEND settings "    {\"vcs.time\", \"${vcs_time}\"},\n")
  string(APPEND settings "    {\"vcs.modified\", \"${modified}\"},\n")
endif()

set(content "// Generated at build time; do not edit.\n#include \"app/build_info.h\"\n\nnamespace qv {\n\nconst char* const kBuildVersion = \"${QV_VERSION}\";\nconst char* const kBuildCommit = \"${QV_COMMIT}\";\nconst char* const kBuildDate = \"${QV_DATE}\";\n\nstatic const BuildSetting kSettings[] = {\n${settings}    {nullptr, nullptr},\n};\n\nconst BuildSetting* buildSettings() { return kSettings; }\n\n}  // namespace qv\n")

if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
else()
  set(old "")
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUT}" "${content}")
endif()
