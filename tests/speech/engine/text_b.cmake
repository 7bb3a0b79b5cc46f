# Text intake suites: input decoders and the code-page selector (package B adds them here with
# navi_speech_text_test, defined in text.cmake).
