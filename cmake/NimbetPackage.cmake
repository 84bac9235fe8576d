# Debian packages of what is installed, made with "cpack -G DEB" in a build configured with
# -DCMAKE_INSTALL_PREFIX=/usr: "nimbet" holds the tool, its manual page and the shared library;
# "nimbet-dev" the header, the pkg-config file and the CMake package for building against it.
set(CPACK_PACKAGE_NAME nimbet)
set(CPACK_PACKAGE_VENDOR "The Nimbet team")
set(CPACK_PACKAGE_CONTACT "The Nimbet team <team@nimbet.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_COMPONENTS_ALL runtime dev)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME nimbet)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION text)
# Each package's first description line is its summary (CPack would put a package-wide summary
# in front of both).
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
"Markdown and Nimbet package previewer with native Mermaid diagrams
The nimbet tool renders a Markdown file or a Nimbet document package to one
self-contained HTML page, draws Mermaid diagrams as SVG, reads front matter and
makes and checks packages. The package also ships libnimbet_preview, the
renderer's C entry for other programs.")
# dpkg-shlibdeps reads the libraries the binaries link (libdeflate, libyaml, the C++ runtime).
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
# A shlibs file, so that packages built against libnimbet_preview come to depend on this one.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)

set(CPACK_DEBIAN_DEV_PACKAGE_NAME nimbet-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "nimbet (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEV_DESCRIPTION
"Development files of the Nimbet preview renderer
The C header, pkg-config file (nimbet-preview) and CMake package
(find_package(NimbetPreview), target Nimbet::preview) for linking
libnimbet_preview, which turns a Markdown file into one HTML page.")

include(CPack)
