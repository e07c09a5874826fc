# Where the fake OBS Studio files of tests/setup_fixtures land (one folder per fixture).
# Include this file from a test folder to get CORVEL_SETUP_FIXTURES_DIR, and depend on the
# target `setup_fixtures` so they are built first.
set(CORVEL_SETUP_FIXTURES_DIR "${CMAKE_BINARY_DIR}/setup_fixtures")
