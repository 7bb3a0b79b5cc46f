# Text intake suites: character readings and phonetic labelling (package F adds them here with
# navi_speech_text_test, defined in text.cmake).
