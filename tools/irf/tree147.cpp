// Chinese break-scoring tree encoder: not written yet.
