// Voice-model tree encoder: not written yet.
