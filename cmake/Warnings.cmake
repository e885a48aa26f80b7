# Flags for our own files only; JUCE's modules keep their own.
set(QZ_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
                -Wunused -Woverloaded-virtual -Wnull-dereference
                -Wformat=2 -Wimplicit-fallthrough)
