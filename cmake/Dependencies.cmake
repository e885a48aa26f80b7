# Every dependency is a Debian package (scripts/deps.sh).
find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(QZ_CODECS REQUIRED IMPORTED_TARGET flac vorbisenc vorbisfile vorbis ogg)
# The command line parses its options with CLI11 (header only) and runs
# its files on worker threads.
find_package(CLI11 CONFIG REQUIRED)
find_package(Threads REQUIRED)
