# Prompt-sound class suites (owner: package E).
