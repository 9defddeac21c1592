# Runs at build time: writes the service worker of this build, naming the site's
# files and a build number taken from their contents.
#   cmake -DSITE=... -DFILES=a,b,... -DTEMPLATE=sw.js -DOUT=... -P service_worker.cmake
string(REPLACE "," ";" files "${FILES}")
set(sums "")
set(QV_FILES "")
foreach(f ${files})
  file(SHA256 ${SITE}/${f} sum)
  string(APPEND sums "${f} ${sum}\n")
  string(APPEND QV_FILES "'${f}', ")
endforeach()
string(SHA256 QV_BUILD "${sums}")
string(SUBSTRING ${QV_BUILD} 0 16 QV_BUILD)
configure_file(${TEMPLATE} ${OUT} @ONLY)
