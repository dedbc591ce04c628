# The Big5 to UTF-8 module: its complete reverse table and the module's
# behaviour with Big5 as the source.
icv_test(big5_unicode_tab_test SOURCES big5_unicode_tab_test.cpp LIBS icv_core_big5_utf8)
