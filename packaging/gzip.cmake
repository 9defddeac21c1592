# qv_gzip(TARGET IN OUT): OUT is IN compressed as Debian keeps manual pages and
# changelogs: at the highest level, without a name or time stamp, so that every
# build gives the same file. TARGET makes it in every build.
function(qv_gzip target in out)
  add_custom_command(
    OUTPUT ${out}
    COMMAND sh -c "gzip -9 -n -c <\"$0\" >\"$1\"" ${in} ${out}
    DEPENDS ${in} VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${out})
endfunction()
