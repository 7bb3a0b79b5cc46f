// Prompt-sound lexicon: not written yet.
