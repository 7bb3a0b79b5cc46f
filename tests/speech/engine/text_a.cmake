# Text intake suites: mapper and the mapping and code-page tables (package A adds them here with
# navi_speech_text_test, defined in text.cmake).
