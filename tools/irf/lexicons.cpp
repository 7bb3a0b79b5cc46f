// Lexicons and dictionaries: not written yet.
