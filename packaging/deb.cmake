# The Debian package: `cpack -G DEB` in a build tree, or the package workflow
# (cmake --workflow --preset package), which builds it hardened. It packs what
# `cmake --install` puts under /usr, with the files a Debian package carries
# beside it in share/doc and share/lintian. Settings of other generators go
# after this file, before include(CPack).
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()
include(GNUInstallDirs)
set(QV_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/quorvelixan)

include(${CMAKE_CURRENT_LIST_DIR}/gzip.cmake)
set(QV_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
qv_gzip(package_changelog ${CMAKE_CURRENT_LIST_DIR}/changelog ${QV_CHANGELOG})
install(FILES ${QV_CHANGELOG} ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${QV_DOC_DIR})
# The engines are static on purpose (engine/CMakeLists.txt). Hardened, they are
# static and position-independent, which lintian names differently.
if(QV_HARDEN)
  set(QV_ENGINE_LINK_TAG shared-library-lacks-prerequisites)
  set(QV_ENGINE_LINK_NOTE "\n# Position-independent too, they look to lintian like libraries: that they\n# need no library is the point.")
else()
  set(QV_ENGINE_LINK_TAG statically-linked-binary)
  set(QV_ENGINE_LINK_NOTE "")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/lintian-overrides.in ${CMAKE_BINARY_DIR}/packaging/quorvelixan @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/quorvelixan DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)

set(CPACK_PACKAGE_VENDOR "The QUORVELIXAN developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "explorer of Julia and Mandelbrot sets")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
if(NOT CPACK_GENERATOR)
  set(CPACK_GENERATOR DEB)
endif()

set(QV_DEB_MAINTAINER "The QUORVELIXAN developers <quorvelixan@example.org>"
    CACHE STRING "The Debian package's maintainer, name and address")
set(CPACK_DEBIAN_PACKAGE_NAME quorvelixan)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QV_DEB_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
file(READ ${CMAKE_CURRENT_LIST_DIR}/description CPACK_DEBIAN_PACKAGE_DESCRIPTION)
# The libraries, from what the programs link (dpkg-shlibdeps). The launcher's
# tools are all in Debian's essential set (awk in effect).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
