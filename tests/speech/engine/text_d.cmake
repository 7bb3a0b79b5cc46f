# Text intake suites: language regions, recognisers and the command-line front end (package D adds them here with
# navi_speech_text_test, defined in text.cmake).
