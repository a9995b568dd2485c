# The Debian package (make deb): what `make install` installs, under /usr,
# with the copyright and changelog a Debian package carries.
set(SONALT_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/sonalt)
install(FILES "${PROJECT_SOURCE_DIR}/packaging/copyright" DESTINATION ${SONALT_DOC_DIR})
add_custom_command(
  OUTPUT "${PROJECT_BINARY_DIR}/changelog.Debian.gz"
  COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" "${PROJECT_SOURCE_DIR}/packaging/changelog"
          "${PROJECT_BINARY_DIR}/changelog.Debian.gz"
  DEPENDS "${PROJECT_SOURCE_DIR}/packaging/changelog"
  VERBATIM)
add_custom_target(sonalt_changelog ALL DEPENDS "${PROJECT_BINARY_DIR}/changelog.Debian.gz")
install(FILES "${PROJECT_BINARY_DIR}/changelog.Debian.gz" DESTINATION ${SONALT_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sonalt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "Sonalt maintainers <maintainers@users.noreply.c-seed-67a089cc.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://sonalt.github.io/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opened on first use (platform/audio/lazy_library.h), so the programs do
# not name them and dpkg-shlibdeps cannot see them; the versions that
# brought the functions we call are long in every release.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libpulse0, libsndfile1")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn the bytes of any file into a WAV file")
# CPack puts the summary first and indents the lines; an empty line parts
# the paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Sonalt writes a WAV file whose samples are the bytes of any file: a
RIFF/WAVE header, then the file's bytes from a chosen start, delayed by up
to 16 bits, then padding. It also decodes decimal text into WAV files and
writes a sine wave as such text.

The package holds the dialog program (sonalt) and the batch command line
(sonalt-cli), with manual pages and shell completions.")
include(CPack)
