// Voice announcement record: not written yet.
