// Voice collections (duration, pitch, spectrum): not written yet.
