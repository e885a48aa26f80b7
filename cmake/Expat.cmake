# expat (Debian's libexpat1-dev) reads the XML that comes from outside: host
# state blocks and preset files (source/parameters/XmlReader.cpp).
find_package(EXPAT REQUIRED)
target_link_libraries(QZImbra PRIVATE EXPAT::EXPAT)
