# Text intake suites: preprocessor core and tokenizer (package C adds them here with
# navi_speech_text_test, defined in text.cmake).
