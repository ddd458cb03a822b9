// The library that compiles the test programs' precompiled header (cmake/Nightrun.cmake).
