# Runs at build time: names the build by the contents of its files and writes the
# two files that name it, the page (whose scripts carry the build in their
# addresses) and the service worker (which keeps the build as one set).
#   cmake -DSITE=... -DFILES=a,b,... -DVERSIONED=a,b,... -DPAGE=index.html -DTEMPLATE=sw.js -P service_worker.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" files "${FILES}")
string(REPLACE "," ";" versioned "${VERSIONED}")
set(sums "")
foreach(f ${files})
  file(SHA256 ${SITE}/${f} sum)
  string(APPEND sums "${f} ${sum}\n")
endforeach()
string(SHA256 QV_BUILD "${sums}")
string(SUBSTRING ${QV_BUILD} 0 16 QV_BUILD)
set(QV_FILES "'index.html', ")
foreach(f ${files})
  if(f IN_LIST versioned)
    string(APPEND QV_FILES "'${f}?v=${QV_BUILD}', ")
  else()
    string(APPEND QV_FILES "'${f}', ")
  endif()
endforeach()
configure_file(${PAGE} ${SITE}/index.html @ONLY)
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)
