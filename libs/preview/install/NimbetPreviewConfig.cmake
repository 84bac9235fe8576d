# find_package(NimbetPreview) gives the imported target Nimbet::preview: the shared library that
# exports nimbet_preview_html, with <nimbet/preview/nimbet_preview.h> on its include path.
include("${CMAKE_CURRENT_LIST_DIR}/NimbetPreviewTargets.cmake")
