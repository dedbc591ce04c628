# Composition on input and decomposition on output, with tables that the
# tests install.
icv_test(compose_tests SOURCES compose_test.cpp LIBS icv_core)
